// Real operators on the FPA: the four operations with the precision of the result, CMF for
// equality and CMFE for order, negation as 0 - x, and a double constant in the routine's
// literal pool with its words in the FPA's order (high word first).
program ops_real;

var
  a, b, c: Double;
  s, t: Single;
  f: Boolean;

begin
  c := a + b;
  // CHECK: adfd f{{[0-7]}},f{{[0-7]}},f{{[0-7]}}
  c := a - b;
  // CHECK: ldfd [[A:f[0-7]]],
  // CHECK: ldfd [[B:f[0-7]]],
  // CHECK-NEXT: sufd f{{[0-7]}},[[A]],[[B]]
  c := a * b;
  // CHECK: mufd
  c := a / b;
  // CHECK: ldfd [[A:f[0-7]]],
  // CHECK: ldfd [[B:f[0-7]]],
  // CHECK-NEXT: dvfd f{{[0-7]}},[[A]],[[B]]
  s := s + t;
  // CHECK: adfs
  // CHECK: stfs
  f := a < b;
  // Less than is N alone: an unordered result sets V, which LT would take for less.
  // CHECK: cmfe f{{[0-7]}},f{{[0-7]}}
  // CHECK-NEXT: movmi
  f := a = b;
  // CHECK: cmf f{{[0-7]}},f{{[0-7]}}
  // CHECK-NEXT: moveq
  c := -a;
  // CHECK: rsfd [[R:f[0-7]]],[[R]],#0
  // CHECK-NEXT: ldr
  // CHECK-NEXT: stfd [[R]],
  c := 1.5;
  // CHECK-NEXT: ldr r{{[0-9]+}},[[L:.Lj[0-9]+]]
  // CHECK-NEXT: ldr r{{[0-9]+}},[[L]]+4
end.
// CHECK: [[L]]:
// CHECK-NEXT: .byte 0,0,248,63,0,0,0,0
