{ Appending to a string that no one else holds grows it in place: its length, its characters
  and the zero after them stay right through every growth; a string another variable shares,
  and a constant, are copied and stay as they were; s := s + s and a chain of pieces headed by
  the string itself; SetLength shortening then lengthening it, shared or not; the same for wide
  strings. Each long run is checked against characters kept aside, and only a summary line is
  printed. }
program strgrow;
var
  s, t, u: AnsiString;
  w, w2: WideString;
  expected: array[1..6000] of Char;
  i, bad: LongInt;

function literal: AnsiString;
begin
  literal := 'abc';
end;

{ The characters of s match expected[1..n], and a zero byte follows them. }
function matches(const s: AnsiString; n: LongInt): Boolean;
var
  i: LongInt;
begin
  matches := (Length(s) = n) and (PChar(s)[n] = #0);
  for i := 1 to n do
    if s[i] <> expected[i] then
      matches := False;
end;

begin
  s := '';
  bad := 0;
  for i := 1 to 5000 do
  begin
    expected[i] := Chr(Ord('a') + i mod 26);
    s := s + expected[i];
    if (i mod 97 = 0) and not matches(s, i) then
      Inc(bad);
  end;
  if matches(s, 5000) then
    WriteLn('5000 appends ok, ', bad, ' bad')
  else
    WriteLn('appends wrong');

  { A shared string is copied: the other holder keeps the old value. }
  s := 'xy';
  s := s + 'z';
  t := s;
  s := s + '!';
  WriteLn(t, ' ', s, ' ', Length(t), ' ', Length(s));
  t := t + t;
  WriteLn(t, ' ', s);

  { A constant is never written. }
  s := literal;
  s := s + 'd';
  s := s + 'e';
  WriteLn(s, ' ', literal, ' ', Length(literal));

  { The string appended to itself, and chains of pieces headed by it. }
  s := 'ab';
  for i := 1 to 10 do
    s := s + s;
  bad := 0;
  for i := 1 to Length(s) do
    if s[i] <> Chr(Ord('a') + (i - 1) mod 2) then
      Inc(bad);
  WriteLn(Length(s), ' ', bad, ' ', Ord(PChar(s)[Length(s)]));
  s := 'ab';
  s := s + '-' + s + '+' + s;
  WriteLn(s);
  u := 'q';
  t := u;
  u := u + t + u;
  WriteLn(u, ' ', t);

  { SetLength shortens in place, keeps the characters as far as they go and ends them with a
    zero; another holder keeps its value. }
  s := 'hello, world';
  s := s + '!';
  SetLength(s, 5);
  WriteLn(s, ' ', Length(s), ' ', Ord(PChar(s)[5]));
  SetLength(s, 8);
  s[6] := '1';
  s[7] := '2';
  s[8] := '3';
  WriteLn(s, ' ', Length(s), ' ', Ord(PChar(s)[8]));
  t := s;
  SetLength(s, 2);
  WriteLn(s, ' ', t);
  s := '';
  for i := 1 to 6000 do
  begin
    SetLength(s, i);
    s[i] := expected[(i - 1) mod 5000 + 1];
  end;
  bad := 0;
  for i := 1 to 6000 do
    if s[i] <> expected[(i - 1) mod 5000 + 1] then
      Inc(bad);
  WriteLn(Length(s), ' ', bad, ' ', Ord(PChar(s)[6000]));

  { Wide strings share the path. }
  w := '';
  for i := 1 to 3000 do
    w := w + WideChar(Ord('A') + i mod 26);
  w2 := w;
  w := w + 'tail';
  bad := 0;
  for i := 1 to 3000 do
    if (w[i] <> WideChar(Ord('A') + i mod 26)) or (w2[i] <> w[i]) then
      Inc(bad);
  WriteLn(Length(w), ' ', Length(w2), ' ', bad, ' ', Ord(PWideChar(w)[3004]), ' ', AnsiString(Copy(w, 3001, 4)));
  w := w + w;
  SetLength(w, 3);
  WriteLn(AnsiString(w), ' ', Length(w), ' ', Ord(PWideChar(w)[3]));
end.
