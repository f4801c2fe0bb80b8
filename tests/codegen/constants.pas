// Constants: ordinal, pointer and small-set constants are immediates; reals and normal sets are
// read-only data behind a label, an identical constant emitted once (0.0 and -0.0 differ, a
// double is never shared with a single; FPA doubles have their words swapped).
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
// Both 1.5 doubles read the same label; 0.0 and -0.0 read their own.
// CHECK: ldr [[A:r[0-9]+]],[[P15:.Lj[0-9]+]]
// CHECK-NEXT: ldr {{r[0-9]+}},[[[A]]]
// CHECK-NEXT: ldr {{r[0-9]+}},[[[A]], #4]
// CHECK-NEXT: ldr {{r[0-9]+}},{{.Lj[0-9]+}}
// CHECK-NEXT: str
// CHECK-NEXT: str
// CHECK-NEXT: ldr [[B:r[0-9]+]],[[P15]]
// CHECK-NEXT: ldr {{r[0-9]+}},[[[B]]]
// CHECK-NEXT: ldr {{r[0-9]+}},[[[B]], #4]
// CHECK-NEXT: ldr {{r[0-9]+}},{{.Lj[0-9]+}}
// CHECK-NEXT: str
// CHECK-NEXT: str
// CHECK-NEXT: ldr [[C:r[0-9]+]],[[PZERO:.Lj[0-9]+]]
// CHECK-NEXT: ldr {{r[0-9]+}},[[[C]]]
// CHECK: str
// CHECK-NEXT: str
// CHECK-NEXT: ldr [[E:r[0-9]+]],[[PNEG:.Lj[0-9]+]]
// CHECK-NEXT: ldr {{r[0-9]+}},[[[E]]]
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
// CHECK: [[P15]]:
// CHECK-NEXT: .long [[D15:_\$CONSTANTS\$_Ld[0-9]+]]
// CHECK: [[PZERO]]:
// CHECK-NEXT: .long [[DZERO:_\$CONSTANTS\$_Ld[0-9]+]]
// CHECK: [[PNEG]]:
// CHECK-NEXT: .long [[DNEG:_\$CONSTANTS\$_Ld[0-9]+]]
// CHECK-LABEL: Begin asmlist al_typedconsts
// CHECK: .section .rodata
// CHECK: [[D15]]:
// CHECK-NEXT: .byte 0,0,248,63,0,0,0,0
// CHECK: [[DZERO]]:
// CHECK-NEXT: .byte 0,0,0,0,0,0,0,0
// CHECK: [[DNEG]]:
// CHECK-NEXT: .byte 0,0,0,128,0,0,0,0
// The single 1.5 is a constant of its own.
// CHECK: _Ld{{[0-9]+}}:
// CHECK-NEXT: .byte 0,0,192,63
// One set constant of 32 bytes for both assignments.
// CHECK: _Ld{{[0-9]+}}:
// CHECK-NEXT: .byte 10,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0
// CHECK-NOT: _Ld{{[0-9]+}}:
// CHECK: End asmlist al_typedconsts
