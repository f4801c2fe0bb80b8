{ Memory access: array elements at constant and variable indexes with the low bound folded into
  the offset, the index checked against the array's own bounds under R+, an ansistring
  character with its nil and length checks, short string
  characters from the length byte on, fields of records, a with statement, a dereference, and a
  bit-packed array element selected by a bit index. }
program memcheck;

type
  TRec = record
    tag: Byte;
    value: LongInt;
  end;
  PRec = ^TRec;
  TBits = bitpacked array[0..15] of 0..7;

var
  a: array[2..11] of LongInt;
  s: string[20];
  text: AnsiString;
  rec: TRec;
  p: PRec;
  bits: TBits;
  i, g: LongInt;
  c: Char;

begin
  // CHECK-LABEL: main:
  // a[4] lies 8 bytes into the array (the literal below).
  // CHECK: mov [[SEVEN:r[0-9]+]],#7
  // CHECK-NEXT: ldr [[AA:r[0-9]+]],.Lj
  // CHECK-NEXT: str [[SEVEN]],[[[AA]]]
  a[4] := 7;
  // A variable index scaled by the element size.
  // CHECK: mov [[X:r[0-9]+]],[[X]],lsl #2
  g := a[i];
{$R+}
  // The index is checked against 2..11, not against its ShortInt index type.
  // CHECK: sub [[R:r[0-9]+]],[[R]],#2
  // CHECK-NEXT: cmp [[R]],#9
  // CHECK-NEXT: bls
  // CHECK-NEXT: bl ZVK_RANGEERROR
  g := a[i];
  // An ansistring: the nil check and the index checked against the length word in front of
  // the data, which the data pointer addresses from index 1.
  // CHECK: mov r0,[[D:r[0-9]+]]{{$}}
  // CHECK-NEXT: bl ZVK_ANSISTR_CHECKZERO
  // CHECK: mov r1,[[IX:r[0-9]+]]
  // CHECK-NEXT: ldr r0,[[[D]], #-4]
  // CHECK-NEXT: bl ZVK_ANSISTR_RANGECHECK
  // CHECK-NEXT: sub [[ONE_BASED:r[0-9]+]],[[D]],#1
  // CHECK-NEXT: ldrb r{{[0-9]+}},[[[ONE_BASED]], [[IX]]]
  c := text[i];
{$R-}
  // s[3] and rec.value: the offsets are in the literals below.
  c := s[3];
  with rec do
    value := 5;
  p := @rec;
  // The pointer is loaded and the field stored through it.
  // CHECK: ldr [[P:r[0-9]+]],[[[P]]]
  // CHECK-NEXT: mov [[ONE:r[0-9]+]],#1
  // CHECK-NEXT: strb [[ONE]],[[[P]]]
  p^.tag := 1;
  // A 3-bit element: i * 3 is the bit index; halfwords (the array's alignment) hold it.
  // CHECK: add [[B:r[0-9]+]],[[B]],[[B]],lsl #1
  // CHECK-NEXT: mov [[H:r[0-9]+]],[[B]],lsr #4
  // CHECK-NEXT: mov [[H]],[[H]],lsl #1
  // CHECK-NEXT: and [[B]],[[B]],#15
  // CHECK: ldrh
  // CHECK: ldrh
  // CHECK: and r{{[0-9]+}},r{{[0-9]+}},#7
  g := bits[i];
  // CHECK-DAG: .long U_P$MEMCHECK_A+8
  // CHECK-DAG: .long U_P$MEMCHECK_S+3
  // CHECK-DAG: .long U_P$MEMCHECK_REC+4
end.
