@ A stand-in main program for the run-time check entry points of errors.s: it calls
@ ZVK_OVERFLOW, which must pass the error number 215 and the address the call returns to on
@ to the system unit's zvk_error_at. The stand-in zvk_error_at here exits with the error number
@ when the address is right and with 99 when it is not. ZVK_IOCHECK must first come back to
@ its caller when there is nothing to report.
        .arch   armv4
        .text
        .align  2
        .globl  PASCALMAIN
        .type   PASCALMAIN, %function
PASCALMAIN:
        bl      ZVK_IOCHECK
        ldr     r4, =1f
        bl      ZVK_OVERFLOW
1:      mov     r0, #98                 @ ZVK_OVERFLOW came back
        bl      zvk_sys_exit

        .globl  zvk_error_at
        .type   zvk_error_at, %function
zvk_error_at:
        cmp     r1, r4
        movne   r0, #99
        bl      zvk_sys_exit

@ Nothing to report: the Pascal routines return.
        .globl  zvk_iocheck_at
        .globl  zvk_assert_at
zvk_iocheck_at:
zvk_assert_at:
        mov     pc, lr
        .section .note.GNU-stack,"",%progbits
