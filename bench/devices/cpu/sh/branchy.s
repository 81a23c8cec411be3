! Branchy loop: a BSR/RTS call, BT over one instruction on odd counts, a BRAF jump table; 15
! instructions per iteration on even counts and 14 on odd ones.
    .text
    .global main
main:
    sts.l   pr, @-r15
    mov.l   iterations, r1
    mov     #0, r4
    mov     #0, r5
    mov     #0, r6
1:  bsr     function
    nop
    mov     r1, r0
    tst     #1, r0
    bf      2f
    add     #1, r5
2:  and     #3, r0
    shll2   r0
    braf    r0
    nop
    bra     3f
    add     #1, r6
    bra     3f
    add     #2, r6
    bra     3f
    add     #3, r6
    bra     3f
    add     #4, r6
3:  dt      r1
    bf      1b
    mov     r6, r0
    add     r5, r0
    add     r4, r0
    lds.l   @r15+, pr
    rts
    and     #0x7f, r0
function:
    rts
    add     #1, r4
    .align  2
iterations:
    .long   ITER
    .section .note.GNU-stack, "", @progbits
