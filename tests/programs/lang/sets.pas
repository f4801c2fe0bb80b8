{ MODES: zvk delphi tp }
program sets;
{ Sets of every size: each operator, Include/Exclude, constructors with ranges and variables,
  the bounds 0 and 255, sets as parameters and results. Each case prints its name and PASS or
  FAIL. }
type
  TColor = (red, orange, yellow, green, blue, indigo, violet);
  TColors = set of TColor;
  TS8 = set of 0..7;
  TS16 = set of 0..15;
  TS32 = set of 0..31;
  TS64 = set of 0..63;
  TByteSet = set of Byte;
  TCharSet = set of Char;
{$PACKSET 1}
  TP40 = set of 0..39;
  TP64 = set of 0..63;
  TP128 = set of 0..127;
{$PACKSET DEFAULT}
  { A packed set with a set after it: what lies past the smaller set is seen. }
  TPadded = record
    s: TP64;
    after: TP128;
  end;
var
  zero, one, two, three, five, seven, max: Integer;
  i: Integer;
  b: TByteSet;
  b2: TByteSet;
  s8: TS8;
  s16: TS16;
  s32: TS32;
  s64: TS64;
  p40: TP40;
  p64: TP64;
  p128: TP128;
  pad: TPadded;
  cs: TCharSet;
  colors: TColors;
  c: TColor;
  ch: Char;
  count: Integer;
  q: Int64;

{$I checks.inc}

{ How many of the elements lo..hi are in s. }
function members(const s: TByteSet; lo, hi: Integer): Integer;
var
  e, n: Integer;
begin
  n := 0;
  for e := lo to hi do
    if e in s then
      n := n + 1;
  members := n;
end;

function evens(upto: Integer): TByteSet;
var
  e: Integer;
  r: TByteSet;
begin
  r := [];
  e := 0;
  while e <= upto do
  begin
    r := r + [e];
    e := e + 2;
  end;
  evens := r;
end;

procedure add_to(var s: TByteSet; e: Byte);
begin
  Include(s, e);
end;

function small_union(x, y: TS16): TS16;
begin
  small_union := x + y;
end;

begin
  failures := 0;
  zero := 0; one := 1; two := 2; three := 3; five := 5; seven := 7; max := 255;

  { 32-byte sets of Byte, at the bounds 0 and 255 }
  b := [];
  Include(b, zero);
  Include(b, max);
  check('byte include bounds', (0 in b) and (255 in b) and not (1 in b) and not (254 in b));
  Exclude(b, max);
  check('byte exclude high', (0 in b) and not (255 in b));
  Exclude(b, zero);
  check('byte exclude low', b = []);
  b := [zero..max];
  check('byte full range', members(b, 0, 255) = 256);
  b := [zero..max] - [one..max - 1];
  check('byte difference', (b = [0, 255]) and (members(b, 0, 255) = 2));
  b := [zero..five] * [three..max];
  check('byte intersection', b = [3, 4, 5]);
  b := [zero..three] >< [two..five];
  check('byte symmetric difference', b = [0, 1, 4, 5]);
  b := [zero, one] + [max];
  check('byte union', (b = [0, 1, 255]) and (b <> [0, 1]));
  b := [one, 250];
  b2 := [one];
  check('byte subset last byte', not (b <= b2) and (b2 <= b));
  check('byte superset last byte', (b >= b2) and not (b2 >= b));
  check('byte constant subset last byte', not ([1, 250] <= [1]) and ([1] <= [1, 250]));
  check('byte constant superset last byte', ([1, 250] >= [1]) and not ([1] >= [1, 250]));
  b := [248..255];
  b2 := [248..254];
  check('byte unequal last bit', (b <> b2) and not (b = b2) and (b2 <= b));
  b := [one];
  check('byte subset of equal', (b <= [1]) and (b >= [1]));
  b := [0];
  i := 256;
  check('byte in above range', not (i in b));
  i := -1;
  b := [0..255];
  check('byte in below range', not (i in b));
  b := [seven..three];
  check('byte empty range constructor', b = []);
  b := [one, three..five, max];
  check('byte mixed constructor', (members(b, 0, 255) = 5) and (4 in b) and not (2 in b));
  b := evens(254);
  check('byte function result', (members(b, 0, 255) = 128) and (254 in b) and not (255 in b));
  add_to(b, 255);
  check('byte var parameter', 255 in b);
  check('byte const parameter', members([zero..seven, max], 0, 255) = 9);

  { small sets }
  s8 := [];
  Include(s8, zero);
  Include(s8, seven);
  check('set of 0..7 bounds', (s8 = [0, 7]) and not (6 in s8));
  s8 := [zero..seven] - [one..seven - 1];
  check('set of 0..7 difference', s8 = [0, 7]);
  s8 := [zero..three] >< [two..five];
  check('set of 0..7 symmetric difference', s8 = [0, 1, 4, 5]);
  check('set of 0..7 subset', ([one] <= s8) and not (s8 <= [0, 1, 4]) and (s8 >= [5]));
  b := s8;
  check('small set into byte set', (b = [0, 1, 4, 5]) and not (7 in b));
  b := b + s8 + [200];
  check('small set in byte set operators', (b = [0, 1, 4, 5, 200]) and (s8 <= b) and not (b <= s8));
  s16 := small_union([zero], [15]);
  check('set of 0..15 result', (s16 = [0, 15]) and (s16 * [1..14] = []));
  Exclude(s16, 15);
  check('set of 0..15 exclude', s16 = [0]);
  s32 := [zero..31];
  Exclude(s32, 31);
  check('set of 0..31 high bit', not (31 in s32) and (30 in s32) and (s32 <> [0..31]));
  s32 := [31];
  check('set of 0..31 subset high bit', not (s32 <= [0..30]) and (s32 <= [0, 31]));
  i := 32;
  check('set of 0..31 in above range', not (i in [0..31]));
  { A 64-bit element is in a set only with its high word clear. }
  q := 4294967297;
  check('Int64 element above 32 bits', not (q in [1]) and not (4294967297 in [1])
        and (q - 4294967296 in [1]));
  q := -255;
  check('negative Int64 element', not (q in [1, 255]) and (-q in [1, 255]));

  { sets of 0..63: 32 bytes by default, 8 bytes packed }
  s64 := [zero, 63];
  check('set of 0..63 bounds', (0 in s64) and (63 in s64) and not (62 in s64));
  s64 := s64 * [32..63];
  check('set of 0..63 intersection', s64 = [63]);
  check('set of 0..63 subset', not ([1, 63] <= [1]) and ([63] <= [1, 63]));
  check('packed sizes', (SizeOf(TP40) = 5) and (SizeOf(TP64) = 8) and (SizeOf(TP128) = 16)
        and (SizeOf(TS64) = 32) and (SizeOf(TByteSet) = 32));
  p40 := [];
  Include(p40, 39);
  Include(p40, zero);
  check('5-byte set bounds', (p40 = [0, 39]) and not (38 in p40));
  check('5-byte set subset last byte', not (p40 <= [0]) and ([39] <= p40));
  p40 := [zero..39] >< [one..38];
  check('5-byte set symmetric difference', p40 = [0, 39]);
  p64 := [zero..63] - [one..62];
  check('8-byte set difference', (p64 = [0, 63]) and (p64 <> [0]));
  check('8-byte set subset last byte', not (p64 <= [0, 62]) and (p64 >= [63]));
  { Sets of two sizes: the smaller one is widened with no elements above its own, and the
    larger one narrowed to the elements the smaller holds, without writing past it. }
  pad.after := [0..127];
  pad.s := [1, 63];
  b := pad.s;
  check('8-byte set assigned to 32-byte set', b = [1, 63]);
  check('8-byte set as 32-byte value parameter', members(pad.s, 0, 255) = 2);
  b := [2, 62, 100, max];
  pad.s := b;
  check('32-byte set assigned to 8-byte set', (pad.s = [2, 62]) and (pad.after = [0..127]));
  check('8-byte and 32-byte set operators', (b - pad.s = [100, 255]) and (b * pad.s = [2, 62])
        and (pad.s + [200] = [2, 62, 200]) and (pad.s <= b) and not (b <= pad.s));
  p128 := [64..127] * [zero..max - 128];
  check('16-byte set intersection', p128 = [64..127]);
  Exclude(p128, 127);
  check('16-byte set exclude high', not (127 in p128) and (p128 <= [64..127]) and not ([127] <= p128));

  { sets of Char and of an enumeration }
  cs := ['a'..'z'];
  ch := 'm';
  check('char set range', (ch in cs) and not ('A' in cs) and not (#255 in cs));
  cs := [#0, #255];
  check('char set bounds', (#0 in cs) and (#255 in cs) and not (#1 in cs));
  count := 0;
  for ch := #0 to #255 do
    if ch in ['0'..'9', 'A'..'F'] then
      count := count + 1;
  check('char set constant constructor', count = 16);
  colors := [red, blue..violet];
  Include(colors, yellow);
  Exclude(colors, indigo);
  count := 0;
  for c := red to violet do
    if c in colors then
      count := count + 1;
  check('enum set include exclude', (count = 4) and (colors = [red, yellow, blue, violet]));
  c := orange;
  check('enum set variable range', [red..c] = [red, orange]);
  check('enum set subset', (colors >= [violet]) and not (colors <= [red..indigo]));

  if failures <> 0 then Halt(1);
end.
