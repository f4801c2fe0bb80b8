{ MODES: zvk objzvk delphi tp }
{ OPTIONS: -vn-h- }
{ A constant index outside a static array's bounds, or past a short string's declared length: a
  warning, an error with range checks on; the code generator finds it, so the program has no
  earlier error. }
program ranges;
type
  TColour = (red, green, blue);
var
  a: array[1..3] of LongInt;
  c: array[red..green] of Byte;
  m: array[0..1, 0..1] of Byte;
  s5: string[5];
  w: array[0..5] of WideChar;
  r: record
    x: LongInt;
    b: array[0..10] of Byte;
  end;

procedure takes(v: LongInt);
begin
end;

procedure fill;
begin
  a[0] := 1;                    { W:3036 }
  m[1, 2] := 1;                 { W:3036 }
end;

begin
  a[4] := 1;                    { W:3036 }
  a[3] := a[1];
  c[blue] := 2;                 { W:3036 }
  s5[0] := #1;
  s5[5] := 'e';
  s5[6] := 'f';                 { W:3036 }
{$R+}
  a[4] := 3;                    { E:3035 }
  s5[5] := 'e';
  s5[6] := 'f';                 { E:3035 }
{$R-}
  a[5] := 4;                    { W:3036 }
  { An element whose offset does not fit the 32-bit address arithmetic. }
  r.b[2147483647] := 5;         { W:3036 E:3035 }
  fill;
{$R+}
  { The value of a refused element still reaches a comparison, a conversion, a parameter. }
  if r.b[2147483647] = 0 then ;  { E:3035 }
  w[0] := 'a';
  takes(ord(w[511]));           { E:3035 }
end.
