@ The exception frames' machine half: the set-jump and long-jump pair over the system unit's
@ JMP_BUF, and the address stack of registered frames that generated code pushes and pops
@ around every protected block. Raising and catching live in the system unit (except.inc).
        .arch   armv4
        @ Generated code keeps values in the floating-point unit's registers, so they are saved;
        @ assembled with zvk_no_fpu set (Windows CE, GBA and NDS, whose code emulates floating point and whose
        @ processors have no such unit) their words stay unused.
        .ifndef zvk_no_fpu
        .set    zvk_no_fpu, 0
        .endif
        .if     !zvk_no_fpu
        .fpu    fpa
        .endif
        .text
        .align  2

@ JMP_BUF: r4-r11 at 0, sp at 32, lr at 36, the callee-saved FPA registers f4-f7 at 40 (48
@ bytes in the store-multiple format); 88 bytes in all, the size of the system unit's type.
        .equ    JB_SP, 32
        .equ    JB_LR, 36
        .equ    JB_FPA, 40

@ r0: the jump buffer. Returns 0 now, and the long jump's value when a raise comes back here.
        .globl  ZVK_SETJMP
        .type   ZVK_SETJMP, %function
ZVK_SETJMP:
        stmia   r0, {r4-r11}
        str     sp, [r0, #JB_SP]
        str     lr, [r0, #JB_LR]
        .if     !zvk_no_fpu
        add     r1, r0, #JB_FPA
        sfm     f4, 4, [r1]
        .endif
        mov     r0, #0
        mov     pc, lr
        .size   ZVK_SETJMP, .-ZVK_SETJMP

@ r0: the jump buffer, r1: the value ZVK_SETJMP returns again; 0 would read as "no exception",
@ so it becomes 1. Never returns.
        .globl  ZVK_LONGJMP
        .type   ZVK_LONGJMP, %function
ZVK_LONGJMP:
        .if     !zvk_no_fpu
        add     r2, r0, #JB_FPA
        lfm     f4, 4, [r2]
        .endif
        ldmia   r0, {r4-r11}
        ldr     sp, [r0, #JB_SP]
        ldr     lr, [r0, #JB_LR]
        movs    r0, r1
        moveq   r0, #1
        mov     pc, lr
        .size   ZVK_LONGJMP, .-ZVK_LONGJMP

@ r0: the frame type, r1: the jump buffer, r2: the caller's 12-byte environment buffer, which
@ becomes the frame record: the next outer frame at 0, the jump buffer at 4, the type at 8.
@ Returns the jump buffer for ZVK_SETJMP.
        .globl  ZVK_PUSHEXCEPTADDR
        .type   ZVK_PUSHEXCEPTADDR, %function
ZVK_PUSHEXCEPTADDR:
        ldr     r3, =zvk_except_frames
        ldr     ip, [r3]
        str     ip, [r2]
        str     r1, [r2, #4]
        str     r0, [r2, #8]
        str     r2, [r3]
        mov     r0, r1
        mov     pc, lr
        .size   ZVK_PUSHEXCEPTADDR, .-ZVK_PUSHEXCEPTADDR

@ Removes the innermost frame; with none registered there is nothing to remove.
        .globl  ZVK_POPADDRSTACK
        .type   ZVK_POPADDRSTACK, %function
ZVK_POPADDRSTACK:
        ldr     r3, =zvk_except_frames
        ldr     r0, [r3]
        cmp     r0, #0
        ldrne   r0, [r0]
        strne   r0, [r3]
        mov     pc, lr
        .size   ZVK_POPADDRSTACK, .-ZVK_POPADDRSTACK

@ The innermost registered frame, nil when no protected block is active.
        .bss
        .align  2
        .globl  zvk_except_frames
        .type   zvk_except_frames, %object
zvk_except_frames:
        .space  4
        .size   zvk_except_frames, 4
