@ Moving, filling and comparing memory for the system unit: Move (ZVK_MOVE, which generated code
@ also calls for block copies), the one body of the FillChar overloads, the ansistring and
@ short string compares with the first difference of two blocks that the widestring compare
@ starts from, and the short paths of appending to and lengthening a string and of growing a
@ dynamic array in place, in the compiler's calling convention
@ (parameters in r0-r3, the result in r0, r4-r11 kept). Like the Pascal helpers compiled with
@ -O2, they make no frame: a fault inside one is reported at its address, with the callers of
@ the routine that called it. Built for ARMv4: no unaligned word access, so blocks whose
@ addresses differ in their low bits are read in whole words and merged by shifts. Assembled
@ with zvk_big_endian set (PalmOS) the first byte of a word is its highest, which turns the
@ merges' shifts around.
        .arch   armv4
        .ifndef zvk_big_endian
        .set    zvk_big_endian, 0
        .endif
        .text
        .align  2

@ The accesses of a copy, the pointer moving past the data: up (move_up 1) or down (0).
        .macro  byte_at op, cond, reg, ptr
        .if     move_up
        \op\cond\()b \reg, [\ptr], #1
        .else
        \op\cond\()b \reg, [\ptr, #-1]!
        .endif
        .endm

        .macro  word_at op, cond, reg, ptr
        .if     move_up
        \op\cond \reg, [\ptr], #4
        .else
        \op\cond \reg, [\ptr, #-4]!
        .endif
        .endm

        .macro  words_at op, cond, ptr, regs:vararg
        .if     move_up
        \op\cond\()ia \ptr!, {\regs}
        .else
        \op\cond\()db \ptr!, {\regs}
        .endif
        .endm

@ lo := the four bytes that start \sh bits into the pair of words lo, hi (lo at the lower
@ address): lo loses its first \sh / 8 bytes and hi gives its first ones.
        .macro  merge lo, hi, sh
        .if     zvk_big_endian
        mov     \lo, \lo, lsl #\sh
        orr     \lo, \lo, \hi, lsr #32-\sh
        .else
        mov     \lo, \lo, lsr #\sh
        orr     \lo, \lo, \hi, lsl #32-\sh
        .endif
        .endm

@ Eight words from the nine in r3-r10, ip (ascending addresses) into r3-r10.
        .macro  merge8 sh
        merge   r3, r4, \sh
        merge   r4, r5, \sh
        merge   r5, r6, \sh
        merge   r6, r7, \sh
        merge   r7, r8, \sh
        merge   r8, r9, \sh
        merge   r9, r10, \sh
        merge   r10, ip, \sh
        .endm

@ The bytes of the count's two low bits (r2) after the words, one by one in the copy's
@ direction as every byte copy here, which keeps an overlapping copy right; then returns.
        .macro  last_bytes
        movs    r2, r2, lsl #31
        byte_at ldr, cs, r3, r0
        byte_at str, cs, r3, r1
        byte_at ldr, cs, r3, r0
        byte_at str, cs, r3, r1
        byte_at ldr, ne, r3, r0
        byte_at str, ne, r3, r1
        mov     pc, lr
        .endm

@ The words of a source at \sh / 8 bytes past a word boundary (its aligned word, the carry,
@ already loaded: r3 going up, ip going down) to a word-aligned destination; r2 >= 4 bytes.
@ Only words holding a byte of the source are read.
        .macro  merged_words way, sh
\way\()_merged\sh:
        subs    r2, r2, #32
        blt     2f
1:
        .if     move_up
        ldmia   r0!, {r4-r10, ip}
        merge8  \sh
        stmia   r1!, {r3-r10}
        mov     r3, ip
        .else
        ldmdb   r0!, {r3-r10}
        mov     lr, r3
        merge8  \sh
        stmdb   r1!, {r3-r10}
        mov     ip, lr
        .endif
        subs    r2, r2, #32
        bge     1b
2:      adds    r2, r2, #28
        blt     4f
3:
        .if     move_up
        ldr     r4, [r0], #4
        merge   r3, r4, \sh
        str     r3, [r1], #4
        mov     r3, r4
        .else
        ldr     r3, [r0, #-4]!
        mov     r4, r3
        merge   r3, ip, \sh
        str     r3, [r1, #-4]!
        mov     ip, r4
        .endif
        subs    r2, r2, #4
        bge     3b
        @ Back to the first source byte not copied yet (going down: the one after it).
4:      ldmfd   sp!, {r4-r10, lr}
        .if     move_up
        sub     r0, r0, #4 - \sh / 8
        .else
        add     r0, r0, #\sh / 8
        .endif
        b       \way\()_tail
        .endm

@ The copy one way: r0 and r1 at the first bytes (going down: after the last ones), r2 > 0.
        .macro  move_one_way way
        cmp     r2, #8
        blt     \way\()_bytes
        @ Bytes up to a word boundary of the destination.
        .if     move_up
        ands    r3, r1, #3
        rsbne   r3, r3, #4
        .else
        ands    r3, r1, #3
        .endif
        beq     \way\()_dest_aligned
        sub     r2, r2, r3
        cmp     r3, #2
        byte_at ldr, , ip, r0
        byte_at str, , ip, r1
        byte_at ldr, ge, ip, r0
        byte_at str, ge, ip, r1
        byte_at ldr, gt, ip, r0
        byte_at str, gt, ip, r1
\way\()_dest_aligned:
        stmfd   sp!, {r4-r10, lr}
        ands    r3, r0, #3
        bne     \way\()_merged
        @ Both word-aligned: eight words a step, then 16, 8 and 4 bytes as the count's bits say.
        subs    r2, r2, #32
        blt     2f
1:      words_at ldm, , r0, r3-r10
        subs    r2, r2, #32
        words_at stm, , r1, r3-r10
        bge     1b
2:      movs    ip, r2, lsl #28
        words_at ldm, cs, r0, r3-r6
        words_at stm, cs, r1, r3-r6
        words_at ldm, mi, r0, r3-r4
        words_at stm, mi, r1, r3-r4
        tst     r2, #4
        word_at ldr, ne, r3, r0
        word_at str, ne, r3, r1
        ldmfd   sp!, {r4-r10, lr}
\way\()_tail:
        last_bytes
\way\()_bytes:
        byte_at ldr, , r3, r0
        subs    r2, r2, #1
        byte_at str, , r3, r1
        bgt     \way\()_bytes
        mov     pc, lr
\way\()_merged:
        cmp     r3, #2
        bic     r0, r0, #3
        .if     move_up
        ldr     r3, [r0], #4
        .else
        ldr     ip, [r0]
        .endif
        blo     \way\()_merged8
        beq     \way\()_merged16
        merged_words \way, 24
        merged_words \way, 16
        merged_words \way, 8
        .endm

@ r0: source, r1: destination, r2: count. The areas may overlap either way: a destination
@ inside the source's bytes is copied from the end. A count of 0 or less moves nothing.
        .globl  ZVK_MOVE
        .type   ZVK_MOVE, %function
ZVK_MOVE:
        subs    r3, r1, r0
        cmpne   r2, #0
        movle   pc, lr
        cmp     r3, r2
        bcc     move_down
        .set    move_up, 1
        move_one_way up
move_down:
        add     r0, r0, r2
        add     r1, r1, r2
        .set    move_up, 0
        move_one_way down
        .size   ZVK_MOVE, .-ZVK_MOVE

@ r0: the memory, r1: count, r2: the byte (a Char or a Boolean as its byte). A count of 0 or
@ less fills nothing.
        .globl  zvk_fill_bytes
        .type   zvk_fill_bytes, %function
zvk_fill_bytes:
        cmp     r1, #0
        movle   pc, lr
        and     r2, r2, #255
        cmp     r1, #8
        blt     fill_bytes
        stmfd   sp!, {lr}
        orr     r2, r2, r2, lsl #8
        orr     r2, r2, r2, lsl #16
        ands    r3, r0, #3
        beq     fill_aligned
        rsb     r3, r3, #4
        sub     r1, r1, r3
        cmp     r3, #2
        strb    r2, [r0], #1
        strgeb  r2, [r0], #1
        strgtb  r2, [r0], #1
fill_aligned:
        mov     r3, r2
        mov     ip, r2
        mov     lr, r2
        subs    r1, r1, #32
        blt     2f
1:      stmia   r0!, {r2, r3, ip, lr}
        stmia   r0!, {r2, r3, ip, lr}
        subs    r1, r1, #32
        bge     1b
2:      movs    ip, r1, lsl #28
        mov     ip, r2
        stmcsia r0!, {r2, r3, ip, lr}
        stmmiia r0!, {r2, r3}
        tst     r1, #4
        strne   r2, [r0], #4
        movs    r1, r1, lsl #31
        strcsb  r2, [r0], #1
        strcsb  r2, [r0], #1
        strneb  r2, [r0], #1
        ldmfd   sp!, {pc}
fill_bytes:
        strb    r2, [r0], #1
        subs    r1, r1, #1
        bgt     fill_bytes
        mov     pc, lr
        .size   zvk_fill_bytes, .-zvk_fill_bytes

@ The scan of the compares: r0, r1 at two blocks of r2 >= 0 bytes, r3 left alone, r4-r9 and lr
@ saved. Blocks at the same place in a word are compared four words a step, then two; a step
@ that differs is looked at again byte by byte. Ends at \found, which follows it, with r0, r1
@ past the first bytes that differ, held in ip and lr, or at \none with r0, r1 past the blocks.
        .macro  scan_difference found, none
        eor     ip, r0, r1
        tst     ip, #3
        bne     5f
1:      tst     r0, #3
        beq     2f
        subs    r2, r2, #1
        blt     \none
        ldrb    ip, [r0], #1
        ldrb    lr, [r1], #1
        cmp     ip, lr
        beq     1b
        b       \found
2:      subs    r2, r2, #16
        blt     3f
        ldmia   r0!, {r4-r7}
        ldmia   r1!, {r8, r9, ip, lr}
        cmp     r4, r8
        cmpeq   r5, r9
        cmpeq   r6, ip
        cmpeq   r7, lr
        beq     2b
        sub     r0, r0, #16
        sub     r1, r1, #16
        mov     r2, #16
        b       5f
3:      adds    r2, r2, #8
        blt     4f
        ldmia   r0!, {r4, r5}
        ldmia   r1!, {r8, r9}
        cmp     r4, r8
        cmpeq   r5, r9
        beq     5f
        sub     r0, r0, #8
        sub     r1, r1, #8
        mov     r2, #8
        b       5f
4:      add     r2, r2, #8
5:      subs    r2, r2, #1
        blt     \none
        ldrb    ip, [r0], #1
        ldrb    lr, [r1], #1
        cmp     ip, lr
        beq     5b
        .endm

@ r0, r1: two blocks, r2: their length (>= 0). Answers the offset of their first byte that
@ differs, or the length when none does.
        .globl  zvk_first_difference
        .type   zvk_first_difference, %function
zvk_first_difference:
        stmfd   sp!, {r4-r9, lr}
        mov     r3, r0
        scan_difference diff_found, diff_none
diff_found:
        sub     r0, r0, #1
diff_none:
        sub     r0, r0, r3
        ldmfd   sp!, {r4-r9, pc}
        .size   zvk_first_difference, .-zvk_first_difference

@ r0, r1: the characters of two ansistrings, nil for an empty one (the length is the word
@ before the characters). Answers, as zvk_compare_bytes, negative, zero or positive as the
@ first sorts before, with or after the second.
        .globl  zvk_compare_ansi
        .type   zvk_compare_ansi, %function
zvk_compare_ansi:
        cmp     r0, r1
        moveq   r0, #0
        moveq   pc, lr
        movs    r2, r0
        ldrne   r2, [r0, #-4]
        movs    r3, r1
        ldrne   r3, [r1, #-4]
        b       zvk_compare_bytes
        .size   zvk_compare_ansi, .-zvk_compare_ansi

@ r0, r1: two short strings (the length byte first), compared as zvk_compare_bytes compares
@ their characters.
        .globl  zvk_compare_short
        .type   zvk_compare_short, %function
zvk_compare_short:
        ldrb    r2, [r0], #1
        ldrb    r3, [r1], #1
        .size   zvk_compare_short, .-zvk_compare_short

@ r0, r1: two blocks of r2 and r3 bytes. Answers the difference of their first bytes that
@ differ (unsigned), or when the shorter is a start of the longer, the difference of the
@ lengths.
        .globl  zvk_compare_bytes
        .type   zvk_compare_bytes, %function
zvk_compare_bytes:
        stmfd   sp!, {r4-r9, lr}
        subs    r3, r2, r3
        subgt   r2, r2, r3
        scan_difference bytes_differ, bytes_same
bytes_differ:
        sub     r0, ip, lr
        ldmfd   sp!, {r4-r9, pc}
bytes_same:
        mov     r0, r3
        ldmfd   sp!, {r4-r9, pc}
        .size   zvk_compare_bytes, .-zvk_compare_bytes

@ The short paths of the commonest growth steps, for values held alone in blocks of the
@ library's own heap, whose headers are read here as heap.inc lays them out: the 8-byte block
@ header (its size word, low 3 bits flags, then its tag) in front of the value's 8 bytes of
@ count and length. Whatever a short path does not take goes on to the general Pascal helper
@ with r0-r3 as they came, so that it behaves exactly as it always did.

@ The words the short paths load from 8: (a label of each): where zvk_heap_own lies, then
@ heap.inc's tags of a block in use in the heap area and of one mapped on its own.
        .set    heap_used_tag, 0xA110C8ED
        .set    heap_mapped_tag, 0x3A99EDB1
        .macro  heap_words
        .align  2
8:      .word   zvk_heap_own
        .word   heap_used_tag
        .word   heap_mapped_tag
        .endm

@ Goes on to \fail unless the value at \value lies in a block in use (\tag, \scratch changed).
        .macro  block_in_use value, tag, scratch, fail
        ldr     \tag, [\value, #-12]
        ldr     \scratch, 8f+4
        cmp     \tag, \scratch
        ldrne   \scratch, 8f+8
        cmpne   \tag, \scratch
        bne     \fail
        .endm

@ s := s + b on a counted string of \term zero bytes at its end (an ansistring 1, a widestring
@ 2; the length in bytes): r0 at the variable, r1 = a, r2 = b. Done here when the variable
@ holds a, a is not empty, its count is 1 (held alone, not a constant) and its block holds b's
@ bytes too: the length grows, the terminator is written and b's bytes are moved after a's (b
@ may be a: its bytes stay where they are).
        .macro  counted_concat name, term, general
        .globl  \name
        .type   \name, %function
\name:
        ldr     r3, [r0]
        ldr     ip, 8f
        cmp     r3, r1
        bne     \general
        ldr     ip, [ip]
        cmp     r1, #0
        cmpne   ip, #0
        beq     \general
        ldr     r3, [r1, #-8]
        cmp     r3, #1
        bne     \general
        @ Nothing to append: the general path would leave everything as it is.
        cmp     r2, #0
        moveq   pc, lr
        stmfd   sp!, {r4, r5, lr}
        ldr     r3, [r1, #-4]
        ldr     r4, [r2, #-4]
        add     r3, r3, r4
        block_in_use r1, ip, r5, 9f
        @ Room for the bytes: the block less its header, the string's and the terminator.
        ldr     ip, [r1, #-16]
        bic     ip, ip, #7
        sub     ip, ip, #16 + \term
        cmp     r3, ip
        bhi     9f
        str     r3, [r1, #-4]
        add     ip, r1, r3
        mov     r5, #0
        strb    r5, [ip]
        .if     \term == 2
        strb    r5, [ip, #1]
        .endif
        sub     r1, ip, r4
        mov     r0, r2
        mov     r2, r4
        ldmfd   sp!, {r4, r5, lr}
        b       ZVK_MOVE
9:      ldmfd   sp!, {r4, r5, lr}
        b       \general
        heap_words
        .size   \name, .-\name
        .endm

        counted_concat zvk_ansi_concat, 1, zvk_ansi_concat_general
        counted_concat zvk_wide_concat, 2, zvk_wide_concat_general

@ SetLength(s, len) on a counted string of \term zero bytes at its end whose units are 1 shl
@ \shift bytes: r0 at the variable, r1 = len. Done here when the string is not empty, its
@ count is 1, len is positive, not less than its length and its block holds the bytes: the
@ length is set and the terminator written; the characters added are what the block holds.
        .macro  counted_setlength name, shift, term, general
        .globl  \name
        .type   \name, %function
\name:
        ldr     r2, [r0]
        ldr     ip, 8f
        cmp     r2, #0
        ldrne   ip, [ip]
        cmpne   ip, #0
        beq     \general
        cmp     r1, #0
        ble     \general
        ldr     r3, [r2, #-8]
        cmp     r3, #1
        bne     \general
        @ Shorter: the general path gives the rest of the block back.
        ldr     r3, [r2, #-4]
        cmp     r3, r1, lsl #\shift
        bhi     \general
        block_in_use r2, ip, r3, \general
        ldr     ip, [r2, #-16]
        bic     ip, ip, #7
        sub     ip, ip, #16 + \term
        cmp     ip, r1, lsl #\shift
        bcc     \general
        mov     r3, r1, lsl #\shift
        str     r3, [r2, #-4]
        mov     ip, #0
        strb    ip, [r2, r3]!
        .if     \term == 2
        strb    ip, [r2, #1]
        .endif
        mov     pc, lr
        heap_words
        .size   \name, .-\name
        .endm

        counted_setlength zvk_ansi_setlength, 0, 1, zvk_ansi_setlength_general
        counted_setlength zvk_wide_setlength, 1, 2, zvk_wide_setlength_general

@ SetLength(a, len) of a dynamic array: r0 at the variable, r1 the array type's information, r2
@ the count of dimensions, r3 at the lengths. Done here for one dimension when the array is
@ not empty, its count is 1, len is more than its length and its block holds len elements
@ but not twice over (a block of more than twice the room wanted gives the rest back on the
@ general path): the highest index grows and the new elements are cleared (cleared is
@ initialised for every kind of element).
        .globl  zvk_dyn_setlength
        .type   zvk_dyn_setlength, %function
zvk_dyn_setlength:
        cmp     r2, #1
        bne     zvk_dyn_setlength_general
        stmfd   sp!, {r4-r8, lr}
        ldr     r4, 8f
        ldr     r5, [r0]
        ldr     r4, [r4]
        cmp     r5, #0
        cmpne   r4, #0
        beq     9f
        ldr     r4, [r5, #-8]
        ldr     r6, [r5, #-4]
        cmp     r4, #1
        bne     9f
        ldr     r4, [r3]
        add     r6, r6, #1
        cmp     r4, r6
        ble     9f
        @ The element size: the first word of the type's data, at the 4-byte boundary after
        @ the kind byte and the name.
        ldrb    ip, [r1, #1]
        add     ip, r1, ip
        add     ip, ip, #5
        bic     ip, ip, #3
        ldr     ip, [ip]
        umull   r7, r8, r4, ip
        cmp     r8, #0
        bne     9f
        block_in_use r5, lr, r8, 9f
        @ The room for elements, the block less its header and the array's: at least the
        @ bytes wanted, and those with the header at least half the block's data.
        ldr     lr, [r5, #-16]
        bic     lr, lr, #7
        sub     lr, lr, #16
        cmp     r7, lr
        bhi     9f
        add     r8, lr, #8
        mov     r8, r8, lsr #1
        sub     r8, r8, #8
        cmp     r7, r8
        blo     9f
        sub     r8, r4, #1
        str     r8, [r5, #-4]
        mul     r8, r6, ip
        add     r0, r5, r8
        sub     r1, r7, r8
        mov     r2, #0
        ldmfd   sp!, {r4-r8, lr}
        b       zvk_fill_bytes
9:      ldmfd   sp!, {r4-r8, lr}
        b       zvk_dyn_setlength_general
        heap_words
        .size   zvk_dyn_setlength, .-zvk_dyn_setlength

@ Nonzero while the memory manager is the library's own heap (heap.inc sets it): the short
@ paths read the blocks' headers only then.
        .bss
        .align  2
        .globl  zvk_heap_own
        .type   zvk_heap_own, %object
zvk_heap_own:
        .space  4
        .size   zvk_heap_own, 4
