@ The run-time helpers of the range-checked memory programs: a failed index check ends the
@ program with exit code 201, the run-time error of a range check.

    .text
    .align 2

    .globl ZVK_RANGEERROR
ZVK_RANGEERROR:
    mov r0, #201
    swi 0x900001
