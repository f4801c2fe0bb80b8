{ Arithmetic: a product by a power of two becomes a shift, constants fold, the sum keeps its
  operand order. }
program arithmetic;
var
  a, b: LongInt;
begin
  a := 3 + 4 * 2;
  b := a * 4 + a;
end.
// CHECK: $main
// CHECK: (assignn
// CHECK-NEXT: (loadn, resultdef = "LongInt"
// CHECK-NEXT: symbol = a
// CHECK: (ordconstn, resultdef = "LongInt"
// CHECK-NEXT: value = 11
// CHECK: (assignn
// CHECK: symbol = b
// CHECK: (addn, resultdef = "LongInt"
// CHECK-NEXT: (shln, resultdef = "LongInt"
// CHECK-NEXT: (loadn
// CHECK-NEXT: symbol = a
// CHECK: (ordconstn
// CHECK-NEXT: value = 2
// CHECK: (loadn
// CHECK-NEXT: symbol = a
