{ Debugged under qemu-arm: gdb reads back the values and the types of global variables of an
  integer, an enumeration, a record with fields, a short string, a pointer to a record and an
  array, as the debug information describes them. }
program gdb_types;

type
  TColour = (red, green, blue);
  TPoint = record
    x: LongInt;
    y: SmallInt;
  end;
  PPoint = ^TPoint;
  TName = string[7];
  TRow = array[2..4] of Word;

var
  count: LongInt;
  colour: TColour;
  pt: TPoint;
  name: TName;
  ppt: PPoint;
  row: TRow;

procedure fill;
begin
  count := -123456;
  colour := blue;
  pt.x := 70000;
  pt.y := -9;
  { Byte by byte: the tests' system unit has no string assignment. }
  name[0] := #3;
  name[1] := 'g';
  name[2] := 'd';
  name[3] := 'b';
  ppt := @pt;
  row[2] := 5;
  row[3] := 65535;
  row[4] := 7;
end;

begin
  fill;
  count := count + 1; // BREAK
end.

// GDB: break gdb_types.pas:@BREAK@
// GDB: continue
// GDB: print count
// GDB: ptype count
// GDB: print colour
// GDB: ptype colour
// GDB: print pt
// GDB: ptype pt
// GDB: print name
// GDB: print ppt^.y
// GDB: print ppt^
// GDB: ptype ppt
// GDB: print row
// GDB: ptype row
// GDB: kill

// Both formats: the values and the types as declared, enumeration values and record fields by
// name, the array with its own bounds, the record reached through the pointer.
// DWARF: Breakpoint 1, main () at gdb_types.pas:[[BREAK]]
// DWARF-NEXT: [[BREAK]]{{[[:space:]]+}}count := count + 1;
// DWARF-NEXT: $1 = -123456
// DWARF-NEXT: type = LONGINT
// DWARF-NEXT: $2 = BLUE
// DWARF-NEXT: type = TCOLOUR = (RED, GREEN, BLUE)
// DWARF-NEXT: $3 = {X = 70000, Y = -9}
// DWARF-NEXT: type = TPOINT = record
// DWARF-NEXT:   X : LONGINT;
// DWARF-NEXT:   Y : SMALLINT;
// DWARF-NEXT: end
// A short string is the structure of its length and its characters.
// DWARF-NEXT: $4 = {Length = 3, Data = 'gdb'{{(#0)*}}}
// DWARF-NEXT: $5 = -9
// DWARF-NEXT: $6 = {X = 70000, Y = -9}
// DWARF-NEXT: type = ^TPOINT = record
// DWARF-NEXT:   X : LONGINT;
// DWARF-NEXT:   Y : SMALLINT;
// DWARF-NEXT: end
// DWARF-NEXT: $7 = {5, 65535, 7}
// DWARF-NEXT: type = array [2..4] of WORD

// STABS: Breakpoint 1, main () at gdb_types.pas:[[BREAK]]
// STABS-NEXT: [[BREAK]]{{[[:space:]]+}}count := count + 1;
// STABS-NEXT: $1 = -123456
// STABS-NEXT: type = LONGINT
// STABS-NEXT: $2 = BLUE
// STABS-NEXT: type = TCOLOUR = (RED, GREEN, BLUE)
// STABS-NEXT: $3 = {X = 70000, Y = -9}
// STABS-NEXT: type = TPOINT = record
// STABS-NEXT:   X : LONGINT;
// STABS-NEXT:   Y : SMALLINT;
// STABS-NEXT: end
// A short string is shown as its text.
// STABS-NEXT: $4 = 'gdb'
// STABS-NEXT: $5 = -9
// STABS-NEXT: $6 = {X = 70000, Y = -9}
// STABS-NEXT: type = ^TPOINT = record
// STABS-NEXT:   X : LONGINT;
// STABS-NEXT:   Y : SMALLINT;
// STABS-NEXT: end
// STABS-NEXT: $7 = {5, 65535, 7}
// STABS-NEXT: type = array [2..4] of WORD
