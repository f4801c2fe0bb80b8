{ The forms of `in`: a constant set tested by compares and jumps over its groups, a small set
  in a register tested by a shift, a set in memory tested by a byte load for a constant element
  and by a word load for a variable one, which tests false for an element beyond the set
  instead of reading past its end. }
program setcheck;

type
  TSmall = set of 0..31;
  TBig = set of Byte;

var
  b: Byte;
  i: LongInt;
  small: TSmall;
  big: TBig;
  flag: Boolean;

begin
  // CHECK-LABEL: main:
  // Groups 1, 3 and 5..9: two compares, a subtraction of 5 and a test below 5.
  // CHECK: cmp [[E:r[0-9]+]],#1
  // CHECK-NEXT: beq [[TRUE:.Lj[0-9]+]]
  // CHECK-NEXT: cmp [[E]],#3
  // CHECK-NEXT: beq [[TRUE]]
  // CHECK-NEXT: sub [[E]],[[E]],#5
  // CHECK-NEXT: cmp [[E]],#5
  // CHECK-NEXT: bcc [[TRUE]]
  if b in [1, 3, 5..9] then i := 1;
  // A small set in a register: shifted by the element and masked.
  // CHECK: mov [[V:r[0-9]+]],[[V]],lsr r{{[0-9]+}}
  // CHECK-NEXT: and [[V]],[[V]],#1
  flag := b in small;
  // A constant element of a set in memory: bit 2 of the byte that holds 42.
  // CHECK: ldrb [[C:r[0-9]+]],
  // CHECK-NEXT: mov [[C]],[[C]],lsr #2
  // CHECK-NEXT: and [[C]],[[C]],#1
  flag := 42 in big;
  // A variable element: 0 unless it lies within the set's 256 bits.
  // CHECK: mov [[RES:r[0-9]+]],#0
  // CHECK-NEXT: cmp [[I:r[0-9]+]],#255
  // CHECK-NEXT: bhi [[DONE:.Lj[0-9]+]]
  // CHECK-NEXT: mov [[W:r[0-9]+]],[[I]],lsr #5
  // CHECK-NEXT: mov [[W]],[[W]],lsl #2
  // CHECK: ldr [[RES]],
  // CHECK-NEXT: and [[BIT:r[0-9]+]],[[I]],#31
  // CHECK-NEXT: mov [[RES]],[[RES]],lsr [[BIT]]
  // CHECK-NEXT: and [[RES]],[[RES]],#1
  // CHECK-NEXT: [[DONE]]:
  flag := i in big;
  // CHECK: .long U_P$SETCHECK_BIG+5
end.
