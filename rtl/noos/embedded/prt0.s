@ Program start-up for the embedded target, linked with ld's own layout: a stack of its own in
@ the .stack section (which that layout places after the program, symbol _stack at its
@ foot), .bss cleared, the heap from _end up to the stack. .data is loaded in place.
        .include "startup.inc"
        begin_start .text
        ldr     sp, =zvk_stack_end
        clear_section __bss_start__, __bss_end__
        run_program _end, _stack
        .size   _start, .-_start

        .section .stack, "aw", %nobits
        .align  3
        .space  0x10000
zvk_stack_end:

        start_variables
