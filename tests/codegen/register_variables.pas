// OPTIONS: -O2
// With register variables on, locals whose address is never taken live in registers: the copy
// from one to the other leaves no frame access behind.
program register_variables;
var
  g, h: LongInt;

procedure q;
var
  i, j: LongInt;
begin
  i := g;
  j := i;
  h := j;
end;

begin
  q;
end.
// CHECK-LABEL: P$REGISTER_VARIABLES_Q:
// CHECK-NEXT: ldr [[AG:r[0-9]+]],[[LG:.Lj[0-9]+]]
// CHECK-NEXT: ldr [[V:r[0-9]+]],[[[AG]]]
// CHECK-NEXT: ldr [[AH:r[0-9]+]],[[LH:.Lj[0-9]+]]
// CHECK-NEXT: str [[V]],[[[AH]]]
// CHECK-NEXT: mov r15,r14
// CHECK-NOT: r11
// CHECK-NOT: r13
// CHECK: [[LG]]:
// CHECK-NEXT: .long U_P$REGISTER_VARIABLES_G
// CHECK-NEXT: [[LH]]:
// CHECK-NEXT: .long U_P$REGISTER_VARIABLES_H
