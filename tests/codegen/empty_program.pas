// An empty main program still becomes a routine with the APCS frame entry and exit.
program empty_program;
begin
end.
// CHECK: .section .text
// CHECK: mov r12,r13
// CHECK-NEXT: stmfd r13!,{r11,r12,r14,r15}
// CHECK-NEXT: sub r11,r12,#4
// CHECK: ldmea r11,{r11,r13,r15}
