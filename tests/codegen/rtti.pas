// Type information of a unit: every type its interface names gets its full record and its
// initialisation table, the records a type refers to come before it, types of the system unit
// are referred to by name, and the implementation's types get only what they need (a managed
// record its initialisation table, an unused enumeration nothing).
unit rtti;

interface

type
  TColor = (Red, Green, Blue);
  TGreens = Green..Blue;
  TColors = set of TColor;
  TCounts = array[TColor] of Word;
  TNames = array of AnsiString;
  TPerson = record
    Age: Byte;
    Name: AnsiString;
    Tags: TNames;
  end;
  TNotify = procedure(Code: LongInt);

implementation

type
  TLocal = (L0, L1);
  TManaged = record S: AnsiString; end;

end.

// Enumeration: kind 3, name, ordinal kind of a 4-byte type, bounds, no base, member names.
// CHECK: .section .rodata
// CHECK-LABEL: {{^}}INIT_RTTI_TCOLOR:
// CHECK-NEXT: .byte 3,6
// CHECK-NEXT: .ascii "TColor"
// CHECK-NEXT: .balign 4
// CHECK-NEXT: .byte 5
// CHECK-NEXT: .balign 4
// CHECK-NEXT: .long 0,2,0
// CHECK-NEXT: .byte 3
// CHECK-NEXT: .ascii "Red"
// CHECK-NEXT: .byte 5
// CHECK-NEXT: .ascii "Green"
// CHECK-NEXT: .byte 4
// CHECK-NEXT: .ascii "Blue"
// CHECK-NEXT: .byte 0
// CHECK-LABEL: {{^}}RTTI_RTTI_TCOLOR:
// CHECK-NEXT: .byte 3,6

// A subrange names its base enumeration's record of the same kind.
// CHECK-LABEL: {{^}}INIT_RTTI_TGREENS:
// CHECK: .long 1,2
// CHECK-NEXT: .long INIT_RTTI_TCOLOR
// CHECK-NEXT: .byte 5
// CHECK-NEXT: .ascii "Green"
// CHECK-LABEL: {{^}}RTTI_RTTI_TGREENS:
// CHECK: .long RTTI_RTTI_TCOLOR

// CHECK-LABEL: {{^}}RTTI_RTTI_TCOLORS:
// CHECK-NEXT: .byte 5,7
// CHECK: .long RTTI_RTTI_TCOLOR

// Static array: element size and count, the element type of the system unit by name.
// CHECK-LABEL: {{^}}RTTI_RTTI_TCOUNTS:
// CHECK-NEXT: .byte 12,7
// CHECK-NEXT: .ascii "TCounts"
// CHECK-NEXT: .balign 4
// CHECK-NEXT: .long 2,3
// CHECK-NEXT: .long RTTI_SYSTEM_WORD

// Dynamic array: kind 21, no element count.
// CHECK-LABEL: {{^}}INIT_RTTI_TNAMES:
// CHECK-NEXT: .byte 21,6
// CHECK-NEXT: .ascii "TNames"
// CHECK-NEXT: .balign 4
// CHECK-NEXT: .long 4
// CHECK-NEXT: .long INIT_SYSTEM_ANSISTRING

// The initialisation table lists the managed fields only; the full record every field.
// CHECK-LABEL: {{^}}INIT_RTTI_TPERSON:
// CHECK-NEXT: .byte 13,7
// CHECK-NEXT: .ascii "TPerson"
// CHECK-NEXT: .balign 4
// CHECK-NEXT: .long 12,2
// CHECK-NEXT: .long INIT_SYSTEM_ANSISTRING
// CHECK-NEXT: .long 4
// CHECK-NEXT: .long INIT_RTTI_TNAMES
// CHECK-NEXT: .long 8
// CHECK-LABEL: {{^}}RTTI_RTTI_TPERSON:
// CHECK: .long 12,3
// CHECK-NEXT: .long RTTI_SYSTEM_BYTE
// CHECK-NEXT: .long 0
// CHECK-NEXT: .long RTTI_SYSTEM_ANSISTRING
// CHECK-NEXT: .long 4
// CHECK-NEXT: .long RTTI_RTTI_TNAMES
// CHECK-NEXT: .long 8

// CHECK-LABEL: {{^}}RTTI_RTTI_TNOTIFY:
// CHECK-NEXT: .byte 23,7
// CHECK-NEXT: .ascii "TNotify"

// CHECK-NOT: TLOCAL
// CHECK-LABEL: {{^}}INIT_RTTI_TMANAGED:
// CHECK-NEXT: .byte 13,8
// CHECK: .long 4,1
// CHECK-NEXT: .long INIT_SYSTEM_ANSISTRING
// CHECK-NOT: RTTI_RTTI_TMANAGED
// CHECK-NOT: TLOCAL
