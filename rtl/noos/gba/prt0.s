@ Program start-up for the Game Boy Advance: the cartridge header comes first in ROM (the .init
@ section, which the script puts at 0x08000000), then the IRQ and user stacks from the script's
@ symbols, the copies of .iwram, .data and .ewram from ROM, .bss and .sbss cleared, and the heap
@ from __eheap_start to __eheap_end in EWRAM. The overlays are the program's to load.
        .include "startup.inc"
        begin_start .init
        b       zvk_rom_start
        @ The logo the console checks is left blank: a header tool fills it before the ROM
        @ runs on the console.
        .space  156
        .ascii  "ZVK PROGRAM\0"
        .ascii  "ZVKA"
        .ascii  "00"
        .byte   0x96, 0, 0
        .space  7
        .byte   0
        @ The complement check: -(the sum of the 29 bytes from the title on) - 0x19, one byte.
        .byte   0x82
        .space  2
zvk_rom_start:
        mode_stack 0x12, __sp_irq
        mode_stack 0x1f, __sp_usr
        copy_section __iwram_lma, __iwram_start, __iwram_end
        copy_section __data_lma, __data_start, __data_end
        copy_section __ewram_lma, __ewram_start, __sbss_start
        clear_section __bss_start, __bss_end
        clear_section __sbss_start, __sbss_end
        run_program __eheap_start, __eheap_end
        .size   _start, .-_start

        start_variables
