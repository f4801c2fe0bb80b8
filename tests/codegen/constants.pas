// Constants: ordinal, pointer and small-set constants are immediates; reals are literals of the
// routine (0.0 and -0.0 differ; FPA doubles have their words swapped); normal sets are read-only
// data behind a label, an identical constant emitted once.
program constants;
type
  TBig = set of 0..255;
  TSmall = set of 0..31;
var
  r1, r2, r3, r4: Double;
  f: Single;
  big1, big2: TBig;
  small: TSmall;
  p: Pointer;
  i: LongInt;
  c: Char;
begin
  r1 := 1.5;
  r2 := 1.5;
  r3 := 0.0;
  r4 := -0.0;
  f := 1.5;
  big1 := [1, 3, 200];
  big2 := [1, 3, 200];
  small := [0, 31];
  p := nil;
  i := -5;
  c := 'z';
end.
// Reals are the ARM class's: each constant has its literal in the routine's pool, read
// pc-relative word by word.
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
// A small set is one immediate word: elements 0 and 31.
// CHECK: mov [[S:r[0-9]+]],#-2147483647
// CHECK: str [[S]],
// nil and -5 are immediates too; the character a byte store.
// CHECK: mov [[N:r[0-9]+]],#0
// CHECK: str [[N]],
// CHECK: mvn [[M:r[0-9]+]],#4
// CHECK: str [[M]],
// CHECK: mov [[Z:r[0-9]+]],#122
// CHECK: strb [[Z]],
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
// CHECK-LABEL: Begin asmlist al_typedconsts
// CHECK: .section .rodata
// One set constant of 32 bytes for both assignments.
// CHECK: _Ld{{[0-9]+}}:
// CHECK-NEXT: .byte 10,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0
// CHECK-NOT: _Ld{{[0-9]+}}:
// CHECK: End asmlist al_typedconsts
