// Small sets are 32-bit masks: union, intersection and symmetric difference are one
// instruction, a difference ANDs with the complement (of a constant at compile time), one
// constant element ORs its bit, equality compares the masks and inclusion compares the
// intersection with the contained set.
program ops_smallset;

type
  TSmall = set of 0..31;

var
  x, y, z: TSmall;
  f: Boolean;

begin
  z := x + y;
  // CHECK: orr r{{[0-9]+}},r{{[0-9]+}},r{{[0-9]+}}
  z := x * y;
  // CHECK: and r{{[0-9]+}},r{{[0-9]+}},r{{[0-9]+}}
  z := x - y;
  // CHECK: ldr [[X:r[0-9]+]],[r{{[0-9]+}}]
  // CHECK: ldr [[Y:r[0-9]+]],[r{{[0-9]+}}]
  // CHECK-NEXT: mvn [[Y]],[[Y]]
  // CHECK-NEXT: and r{{[0-9]+}},[[X]],[[Y]]
  z := x - [1, 3];
  // Every bit but 1 and 3.
  // CHECK: mvn [[M:r[0-9]+]],#10
  // CHECK-NEXT: and r{{[0-9]+}},r{{[0-9]+}},[[M]]
  z := x + [7];
  // CHECK: orr r{{[0-9]+}},r{{[0-9]+}},#128
  f := x = y;
  // CHECK: cmp
  // CHECK-NEXT: moveq
  f := x <> y;
  // CHECK: cmp
  // CHECK-NEXT: movne
  f := x <= y;
  // CHECK: ldr [[X:r[0-9]+]],[r{{[0-9]+}}]
  // CHECK: ldr [[Y:r[0-9]+]],[r{{[0-9]+}}]
  // CHECK-NEXT: and [[T:r[0-9]+]],[[Y]],[[X]]
  // CHECK-NEXT: cmp [[T]],[[X]]
  // CHECK-NEXT: moveq
  f := x >= y;
  // CHECK: ldr [[X:r[0-9]+]],[r{{[0-9]+}}]
  // CHECK: ldr [[Y:r[0-9]+]],[r{{[0-9]+}}]
  // CHECK-NEXT: and [[T:r[0-9]+]],[[X]],[[Y]]
  // CHECK-NEXT: cmp [[T]],[[Y]]
  // CHECK-NEXT: moveq
end.
