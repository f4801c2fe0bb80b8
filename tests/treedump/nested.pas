{ Nested routines: the inner routine's tree is finished, and dumped, before its parent's; its
  own locals and parameters are plain loads. }
program nested;
var
  total: LongInt;

procedure outer(n: LongInt);
var
  k: LongInt;
  function twice(v: LongInt): LongInt;
  var
    w: LongInt;
  begin
    w := v + v;
    twice := w;
  end;
begin
  k := n;
  total := k;
end;

begin
  total := 0;
end.
// CHECK: local twice(LongInt):LongInt
// CHECK: symbol = w
// CHECK: (addn
// CHECK: symbol = v
// CHECK: symbol = v
// CHECK: symbol = $result
// CHECK: outer(LongInt)
// CHECK: symbol = k
// CHECK: symbol = n
// CHECK: symbol = total
// CHECK: $main
