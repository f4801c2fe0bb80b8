// OPTIONS: -gw
{$mode objzvk}
{ A type entry for every simple, enumeration, subrange, array, record, pointer, set, string,
  object and class type, each checked by its attributes in the DWARF dump. The tests' system
  unit has no TObject: the class has no ancestor and no VMT field, as the code generator
  lays it out. }
program types_all;

type
  TColour = (red, green, blue);
  TRange = 3..9;
  TVector = array[1..4] of SmallInt;
  TPoint = record
    x, y: LongInt;
  end;
  PPoint = ^TPoint;
  TColours = set of TColour;
  TName = string[15];
  TCounter = object
    count: LongInt;
  end;
  TThing = class
    size: Word;
  end;

var
  b: Byte;
  si: ShortInt;
  w: Word;
  sm: SmallInt;
  lw: LongWord;
  li: LongInt;
  i64: Int64;
  q: QWord;
  bo: Boolean;
  ch: Char;
  wc: WideChar;
  sg: Single;
  db: Double;
  col: TColour;
  rng: TRange;
  vec: TVector;
  pt: TPoint;
  pp: PPoint;
  cset: TColours;
  name: TName;
  cnt: TCounter;
  th: TThing;
  ansi: AnsiString;

begin
  b := 1;
end.

// The source lies in the current directory: the compilation directory is that directory,
// written in full.
// CHECK:      DW_TAG_compile_unit
// CHECK:        DW_AT_comp_dir ("[[COMP_DIR]]/")

// Global variables are external and located by address.
// CHECK:      DW_TAG_variable
// CHECK-NEXT:   DW_AT_name ("B")
// CHECK-NEXT:   DW_AT_external (0x01)
// CHECK-NEXT:   DW_AT_location (DW_OP_addr 0x0)
// CHECK-NEXT:   DW_AT_type ({{.*}} "BYTE")
// CHECK:        DW_AT_name ("ANSI")
// CHECK:        DW_AT_type ({{.*}} "Char *")

// CHECK:      DW_TAG_base_type
// CHECK-NEXT:   DW_AT_name ("BYTE")
// CHECK-NEXT:   DW_AT_encoding (DW_ATE_unsigned)
// CHECK-NEXT:   DW_AT_byte_size (0x01)
// CHECK:      DW_TAG_base_type
// CHECK-NEXT:   DW_AT_name ("SHORTINT")
// CHECK-NEXT:   DW_AT_encoding (DW_ATE_signed)
// CHECK-NEXT:   DW_AT_byte_size (0x01)
// CHECK:        DW_AT_name ("WORD")
// CHECK-NEXT:   DW_AT_encoding (DW_ATE_unsigned)
// CHECK-NEXT:   DW_AT_byte_size (0x02)
// CHECK:        DW_AT_name ("SMALLINT")
// CHECK-NEXT:   DW_AT_encoding (DW_ATE_signed)
// CHECK-NEXT:   DW_AT_byte_size (0x02)
// CHECK:        DW_AT_name ("LONGWORD")
// CHECK-NEXT:   DW_AT_encoding (DW_ATE_unsigned)
// CHECK-NEXT:   DW_AT_byte_size (0x04)
// CHECK:        DW_AT_name ("LONGINT")
// CHECK-NEXT:   DW_AT_encoding (DW_ATE_signed)
// CHECK-NEXT:   DW_AT_byte_size (0x04)
// CHECK:        DW_AT_name ("QWord")
// CHECK-NEXT:   DW_AT_encoding (DW_ATE_unsigned)
// CHECK-NEXT:   DW_AT_byte_size (0x08)
// CHECK:        DW_AT_name ("Int64")
// CHECK-NEXT:   DW_AT_encoding (DW_ATE_signed)
// CHECK-NEXT:   DW_AT_byte_size (0x08)
// CHECK:        DW_AT_name ("Boolean")
// CHECK-NEXT:   DW_AT_encoding (DW_ATE_unsigned_char)
// CHECK-NEXT:   DW_AT_byte_size (0x01)
// CHECK:        DW_AT_name ("Char")
// CHECK-NEXT:   DW_AT_encoding (DW_ATE_unsigned_char)
// CHECK-NEXT:   DW_AT_byte_size (0x01)
// CHECK:        DW_AT_name ("WideChar")
// CHECK-NEXT:   DW_AT_encoding (DW_ATE_unsigned_char)
// CHECK-NEXT:   DW_AT_byte_size (0x02)
// The ansi string is a pointer to its characters.
// CHECK:      DW_TAG_pointer_type
// CHECK-NEXT:   DW_AT_type ({{.*}} "Char")
// CHECK:        DW_AT_name ("SINGLE")
// CHECK-NEXT:   DW_AT_encoding (DW_ATE_float)
// CHECK-NEXT:   DW_AT_byte_size (0x04)
// CHECK:        DW_AT_name ("DOUBLE")
// CHECK-NEXT:   DW_AT_encoding (DW_ATE_float)
// CHECK-NEXT:   DW_AT_byte_size (0x08)

// CHECK:      DW_TAG_enumeration_type
// CHECK-NEXT:   DW_AT_name ("TCOLOUR")
// CHECK-NEXT:   DW_AT_byte_size (0x04)
// CHECK:        DW_TAG_enumerator
// CHECK-NEXT:     DW_AT_name ("RED")
// CHECK-NEXT:     DW_AT_const_value (0x00000000)
// CHECK:          DW_AT_name ("GREEN")
// CHECK-NEXT:     DW_AT_const_value (0x00000001)
// CHECK:          DW_AT_name ("BLUE")
// CHECK-NEXT:     DW_AT_const_value (0x00000002)
// CHECK:        NULL

// A subrange is a base type of its storage size.
// CHECK:      DW_TAG_base_type
// CHECK-NEXT:   DW_AT_name ("TRANGE")
// CHECK-NEXT:   DW_AT_encoding (DW_ATE_signed)
// CHECK-NEXT:   DW_AT_byte_size (0x01)

// CHECK:      DW_TAG_array_type
// CHECK-NEXT:   DW_AT_name ("TVECTOR")
// CHECK-NEXT:   DW_AT_byte_size (8)
// CHECK-NEXT:   DW_AT_bit_stride (16)
// CHECK-NEXT:   DW_AT_type ({{.*}} "SMALLINT")
// CHECK:        DW_TAG_subrange_type
// CHECK-NEXT:     DW_AT_lower_bound (1)
// CHECK-NEXT:     DW_AT_upper_bound (4)

// CHECK:      DW_TAG_structure_type
// CHECK-NEXT:   DW_AT_name ("TPOINT")
// CHECK-NEXT:   DW_AT_byte_size (8)
// CHECK:        DW_TAG_member
// CHECK-NEXT:     DW_AT_name ("X")
// CHECK-NEXT:     DW_AT_data_member_location (DW_OP_plus_uconst 0x0)
// CHECK-NEXT:     DW_AT_type ({{.*}} "LONGINT")
// CHECK:        DW_TAG_member
// CHECK-NEXT:     DW_AT_name ("Y")
// CHECK-NEXT:     DW_AT_data_member_location (DW_OP_plus_uconst 0x4)
// CHECK-NEXT:     DW_AT_type ({{.*}} "LONGINT")

// CHECK:      DW_TAG_pointer_type
// CHECK-NEXT:   DW_AT_type ({{.*}} "TPOINT")

// CHECK:      DW_TAG_base_type
// CHECK-NEXT:   DW_AT_name ("TCOLOURS")
// CHECK-NEXT:   DW_AT_encoding (DW_ATE_unsigned)
// CHECK-NEXT:   DW_AT_byte_size (0x0004)

// A short string has its own size and its characters 0..15.
// CHECK:      DW_TAG_structure_type
// CHECK-NEXT:   DW_AT_name ("ShortString")
// CHECK-NEXT:   DW_AT_byte_size (16)
// CHECK:        DW_TAG_member
// CHECK-NEXT:     DW_AT_name ("Length")
// CHECK-NEXT:     DW_AT_data_member_location (DW_OP_plus_uconst 0x0)
// CHECK-NEXT:     DW_AT_type ({{.*}} "BYTE")
// CHECK:        DW_TAG_member
// CHECK-NEXT:     DW_AT_name ("Data")
// CHECK-NEXT:     DW_AT_data_member_location (DW_OP_plus_uconst 0x1)
// CHECK:      DW_TAG_array_type
// CHECK-NEXT:   DW_AT_byte_size (16)
// CHECK-NEXT:   DW_AT_bit_stride (8)
// CHECK-NEXT:   DW_AT_type ({{.*}} "Char")
// CHECK:        DW_TAG_subrange_type
// CHECK-NEXT:     DW_AT_lower_bound (0)
// CHECK-NEXT:     DW_AT_upper_bound (15)

// CHECK:      DW_TAG_structure_type
// CHECK-NEXT:   DW_AT_name ("TCOUNTER")
// CHECK-NEXT:   DW_AT_byte_size (4)
// CHECK:        DW_TAG_member
// CHECK-NEXT:     DW_AT_name ("COUNT")
// CHECK-NEXT:     DW_AT_data_member_location (DW_OP_plus_uconst 0x0)

// A class value is a pointer to the instance's structure.
// CHECK:      DW_TAG_pointer_type
// CHECK-NEXT:   DW_AT_type ({{.*}} "TTHING")
// CHECK:      DW_TAG_structure_type
// CHECK-NEXT:   DW_AT_name ("TTHING")
// CHECK-NEXT:   DW_AT_byte_size (4)
// CHECK:        DW_TAG_member
// CHECK-NEXT:     DW_AT_name ("SIZE")
// CHECK-NEXT:     DW_AT_data_member_location (DW_OP_plus_uconst 0x0)
// CHECK-NEXT:     DW_AT_type ({{.*}} "WORD")
