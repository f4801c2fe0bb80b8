{ Strings: indexing, a concatenation into a short string, and WriteLn expanded into helper
  calls on the output file. }
program strings;
var
  s: string[40];
  t: ShortString;
  c: Char;
begin
  s := 'abc';
  c := s[2];
  t := s + c;
  writeln(s, 42);
end.
// CHECK: $main
// CHECK: symbol = s
// CHECK-NEXT: nil
// CHECK: (stringconstn
// CHECK: symbol = c
// CHECK: (vecn, resultdef = "Char"
// CHECK: symbol = t
// CHECK: (addn, resultdef = "ShortString"
// CHECK: (calln
// CHECK: proc = $zvk_get_output
// CHECK: proc = $zvk_write_text_shortstr
// CHECK: proc = $zvk_write_text_sint
// CHECK: proc = $zvk_writeln_end
