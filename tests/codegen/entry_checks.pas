// OPTIONS: -Ct -gt
// Entry code under the stack check and trashing of locals: the stack-check helper gets the
// frame's size, known only after register allocation; each local is filled with the pattern
// 0x55: a word with one store, a halfword with one, a 3-byte record by a counted byte loop
// from its last byte down to its first.
program entry_checks;

type
  trec = record a, b, c: byte; end;

// CHECK-LABEL: P$ENTRY_CHECKS_WORK:
// CHECK:      sub r13,r13,#[[SIZE:[0-9]+]]
// CHECK-NEXT: mov r0,#[[SIZE]]
// CHECK-NEXT: bl ZVK_STACKCHECK
// CHECK:      ldr [[P:r[0-9]+]],[[WORD:.Lj[0-9]+]]
// CHECK-NEXT: str [[P]],[r11, #-44]
// CHECK-NEXT: mov [[N:r[0-9]+]],#3
// CHECK-NEXT: mov [[B:r[0-9]+]],#85
// CHECK-NEXT: [[AGAIN:.Lj[0-9]+]]:
// CHECK-NEXT: sub [[BASE:r[0-9]+]],r11,#49
// CHECK-NEXT: strb [[B]],[[[BASE]], [[N]]]
// CHECK-NEXT: sub [[N]],[[N]],#1
// CHECK-NEXT: cmp [[N]],#0
// CHECK-NEXT: bne [[AGAIN]]
// CHECK-NEXT: ldr [[H:r[0-9]+]],[[HALF:.Lj[0-9]+]]
// CHECK-NEXT: strh [[H]],[r11, #-52]
// CHECK:      [[WORD]]:
// CHECK-NEXT: .long 1431655765
// CHECK-NEXT: [[HALF]]:
// CHECK-NEXT: .long 21845
procedure work;
var
  i: longint;
  r: trec;
  w: word;
begin
  i := 1;
  r.a := 1;
  w := 2;
end;

// The main program gets no stack check of its own.
// CHECK-LABEL: main:
// CHECK-NOT:  ZVK_STACKCHECK
// CHECK:      bl P$ENTRY_CHECKS_WORK
begin
  work;
end.
