@ The system calls the system unit makes, as routines of the compiler's calling convention:
@ parameters in r0-r3 and then on the stack, the result in r0. Old-ABI calls carry their number
@ in the swi instruction (0x900000 + n); a failed call answers minus the error number.
        .arch   armv4
        .fpu    fpa
        .text
        .align  2

@ A call of at most four parameters, which are already where the kernel wants them.
        .macro  syscall4 name, number
        .globl  \name
        .type   \name, %function
\name:
        swi     0x900000 + \number
        mov     pc, lr
        .size   \name, .-\name
        .endm

        syscall4 zvk_sys_exit, 1
        syscall4 zvk_sys_read, 3
        syscall4 zvk_sys_write, 4
        syscall4 zvk_sys_open, 5
        syscall4 zvk_sys_close, 6
        syscall4 zvk_sys_unlink, 10
        syscall4 zvk_sys_chdir, 12
        syscall4 zvk_sys_time, 13
        syscall4 zvk_sys_getpid, 20
        syscall4 zvk_sys_rename, 38
        syscall4 zvk_sys_mkdir, 39
        syscall4 zvk_sys_rmdir, 40
        syscall4 zvk_sys_brk, 45
        syscall4 zvk_sys_ioctl, 54
        syscall4 zvk_sys_gettimeofday, 78
        syscall4 zvk_sys_munmap, 91
        syscall4 zvk_sys_ftruncate, 93
        syscall4 zvk_sys_rt_sigaction, 174
        syscall4 zvk_sys_getcwd, 183
        syscall4 zvk_sys_sigaltstack, 186

@ _llseek (140): fd, high and low word of the offset, address of the 64-bit result, whence;
@ the fifth parameter comes on the stack.
        .globl  zvk_sys_llseek
        .type   zvk_sys_llseek, %function
zvk_sys_llseek:
        stmfd   sp!, {r4, lr}
        ldr     r4, [sp, #8]
        swi     0x900000 + 140
        ldmfd   sp!, {r4, pc}
        .size   zvk_sys_llseek, .-zvk_sys_llseek

@ mmap2 (192): address, length, protection, flags, fd, offset in pages; the last two come on
@ the stack.
        .globl  zvk_sys_mmap2
        .type   zvk_sys_mmap2, %function
zvk_sys_mmap2:
        stmfd   sp!, {r4, r5, lr}
        ldr     r4, [sp, #12]
        ldr     r5, [sp, #16]
        swi     0x900000 + 192
        ldmfd   sp!, {r4, r5, pc}
        .size   zvk_sys_mmap2, .-zvk_sys_mmap2

