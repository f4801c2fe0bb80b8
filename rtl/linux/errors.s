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

@ At routine entry under {$S+}, once the frame is made: r0 holds its size. Stack overflow (202)
@ when the frame reaches below zvk_stack_limit. Decided here, as the stack pointer may already
@ lie past the stack; sp + r0 is where it stood before the frame (modulo 2^32, also when making
@ the frame wrapped below address 0).
        .globl  ZVK_STACKCHECK
        .type   ZVK_STACKCHECK, %function
ZVK_STACKCHECK:
        add     r1, sp, r0
        ldr     r2, .Lstack_limit
        ldr     r2, [r2]
        @ The room above the limit, unsigned: below the limit is no room at all.
        subs    r3, r1, r2
        bcc     1f
        cmp     r3, r0
        movhs   pc, lr
        @ Reported from the stack as it was before the frame, which is still in the stack.
1:      mov     sp, r1
        mov     r0, #202
        mov     r1, lr
        b       zvk_error_at
        .align  2
.Lstack_limit:  .word zvk_stack_limit
        .size   ZVK_STACKCHECK, .-ZVK_STACKCHECK

@ A failed Assert: message, file name and line come in r0-r2 and are passed on; the address of
@ the assertion replaces the frame pointer in r3.
        .globl  ZVK_ASSERT
        .type   ZVK_ASSERT, %function
ZVK_ASSERT:
        mov     r3, lr
        b       zvk_assert_at
        .size   ZVK_ASSERT, .-ZVK_ASSERT

@ The lowest address a checked frame may reach, set by the system unit once it starts (0 until
@ then: nothing is checked).
        .bss
        .align  2
        .globl  zvk_stack_limit
        .type   zvk_stack_limit, %object
zvk_stack_limit:
        .space  4
        .size   zvk_stack_limit, 4
