	.file "usemath.pas"
# Begin asmlist al_begin
# End asmlist al_begin
# Begin asmlist al_stabs
# End asmlist al_stabs
# Begin asmlist al_procedures

	.section .text
	.balign 4
.globl	PASCALMAIN
	.type	PASCALMAIN,#function
PASCALMAIN:
.globl	main
	.type	main,#function
main:
	mov	r12,r13
	stmfd	r13!,{r4,r5,r11,r12,r14,r15}
	sub	r11,r12,#4
	sub	r13,r13,#44
	bl	ZVK_INITIALIZEUNITS
	bl	zvk_get_output
	mov	r4,r0
	mov	r5,#1
	mov	r3,#13
	ldr	r2,.Lj10
	mov	r1,r4
	mov	r0,#0
	strb	r5,[r13]
	bl	zvk_write_text_pchar_as_array
	mov	r0,r4
	bl	zvk_writeln_end
	bl	ZVK_IOCHECK
	bl	zvk_get_output
	mov	r4,r0
	mov	r0,#40
	bl	addtwo
	mov	r2,r0
	mov	r1,r4
	mov	r0,#0
	bl	zvk_write_text_sint
	mov	r0,r4
	bl	zvk_writeln_end
	bl	ZVK_IOCHECK
	bl	zvk_get_output
	mov	r4,r0
	mov	r5,#5
	mov	r3,#4
	mov	r2,#3
	mov	r1,#2
	mov	r0,#1
	str	r5,[r13]
	bl	wcemath_scaled
	mov	r2,r0
	mov	r1,r4
	mov	r0,#0
	bl	zvk_write_text_sint
	mov	r0,r4
	bl	zvk_writeln_end
	bl	ZVK_IOCHECK
	bl	zvk_get_output
	mov	r4,r0
	ldr	r0,.Lj55
	bl	shout
	mov	r2,r0
	mov	r1,r4
	mov	r0,#0
	bl	zvk_write_text_pchar_as_pointer
	mov	r0,r4
	bl	zvk_writeln_end
	bl	ZVK_IOCHECK
	mov	r0,#4
	ldr	r1,.Lj64
	str	r0,[r1]
	bl	ZVK_DO_EXIT
	ldmea	r11,{r4,r5,r11,r13,r15}
.Lj10:
	.long	_$USEMATH$_Ld1
.Lj55:
	.long	_$USEMATH$_Ld2
.Lj64:
	.long	U_SYSTEM_EXITCODE
.Le0:
	.size	main, .Le0 - main

	.section .text
# End asmlist al_procedures
# Begin asmlist al_globals

	.section .data
	.balign 4
.globl	INITFINAL
	.type	INITFINAL,#object
INITFINAL:
	.long	1,0
	.long	INIT$_SYSTEM
	.long	FINALIZE$_SYSTEM
.Le1:
	.size	INITFINAL, .Le1 - INITFINAL

	.section .data
	.balign 4
.globl	ZVK_THREADVARTABLES
	.type	ZVK_THREADVARTABLES,#object
ZVK_THREADVARTABLES:
	.long	0
.Le2:
	.size	ZVK_THREADVARTABLES, .Le2 - ZVK_THREADVARTABLES

	.section .data
	.balign 4
.globl	ZVK_RESOURCESTRINGTABLES
	.type	ZVK_RESOURCESTRINGTABLES,#object
ZVK_RESOURCESTRINGTABLES:
	.long	0
.Le3:
	.size	ZVK_RESOURCESTRINGTABLES, .Le3 - ZVK_RESOURCESTRINGTABLES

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
.globl	_$USEMATH$_Ld1
_$USEMATH$_Ld1:
	.ascii	"program starts\000"

	.section .rodata
	.balign 4
.globl	_$USEMATH$_Ld2
_$USEMATH$_Ld2:
	.ascii	"hello\000"
# End asmlist al_typedconsts
# Begin asmlist al_rotypedconsts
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

