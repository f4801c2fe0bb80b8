{ Mode macpas odds and ends: compile-time variables in $IFC expressions with $ELSEC, Exit with
  the function's name, with, Cycle and Leave in a repeat loop, and the short-circuit | and &
  operators that skip a division by zero. }
{$mode macpas}
program macextras;
{$SETC DEBUG = FALSE}
{$SETC LEVEL = 3}
type
  Str31 = string[31];
  Point = record v, h: Integer; end;
var
  zero: Integer;
  p: Point;
  i, total: Integer;
  s: Str31;

function FindFirst(const str: Str31; ch: char): Integer;
var
  k: Integer;
begin
  FindFirst := 0;
  for k := 1 to Length(str) do
    if str[k] = ch then
    begin
      FindFirst := k;
      Exit(FindFirst);
    end;
end;

procedure Scan(limit: Integer);
var
  n: Integer;
  procedure Inner;
  begin
    n := n + 1;
    if n >= limit then
      WriteLn('limit ', n);
  end;
begin
  n := 0;
  while n < limit do
    Inner;
end;

begin
  zero := 0;
  p.v := 3; p.h := 4;
  with p do
    total := v * h;
{$IFC LEVEL > 2}
  total := total + 100;
{$ELSEC}
  total := -1;
{$ENDC}
{$IFC DEBUG}
  WriteLn('debug');
{$ENDC}
  WriteLn(total);
  s := 'macintosh';
  WriteLn(FindFirst(s, 't'), ' ', FindFirst(s, 'z'));
  Scan(5);
  i := 0;
  repeat
    i := i + 1;
    if odd(i) then Cycle;
    if i > 8 then Leave;
    Write(i, ' ');
  until i > 20;
  WriteLn;
  WriteLn((i > 3) | (total div zero = 1), ' ', (i < 3) & (total div zero = 1));
end.
