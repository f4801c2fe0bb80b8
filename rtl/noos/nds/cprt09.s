@ Program start-up for the Nintendo DS's ARM9 with the C library: its initialisation runs
@ before the main program.
        .set    zvk_clib, 1
        .include "nds/prt09.s"
