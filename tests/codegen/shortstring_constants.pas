// String constants into a short string of declared length: each goes through the short-string
// copy helper with the target's High (5) and the constant, stored with its length byte; a
// character is stored at once as length byte and character in one halfword.
program shortstring_constants;
var
  s: string[5];
begin
  s := 'hello';
  s := 'a';
  s := 'ab';
end.
// CHECK-LABEL: PASCALMAIN:
// CHECK: ldr r2,[[HELLO:.Lj[0-9]+]]
// CHECK-NEXT: mov r1,#5
// CHECK-NEXT: ldr r0,[[S:.Lj[0-9]+]]
// CHECK-NEXT: bl zvk_shortstr_to_shortstr
// CHECK-NEXT: ldr r1,[[CHAR:.Lj[0-9]+]]
// CHECK-NEXT: ldr r0,[[S]]
// CHECK-NEXT: strh r1,[r0]
// CHECK-NEXT: ldr r2,[[AB:.Lj[0-9]+]]
// CHECK-NEXT: mov r1,#5
// CHECK-NEXT: ldr r0,[[S]]
// CHECK-NEXT: bl zvk_shortstr_to_shortstr
// CHECK: [[HELLO]]:
// CHECK-NEXT: .long [[LHELLO:.*]]
// CHECK: [[S]]:
// CHECK-NEXT: .long U_P$SHORTSTRING_CONSTANTS_S
// CHECK: [[CHAR]]:
// CHECK-NEXT: .long 24833
// CHECK: [[AB]]:
// CHECK-NEXT: .long [[LAB:.*]]
// CHECK: [[LHELLO]]:
// CHECK-NEXT: .ascii "\005hello\000"
// CHECK: [[LAB]]:
// CHECK-NEXT: .ascii "\002ab\000"
