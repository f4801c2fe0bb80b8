{ Debugged under qemu-arm: a breakpoint on a line of a routine whose parameters and locals are
  of each simple type stops there, and gdb prints them and record fields, a record passed by
  address included. With stabs the breakpoint stops on the same line. }
program gdb_locals;

type
  TPoint = record
    x, y: LongInt;
  end;

procedure probe(pb: Byte; ps: ShortInt; pw: Word; pi: SmallInt; pl: LongInt; pc: LongWord;
  pq: Int64; pbo: Boolean; pch: Char; pd: Double; const pt: TPoint);
var
  lb: Byte;
  li: LongInt;
  lq: Int64;
  lch: Char;
  lbo: Boolean;
  ld: Double;
  lp: TPoint;
begin
  lb := pb + 1;
  li := pl * 2;
  lq := pq - 1;
  lch := pch;
  lbo := not pbo;
  ld := pd * 2;
  lp := pt;
  lp.y := pt.x + 40; // BREAK
  li := li + lp.y;
end;

var
  origin: TPoint;

begin
  origin.x := 2;
  origin.y := 3;
  probe(200, -7, 60000, -1234, 100000, 4000000000, 5000000000, True, 'K', 1.5, origin);
end.

// GDB: break gdb_locals.pas:@BREAK@
// GDB: continue
// GDB: info line
// GDB: print pb
// GDB: print ps
// GDB: print pw
// GDB: print pi
// GDB: print pl
// GDB: print pc
// GDB: print pq
// GDB: print pbo
// GDB: print pch
// GDB: print pd
// GDB: print pt.y
// GDB: print lb
// GDB: print li
// GDB: print lq
// GDB: print lch
// GDB: print lbo
// GDB: print ld
// GDB: print lp.x
// GDB: print lp
// GDB: kill

// DWARF: Breakpoint 1 at {{.*}}: file gdb_locals.pas, line [[BREAK]].
// DWARF: Breakpoint 1, PROBE (PB=200, PS=-7, PW=60000, PI=-1234, PL=100000, PC=4000000000, PQ=5000000000, {{.*}}) at gdb_locals.pas:[[BREAK]]
// DWARF-NEXT: [[BREAK]]{{[[:space:]]+}}lp.y := pt.x + 40;
// DWARF-NEXT: Line [[BREAK]] of "gdb_locals.pas" starts at address
// DWARF-NEXT: $1 = 200
// DWARF-NEXT: $2 = -7
// DWARF-NEXT: $3 = 60000
// DWARF-NEXT: $4 = -1234
// DWARF-NEXT: $5 = 100000
// DWARF-NEXT: $6 = 4000000000
// DWARF-NEXT: $7 = 5000000000
// DWARF-NEXT: $8 = 1
// DWARF-NEXT: $9 = 75 'K'
// DWARF-NEXT: $10 = 1.5
// DWARF-NEXT: $11 = 3
// DWARF-NEXT: $12 = 201
// DWARF-NEXT: $13 = 200000
// DWARF-NEXT: $14 = 4999999999
// DWARF-NEXT: $15 = 75 'K'
// DWARF-NEXT: $16 = 0
// DWARF-NEXT: $17 = 3
// DWARF-NEXT: $18 = 2
// DWARF-NEXT: $19 = {X = 2, Y = 3}

// STABS: Breakpoint 1 at {{.*}}: file gdb_locals.pas, line [[BREAK]].
// STABS: Breakpoint 1, {{.*}} at gdb_locals.pas:[[BREAK]]
// STABS-NEXT: [[BREAK]]{{[[:space:]]+}}lp.y := pt.x + 40;
// STABS-NEXT: Line [[BREAK]] of "gdb_locals.pas" starts at address
