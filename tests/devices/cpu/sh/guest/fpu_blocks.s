! Hand-written FPU blocks (entered with PR = 1, SZ = 0): FMOV pairs and XD registers under
! SZ = 1, FCNVDS with RM = 0 and RM = 1, FSQRT in both precisions, FNEG, FABS and FRCHG, with PR
! toggled through FPSCR in between. The results go to a buffer that is written out whole.
    .text
    .global main
main:
    sts.l   pr, @-r15
    mov.l   data_address, r9
    mov.l   out_address, r8
    mov.l   pr_bit, r7
    sts     fpscr, r1
    xor     r7, r1
    lds     r1, fpscr           ! PR = 0
    fschg                       ! SZ = 1
    fmov    @r9+, dr0
    fmov    @r9+, dr2
    fmov    @r9+, xd0
    fmov    @r9+, xd2
    fmov    dr0, xd4
    fmov    xd2, dr4
    fmov    @r9+, dr6
    fschg                       ! SZ = 0
    frchg                       ! the banks trade places
    fmov    fr1, fr9
    fmov    fr0, fr8
    frchg
    xor     r7, r1
    lds     r1, fpscr           ! PR = 1: the pairs read as doubles
    fcnvds  dr2, fpul           ! RM = 0: to nearest
    sts.l   fpul, @-r15
    mov     r1, r0
    or      #1, r0
    lds     r0, fpscr           ! RM = 1: toward zero
    fcnvds  dr2, fpul
    lds     r1, fpscr
    sts.l   fpul, @-r15
    fsqrt   dr6
    fneg    dr0
    fabs    dr4
    fadd    dr2, dr4
    fcnvsd  fpul, dr10
    xor     r7, r1
    lds     r1, fpscr           ! PR = 0
    fschg                       ! SZ = 1: store every pair of both banks
    mov     r8, r3
    fmov    dr0, @r3
    add     #8, r3
    fmov    dr2, @r3
    add     #8, r3
    fmov    dr4, @r3
    add     #8, r3
    fmov    dr6, @r3
    add     #8, r3
    fmov    dr8, @r3
    add     #8, r3
    fmov    dr10, @r3
    add     #8, r3
    fmov    xd0, @r3
    add     #8, r3
    fmov    xd2, @r3
    add     #8, r3
    fmov    xd4, @r3
    add     #8, r3
    fmov    xd8, @r3
    add     #8, r3
    fschg                       ! SZ = 0
    ! Single precision.
    mov.l   data_address, r9
    add     #40, r9
    fmov.s  @r9+, fr0
    fmov.s  @r9+, fr1
    fsqrt   fr0
    fneg    fr1
    fmov.s  fr0, @r3
    add     #4, r3
    fmov.s  fr1, @r3
    add     #4, r3
    fabs    fr1
    fmov.s  fr1, @r3
    add     #4, r3
    mov.l   @r15+, r0
    mov.l   r0, @r3
    add     #4, r3
    mov.l   @r15+, r0
    mov.l   r0, @r3
    add     #4, r3
    xor     r7, r1
    lds     r1, fpscr           ! PR = 1 again, as gcc's code expects
    ! write(1, out, r3 - out)
    mov     #1, r4
    mov     r8, r5
    mov     r3, r6
    sub     r8, r6
    mov.l   write_address, r0
    jsr     @r0
    nop
    mov     #0, r0
    lds.l   @r15+, pr
    rts
    nop
    .align 2
data_address:
    .long   data
out_address:
    .long   out
write_address:
    .long   sys_write
pr_bit:
    .long   0x00080000

    .section .rodata
    .align 3
data:
    .long   0x3ff80000, 0x00000001  ! 1.5 and a little
    .long   0x400921fb, 0x54442d18  ! pi: rounding differs from truncation
    .long   0xc0000000, 0x00000000  ! -2
    .long   0x3fd55555, 0x55555555  ! 1/3
    .long   0x40000000, 0x00000000  ! 2
    .long   0x40800000              ! 4.0f
    .long   0xbfc00000              ! -1.5f

    .bss
    .align 3
out:
    .space  256
    .section .note.GNU-stack, "", @progbits
