{$mode objzvk}
program lines;
{ Counted strings: builds lines of numbers by concatenation in a loop, splits them at the
  separators with a hand-written search and Copy, compares the fields, rewrites the separators
  in place, joins the fields in reverse and looks for a key in each line. }
const
  Rounds = 3000;
  Fields = 40;

{ The first position at or after `from` where `sub` occurs in `s`, 0 when there is none. }
function PosFrom(const sub, s: AnsiString; from: LongInt): LongInt;
var
  i, j, n, m: LongInt;
begin
  n := Length(s);
  m := Length(sub);
  PosFrom := 0;
  for i := from to n - m + 1 do
  begin
    j := 1;
    while (j <= m) and (s[i + j - 1] = sub[j]) do
      j := j + 1;
    if j > m then
    begin
      PosFrom := i;
      exit;
    end;
  end;
end;

var
  line, field, t, best, key, joined, commas: AnsiString;
  round, i, at, next, total, less, equal, found, sum: LongInt;
begin
  total := 0;
  less := 0;
  equal := 0;
  found := 0;
  sum := 0;
  best := '';
  for round := 1 to Rounds do
  begin
    line := '';
    for i := 1 to Fields do
    begin
      Str((round * 37 + i * 101) mod 1000, t);
      line := line + t + ';';
    end;
    total := total + Length(line);
    joined := '';
    at := 1;
    repeat
      next := PosFrom(';', line, at);
      if next = 0 then
        break;
      field := Copy(line, at, next - at);
      if field < '500' then
        less := less + 1;
      if field = '444' then
        equal := equal + 1;
      if field > best then
        best := field;
      joined := field + ',' + joined;
      at := next + 1;
    until false;
    commas := line;
    for i := 1 to Length(commas) do
      if commas[i] = ';' then
        commas[i] := ',';
    if commas + ',' <> joined then
      sum := sum + Ord(joined[1]) + Ord(commas[Length(commas)]);
    Str(round mod 1000, key);
    key := ';' + key + ';';
    if PosFrom(key, ';' + line, 1) > 0 then
      found := found + 1;
  end;
  writeln(total, ' ', less, ' ', equal, ' ', found, ' ', sum, ' ', best);
end.
