{ Register pressure and many parameters: calls mixing Int64, Double, Single, Byte and
  records, deep Int64 and Double expressions, signed/unsigned comparisons, and div/mod of
  negative values by constants. }
program press;
type TPt = record x, y: Int64; end;
     TSm = record a: Byte; b: Word; end;
function mix(a: Int64; b: Double; p: TPt; c: LongInt; d: Single; s: TSm; e: Int64; f: Byte; g: Double; h: QWord): Double;
begin
  mix := a + b + p.x - p.y + c + d + s.a + s.b + e + f + g + h;
end;
function i64p(a, b, c, d, e, f, g, h: Int64): Int64;
begin
  i64p := (a * b + c * d) - (e * f - g * h) + (a + b + c + d) * (e + f + g + h) - (a - h) * (b - g) * (c - f) * (d - e);
end;
function dblp(a, b, c, d, e, f, g, h: Double): Double;
begin
  dblp := (a * b + c * d) - (e * f - g * h) + (a + b + c + d) * (e + f + g + h) - (a - h) * (b - g) * (c - f) * (d - e);
end;
function cmpu(a: Cardinal; b: LongInt): Integer;
begin
  if a > b then cmpu := 1 else if a < b then cmpu := -1 else cmpu := 0;
end;
function cmpq(a: QWord; b: Int64): Integer;
begin
  if a > QWord(b) then cmpq := 1 else if a < QWord(b) then cmpq := -1 else cmpq := 0;
end;
var p: TPt; s: TSm; n: LongInt; k: Int64;
begin
  p.x := 1000000000000; p.y := 1;
  s.a := 7; s.b := 60000;
  writeln(mix(1, 0.5, p, -3, 0.25, s, -1000000000000, 255, 0.125, 10):0:3);
  writeln(i64p(1, 2, 3, 4, 5, 6, 7, 8));
  writeln(i64p(100000, 200000, 3, 4, 5, 6, 7, 8));
  writeln(dblp(1, 2, 3, 4, 5, 6, 7, 8):0:1);
  writeln(cmpu(3000000000, -1), ' ', cmpu(5, 5), ' ', cmpu(1, 2));
  writeln(cmpq(1, -1), ' ', cmpq(QWord(-1), -1));
  n := -100;
  writeln(n div 7, ' ', n mod 7, ' ', n div -7, ' ', n div 1, ' ', n mod 1, ' ', n div 16, ' ', n mod 16, ' ', n div 1024);
  k := -100;
  writeln(k div 7, ' ', k mod 7, ' ', k div 16, ' ', k mod 16, ' ', k div 4294967296, ' ', k mod 3);
  k := -10000000000;
  writeln(k div 7, ' ', k mod 7, ' ', k div 16, ' ', k mod 16, ' ', k shr 60, ' ', k div 4294967296);
end.
