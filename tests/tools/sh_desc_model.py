#!/usr/bin/env python3
"""The SH-3/SH-4 recompiler's instruction descriptions, modelled from the description tables.

Usage: sh_desc_model.py DESCRIPTIONS PC
DESCRIPTIONS holds 65,536 lines, line k "valid flags cycles slots target in0 in1 out0 out1" (hex)
for word k described at PC (hex): whether the word is valid, its flags (0x01 branch always, 0x02
conditional branch, 0x04 end of sequence, 0x08 mode change, 0x10 reads memory, 0x20 writes
memory), its cycles, delay slots and branch target, and register words 0 (bit n is Rn) and 1 (0x01
PR, 0x02 MACL, 0x04 MACH, 0x08 GBR, 0x10 VBR, 0x20 SR) read and written. Prints "<field> N" for
each field, N the words that differ from the model, then the first differences.

Rows taken as the processor runs them rather than as tabled:
- MOV.B/W/L @Rm+,Rn reads Rm and writes Rn and Rm; MAC.L @Rm+,@Rn+ reads and writes Rn, Rm, MACL
  and MACH (as MAC.W);
- every word that stores to memory is marked so: AND.B, XOR.B and OR.B #imm,@(R0,GBR), MOVCA.L
  and PREF (group 0, low bytes C3 and 83), the added group 4 encodings with low nibble 2 or 3 (the
  pre-decrement stores) and the FMOV stores (group 15, low nibble 7, A or B) write memory;
- SLEEP ends its sequence.
"""
import sys

PR, MACL, MACH, GBR, VBR, SR = 0x01, 0x02, 0x04, 0x08, 0x10, 0x20
NONE = 0xFFFFFFFF
# flags
ALWAYS, COND, END, MODE_CHANGE, R, W = 0x01, 0x02, 0x04, 0x08, 0x10, 0x20
BRANCH = ALWAYS | END
MODE = MODE_CHANGE | END

SH34_GROUP0 = {int(b, 16) for b in (
    '32 38 3A 42 43 48 4A 52 58 5A 62 63 68 6A 7A 82 83 92 93 A2 A3 B2 B3 B8 BA C2 C3 C8 CA D2 D8 '
    'DA E2 E3 E8 EA F2 FA').split()}


def byte_list(text):
    out = set()
    for item in text.split(', '):
        if '-' in item:
            lo, hi = item.split('-')
            out.update(range(int(lo, 16), int(hi, 16) + 1))
        else:
            out.add(int(item, 16))
    return out


SH34_GROUP4 = byte_list(
    '0C, 0D, 1C, 1D, 2C, 2D, 32, 33, 37, 3C-3E, 42, 43, 46, 47, 4A, 4C-4E, 52, 53, 56, 57, 5A, '
    '5C-5E, 62, 63, 66, 67, 6A, 6C-6E, 7C, 7D, 82, 83, 86, 87, 8A, 8C-8E, 92, 93, 96, 97, 9A, 9C-9E, '
    'A2, A3, A6, A7, AA, AC-AE, B3, B7, BC-BE, C2, C3, C6, C7, CA, CC-CE, D2, D3, D6, D7, DA, DC-DE, '
    'E2, E3, E6, E7, EA, EC-EE, F2, F3, F6, F7, FA, FC-FE')


def sext(value, bits):
    return value - (1 << bits) if value & (1 << (bits - 1)) else value


def model(word, pc):
    """(valid, flags, cycles, slots, target, in0, in1, out0, out1) of one word."""
    n = (word >> 8) & 15
    m = (word >> 4) & 15
    rn, rm, r0, r15 = 1 << n, 1 << m, 1, 1 << 15
    top = word >> 12
    slots, target = 0, NONE
    reads, writes = (0, 0), (0, 0)  # (word 0, word 1)

    def rw(i0=0, i1=0, o0=0, o1=0):
        return (i0, i1), (o0, o1)

    if top == 0x0:
        low = word & 0xFF
        if low not in SH34_GROUP0:
            key = word & 0x3F
            table = {
                0x02: rw(o0=rn),
                0x03: rw(i0=rn, o1=PR),
                0x08: rw(o1=SR), 0x18: rw(o1=SR), 0x19: rw(o1=SR),
                0x0A: rw(i1=MACH, o0=rn),
                0x0B: rw(i1=PR),
                0x12: rw(i1=GBR, o0=rn),
                0x1A: rw(i1=MACL, o0=rn),
                0x1B: rw(),
                0x22: rw(i1=VBR, o0=rn),
                0x23: rw(i0=rn),
                0x28: rw(o1=MACL | MACH),
                0x29: rw(i1=SR, o0=rn),
                0x2A: rw(i1=PR, o0=rn),
                0x2B: rw(i0=r15, o0=r15),
            }
            for k in (0x07, 0x17, 0x27, 0x37):
                table[k] = rw(i0=rn | rm, o1=MACL)
            for k in (0x0F, 0x1F, 0x2F, 0x3F):
                table[k] = rw(i0=rn | rm, i1=MACL | MACH, o0=rn | rm, o1=MACL | MACH)
            for hi in (0x00, 0x10, 0x20, 0x30):
                for lo in (4, 5, 6):
                    table[hi | lo] = rw(i0=rn | rm | r0)
                for lo in (0xC, 0xD, 0xE):
                    table[hi | lo] = rw(i0=rm | r0, o0=rn)
            reads, writes = table.get(key, rw())
            if key in (0x03, 0x0B, 0x23, 0x2B):  # BSRF, RTS, BRAF, RTE
                slots = 1
    elif top == 0x1:
        reads, writes = rw(i0=rn | rm)
    elif top == 0x2:
        k = word & 15
        if k in (0, 1, 2):
            reads, writes = rw(i0=rn | rm)
        elif k in (4, 5, 6, 9, 0xA, 0xB, 0xD):
            reads, writes = rw(i0=rn | rm, o0=rn)
        elif k in (7, 8, 0xC):
            reads, writes = rw(i0=rn | rm, o1=SR)
        elif k in (0xE, 0xF):
            reads, writes = rw(i0=rn | rm, o1=MACL | MACH)
    elif top == 0x3:
        k = word & 15
        if k in (0, 2, 3, 6, 7):
            reads, writes = rw(i0=rn | rm, o1=SR)
        elif k == 4:
            reads, writes = rw(i0=rn | rm, o0=rn, o1=SR)
        elif k in (5, 0xD):
            reads, writes = rw(i0=rn | rm, o1=MACL | MACH)
        elif k in (8, 0xC):
            reads, writes = rw(i0=rn | rm, o0=rn)
        elif k in (0xA, 0xB, 0xE, 0xF):
            reads, writes = rw(i0=rn | rm, i1=SR, o0=rn, o1=SR)
    elif top == 0x4:
        low = word & 0xFF
        if low not in SH34_GROUP4:
            key = word & 0x3F
            table = {
                0x02: rw(i0=rn, i1=MACH, o0=rn),
                0x03: rw(i0=rn, o0=rn),
                0x06: rw(i0=rn, o0=rn, o1=MACH),
                0x07: rw(i0=rn, o0=rn, o1=SR),
                0x0A: rw(i0=rn, o1=MACH),
                0x0B: rw(i0=rn, o1=PR),
                0x0E: rw(i0=rn, o1=SR),
                0x11: rw(i0=rn, i1=SR, o1=SR), 0x15: rw(i0=rn, i1=SR, o1=SR),
                0x12: rw(i0=rn, i1=MACL, o0=rn),
                0x13: rw(i0=rn, i1=GBR, o0=rn),
                0x16: rw(i0=rn, o0=rn, o1=MACL),
                0x17: rw(i0=rn, o0=rn, o1=GBR),
                0x1A: rw(i0=rn, o1=MACL),
                0x1B: rw(i0=rn, i1=SR, o1=SR),
                0x1E: rw(i0=rn, o1=GBR),
                0x22: rw(i0=rn, i1=PR, o0=rn),
                0x23: rw(i0=rn, i1=VBR, o0=rn),
                0x26: rw(i0=rn, o0=rn, o1=PR),
                0x27: rw(i0=rn, o0=rn, o1=VBR),
                0x2A: rw(i0=rn, o1=PR),
                0x2B: rw(i0=rn),
                0x2E: rw(i0=rn, o1=VBR),
            }
            for k in (0x00, 0x01, 0x04, 0x05, 0x20, 0x21):
                table[k] = rw(i0=rn, o0=rn, o1=SR)
            for k in (0x08, 0x09, 0x18, 0x19, 0x28, 0x29):
                table[k] = rw(i0=rn, o0=rn)
            for k in (0x0F, 0x1F, 0x2F, 0x3F):
                table[k] = rw(i0=rn | rm, i1=MACL | MACH, o0=rn | rm, o1=MACL | MACH)
            for k in (0x10, 0x24, 0x25):
                table[k] = rw(i0=rn, i1=SR, o0=rn, o1=SR)
            reads, writes = table.get(key, rw())
            if key in (0x0B, 0x2B):
                slots = 1
    elif top == 0x5:
        reads, writes = rw(i0=rm, o0=rn)
    elif top == 0x6:
        k = word & 15
        if k in (4, 5, 6):
            reads, writes = rw(i0=rm, o0=rn | rm)
        elif k == 8:
            reads, writes = rw(i0=rn | rm, o0=rn)
        elif k == 0xA:
            reads, writes = rw(i0=rm, o0=rn, o1=SR)
        else:
            reads, writes = rw(i0=rm, o0=rn)
    elif top == 0x7:
        reads, writes = rw(i0=rn, o0=rn)
    elif top == 0x8:
        k = n
        if k in (0, 1):
            reads, writes = rw(i0=r0 | rm)
        elif k in (4, 5):
            reads, writes = rw(i0=rm, o0=r0)
        elif k == 8:
            reads, writes = rw(i0=r0, i1=SR, o1=SR)
        elif k in (9, 0xB, 0xD, 0xF):
            target = (pc + 4 + 2 * sext(word & 0xFF, 8)) & 0xFFFFFFFF
            slots = 1 if k in (0xD, 0xF) else 0
    elif top in (0x9, 0xD, 0xE):
        reads, writes = rw(o0=rn)
    elif top in (0xA, 0xB):
        target = (pc + 4 + 2 * sext(word & 0xFFF, 12)) & 0xFFFFFFFF
        slots = 1
        if top == 0xB:
            reads, writes = rw(o1=PR)
    elif top == 0xC:
        k = n
        if k in (0, 1, 2):
            reads, writes = rw(i0=r0)
        elif k == 3:
            reads, writes = rw(i0=r15, i1=VBR, o0=r15)
        elif k in (4, 5, 6, 7):
            reads, writes = rw(o0=r0)
        elif k == 8:
            reads, writes = rw(i0=r0, i1=SR, o1=SR)
        elif k in (9, 0xA, 0xB):
            reads, writes = rw(i0=r0, o0=r0)
        else:
            reads, writes = rw(i0=r0, i1=SR | GBR, o1=SR)
    valid = True
    if top == 0xF and (word & 15) == 0xD:
        key = (word >> 4) & 15
        if key in (0xC, 0xD):
            valid = False
        elif key == 0xF and (word & 0x300) == 0x300 and (word & 0x400):
            valid = False
    flags, cycles = flags_and_cycles(word)
    return (int(valid), flags, cycles, slots, target, reads[0], reads[1], writes[0], writes[1])


def flags_and_cycles(word):
    """The flag and cycle columns of the tables for one word."""
    top = word >> 12
    k4 = word & 15
    k8 = (word >> 8) & 15
    if top == 0x0:
        low = word & 0xFF
        if low in SH34_GROUP0:
            return (W if low in (0xC3, 0x83) else 0), 1
        key = word & 0x3F
        rows = {0x03: (BRANCH, 1), 0x0B: (BRANCH, 2), 0x1B: (END, 3), 0x23: (BRANCH, 2),
                0x2B: (BRANCH | MODE_CHANGE, 4)}
        for hi in (0x00, 0x10, 0x20, 0x30):
            rows.update({hi | 4: (W, 1), hi | 5: (W, 1), hi | 6: (W, 1), hi | 7: (0, 2),
                         hi | 0xC: (R, 1), hi | 0xD: (R, 1), hi | 0xE: (R, 1), hi | 0xF: (0, 3)})
        return rows.get(key, (0, 1))
    if top == 0x1:
        return W, 1
    if top == 0x2:
        if k4 in (0, 1, 2, 4, 5, 6, 0xD):
            return W, 1
        return 0, 2 if k4 in (0xE, 0xF) else 1
    if top == 0x3:
        return 0, 2 if k4 in (5, 0xD) else 1
    if top == 0x4:
        low = word & 0xFF
        if low in SH34_GROUP4:
            return (W if k4 in (2, 3) else 0), 1
        key = word & 0x3F
        rows = {0x02: (W, 1), 0x03: (W, 2), 0x06: (R, 1), 0x07: (R | MODE, 3), 0x0B: (BRANCH, 1),
                0x0E: (MODE, 1), 0x12: (W, 1), 0x13: (W, 1), 0x16: (R, 1), 0x17: (R, 1),
                0x1B: (R | W, 4), 0x22: (W, 1), 0x23: (W, 1), 0x26: (R, 1), 0x27: (R, 1),
                0x2B: (BRANCH, 1)}
        for key_f in (0x0F, 0x1F, 0x2F, 0x3F):
            rows[key_f] = (0, 3)
        return rows.get(key, (0, 1))
    if top in (0x5, 0x9, 0xD):
        return R, 1
    if top == 0x6:
        return (R if k4 in (0, 1, 2, 4, 5, 6) else 0), 1
    if top == 0x8:
        return {0: (W, 1), 1: (W, 1), 4: (R, 1), 5: (R, 1), 9: (COND, 3), 0xB: (COND, 3),
                0xD: (COND, 2), 0xF: (COND, 2)}.get(k8, (0, 1))
    if top in (0xA, 0xB):
        return BRANCH, 2
    if top == 0xC:
        if k8 in (0, 1, 2):
            return W, 1
        if k8 == 3:
            return BRANCH | R, 8
        if k8 in (4, 5, 6, 7, 0xC):
            return R, 1
        if k8 in (0xD, 0xE, 0xF):
            return R | W, 1
    if top == 0xF:
        return (W if k4 in (7, 0xA, 0xB) else 0), 1
    return 0, 1


FIELDS = ('valid', 'flags', 'cycles', 'slots', 'target', 'in0', 'in1', 'out0', 'out1')


def main():
    lines = open(sys.argv[1]).read().split('\n')
    pc = int(sys.argv[2], 16)
    counts = dict.fromkeys(FIELDS, 0)
    first = []
    for word in range(0x10000):
        ours = tuple(int(v, 16) for v in lines[word].split())
        theirs = model(word, pc)
        for name, a, b in zip(FIELDS, ours, theirs):
            if not ours[0] and name != 'valid':
                continue  # an invalid word's other fields are the analyser's
            if a != b:
                counts[name] += 1
                if len(first) < 10:
                    first.append('%04X %s: ours %X, model %X' % (word, name, a, b))
    for name in FIELDS:
        print('%s %d' % (name, counts[name]))
    for line in first:
        print(line)


if __name__ == '__main__':
    main()
