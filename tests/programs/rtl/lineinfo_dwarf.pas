{ -gl with DWARF 2: a range-check error in a routine of an included file is reported with that
  file's name and its own line number, not the main file's; the callers follow with theirs. }
{$R+}
program lineinfo_dwarf;

var
  table: array[1..3] of LongInt;

{$I lineinfo_dwarf.inc}

procedure fill;
var
  i: LongInt;
begin
  for i := 1 to 4 do
    store(i);
end;

begin
  fill;
end.
