{ MODES: zvk objzvk delphi tp }
{ OPTIONS: -vn-h- }
{ Expressions: operand types, constant folding, designators, procedure values, sets. }
program expressions;
type
  TFunc = function: LongInt;
  TColor = (red, green, blue);
  TColors = set of TColor;
var
  i: LongInt;
  b: Boolean;
  c: Char;
  s: string[20];
  p: TFunc;
  q: ^LongInt;
  cs: TColors;
  a: array[1..3] of LongInt;

function f: LongInt;
begin
  f := 1;
end;

{ A field of a type named as a value. }
function field_of_type: LongInt;
type
  TPt = record x: LongInt; end;
begin
  field_of_type := TPt.x + 1; { E:3046 }
end;

begin
  i := 0; b := false; c := 'a'; s := ''; q := nil; cs := []; a[1] := 0;
  i := b;                   { E:4001 }
  b := i;                   { E:4001 }
  i := undefined_name;      { E:5000 }
  i := 10 div 0;            { E:3138 }
  i := 3 mod 0;             { E:3138 }
  c := 'ab';                { E:4001 }
  i := i + c;               { E:4001 }
  b := not c;               { E:4000 }
  i := 5 / 2;               { E:4001 }
  i := i >< 5;              { E:4053 }
  i := q;                   { E:4001 }
  i := s;                   { E:4001 }
  i := Ord(s);              { E:4007 }
  i := a[1, 2];             { E:3205 }
  q := @i;
  s := s + c + 'x';
  b := s < c;
  i := High(a) + Low(a) + SizeOf(a);
  b := red in cs;
  { A procedure value: the address in zvk and objzvk, the routine itself where procedure
    variables follow Turbo Pascal. }
  p := @f;                  { E:4001@tp }
  p := f;                   { E:4001@zvk E:4001@objzvk }
  b := 1 in cs;             { E:4001@zvk E:4001@objzvk }
  { A constant out of its range is an error, in delphi mode a warning. }
  cs := cs + [red, 5];      { E:4001 E:3035@zvk E:3035@objzvk E:3035@tp W:3036@delphi }
  i += 1;                   { E:3203 E:3203 F:2003 }
end.
