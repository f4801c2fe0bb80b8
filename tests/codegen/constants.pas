// Constants: ordinal, pointer and small-set constants are immediates; constant strings and
// normal sets are read-only data behind a label, an identical constant emitted once. (Reals
// live in the routine's literal pool on ARM: tests/codegen of the real-constant class.)
program constants;
type
  TBig = set of 0..255;
  TSmall = set of 0..31;
var
  big1, big2, big3: TBig;
  small: TSmall;
  p: Pointer;
  i: LongInt;
  c: Char;
  s1, s2, s3: PChar;
begin
  big1 := [1, 3, 200];
  big2 := [1, 3, 200];
  big3 := [2];
  small := [0, 31];
  p := nil;
  i := -5;
  c := 'z';
  s1 := 'abc';
  s2 := 'abc';
  s3 := 'abd';
end.
// The two equal sets copy from one label, the third from its own.
// CHECK: ldr [[A:r[0-9]+]],[[PSET:.Lj[0-9]+]]
// CHECK-NEXT: ldr {{r[0-9]+}},[[[A]]]
// CHECK: str {{r[0-9]+}},[{{r[0-9]+}}, #28]
// CHECK-NEXT: ldr [[B:r[0-9]+]],[[PSET]]
// CHECK-NEXT: ldr {{r[0-9]+}},[[[B]]]
// CHECK: str {{r[0-9]+}},[{{r[0-9]+}}, #28]
// CHECK-NEXT: ldr [[C:r[0-9]+]],[[PSET2:.Lj[0-9]+]]
// CHECK-NEXT: ldr {{r[0-9]+}},[[[C]]]
// A small set is one immediate word: elements 0 and 31.
// CHECK: mov [[S:r[0-9]+]],#-2147483647
// CHECK-NEXT: ldr [[AS:r[0-9]+]],
// CHECK-NEXT: str [[S]],[[[AS]]]
// nil and -5 are immediates too; the character a byte store.
// CHECK-NEXT: mov [[N:r[0-9]+]],#0
// CHECK-NEXT: ldr [[AN:r[0-9]+]],
// CHECK-NEXT: str [[N]],[[[AN]]]
// CHECK-NEXT: mvn [[M:r[0-9]+]],#4
// CHECK-NEXT: ldr [[AM:r[0-9]+]],
// CHECK-NEXT: str [[M]],[[[AM]]]
// CHECK-NEXT: mov [[Z:r[0-9]+]],#122
// CHECK-NEXT: ldr [[AZ:r[0-9]+]],
// CHECK-NEXT: strb [[Z]],[[[AZ]]]
// Both 'abc' take the same address.
// CHECK-NEXT: ldr {{r[0-9]+}},[[PABC:.Lj[0-9]+]]
// CHECK-NEXT: ldr {{r[0-9]+}},{{.Lj[0-9]+}}
// CHECK-NEXT: str
// CHECK-NEXT: ldr {{r[0-9]+}},[[PABC]]
// CHECK-NEXT: ldr {{r[0-9]+}},{{.Lj[0-9]+}}
// CHECK-NEXT: str
// CHECK-NEXT: ldr {{r[0-9]+}},[[PABD:.Lj[0-9]+]]
// CHECK: [[PSET]]:
// CHECK-NEXT: .long [[DSET:_\$CONSTANTS\$_Ld[0-9]+]]
// CHECK: [[PSET2]]:
// CHECK-NEXT: .long [[DSET2:_\$CONSTANTS\$_Ld[0-9]+]]
// CHECK: [[PABC]]:
// CHECK-NEXT: .long [[DABC:_\$CONSTANTS\$_Ld[0-9]+]]
// CHECK: [[PABD]]:
// CHECK-NEXT: .long [[DABD:_\$CONSTANTS\$_Ld[0-9]+]]
// CHECK-LABEL: Begin asmlist al_typedconsts
// CHECK: .section .rodata
// CHECK: [[DSET]]:
// CHECK-NEXT: .byte 10,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0
// CHECK: [[DSET2]]:
// CHECK-NEXT: .byte 4,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0
// CHECK: [[DABC]]:
// CHECK-NEXT: .ascii "abc\000"
// CHECK: [[DABD]]:
// CHECK-NEXT: .ascii "abd\000"
// CHECK-NOT: _Ld{{[0-9]+}}:
// CHECK: End asmlist al_typedconsts
