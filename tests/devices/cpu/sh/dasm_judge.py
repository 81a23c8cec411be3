#!/usr/bin/env python3
"""Compares our disassembly of every opcode with objdump's, after normalising both.

Usage: dasm_judge.py OURS OBJDUMP
OURS holds 65,536 lines, line k the text for opcode k; OBJDUMP is objdump's -D listing of the
same opcodes, big-endian, from 0x0C000000. Prints one line per difference class,
"a N", "b N", "c N", then "other N" and the first unexplained differences.
"""
import re
import sys

BASE = 0x0C000000
UNDEFINED = re.compile(r'^(\?\?\?\?\?\?|invalid|unknown|funknown)')
IMMEDIATE = re.compile(r'#(-?)(0x[0-9a-f]+|\$[0-9a-f]+|[0-9]+)')
NUMBER = re.compile(r'(?<![a-z_0-9#])(-?)(0x[0-9a-f]+|\$[0-9a-f]+|[0-9]+)')


def numbers(text):
    def value(m):
        digits = m.group(2)
        if digits.startswith('0x'):
            v = int(digits, 16)
        elif digits.startswith('$'):
            v = int(digits[1:], 16)
        else:
            v = int(digits)
        return -v if m.group(1) else v
    text = IMMEDIATE.sub(lambda m: '#%d' % (value(m) % 256), text)
    return NUMBER.sub(lambda m: str(value(m)), text)


def blanks(text):
    """Lower case; one blank between the mnemonic and its operands, none elsewhere."""
    parts = text.lower().split(None, 1)
    if not parts:
        return ''
    return parts[0] + (' ' + re.sub(r'\s+', '', parts[1]) if len(parts) > 1 else '')


def ours_norm(text):
    t = blanks(text)
    if UNDEFINED.match(t):
        return '.word'
    # PC-relative forms: objdump prints only the effective address.
    t = re.sub(r'@\(\$[0-9a-f]+,pc\),(r[0-9]+)\[([0-9a-f]+)\]$', r'0x\2,\1', t)
    t = re.sub(r'^(bt|bf)s ', r'\1.s ', t)
    t = re.sub(r'^fmov\.s ', 'fmov ', t)
    t = re.sub(r'^tas (r[0-9]+)$', r'tas.b @\1', t)
    t = re.sub(r'^(jsr|jmp) (r[0-9]+)$', r'\1 @\2', t)
    t = re.sub(r'^fsca fpul,fr', 'fsca fpul,dr', t)
    return numbers(t)


def theirs_norm(text):
    t = blanks(text.split('!')[0])
    if t.startswith('.word'):
        return '.word'
    return numbers(t)


def main():
    ours = open(sys.argv[1]).read().split('\n')
    theirs = {}
    for line in open(sys.argv[2]):
        parts = line.rstrip('\n').split('\t')
        if len(parts) < 3 or not parts[0].strip().endswith(':'):
            continue
        address = int(parts[0].strip()[:-1], 16)
        theirs[(address - BASE) // 2] = '\t'.join(parts[2:])
    counts = {'a': 0, 'b': 0, 'c': 0, 'other': 0}
    others = []
    for op in range(65536):
        a = ours_norm(ours[op])
        b = theirs_norm(theirs.get(op, ''))
        if a == b:
            continue
        if re.match(r'^fcnv(sd|ds) ', a) and b == '.word' and (op >> 8) & 1:
            counts['c'] += 1
        elif b == '.word' and a != '.word':
            counts['a'] += 1
        elif a == '.word' and re.match(r'^ldc(\.l)? @?r[0-9]+\+?,sgr$', b) and op & 0xf0ff in (0x403a, 0x4036):
            counts['b'] += 1
        else:
            counts['other'] += 1
            others.append('%04x: ours "%s" (%s) objdump "%s" (%s)' % (op, ours[op], a, theirs.get(op), b))
    for key in ('a', 'b', 'c', 'other'):
        print(key, counts[key])
    for line in others[:40]:
        print(line)


if __name__ == '__main__':
    main()
