{ Recursion: a function calling itself twice per level, a pair of mutually recursive functions
  through a forward declaration, and a recursive procedure with a var parameter and more than
  four arguments, so results, arguments in registers and on the stack survive every level. }
program recursion;

procedure put_char(c: Char); external name 'put_char';
procedure put_int(v: LongInt); external name 'put_int';
procedure put_line; external name 'put_line';

function fib(n: LongInt): LongInt;
begin
  if n < 2 then
    fib := n
  else
    fib := fib(n - 1) + fib(n - 2);
end;

function is_odd(n: LongInt): Boolean; forward;

function is_even(n: LongInt): Boolean;
begin
  if n = 0 then
    is_even := True
  else
    is_even := is_odd(n - 1);
end;

function is_odd(n: LongInt): Boolean;
begin
  if n = 0 then
    is_odd := False
  else
    is_odd := is_even(n - 1);
end;

procedure count_down(n, a, b, c, d, e: LongInt; var total: LongInt);
begin
  total := total + n * a + b + c + d + e;
  if n > 0 then
    count_down(n - 1, a, b, c, d, e + 1, total);
end;

var
  i, total: LongInt;
begin
  for i := 0 to 10 do
  begin
    put_int(fib(i));
    put_char(' ');
  end;
  put_line;
  if is_even(10) then put_char('E') else put_char('O');
  if is_even(7) then put_char('E') else put_char('O');
  if is_odd(7) then put_char('Y') else put_char('N');
  put_line;
  total := 0;
  count_down(3, 10, 1, 2, 3, 100, total);
  put_int(total);
  put_line;
end.
