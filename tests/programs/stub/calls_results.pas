{ Calls whose arguments and results travel every way: reals in FPA registers and back in f0, a
  fifth and sixth integer in the outgoing area next to reals, an Int64 result in a register
  pair, a record result through the hidden parameter, and a function called through a
  procedure variable. }
program calls_results;

type
  TPair = record
    a, b: LongInt;
  end;
  TBinary = function(x, y: LongInt): LongInt; stdcall;

procedure put_char(c: Char); external name 'put_char';
procedure put_int(v: LongInt); external name 'put_int';
procedure put_line; external name 'put_line';

function scaled(x: Double; k: LongInt; y: Single): Double;
begin
  scaled := x * k + y;
end;

function six(a, b, c, d: LongInt; r: Double; e, f: LongInt): LongInt;
begin
  if r > 1.0 then
    six := a + b + c + d + e + f
  else
    six := -1;
end;

function widen(v: LongInt): Int64;
begin
  widen := v;
  widen := widen * 65536 * 65536 + 7;
end;

function pair_of(a, b: LongInt): TPair;
begin
  pair_of.a := a;
  pair_of.b := b;
end;

function plus(x, y: LongInt): LongInt; stdcall;
begin
  plus := x + y;
end;

function minus(x, y: LongInt): LongInt; stdcall;
begin
  minus := x - y;
end;

var
  d: Double;
  w: Int64;
  p: TPair;
  op: TBinary;

begin
  d := scaled(1.5, 4, 0.25);
  if d = 6.25 then put_char('Y') else put_char('N');
  if scaled(-2.0, 3, 0.5) = -5.5 then put_char('Y') else put_char('N');
  put_line;
  put_int(six(1, 2, 3, 4, 2.5, 50, 600));
  put_char(' ');
  put_int(six(1, 2, 3, 4, 0.5, 50, 600));
  put_line;
  w := widen(3);
  put_int(w shr 32);
  put_char(' ');
  put_int(w and 255);
  put_line;
  p := pair_of(11, -22);
  put_int(p.a);
  put_char(' ');
  put_int(p.b);
  put_line;
  op := @plus;
  put_int(op(40, 2));
  put_char(' ');
  op := @minus;
  put_int(op(40, 2));
  put_line;
end.
