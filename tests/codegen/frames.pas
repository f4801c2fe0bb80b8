// OPTIONS: -OoSTACKFRAME
// Frames with and without frame pointer. With the stack-frame optimisation a routine that needs
// no frame is addressed from r13: its outgoing parameters at r13 + 0 and up, its variables in
// temps above them, the whole frame released by its size. A routine whose parameters arrive on
// the stack keeps the APCS frame.
program frames;

// CHECK-LABEL: P$FRAMES_SIX$LONGINT$LONGINT$LONGINT$LONGINT$LONGINT$LONGINT$$LONGINT:
// CHECK-NEXT: mov r12,r13
// CHECK-NEXT: stmfd r13!,{r11,r12,r14,r15}
// CHECK-NEXT: sub r11,r12,#4
// The fifth and sixth parameters are copied from where the caller put them, above the frame.
// CHECK:      add [[E:r[0-9]+]],r11,#4
// CHECK-NEXT: ldr {{r[0-9]+}},[[[E]]]
// CHECK:      add [[F:r[0-9]+]],r11,#8
// CHECK-NEXT: ldr {{r[0-9]+}},[[[F]]]
// CHECK:      ldmea r11,{r11,r13,r15}
function six(a, b, c, d, e, f: longint): longint;
begin
  six := e - f;
end;

// CHECK-LABEL: P$FRAMES_CALLER$LONGINT$$LONGINT:
// CHECK-NEXT: stmfd r13!,{{{.*}}r14}
// CHECK-NEXT: sub r13,r13,#[[SIZE:[0-9]+]]
// x, the first temp, lies above the 8 bytes of outgoing parameters.
// CHECK-NEXT: str r0,[r13, #8]
// CHECK:      str {{r[0-9]+}},[r13, #4]
// CHECK-NEXT: str {{r[0-9]+}},[r13]
// CHECK-NEXT: bl P$FRAMES_SIX$
// CHECK:      add r13,r13,#[[SIZE]]
// CHECK-NEXT: ldmfd r13!,{{{.*}}r15}
function caller(x: longint): longint;
var y: longint;
begin
  y := six(1, 2, 3, 4, x, x + 1);
  caller := y + x;
end;

// A leaf routine without variables needs no frame at all: one return through r14.
// CHECK-LABEL: P$FRAMES_LEAF$LONGINT$$LONGINT:
// CHECK-NOT:  stmfd
// CHECK:      mov r15,r14
function leaf(x: longint): longint; register;
begin
  leaf := x;
end;

begin
  caller(3);
  leaf(1);
end.
