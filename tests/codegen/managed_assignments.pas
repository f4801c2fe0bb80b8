// Assignments of managed values: the source's reference count is raised and its pointer read
// before the target's old value is released (which clears the target, perhaps the source
// itself), then the pointer is stored; a constant string is not counted and its
// data is a header (the label the pointer is read from, -1, the length) before the characters.
program managed_assignments;
var
  a, b: AnsiString;
begin
  a := b;
  b := 'xyz';
end.
// CHECK-LABEL: PASCALMAIN:
// CHECK: ldr [[AB:r[0-9]+]],[[LB:.Lj[0-9]+]]
// CHECK-NEXT: ldr r0,[[[AB]]]
// CHECK-NEXT: bl ZVK_ANSISTR_INCR_REF
// CHECK-NEXT: ldr [[AB2:r[0-9]+]],[[LB]]
// CHECK-NEXT: ldr [[V:r[0-9]+]],[[[AB2]]]
// CHECK-NEXT: ldr r0,[[LA:.Lj[0-9]+]]
// CHECK-NEXT: bl ZVK_ANSISTR_DECR_REF
// CHECK-NEXT: ldr [[AA:r[0-9]+]],[[LA]]
// CHECK-NEXT: str [[V]],[[[AA]]]
// b := 'xyz': only the target is released.
// CHECK-NEXT: ldr r0,[[LB]]
// CHECK-NEXT: bl ZVK_ANSISTR_DECR_REF
// CHECK-NEXT: ldr [[AC:r[0-9]+]],[[LC:.Lj[0-9]+]]
// CHECK-NEXT: ldr [[P:r[0-9]+]],[[[AC]]]
// CHECK-NEXT: ldr [[AB3:r[0-9]+]],[[LB]]
// CHECK-NEXT: str [[P]],[[[AB3]]]
// CHECK-NOT: INCR_REF
// CHECK: [[LC]]:
// CHECK-NEXT: .long [[HEADER:_\$MANAGED_ASSIGNMENTS\$_Ld[0-9]+]]
// CHECK-LABEL: Begin asmlist al_typedconsts
// CHECK: [[HEADER]]:
// CHECK-NEXT: .long [[CHARS:_\$MANAGED_ASSIGNMENTS\$_Ld[0-9]+]]
// CHECK-NEXT: .long -1,3
// CHECK-NEXT: .globl [[CHARS]]
// CHECK-NEXT: [[CHARS]]:
// CHECK-NEXT: .ascii "xyz\000"
