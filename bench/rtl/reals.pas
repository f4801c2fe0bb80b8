program reals;
{ A numerical integration of 4 / (1 + x^2) over 0..1 (pi) by the midpoint rule. }
const
  N = 2000000;
var
  i: LongInt;
  h, x, sum: Double;
begin
  h := 1.0 / N;
  sum := 0.0;
  for i := 0 to N - 1 do
  begin
    x := (i + 0.5) * h;
    sum := sum + 4.0 / (1.0 + x * x);
  end;
  writeln(sum * h:0:9);
end.
