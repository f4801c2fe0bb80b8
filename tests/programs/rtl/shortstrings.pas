{ Short strings: concatenation, cutting to the declared length, Copy, Pos, Delete, Insert,
  comparison, characters appended in a loop, Str and Val of integers, width in Write. }
program shortstrings;
var
  s, t: string;
  u: string[5];
  i, code: LongInt;
begin
  s := 'Hello';
  t := s + ', ' + 'world';
  WriteLn(t);
  WriteLn(Length(t));
  u := t;
  WriteLn(u, '|', Length(u));
  WriteLn(Copy(t, 8, 5));
  WriteLn(Copy(t, 10, 100), '|', Copy(t, 20, 2), '|');
  WriteLn(Pos('wor', t), ' ', Pos('x', t));
  Delete(t, 6, 7);
  WriteLn(t);
  Insert(' there', t, 6);
  WriteLn(t);
  WriteLn(s < t, ' ', s = 'Hello', ' ', t < s);
  s := '';
  for i := 1 to 3 do
    s := s + Chr(Ord('a') + i);
  WriteLn(s);
  Str(-42:6, t);
  WriteLn('[', t, ']');
  Val('123', i, code);
  WriteLn(i + 1, ' ', code);
  Val('12a', i, code);
  WriteLn(code);
  s[1] := 'X';
  WriteLn(s);
  WriteLn(UpCase('q'));
  s := 'abc';
  WriteLn(s:6, '|', s:1, '|');
end.
