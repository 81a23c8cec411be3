! Start-up of the homebrew CV1000 program, as the games start: the stack in main RAM, .data and
! the idle loop copied from ROM to RAM, .bss cleared, then main in register bank 0 with interrupts
! open. The IRQ entry (VBR + 0x600) runs in bank 1 and calls the C handler.
    .section .vectors, "ax"
    .global _start
_start:
    mov.l   stack_top, r15
    ! .data and .idle from ROM to RAM, .bss cleared, longword by longword (all 8-aligned).
    mov.l   data_load, r1
    mov.l   data_start, r2
    mov.l   data_end, r3
    bsr     copy
    nop
    mov.l   idle_load, r1
    mov.l   idle_start, r2
    mov.l   idle_end, r3
    bsr     copy
    nop
    mov.l   bss_start, r2
    mov.l   bss_end, r3
    mov     #0, r0
1:  cmp/hs  r3, r2
    bt      2f
    mov.l   r0, @r2
    bra     1b
    add     #4, r2
2:  mov     #0, r0
    ldc     r0, vbr
    ! MD on, bank 0, BL off, IMASK 0.
    mov.l   sr_run, r0
    ldc     r0, sr
    mov.l   main_address, r0
    jsr     @r0
    nop
3:  bra     3b
    nop

! Copies r1 to r2 up to r3; r0 scratch.
copy:
    cmp/hs  r3, r2
    bt      4f
    mov.l   @r1+, r0
    mov.l   r0, @r2
    bra     copy
    add     #4, r2
4:  rts
    nop

    .align 2
stack_top:    .long _stack_top
data_load:    .long _data_load
data_start:   .long _data_start
data_end:     .long _data_end
idle_load:    .long _idle_load
idle_start:   .long _idle_start
idle_end:     .long _idle_end
bss_start:    .long _bss_start
bss_end:      .long _bss_end
sr_run:       .long 0x40000000
main_address: .long main

    .section .irq, "ax"
! Bank 1 holds R0-R7 here; the handler saves what a C call may change beyond them.
irq_entry:
    sts.l   pr, @-r15
    sts.l   mach, @-r15
    sts.l   macl, @-r15
    stc.l   gbr, @-r15
    mov.l   handler_address, r0
    jsr     @r0
    nop
    ldc.l   @r15+, gbr
    lds.l   @r15+, macl
    lds.l   @r15+, mach
    lds.l   @r15+, pr
    rte
    nop
    .align 2
handler_address: .long irq_handler

! The idle loop, run from its RAM copy: a load of the idle word (idle_pc, not in a delay slot),
! then an increment of the idle counter, until the word differs from r4.
    .section .idle, "ax"
    .global idle_wait
idle_wait:
    mov.l   idle_word_address, r1
    mov.l   idle_count_address, r2
    .global idle_pc
idle_pc:
5:  mov.l   @r1, r0
    mov.l   @r2, r3
    add     #1, r3
    mov.l   r3, @r2
    cmp/eq  r0, r4
    bt      5b
    rts
    nop
    .align 2
idle_word_address:  .long idle_word
idle_count_address: .long 0x0c10000c

! Without division or struct copies gcc calls nothing of libgcc; these two it may call.
    .text
    .global memcpy
memcpy:
    mov     r4, r0
    tst     r6, r6
    bt      7f
6:  mov.b   @r5+, r1
    dt      r6
    mov.b   r1, @r4
    bf/s    6b
    add     #1, r4
7:  rts
    nop

    .global memset
memset:
    mov     r4, r0
    tst     r6, r6
    bt      9f
8:  mov.b   r5, @r4
    dt      r6
    bf/s    8b
    add     #1, r4
9:  rts
    nop
    .section .note.GNU-stack, "", @progbits
