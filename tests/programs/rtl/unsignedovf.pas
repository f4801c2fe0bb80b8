{ With overflow checks on, a LongWord difference that reaches 0 passes and one below 0 is
  run-time error 215. }
{$Q+}
program unsignedovf;
var
  u, one: LongWord;
begin
  u := 1;
  one := 1;
  u := u - one;
  WriteLn('zero ', u);
  u := u - one;
  WriteLn('not reached ', u);
end.
