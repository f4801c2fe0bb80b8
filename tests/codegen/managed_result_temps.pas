// A managed function result whose value is not stored goes into a typed temp: the temp is nil
// from the routine's entry on (it is released before each use) and is released at its end.
program managed_result_temps;
var
  s: AnsiString;

function Make: AnsiString;
begin
  Make := s;
end;

procedure Use;
begin
  Make;
end;

begin
  Use;
end.
// CHECK-LABEL: P$MANAGED_RESULT_TEMPS_USE:
// CHECK: sub r13,r13,#{{[0-9]+}}
// CHECK-NEXT: mov [[ZERO:r[0-9]+]],#0
// CHECK-NEXT: str [[ZERO]],[r11, #-[[TEMP:[0-9]+]]]
// CHECK: bl ZVK_PUSHEXCEPTADDR
// CHECK: sub r0,r11,#[[TEMP]]
// CHECK-NEXT: bl ZVK_ANSISTR_DECR_REF
// CHECK: bl P$MANAGED_RESULT_TEMPS_MAKE$$ANSISTRING
// CHECK: bl ZVK_POPADDRSTACK
// CHECK-NEXT: sub r0,r11,#[[TEMP]]
// CHECK-NEXT: bl ZVK_ANSISTR_DECR_REF
// CHECK: .size P$MANAGED_RESULT_TEMPS_USE
