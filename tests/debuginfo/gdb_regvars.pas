// OPTIONS: -O2
{ Debugged under qemu-arm with the optimiser on: register variables and parameters, a var
  parameter whose address is in a register among them, print their values. }
program gdb_regvars;

procedure bump(var a: LongInt; n: LongInt);
var
  k: LongInt;
begin
  for k := 1 to n do
    a := a + k; // BREAK
end;

var
  x: LongInt;

begin
  x := 40;
  bump(x, 3);
end.

// GDB: break gdb_regvars.pas:@BREAK@
// GDB: continue
// GDB: print n
// GDB: print k
// GDB: print a
// GDB: continue
// GDB: print k
// GDB: print a
// GDB: kill

// DWARF: Breakpoint 1 at {{.*}}: file gdb_regvars.pas, line [[BREAK]].
// DWARF: Breakpoint 1, BUMP ({{.*}}) at gdb_regvars.pas:[[BREAK]]
// DWARF-NEXT: [[BREAK]]{{[[:space:]]+}}a := a + k;
// DWARF-NEXT: $1 = 3
// DWARF-NEXT: $2 = 1
// DWARF-NEXT: $3 = 40
// DWARF: Breakpoint 1, BUMP ({{.*}}) at gdb_regvars.pas:[[BREAK]]
// DWARF: $4 = 2
// DWARF-NEXT: $5 = 41

// STABS: Breakpoint 1 at {{.*}}: file gdb_regvars.pas, line [[BREAK]].
// STABS: Breakpoint 1, {{.*}} at gdb_regvars.pas:[[BREAK]]
// STABS-NEXT: [[BREAK]]{{[[:space:]]+}}a := a + k;
