program sieve;
{ Primes below 2,000,000 by the sieve of Eratosthenes, ten times. }
const
  N = 2000000;
var
  flags: array[0..N] of Boolean;
  i, j, count, round: LongInt;
begin
  for round := 1 to 10 do
  begin
    for i := 0 to N do flags[i] := true;
    count := 0;
    for i := 2 to N do
      if flags[i] then
      begin
        count := count + 1;
        j := i + i;
        while j <= N do
        begin
          flags[j] := false;
          j := j + i;
        end;
      end;
  end;
  writeln(count);
end.
