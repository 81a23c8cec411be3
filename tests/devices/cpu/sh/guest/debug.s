! The debugger's guest: twenty rounds of a recursive function called through JSR, loops closed
! by BT, BF and BT/S, calls through BSR, subroutines returning by RTS with a slot, and a global
! (counter) that each round adds the round's number to. It makes no system call before its exit,
! so qemu-user and the test machine run the same instructions up to there.
    .text
    .global main
main:
    sts.l   pr, @-r15
    mov.l   r8, @-r15
    mov.l   r9, @-r15
    mov     #20, r9
round:
    mov.l   fact_address, r1
    jsr     @r1             ! through JSR; the slot passes the argument
    mov     #6, r4
    mov     r0, r8
    bsr     count_bt        ! through BSR
    mov     #5, r4
    bsr     count_bf
    mov     #5, r4
    bsr     count_bts
    mov     #4, r4
    bsr     add_counter
    mov     r9, r4
    dt      r9
    bf      round
    mov.l   @r15+, r9
    mov.l   @r15+, r8
    lds.l   @r15+, pr
    rts
    mov     #0, r0

! r0 = r4! by recursion.
    .global fact
fact:
    mov     #1, r0
    cmp/hi  r0, r4
    bf      fact_done
    sts.l   pr, @-r15
    mov.l   r4, @-r15
    bsr     fact
    add     #-1, r4
    mov.l   @r15+, r4
    mul.l   r4, r0
    sts     macl, r0
    lds.l   @r15+, pr
fact_done:
    rts
    nop

! Counts to r4 in r0: a loop left by BT.
    .global count_bt
count_bt:
    mov     #0, r0
1:  add     #1, r0
    cmp/eq  r0, r4
    bt      2f
    bra     1b
    nop
2:  rts
    nop

! The same closed by BF.
    .global count_bf
count_bf:
    mov     #0, r0
1:  add     #1, r0
    cmp/eq  r0, r4
    bf      1b
    rts
    nop

! The same left by BT/S, whose slot adds as well.
    .global count_bts
count_bts:
    mov     #0, r0
1:  cmp/hs  r4, r0
    bt/s    2f
    add     #1, r0
    bra     1b
    nop
2:  rts
    nop

! counter += r4; the store is the instruction before the return.
    .global add_counter
add_counter:
    mov.l   counter_address, r1
    mov.l   @r1, r0
    add     r4, r0
    mov.l   r0, @r1
    rts
    nop

    .align 2
fact_address:
    .long   fact
counter_address:
    .long   counter

    .data
    .align 2
    .global counter
counter:
    .long   0
    .section .note.GNU-stack, "", @progbits
