// A unit's initialisation and finalisation become routines of their own under both their
// names, with the frame entry and exit of any routine and no unit-initialisation or exit call.
unit unit_init_final;

interface

procedure put_int(i: longint); external name 'put_int';

implementation

// CHECK-LABEL: INIT$_UNIT_INIT_FINAL:
// CHECK-NEXT: .globl UNIT_INIT_FINAL_init
// CHECK:      UNIT_INIT_FINAL_init:
// CHECK-NEXT: mov r12,r13
// CHECK-NEXT: stmfd r13!,{r11,r12,r14,r15}
// CHECK-NOT:  ZVK_INITIALIZEUNITS
// CHECK:      mov r0,#1
// CHECK-NEXT: bl put_int
// CHECK-NEXT: ldmea r11,{r11,r13,r15}
// CHECK-NEXT: .Le{{[0-9]+}}:
// CHECK-NEXT: .size UNIT_INIT_FINAL_init,
initialization
  put_int(1);

// CHECK-LABEL: FINALIZE$_UNIT_INIT_FINAL:
// CHECK:      UNIT_INIT_FINAL_finalize:
// CHECK:      mov r0,#2
// CHECK-NEXT: bl put_int
// CHECK-NOT:  ZVK_DO_EXIT
// CHECK:      ldmea r11,{r11,r13,r15}
finalization
  put_int(2);
end.
