{ PalmOS is big-endian: a 64-bit integer lies high word first, and the library's word views of
  it, the division helpers (which take 64-bit arguments from registers high word first), the
  merged word copies of Move, the word compares of strings, the decimal text of reals (built on
  64-bit integers) and Currency must agree with the code the compiler generates. Linked through
  ldpalm, the program finds its heap where palm.ld puts it. }
program bigendian;
type
  TRec = record
    tag: Byte;
    v: Int64;
    w: Word;
  end;
const
  k: Int64 = -8589934593;
  kq: array[0..1] of QWord = (1, $8000000000000001);
var
  a, b, q: Int64;
  u: QWord;
  n: LongInt;
  r: TRec;
  d: Double;
  c, c2: Currency;
  s: string;
  src, dst: array[0..39] of Char;
  sm: set of 0..31;
  bg: set of Byte;
  p: ^Int64;
  t, t2: AnsiString;

procedure bump(var x: Int64; by: Int64);
begin
  x := x + by;
end;

function twice(x: Int64): Int64;
begin
  twice := x * 2;
end;

begin
  a := 12345678901;
  b := -987654321;
  WriteLn(a + b, ' ', a - b, ' ', b - a, ' ', a * 3, ' ', b * b);
  WriteLn(a div 7, ' ', a mod 7, ' ', b div 10, ' ', b mod 10);
  n := 12;
  WriteLn(a shl n, ' ', a shr n, ' ', Int64(1) shl 62, ' ', LongWord(a), ' ', a shr 32);
  u := $FEDCBA9876543210;
  WriteLn(u, ' ', u shr 36, ' ', u div 1000, ' ', u mod 1000);
  { Divisors of more than 32 bits, a signed power of two, and values that fit 32 bits. }
  q := -a * 100000 + 7;
  WriteLn(u div QWord(a), ' ', u mod QWord(a), ' ', q div a, ' ', q mod a, ' ', q div 1024, ' ',
          q mod 1024);
  WriteLn(q div -4294967297, ' ', q mod -4294967297, ' ', (a shr 20) div 7, ' ', (a shr 20) mod 7);
  WriteLn(a < b, ' ', a > b, ' ', u > QWord(a), ' ', b < 0, ' ', High(Int64), ' ', Low(Int64));
  Str(b * 1000, s);
  WriteLn(s, ' ', -a:15, '|');
  r.tag := 7;
  r.v := 4294967296 * 3 + 5;
  r.w := 9;
  bump(r.v, -6);
  WriteLn(r.tag, ' ', r.v, ' ', r.w, ' ', twice(r.v), ' ', k, ' ', kq[1], ' ', kq[0]);
  n := -5;
  q := n;
  q := q * 1000000000;
  WriteLn(q, ' ', LongInt(q), ' ', q < -4999999999);
  Val('-123456789012', q, n);
  WriteLn(q, ' ', n, ' ', q > k);
  d := 1.5e10;
  WriteLn(d:0:2, ' ', d / 7:0:6, ' ', Trunc(d), ' ', Round(d / 7));
  d := a;
  WriteLn(d:0:1, ' ', 0.1:0:20, ' ', Sqrt(2.0):0:15);
  c := 12.3456;
  c2 := 2;
  WriteLn(c + c2:0:4, ' ', c - 20:0:4, ' ', c * c2:0:4, ' ', c / 4:0:4, ' ', Trunc(c * 100));
  sm := [1, 5, 31];
  bg := [0, 9, 200, 255];
  Include(bg, 100);
  WriteLn(5 in sm, ' ', 6 in sm, ' ', 31 in sm, ' ', 200 in bg, ' ', 201 in bg, ' ', 100 in bg);
  { Source and destination two bytes apart: the words are read unaligned. }
  for n := 0 to 39 do
    src[n] := Chr(Ord('A') + n mod 26);
  FillChar(dst, SizeOf(dst), '.');
  Move(src[1], dst[2], 30);
  s[0] := Chr(34);
  Move(dst[0], s[1], 34);
  WriteLn(s);
  { Move at each misalignment between source and destination, up and then down within one
    array, through the merges of eight words and their tails; string compares past the first
    words, and of short strings one byte apart in their words. }
  for n := 0 to 39 do
    src[n] := Chr(Ord('a') + n mod 26);
  s[0] := Chr(37);
  for n := 1 to 3 do
  begin
    Move(src[n], dst[0], 37);
    Move(dst[0], s[1], 37);
    WriteLn(s);
  end;
  s[0] := Chr(40);
  for n := 1 to 3 do
  begin
    dst := src;
    Move(dst[0], dst[n], 37);
    Move(dst[0], s[1], 40);
    WriteLn(s);
  end;
  t := 'abcdefghijklmnopqrstuvwxyz0123456789';
  t2 := Copy(t, 1, 36);
  t2[33] := #255;
  Move(src[0], dst[1], 31);
  src[0] := Chr(30);
  dst[1] := Chr(30);
  dst[25] := '!';
  WriteLn(t < t2, ' ', t2 < t, ' ', t = Copy(t2, 1, 32) + '6789', ' ',
          PShortString(@src[0])^ > PShortString(@dst[1])^, ' ', PShortString(@src[0])^ = PShortString(@dst[1])^);
  New(p);
  p^ := a;
  t := 'heap';
  t := t + ' ' + t;
  WriteLn(t, ' ', p^ + 1);
  Dispose(p);
end.
