@ Program start-up for the embedded target with the C library: its initialisation runs before
@ the main program.
        .set    zvk_clib, 1
        .include "embedded/prt0.s"
