program quicksort;
{ Sorts 500,000 pseudo-random integers (a linear congruential sequence) and prints a checksum. }
const
  N = 500000;
var
  a: array[0..N - 1] of LongInt;
  seed: LongWord;
  i: LongInt;
  sum: LongWord;

procedure sort(lo, hi: LongInt);
var
  i, j, pivot, t: LongInt;
begin
  i := lo;
  j := hi;
  pivot := a[(lo + hi) shr 1];
  repeat
    while a[i] < pivot do i := i + 1;
    while a[j] > pivot do j := j - 1;
    if i <= j then
    begin
      t := a[i]; a[i] := a[j]; a[j] := t;
      i := i + 1;
      j := j - 1;
    end;
  until i > j;
  if lo < j then sort(lo, j);
  if i < hi then sort(i, hi);
end;

begin
  seed := 12345;
  for i := 0 to N - 1 do
  begin
    seed := seed * 1103515245 + 12345;
    a[i] := LongInt(seed shr 1);
  end;
  sort(0, N - 1);
  sum := 0;
  for i := 0 to N - 1 do
    if i mod 1000 = 0 then sum := sum + LongWord(a[i] shr 8);
  writeln(sum);
end.
