#!/usr/bin/python3
"""Recomputes both checksums of JEDEC texts from the format's definitions.

The transmission checksum is the 16-bit sum of (byte AND 0x7F) over every byte from STX to ETX,
both included; it follows ETX as four upper-case hexadecimal digits. The fuse checksum of the C
field is the 16-bit sum of the fuse map's bytes over (count + 7) / 8 bytes, fuse n being bit
(n mod 8) of byte n / 8, with the default of the F field and the states of the L fields.

usage: jed_checksum.py FILE...   prints "ok" per file, or what differs, and exits 1 on any fault
"""
import re
import sys


def check(text):
    stx = text.index(b'\x02')
    etx = text.index(b'\x03', stx)
    transmission = sum(b & 0x7f for b in text[stx:etx + 1]) & 0xffff
    given = text[etx + 1:etx + 5].decode('ascii')
    faults = []
    if given != '%04X' % transmission:
        faults.append('transmission %s, computed %04X' % (given, transmission))

    body = text[text.index(b'*', stx) + 1:etx].decode('ascii')
    fields = [f.strip('\r\n ') for f in body.split('*')]
    count = None
    fuses = {}
    default = 0
    checksum = None
    for field in fields:
        if field.startswith('QF'):
            count = int(field[2:])
        elif field.startswith('F'):
            default = int(field[1:])
            fuses = {}
        elif field.startswith('L'):
            match = re.match(r'L(\d+)\s+([01\s]*)$', field, re.S)
            start = int(match.group(1))
            for i, state in enumerate(re.sub(r'\s', '', match.group(2))):
                fuses[start + i] = int(state)
        elif field.startswith('C'):
            checksum = int(field[1:5], 16)
    if count is None:
        faults.append('no QF field')
        return faults
    total = 0
    for byte in range((count + 7) // 8):
        value = 0
        for bit in range(8):
            n = byte * 8 + bit
            if n < count and fuses.get(n, default):
                value |= 1 << bit
        total += value
    total &= 0xffff
    if checksum != total:
        faults.append('fuse checksum %s, computed %04X' % (checksum, total))
    return faults


def main():
    bad = False
    for name in sys.argv[1:]:
        faults = check(open(name, 'rb').read())
        print(name + ': ' + ('; '.join(faults) if faults else 'ok'))
        bad = bad or bool(faults)
    sys.exit(1 if bad else 0)


if __name__ == '__main__':
    main()
