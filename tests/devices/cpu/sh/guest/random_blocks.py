#!/usr/bin/env python3
"""Writes an SH-3 assembly program of seeded random instruction blocks.

Usage: random_blocks.py SEED OUTPUT.s

Registers R0-R13 start from random values; R14 holds a scratch buffer that the R14-based
accesses and MAC pointers use. Each block is ALU, shift, SHAD/SHLD, multiply, MAC with S = 0,
DIV0S/DIV0U/DIV1, SWAP/XTRCT/EXT, T-bit, GBR/MACH/MACL/PR moves, aligned accesses and forward
BT/BF/BT/S/BF/S with non-branch slots. After each block the program writes R0-R13, T, MACH,
MACL, PR, GBR and the scratch buffer to standard output."""
import random
import sys

seed = int(sys.argv[1])
rng = random.Random(seed)
out = []
label = [0]


def reg(lo=0, hi=13):
    return "r%d" % rng.randint(lo, hi)


def two(fmt):
    return fmt % (reg(), reg())


# ADDV and SUBV are left out: qemu-user 7.2 writes their result to Rm instead of Rn (an ADDV
# R1,R2 with R1 = 5 and R2 = 7 leaves R2 = 7 there); the instruction tables cover both.
BINARY = ["add", "addc", "sub", "subc", "and", "or", "xor", "not", "neg", "negc",
          "cmp/eq", "cmp/hs", "cmp/ge", "cmp/hi", "cmp/gt", "tst", "mov", "exts.b", "exts.w",
          "extu.b", "extu.w", "swap.b", "swap.w", "xtrct", "mul.l", "muls.w", "mulu.w", "dmuls.l",
          "dmulu.l", "shad", "shld", "div0s", "cmp/str"]
# ROTL and ROTR are left out too: qemu-user 7.2 leaves T = 0 after ROTR of 3 and after ROTL
# of 0xFFFFFF80.
UNARY = ["dt", "shll", "shlr", "shal", "shar", "rotcl", "rotcr", "shll2", "shll8",
         "shll16", "shlr2", "shlr8", "shlr16", "cmp/pz", "cmp/pl", "movt"]


def simple():
    """One instruction that is neither a branch nor PC-relative."""
    kind = rng.random()
    if kind < 0.45:
        return "%s %s,%s" % (rng.choice(BINARY), reg(), reg())
    if kind < 0.65:
        return "%s %s" % (rng.choice(UNARY), reg())
    if kind < 0.75:
        op = rng.choice(["add #%d,%s", "mov #%d,%s"])
        return op % (rng.randint(-128, 127), reg())
    if kind < 0.80:
        op = rng.choice(["and", "or", "xor", "tst"])
        return "%s #%d,r0" % (op, rng.randint(0, 255))
    if kind < 0.83:
        return "cmp/eq #%d,r0" % rng.randint(-128, 127)
    if kind < 0.86:
        return rng.choice(["clrt", "sett", "div0u", "clrmac"])
    if kind < 0.91:
        op = rng.choice(["lds %s,mach", "lds %s,macl", "lds %s,pr", "ldc %s,gbr",
                         "sts mach,%s", "sts macl,%s", "sts pr,%s", "stc gbr,%s"])
        return op % reg()
    # R14-based aligned accesses in the scratch buffer.
    choice = rng.randint(0, 5)
    if choice == 0:
        return "mov.l %s,@(%d,r14)" % (reg(), 4 * rng.randint(0, 15))
    if choice == 1:
        return "mov.l @(%d,r14),%s" % (4 * rng.randint(0, 15), reg())
    if choice == 2:
        return "mov.w r0,@(%d,r14)" % (2 * rng.randint(0, 15))
    if choice == 3:
        return "mov.w @(%d,r14),r0" % (2 * rng.randint(0, 15))
    if choice == 4:
        return "mov.b r0,@(%d,r14)" % rng.randint(0, 15)
    return "mov.b @(%d,r14),r0" % rng.randint(0, 15)


def block(count):
    lines = []
    i = 0
    while i < count:
        r = rng.random()
        if r < 0.06:
            # Multiply-accumulate through two pointers into the scratch buffer (S = 0). Only MAC.L:
            # qemu-user 7.2 loads 32 bits for each MAC.W operand and keeps the low half, which is
            # the word at address + 2 on a big-endian guest.
            a, b = 4 * rng.randint(0, 6), 4 * rng.randint(0, 6)
            lines += ["mov r14,r12", "add #%d,r12" % a, "mov r14,r13", "add #%d,r13" % b,
                      "mac.l @r12+,@r13+"]
            i += 5
        elif r < 0.10:
            # DIV1 by a divisor that is never 0: qemu-user 7.2 counts a borrow when it subtracts
            # a zero divisor (DIV0U, then DIV1 of 5 by 0 leaves T = 0 there).
            d = reg()
            lines += ["mov #%d,%s" % (rng.choice([-1, 1]) * rng.randint(1, 127), d),
                      "div1 %s,%s" % (d, reg())]
            i += 2
        elif r < 0.16:
            label[0] += 1
            name = ".Lskip%d" % label[0]
            br = rng.choice(["bt", "bf", "bt/s", "bf/s"])
            lines.append("%s %s" % (br, name))
            if br.endswith("/s"):
                lines.append(simple())  # the delay slot
            for _ in range(rng.randint(0, 4)):
                lines.append(simple())
            lines.append("%s:" % name)
            i += 3
        else:
            lines.append(simple())
            i += 1
    return lines


def dump(index):
    lines = ["mov.l r0,@-r15", "mov r14,r0", "add #64,r0", "mov.l r1,@(4,r0)"]
    for k in range(2, 14):
        lines.append("mov.l r%d,@(%d,r0)" % (k, 4 * k))
    lines += ["movt r1", "mov.l r1,@(56,r0)", "mov.l @r15+,r1", "mov.l r1,@r0",
              "sts mach,r1", "mov.l r1,@(60,r0)", "add #64,r0",
              "sts macl,r1", "mov.l r1,@r0", "sts pr,r1", "mov.l r1,@(4,r0)",
              "stc gbr,r1", "mov.l r1,@(8,r0)",
              "mov #1,r4", "mov r14,r5", "mov.w .Ldump_size%d,r6" % index,
              "mov.l .Lwrite%d,r1" % index, "jsr @r1", "nop",
              "bra .Lafter%d" % index, "nop", ".align 2",
              ".Lwrite%d: .long sys_write" % index,
              ".Ldump_size%d: .word 140" % index, ".align 2", ".Lafter%d:" % index,
              # the registers are random again for the next block
              "mov.l .Linit%d,r0" % index, "bra .Lload%d" % index, "nop", ".align 2",
              ".Linit%d: .long init_values + %d" % (index, 64 * ((index + 1) % 4)),
              ".Lload%d:" % index]
    lines += ["mov.l @(%d,r0),r%d" % (4 * k, k) for k in range(13, 0, -1)]
    lines.append("mov.l @r0,r0")
    return lines


out.append("    .text")
out.append("    .global main")
out.append("main:")
out.append("    sts.l pr,@-r15")
for k in range(8, 15):
    out.append("    mov.l r%d,@-r15" % k)
out += ["    mov.l scratch_address,r14", "    mov.l init_address,r0", "    bra 1f", "    nop",
        "    .align 2", "scratch_address: .long scratch", "init_address: .long init_values", "1:"]
out += ["    mov.l @(%d,r0),r%d" % (4 * k, k) for k in range(13, 0, -1)]
out.append("    mov.l @r0,r0")
for index in range(6):
    out += ["    " + line if not line.endswith(":") else line for line in block(120)]
    out += ["    " + line if not line.endswith(":") else line for line in dump(index)]
for k in range(14, 7, -1):
    out.append("    mov.l @r15+,r%d" % k)
out += ["    lds.l @r15+,pr", "    rts", "    mov #0,r0"]
out.append("    .data")
out.append("    .align 2")
out.append("init_values:")
for _ in range(64):
    out.append("    .long 0x%08x" % rng.getrandbits(32))
out.append("    .bss")
out.append("    .align 3")
out.append("scratch: .space 160")
out.append('    .section .note.GNU-stack, "", @progbits')
with open(sys.argv[2], "w") as f:
    f.write("\n".join(out) + "\n")
