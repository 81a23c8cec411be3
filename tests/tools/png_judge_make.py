#!/usr/bin/python3
"""Writes PNG fixtures with pypng and PIL, beside each the ARGB words their own decoders give.

pypng: grey at 1, 2, 4, 8 and 16 bits, palette with tRNS, grey with alpha, 16-bit RGB and
interlaced RGB at widths 1, 2, 3 and 7 (passes without columns). The expected words come from
pypng's Reader.asDirect, 16-bit samples taken by their high byte, lower depths scaled by bit
replication. PIL: 8-bit L, LA, RGB, RGBA and P files, expected from PIL's own decoding.

Usage: png_judge_make.py FOLDER. Writes FOLDER/NAME.png, FOLDER/NAME.argb (little-endian words,
row by row) and FOLDER/manifest.txt (NAME WIDTH HEIGHT HASALPHA), as png_make.py does.
"""
import random
import struct
import sys

import png
from PIL import Image

folder = sys.argv[1]
rng = random.Random(1411)
manifest = []


def replicate(v, depth):
    if depth == 16:
        return v >> 8
    out, bits = 0, 0
    while bits < 8:
        out = out << depth | v
        bits += depth
    return out >> (bits - 8)


def record(name, width, height, words):
    hasalpha = any(w >> 24 != 0xff for w in words)
    with open('%s/%s.argb' % (folder, name), 'wb') as f:
        f.write(struct.pack('<%dI' % len(words), *words))
    manifest.append('%s %d %d %d' % (name, width, height, int(hasalpha)))


def direct_words(path):
    width, height, rows, info = png.Reader(filename=path).asDirect()
    planes, depth = info['planes'], info['bitdepth']
    words = []
    for row in rows:
        row = list(row)
        for x in range(width):
            s = [replicate(v, depth) for v in row[x * planes:(x + 1) * planes]]
            if planes == 1:
                r = g = b = s[0]; a = 255
            elif planes == 2:
                r = g = b = s[0]; a = s[1]
            elif planes == 3:
                (r, g, b), a = s, 255
            else:
                r, g, b, a = s
            words.append(a << 24 | r << 16 | g << 8 | b)
    return words


def with_pypng(name, width, height, rows, **options):
    path = '%s/%s.png' % (folder, name)
    with open(path, 'wb') as f:
        png.Writer(width, height, **options).write(f, rows)
    record(name, width, height, direct_words(path))


def samples(width, height, planes, top):
    return [[rng.randrange(top + 1) for _ in range(width * planes)] for _ in range(height)]


for depth in (1, 2, 4, 8, 16):
    with_pypng('pypng_grey%d' % depth, 13, 9, samples(13, 9, 1, (1 << depth) - 1), greyscale=True, bitdepth=depth)
palette = [(rng.randrange(256), rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(6)]
palette += [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(10)]
with_pypng('pypng_palette_trns', 11, 7, samples(11, 7, 1, 15), palette=palette, bitdepth=4)
with_pypng('pypng_grey_alpha8', 9, 6, samples(9, 6, 2, 255), greyscale=True, alpha=True, bitdepth=8)
with_pypng('pypng_grey_alpha16', 5, 4, samples(5, 4, 2, 65535), greyscale=True, alpha=True, bitdepth=16)
with_pypng('pypng_rgb16', 8, 5, samples(8, 5, 3, 65535), greyscale=False, bitdepth=16)
for width in (1, 2, 3, 7):
    with_pypng('pypng_interlaced_w%d' % width, width, 9, samples(width, 9, 3, 255), greyscale=False,
               bitdepth=8, interlace=True)

for mode in ('L', 'LA', 'RGB', 'RGBA', 'P'):
    width, height = 14, 10
    image = Image.new(mode, (width, height))
    bands = len(mode) if mode != 'P' else 1
    data = [tuple(rng.randrange(256) for _ in range(bands)) for _ in range(width * height)]
    image.putdata([d[0] for d in data] if bands == 1 else data)
    if mode == 'P':
        image.putpalette([rng.randrange(256) for _ in range(768)])
    path = '%s/pil_%s.png' % (folder, mode.lower())
    image.save(path)
    decoded = Image.open(path).convert('RGBA')
    record('pil_%s' % mode.lower(), width, height,
           [a << 24 | r << 16 | g << 8 | b for r, g, b, a in decoded.getdata()])

with open('%s/manifest.txt' % folder, 'w') as f:
    f.write('\n'.join(manifest) + '\n')
