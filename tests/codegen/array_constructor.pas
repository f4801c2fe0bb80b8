// An open-array argument built from an array constructor: each element is stored into a temp
// at its place (constants and a variable alike) and the temp's address is passed, with the
// high bound 2 beside it.
program array_constructor;
var
  g, h: LongInt;

procedure p(const a: array of LongInt);
begin
  g := a[1];
end;

begin
  h := 9;
  p([1, h, 3]);
end.
// CHECK-LABEL: PASCALMAIN:
// CHECK: mov r1,#2
// CHECK: mov [[ONE:r[0-9]+]],#1
// CHECK-NEXT: str [[ONE]],[r11, #-[[BASE:[0-9]+]]]
// CHECK-NEXT: ldr [[AH:r[0-9]+]],{{.Lj[0-9]+}}
// CHECK-NEXT: ldr [[H:r[0-9]+]],[[[AH]]]
// CHECK-NEXT: sub [[A1:r[0-9]+]],r11,#{{[0-9]+}}
// CHECK-NEXT: str [[H]],[[[A1]]]
// CHECK-NEXT: mov [[THREE:r[0-9]+]],#3
// CHECK-NEXT: str [[THREE]],[r11, #-{{[0-9]+}}]
// CHECK-NEXT: sub r0,r11,#[[BASE]]
// CHECK-NEXT: bl P$ARRAY_CONSTRUCTOR_P$array_of_LONGINT
