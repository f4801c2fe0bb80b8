// OPTIONS: -O2
{ Small-set operators on register variables: a difference complements a copy of its
  subtrahend, so the variable keeps its value for what follows. Each set is printed as its
  mask. }
program set_ops_regvars;

type
  TSmall = set of 0..31;

procedure put_int(i: LongInt); external name 'put_int';
procedure put_line; external name 'put_line';

procedure show(s: TSmall);
begin
  put_int(LongInt(s));
  put_line;
end;

procedure difference(x, y: TSmall);
var
  a, b: TSmall;
begin
  a := x;
  b := y;
  show(a - b);
  show(b);
  show(a * b);
  show(a + b);
  if b <= a then show([0]) else show([]);
end;

begin
  difference([1, 2, 3, 30], [2, 30]);
end.
