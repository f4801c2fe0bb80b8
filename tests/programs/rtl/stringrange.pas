{ Under range checks the characters 1 .. Length of an ansistring can be read, and an index past
  its end is run-time error 201. }
{$R+}
program stringrange;
var
  s: AnsiString;
  i: LongInt;
  c: Char;
begin
  s := 'abc';
  for i := 1 to Length(s) do
    Write(s[i]);
  WriteLn;
  i := Length(s) + 1;
  c := s[i];
  WriteLn('not reached ', c);
end.
