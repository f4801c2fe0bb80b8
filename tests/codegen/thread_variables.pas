// A thread variable on a target without thread-variable sections: its slot index goes to the
// relocation routine when one is installed, else the value lies 4 bytes after the index.
program thread_variables;
threadvar
  t: LongInt;

procedure p;
begin
  t := 3;
end;

begin
  p;
end.
// CHECK-LABEL: P$THREAD_VARIABLES_P:
// CHECK: ldr [[AH:r[0-9]+]],[[LHOOK:.Lj[0-9]+]]
// CHECK-NEXT: ldr [[HOOK:r[0-9]+]],[[[AH]]]
// CHECK-NEXT: cmp [[HOOK]],#0
// CHECK-NEXT: beq [[NOHOOK:.Lj[0-9]+]]
// CHECK-NEXT: ldr [[AT:r[0-9]+]],[[LT:.Lj[0-9]+]]
// CHECK-NEXT: ldr r0,[[[AT]]]
// CHECK-NEXT: mov r14,r15
// CHECK-NEXT: mov r15,[[HOOK]]
// CHECK-NEXT: b [[DONE:.Lj[0-9]+]]
// CHECK-NEXT: [[NOHOOK]]:
// CHECK-NEXT: ldr [[A4:r[0-9]+]],[[LT4:.Lj[0-9]+]]
// CHECK-NEXT: mov r0,[[A4]]
// CHECK-NEXT: [[DONE]]:
// CHECK-NEXT: mov [[V:r[0-9]+]],#3
// CHECK-NEXT: str [[V]],[r0]
// CHECK: [[LHOOK]]:
// CHECK-NEXT: .long ZVK_THREADVAR_RELOCATE
// CHECK-NEXT: [[LT]]:
// CHECK-NEXT: .long U_P$THREAD_VARIABLES_T
// CHECK-NEXT: [[LT4]]:
// CHECK-NEXT: .long U_P$THREAD_VARIABLES_T+4
// The variable takes its index and its value.
// CHECK: .size U_P$THREAD_VARIABLES_T,8
