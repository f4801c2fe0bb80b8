// OPTIONS: -gw3
{$mode objzvk}
{ A generic gets no entry and nothing refers to one (a reference would be an undefined symbol
  when the program links); its specialisation is described as any class is. }
program types_generic;

type
  generic TBox<T> = class
    item: T;
  end;
  TWordBox = specialize TBox<Word>;

var
  box: TWordBox;

begin
  box := nil;
end.

// CHECK:      DW_TAG_compile_unit
// CHECK-NOT:    "TBox"
// CHECK:      DW_TAG_typedef
// CHECK-NEXT:   DW_AT_name ("TWordBox")
// CHECK-NEXT:   DW_AT_type ({{0x[0-9a-f]+}} "TWordBox")
// CHECK:      DW_TAG_class_type
// CHECK-NEXT:   DW_AT_name ("TWordBox")
// CHECK:        DW_AT_name ("item")
// CHECK-NOT:    "TBox"
