{ Move and FillChar at every alignment of source and destination, for lengths around the
  word-copy threshold, between buffers and overlapping in one buffer both ways; the bytes
  around each copy or fill must stay untouched. Prints the number of wrong bytes found. }
program moves;

const
  Size = 64;

type
  TBuf = array[0..Size - 1] of Byte;

var
  a, b, want: TBuf;
  wrong, src, dst, len, i: LongInt;

procedure Pattern(var buf: TBuf; seed: LongInt);
var
  k: LongInt;
begin
  for k := 0 to Size - 1 do
    buf[k] := Byte(seed + k * 7 + 1);
end;

procedure Check(const got, expected: TBuf);
var
  k: LongInt;
begin
  for k := 0 to Size - 1 do
    if got[k] <> expected[k] then
      wrong := wrong + 1;
end;

begin
  wrong := 0;
  for src := 0 to 7 do
    for dst := 0 to 7 do
      for len := 0 to 40 do
      begin
        Pattern(a, 3);
        Pattern(b, 100);
        want := b;
        for i := 0 to len - 1 do
          want[dst + i] := a[src + i];
        Move(a[src], b[dst], len);
        Check(b, want);
      end;
  WriteLn('apart ', wrong);

  wrong := 0;
  for src := 0 to 11 do
    for dst := 0 to 11 do
      for len := 0 to 40 do
      begin
        Pattern(a, 5);
        want := a;
        { The reference copies through a second buffer, as if the source were read first. }
        b := a;
        for i := 0 to len - 1 do
          want[dst + i] := b[src + i];
        Move(a[src], a[dst], len);
        Check(a, want);
      end;
  WriteLn('overlapping ', wrong);

  wrong := 0;
  for dst := 0 to 7 do
    for len := 0 to 40 do
    begin
      Pattern(a, 9);
      want := a;
      for i := 0 to len - 1 do
        want[dst + i] := 200;
      FillChar(a[dst], len, 200);
      Check(a, want);
    end;
  WriteLn('filled ', wrong);

  Pattern(a, 0);
  Move(a[1], a[0], 0);
  Move(a[1], a[0], -5);
  FillChar(a[0], -1, 0);
  WriteLn('nothing moved ', a[0], ' ', a[1]);

  { A character or a Boolean fills as its byte. }
  FillChar(a[0], 3, 'A');
  FillChar(a[3], 2, True);
  WriteLn('char and boolean fill ', a[0], ' ', a[2], ' ', a[3], ' ', a[4], ' ', a[5]);
end.
