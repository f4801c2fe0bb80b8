// Loads and assignments of global variables: each store has the width of its variable, an Int64
// goes as two words, a short string takes a character as length byte and character in one
// halfword, the empty string as a zero length byte, and a character variable as length 1 and
// the character copied behind it; records of words copy as words.
program global_assignments;
type
  TPair = record
    x, y: LongInt;
  end;
var
  a, a2: LongInt;
  b: Byte;
  w: Word;
  c: Char;
  q: Int64;
  s: string[10];
  bo: Boolean;
  p1, p2: TPair;
begin
  a := 5;
  b := 7;
  w := 1000;
  c := 'A';
  a2 := a;
  q := 123456789012;
  s := 'A';
  s := '';
  s := c;
  bo := True;
  p1 := p2;
end.
// CHECK: mov [[V5:r[0-9]+]],#5
// CHECK-NEXT: ldr [[AA:r[0-9]+]],[[LA:.Lj[0-9]+]]
// CHECK-NEXT: str [[V5]],[[[AA]]]
// CHECK: mov [[V7:r[0-9]+]],#7
// CHECK-NEXT: ldr [[AB:r[0-9]+]],{{.Lj[0-9]+}}
// CHECK-NEXT: strb [[V7]],[[[AB]]]
// CHECK: mov [[V1000:r[0-9]+]],#1000
// CHECK-NEXT: ldr [[AW:r[0-9]+]],{{.Lj[0-9]+}}
// CHECK-NEXT: strh [[V1000]],[[[AW]]]
// CHECK: mov [[V65:r[0-9]+]],#65
// CHECK-NEXT: ldr [[AC:r[0-9]+]],[[LC:.Lj[0-9]+]]
// CHECK-NEXT: strb [[V65]],[[[AC]]]
// a2 := a reads a through its own literal.
// CHECK-NEXT: ldr [[RA:r[0-9]+]],[[LA]]
// CHECK-NEXT: ldr [[VA:r[0-9]+]],[[[RA]]]
// CHECK-NEXT: ldr [[RA2:r[0-9]+]],{{.Lj[0-9]+}}
// CHECK-NEXT: str [[VA]],[[[RA2]]]
// The Int64 constant 123456789012 = 28 * 2^32 + 3197704724, low word first.
// CHECK-NEXT: ldr [[LO:r[0-9]+]],[[LLO:.Lj[0-9]+]]
// CHECK-NEXT: ldr [[AQ:r[0-9]+]],[[LQ:.Lj[0-9]+]]
// CHECK-NEXT: str [[LO]],[[[AQ]]]
// CHECK-NEXT: mov [[HI:r[0-9]+]],#28
// CHECK-NEXT: ldr [[AQ4:r[0-9]+]],[[LQ4:.Lj[0-9]+]]
// CHECK-NEXT: str [[HI]],[[[AQ4]]]
// s := 'A': $4101, the length byte first.
// CHECK-NEXT: ldr [[H:r[0-9]+]],[[LH:.Lj[0-9]+]]
// CHECK-NEXT: ldr [[AS:r[0-9]+]],[[LS:.Lj[0-9]+]]
// CHECK-NEXT: strh [[H]],[[[AS]]]
// CHECK-NEXT: mov [[Z:r[0-9]+]],#0
// CHECK-NEXT: ldr [[AS2:r[0-9]+]],[[LS]]
// CHECK-NEXT: strb [[Z]],[[[AS2]]]
// CHECK-NEXT: mov [[ONE:r[0-9]+]],#1
// CHECK-NEXT: ldr [[AS3:r[0-9]+]],[[LS]]
// CHECK-NEXT: strb [[ONE]],[[[AS3]]]
// CHECK-NEXT: ldr [[AC2:r[0-9]+]],[[LC]]
// CHECK-NEXT: ldrb [[VC:r[0-9]+]],[[[AC2]]]
// CHECK-NEXT: ldr [[AS4:r[0-9]+]],[[LS1:.Lj[0-9]+]]
// CHECK-NEXT: strb [[VC]],[[[AS4]]]
// CHECK-NEXT: mov [[T:r[0-9]+]],#1
// CHECK-NEXT: ldr [[ABO:r[0-9]+]],{{.Lj[0-9]+}}
// CHECK-NEXT: strb [[T]],[[[ABO]]]
// The record copy: two word loads and two word stores.
// CHECK-NEXT: ldr [[SRC:r[0-9]+]],{{.Lj[0-9]+}}
// CHECK-NEXT: ldr [[X:r[0-9]+]],[[[SRC]]]
// CHECK-NEXT: ldr [[Y:r[0-9]+]],[[[SRC]], #4]
// CHECK-NEXT: ldr [[DST:r[0-9]+]],{{.Lj[0-9]+}}
// CHECK-NEXT: str [[X]],[[[DST]]]
// CHECK-NEXT: str [[Y]],[[[DST]], #4]
// CHECK: [[LA]]:
// CHECK-NEXT: .long U_P$GLOBAL_ASSIGNMENTS_A
// CHECK: [[LLO]]:
// CHECK-NEXT: .long -1097262572
// CHECK-NEXT: [[LQ]]:
// CHECK-NEXT: .long U_P$GLOBAL_ASSIGNMENTS_Q
// CHECK-NEXT: [[LQ4]]:
// CHECK-NEXT: .long U_P$GLOBAL_ASSIGNMENTS_Q+4
// CHECK-NEXT: [[LH]]:
// CHECK-NEXT: .long 16641
// CHECK-NEXT: [[LS]]:
// CHECK-NEXT: .long U_P$GLOBAL_ASSIGNMENTS_S
// CHECK: [[LS1]]:
// CHECK-NEXT: .long U_P$GLOBAL_ASSIGNMENTS_S+1
