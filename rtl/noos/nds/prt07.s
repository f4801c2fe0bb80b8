@ Program start-up for the Nintendo DS's ARM7, which the loader puts in its IWRAM: the IRQ,
@ supervisor and user stacks from the script's symbols and .bss cleared. Its heap runs from _end
@ to __eheap_end, which lies below IWRAM: the ARM7 has no heap.
        .include "startup.inc"
        begin_start .init
        nds_stacks
        clear_section __bss_start, __bss_end
        run_program _end, __eheap_end
        .size   _start, .-_start

        start_variables
