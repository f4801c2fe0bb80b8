{$mode objzvk}
program copybench;
{ Copy-heavy loop: Move of 4 KB blocks between aligned addresses, between misaligned ones and
  within one buffer (overlapping, so the copy runs backwards), then copies of part of a counted
  string; prints a checksum of bytes read back. "copy MODE COUNT" (MODE aligned, misaligned or
  overlap) does COUNT Moves of that kind only, so that the instructions of one 4 KB Move are the
  difference of two runs. }
const
  Block = 4096;
  Rounds = 20000;
  StringRounds = 100000;
type
  TBytes = array[0..2 * Block + 15] of Byte;
  PBytes = ^TBytes;
var
  src, dst: TBytes;
  sum: LongWord;

{ Moves a 4 KB block from from^[fromAt] to into^[intoAt] n times, changing a byte of the source
  before each and reading one of the copy after. }
procedure moves(n: LongInt; from: PBytes; fromAt: LongInt; into: PBytes; intoAt: LongInt);
var
  i: LongInt;
begin
  for i := 1 to n do
  begin
    from^[fromAt + i and (Block - 1)] := Byte(i);
    Move(from^[fromAt], into^[intoAt], Block);
    sum := sum + into^[intoAt + (i * 7) and (Block - 1)];
  end;
end;

{ The Moves of one kind: aligned, misaligned or overlap. }
procedure movesof(const kind: AnsiString; n: LongInt);
begin
  if kind = 'aligned' then
    moves(n, @src, 0, @dst, 0)
  else if kind = 'misaligned' then
    moves(n, @src, 1, @dst, Block + 3)
  else if kind = 'overlap' then
    moves(n, @dst, 0, @dst, 5);
end;

procedure substrings(n: LongInt);
var
  s, t: AnsiString;
  i: LongInt;
begin
  SetLength(s, 1000);
  for i := 1 to 1000 do
    s[i] := Chr(32 + i mod 90);
  for i := 1 to n do
  begin
    t := Copy(s, 1 + i mod 7, 900);
    s[1 + i mod 1000] := Chr(33 + i mod 80);
    sum := sum + Ord(t[1 + i mod 900]) + Length(t);
  end;
end;

var
  i, n, code: LongInt;
begin
  for i := 0 to High(src) do
    src[i] := Byte(i * 13);
  sum := 0;
  if ParamCount = 2 then
  begin
    Val(ParamStr(2), n, code);
    movesof(ParamStr(1), n);
  end
  else
  begin
    movesof('aligned', Rounds);
    movesof('misaligned', Rounds);
    movesof('overlap', Rounds);
    substrings(StringRounds);
  end;
  WriteLn(sum);
end.
