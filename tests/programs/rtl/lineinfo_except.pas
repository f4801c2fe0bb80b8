{ -gl with stabs and an uncaught exception: the report shows the method and line of the raise
  and each caller's, under the exception's address and the run-time error 217 that ends it. }
{$mode objzvk}
program lineinfo_except;

type
  EFailed = class(TObject)
  end;
  TWorker = class(TObject)
    procedure Run(n: LongInt);
  end;

procedure TWorker.Run(n: LongInt);
begin
  WriteLn('running ', n);
  if n > 2 then
    raise EFailed.Create;
  Run(n + 1);
end;

var
  w: TWorker;
begin
  w := TWorker.Create;
  w.Run(1);
end.
