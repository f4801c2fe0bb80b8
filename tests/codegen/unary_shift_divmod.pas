// Unary minus as RSB from 0, div and mod as run-time helper calls (divisor in r0, dividend in
// r1, signed or unsigned by the operands), shifts with a constant count taken modulo 32 or a
// register count, and not as MVN, masked to the operand's size.
program unary_shift_divmod;

var
  a, b, r: LongInt;
  u, v: Cardinal;
  x: Byte;

begin
  r := -a;
  // CHECK: rsb [[A:r[0-9]+]],[[A]],#0
  r := a div b;
  // CHECK: ldr r1,[r{{[0-9]+}}]
  // CHECK: ldr r0,[r{{[0-9]+}}]
  // CHECK-NEXT: bl zvk_div_longint
  r := a mod b;
  // CHECK: bl zvk_mod_longint
  u := u div v;
  // CHECK: bl zvk_div_dword
  u := u mod v;
  // CHECK: bl zvk_mod_dword
  u := u div 8;
  // CHECK: mov r0,#8
  // CHECK-NEXT: bl zvk_div_dword
  u := u mod 8;
  // CHECK: mov r0,#8
  // CHECK-NEXT: bl zvk_mod_dword
  r := a div 7;
  // CHECK: mov r0,#7
  // CHECK-NEXT: bl zvk_div_longint
  r := a shl 3;
  // CHECK: mov [[A:r[0-9]+]],[[A]],lsl #3
  r := a shr b;
  // A logical shift by the count's register.
  // CHECK: mov [[A:r[0-9]+]],[[A]],lsr r{{[0-9]+}}
  r := a shl 33;
  // CHECK: mov [[A:r[0-9]+]],[[A]],lsl #1
  r := not a;
  // CHECK: mvn [[A:r[0-9]+]],[[A]]
  x := not x;
  // CHECK: ldrb [[X:r[0-9]+]],
  // CHECK-NEXT: mvn [[X]],[[X]]
  // CHECK-NEXT: and [[X]],[[X]],#255
end.
