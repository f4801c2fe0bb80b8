@ Program start-up for PalmOS: the program keeps the stack it is called on; .bss is cleared and
@ the heap lies between __heap_start and __heap_end, the names palm.ld gives them. A script that
@ names none of these symbols gets no clearing and no heap. Assembled big-endian, as the target
@ is.
        .include "startup.inc"
        .weak   __bss_start, __bss_end, __heap_start, __heap_end
        begin_start .text
        clear_section __bss_start, __bss_end
        run_program __heap_start, __heap_end
        .size   _start, .-_start

        start_variables
