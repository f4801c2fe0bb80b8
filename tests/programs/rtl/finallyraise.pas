{ An exception raised in a finally part that another exception is passing through replaces
  it: the older one is freed once the new one leaves that finally part (directly or from a
  routine it calls), while one raised and handled inside the finally part leaves the older one
  to go on. Run with the heap trace. }
{$mode objzvk}
program finallyraise;

type
  ENoisy = class(Exception)
    destructor Destroy; override;
  end;

destructor ENoisy.Destroy;
begin
  WriteLn('  free ', Message);
  inherited Destroy;
end;

procedure Fail(const msg: AnsiString);
begin
  raise ENoisy.Create(msg);
end;

procedure RaiseInFinally;
begin
  try
    Fail('first');
  finally
    Fail('second');
  end;
end;

procedure CallInFinally;
begin
  try
    Fail('outer');
  finally
    WriteLn('  cleaning up');
    Fail('from cleanup');
  end;
end;

procedure HandledInFinally;
begin
  try
    Fail('kept');
  finally
    try
      Fail('inner');
    except
      on e: ENoisy do
        WriteLn('  inner caught: ', e.Message);
    end;
  end;
end;

procedure Run(p: TProcedure; const name: AnsiString);
begin
  WriteLn(name);
  try
    p;
  except
    on e: ENoisy do
      WriteLn('  caught: ', e.Message);
  end;
end;

begin
  Run(@RaiseInFinally, 'raise in finally');
  Run(@CallInFinally, 'raise from a routine called in finally');
  Run(@HandledInFinally, 'handled inside finally');
  WriteLn('done');
end.
