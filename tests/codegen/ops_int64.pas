// 64-bit operators on register pairs: carries from the low into the high word, a constant
// minus a variable in source order, the logic operations word by word, comparisons that let
// the high words decide (as jumps for a signed order, as flags otherwise), negation and not.
program ops_int64;

var
  a, b, r: Int64;
  q, p: QWord;
  f: Boolean;

begin
  r := a + b;
  // CHECK: adds [[LO:r[0-9]+]],r{{[0-9]+}},r{{[0-9]+}}
  // CHECK-NEXT: adc [[HI:r[0-9]+]],r{{[0-9]+}},r{{[0-9]+}}
  r := a - b;
  // CHECK: subs r{{[0-9]+}},r{{[0-9]+}},r{{[0-9]+}}
  // CHECK-NEXT: sbc r{{[0-9]+}},r{{[0-9]+}},r{{[0-9]+}}
  r := 10 - a;
  // CHECK: mov [[TEN:r[0-9]+]],#10
  // CHECK-NEXT: mov [[ZERO:r[0-9]+]],#0
  // CHECK-NEXT: subs r{{[0-9]+}},[[TEN]],r{{[0-9]+}}
  // CHECK-NEXT: sbc r{{[0-9]+}},[[ZERO]],r{{[0-9]+}}
  r := a and b;
  // CHECK: and
  // CHECK-NEXT: and
  r := a or 5;
  // CHECK: orr r{{[0-9]+}},r{{[0-9]+}},#5
  // CHECK-NEXT: orr r{{[0-9]+}},r{{[0-9]+}},#0
  f := a < b;
  // CHECK: cmp [[AH:r[0-9]+]],[[BH:r[0-9]+]]
  // CHECK-NEXT: blt [[T:.Lj[0-9]+]]
  // CHECK-NEXT: bgt [[F:.Lj[0-9]+]]
  // CHECK-NEXT: cmp
  // CHECK-NEXT: bcc [[T]]
  // CHECK-NEXT: b [[F]]
  f := a <= b;
  // CHECK: cmp
  // CHECK-NEXT: blt [[T:.Lj[0-9]+]]
  // CHECK-NEXT: bgt [[F:.Lj[0-9]+]]
  // CHECK-NEXT: cmp
  // CHECK-NEXT: bls [[T]]
  // CHECK-NEXT: b [[F]]
  f := a = b;
  // CHECK: cmp
  // CHECK-NEXT: cmpeq
  // CHECK-NEXT: moveq
  f := q < p;
  // CHECK: cmp
  // CHECK-NEXT: cmpeq
  // CHECK-NEXT: movcc
  r := -a;
  // CHECK: rsbs [[LO:r[0-9]+]],[[LO]],#0
  // CHECK-NEXT: rsc [[HI:r[0-9]+]],[[HI]],#0
  r := not a;
  // CHECK: mvn
  // CHECK-NEXT: mvn
end.
