// Real constants are literals of the routine, read pc-relative: each constant node has its own
// entry, 0.0 and -0.0 differ, a single takes one word, and a double is written in the FPA's word
// order (the high word first).
program real_constants;

var
  r1, r2, r3, r4: Double;
  f: Single;

begin
  r1 := 1.5;
  r2 := 1.5;
  r3 := 0.0;
  r4 := -0.0;
  f := 1.5;
end.
// CHECK: ldr {{r[0-9]+}},[[L1:.Lj[0-9]+]]
// CHECK-NEXT: ldr {{r[0-9]+}},[[L1]]+4
// CHECK-NEXT: ldr
// CHECK-NEXT: str
// CHECK-NEXT: str
// CHECK-NEXT: ldr {{r[0-9]+}},[[L2:.Lj[0-9]+]]
// CHECK-NEXT: ldr {{r[0-9]+}},[[L2]]+4
// CHECK-NEXT: ldr
// CHECK-NEXT: str
// CHECK-NEXT: str
// CHECK-NEXT: ldr {{r[0-9]+}},[[LZERO:.Lj[0-9]+]]
// CHECK-NEXT: ldr {{r[0-9]+}},[[LZERO]]+4
// CHECK-NEXT: ldr
// CHECK-NEXT: str
// CHECK-NEXT: str
// CHECK-NEXT: ldr {{r[0-9]+}},[[LNEG:.Lj[0-9]+]]
// CHECK-NEXT: ldr {{r[0-9]+}},[[LNEG]]+4
// CHECK-NEXT: ldr
// CHECK-NEXT: str
// CHECK-NEXT: str
// CHECK-NEXT: ldr {{r[0-9]+}},[[LSINGLE:.Lj[0-9]+]]
// CHECK: [[L1]]:
// CHECK-NEXT: .byte 0,0,248,63,0,0,0,0
// CHECK: [[L2]]:
// CHECK-NEXT: .byte 0,0,248,63,0,0,0,0
// CHECK: [[LZERO]]:
// CHECK-NEXT: .byte 0,0,0,0,0,0,0,0
// CHECK: [[LNEG]]:
// CHECK-NEXT: .byte 0,0,0,128,0,0,0,0
// CHECK: [[LSINGLE]]:
// CHECK-NEXT: .byte 0,0,192,63
// Nothing of them in the module's read-only data.
// CHECK-LABEL: Begin asmlist al_typedconsts
// CHECK-NEXT: End asmlist al_typedconsts
