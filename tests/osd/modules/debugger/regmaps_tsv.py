#!/usr/bin/env python3
"""Writes the GDB register maps as a table, one register a line, from the maps' published lists
written in their own notation: "SYM -> name [flags]", "SYM" alone when both are equal, ranges
"R0 ... R12 -> r0 ... r12", flags S (stop reply), C (code_ptr), D (data_ptr), X (i387_ext).

    regmaps_tsv.py OUT.tsv

Columns: short name, architecture, feature, GDB number, state symbol, GDB name, stop reply
(0/1), type name, width override."""
import re
import sys

M68K = "D0 ... D7 -> d0 ... d7, A0 ... A5 -> a0 ... a5, A6 -> fp [S], A7 -> sp [S], SR -> ps, PC -> pc [S, C]"
M6502 = "A -> a, X -> x, Y -> y, P -> p, SP -> sp [S, D], PC -> pc [S, C]"

MAPS = [
    ("i486", "i386", "org.gnu.gdb.i386.core", -1,
     "EAX -> eax, ECX -> ecx, EDX -> edx, EBX -> ebx, ESP -> esp [S, D], EBP -> ebp [S, D], ESI -> esi, "
     "EDI -> edi, EIP -> eip [S, C], EFLAGS -> eflags, CS -> cs, SS -> ss, DS -> ds, ES -> es, FS -> fs, "
     "GS -> gs, ST0 ... ST7 -> st0 ... st7 [X], x87_CW -> fctrl, x87_SW -> fstat, x87_TAG -> ftag, "
     "EAX -> fiseg, EAX -> fioff, EAX -> foseg, EAX -> fooff, EAX -> fop"),
    ("arm7_le", "arm", "org.gnu.gdb.arm.core", -1,
     "R0 ... R12 -> r0 ... r12, R13 -> sp [S, D], R14 -> lr [S], R15 -> pc [S, C], CPSR -> cpsr"),
    ("r4600", "mips", "org.gnu.gdb.mips.cpu", 32,
     "zero -> r0, at -> r1, v0 -> r2, v1 -> r3, a0 ... a3 -> r4 ... r7, t0 ... t7 -> r8 ... r15, "
     "s0 ... s7 -> r16 ... r23, t8 -> r24, t9 -> r25, k0 -> r26, k1 -> r27, gp -> r28, sp -> r29, "
     "fp -> r30, ra -> r31, LO -> lo, HI -> hi, PC -> pc [S, C]"),
    ("ppc601", "powerpc:common", "org.gnu.gdb.power.core", -1,
     "R0 ... R31 -> r0 ... r31, PC -> pc [S, C], MSR -> msr, CR -> cr, LR -> lr [S, C], CTR -> ctr, XER -> xer"),
    ("m68020pmmu", "m68k", "org.gnu.gdb.m68k.core", -1, M68K),
    ("m68000", "m68k", "org.gnu.gdb.m68k.core", -1, M68K),
    ("z80", "z80", "zelk.z80", -1,
     "AF -> af, BC -> bc, DE -> de, HL -> hl, AF2 -> af', BC2 -> bc', DE2 -> de', HL2 -> hl', IX -> ix, "
     "IY -> iy, SP -> sp [S, D], PC -> pc [S, C]"),
    ("m6502", "m6502", "zelk.m6502", -1, M6502),
    ("rp2a03", "m6502", "zelk.m6502", -1, M6502),
    ("m6809", "m6809", "zelk.m6809", -1,
     "A -> a, B -> b, D -> d, X -> x, Y -> y, U -> u [S, D], PC -> pc [S, C], S -> s [S, D], CC -> cc, DP -> dp"),
    ("score7", "score7", "zelk.score7", -1,
     "r0 [S, D], r1 ... r31, cr0 -> PSR, cr1 -> COND, cr2 -> ECR, cr3 -> EXCPVEC, cr4 -> CCR, cr5 -> EPC, "
     "cr6 -> EMA, cr7 -> TLBLOCK, cr8 -> TLBPT, cr9 -> PEADDR, cr10 -> TLBRPT, cr11 -> PEVN, cr12 -> PECTX, "
     "cr15 -> LIMPFN, cr16 -> LDMPFN, cr18 -> PREV, cr29 -> DREG, PC [S, C], cr31 -> DSAVE, sr0 -> COUNTER, "
     "sr1 -> LDCR, sr2 -> STCR, ceh -> CEH, cel -> CEL"),
    ("nios2", "nios2", "org.gnu.gdb.nios2.cpu", -1,
     "zero, at, r2 ... r23, et, bt, gp [D], sp [S, D], fp [D], ea [C], ba -> sstatus, ra [C], status, "
     "estatus, bstatus, ienable, ipending, cpuid, ctl6, exception, pteaddr, tlbacc, tlbmisc, eccinj, "
     "badaddr, config, mpubase, mpuacc, PC -> pc [S, C]"),
]

TYPES = {"C": "code_ptr", "D": "data_ptr", "X": "i387_ext"}


def expand(side):
    """ "R0 ... R12" -> R0, R1, ... R12; a single name -> itself."""
    m = re.fullmatch(r"(\D*)(\d+) \.\.\. (\D*)(\d+)", side)
    if not m:
        return [side]
    return [f"{m.group(1)}{n}" for n in range(int(m.group(2)), int(m.group(4)) + 1)]


def parse(text):
    # Split on commas outside the flag brackets.
    items, depth, cur = [], 0, ""
    for ch in text:
        if ch == "[":
            depth += 1
        elif ch == "]":
            depth -= 1
        if ch == "," and depth == 0:
            items.append(cur.strip())
            cur = ""
        else:
            cur += ch
    items.append(cur.strip())
    rows = []
    for item in items:
        flags = []
        m = re.fullmatch(r"(.*?) \[([A-Z, ]+)\]", item)
        if m:
            item, flags = m.group(1), [f.strip() for f in m.group(2).split(",")]
        if " -> " in item:
            sym, name = item.split(" -> ")
        else:
            sym = name = item
        syms, names = expand(sym), expand(name)
        assert len(syms) == len(names), item
        for s, n in zip(syms, names):
            kind = next((TYPES[f] for f in flags if f in TYPES), "int")
            rows.append((s, n, "1" if "S" in flags else "0", kind))
    return rows


def main():
    with open(sys.argv[1], "w") as out:
        for key, arch, feature, width, text in MAPS:
            for number, (sym, name, stop, kind) in enumerate(parse(text)):
                out.write("\t".join([key, arch, feature, str(number), sym, name, stop, kind, str(width)]) + "\n")


if __name__ == "__main__":
    main()
