{ Reals on the FPA, printed through their integer parts: the four operations in single and
  double precision, negation, comparisons, constants, integers of every size converted to
  reals (Cardinal and QWord values above the signed range stay positive), and Booleans from
  integers. }
program reals;

procedure put_int(i: LongInt); external name 'put_int';
procedure put_line; external name 'put_line';
function real_to_int(d: Double): LongInt; external name 'real_to_int';

procedure show(i: LongInt);
begin
  put_int(i);
  put_line;
end;

var
  a, b: Double;
  s, t: Single;
  l: LongInt;
  c: Cardinal;
  by: Byte;
  i64: Int64;
  q: QWord;
  f: Boolean;

begin
  a := 7.5; b := 2.0;
  show(real_to_int(a + b));
  show(real_to_int(a - b));
  show(real_to_int(a * b));
  show(real_to_int(a / b * 1000));
  show(real_to_int(-a));
  s := 1.25; t := 4;
  show(real_to_int(s * t));
  if a > b then show(1) else show(0);
  if a = b then show(1) else show(0);
  if a <= 7.5 then show(1) else show(0);
  l := -123456; a := l; show(real_to_int(a));
  by := 200; a := by; show(real_to_int(a));
  c := 3000000000; a := c; show(real_to_int(a / 1000));
  c := $FFFFFFFF; a := c; show(real_to_int(a - 4294967000.0));
  c := $80000000; a := c; show(real_to_int(a - 2147483000.0));
  i64 := -10000000000; a := i64; show(real_to_int(a / 100));
  q := QWord($8000000000000000); a := q; show(real_to_int(a / 1e10));
  q := QWord(-1); a := q; show(real_to_int(a / 1e10));
  l := 5; f := Boolean(l); if f then show(1) else show(0);
end.
