{ Managed values held in the compiler's temporaries are released: function results assigned,
  written and passed on, conversions and concatenations, in a loop, in a routine and in the main
  program. Run with the heap trace, which must find every block freed. }
{$mode objzvk}
program managedtemps;

function Shout(const s: AnsiString): AnsiString;
begin
  Result := s + '!';
end;

function Named(const n: ShortString): AnsiString;
begin
  Result := n;
end;

function Twice(const s: AnsiString): AnsiString;
begin
  Result := s + s;
end;

procedure run;
var
  b, c: AnsiString;
  i: LongInt;
begin
  b := 'hi';
  b := b + 'x';
  c := Shout(b);
  WriteLn(c);
  WriteLn(Shout(Twice(c)));
  for i := 1 to 3 do
    c := Shout(c);
  WriteLn(c, ' ', Length(Twice(Shout(b))));
end;

var
  s: ShortString;
  a: AnsiString;
begin
  run;
  s := 'short';
  a := s + '?';
  WriteLn(a);
  a := Shout(Shout(a));
  WriteLn(a);
  WriteLn(Named(s), Named('.'));
end.
