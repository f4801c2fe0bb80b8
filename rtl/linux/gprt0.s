@ Program start-up for ARM Linux with the C library and the profiler (-pg).
        .set    zvk_profile, 1
        .include "startvars.inc"
        .include "cstart.inc"
