{ An endless recursion without stack checks runs into the end of the stack: the handler, on a
  stack of its own, turns the fault into run-time error 202, keeps the output written before it
  and lists the callers' addresses (a bounded number of them, one per line). }
program signalstack;

var
  depth: LongInt;

function down(n: LongInt): LongInt;
var
  pad: array[0..15] of LongInt;
begin
  pad[n and 15] := n;
  depth := n;
  down := down(n + 1) + pad[n and 15];
end;

begin
  WriteLn('descending');
  WriteLn(down(1));
end.
