{ OPTIONS: -vn-h- }
{ Inline assembler constant expressions: what cannot be a constant, or does not fit. }
program asm_expressions;
const
  SEVEN = 7;
type
  TR = record a: Word; b: LongInt; end;
var
  G: LongInt;
begin
  asm
    mov r0, #SEVEN*2
    mov r0, #'ABCDE'          // { E:7022 }
    mov r0, #TYPE             // { E:7006 }
    mov r0, #NOSUCH           // { E:5004 }
    mov r0, #$                // { E:7078 }
    mov r0, #1 ]              // { E:7012 }
    mov r0, #2*$G             // { E:7011 }
    mov r0, #TYPE SEVEN       // { E:7069 }
    mov r0, #8/0              // { E:7025 }
    mov r0, #TR.B
  end;
end.
