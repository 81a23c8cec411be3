! FPU loop on the SH-4: FADD, FMUL, FDIV and FMOV in single precision, then the same in double
! precision (PR = 1, SZ = 1 for the 64-bit FMOV); 16 instructions per iteration.
    .text
    .global main
main:
    mov.l   single_mode, r2
    mov.l   double_mode, r3
    lds     r2, fpscr
    mova    constants, r0
    fmov.s  @r0+, fr4
    fmov.s  @r0+, fr5
    fmov.s  @r0+, fr12
    fmov.s  @r0+, fr13
    fmov.s  @r0+, fr14
    fmov.s  @r0+, fr15
    fldi1   fr0
    fldi1   fr1
    fmov    fr12, fr8
    fmov    fr13, fr9
    fmov    fr12, fr10
    fmov    fr13, fr11
    mov.l   iterations, r1
1:  fadd    fr4, fr0
    fmul    fr5, fr0
    fadd    fr5, fr1
    fdiv    fr4, fr1
    fmov    fr0, fr2
    fmul    fr1, fr2
    lds     r3, fpscr
    fadd    dr12, dr8
    fmul    dr14, dr8
    fadd    dr14, dr10
    fdiv    dr12, dr10
    fmov    dr8, dr6
    fmul    dr10, dr6
    lds     r2, fpscr
    dt      r1
    bf      1b
    rts
    mov     #0, r0
    .align  2
iterations:
    .long   ITER
single_mode:
    .long   0x00000000
double_mode:
    .long   0x00180000
constants:
    .long   0x3f800347  ! 1.0001f
    .long   0x3f7ff972  ! 0.9999f
    .long   0x3ff00068, 0xdb8bac71  ! 1.0001
    .long   0x3fefff2e, 0x48e8a71e  ! 0.9999
    .section .note.GNU-stack, "", @progbits
