{ Operators declared in a unit's interface and defined in its implementation are found and
  called from a program: addition, equality and inequality, and an assignment operator. }
{$mode objzvk}
program unitoperators;

uses vectors;

var
  a, b: TVec;

begin
  a := Vec(1, 2);
  b := a + Vec(10, 20);
  writeln(b.x, ' ', b.y);
  writeln(b = Vec(11, 22), ' ', b <> Vec(11, 22), ' ', a = b);
  b := 7;
  writeln(b.x, ' ', b.y);
end.
