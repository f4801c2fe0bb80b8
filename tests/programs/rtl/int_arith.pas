{ Integer arithmetic at the edges: 32-bit signed and unsigned division and remainder, 64-bit
  products, quotients, remainders and shifts, all through variables so the helpers run. }
program int_arith;
var
  a, b: LongInt;
  c: LongWord;
  x, y: Int64;
  q: QWord;
begin
  a := 2147483647;
  b := -2147483647 - 1;
  WriteLn(a, ' ', b);
  WriteLn(a div 7, ' ', a mod 7);
  a := -17;
  b := 5;
  WriteLn(a div b, ' ', a mod b);
  a := 17;
  b := -5;
  WriteLn(a div b, ' ', a mod b);
  c := 4000000000;
  b := 3;
  WriteLn(c div LongWord(b), ' ', c mod LongWord(b));
  c := $FFFFFFFF;
  WriteLn(c);
  x := 9223372036854775807;
  WriteLn(x);
  x := -x - 1;
  WriteLn(x);
  x := 1000000007;
  y := 998244353;
  WriteLn(x * y);
  WriteLn((x * y) div 1000, ' ', (x * y) mod 1000);
  x := -123456789012;
  y := 1000;
  WriteLn(x div y, ' ', x mod y);
  q := 0;
  q := q - 1;
  WriteLn(q);
  WriteLn(q div 10, ' ', q mod 10);
  x := 1;
  WriteLn(x shl 40, ' ', (x shl 63) shr 60);
  a := 1000;
  WriteLn(a * a * 2);
end.
