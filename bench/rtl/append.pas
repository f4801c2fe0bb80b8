{$mode objzvk}
program append;
{ Growing managed values one step at a time. "append string KB" appends 64-byte pieces to a
  counted string (s := s + piece) until it holds KB kilobytes; "append array STEPS" grows a
  dynamic array of LongInt by SetLength(a, i) for i = 1 to STEPS, storing each new element.
  "stringcopies KB" and "arraycopies STEPS" are the same loops' copies of the final size: the
  value is allocated once at its final size, each step Moves its piece (or element) into place,
  and one Move of the whole follows. Each run prints a checksum of what it built. }
var
  mode: AnsiString;
  n, code, i, len: LongInt;
  piece, s, whole: AnsiString;
  p: PChar;
  a, copied: array of LongInt;
  v: LongInt;
  sum: LongWord;
begin
  if ParamCount <> 2 then
  begin
    WriteLn('usage: append string|stringcopies KB, append array|arraycopies STEPS');
    Halt(2);
  end;
  mode := ParamStr(1);
  Val(ParamStr(2), n, code);
  SetLength(piece, 64);
  for i := 1 to 64 do
    piece[i] := Chr(47 + i);
  sum := 0;
  if (mode = 'string') or (mode = 'stringcopies') then
  begin
    len := n * 1024;
    if mode = 'string' then
    begin
      s := '';
      for i := 1 to len div 64 do
        s := s + piece;
    end
    else
    begin
      SetLength(whole, len);
      if len > 0 then
        p := @whole[1];
      for i := 1 to len div 64 do
        Move(piece[1], p[(i - 1) * 64], 64);
      SetLength(s, len);
      if len > 0 then
        Move(whole[1], s[1], len);
    end;
    sum := Length(s);
    i := 1;
    while i <= Length(s) do
    begin
      sum := sum + Ord(s[i]);
      i := i + 4099;
    end;
  end
  else if (mode = 'array') or (mode = 'arraycopies') then
  begin
    if mode = 'array' then
      for i := 1 to n do
      begin
        SetLength(a, i);
        a[i - 1] := i;
      end
    else
    begin
      SetLength(copied, n);
      for i := 1 to n do
      begin
        v := i;
        Move(v, copied[i - 1], SizeOf(v));
      end;
      SetLength(a, n);
      if n > 0 then
        Move(copied[0], a[0], n * SizeOf(LongInt));
    end;
    sum := Length(a);
    for i := 0 to High(a) do
      sum := sum + LongWord(a[i]);
  end;
  WriteLn(sum);
end.
