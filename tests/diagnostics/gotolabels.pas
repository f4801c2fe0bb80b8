{ MODES: tp zvk }
{ OPTIONS: -Sg }
{ A goto to a label that is declared and never defined, in the main program's body. }
program gotolabels;
label 1, 2;                 { E:5015 }
var i: LongInt;
begin
  i := 0;
  goto 1;
2:
  i := i + 1;
  if i < 3 then goto 2;
end.
