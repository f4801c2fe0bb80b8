#!/bin/sh
DoExitAsm ()
{ echo "An error occurred while assembling $1"; exit 1; }
DoExitLink ()
{ echo "An error occurred while linking $1"; exit 1; }
echo Assembling inline_asm_blocks
/usr/bin/as -march=armv4 -mfpu=fpa -meabi=gnu -o /tmp/kqc-program-inline_asm_blocks-23317/inline_asm_blocks.o /tmp/kqc-program-inline_asm_blocks-23317/inline_asm_blocks.s
if [ $? != 0 ]; then DoExitAsm inline_asm_blocks; fi
rm /tmp/kqc-program-inline_asm_blocks-23317/inline_asm_blocks.s
echo Linking /tmp/kqc-program-inline_asm_blocks-23317/inline_asm_blocks
/usr/bin/ld -L. -o /tmp/kqc-program-inline_asm_blocks-23317/inline_asm_blocks -T link.res
if [ $? != 0 ]; then DoExitLink /tmp/kqc-program-inline_asm_blocks-23317/inline_asm_blocks; fi
