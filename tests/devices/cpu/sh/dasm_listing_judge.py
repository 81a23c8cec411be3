#!/usr/bin/env python3
"""Judges the debugger's dasm listing of a guest against objdump's listing of the same ELF.

Usage: dasm_listing_judge.py LISTING OBJDUMP big|little
LISTING holds the lines "ADDRESS: UNIT INSTRUCTION[ // COMMENT]" (opcodes on); OBJDUMP is
objdump's -D listing of the guest's raw image at its load address. Every listed address must be an instruction of objdump's with the same
bytes (the 16-bit unit in the guest's byte order), and its instruction must match through
dasm_judge's normalisation. Words the listing's own PC-relative loads read (literal pools) are
data: only their bytes are compared, since either side's reading of them as an opcode means
nothing. Prints each difference, then "checked N differing M".
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dasm_judge import ours_norm, theirs_norm  # noqa: E402

OURS = re.compile(r'^([0-9A-F]{8}): ([0-9A-F]{4}) (.*?)(?: // .*)?$')
THEIRS = re.compile(r'^\s*([0-9a-f]+):\t([0-9a-f]{2}) ([0-9a-f]{2})\s*\t(.*)$')
# "MOV.L   @($003C,PC),R6 [00000688]": a load of a literal at the bracketed address.
LITERAL = re.compile(r'^MOV\.([LW])\s+@\(\$[0-9A-F]+,PC\),R[0-9]+ \[([0-9A-F]+)\]')


def main():
    big = sys.argv[3] == 'big'
    theirs = {}
    for line in open(sys.argv[2]):
        m = THEIRS.match(line.rstrip('\n'))
        if m:
            first, second = m.group(2), m.group(3)
            theirs[int(m.group(1), 16)] = ((first + second) if big else (second + first), m.group(4))
    lines = [line.rstrip('\n') for line in open(sys.argv[1])]
    literals = set()
    for line in lines:
        m = OURS.match(line)
        load = m and LITERAL.match(m.group(3))
        if load:
            address = int(load.group(2), 16)
            literals.update((address, address + 2) if load.group(1) == 'L' else (address,))
    checked = differing = 0
    for line in lines:
        m = OURS.match(line)
        if not m:
            print('unparsed: %r' % line)
            differing += 1
            continue
        checked += 1
        address = int(m.group(1), 16)
        unit, text = m.group(2).lower(), m.group(3).rstrip()
        if address not in theirs:
            print('%08x: not an instruction of objdump' % address)
            differing += 1
            continue
        their_unit, their_text = theirs[address]
        data = address in literals
        if unit != their_unit or (not data and ours_norm(text) != theirs_norm(their_text)):
            print('%08x: ours %s "%s" objdump %s "%s"' % (address, unit, text, their_unit, their_text))
            differing += 1
    print('checked %d differing %d' % (checked, differing))


main()
