{ Arrays: a one-dimensional array summed, a two-dimensional one, packed arrays of characters
  and Booleans, bounds and sizes, and an open array parameter. }
program arrays;
var
  a: array[1..10] of LongInt;
  m: array[0..2, 0..2] of LongInt;
  pa: packed array[1..5] of Char;
  pb: packed array[0..7] of Boolean;
  i, j, sum: LongInt;

function total(const v: array of LongInt): LongInt;
var
  k, t: LongInt;
begin
  t := 0;
  for k := 0 to High(v) do
    t := t + v[k];
  total := t;
end;

begin
  for i := 1 to 10 do
    a[i] := i * i;
  sum := 0;
  for i := 1 to 10 do
    sum := sum + a[i];
  WriteLn(sum);
  for i := 0 to 2 do
    for j := 0 to 2 do
      m[i, j] := i * 3 + j;
  WriteLn(m[1, 2], ' ', m[2][0]);
  pa := 'hello';
  WriteLn(pa);
  pa[1] := 'j';
  WriteLn(pa);
  for i := 0 to 7 do
    pb[i] := Odd(i);
  j := 0;
  for i := 0 to 7 do
    if pb[i] then
      Inc(j);
  WriteLn(j);
  WriteLn(Low(a), ' ', High(a), ' ', SizeOf(a));
  WriteLn(total(a));
end.
