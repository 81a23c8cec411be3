#!/usr/bin/env python3
"""Judges the CRCs and checksums of dumped floppy tracks with its own decoder.

Each line of the dump: label, encoding (mfm, fm or amiga), cells per revolution, "sectors=N",
"bad=R,R" (or "bad=-"), the count of flux positions, then the positions (1/200,000,000 of a
revolution). A track of n equal cells has each transition in the middle of a cell, so a position
names its cell.

mfm and fm follow the IBM layouts: an ID field (A1 A1 A1 FE with missing clocks, or FE with clock
C7 in FM) holds C H R N and a CRC; a data field (FB or F8) holds 128 << N bytes and a CRC. The CRC is
crcmod's crc-ccitt-false over the mark bytes and the field. A sector listed as bad must hold the
complement of its data CRC. amiga tracks hold odd/even MFM sectors after two 4489 sync words:
the header checksum covers 40 bytes of header halves, the data checksum 1024 bytes of data
halves; numpy recomputes both as XORs of the 16-bit data words.

Prints one line per problem and "<n> mismatches". Exits 77 when crcmod or numpy is missing.
"""
import sys

try:
    import crcmod.predefined
    import numpy as np
except ImportError:
    sys.exit(77)

CRC = crcmod.predefined.mkCrcFun('crc-ccitt-false')
REVOLUTION = 200_000_000


def cells_of(cell_count, positions):
    bits = np.zeros(cell_count, dtype=np.uint8)
    idx = (np.array(positions, dtype=np.int64) * cell_count) // REVOLUTION
    bits[idx] = 1
    return bits


def word_at(bits, at, n=16):
    v = 0
    for i in range(n):
        v = (v << 1) | int(bits[(at + i) % len(bits)])
    return v


def byte_at(bits, at):
    """The data byte of the 16 cells at `at` (second cell of each pair)."""
    v = 0
    for i in range(8):
        v = (v << 1) | int(bits[(at + 2 * i + 1) % len(bits)])
    return v


def bytes_at(bits, at, n):
    return bytes(byte_at(bits, at + 16 * k) for k in range(n))


def find_words(bits, word):
    n = len(bits)
    s = ''.join('1' if b else '0' for b in bits)
    pat = format(word, '016b')
    out = []
    start = 0
    while True:
        i = s.find(pat, start)
        if i < 0:
            return out
        out.append(i)
        start = i + 1


def judge_ibm(label, bits, mfm, sectors, bad, problems):
    if mfm:
        # Three A1 sync words, then the mark byte.
        syncs = [i for i in find_words(bits, 0x4489) if word_at(bits, i + 16) == 0x4489 and word_at(bits, i + 32) == 0x4489]
        marks = []
        for i in syncs:
            if i > 0 and word_at(bits, i - 16) == 0x4489:
                continue
            marks.append((i, byte_at(bits, i + 48), i + 64, b'\xa1\xa1\xa1'))
    else:
        marks = [(i, 0xfe, i + 16, b'') for i in find_words(bits, 0xf57e)]
        marks += [(i, 0xfb, i + 16, b'') for i in find_words(bits, 0xf56f)]
        marks += [(i, 0xf8, i + 16, b'') for i in find_words(bits, 0xf56a)]
        marks.sort()
    found = 0
    pending = None
    for at, mark, body, prefix in marks:
        if mark == 0xfe:
            field = bytes_at(bits, body, 6)
            crc = CRC(prefix + bytes([0xfe]) + field[:4])
            if crc != (field[4] << 8 | field[5]):
                problems.append(f'{label}: ID CRC at cell {at}: {crc:04x} against {field[4]:02x}{field[5]:02x}')
            pending = field[:4]
        elif mark in (0xfb, 0xf8):
            if pending is None:
                problems.append(f'{label}: data field at cell {at} without an ID field')
                continue
            size = 128 << pending[3]
            field = bytes_at(bits, body, size + 2)
            crc = CRC(prefix + bytes([mark]) + field[:size])
            stored = field[size] << 8 | field[size + 1]
            expected = crc ^ 0xffff if pending[2] in bad else crc
            if stored != expected:
                problems.append(f'{label}: data CRC of sector {pending[2]}: {stored:04x} against {expected:04x}')
            found += 1
            pending = None
    if found != sectors:
        problems.append(f'{label}: {found} data fields, {sectors} expected')


def judge_amiga(label, bits, sectors, problems):
    syncs = [i for i in find_words(bits, 0x4489) if word_at(bits, i + 16) == 0x4489]
    syncs = [i for i in syncs if i == 0 or word_at(bits, i - 16) != 0x4489]
    if len(syncs) != sectors:
        problems.append(f'{label}: {len(syncs)} sectors, {sectors} expected')
    for at in syncs:
        header = at + 32
        data_bits = lambda start, cells: np.array([bits[(start + 2 * k + 1) % len(bits)] for k in range(cells // 2)],
                                                  dtype=np.uint32)

        def xor_words(start, cells):
            d = data_bits(start, cells).reshape(-1, 16)
            words = d.dot(1 << np.arange(15, -1, -1, dtype=np.uint32))
            return int(np.bitwise_xor.reduce(words))

        def stored(start):
            d = data_bits(start, 64)
            return int(d.dot(1 << np.arange(31, -1, -1, dtype=np.uint64)))

        header_sum = xor_words(header, 320)
        data_sum = xor_words(header + 320 + 128, 8192)
        if stored(header + 320) != header_sum:
            problems.append(f'{label}: header checksum at cell {at}: {stored(header + 320):08x} against {header_sum:08x}')
        if stored(header + 384) != data_sum:
            problems.append(f'{label}: data checksum at cell {at}: {stored(header + 384):08x} against {data_sum:08x}')


def main():
    problems = []
    tracks = 0
    with open(sys.argv[1]) as dump:
        for line in dump:
            fields = line.split()
            label, encoding, cell_count = fields[0], fields[1], int(fields[2])
            sectors = int(fields[3].split('=')[1])
            bad_text = fields[4].split('=')[1]
            bad = set() if bad_text == '-' else {int(x) for x in bad_text.split(',')}
            count = int(fields[5])
            positions = [int(x) for x in fields[6:6 + count]]
            bits = cells_of(cell_count, positions)
            tracks += 1
            if encoding == 'amiga':
                judge_amiga(label, bits, sectors, problems)
            else:
                judge_ibm(label, bits, encoding == 'mfm', sectors, bad, problems)
    for p in problems:
        print(p)
    print(f'{tracks} tracks, {len(problems)} mismatches')


if __name__ == '__main__':
    main()
