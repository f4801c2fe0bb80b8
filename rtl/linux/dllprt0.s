@ Start-up of a shared library for ARM Linux: the dynamic loader calls ZVK_LIB_START when it
@ loads the library (ld's -init) and ZVK_LIB_EXIT when it unloads it (-fini). The start saves
@ argc, argv and envp, which the loader passes to every initialisation routine, and runs the
@ library's main block with the units' initialisation; the exit runs the exit procedures and
@ the units' finalisation and goes back to the loader: the process goes on.
        .include "startvars.inc"
        .arch   armv4
        .fpu    fpa
        @ The library's own main block and end, never another module's of the same name.
        .hidden PASCALMAIN
        .hidden zvk_library_exit
        .text
        .align  2
        .globl  ZVK_LIB_START
        .type   ZVK_LIB_START, %function
ZVK_LIB_START:
        @ Four registers keep the stack 8-byte aligned for the Pascal code.
        stmfd   sp!, {r4, r5, fp, lr}
        save_start_values
        bl      PASCALMAIN
        ldmfd   sp!, {r4, r5, fp, pc}
        start_value_addresses
        .size   ZVK_LIB_START, .-ZVK_LIB_START

        .globl  ZVK_LIB_EXIT
        .type   ZVK_LIB_EXIT, %function
ZVK_LIB_EXIT:
        stmfd   sp!, {r4, r5, fp, lr}
        bl      zvk_library_exit
        ldmfd   sp!, {r4, r5, fp, pc}
        .size   ZVK_LIB_EXIT, .-ZVK_LIB_EXIT
