@ Program start-up for ARM Linux without the C library: the kernel's entry point _start saves
@ the argument count, the argument and environment vectors and the initial stack pointer where
@ the system unit reads them, then runs the main program. The main program ends through
@ ZVK_DO_EXIT, which never returns; should it return, the process exits with code 0.
        .arch   armv4
        .fpu    fpa
        .text
        .align  2
        .globl  _start
        .type   _start, %function
_start:
        @ The kernel leaves argc at [sp], then argv[0..argc-1], nil, envp..., nil.
        mov     fp, #0
        ldr     r0, [sp]
        add     r1, sp, #4
        add     r2, r1, r0, lsl #2
        add     r2, r2, #4
        ldr     r3, .Largc
        str     r0, [r3]
        ldr     r3, .Largv
        str     r1, [r3]
        ldr     r3, .Lenvp
        str     r2, [r3]
        ldr     r3, .Lstack_top
        str     sp, [r3]
        @ Keep the stack 8-byte aligned for the Pascal code.
        bic     sp, sp, #7
        bl      PASCALMAIN
        mov     r0, #0
        swi     0x900001
        b       .
        .align  2
.Largc:      .word zvk_argc
.Largv:      .word zvk_argv
.Lenvp:      .word zvk_envp
.Lstack_top: .word zvk_stack_top
        .size   _start, .-_start

        .bss
        .align  2
        .globl  zvk_argc
        .type   zvk_argc, %object
        .size   zvk_argc, 4
zvk_argc:       .space 4
        .globl  zvk_argv
        .type   zvk_argv, %object
        .size   zvk_argv, 4
zvk_argv:       .space 4
        .globl  zvk_envp
        .type   zvk_envp, %object
        .size   zvk_envp, 4
zvk_envp:       .space 4
        .globl  zvk_stack_top
        .type   zvk_stack_top, %object
        .size   zvk_stack_top, 4
zvk_stack_top:  .space 4
