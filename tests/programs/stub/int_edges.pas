{ Integer arithmetic at the edges of each size: wrap-around past High and Low, unsigned
  division and comparison above 2^31, div and mod with every sign combination, products that
  overflow 32 bits, shifts of the sign bit, and not. Printed one value per line. }
program int_edges;

procedure put_int(i: LongInt); external name 'put_int';
procedure put_line; external name 'put_line';

procedure show(i: LongInt);
begin
  put_int(i);
  put_line;
end;

var
  b: Byte;
  si: ShortInt;
  w: Word;
  sm: SmallInt;
  l, m: LongInt;
  c, d: Cardinal;

begin
  b := 255; b := b + 1; show(b);
  b := 0; b := b - 1; show(b);
  si := 127; si := si + 1; show(si);
  si := -128; si := si - 1; show(si);
  w := 65535; w := w + 1; show(w);
  sm := -32768; sm := sm - 1; show(sm);
  sm := 32767; sm := sm + 1; show(sm);
  l := High(LongInt); l := l + 1; show(l);
  l := Low(LongInt); l := l - 1; show(l);
  l := 65536; l := l * l; show(l);
  l := 46341; l := l * l; show(l);
  c := 0; c := c - 1; show(c div 2);
  c := 4000000000; d := 7; show(c div d); show(c mod d);
  if c > d then show(1) else show(0);
  l := -7; m := 2; show(l div m); show(l mod m);
  l := 7; m := -2; show(l div m); show(l mod m);
  l := -7; m := -2; show(l div m); show(l mod m);
  l := Low(LongInt); m := 10; show(l div m); show(l mod m);
  l := 1; show(l shl 31);
  l := Low(LongInt); show(l shr 1); show(l shr 31);
  l := 0; show(not l);
  b := 0; b := not b; show(b);
  l := Low(LongInt); show(-l);
  si := -128; show(-si);
  l := -5; if l < 0 then show(1) else show(0);
  c := 3000000000; if c < 5 then show(1) else show(0);
end.
