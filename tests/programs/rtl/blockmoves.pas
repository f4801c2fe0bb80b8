{ Move, FillChar and the string compares against byte-by-byte references written here: Move for
  counts around each step of its word and multiple-register copies, every alignment of source
  and destination, apart and overlapping by up to nine bytes either way; FillChar the same way;
  the short, ansi and wide string compares of strings of 0 to 40 characters differing at each
  place, with #0 and #255, at every alignment of short strings. Every byte around a copy or
  fill must stay as it was. Prints a few results worked out by hand, then the number of cases
  checked and each failing one. }
program blockmoves;

const
  Guard = 16;
  Counts: array[0..9] of LongInt = (127, 128, 129, 130, 4096, 4099, -1, -4099, 71, 100);
  Room = 4200;

var
  { Words, so that offset 0 is word-aligned. }
  wa, wb, wwant: array[0..Room div 4] of LongWord;
  a, b, want: PByte;
  cases, failures: LongInt;

procedure Fail(const what: ShortString; n, x, y: LongInt);
begin
  failures := failures + 1;
  if failures <= 20 then
    WriteLn('FAIL ', what, ' count ', n, ' at ', x, ' ', y);
end;

procedure Pattern(p: PByte; seed, n: LongInt);
var
  k: LongInt;
begin
  for k := 0 to n - 1 do
    p[k] := Byte(seed + k * 13 + k shr 8);
end;

function Same(p, q: PByte; n: LongInt): Boolean;
var
  k: LongInt;
begin
  Same := True;
  for k := 0 to n - 1 do
    if p[k] <> q[k] then
      Same := False;
end;

{ The count table: 0 to 70, then the rest. }
function CountAt(i: LongInt): LongInt;
begin
  if i <= 70 then
    CountAt := i
  else
    CountAt := Counts[i - 71];
end;

const
  CountCases = 71 + 10;

{ Lays the pattern over the bytes a case of count n looks at, in p and in want, and answers
  their number: the count, the guards and `extra` bytes of room. }
function Prepare(p: PByte; seed, n, extra: LongInt): LongInt;
var
  span: LongInt;
begin
  if n < 0 then
    n := 0;
  span := Guard * 2 + 4 + extra + n;
  Pattern(p, seed, span);
  Pattern(want, seed, span);
  Prepare := span;
end;

procedure Verify(const what: ShortString; p: PByte; span, n, x, y: LongInt);
begin
  cases := cases + 1;
  if not Same(p, want, span) then
    Fail(what, n, x, y);
end;

{ Source and destination in different buffers, at offsets so and dst past a word boundary. }
procedure MoveApart(n, so, dst: LongInt);
var
  span, k: LongInt;
begin
  span := Prepare(b, 101, n, 0);
  Pattern(a, 3, span);
  for k := 0 to n - 1 do
    want[Guard + dst + k] := a[Guard + so + k];
  Move(a[Guard + so], b[Guard + dst], n);
  Verify('apart', b, span, n, so, dst);
  Prepare(want, 3, n, 0);
  Verify('apart source', a, span, n, so, dst);
end;

{ In one buffer: the destination `delta` bytes from the source (either way). The reference
  reads every source byte (from b, the same pattern) before it writes. }
procedure MoveOverlapping(n, so, delta: LongInt);
var
  span, k, src: LongInt;
begin
  span := Prepare(a, 7, n, 18);
  Pattern(b, 7, span);
  src := Guard + 9 + so;
  for k := 0 to n - 1 do
    want[src + delta + k] := b[src + k];
  Move(a[src], a[src + delta], n);
  Verify('overlapping', a, span, n, so, delta);
end;

procedure Fill(n, dst: LongInt; value: Byte);
var
  span, k: LongInt;
begin
  span := Prepare(a, 11, n, 0);
  for k := 0 to n - 1 do
    want[Guard + dst + k] := value;
  FillChar(a[Guard + dst], n, value);
  Verify('fill', a, span, n, dst, value);
end;

procedure Moves;
var
  i, n, so, dst: LongInt;
begin
  cases := 0;
  failures := 0;
  for i := 0 to CountCases - 1 do
  begin
    n := CountAt(i);
    for so := 0 to 3 do
    begin
      for dst := 0 to 3 do
        MoveApart(n, so, dst);
      for dst := -9 to 9 do
        MoveOverlapping(n, so, dst);
      Fill(n, so, 0);
      Fill(n, so, 255);
      Fill(n, so, $A5);
    end;
  end;
  WriteLn('moves and fills: ', cases, ' cases, ', failures, ' failing');
end;

{ The compare's answer by the definition: the first differing character's difference, else the
  difference of the lengths. }
function RefCompare(p, q: PByte; la, lb: LongInt): LongInt;
var
  k: LongInt;
begin
  k := 0;
  while (k < la) and (k < lb) and (p[k] = q[k]) do
    k := k + 1;
  if (k < la) and (k < lb) then
    RefCompare := LongInt(p[k]) - LongInt(q[k])
  else
    RefCompare := la - lb;
end;

function RefWide(const x, y: WideString): LongInt;
var
  k: LongInt;
begin
  k := 1;
  while (k <= Length(x)) and (k <= Length(y)) and (x[k] = y[k]) do
    k := k + 1;
  if (k <= Length(x)) and (k <= Length(y)) then
    RefWide := LongInt(Ord(x[k])) - LongInt(Ord(y[k]))
  else
    RefWide := Length(x) - Length(y);
end;

function ShortCompare(const x, y: ShortString): LongInt; external name 'zvk_shortstr_compare';
function AnsiCompare(const x, y: AnsiString): LongInt; external name 'zvk_ansistr_compare';
function WideCompare(const x, y: WideString): LongInt; external name 'zvk_widestr_compare';

{ The helper's answer r must be the reference's, and the operators must agree with its sign. }
procedure Check(const what: ShortString; r, ref: LongInt; lt, eq, gt: Boolean; la, lb, at: LongInt);
begin
  cases := cases + 1;
  if r <> ref then
    Fail(what, la, lb, at);
  if (lt <> (ref < 0)) or (eq <> (ref = 0)) or (gt <> (ref > 0)) then
    Fail(what + ' operators', la, lb, at);
end;

{ Short strings placed at offsets oa and ob of the two buffers, b's character at `at` changed
  to `other` (none when at is 0). }
procedure CompareShort(la, lb, oa, ob, at: LongInt; other: Byte);
var
  x, y: PShortString;
begin
  x := PShortString(@a[oa]);
  y := PShortString(@b[ob]);
  Pattern(@a[oa + 1], 40, la);
  Pattern(@b[ob + 1], 40, lb);
  a[oa] := la;
  b[ob] := lb;
  if at > 0 then
    b[ob + at] := other;
  Check('short', ShortCompare(x^, y^), RefCompare(@a[oa + 1], @b[ob + 1], la, lb),
        x^ < y^, x^ = y^, x^ > y^, la, lb, at);
end;

procedure CompareAnsi(la, lb, at: LongInt; other: Char);
var
  x, y: AnsiString;
begin
  SetLength(x, la);
  SetLength(y, lb);
  Pattern(PByte(Pointer(x)), 40, la);
  Pattern(PByte(Pointer(y)), 40, lb);
  if at > 0 then
    y[at] := other;
  Check('ansi', AnsiCompare(x, y), RefCompare(PByte(Pointer(x)), PByte(Pointer(y)), la, lb),
        x < y, x = y, x > y, la, lb, at);
end;

{ The unit at `at` becomes `other`, or with change <> 0 keeps the bits of change and takes the
  others from `other`. }
procedure CompareWide(la, lb, at: LongInt; other, change: Word);
var
  x, y: WideString;
begin
  SetLength(x, la);
  SetLength(y, lb);
  Pattern(PByte(Pointer(x)), 40, 2 * la);
  Pattern(PByte(Pointer(y)), 40, 2 * lb);
  if at > 0 then
    y[at] := WideChar((other and not change) or (Ord(y[at]) and change));
  Check('wide', WideCompare(x, y), RefWide(x, y), x < y, x = y, x > y, la, lb, at);
end;

procedure Compares;
const
  Others: array[0..3] of Byte = (0, 255, 1, 254);
var
  la, lb, at, k: LongInt;
begin
  cases := 0;
  failures := 0;
  for la := 0 to 40 do
    for lb := 0 to 40 do
    begin
      CompareAnsi(la, lb, 0, #0);
      CompareWide(la, lb, 0, 0, 0);
      CompareShort(la, lb, la and 3, lb and 3, 0, 0);
    end;
  { The short strings' offsets go through all sixteen pairs as the place and value change. }
  for la := 0 to 40 do
    for lb := la to la + 2 do
      for at := 1 to la do
        for k := 0 to 3 do
        begin
          CompareAnsi(la, lb, at, Chr(Others[k]));
          CompareWide(la, lb, at, Others[k] * $0101, 0);
          { A unit differing in its high byte only, then in its low byte only. }
          CompareWide(la, lb, at, Others[k] * $0101, $00FF);
          CompareWide(la, lb, at, Others[k] * $0101, $FF00);
          CompareShort(la, lb, at and 3, (at + k) and 3, at, Others[k]);
        end;
  WriteLn('compares: ', cases, ' cases, ', failures, ' failing');
end;

var
  s: AnsiString;
  t: ShortString;
  w1, w2: WideString;
begin
  a := PByte(@wa);
  b := PByte(@wb);
  want := PByte(@wwant);
  { By hand: a copy down one byte and up one byte within a string; compares. }
  s := 'abcdefghijklmnopqrstuvwxyz0123456789';
  Move(s[2], s[1], 35);
  WriteLn(s);
  s := 'abcdefghijklmnopqrstuvwxyz0123456789';
  Move(s[1], s[2], 35);
  WriteLn(s);
  FillChar(s[3], 30, '-');
  WriteLn(s);
  t := 'compare';
  WriteLn(AnsiCompare('abc', 'abd'), ' ', AnsiCompare('ab'#255, 'ab'#0), ' ',
          AnsiCompare('abc', 'ab'), ' ', ShortCompare(t, 'compare'), ' ', ShortCompare(t, 'compares'));
  w1 := WideChar($0100);
  w2 := WideChar($0001);
  WriteLn(WideCompare(w1, w2), ' ', WideCompare(w2 + w1, w2 + w2 + w1), ' ', WideCompare(w2, w2 + w2));
  Moves;
  Compares;
end.
