{ -gl with stabs: the run-time error report gives the routine, line and file of the failing
  division beside its address; the program stops with the error's exit code. }
program lineinfo_stabs;

var
  a, b: LongInt;

procedure divide(x, y: LongInt);
begin
  WriteLn('dividing');
  WriteLn(x div y);
  WriteLn('not reached');
end;

begin
  a := 10;
  b := 0;
  divide(a, b);
end.
