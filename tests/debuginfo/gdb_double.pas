{ Debugged under qemu-arm: a breakpoint on a routine (by its name) whose Double parameter
  arrives in a floating-point register stops after the parameter is stored, on the first line
  of the body, so gdb prints the value passed. }
program gdb_double;

function twice(d: Double): Double;
begin
  twice := d * 2; // BREAK
end;

procedure scale(d: Double; var r: Double);
var
  k: LongInt;
begin
  k := 3;
  r := d * k;
end;

var
  x, y: Double;

begin
  x := twice(1.25);
  scale(x, y);
end.

// GDB: break TWICE
// GDB: break SCALE
// GDB: continue
// GDB: print d
// GDB: continue
// GDB: print d
// GDB: kill

// DWARF: Breakpoint 1 at {{.*}}: file gdb_double.pas, line [[BREAK]].
// DWARF: Breakpoint 1, TWICE (D=1.25) at gdb_double.pas:[[BREAK]]
// DWARF-NEXT: [[BREAK]]{{[[:space:]]+}}twice := d * 2;
// DWARF-NEXT: $1 = 1.25
// DWARF: Breakpoint 2, SCALE (D=2.5, {{.*}}) at gdb_double.pas:{{[0-9]+}}
// DWARF-NEXT: {{[0-9]+}}{{[[:space:]]+}}k := 3;
// DWARF-NEXT: $2 = 2.5

// STABS: Breakpoint 1, TWICE (D=1.25) at gdb_double.pas:[[BREAK]]
// STABS-NEXT: [[BREAK]]{{[[:space:]]+}}twice := d * 2;
// STABS-NEXT: $1 = 1.25
// STABS: Breakpoint 2, SCALE (D=2.5, {{.*}}) at gdb_double.pas:{{[0-9]+}}
// STABS-NEXT: {{[0-9]+}}{{[[:space:]]+}}k := 3;
// STABS-NEXT: $2 = 2.5
