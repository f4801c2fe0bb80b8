{ OPTIONS: -vn-h- }
{ Inline assembler data, alignment and section directives and local labels; a label used and
  never defined is reported at the end of its block. }
program asm_directives;
var
  G: LongInt;
begin
  asm
    b .Lover
    .byte 300                 // { E:7034 }
    .long 'ab'                // { E:7073 }
    .long )                   // { E:7050 }
    .ascii 1                  // { E:7051 }
    .single x                 // { E:7068 }
    .foo                      // { E:7076 E:7053 E:7047 }
    .balign G                 // { E:7013 }
  .L1:
  .L1:                        // { E:7060 }
  .Lover:
    b .L2
  end;                        { E:7062 }
end.
