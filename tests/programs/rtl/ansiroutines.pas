{ Pos, Delete, Insert and StringOfChar on counted strings, also past the 255 characters a short
  string holds; Delete and Insert leave other holders of the string unchanged. }
{$mode objzvk}
program ansiroutines;

var
  s, t, long: AnsiString;
  short: ShortString;
begin
  s := 'the quick brown fox';
  WriteLn(Pos('quick', s), ' ', Pos('fox', s), ' ', Pos('cat', s), ' ', Pos('', s));
  WriteLn(Pos('q', s), ' ', Pos('x', s), ' ', Pos('z', s));
  WriteLn(Pos('foxes', s), ' ', Pos('the quick brown fox!', s), ' ', Pos('ooo', 'oooo'));

  long := StringOfChar('-', 279) + 'x' + StringOfChar('-', 20);
  WriteLn(Length(long), ' ', Pos('x', long), ' ', Pos('x-', long), ' ', Pos('-x', long));

  t := s;
  Delete(t, 5, 6);
  WriteLn('[', t, '] [', s, ']');
  Delete(t, 1, 100);
  WriteLn('[', t, '] ', Length(t));
  t := s;
  Delete(t, 0, 3);
  Delete(t, 50, 3);
  Delete(t, 3, 0);
  WriteLn('[', t, ']');

  t := s;
  Insert('very ', t, 5);
  WriteLn('[', t, '] [', s, ']');
  Insert('>', t, 0);
  Insert('<', t, 1000);
  WriteLn('[', t, ']');
  t := 'ab';
  Insert(t, t, 2);
  WriteLn('[', t, ']');

  WriteLn('[', StringOfChar('*', 5), '] [', StringOfChar('*', 0), '] [', StringOfChar('*', -2), ']');

  short := 'short string';
  WriteLn(Pos('string', short));
  Delete(short, 1, 6);
  Insert('a ', short, 1);
  WriteLn('[', short, ']');
end.
