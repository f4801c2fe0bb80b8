program strings;
{ Builds short strings by appending characters and numbers, and counts what was built. }
var
  s, t: ShortString;
  i, round, total: LongInt;
begin
  total := 0;
  for round := 1 to 20000 do
  begin
    s := '';
    for i := 0 to 19 do
    begin
      Str(i, t);
      s := s + t + ',';
    end;
    total := total + Length(s) + Ord(s[3]);
  end;
  writeln(total);
end.
