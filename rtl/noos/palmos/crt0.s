@ Program start-up for PalmOS: the program keeps the stack it is called on; .bss is cleared and
@ the heap lies between the script's __eheap_start and __eheap_end. A script that names none of
@ these symbols gets no clearing and no heap. Assembled big-endian, as the target is.
        .include "startup.inc"
        .weak   __bss_start__, __bss_end__, __eheap_start, __eheap_end
        begin_start .text
        clear_section __bss_start__, __bss_end__
        run_program __eheap_start, __eheap_end
        .size   _start, .-_start

        start_variables
