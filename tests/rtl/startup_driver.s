@ A stand-in main program for the start-up test: writes every argument after the program name
@ on its own line, checks that the environment vector follows the arguments and that the saved
@ stack top lies above the stack, and exits with the argument count as its code (98 or 99 when
@ a check fails). This shows that _start saved argc, argv, envp and the stack top, and that the
@ system-call routines follow the compiler's calling convention.
        .arch   armv4
        .text
        .align  2
        .globl  PASCALMAIN
        .type   PASCALMAIN, %function
PASCALMAIN:
        stmfd   sp!, {r4, r5, r6, lr}
        ldr     r4, =zvk_argv
        ldr     r4, [r4]
        add     r4, r4, #4              @ skip the program name
1:      ldr     r5, [r4], #4
        cmp     r5, #0
        beq     2f
        mov     r6, #0                  @ strlen
3:      ldrb    r0, [r5, r6]
        cmp     r0, #0
        addne   r6, r6, #1
        bne     3b
        mov     r0, #1
        mov     r1, r5
        mov     r2, r6
        bl      zvk_sys_write
        mov     r0, #1
        ldr     r1, =newline
        mov     r2, #1
        bl      zvk_sys_write
        b       1b
2:      @ envp must follow argv's terminating nil
        ldr     r0, =zvk_envp
        ldr     r0, [r0]
        cmp     r0, r4
        movne   r0, #99
        bne     4f
        @ the saved stack top must lie above the current stack pointer
        ldr     r0, =zvk_stack_top
        ldr     r0, [r0]
        cmp     r0, sp
        movls   r0, #98
        bls     4f
        ldr     r0, =zvk_argc
        ldr     r0, [r0]
4:      bl      zvk_sys_exit
        ldmfd   sp!, {r4, r5, r6, pc}
        .size   PASCALMAIN, .-PASCALMAIN
        .data
newline: .ascii "\n"
        .section .note.GNU-stack,"",%progbits
