{ -gl with stabs and an exception no frame catches: the report shows the method and line of the
  raise under both the exception's address and the run-time error 217 that ends the program. }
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
