{ Exceptions: on-clauses chosen by class, an else part, finally on the exception path and on
  exit and break, re-raise, an exception raised inside a handler, an exception raised in a
  destructor, and an unhandled exception ending the program with exit code 217. }
{$mode objzvk}
program exceptions;

type
  EBase = class(TObject)
  end;
  EOther = class(EBase)
  end;
  { Says when an exception object of it is freed. }
  TNoisy = class(TObject)
    destructor Destroy; override;
  end;
  { Its destructor raises. }
  TBadDestroy = class(TObject)
    destructor Destroy; override;
  end;

destructor TNoisy.Destroy;
begin
  WriteLn('noisy freed');
  inherited Destroy;
end;

destructor TBadDestroy.Destroy;
begin
  WriteLn('bad destroy');
  raise EOther.Create;
end;

procedure Thrower(n: LongInt);
begin
  WriteLn('throwing ', n);
  case n of
    1: raise EBase.Create;
    2: raise EOther.Create;
    3: raise TNoisy.Create;
  end;
  WriteLn('no exception');
end;

function ExitThroughFinally: LongInt;
begin
  ExitThroughFinally := 1;
  try
    ExitThroughFinally := 2;
    exit;
  finally
    WriteLn('finally on exit');
  end;
  ExitThroughFinally := 3;
end;

var
  i: LongInt;
begin
  for i := 0 to 3 do
    try
      Thrower(i);
    except
      on e: EOther do WriteLn('caught EOther as ', e.ClassName);
      on e: EBase do WriteLn('caught EBase as ', e.ClassName);
    else
      WriteLn('caught something else');
    end;

  try
    try
      Thrower(2);
    finally
      WriteLn('finally on exception');
    end;
  except
    on e: EBase do WriteLn('outer caught ', e.ClassName);
  end;

  i := ExitThroughFinally;
  WriteLn('exit result ', i);
  for i := 1 to 5 do
    try
      if i = 2 then break;
    finally
      WriteLn('finally at ', i);
    end;

  try
    try
      Thrower(1);
    except
      WriteLn('re-raising');
      raise;
    end;
  except
    on e: TObject do WriteLn('re-raised ', e.ClassName);
  end;

  try
    try
      Thrower(3);
    except
      on e: TNoisy do
      begin
        WriteLn('raising in the handler');
        raise EBase.Create;
      end;
    end;
  except
    on e: EBase do WriteLn('replaced by ', e.ClassName);
  end;

  try
    TBadDestroy.Create.Free;
  except
    on e: EOther do WriteLn('destructor raised ', e.ClassName);
  end;

  WriteLn('last');
  Thrower(2);
  WriteLn('not reached');
end.
