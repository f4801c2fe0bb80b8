{ Round and Trunc give an Int64: the values just inside its range convert, and rounding 2^63
  is run-time error 207. }
program roundrange;
var
  d: Double;
begin
  d := -9223372036854775808.0;
  WriteLn(Trunc(d));
  d := 9223372036854774784.0;
  WriteLn(Round(d));
  d := -2.5e18;
  WriteLn(Round(d));
  d := 9223372036854775808.0;
  WriteLn(Round(d));
  WriteLn('not reached');
end.
