#!/usr/bin/python3
"""Writes DIB fixtures from the format's definition (python struct): BMP files with core, 40,
52, 56, 124 and 200-byte headers at every depth, bottom-up and top-down, plain and bit-field,
and bare icon bitmaps with AND masks; beside each the ARGB words a reader must give.

Usage: bmp_make.py FOLDER. Writes FOLDER/NAME.dib, FOLDER/NAME.argb (little-endian words, top
row first) and FOLDER/manifest.txt: NAME KIND LENGTH DIRHEIGHT WIDTH HEIGHT, where KIND is bmp
(a whole file) or icon (a bare bitmap of LENGTH bytes read with DIRHEIGHT).
"""
import random
import struct
import sys

rng = random.Random(119)


def rows_of(width, height, bpp, values):
    """Packs values[y][x] (top row first) into padded rows, in stored order (bottom first)."""
    rowbytes = (bpp * width + 31) // 32 * 4
    out = []
    for y in range(height):
        bits = 0
        nbits = 0
        row = bytearray()
        for v in values[y]:
            if bpp <= 8:
                bits = bits << bpp | v
                nbits += bpp
                while nbits >= 8:
                    row.append(bits >> (nbits - 8) & 0xff)
                    nbits -= 8
            else:
                row += v.to_bytes(bpp // 8, 'little')
        if nbits:
            row.append(bits << (8 - nbits) & 0xff)
        out.append(bytes(row.ljust(rowbytes, b'\0')))
    return out


def channel(v, mask):
    if not mask:
        return None
    shift = (mask & -mask).bit_length() - 1
    width = bin(mask >> shift).count('1')
    value = (v >> shift) & ((1 << width) - 1)
    if width > 8:
        value >>= width - 8
        width = 8
    value <<= 8 - width
    s = width
    while s < 8:
        value |= value >> s
        s *= 2
    return value & 0xff


def info_header(size, width, height, bpp, comp, colors, masks=(0, 0, 0, 0)):
    h = struct.pack('<IiiHHIIiiII', size, width, height, 1, bpp, comp, 0, 2835, 2835, colors, 0)
    if size >= 52:
        h += struct.pack('<III', *masks[:3])
    if size >= 56:
        h += struct.pack('<I', masks[3])
    return h.ljust(size, b'\0')


def make(name, width, height, bpp, header_size=40, comp=0, masks=None, colors=None, topdown=False,
         core=False, icon_mask=False):
    words = []
    if bpp <= 8:
        entries = 2 if bpp == 1 else (colors or (1 << bpp))
        palette = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(entries)]
        values = [[rng.randrange(min(entries, 1 << bpp)) for _ in range(width)] for _ in range(height)]
        for row in values:
            words += [0xff000000 | r << 16 | g << 8 | b for (b, g, r) in (palette[v] for v in row)]
        pal = b''.join(bytes(e) if core else bytes(e) + b'\0' for e in palette)
        hcolors = colors if colors is not None else 0
    else:
        if masks is None:
            masks = (0x7c00, 0x3e0, 0x1f, 0) if bpp == 16 else (0xff0000, 0xff00, 0xff, 0)
        values = [[rng.randrange(1 << bpp) for _ in range(width)] for _ in range(height)]
        for row in values:
            for v in row:
                r, g, b, a = (channel(v, m) for m in masks)
                words.append((0xff if a is None else a) << 24 | (r or 0) << 16 | (g or 0) << 8 | (b or 0))
        pal = b''
        hcolors = 0
    andmask = None
    if icon_mask:
        andmask = [[rng.randrange(2) for _ in range(width)] for _ in range(height)]
        for y in range(height):
            for x in range(width):
                if andmask[y][x]:
                    words[y * width + x] &= 0x00ffffff
    stored = rows_of(width, height, bpp, values)
    if not topdown:
        stored.reverse()
    data = b''.join(stored)
    if andmask is not None:
        mrows = rows_of(width, height, 1, andmask)
        mrows.reverse()
        data += b''.join(mrows)
    hh = -height if topdown else height
    if icon_mask:
        hh = height * 2
    if core:
        header = struct.pack('<IhhHH', 12, width, hh, 1, bpp)
    else:
        header = info_header(header_size, width, hh, bpp, comp, hcolors, masks or (0, 0, 0, 0))
    dib = header + pal + data
    if icon_mask:
        blob, kind, length, dirheight = dib, 'icon', len(dib), height
    else:
        blob = b'BM' + struct.pack('<IHHI', 14 + len(dib), 0, 0, 14 + len(header) + len(pal)) + dib
        kind, length, dirheight = 'bmp', len(blob), 0
    open('%s/%s.dib' % (folder, name), 'wb').write(blob)
    open('%s/%s.argb' % (folder, name), 'wb').write(struct.pack('<%dI' % len(words), *words))
    manifest.append('%s %s %d %d %d %d' % (name, kind, length, dirheight, width, height))


folder = sys.argv[1]
manifest = []
for bpp in (1, 2, 4, 8):
    make('plain%d' % bpp, 13, 7, bpp)
    make('topdown%d' % bpp, 9, 5, bpp, topdown=True)
make('colors1_at_1bit', 10, 3, 1, colors=1)
make('colors5_at_4bit', 10, 3, 4, colors=5)
make('core8', 11, 6, 8, core=True)
make('core24', 11, 6, 24, core=True)
make('plain16', 7, 5, 16)
make('plain24', 7, 5, 24)
make('plain32', 7, 5, 32)
make('fields565', 9, 4, 16, header_size=52, comp=3, masks=(0xf800, 0x7e0, 0x1f, 0))
make('fields4444', 9, 4, 16, header_size=56, comp=3, masks=(0xf00, 0xf0, 0xf, 0xf000))
make('fields32_alpha', 8, 8, 32, header_size=124, comp=3, masks=(0xff0000, 0xff00, 0xff, 0xff000000))
make('fields32_wide', 8, 3, 32, header_size=108, comp=3, masks=(0x3ff00000, 0xffc00, 0x3ff, 0))
make('header200', 6, 6, 24, header_size=200)
make('icon32', 16, 16, 32, header_size=40, icon_mask=True)
make('icon4', 13, 11, 4, icon_mask=True)
make('icon1', 32, 32, 1, icon_mask=True)
open('%s/manifest.txt' % folder, 'w').write('\n'.join(manifest) + '\n')
