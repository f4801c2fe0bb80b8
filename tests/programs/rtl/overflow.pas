{ With overflow checks on, a sum that still fits passes and one past the largest LongInt is
  run-time error 215. }
{$Q+}
program overflow;
var
  a: LongInt;
begin
  a := 2147483600;
  a := a + 40;
  WriteLn(a);
  a := a + 10;
  WriteLn('not reached ', a);
end.
