{ 64-bit arithmetic on register pairs and through the run-time helpers: carries between the
  halves, negation, the logic operations, signed and unsigned comparisons decided by either
  half, products, quotients and remainders. Each value is printed as its high and low word. }
program int64_arith;

procedure put_int(i: LongInt); external name 'put_int';
procedure put_char(c: Char); external name 'put_char';
procedure put_line; external name 'put_line';

procedure show(v: Int64);
begin
  put_int(LongInt(v shr 32));
  put_char(' ');
  put_int(LongInt(v and $FFFFFFFF));
  put_line;
end;

procedure show_bool(b: Boolean);
begin
  if b then put_int(1) else put_int(0);
  put_line;
end;

var
  a, b: Int64;
  q, p: QWord;

begin
  a := $FFFFFFFF; b := 1; show(a + b);
  a := $100000000; b := 1; show(a - b);
  a := 0; show(a - 1);
  a := High(Int64); show(a + 1);
  a := 5; show(-a);
  a := $123456789; show(a and $F0F0F0F0F);
  show(a or $F00000000);
  show(a xor a);
  show(not a);
  a := -1; b := 1; show_bool(a < b);
  q := QWord(-1); p := 1; show_bool(q < p);
  a := $100000000; b := $FFFFFFFF; show_bool(a > b);
  a := -$100000000; b := -1; show_bool(a < b); show_bool(a >= b);
  a := 7; b := 7; show_bool(a <= b); show_bool(a = b); show_bool(a <> b);
  a := $10000; b := $10000; show(a * b);
  a := -3; b := $100000001; show(a * b);
  a := -100000000000; b := 7; show(a div b); show(a mod b);
  q := QWord(-1); p := 10; show(Int64(q div p)); show(Int64(q mod p));
end.
