// Asm blocks in the main program: a system call writing text kept in the block, shifted
// operands, conditional execution, a counted loop over local labels, a register list saved and
// restored around it, results stored into Pascal globals through literal words, and calls of
// Pascal routines.
program inline_asm_blocks;

procedure put_int(i: LongInt); external name 'put_int';
procedure put_line; external name 'put_line';

var
  shifted, larger, sum, kept: LongInt;

begin
  // write(1, text, 7) through the old-ABI system call.
  asm
    mov r0, #1
    ldr r1, .Ltext_address
    mov r2, #7
    swi #0x900004
    b .Lafter_text
  .Ltext_address:
    .long .Ltext
  .Ltext:
    .ascii "asm ok\n"
    .balign 4
  .Lafter_text:
  end;

  // (5 << 3) + (5 >> 1) = 42
  asm
    mov r1, #5
    mov r0, r1, lsl #3
    add r0, r0, r1, lsr #1
    ldr r2, .Lshifted
    str r0, [r2]
    b .Ldone
  .Lshifted:
    .long shifted
  .Ldone:
  end;
  put_int(shifted); put_line;

  // The larger of 17 and 9 by a conditional move.
  asm
    mov r0, #17
    mov r1, #9
    cmp r0, r1
    movlt r0, r1
    ldr r2, .Llarger
    str r0, [r2]
    b .Lend
  .Llarger:
    .long larger
  .Lend:
  end;
  put_int(larger); put_line;

  // 1 + 2 + ... + 10 in a loop, with r4-r6 saved and restored around it.
  asm
    mov r4, #111
    stmfd sp!, {r4-r6, lr}
    mov r4, #10
    mov r5, #0
  .Lloop:
    add r5, r5, r4
    subs r4, r4, #1
    bne .Lloop
    ldr r6, .Lsum
    str r5, [r6]
    ldmfd sp!, {r4-r6, lr}
    ldr r6, .Lkept
    str r4, [r6]
    b .Lout
  .Lsum:
    .long sum
  .Lkept:
    .long kept
  .Lout:
  end ['r4', 'r5', 'r6'];
  put_int(sum); put_line;
  put_int(kept); put_line;

  // Pascal routines called from the block by name.
  asm
    mov r0, #7
    bl put_int
    bl put_line
  end;
end.
