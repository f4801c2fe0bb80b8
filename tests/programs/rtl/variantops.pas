{ Variants through the Variants unit: integers, reals, strings and Booleans in and out, the
  type codes they carry, arithmetic, comparison and the logical operators, copies that share a
  string, and Read and Write of a variant. }
{$mode objzvk}
program variantops;

uses variants;

type
  TColor = (red, green, blue);
  TEntry = record
    name: AnsiString;
    value: Variant;
  end;

var
  v, w: Variant;
  i: Integer;
  b: Byte;
  i64: Int64;
  d: Double;
  s: ShortString;
  a: AnsiString;
  ws: WideString;
  ok: Boolean;
  c: Char;
  sg: Single;
  cd: Cardinal;
  lb: LongBool;
  cy: Currency;
  col: TColor;
  e, f: TEntry;
  list: array of Variant;
  k: LongInt;

{ The variant's text and its type code. }
procedure Show(const x: Variant);
begin
  write(' ', x, ':', VarType(x));
end;

begin
  { A new variant is empty. }
  writeln(VarType(v), ' [', v, ']');

  { Ordinals, reals, Booleans and strings in and out. }
  v := 3;
  i := v;
  writeln(i, ' ', VarType(v));
  b := 200;
  v := b;
  i := v;
  writeln(i, ' ', VarType(v));
  i := -12345;
  v := i;
  Show(v);
  writeln;
  i64 := 1 shl 40;
  v := i64;
  i64 := v;
  d := i64;
  writeln(i64, ' ', VarType(v), ' ', d:0:0);
  v := 2.5;
  d := v;
  writeln(d:0:2, ' ', VarType(v), ' ', v);
  v := True;
  ok := v;
  writeln(ok, ' ', VarType(v), ' ', v);
  s := 'short';
  v := s;
  a := v;
  writeln(a, ' ', VarType(v));
  ws := 'wide';
  v := ws;
  s := v;
  writeln(s, ' ', VarType(v));
  v := 'x';
  c := v;
  writeln(c);

  { The other ordinal, real and Boolean types: enumerations go through their ordinal. }
  sg := 1.25;
  v := sg;
  sg := v;
  writeln(VarType(v), ' ', sg:0:2);
  cd := 4000000000;
  v := cd;
  cd := v;
  writeln(VarType(v), ' ', cd);
  lb := True;
  v := lb;
  lb := v;
  writeln(VarType(v), ' ', lb);
  cy := 2.5;
  v := cy;
  cy := v * 2;
  writeln(VarType(v), ' ', v, ' ', cy:0:2);
  col := blue;
  v := col;
  write(VarType(v), ' ', v);
  v := 1;
  col := v;
  writeln(' ', Ord(col));

  { Strings that spell numbers convert to numbers, numbers to their text. }
  v := '42';
  i := v;
  writeln(i + 1);
  v := ' 7.25';
  d := v;
  writeln(d:0:3);
  v := 'true';
  ok := v;
  writeln(ok);
  v := 1234;
  s := v;
  writeln(s, ' ', Length(s));
  v := 0.1;
  a := v;
  writeln(a);

  { Arithmetic: integers stay integers, / and reals give Double, + joins strings. }
  v := 7;
  w := 2;
  Show(v + w); Show(v - w); Show(v * w); Show(v div w); Show(v mod w); Show(v / w);
  writeln;
  Show(v + 0.5); Show(-v); Show(v shl 3); Show(v and 3); Show(v + 2147483647);
  writeln;
  v := 'ab';
  w := 'cd';
  Show(v + w); Show('12' + w); Show(v + '');
  v := '10';
  Show(v * 3); Show(v - 0.5);
  ws := 'wi';
  w := ws;
  Show(w + 'de');
  writeln;

  { Booleans with and, or, xor, not; not of an integer is bitwise. }
  v := True;
  w := False;
  Show(v and w); Show(v or w); Show(v xor v); Show(not w);
  w := 5;
  Show(not w);
  writeln;

  { Comparisons of numbers with numbers and strings with strings. }
  v := 3;
  w := 3.5;
  writeln(v < w, ' ', v = 3, ' ', v <> 3, ' ', w >= 3.5, ' ', v > w, ' ', v <= 2);
  v := 'abc';
  w := 'abd';
  writeln(v < w, ' ', v = 'abc', ' ', w > v, ' ', v <> w);
  if v = 'abc' then
    writeln('branch');

  { Read gives the line as a string. }
  readln(v);
  i := v;
  writeln(VarType(v), ' ', i * 2);

  { A copy shares the string; changing one leaves the other. }
  v := 'shared';
  w := v;
  v := v + '!';
  writeln(v, ' ', w);
  VarClear(v);

  { Variants inside records and dynamic arrays are copied and released with them. }
  e.name := 'e';
  e.value := 'text';
  f := e;
  e.value := 5;
  SetLength(list, 3);
  for k := 0 to 2 do
    list[k] := k * 10;
  list[1] := f.value;
  writeln(f.value, ' ', e.value, ' ', list[0], ' ', list[1], ' ', list[2]);
  SetLength(list, 0);
  writeln(VarType(v), ' ', w:10, '|');
end.
