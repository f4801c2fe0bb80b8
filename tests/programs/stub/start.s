@ Test start stub for the runnable fixtures, until the run-time library exists: the entry point,
@ stand-ins for the run-time routines that generated entry and exit code call, and the output
@ helpers that fixtures declare `external name '...'`. ARM Linux old-ABI system calls.

	.text
	.globl	_start
_start:
	bl	PASCALMAIN
	b	stub_exit

@ Nothing to initialise: the fixtures use no unit with code.
	.globl	ZVK_INITIALIZEUNITS
ZVK_INITIALIZEUNITS:
	mov	pc, lr

@ Ends the program with the value a fixture stored in stub_exit_code (0 unless it did).
	.globl	ZVK_DO_EXIT
ZVK_DO_EXIT:
stub_exit:
	ldr	r0, =stub_exit_code
	ldr	r0, [r0]
	swi	0x900001

@ put_char(c): writes the byte in r0 to standard output.
	.globl	put_char
put_char:
	stmfd	sp!, {r0, lr}
	mov	r0, #1
	mov	r1, sp
	mov	r2, #1
	swi	0x900004
	ldmfd	sp!, {r0, pc}

@ put_line: ends the output line.
	.globl	put_line
put_line:
	mov	r0, #10
	b	put_char

@ put_int(i): writes the signed 32-bit value in r0 in decimal. Without a divide instruction the
@ digits come from subtracting powers of ten; -2147483648 negates to itself and is then read
@ as unsigned.
	.globl	put_int
put_int:
	stmfd	sp!, {r4, r5, r6, r7, lr}
	mov	r4, r0
	cmp	r4, #0
	bge	1f
	mov	r0, #'-'
	bl	put_char
	rsb	r4, r4, #0
1:	adr	r5, powers_of_ten
	mov	r6, #0			@ a digit was written
2:	ldr	r7, [r5], #4
	mov	r0, #'0'
3:	cmp	r4, r7
	bcc	4f
	sub	r4, r4, r7
	add	r0, r0, #1
	b	3b
4:	cmp	r0, #'0'
	movne	r6, #1
	cmp	r7, #1			@ the units digit is always written
	moveq	r6, #1
	cmp	r6, #0
	blne	put_char
	cmp	r7, #1
	bne	2b
	ldmfd	sp!, {r4, r5, r6, r7, pc}
powers_of_ten:
	.word	1000000000, 100000000, 10000000, 1000000, 100000, 10000, 1000, 100, 10, 1

	.data
	.balign	4
	.globl	stub_exit_code
stub_exit_code:
	.word	0
