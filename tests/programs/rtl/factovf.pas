{ Overflow checks on Int64 multiplication: 20! fits, 21! stops the program with
  run-time error 215, at every optimisation level. }
program factovf;

function fact(n: LongInt): Int64;
var r: Int64; k: LongInt;
begin
  r := 1;
  for k := 2 to n do r := r * k;
  fact := r;
end;

var
  n: LongInt;
  c: Cardinal;
begin
  c := 4000000000;
  c := c + 294967295;          { exactly High(Cardinal): no overflow }
  writeln('c=', c);
  for n := 18 to 22 do
    writeln(n, '! = ', fact(n));
end.
