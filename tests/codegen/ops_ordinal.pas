// Ordinal binary operators: one instruction per operation on registers or with an encodable
// constant, a constant minus a variable kept in source order, the multiply for signed and
// unsigned operands, and comparisons leaving flags whose condition follows signedness and
// operand order.
program ops_ordinal;

var
  a, b, r: LongInt;
  u, v: Cardinal;
  x, y: Byte;
  s: ShortInt;
  f: Boolean;

begin
  r := a + b;
  // CHECK: add [[R:r[0-9]+]],r{{[0-9]+}},r{{[0-9]+}}
  // CHECK-NEXT: ldr r{{[0-9]+}},.Lj{{[0-9]+}}
  // CHECK-NEXT: str [[R]],
  r := a - 5;
  // CHECK: sub r{{[0-9]+}},r{{[0-9]+}},#5
  r := 100 - a;
  // CHECK: ldr [[A:r[0-9]+]],[r{{[0-9]+}}]
  // CHECK-NEXT: mov [[C:r[0-9]+]],#100
  // CHECK-NEXT: sub r{{[0-9]+}},[[C]],[[A]]
  r := a * b;
  // CHECK: mul r{{[0-9]+}},r{{[0-9]+}},r{{[0-9]+}}
  u := u * v;
  // CHECK: mul r{{[0-9]+}},r{{[0-9]+}},r{{[0-9]+}}
  r := a and b;
  // CHECK: and r{{[0-9]+}},r{{[0-9]+}},r{{[0-9]+}}
  r := a or 255;
  // CHECK: orr r{{[0-9]+}},r{{[0-9]+}},#255
  r := a xor b;
  // CHECK: eor r{{[0-9]+}},r{{[0-9]+}},r{{[0-9]+}}
  x := x + y;
  // CHECK: ldrb
  // CHECK: ldrb
  // CHECK-NEXT: add
  // CHECK: strb
  f := a < b;
  // CHECK: cmp [[L:r[0-9]+]],[[R:r[0-9]+]]
  // CHECK-NEXT: movlt [[F:r[0-9]+]],#1
  // CHECK-NEXT: movge [[F]],#0
  f := u < v;
  // CHECK: cmp
  // CHECK-NEXT: movcc [[F:r[0-9]+]],#1
  // CHECK-NEXT: movcs [[F]],#0
  f := a > 255;
  // CHECK: cmp r{{[0-9]+}},#255
  // CHECK-NEXT: movgt
  f := a > 257;
  // CHECK: cmp r{{[0-9]+}},r{{[0-9]+}}
  // CHECK-NEXT: movgt
  f := 5 < a;
  // CHECK: cmp r{{[0-9]+}},#5
  // CHECK-NEXT: movgt
  f := s <= -1;
  // CHECK: ldrsb
  // CHECK-NEXT: mvn [[K:r[0-9]+]],#0
  // CHECK-NEXT: cmp r{{[0-9]+}},[[K]]
  // CHECK-NEXT: movle
end.
// 257 is no immediate: it comes from the literal pool.
// CHECK: .long 257
