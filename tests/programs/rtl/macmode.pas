{ A program in mode macpas, with the MacPas unit loaded: Leave and Cycle, Exit with the
  routine's name, object types as classes, and a unit's constants, types and exported macros. }
{$mode macpas}
program macmode;
uses
  macdefs;

type
  TCounter = object
    n: LongInt;
    procedure bump;
  end;

procedure TCounter.bump;
begin
  n := n + 1;
end;

function first_even(from: LongInt): LongInt;
var
  i: LongInt;
begin
  first_even := -1;
  for i := from to from + Limit do
    if not Odd(i) then
    begin
      first_even := i;
      Exit(first_even);
    end;
end;

var
  i, sum: LongInt;
  c: TCounter;
  s: Str15;
begin
  sum := 0;
  for i := 1 to 10 do
  begin
    if i = 3 then
      Cycle;
    if i = 6 then
      Leave;
    sum := sum + i;
  end;
  WriteLn(sum);
  WriteLn(first_even(7));
  New(c);
  c.n := 0;
  c.bump;
  c.bump;
  WriteLn(c.n);
  Dispose(c);
  s := 'a Str15 of the unit, cut';
  WriteLn(s);
{$IFC VERBOSE}
  WriteLn('macro from the unit');
{$ENDC}
end.
