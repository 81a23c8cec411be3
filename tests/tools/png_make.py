#!/usr/bin/python3
"""Writes PNG fixtures of every colour type, bit depth and interlace, with seeded random filters
on every row, and beside each one the ARGB words a reader must produce and its alpha flag.

Built from the PNG standard alone (struct and zlib): packing, the five filters, Adam7.
Usage: png_make.py FOLDER. Writes FOLDER/NAME.png, FOLDER/NAME.argb (little-endian 32-bit
words, row by row) and FOLDER/manifest.txt (NAME WIDTH HEIGHT HASALPHA per line).
"""
import random
import struct
import sys
import zlib

SAMPLES = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prior, bpp):
    out = bytearray()
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prior[i]
        c = prior[i - bpp] if i >= bpp else 0
        pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
        out.append((x - pred) & 0xff)
    return bytes([kind]) + bytes(out)


def pack_row(pixels, depth):
    """pixels: list of sample tuples."""
    if depth >= 8:
        fmt = '>B' if depth == 8 else '>H'
        return b''.join(struct.pack(fmt, s) for px in pixels for s in px)
    bits = []
    for px in pixels:
        for s in px:
            bits.append(s)
    out = bytearray()
    per = 8 // depth
    for i in range(0, len(bits), per):
        byte = 0
        group = bits[i:i + per]
        for j, s in enumerate(group):
            byte |= s << (8 - depth * (j + 1))
        out.append(byte)
    return bytes(out)


def encode(width, height, ctype, depth, interlace, pixels, rng, plte=None, trns=None):
    bpp = max(1, (depth * SAMPLES[ctype] + 7) // 8)
    stream = bytearray()
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    for x0, y0, dx, dy in passes:
        cols = list(range(x0, width, dx))
        rows = list(range(y0, height, dy))
        if not cols or not rows:
            continue
        rowlen = (len(cols) * depth * SAMPLES[ctype] + 7) // 8
        prior = bytes(rowlen)
        for y in rows:
            raw = pack_row([pixels[y][x] for x in cols], depth)
            stream += filter_row(rng.randrange(5), raw, prior, bpp)
            prior = raw
    out = b'\x89PNG\r\n\x1a\n'
    out += chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, depth, ctype, 0, 0, interlace))
    if plte is not None:
        out += chunk(b'PLTE', b''.join(bytes(c) for c in plte))
    if trns is not None:
        out += chunk(b'tRNS', trns)
    out += chunk(b'tEXt', b'Comment\x00caf\xe9')
    data = zlib.compress(bytes(stream), 9)
    # split the stream over two IDAT chunks
    half = len(data) // 2
    out += chunk(b'IDAT', data[:half]) + chunk(b'IDAT', data[half:])
    out += chunk(b'IEND', b'')
    return out


def replicate(value, depth):
    shift = 4
    while shift >= depth:
        value |= value << shift
        shift >>= 1
    return value & 0xff


def expected(width, height, ctype, depth, pixels, plte, trns):
    words = []
    acc = 0xff
    high = (lambda s: s >> 8) if depth == 16 else (lambda s: s)
    for y in range(height):
        for x in range(width):
            px = pixels[y][x]
            if ctype == 3:
                r, g, b = plte[px[0]]
                a = 0xff
                if trns is not None and px[0] < len(trns):
                    a = trns[px[0]]
                    acc &= a
            elif ctype == 0:
                v = replicate(px[0], depth) if depth < 8 else high(px[0])
                r = g = b = v
                a = 0xff
                if trns is not None:
                    a = 0 if px[0] == struct.unpack('>H', trns[:2])[0] else 0xff
                    acc &= a
            elif ctype == 2:
                r, g, b = (high(s) for s in px)
                a = 0xff
                if trns is not None:
                    a = 0 if tuple(px) == struct.unpack('>HHH', trns[:6]) else 0xff
                    acc &= a
            elif ctype == 4:
                r = g = b = high(px[0])
                a = high(px[1])
                acc &= a
            else:
                r, g, b, a = (high(s) for s in px)
                acc &= a
            words.append(a << 24 | r << 16 | g << 8 | b)
    return struct.pack('<%dI' % len(words), *words), acc != 0xff


def main():
    folder = sys.argv[1]
    rng = random.Random(37)
    cases = []
    for depth in (1, 2, 4, 8, 16):
        for interlace in (0, 1):
            cases.append(('grey%d_i%d' % (depth, interlace), 0, depth, interlace, 13, 9, None))
    for depth in (1, 2, 4, 8):
        cases.append(('pal%d' % depth, 3, depth, 0, 11, 6, 'trns'))
    cases.append(('pal8_i1', 3, 8, 1, 9, 9, 'trns'))
    for depth in (8, 16):
        cases.append(('rgb%d' % depth, 2, depth, 0, 10, 7, None))
        cases.append(('rgbkey%d' % depth, 2, depth, 1, 10, 7, 'key'))
        cases.append(('greyalpha%d' % depth, 4, depth, 0, 6, 5, None))
        cases.append(('rgba%d_i1' % depth, 6, depth, 1, 12, 11, None))
        cases.append(('greykey%d' % depth, 0, depth, 0, 8, 8, 'key'))
    for width in (1, 2, 3, 7):
        for height in (1, 2, 3, 7):
            cases.append(('interlaced_rgb_%dx%d' % (width, height), 2, 8, 1, width, height, None))
    manifest = []
    for name, ctype, depth, interlace, width, height, extra in cases:
        top = (1 << depth) - 1
        plte = trns = None
        if ctype == 3:
            entries = min(1 << depth, 20)
            plte = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(entries)]
            top = entries - 1
            trns = bytes(rng.randrange(256) for _ in range(entries // 2)) if extra == 'trns' else None
        # few distinct values, so transparency keys are hit
        choices = [tuple(rng.randrange(top + 1) for _ in range(SAMPLES[ctype])) for _ in range(5)]
        pixels = [[choices[rng.randrange(5)] if rng.random() < 0.7 else
                   tuple(rng.randrange(top + 1) for _ in range(SAMPLES[ctype]))
                   for _ in range(width)] for _ in range(height)]
        if extra == 'key':
            trns = struct.pack('>' + 'H' * SAMPLES[ctype], *choices[0])
        data = encode(width, height, ctype, depth, interlace, pixels, rng, plte, trns)
        words, hasalpha = expected(width, height, ctype, depth, pixels, plte, trns)
        with open('%s/%s.png' % (folder, name), 'wb') as f:
            f.write(data)
        with open('%s/%s.argb' % (folder, name), 'wb') as f:
            f.write(words)
        manifest.append('%s %d %d %d' % (name, width, height, int(hasalpha)))
    with open('%s/manifest.txt' % folder, 'w') as f:
        f.write('\n'.join(manifest) + '\n')


if __name__ == '__main__':
    main()
