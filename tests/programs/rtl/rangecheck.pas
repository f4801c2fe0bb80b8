{ With range checks on, an index inside the bounds passes and a value that does not fit a Byte
  is run-time error 201. }
{$R+}
program rangecheck;
var
  a: array[1..5] of LongInt;
  i: LongInt;
  b: Byte;
begin
  i := 5;
  a[i] := 1;
  WriteLn('ok ', a[5]);
  i := 300;
  b := i;
  WriteLn('not reached ', b);
end.
