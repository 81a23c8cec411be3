! ALU loop: 17 instructions per iteration (MUL.L/STS, ADD, XOR, shifts, ROTL, DT, BF/S).
    .text
    .global main
main:
    mov.l   iterations, r1
    mov     #3, r2
    mov     #5, r3
    mov     #7, r5
    mov     #9, r6
    mov     #11, r7
1:  mul.l   r2, r3
    sts     macl, r4
    add     r4, r5
    xor     r5, r6
    shll8   r6
    shlr8   r5
    rotl    r7
    add     r6, r7
    xor     r2, r7
    shll2   r3
    add     r7, r3
    shlr2   r4
    xor     r4, r6
    add     #1, r3
    dt      r1
    bf/s    1b
    add     #3, r2
    mov     r7, r0
    rts
    and     #0x7f, r0
    .align  2
iterations:
    .long   ITER
    .section .note.GNU-stack, "", @progbits
