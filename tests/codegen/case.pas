// OPTIONS: -O1
{ Case statements in their three forms: a jump table loaded into pc with the table inline, a
  subtract chain on the flags of flag-setting subtractions (which subtracts the first label
  whenever it is not 0, also where the selector type starts at that label), and compare chains
  for negative labels and 64-bit selectors. }
program casecheck;

type
  TDigit = 5..20;

var
  g: LongInt;
  b: Byte;
  d: TDigit;
  w: Int64;

begin
  // CHECK-LABEL: main:
  // Six labels over 10..17: bounds, then the index less the lowest label plus one.
  // CHECK: cmp [[S:r[0-9]+]],#10
  // CHECK-NEXT: blt .L[[ELSE:j[0-9]+]]
  // CHECK-NEXT: cmp [[S]],#17
  // CHECK-NEXT: bgt .L[[ELSE]]
  // CHECK-NEXT: sub [[S]],[[S]],#11
  // CHECK-NEXT: ldr r15,[r15, [[S]], lsl #2]
  // CHECK-NEXT: .long .L[[B10:j[0-9]+]]
  // CHECK-NEXT: .long .L[[ELSE]]
  // CHECK-NEXT: .long .L[[B12:j[0-9]+]]
  // CHECK-NEXT: .long .L[[B13:j[0-9]+]]
  // CHECK-NEXT: .long .L[[B14:j[0-9]+]]
  // CHECK-NEXT: .long .L[[B14]]
  // CHECK-NEXT: .long .L
  // CHECK-NEXT: .long .L
  // CHECK-NEXT: .L[[B10]]:
  case g of
    10: g := 1;
    12: g := 2;
    13: g := 3;
    14..15: g := 4;
    16: g := 5;
    17: g := 6;
  end;
  // Two labels of a byte: the subtract chain branches on the subtractions' flags.
  // CHECK: ldrb [[SEL:r[0-9]+]],
  // CHECK-NEXT: cmp [[SEL]],#3
  // CHECK-NEXT: bcc
  // CHECK-NEXT: subs [[SEL]],[[SEL]],#3
  // CHECK-NEXT: beq
  // CHECK-NEXT: subs [[SEL]],[[SEL]],#2
  // CHECK-NEXT: beq
  case b of
    3: g := 1;
    5: g := 2;
  end;
  // The first range starts at the type's low bound 5 and is subtracted all the same.
  // CHECK: ldrsb [[SEL2:r[0-9]+]],
  // CHECK-NEXT: subs [[SEL2]],[[SEL2]],#5
  // CHECK-NEXT: subs [[SEL2]],[[SEL2]],#2
  // CHECK-NEXT: ble
  case d of
    5..7: g := 1;
    9: g := 2;
  end;
  // A negative label: compares of the unchanged selector.
  // CHECK: mvn [[M1:r[0-9]+]],#0
  // CHECK-NEXT: cmp [[G:r[0-9]+]],[[M1]]
  // CHECK-NEXT: beq
  // CHECK-NEXT: cmp [[G]],#3
  // CHECK-NEXT: beq
  case g of
    -1: g := 1;
    3: g := 2;
  end;
  // A 64-bit selector: each label's high word first.
  // CHECK: cmp [[HI:r[0-9]+]],#0
  // CHECK-NEXT: bne
  // CHECK-NEXT: cmp [[LO:r[0-9]+]],#7
  // CHECK-NEXT: beq
  // CHECK: cmp [[HI]],#1
  // CHECK-NEXT: bne
  // CHECK-NEXT: cmp [[LO]],#0
  // CHECK-NEXT: beq
  case w of
    4294967296: g := 1;
    7: g := 2;
  end;
end.
