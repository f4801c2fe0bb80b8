@ Entry points of the run-time checks that generated code calls by name. Each takes the return
@ address (the place of the failed check) from lr and goes on in the system unit's Pascal code,
@ which reports the run-time error at that address; ZVK_IOCHECK and ZVK_STACKCHECK return
@ normally when there is nothing to report.
        .arch   armv4
        .fpu    fpa
        .text
        .align  2

@ A check that always fails with a fixed run-time error.
        .macro  fixed_error name, code
        .globl  \name
        .type   \name, %function
\name:
        mov     r0, #\code
        mov     r1, lr
        b       zvk_error_at
        .size   \name, .-\name
        .endm

        fixed_error ZVK_RANGEERROR, 201
        fixed_error ZVK_OVERFLOW, 215
        fixed_error ZVK_ABSTRACTERROR, 211

@ The error number comes in r0.
        .globl  ZVK_HANDLEERROR
        .type   ZVK_HANDLEERROR, %function
        .globl  ZVK_HANDLERROR
        .type   ZVK_HANDLERROR, %function
ZVK_HANDLEERROR:
ZVK_HANDLERROR:
        mov     r1, lr
        b       zvk_error_at
        .size   ZVK_HANDLEERROR, .-ZVK_HANDLEERROR
        .size   ZVK_HANDLERROR, .-ZVK_HANDLERROR

@ After an I/O routine under {$I+}: reports a pending I/O error.
        .globl  ZVK_IOCHECK
        .type   ZVK_IOCHECK, %function
ZVK_IOCHECK:
        mov     r0, lr
        b       zvk_iocheck_at
        .size   ZVK_IOCHECK, .-ZVK_IOCHECK

@ At routine entry under {$S+}: r0 holds the frame size the routine needs.
        .globl  ZVK_STACKCHECK
        .type   ZVK_STACKCHECK, %function
ZVK_STACKCHECK:
        mov     r1, sp
        mov     r2, lr
        b       zvk_stackcheck_at
        .size   ZVK_STACKCHECK, .-ZVK_STACKCHECK

@ A failed Assert: message, file name and line come in r0-r2 and are passed on; the address of
@ the assertion replaces the frame pointer in r3.
        .globl  ZVK_ASSERT
        .type   ZVK_ASSERT, %function
ZVK_ASSERT:
        mov     r3, lr
        b       zvk_assert_at
        .size   ZVK_ASSERT, .-ZVK_ASSERT
