@ The run-time helpers of the operator programs: 32-bit division and remainder, 64-bit
@ multiplication, division and remainder, and 64-bit integers to double. Each follows the
@ helper convention of the generated calls: parameters in r0-r3 in source order (a 64-bit value
@ low word first), result in r0 (r0:r1 for 64 bits, f0 for a real); r0-r3, r12 and lr may change.
@ A zero divisor ends the program with exit code 200, the run-time error of a division by zero.

    .text
    .align 2

@ Unsigned r1 div r0 (r0 not 0): quotient in r2, remainder in r1. Changes r0, r3.
udivmod32:
    mov r2, #0
    mov r3, #1
1:  cmp r0, #0x80000000
    bhs 2f
    cmp r0, r1
    movlo r0, r0, lsl #1
    movlo r3, r3, lsl #1
    blo 1b
2:  cmp r1, r0
    subhs r1, r1, r0
    orrhs r2, r2, r3
    movs r3, r3, lsr #1
    mov r0, r0, lsr #1
    bne 2b
    mov pc, lr

division_by_zero:
    mov r0, #200
    swi 0x900001

@ function zvk_div_dword(n, z: LongWord): LongWord  (n the divisor, z the dividend)
    .global zvk_div_dword
zvk_div_dword:
    cmp r0, #0
    beq division_by_zero
    stmfd sp!, {lr}
    bl udivmod32
    mov r0, r2
    ldmfd sp!, {pc}

    .global zvk_mod_dword
zvk_mod_dword:
    cmp r0, #0
    beq division_by_zero
    stmfd sp!, {lr}
    bl udivmod32
    mov r0, r1
    ldmfd sp!, {pc}

@ The quotient truncates towards zero; its sign is the product of the operands' signs.
    .global zvk_div_longint
zvk_div_longint:
    cmp r0, #0
    beq division_by_zero
    stmfd sp!, {r4, lr}
    eor r4, r0, r1
    cmp r0, #0
    rsblt r0, r0, #0
    cmp r1, #0
    rsblt r1, r1, #0
    bl udivmod32
    mov r0, r2
    cmp r4, #0
    rsblt r0, r0, #0
    ldmfd sp!, {r4, pc}

@ The remainder has the sign of the dividend.
    .global zvk_mod_longint
zvk_mod_longint:
    cmp r0, #0
    beq division_by_zero
    stmfd sp!, {r4, lr}
    mov r4, r1
    cmp r0, #0
    rsblt r0, r0, #0
    cmp r1, #0
    rsblt r1, r1, #0
    bl udivmod32
    mov r0, r1
    cmp r4, #0
    rsblt r0, r0, #0
    ldmfd sp!, {r4, pc}

@ Unsigned r3:r2 div r1:r0 (not 0), bit by bit: quotient in r5:r4, remainder in r7:r6.
@ Changes r0-r3, r8.
udivmod64:
    mov r4, #0
    mov r5, #0
    mov r6, #0
    mov r7, #0
    mov r8, #64
1:  @ remainder := remainder shl 1 + top bit of the dividend; dividend shl 1
    movs r2, r2, lsl #1
    adcs r3, r3, r3
    adcs r6, r6, r6
    adc r7, r7, r7
    @ quotient shl 1
    adds r4, r4, r4
    adc r5, r5, r5
    @ remainder >= divisor: subtract, set the quotient bit
    cmp r7, r1
    cmpeq r6, r0
    blo 2f
    subs r6, r6, r0
    sbc r7, r7, r1
    orr r4, r4, #1
2:  subs r8, r8, #1
    bne 1b
    mov pc, lr

@ Makes r1:r0 its absolute value; the sign word stays in r12.
abs64_r0:
    mov r12, r1
    cmp r1, #0
    movge pc, lr
    rsbs r0, r0, #0
    rsc r1, r1, #0
    mov pc, lr

@ function zvk_div_qword(n, z: QWord): QWord  (n in r1:r0, z in r3:r2)
    .global zvk_div_qword
zvk_div_qword:
    orrs r12, r0, r1
    beq division_by_zero
    stmfd sp!, {r4-r8, lr}
    bl udivmod64
    mov r0, r4
    mov r1, r5
    ldmfd sp!, {r4-r8, pc}

    .global zvk_mod_qword
zvk_mod_qword:
    orrs r12, r0, r1
    beq division_by_zero
    stmfd sp!, {r4-r8, lr}
    bl udivmod64
    mov r0, r6
    mov r1, r7
    ldmfd sp!, {r4-r8, pc}

@ Signed 64-bit: the operands made absolute, the result's sign restored as for 32 bits.
    .global zvk_div_int64
zvk_div_int64:
    orrs r12, r0, r1
    beq division_by_zero
    stmfd sp!, {r4-r9, lr}
    bl abs64_r0
    eor r9, r12, r3
    mov r12, r0
    mov r0, r2
    mov r2, r12
    mov r12, r1
    mov r1, r3
    mov r3, r12
    bl abs64_r0
    @ back: divisor in r1:r0, dividend in r3:r2
    mov r12, r0
    mov r0, r2
    mov r2, r12
    mov r12, r1
    mov r1, r3
    mov r3, r12
    bl udivmod64
    mov r0, r4
    mov r1, r5
    cmp r9, #0
    bge 1f
    rsbs r0, r0, #0
    rsc r1, r1, #0
1:  ldmfd sp!, {r4-r9, pc}

    .global zvk_mod_int64
zvk_mod_int64:
    orrs r12, r0, r1
    beq division_by_zero
    stmfd sp!, {r4-r9, lr}
    mov r9, r3
    bl abs64_r0
    mov r12, r0
    mov r0, r2
    mov r2, r12
    mov r12, r1
    mov r1, r3
    mov r3, r12
    bl abs64_r0
    mov r12, r0
    mov r0, r2
    mov r2, r12
    mov r12, r1
    mov r1, r3
    mov r3, r12
    bl udivmod64
    mov r0, r6
    mov r1, r7
    cmp r9, #0
    bge 1f
    rsbs r0, r0, #0
    rsc r1, r1, #0
1:  ldmfd sp!, {r4-r9, pc}

@ function zvk_mul_int64(f1, f2: Int64; checkoverflow: Boolean): Int64: the low 64 bits of
@ the product (f1 in r1:r0, f2 in r3:r2; the check flag on the stack is not read).
    .global zvk_mul_int64
    .global zvk_mul_qword
zvk_mul_int64:
zvk_mul_qword:
    stmfd sp!, {r4, r5, lr}
    umull r4, r5, r0, r2
    mla r5, r0, r3, r5
    mla r5, r1, r2, r5
    mov r0, r4
    mov r1, r5
    ldmfd sp!, {r4, r5, pc}

@ function zvk_qword_to_double(q: QWord): Double (q in r1:r0, result in f0): high word times
@ 2^32 plus low word, each word converted as unsigned (FLT reads words as signed).
    .global zvk_qword_to_double
zvk_qword_to_double:
    ldfd f1, two_to_32
    fltd f0, r1
    cmp r1, #0
    adfltd f0, f0, f1
    mufd f0, f0, f1
    fltd f2, r0
    cmp r0, #0
    adfltd f2, f2, f1
    adfd f0, f0, f2
    mov pc, lr

@ function zvk_int64_to_double(i: Int64): Double: the high word is signed, the low one not.
    .global zvk_int64_to_double
zvk_int64_to_double:
    ldfd f1, two_to_32
    fltd f0, r1
    mufd f0, f0, f1
    fltd f2, r0
    cmp r0, #0
    adfltd f2, f2, f1
    adfd f0, f0, f2
    mov pc, lr

    .align 2
@ 2^32 as the FPA reads a double: the high word first.
two_to_32:
    .long 0x41f00000, 0
