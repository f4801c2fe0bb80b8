{ MODES: zvk delphi tp }
program intarith;
{ Integer arithmetic: div and mod with every sign combination, constant-folded and computed,
  operator precedence and associativity, shifts, widening and explicit conversions at the type
  limits, and wrapping where checks are switched off. }
const
  KDivNeg = -7 div 2;
  KModNeg = -7 mod 2;
  KModNegDivisor = 7 mod -2;
  KXor = 1 + 2 xor 3;
  KAndOr = 1 or 2 and 0;
{$I checks.inc}

procedure divmod;
var
  p, n, two, mtwo, four, low32: LongInt;
  big: Int64;
  u: LongWord;
begin
  p := 7; n := -7; two := 2; mtwo := -2; four := 4; low32 := Low(LongInt);
  checkint('7 div 2', p div two, 3);
  checkint('-7 div 2', n div two, -3);
  checkint('7 div -2', p div mtwo, -3);
  checkint('-7 div -2', n div mtwo, 3);
  checkint('7 mod 2', p mod two, 1);
  checkint('-7 mod 2', n mod two, -1);
  checkint('7 mod -2', p mod mtwo, 1);
  checkint('-7 mod -2', n mod mtwo, -1);
  checkint('-7 div 4 const divisor', n div 4, -1);
  checkint('-7 mod 4 const divisor', n mod 4, -3);
  checkint('-7 div 4 var', n div four, -1);
  checkint('const -7 div 2', KDivNeg, -3);
  checkint('const -7 mod 2', KModNeg, -1);
  checkint('const 7 mod -2', KModNegDivisor, 1);
  checkint('low longint mod 10', low32 mod 10, -8);
  checkint('low longint div 10', low32 div 10, -214748364);
  checkint('low longint div 1', low32 div 1, -2147483648);
  big := -7000000000;
  checkint('int64 div', big div 3, -2333333333);
  checkint('int64 mod', big mod 3, -1);
  checkint('int64 mod negative divisor', 7000000000 mod Int64(-3), 1);
  u := 4294967295;
  checkint('longword div 10', u div 10, 429496729);
  checkint('longword mod 10', u mod 10, 5);
  checkint('longword div 8', u div 8, 536870911);
  checkint('longword mod 8', u mod 8, 7);
end;

procedure precedence;
var
  a, b, c, d, e: LongInt;
begin
  a := 1; b := 2; c := 3;
  checkint('a + b xor c', a + b xor c, 0);
  checkint('const 1 + 2 xor 3', KXor, 0);
  checkint('a xor b + c', a xor b + c, 6);
  a := 5; b := 1; c := 2;
  checkint('a - b xor c', a - b xor c, 6);
  a := 1; b := 2; c := 0;
  checkint('a or b and c', a or b and c, 1);
  checkint('const 1 or 2 and 0', KAndOr, 1);
  a := 2; b := 3; c := 1;
  checkint('a * b shl c', a * b shl c, 12);
  a := 1; b := 2; c := 3;
  checkint('a shl b * c', a shl b * c, 12);
  a := 5; b := 7;
  checkint('not a and b', not a and b, 2);
  a := 1; b := 2; c := 3; d := 9; e := 2;
  checkint('a + b * c - d div e', a + b * c - d div e, 3);
  a := 10; b := 3; c := 2;
  checkint('a - b - c', a - b - c, 5);
  checkint('a div b div c', a div b div c, 1);
  checkint('a - (b - c)', a - (b - c), 9);
  checkint('-a mod b', -a mod b, -1);
end;

procedure shifts;
var
  u: LongWord;
  i: LongInt;
  q: Int64;
  n: LongInt;
begin
  u := 1; n := 31;
  checkint('longword 1 shl 31', u shl n, 2147483648);
  u := $80000000;
  checkint('longword shr 31', u shr n, 1);
  i := -8;
  checkint('longint shr is logical', i shr 1, 2147483644);
  checkint('longint shl', i shl 2, -32);
  q := 1; n := 40;
  checkint('int64 shl 40', q shl n, 1099511627776);
  q := -1; n := 60;
  checkint('int64 shr 60', q shr n, 15);
end;

procedure widening;
var
  b1, b2: Byte;
  w: Word;
  s: ShortInt;
  i, x: LongInt;
  u: LongWord;
  q: Int64;
begin
  b1 := 200; b2 := 100;
  i := b1 + b2;
  checkint('byte + byte widens', i, 300);
  i := b2 - b1;
  checkint('byte - byte goes negative', i, -100);
  w := 65535;
  i := w * 2;
  checkint('word * 2 widens', i, 131070);
  s := -128;
  i := s - 1;
  checkint('shortint - 1 widens', i, -129);
  x := 300;
  checkint('Byte(300)', Byte(x), 44);
  x := 200;
  checkint('ShortInt(200)', ShortInt(x), -56);
  x := -1;
  checkint('Word(-1)', Word(x), 65535);
  checkint('LongWord(-1)', LongWord(x), 4294967295);
  u := 4294967295;
  checkint('LongInt(high longword)', LongInt(u), -1);
  q := 100000;
  checkint('int64 * longint', q * 100000, 10000000000);
  q := -9223372036854775807 - 1;
  checkint('low int64', q, Low(Int64));
  checkint('high int64', High(Int64), 9223372036854775807);
  checkint('low int64 + 1 - 1', q + 1 - 1, Low(Int64));
  i := High(LongInt);
  checkint('high longint - 1 + 1', i - 1 + 1, 2147483647);
  checkint('abs', Abs(-5), 5);
  i := Low(LongInt) + 1;
  checkint('abs near low', Abs(i), 2147483647);
  checkint('sqr', Sqr(-9), 81);
  checkint('odd of negative', Ord(Odd(-3)), 1);
  i := 10;
  Inc(i, 5); Dec(i, 20);
  checkint('inc dec by amount', i, -5);
  b1 := 254; Inc(b1);
  checkint('inc byte to 255', b1, 255);
end;

procedure int64s;
var
  q, r: Int64;
  u: QWord;
  s: ShortInt;
  si: SmallInt;
  lw: LongWord;
  n: LongInt;
begin
  q := 4294967295; Inc(q);
  checkint('int64 inc across 32 bits', q, 4294967296);
  q := 0; Dec(q);
  checkint('int64 dec across 0', q, -1);
  q := -4294967296; r := 2;
  checkint('int64 negative product', q * r, -8589934592);
  q := -9; r := -2;
  checkint('int64 div both negative', q div r, 4);
  checkint('int64 mod both negative', q mod r, -1);
  s := -5; q := s;
  checkint('shortint sign-extends to int64', q, -5);
  si := -300; q := si;
  checkint('smallint sign-extends to int64', q, -300);
  lw := 4294967295; q := lw;
  checkint('longword zero-extends to int64', q, 4294967295);
  n := -1; q := n;
  checkint('longint sign-extends to int64', q, -1);
  q := $F0F0F0F0F0F0F0F0; r := $0FF00FF00FF00FF0;
  checkint('int64 and', q and r, $00F000F000F000F0);
  checkint('int64 or', q or r, -$000F000F000F0010);
  checkint('int64 xor', q xor r, -$00FF00FF00FF0100);
  checkint('int64 not', not r, -$0FF00FF00FF00FF1);
  q := 1; n := 32;
  checkint('int64 shl 32', q shl n, 4294967296);
  q := 4294967296;
  checkint('int64 shr 32', q shr n, 1);
  n := 0;
  checkint('int64 shl 0', q shl n, 4294967296);
  q := 1; n := 63;
  checkint('int64 shl 63', q shl n, Low(Int64));
  q := Low(Int64);
  checkint('int64 shr 63', q shr n, 1);
  q := -7;
  checkint('int64 abs', Abs(q), 7);
  checkint('int64 odd', Ord(Odd(q)), 1);
  q := Low(Int64); r := High(Int64);
  checkint('int64 low < high', Ord(q < r), 1);
  q := 4294967296; r := 4294967295;
  checkint('int64 high word decides', Ord((q > r) and not (q <= r)), 1);
  q := -4294967296; r := -4294967295;
  checkint('int64 negative compare', Ord((q < r) and (r > q) and (q <> r)), 1);
  u := 18446744073709551615;
  checkint('qword div 10', u div 10, 1844674407370955161);
  checkint('qword mod 10', u mod 10, 5);
end;

procedure narrowcompares;
var
  s: ShortInt;
  si: SmallInt;
  b: Byte;
  w: Word;
  lw: LongWord;
  n: LongInt;
begin
  s := -1; b := 1;
  checkint('shortint below byte', Ord(s < b), 1);
  si := -1; w := 1;
  checkint('smallint below word', Ord(si < w), 1);
  lw := 3000000000;
  checkint('longword above sign bit', Ord((lw > 2000000000) and (lw < 4000000000)), 1);
  s := -100;
  case s of
    -128..-101: n := 1;
    -100: n := 2;
  else
    n := 3;
  end;
  checkint('case on shortint', n, 2);
  w := 65535;
  case w of
    0..255: n := 1;
    256..65534: n := 2;
  else
    n := 3;
  end;
  checkint('case on word limit', n, 3);
end;

{ Narrow operands: not keeps the operand's width, the other operators widen to LongInt. }
procedure narrowops;
var
  b: Byte;
  w: Word;
  s: ShortInt;
  n: LongInt;
  lw: LongWord;
begin
  b := 5; n := not b;
  checkint('not byte', n, 250);
  checkint('not byte compared', Ord((not b) = 250), 1);
  w := 1; n := not w;
  checkint('not word', n, 65534);
  s := 5; n := not s;
  checkint('not shortint', n, -6);
  lw := 0;
  checkint('not longword', not lw, 4294967295);
  n := -b;
  checkint('minus byte', n, -5);
  b := 200; n := b * b;
  checkint('byte squared', n, 40000);
  w := 60000; n := w + w;
  checkint('word sum', n, 120000);
  b := 3; w := 5; n := b - w;
  checkint('byte - word', n, -2);
  b := 255; n := b shl 4;
  checkint('byte shl', n, 4080);
  s := -128; n := s shr 1;
  checkint('shortint shr widens first', n, 2147483584);
  n := s div 2;
  checkint('shortint div', n, -64);
  b := 250; n := b mod 7;
  checkint('byte mod', n, 5);
end;

{$R-}{$Q-}
{ Last in the source, so only this routine and the main block run without checks. }
procedure wrapping;
var
  b: Byte;
  i: LongInt;
  u: LongWord;
  s: ShortInt;
begin
  b := 255; Inc(b);
  checkint('byte wraps up', b, 0);
  b := 0; Dec(b);
  checkint('byte wraps down', b, 255);
  i := High(LongInt); Inc(i);
  checkint('longint wraps', i, Low(LongInt));
  u := 0; Dec(u);
  checkint('longword wraps', u, 4294967295);
  s := 127; Inc(s);
  checkint('shortint wraps', s, -128);
end;

{ Integer constants meeting operands of every width: a constant that fits takes the other
  operand's type, one that does not fit widens the operation. }
procedure constoperands;
var
  b: Byte;
  s: ShortInt;
  w: Word;
  m: SmallInt;
  u: LongWord;
  q: Int64;
  n: LongInt;
begin
  b := 255; n := b + 1;
  checkint('byte 255 + 1', n, 256);
  s := -128; n := s + (-1);
  checkint('shortint -128 + -1', n, -129);
  w := 65535;
  checkint('word + 65535', w + 65535, 131070);
  m := -32768;
  checkint('smallint - 32767', m - 32767, -65535);
  u := 4294967295;
  checkint('longword - 4294967295', u - 4294967295, 0);
  q := 4294967296;
  checkint('int64 + 4294967296', q + 4294967296, 8589934592);
  b := 7;
  checkint('byte * 37', b * 37, 259);
  checkint('byte < 256', Ord(b < 256), 1);
  checkint('byte > -1', Ord(b > -1), 1);
end;

begin
  divmod;
  precedence;
  shifts;
  widening;
  int64s;
  narrowcompares;
  narrowops;
  wrapping;
  constoperands;
  finish;
end.
