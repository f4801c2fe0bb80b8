{ With overflow checks on, an Int64 sum up to High(Int64) passes and one past it is run-time
  error 215. }
{$Q+}
program int64ovf;
var
  q, one: Int64;
begin
  q := 9223372036854775806;
  one := 1;
  q := q + one;
  WriteLn('high ', q);
  q := q + one;
  WriteLn('not reached ', q);
end.
