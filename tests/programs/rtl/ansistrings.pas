{ Reference-counted strings: constants, sharing on assignment, copy on write through SetLength
  and concatenation (the copy changes, the original not), comparison, conversions to and from
  short strings, characters and PChar, Copy, and Str into a counted string (widths, and the
  values at either end of the range and of the quick division by ten). }
{$mode objzvk}
program ansistrings;

var
  a, b, c: AnsiString;
  s: ShortString;
  p: PChar;
  i: LongInt;

function Shout(const x: AnsiString): AnsiString;
begin
  Shout := x + '!';
end;

procedure Show(v, w: LongInt);
var
  t: AnsiString;
begin
  Str(v:w, t);
  Write('[', t, ']', Length(t));
end;

begin
  a := 'hello';
  b := a;
  b := b + ' world';
  WriteLn(a, '|', b, '|', Length(a), ' ', Length(b));
  c := b;
  SetLength(c, 5);
  WriteLn(b, '|', c);
  WriteLn(a = c, ' ', a < b, ' ', b > a, ' ', a <> b, ' ', 'abc' < 'abd');
  s := b;
  WriteLn(s, ' ', Length(s));
  a := s + '?';
  WriteLn(a);
  c := 'x';
  for i := 1 to 3 do
    c := c + c;
  WriteLn(c, ' ', Length(c));
  { Several pieces at once, short and long, the target among them. }
  c := c + '|' + a + '|' + c + '' + 'and a longer tail';
  WriteLn(c, ' ', Length(c));
  p := 'from pchar';
  a := p;
  WriteLn(a);
  a := Copy(b, 7, 100);
  WriteLn(a, ' ', Copy(b, 1, 4), '.');
  WriteLn(Shout(b));
  Str(-42, a);
  WriteLn('[', a, ']');
  Show(0, 0);
  Show(9, 0);
  Show(10, 0);
  Show(81919, 0);
  Show(81920, 0);
  Show(2147483647, 0);
  Show(-2147483647 - 1, 0);
  WriteLn;
  Show(-7, 5);
  Show(123, 2);
  Show(-1, 2);
  Show(42, -3);
  WriteLn;
  a := '';
  WriteLn(Length(a), '[', a, ']');
end.
