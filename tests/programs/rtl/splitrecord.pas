{ A record of two Int64 fields passed by value after a register parameter is split between
  the last registers and the stack; the call copies both pieces. }
program split;
type TPt = record x, y: Int64; end;
function mix(a: LongInt; p: TPt; b: LongInt): Int64;
begin
  mix := a * 1000 + p.x * 100 + p.y * 10 + b;
end;
function mix2(a: Int64; b: Double; p: TPt; c: LongInt): Double;
begin
  mix2 := a + b + p.x - p.y + c;
end;
var p: TPt;
begin
  p.x := 5; p.y := 7;
  writeln(mix(3, p, 9));
  p.x := 1000000000000; p.y := 1;
  writeln(mix2(1, 0.5, p, -3):0:2);
end.
