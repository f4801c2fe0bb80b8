{ With range checks on, values at both bounds of a subrange and of a Word pass and the first
  value past the upper bound is run-time error 201. }
{$R+}
program subrangecheck;
type
  TSmall = -3..4;
var
  s: TSmall;
  w: Word;
  i: LongInt;
begin
  i := -3;
  s := i;
  WriteLn('low ', s);
  i := 4;
  s := i;
  WriteLn('high ', s);
  i := 65535;
  w := i;
  WriteLn('word ', w);
  i := 5;
  s := i;
  WriteLn('not reached ', s);
end.
