{ Copy of a string constant: the constant goes to the helper's open string parameter as a
  short string, in the default and tp modes. }
program copyconst;

const
  Greeting = 'hello, world';

var
  S: string[8];
begin
  WriteLn(Copy('hello', 3, 2), '|', Copy('hello', 2, 255), '|', Copy('', 1, 3), '|',
    Copy(Greeting, 8, 5));
  S := Copy('abcdefghijkl', 2, 10);
  WriteLn(S, ' ', Length(S), ' ', Copy('x', 1, 1), ' ', Length(Copy('abc', 4, 1)));
end.
