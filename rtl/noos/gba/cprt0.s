@ Program start-up for the Game Boy Advance with the C library: its initialisation runs before
@ the main program.
        .set    zvk_clib, 1
        .include "gba/prt0.s"
