// The main program: PASCALMAIN and main label one routine; the units are initialised after the
// frame entry, and ZVK_DO_EXIT follows the exit label, so an exit from the body still ends the
// program through the run time.
program program_entry_exit;

procedure put_int(i: longint); external name 'put_int';

// CHECK-LABEL: PASCALMAIN:
// CHECK-NEXT: .globl main
// CHECK-NEXT: .type main,#function
// CHECK-NEXT: main:
// CHECK-NEXT: mov r12,r13
// CHECK-NEXT: stmfd r13!,{r11,r12,r14,r15}
// CHECK-NEXT: sub r11,r12,#4
// CHECK-NEXT: sub r13,r13,#40
// CHECK-NEXT: bl ZVK_INITIALIZEUNITS
// CHECK-NEXT: mov r0,#1
// CHECK-NEXT: bl put_int
// CHECK-NEXT: b [[EXIT:.Lj[0-9]+]]
// CHECK:      [[EXIT]]:
// CHECK-NEXT: bl ZVK_DO_EXIT
// CHECK-NEXT: ldmea r11,{r11,r13,r15}
// CHECK-NEXT: .Le{{[0-9]+}}:
// CHECK-NEXT: .size main,
begin
  put_int(1);
  exit;
  put_int(2);
end.
