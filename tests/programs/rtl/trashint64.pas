{ Trashing locals at -O2: 64-bit locals kept in register pairs get the pattern too. }
program trashint64;

procedure p;
var v: Int64;
begin
end;

function sum(n: LongInt): Int64;
var v, total: Int64;
    i: LongInt;
begin
  total := 0;
  for i := 1 to n do
  begin
    v := i;
    total := total + v * 1000000000;
  end;
  sum := total;
end;

begin
  p;
  writeln(sum(3));
end.
