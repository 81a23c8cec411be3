! Entry and trap stub of the SH test programs. qemu-user serves the system calls itself; in the
! test machine TRAPA lands at VBR + 0x100 in bank 1, and the stub hands bank 0's R3-R6 to the
! test port and returns the port's answer in bank 0's R0.
    .section .vectors, "ax"
    .global _start
_start:
    mov.l   stack_top, r15
    mov.l   entry, r0
    jmp     @r0
    nop
    .align 2
stack_top:
    .long   _stack_top
entry:
    .long   _crt_main

    .org    0x100
trap_stub:
    mov.l   port, r1
    stc     r3_bank, r0
    mov.l   r0, @r1
    stc     r4_bank, r0
    mov.l   r0, @(4,r1)
    stc     r5_bank, r0
    mov.l   r0, @(8,r1)
    stc     r6_bank, r0
    mov.l   r0, @(12,r1)
    mov.l   @(16,r1), r2
    ldc     r2, r0_bank
    rte
    nop
    .align 2
port:
    .long   0x10000000

    .text
    .global _crt_main
_crt_main:
    .ifdef FPU
    mov.l   fpscr_value, r0
    lds     r0, fpscr
    .endif
    mov.l   main_address, r0
    jsr     @r0
    nop
    mov     r0, r4
    mov     #1, r3
    trapa   #0x11
1:  bra     1b
    nop
    .align 2
main_address:
    .long   main
    .ifdef FPU
fpscr_value:
    .long   0x00080000
    .endif

! Division by DIV0U and 32 DIV1 steps: the quotient of r4 by r5 in r0.
    .global udiv32
udiv32:
    mov     r4, r0
    mov     #0, r1
    div0u
    .rept   32
    rotcl   r0
    div1    r5, r1
    .endr
    rotcl   r0
    rts
    nop

! System calls: write(fd, buffer, count) and exit(code).
    .global sys_write
sys_write:
    mov     #4, r3
    trapa   #0x13
    rts
    nop

    .global memcpy
memcpy:
    mov     r4, r0
    tst     r6, r6
    bt      2f
1:  mov.b   @r5+, r1
    dt      r6
    mov.b   r1, @r4
    bf/s    1b
    add     #1, r4
2:  rts
    nop

    .global memset
memset:
    mov     r4, r0
    tst     r6, r6
    bt      2f
1:  mov.b   r5, @r4
    dt      r6
    bf/s    1b
    add     #1, r4
2:  rts
    nop
    .section .note.GNU-stack, "", @progbits
