	.file "wcemath.pas"
# Begin asmlist al_begin
# End asmlist al_begin
# Begin asmlist al_stabs
# End asmlist al_stabs
# Begin asmlist al_procedures

	.section .text
	.balign 4
.globl	P$WCEMATH_ADDTWO$LONGINT$$LONGINT
	.type	P$WCEMATH_ADDTWO$LONGINT$$LONGINT,#function
P$WCEMATH_ADDTWO$LONGINT$$LONGINT:
	mov	r12,r13
	stmfd	r13!,{r11,r12,r14,r15}
	sub	r11,r12,#4
	sub	r13,r13,#48
	str	r0,[r11, #-44]
	ldr	r0,[r11, #-44]
	add	r0,r0,#2
	str	r0,[r11, #-48]
	ldr	r0,[r11, #-48]
	ldmea	r11,{r11,r13,r15}
.Le0:
	.size	P$WCEMATH_ADDTWO$LONGINT$$LONGINT, .Le0 - P$WCEMATH_ADDTWO$LONGINT$$LONGINT

	.section .text
	.balign 4
.globl	P$WCEMATH_SCALED$LONGINT$LONGINT$LONGINT$LONGINT$LONGINT$$LONGINT
	.type	P$WCEMATH_SCALED$LONGINT$LONGINT$LONGINT$LONGINT$LONGINT$$LONGINT,#function
P$WCEMATH_SCALED$LONGINT$LONGINT$LONGINT$LONGINT$LONGINT$$LONGINT:
	mov	r12,r13
	stmfd	r13!,{r11,r12,r14,r15}
	sub	r11,r12,#4
	sub	r13,r13,#64
	str	r0,[r11, #-44]
	str	r1,[r11, #-48]
	str	r2,[r11, #-52]
	str	r3,[r11, #-56]
	add	r0,r11,#4
	ldr	r1,[r0]
	sub	r0,r11,#60
	str	r1,[r0]
	ldr	r0,[r11, #-48]
	mov	r0,r0,lsl #1
	ldr	r1,[r11, #-44]
	add	r1,r1,r0
	ldr	r0,[r11, #-52]
	add	r0,r0,r0,lsl #1
	add	r0,r0,r1
	ldr	r1,[r11, #-56]
	mov	r1,r1,lsl #2
	add	r1,r1,r0
	ldr	r0,[r11, #-60]
	add	r0,r0,r0,lsl #2
	add	r0,r0,r1
	str	r0,[r11, #-64]
	ldr	r0,[r11, #-64]
	ldmea	r11,{r11,r13,r15}
.Le1:
	.size	P$WCEMATH_SCALED$LONGINT$LONGINT$LONGINT$LONGINT$LONGINT$$LONGINT, .Le1 - P$WCEMATH_SCALED$LONGINT$LONGINT$LONGINT$LONGINT$LONGINT$$LONGINT

	.section .text
	.balign 4
.globl	P$WCEMATH_SHOUT$PCHAR$$PCHAR
	.type	P$WCEMATH_SHOUT$PCHAR$$PCHAR,#function
P$WCEMATH_SHOUT$PCHAR$$PCHAR:
	mov	r12,r13
	stmfd	r13!,{r11,r12,r14,r15}
	sub	r11,r12,#4
	sub	r13,r13,#52
	str	r0,[r11, #-44]
	mov	r0,#0
	str	r0,[r11, #-52]
	b	.Lj12
	.balign 4
.Lj11:
	ldr	r1,[r11, #-44]
	ldr	r0,[r11, #-52]
	ldrb	r0,[r1, r0]
	bl	SYSTEM_UPCASE$CHAR$$CHAR
	ldr	r2,[r11, #-52]
	ldr	r1,.Lj18
	strb	r0,[r2, r1]
	ldr	r0,[r11, #-52]
	add	r0,r0,#1
	str	r0,[r11, #-52]
.Lj12:
	ldr	r0,[r11, #-44]
	ldr	r1,[r11, #-52]
	ldrb	r0,[r0, r1]
	cmp	r0,#0
	bne	.Lj19
	b	.Lj13
.Lj19:
	ldr	r0,[r11, #-52]
	cmp	r0,#30
	blt	.Lj11
	b	.Lj13
.Lj13:
	ldr	r0,[r11, #-52]
	mov	r2,#33
	ldr	r1,.Lj18
	strb	r2,[r0, r1]
	ldr	r0,[r11, #-52]
	add	r0,r0,#1
	mov	r1,#0
	ldr	r2,.Lj18
	strb	r1,[r0, r2]
	ldr	r0,.Lj18
	str	r0,[r11, #-48]
	ldr	r0,[r11, #-48]
	ldmea	r11,{r11,r13,r15}
.Lj18:
	.long	TC_P$WCEMATH_SHOUT$PCHAR$$PCHAR_ANSWER
.Le2:
	.size	P$WCEMATH_SHOUT$PCHAR$$PCHAR, .Le2 - P$WCEMATH_SHOUT$PCHAR$$PCHAR

	.section .text
	.balign 4
.globl	PASCALMAIN
	.type	PASCALMAIN,#function
PASCALMAIN:
.globl	P$WCEMATH_main
	.type	P$WCEMATH_main,#function
P$WCEMATH_main:
	mov	r12,r13
	stmfd	r13!,{r4,r5,r11,r12,r14,r15}
	sub	r11,r12,#4
	sub	r13,r13,#44
	bl	ZVK_INITIALIZEUNITS
	bl	zvk_get_output
	mov	r4,r0
	mov	r5,#1
	mov	r3,#15
	ldr	r2,.Lj38
	mov	r1,r4
	mov	r0,#0
	strb	r5,[r13]
	bl	zvk_write_text_pchar_as_array
	mov	r0,r4
	bl	zvk_writeln_end
	bl	ZVK_IOCHECK
	ldr	r0,.Lj47
	bl	SYSTEM_FLUSH$TEXT
	bl	ZVK_IOCHECK
	ldmea	r11,{r4,r5,r11,r13,r15}
.Lj38:
	.long	_$WCEMATH$_Ld1
.Lj47:
	.long	U_SYSTEM_OUTPUT
.Le3:
	.size	P$WCEMATH_main, .Le3 - P$WCEMATH_main

	.section .text
	.balign 4
.globl	FINALIZE$_P$WCEMATH
	.type	FINALIZE$_P$WCEMATH,#function
FINALIZE$_P$WCEMATH:
.globl	P$WCEMATH_finalize
	.type	P$WCEMATH_finalize,#function
P$WCEMATH_finalize:
	mov	r12,r13
	stmfd	r13!,{r4,r5,r11,r12,r14,r15}
	sub	r11,r12,#4
	sub	r13,r13,#44
	bl	zvk_get_output
	mov	r4,r0
	mov	r5,#1
	mov	r3,#15
	ldr	r2,.Lj56
	mov	r1,r4
	mov	r0,#0
	strb	r5,[r13]
	bl	zvk_write_text_pchar_as_array
	mov	r0,r4
	bl	zvk_writeln_end
	bl	ZVK_IOCHECK
	ldmea	r11,{r4,r5,r11,r13,r15}
.Lj56:
	.long	_$WCEMATH$_Ld2
.Le4:
	.size	P$WCEMATH_finalize, .Le4 - P$WCEMATH_finalize

	.section .text
	.balign 4
.globl	addtwo
	.type	addtwo,#function
addtwo:
	b	P$WCEMATH_ADDTWO$LONGINT$$LONGINT
.Le5:
	.size	addtwo, .Le5 - addtwo
	.balign 4
.globl	shout
	.type	shout,#function
shout:
	b	P$WCEMATH_SHOUT$PCHAR$$PCHAR
.Le6:
	.size	shout, .Le6 - shout
	.balign 4
.globl	wcemath_scaled
	.type	wcemath_scaled,#function
wcemath_scaled:
	b	P$WCEMATH_SCALED$LONGINT$LONGINT$LONGINT$LONGINT$LONGINT$$LONGINT
.Le7:
	.size	wcemath_scaled, .Le7 - wcemath_scaled
# End asmlist al_procedures
# Begin asmlist al_globals

	.section .data
	.balign 4
.globl	INITFINAL
	.type	INITFINAL,#object
INITFINAL:
	.long	2,0
	.long	INIT$_SYSTEM
	.long	FINALIZE$_SYSTEM
	.long	0
	.long	FINALIZE$_P$WCEMATH
.Le8:
	.size	INITFINAL, .Le8 - INITFINAL

	.section .data
	.balign 4
.globl	ZVK_THREADVARTABLES
	.type	ZVK_THREADVARTABLES,#object
ZVK_THREADVARTABLES:
	.long	0
.Le9:
	.size	ZVK_THREADVARTABLES, .Le9 - ZVK_THREADVARTABLES

	.section .data
	.balign 4
.globl	ZVK_RESOURCESTRINGTABLES
	.type	ZVK_RESOURCESTRINGTABLES,#object
ZVK_RESOURCESTRINGTABLES:
	.long	0
.Le10:
	.size	ZVK_RESOURCESTRINGTABLES, .Le10 - ZVK_RESOURCESTRINGTABLES

	.section .zvk
	.balign 4
	.ascii	"ZVK 2.1.1 [2006/12/15] for arm - Linux"

	.section .data
	.balign 4
.globl	__stklen
	.type	__stklen,#object
__stklen:
	.long	262144

	.section .data
	.balign 4
.globl	__heapsize
	.type	__heapsize,#object
__heapsize:
	.long	0

	.section .data
.globl	__zvk_valgrind
	.type	__zvk_valgrind,#object
__zvk_valgrind:
	.byte	0
# End asmlist al_globals
# Begin asmlist al_const
# End asmlist al_const
# Begin asmlist al_typedconsts

	.section .rodata
	.balign 4
.globl	_$WCEMATH$_Ld1
_$WCEMATH$_Ld1:
	.ascii	"wcemath attached\000"

	.section .rodata
	.balign 4
.globl	_$WCEMATH$_Ld2
_$WCEMATH$_Ld2:
	.ascii	"wcemath detached\000"
# End asmlist al_typedconsts
# Begin asmlist al_rotypedconsts

	.section .data
.globl	TC_P$WCEMATH_SHOUT$PCHAR$$PCHAR_ANSWER
	.type	TC_P$WCEMATH_SHOUT$PCHAR$$PCHAR_ANSWER,#object
TC_P$WCEMATH_SHOUT$PCHAR$$PCHAR_ANSWER:
	.byte	0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0
.Le11:
	.size	TC_P$WCEMATH_SHOUT$PCHAR$$PCHAR_ANSWER, .Le11 - TC_P$WCEMATH_SHOUT$PCHAR$$PCHAR_ANSWER
# End asmlist al_rotypedconsts
# Begin asmlist al_threadvars
# End asmlist al_threadvars
# Begin asmlist al_imports
# End asmlist al_imports
# Begin asmlist al_exports
# End asmlist al_exports
# Begin asmlist al_resources
# End asmlist al_resources
# Begin asmlist al_rtti
# End asmlist al_rtti
# Begin asmlist al_dwarf
# End asmlist al_dwarf
# Begin asmlist al_dwarf_info
# End asmlist al_dwarf_info
# Begin asmlist al_dwarf_abbrev
# End asmlist al_dwarf_abbrev
# Begin asmlist al_dwarf_line
# End asmlist al_dwarf_line
# Begin asmlist al_picdata
# End asmlist al_picdata
# Begin asmlist al_resourcestrings
# End asmlist al_resourcestrings
# Begin asmlist al_end
# End asmlist al_end

