@ Program start-up for ARM Linux with the C library (-Xc, or a unit that links "c").
        .set    zvk_profile, 0
        .include "startvars.inc"
        .include "cstart.inc"
