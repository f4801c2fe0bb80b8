// OPTIONS: -Sx -O2
// A variable that a try block changes stays in memory even with register variables on: when an
// exception comes back through the set-jump frame the registers hold their values from the
// frame's start, while the finally part must see the last value.
{$mode zvk}
program try_variables;

// CHECK-LABEL: P$TRY_VARIABLES_COUNTED$LONGINT$$LONGINT:
// CHECK:      mov [[Z:r[0-9]+]],#0
// CHECK-NEXT: str [[Z]],[r11, #-[[K:[0-9]+]]]
// CHECK:      bl ZVK_SETJMP
// CHECK:      [[LOOP:.Lj[0-9]+]]:
// CHECK-NEXT: ldr [[R:r[0-9]+]],[r11, #-[[K]]]
// CHECK-NEXT: add [[R]],[[R]],#1
// CHECK-NEXT: str [[R]],[r11, #-[[K]]]
// CHECK:      bl ZVK_POPADDRSTACK
// CHECK-NEXT: sub [[A:r[0-9]+]],r11,#[[K]]
// CHECK-NEXT: ldr {{r[0-9]+}},[[[A]]]
function counted(n: longint): longint;
var k: longint;
begin
  k := 0;
  try
    while k < n do
      k := k + 1;
  finally
    counted := k;
  end;
end;

begin
  counted(3);
end.
