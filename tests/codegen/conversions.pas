// Type conversions: integers narrowed in memory and widened by the load, 64-bit values from
// 32-bit ones, integers to reals by FLT (a Cardinal of 2^31 or more gets 2^32 added; a Byte
// needs no such fix) or by helper calls for 64-bit sources, real sizes through the FPA, integers
// to Booleans by a flag-setting ORR, and pointers and ordinals reinterpreted in place.
program conversions;

var
  b: Byte;
  w: Word;
  si: ShortInt;
  l: LongInt;
  c: Cardinal;
  i64: Int64;
  q: QWord;
  d: Double;
  s: Single;
  f: Boolean;
  p: Pointer;

begin
  b := Byte(w);
  // CHECK: ldrb [[V:r[0-9]+]],[r{{[0-9]+}}]
  // CHECK: strb [[V]],
  l := b;
  // CHECK: ldrb
  // CHECK: str
  l := si;
  // CHECK: ldrsb
  // CHECK: str
  i64 := l;
  // CHECK: ldr [[LO:r[0-9]+]],[r{{[0-9]+}}]
  // CHECK-NEXT: mov r{{[0-9]+}},[[LO]],asr #31
  q := c;
  // CHECK: mov r{{[0-9]+}},#0
  d := l;
  // CHECK: ldr [[V:r[0-9]+]],[r{{[0-9]+}}]
  // CHECK-NEXT: fltd f{{[0-7]}},[[V]]
  // CHECK-NOT: adfd
  // CHECK: stfd
  d := c;
  // CHECK: ldr [[V:r[0-9]+]],[r{{[0-9]+}}]
  // CHECK-NEXT: fltd [[D:f[0-7]]],[[V]]
  // CHECK-NEXT: cmp [[V]],#0
  // CHECK-NEXT: bge [[DONE:.Lj[0-9]+]]
  // CHECK-NEXT: ldr [[P:r[0-9]+]],.Lj{{[0-9]+}}
  // CHECK-NEXT: ldfd [[T:f[0-7]]],[[[P]]]
  // CHECK-NEXT: adfd [[D]],[[D]],[[T]]
  // CHECK-NEXT: [[DONE]]:
  d := b;
  // CHECK: ldrb [[V:r[0-9]+]],
  // CHECK-NEXT: fltd f{{[0-7]}},[[V]]
  // CHECK-NOT: adfd
  // CHECK: stfd
  d := i64;
  // CHECK: bl zvk_int64_to_double
  d := q;
  // CHECK: bl zvk_qword_to_double
  s := d;
  // CHECK: ldfd
  // CHECK: stfs
  d := s;
  // CHECK: ldfs
  // CHECK: stfd
  f := Boolean(l);
  // CHECK: orrs [[V:r[0-9]+]],[[V]],[[V]]
  // CHECK-NEXT: movne [[F:r[0-9]+]],#1
  // CHECK-NEXT: moveq [[F]],#0
  f := Boolean(i64);
  // Low word or high word.
  // CHECK: orrs
  // CHECK-NEXT: movne
  l := LongInt(p);
  // CHECK: ldr [[V:r[0-9]+]],[r{{[0-9]+}}]
  // CHECK: str [[V]],
  l := Ord(f);
  // CHECK: ldrb
  // CHECK: str
end.
// 2^32 as the FPA reads a double: high word first.
// CHECK: .byte 0,0,240,65,0,0,0,0
