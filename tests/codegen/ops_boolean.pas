// Boolean operators: and/or evaluate short-circuit as jumps to the routine's labels unless full
// evaluation is switched on, xor always computes a value, a Boolean comparison is an ordinal
// one, and not inverts flags without an instruction, compares a value with 0 or exchanges the
// jump labels.
program ops_boolean;

var
  a, b, c: Boolean;
  i, j: LongInt;

begin
  if (i < j) and (j < 10) then i := 1;
  // The right operand runs only when the left one is true.
  // CHECK: cmp r{{[0-9]+}},r{{[0-9]+}}
  // CHECK-NEXT: blt [[RIGHT:.Lj[0-9]+]]
  // CHECK-NEXT: b [[ELSE:.Lj[0-9]+]]
  // CHECK-NEXT: [[RIGHT]]:
  // CHECK: cmp r{{[0-9]+}},#10
  // CHECK-NEXT: blt [[THEN:.Lj[0-9]+]]
  // CHECK-NEXT: b [[ELSE]]
  // CHECK-NEXT: [[THEN]]:
  if (i = 0) or b then i := 2;
  // CHECK: cmp r{{[0-9]+}},#0
  // CHECK-NEXT: beq [[THEN:.Lj[0-9]+]]
  // CHECK-NEXT: b [[RIGHT:.Lj[0-9]+]]
  // CHECK-NEXT: [[RIGHT]]:
  // CHECK: ldrb
  // CHECK-NEXT: cmp r{{[0-9]+}},#0
  // CHECK-NEXT: bne [[THEN]]
  c := a xor b;
  // CHECK: eor r{{[0-9]+}},r{{[0-9]+}},r{{[0-9]+}}
  {$B+}
  c := a or b;
  {$B-}
  // CHECK: orr r{{[0-9]+}},r{{[0-9]+}},r{{[0-9]+}}
  c := a = b;
  // CHECK: cmp r{{[0-9]+}},r{{[0-9]+}}
  // CHECK-NEXT: moveq [[C:r[0-9]+]],#1
  // CHECK-NEXT: movne [[C]],#0
  c := not (i < j);
  // CHECK: cmp r{{[0-9]+}},r{{[0-9]+}}
  // CHECK-NEXT: movge [[C:r[0-9]+]],#1
  // CHECK-NEXT: movlt [[C]],#0
  c := not a;
  // CHECK: ldrb [[A:r[0-9]+]],
  // CHECK-NEXT: cmp [[A]],#0
  // CHECK-NEXT: moveq
  if not ((i < j) and b) then i := 3;
  // Jumps with the labels exchanged: where the operand is false the statement is true.
  // CHECK: cmp r{{[0-9]+}},r{{[0-9]+}}
  // CHECK-NEXT: blt [[RIGHT:.Lj[0-9]+]]
  // CHECK-NEXT: b [[THEN:.Lj[0-9]+]]
  // CHECK-NEXT: [[RIGHT]]:
  // CHECK: bne [[ELSE:.Lj[0-9]+]]
  // CHECK-NEXT: b [[THEN]]
  // CHECK-NEXT: [[THEN]]:
  // CHECK-NEXT: mov r{{[0-9]+}},#3
  // CHECK: [[ELSE]]:
end.
