{ Range checks on array indexing and on narrowing stores: the store of 256 into a Byte
  stops the program with run-time error 201 after the in-range work is done. }
program idxrange;

type
  TDigit = 0..9;

var
  a: array[1..10] of LongInt;
  i, v: LongInt;
  b: Byte;
  dg: TDigit;
begin
  for i := 1 to 10 do a[i] := i * i;
  v := 0;
  for i := 10 downto 1 do v := v + a[i];
  writeln('sum=', v);
  dg := 9;
  writeln('digit=', dg);
  for i := 250 to 260 do
  begin
    b := i;
    write(b, ' ');
  end;
  writeln('never');
end.
