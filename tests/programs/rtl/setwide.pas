{ An integer wider than a set's elements is tested by its whole value: a value outside 0..255
  is in no set, whatever its low byte. }
program setwide;
var s: set of Byte; i: LongInt; w: Word; c: set of Char; e: SmallInt;
begin
  s := [1..200];
  i := 300; w := 300; e := -56;
  WriteLn(i in s, ' ', w in s, ' ', e in s, ' ', (i - 200) in s, ' ', 44 in s, ' ', 300 in s);
  i := 256 + 5;
  WriteLn(i in [5, 7], ' ', (i - 256) in [5, 7]);
  c := ['a'..'z'];
  WriteLn('q' in c, ' ', 'Q' in c);
end.
