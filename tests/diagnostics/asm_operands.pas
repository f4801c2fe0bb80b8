{ OPTIONS: -vn-h- }
{ Inline assembler operands and instructions: each bad line gives its message, and the block
  goes on to the next line. }
program asm_operands;
var
  G: LongInt;
begin
  asm
    mov r0, r1 r2             // { E:7049 }
    mov r0,                   // { E:7049 }
    ldr r0, [r1, #4           // { E:7014 }
    ldr r0, [#4]              // { E:7014 }
    mov r0, r1, r2            // { E:7099 }
    ldm #4, {r1}              // { E:7021 }
    mov r0, #G                // { E:7009 }
    ldr r0, G [r1]            // { E:7014 }
    mov r0, r1
  end;
end.
