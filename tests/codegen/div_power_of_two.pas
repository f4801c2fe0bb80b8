// OPTIONS: -OoPEEPHOLE
// With the peephole optimisations an unsigned division by a power of two is a logical shift
// and the remainder a mask; a signed one stays a helper call.
program div_power_of_two;

var
  u, r: Cardinal;
  a, b: LongInt;

begin
  r := u div 8;
  // CHECK: mov [[U:r[0-9]+]],[[U]],lsr #3
  r := u mod 8;
  // CHECK: and r{{[0-9]+}},r{{[0-9]+}},#7
  b := a div 8;
  // CHECK: mov r0,#8
  // CHECK-NEXT: bl zvk_div_longint
end.
