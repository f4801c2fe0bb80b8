{ -gl with DWARF 3 and an exception object raised from a variable, with no code of its own before
  the raise: the report shows the raise's line, not the line before it, and the exit code is 217. }
{$mode objzvk}
program lineinfo_dwarf3;

type
  EStop = class(TObject)
  end;

var
  e: EStop;
begin
  e := EStop.Create;
  WriteLn('raising');
  raise e;
end.
