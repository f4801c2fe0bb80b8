{ MODES: zvk objzvk delphi tp }
program ordinals;
{ Ordinal types at their bounds: each case prints its name and PASS or FAIL. }
type
  TSmall = -3..4;
  TColor = (red, green, blue);
  TWide = 0..70000;
  TMid = 0..65535;
  TUpper = 'A'..'Z';
var
  b: Byte;
  s: ShortInt;
  w: Word;
  sm: TSmall;
  c: TColor;
  li: LongInt;
  lw: LongWord;
  q: Int64;
  qw: QWord;
  si: SmallInt;
  up: TUpper;

{$I checks.inc}

begin
  failures := 0;
  b := High(Byte);
  check('byte high', b = 255);
  s := Low(ShortInt);
  check('shortint low', s = -128);
  w := High(Word);
  check('word high', w = 65535);
  sm := Low(TSmall);
  check('subrange low', (sm = -3) and (High(TSmall) = 4));
  c := High(TColor);
  check('enum high', (c = blue) and (Ord(c) = 2));
  check('enum succ', Succ(red) = green);
  check('enum pred', Pred(blue) = green);
  check('char order', Ord(High(Char)) = 255);
  li := High(LongInt);
  check('longint high', li = 2147483647);
  li := Low(LongInt);
  check('longint low', (li = -2147483647 - 1) and (li < -2147483647));
  lw := High(LongWord);
  check('longword high', (lw = 4294967295) and (lw > 2147483647));
  si := Low(SmallInt);
  check('smallint bounds', (si = -32768) and (High(SmallInt) = 32767));
  q := High(Int64);
  check('int64 high', (q = 9223372036854775807) and (q > 4294967295));
  check('byte low', Low(Byte) = 0);
  s := -128; b := 255;
  check('byte above shortint', b > s);
  check('subrange succ of low', Succ(Low(TSmall)) = -2);
  check('subrange pred of high', Pred(High(TSmall)) = 3);
  up := High(TUpper);
  check('char subrange', (up = 'Z') and (Ord(up) - Ord(Low(TUpper)) = 25));
  check('subrange sizes', (SizeOf(TSmall) = 1) and (SizeOf(TMid) = 2) and (SizeOf(TWide) = 4));
  check('type sizes', (SizeOf(ShortInt) = 1) and (SizeOf(Word) = 2) and (SizeOf(LongWord) = 4)
    and (SizeOf(Int64) = 8));
  check('chr ord', (Chr(65) = 'A') and (Ord('a') = 97) and (Ord(Chr(255)) = 255));
  check('boolean bounds', (Ord(Low(Boolean)) = 0) and (Ord(High(Boolean)) = 1));
  q := $123456789; qw := QWord($FEDCBA9876543210); lw := $87654321; li := $12345678;
  checkint('lo of int64', Lo(q), $23456789);
  checkint('hi of int64', Hi(q), 1);
  checkint('lo of qword', Lo(qw), $76543210);
  checkint('hi of qword', Hi(qw), $FEDCBA98);
  checkint('lo of longword', Lo(lw), $4321);
  checkint('hi of longword', Hi(lw), $8765);
  checkint('lo of longint', Lo(li), $5678);
  checkint('hi of longint', Hi(li), $1234);
  checkint('lo of a 64-bit constant', Lo($123456789), $23456789);
  w := 1000;
  checkint('hi of a word', Hi(w), 3);
  if failures <> 0 then Halt(1);
end.
