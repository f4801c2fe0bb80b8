// A string comparison is the helper's result compared with 0: the flags of that compare give
// the Boolean, with the condition of the string operator.
program ops_string_compare;

var
  s, t: ShortString;
  f: Boolean;

begin
  f := s = t;
  // CHECK: bl zvk_shortstr_compare
  // CHECK-NEXT: cmp r0,#0
  // CHECK-NEXT: moveq [[F:r[0-9]+]],#1
  // CHECK-NEXT: movne [[F]],#0
  f := s < t;
  // CHECK: bl zvk_shortstr_compare
  // CHECK-NEXT: cmp r0,#0
  // CHECK-NEXT: movlt [[F:r[0-9]+]],#1
  // CHECK-NEXT: movge [[F]],#0
end.
