! Byte loop over a 64 KiB buffer: 12 instructions per iteration, one byte load and one byte store.
    .text
    .global main
main:
    mov.l   iterations, r1
    mov.l   buffer_address, r8
    mov.l   mask, r10
    mov     #0, r11
    mov     #-1, r9
1:  mov     r11, r0
    mov.b   @(r0,r8), r2
    extu.b  r2, r2
    xor     r9, r2
    shll    r9
    xor     r2, r9
    mov.b   r9, @(r0,r8)
    add     #1, r11
    and     r10, r11
    shlr8   r2
    dt      r1
    bf      1b
    mov     r9, r0
    rts
    and     #0x7f, r0
    .align  2
iterations:
    .long   ITER
buffer_address:
    .long   buffer
mask:
    .long   0xffff
    .bss
    .align  4
buffer:
    .space  0x10000
    .section .note.GNU-stack, "", @progbits
