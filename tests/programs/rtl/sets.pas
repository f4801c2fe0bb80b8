{ Sets of an enumeration, of bytes and of characters: union, intersection, difference,
  comparisons, Include, Exclude and ranges with variable bounds. }
program sets;
type
  TColor = (Red, Green, Blue, Yellow);
var
  s, t: set of TColor;
  b: set of Byte;
  ch: set of Char;
  c: TColor;
  i, lo, hi, n: LongInt;
begin
  s := [Red, Blue];
  t := [Blue, Yellow];
  for c := Red to Yellow do
    if c in s + t then
      Write(Ord(c));
  WriteLn;
  for c := Red to Yellow do
    if c in s * t then
      Write(Ord(c));
  WriteLn;
  for c := Red to Yellow do
    if c in s - t then
      Write(Ord(c));
  WriteLn;
  WriteLn(s = t, ' ', [Blue] <= t, ' ', s <> t);
  b := [];
  for i := 0 to 255 do
    if i mod 37 = 0 then
      Include(b, i);
  for i := 0 to 255 do
    if i in b then
      Write(i, ' ');
  WriteLn;
  lo := 200;
  hi := 203;
  b := b + [lo..hi];
  n := 0;
  for i := 0 to 255 do
    if i in b then
      Inc(n);
  WriteLn(n);
  Exclude(b, 37);
  WriteLn(37 in b, ' ', 201 in b);
  ch := ['a'..'z'];
  WriteLn('q' in ch, ' ', 'Q' in ch);
end.
