{ What the objzvk mode's implicit ObjPas unit changes: Integer is 32 bits wide here while a unit
  in the default mode keeps the 16-bit one, and Exception carries a message, which a handler
  reads and the report of an unhandled exception shows (exit code 217). }
{$mode objzvk}
program objpasunit;

uses tpwidth;

type
  EParse = class(Exception)
  end;

var
  i: Integer;
  p: PInteger;
  cls: ExceptClass;

procedure Check(ok: Boolean; const what: AnsiString);
begin
  if not ok then
    raise EParse.Create('bad ' + what);
end;

begin
  WriteLn(SizeOf(Integer), ' ', DefaultIntegerSize, ' ', High(Integer));
  i := 100000;
  p := @i;
  WriteLn(p^ * 3);
  try
    Check(True, 'first');
    Check(False, 'second');
    WriteLn('not reached');
  except
    on e: Exception do
      WriteLn(e.ClassName, ': ', e.Message);
  end;
  cls := EParse;
  try
    raise cls.Create('made from a class reference');
  except
    on e: EParse do
    begin
      e.Message := e.Message + '!';
      WriteLn(e.Message);
    end;
  end;
  WriteLn('last');
  raise EParse.Create('left unhandled');
end.
