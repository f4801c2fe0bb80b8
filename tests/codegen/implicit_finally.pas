// A routine with a managed local gets an implicit try/finally around its body: the local is
// set to nil before the frame, finalised in the finally part on every way out, and an
// exception goes on through ZVK_RERAISE once the finalisation has run.
{$H+}
program implicit_finally;

procedure keep(s: ansistring); external name 'keep';

// CHECK-LABEL: P$IMPLICIT_FINALLY_WORK:
// CHECK:      mov [[Z:r[0-9]+]],#0
// CHECK-NEXT: str [[Z]],[r11, #-[[S:[0-9]+]]]
// CHECK:      bl ZVK_PUSHEXCEPTADDR
// CHECK-NEXT: bl ZVK_SETJMP
// CHECK-NEXT: str r0,[r11, #-[[REASON:[0-9]+]]]
// CHECK-NEXT: cmp r0,#0
// CHECK-NEXT: bne [[FINALLY:.Lj[0-9]+]]
// CHECK:      bl keep
// CHECK-NEXT: [[FINALLY]]:
// CHECK-NEXT: bl ZVK_POPADDRSTACK
// CHECK-NEXT: sub r0,r11,#[[S]]
// CHECK-NEXT: bl zvk_ansistr_decr_ref
// CHECK:      ldr r0,[r11, #-[[REASON]]]
// CHECK-NEXT: cmp r0,#0
// CHECK-NEXT: beq [[END:.Lj[0-9]+]]
// CHECK-NEXT: bl ZVK_RERAISE
// CHECK-NEXT: [[END]]:
// CHECK-NEXT: ldmea r11,{r11,r13,r15}
procedure work;
var s: ansistring;
begin
  s := 'abc';
  keep(s);
end;

// Without a managed variable there is no frame.
// CHECK-LABEL: P$IMPLICIT_FINALLY_PLAIN:
// CHECK-NOT:  ZVK_PUSHEXCEPTADDR
// CHECK:      ldmea r11,{r11,r13,r15}
procedure plain;
var i: longint;
begin
  i := 1;
end;

begin
  work;
  plain;
end.
