@ Program start-up for the Nintendo DS's ARM9, which the loader puts in EWRAM: the IRQ,
@ supervisor and user stacks from the script's symbols (in DTCM), the data and instruction TCMs
@ at the script's addresses, the copies of .dtcm and .itcm, .bss and .sbss cleared, and the heap
@ from _end to __eheap_end.
        .include "startup.inc"
        begin_start .init
        nds_stacks
        @ DTCM: 16 KB at 0x0b000000; ITCM: from 0, 32 MB of mirrors, so 0x01000000 too.
        ldr     r0, =0x0b00000a
        mcr     p15, 0, r0, c9, c1, 0
        mov     r0, #0x20
        mcr     p15, 0, r0, c9, c1, 1
        mrc     p15, 0, r0, c1, c0, 0
        orr     r0, r0, #0x50000
        mcr     p15, 0, r0, c1, c0, 0
        copy_section __dtcm_lma, __dtcm_start, __dtcm_end
        copy_section __itcm_lma, __itcm_start, __itcm_end
        clear_section __bss_start, __bss_end
        clear_section __sbss_start, __sbss_end
        run_program _end, __eheap_end
        .size   _start, .-_start

        start_variables
