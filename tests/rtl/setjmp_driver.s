@ A stand-in main program for the exception-frame test: registers frames on the address stack,
@ pops one, and long-jumps from a routine that clobbered the callee-saved registers and the
@ stack back into the outer set-jump. It writes "caught" and exits with 41 (a long jump with
@ value 0 returns 1) when every check holds, with 90-98 naming the check that failed.
        .arch   armv4
        .fpu    fpa
        .text
        .align  2
        .globl  PASCALMAIN
        .type   PASCALMAIN, %function
PASCALMAIN:
        stmfd   sp!, {r4-r11, lr}
        mov     r4, #11
        mov     r11, #77
        mov     r10, sp
        mvfd    f4, #3
        mov     r0, #1
        ldr     r1, =jb1
        ldr     r2, =env1
        bl      ZVK_PUSHEXCEPTADDR
        bl      ZVK_SETJMP
        cmp     r0, #0
        bne     caught
        @ an inner frame: the push returns its jump buffer, the pop restores the outer frame
        mov     r0, #1
        ldr     r1, =jb2
        ldr     r2, =env2
        bl      ZVK_PUSHEXCEPTADDR
        ldr     r1, =jb2
        cmp     r0, r1
        movne   r0, #90
        bne     fail
        ldr     r0, =env2
        ldr     r1, [r0]
        ldr     r2, =env1
        cmp     r1, r2                  @ the inner record links to the outer one
        movne   r0, #91
        bne     fail
        bl      ZVK_POPADDRSTACK
        ldr     r0, =zvk_except_frames
        ldr     r0, [r0]
        ldr     r1, =env1
        cmp     r0, r1
        movne   r0, #92
        bne     fail
        bl      thrower
        mov     r0, #93                 @ the long jump never returns
        b       fail
caught:
        cmp     r0, #5
        movne   r0, #94
        bne     fail
        cmp     r4, #11
        cmpeq   r11, #77
        cmpeq   r10, sp
        movne   r0, #95
        bne     fail
        cmf     f4, #3
        movne   r0, #98
        bne     fail
        mov     r0, #1
        ldr     r1, =caught_text
        mov     r2, #7
        bl      zvk_sys_write
        bl      ZVK_POPADDRSTACK
        bl      ZVK_POPADDRSTACK        @ an empty stack stays empty
        ldr     r0, =zvk_except_frames
        ldr     r0, [r0]
        cmp     r0, #0
        movne   r0, #96
        bne     fail
        ldr     r0, =jb2
        bl      ZVK_SETJMP
        cmp     r0, #0
        addne   r0, r0, #40
        bne     fail
        ldr     r0, =jb2
        mov     r1, #0
        bl      ZVK_LONGJMP
        mov     r0, #97
fail:   bl      zvk_sys_exit
        ldmfd   sp!, {r4-r11, pc}
        .size   PASCALMAIN, .-PASCALMAIN

@ Raises into the innermost frame with value 5 after changing what the jump must restore.
        .type   thrower, %function
thrower:
        stmfd   sp!, {r4-r11, lr}
        sub     sp, sp, #64
        mov     r4, #0
        mov     r10, #0
        mov     r11, #0
        mvfd    f4, #0
        ldr     r0, =zvk_except_frames
        ldr     r0, [r0]
        ldr     r0, [r0, #4]
        mov     r1, #5
        bl      ZVK_LONGJMP
        ldmfd   sp!, {r4-r11, pc}
        .size   thrower, .-thrower

        .data
caught_text: .ascii "caught\n"
        .bss
        .align  2
jb1:    .space  88
jb2:    .space  88
env1:   .space  12
env2:   .space  12
        .section .note.GNU-stack,"",%progbits
