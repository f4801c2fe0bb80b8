{ OPTIONS: -vn-h- }
{ Inline assembler references to Pascal symbols: locals of an enclosing routine, names that do
  not exist, and the hidden names of a routine that has none of them. }
program asm_symbols;
var
  G: LongInt;

procedure outer;
var
  L: LongInt;

  procedure inner;
  var
    own: LongInt;
  begin
    asm
      ldr r0, own
      ldr r0, G
      ldr r0, L               // { E:7015 }
    end;
  end;

begin
  L := 0;
  inner;
  asm
    ldr r0, L
    ldr r0, NOSUCH            // { E:5004 }
    mov r0, __SELF            // { E:7041 }
    mov r0, __OLDEBP          // { E:7042 }
  end;
end;

begin
  outer;
end.
