{ Signed 64-bit orders decided by jumps, used as operands of a Boolean comparison: each order
  needs labels of its own, apart from those of the enclosing if or assignment. }
program int64_order_operands;

procedure put_int(i: LongInt); external name 'put_int';
procedure put_line; external name 'put_line';

procedure show_bool(b: Boolean);
begin
  if b then put_int(1) else put_int(0);
  put_line;
end;

var
  a, b: Int64;
  r: Boolean;

begin
  a := -1; b := 2;
  if (a < 0) <> (b < 0) then put_int(7) else put_int(8);
  put_line;
  r := (a < 0) = (b < 0);
  show_bool(r);
  b := -5;
  show_bool((a < 0) = (b < 0));
  show_bool((a > b) and (b >= a));
end.
