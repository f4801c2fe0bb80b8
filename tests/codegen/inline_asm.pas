// Asm blocks come out as the instructions and data they name: every operand form the
// instruction writer prints reads back to the same text, local labels become the module's
// jump labels, data directives become data the GNU assembler accepts, and locals and
// parameters become frame references.
program inline_asm;

var
  g: LongInt;

procedure frame_user(p: LongInt);
var
  l: LongInt;
begin
  asm
    ldr r0, p
    str r0, l
  end;
end;

begin
  asm
    ldr r0, [r1, #4]!
    ldr r0, [r1], #-4
    ldr r0, [r1, r2, lsl #2]
    ldr r0, [r1, -r2]
    ldrb r0, [r1]
    stmfd sp!, {r4-r6, lr}
    ldmfd sp!, {r4-r6, lr}
    mov r0, r1, ror r2
    add r0, r1, r2, asr #3
    movs r0, r1, rrx
    mvf f0, f1
    addeq r0, r0, #255
    swi #0x900001
  .Lhere:
    bne .Lhere
    ldr r0, .Laddress
  .Laddress:
    .long g+8
    .word 513
    .byte 1, 255, 'z'
    .ascii "a\tb"
    .asciz "end"
    .single 0d2.5
    .double 0d1.0
    .tfloat 0d1.0
    .quad 12
    .p2align 3
  end;
  frame_user(1);
end.
// CHECK-LABEL: P$INLINE_ASM_FRAME_USER$LONGINT:
// CHECK: ldr r0,[r11, #-{{[0-9]+}}]
// CHECK-NEXT: str r0,[r11, #-{{[0-9]+}}]
// CHECK-LABEL: main:
// CHECK: ldr r0,[r1, #4]!
// CHECK-NEXT: ldr r0,[r1], #-4
// CHECK-NEXT: ldr r0,[r1, r2, lsl #2]
// CHECK-NEXT: ldr r0,[r1, -r2]
// CHECK-NEXT: ldrb r0,[r1]
// CHECK-NEXT: stmfd r13!,{r4,r5,r6,r14}
// CHECK-NEXT: ldmfd r13!,{r4,r5,r6,r14}
// CHECK-NEXT: mov r0,r1,ror r2
// CHECK-NEXT: add r0,r1,r2,asr #3
// CHECK-NEXT: movs r0,r1,rrx
// CHECK-NEXT: mvf f0,f1
// CHECK-NEXT: addeq r0,r0,#255
// CHECK-NEXT: swi #9437185
// CHECK-NEXT: [[HERE:.Lj[0-9]+]]:
// CHECK-NEXT: bne [[HERE]]
// CHECK-NEXT: ldr r0,[[ADDRESS:.Lj[0-9]+]]
// CHECK-NEXT: [[ADDRESS]]:
// CHECK-NEXT: .long U_P$INLINE_ASM_G+8
// CHECK-NEXT: .short 513
// CHECK-NEXT: .byte 1
// CHECK-NEXT: .byte 255
// CHECK-NEXT: .ascii "z"
// CHECK-NEXT: .ascii "a\011b"
// CHECK-NEXT: .ascii "end\000"
// CHECK-NEXT: .byte 0,0,32,64
// CHECK-NEXT: .byte 0,0,240,63,0,0,0,0
// CHECK-NEXT: .ascii "\000\000\000\000\000\000\000\200\377?"
// CHECK-NEXT: .byte 12,0,0,0,0,0,0,0
// CHECK-NEXT: .balign 8
