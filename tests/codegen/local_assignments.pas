// Loads and assignments of locals and parameters: a value parameter is read from its frame
// slot, a var parameter and a const record through the address in theirs, a local record field
// is a byte store at its frame offset, and an Int64 moves as two words.
program local_assignments;
type
  TRec = record
    a: LongInt;
    b: Byte;
  end;
var
  g: LongInt;
  gr: TRec;

procedure p(v: LongInt; var r: LongInt; const c: TRec; q: Int64);
var
  loc: LongInt;
  lr: TRec;
  lq: Int64;
begin
  loc := v;
  r := loc;
  lr := c;
  lr.b := 3;
  g := c.a;
  lq := q;
end;

begin
  p(1, g, gr, 5);
end.
// CHECK-LABEL: P$LOCAL_ASSIGNMENTS_P$LONGINT$LONGINT$TREC$INT64:
// The incoming registers go to their frame slots.
// CHECK: str r0,[r11, #-[[V:[0-9]+]]]
// CHECK-NEXT: str r1,[r11, #-[[R:[0-9]+]]]
// CHECK-NEXT: str r2,[r11, #-[[C:[0-9]+]]]
// loc := v
// CHECK: sub [[AV:r[0-9]+]],r11,#[[V]]
// CHECK-NEXT: ldr [[VV:r[0-9]+]],[[[AV]]]
// CHECK-NEXT: sub [[AL:r[0-9]+]],r11,#[[LOC:[0-9]+]]
// CHECK-NEXT: str [[VV]],[[[AL]]]
// r := loc: the var parameter's address from its slot.
// CHECK-NEXT: ldr [[AR:r[0-9]+]],[r11, #-[[R]]]
// CHECK-NEXT: sub [[AL2:r[0-9]+]],r11,#[[LOC]]
// CHECK-NEXT: ldr [[VL:r[0-9]+]],[[[AL2]]]
// CHECK-NEXT: str [[VL]],[[[AR]]]
// lr := c: two words through the const parameter's address.
// CHECK-NEXT: ldr [[AC:r[0-9]+]],[r11, #-[[C]]]
// CHECK-NEXT: ldr [[W0:r[0-9]+]],[[[AC]]]
// CHECK-NEXT: ldr [[W1:r[0-9]+]],[[[AC]], #4]
// CHECK-NEXT: sub [[ALR:r[0-9]+]],r11,#[[LR:[0-9]+]]
// CHECK-NEXT: str [[W0]],[[[ALR]]]
// CHECK-NEXT: str [[W1]],[[[ALR]], #4]
// lr.b := 3 at the field's offset 4 within the record.
// CHECK-NEXT: mov [[THREE:r[0-9]+]],#3
// CHECK-NEXT: strb [[THREE]],[r11, #-{{[0-9]+}}]
// g := c.a
// CHECK-NEXT: ldr [[AC2:r[0-9]+]],[r11, #-[[C]]]
// CHECK-NEXT: ldr [[VA:r[0-9]+]],[[[AC2]]]
// CHECK-NEXT: ldr [[AG:r[0-9]+]],{{.Lj[0-9]+}}
// CHECK-NEXT: str [[VA]],[[[AG]]]
// lq := q: low and high word.
// CHECK-NEXT: sub [[AQ:r[0-9]+]],r11,#{{[0-9]+}}
// CHECK-NEXT: ldr [[LO:r[0-9]+]],[[[AQ]]]
// CHECK-NEXT: ldr [[HI:r[0-9]+]],[[[AQ]], #4]
// CHECK-NEXT: sub [[ALQ:r[0-9]+]],r11,#{{[0-9]+}}
// CHECK-NEXT: str [[LO]],[[[ALQ]]]
// CHECK-NEXT: str [[HI]],[[[ALQ]], #4]
// CHECK-NEXT: ldmea r11,{r11,r13,r15}
