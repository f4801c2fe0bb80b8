program matrix;
{ The product of two 120 x 120 integer matrices, five times, and the trace of the result. }
const
  N = 120;
type
  TMatrix = array[0..N - 1, 0..N - 1] of LongInt;
var
  a, b, c: TMatrix;
  i, j, k, round, s, trace: LongInt;
begin
  for i := 0 to N - 1 do
    for j := 0 to N - 1 do
    begin
      a[i, j] := (i + j) mod 7;
      b[i, j] := (i * j) mod 5;
    end;
  for round := 1 to 5 do
    for i := 0 to N - 1 do
      for j := 0 to N - 1 do
      begin
        s := 0;
        for k := 0 to N - 1 do
          s := s + a[i, k] * b[k, j];
        c[i, j] := s;
      end;
  trace := 0;
  for i := 0 to N - 1 do trace := trace + c[i, i];
  writeln(trace);
end.
