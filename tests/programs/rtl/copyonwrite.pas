program copyonwrite;
{ Writing a character of a shared ansistring changes that variable only: the other owner and a
  constant keep their text. }
var
  a, b, c: AnsiString;
begin
  a := 'hello';
  a := a + '!';
  b := a;
  b[1] := 'J';
  writeln(a);
  writeln(b);
  c := 'const';
  c[1] := 'C';
  writeln(c);
  b := c;
  c[5] := 'T';
  writeln(b, ' ', c);
end.
