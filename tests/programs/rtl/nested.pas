{ Nested routines and recursion: a 64-bit factorial, Fibonacci, Ackermann, a nested routine
  that updates its parent's local, and mutual recursion through a forward declaration. }
program nested;

function fact(n: LongInt): Int64;
begin
  if n <= 1 then
    fact := 1
  else
    fact := n * fact(n - 1);
end;

function fib(n: LongInt): LongInt;
begin
  if n < 2 then
    fib := n
  else
    fib := fib(n - 1) + fib(n - 2);
end;

function ackermann(m, n: LongInt): LongInt;
begin
  if m = 0 then
    ackermann := n + 1
  else if n = 0 then
    ackermann := ackermann(m - 1, 1)
  else
    ackermann := ackermann(m - 1, ackermann(m, n - 1));
end;

procedure outer;
var
  count: LongInt;

  procedure inner(depth: LongInt);
  begin
    Inc(count);
    if depth > 0 then
    begin
      inner(depth - 1);
      inner(depth - 1);
    end;
  end;

begin
  count := 0;
  inner(4);
  WriteLn(count);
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

begin
  WriteLn(fact(20));
  WriteLn(fib(20));
  WriteLn(ackermann(2, 3));
  outer;
  WriteLn(is_even(10), ' ', is_odd(7), ' ', is_odd(4));
end.
