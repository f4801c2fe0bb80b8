#!/bin/sh
DoExitAsm ()
{ echo "An error occurred while assembling $1"; exit 1; }
DoExitLink ()
{ echo "An error occurred while linking $1"; exit 1; }
echo Assembling inline_asm
/usr/bin/as -march=armv4 -mfpu=fpa -meabi=gnu -o /tmp/kqc-codegen-inline_asm-32563/inline_asm.o /tmp/kqc-codegen-inline_asm-32563/inline_asm.s
if [ $? != 0 ]; then DoExitAsm inline_asm; fi
rm /tmp/kqc-codegen-inline_asm-32563/inline_asm.s
echo Linking /tmp/kqc-codegen-inline_asm-32563/inline_asm
/usr/bin/ld -L. -o /tmp/kqc-codegen-inline_asm-32563/inline_asm -T link.res
if [ $? != 0 ]; then DoExitLink /tmp/kqc-codegen-inline_asm-32563/inline_asm; fi
