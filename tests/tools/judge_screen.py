#!/usr/bin/python3
"""numpy judges the screen's pixel hand-over.

    judge_screen.py composite FOLDER   widths.txt (W H, then one source width per row),
                                       source.u16 (each row at its own width), dest.u16 (H x W)
    judge_screen.py pixels FOLDER      palette.u32, pens.u16 and pixels.u32 of the visible area

Prints "N rows, M mismatches"; exits 77 when numpy is missing.
"""

import sys

try:
    import numpy as np
except ImportError:
    sys.exit(77)


def composite(folder):
    with open(f"{folder}/widths.txt") as f:
        numbers = [int(v) for v in f.read().split()]
    width, height, widths = numbers[0], numbers[1], numbers[2:]
    source = np.fromfile(f"{folder}/source.u16", dtype=np.uint16)
    dest = np.fromfile(f"{folder}/dest.u16", dtype=np.uint16).reshape(height, width)
    mismatches, offset = 0, 0
    for y, s in enumerate(widths):
        src = source[offset:offset + s]
        offset += s
        step = (s * 32768) // width
        expected = src[(np.arange(width, dtype=np.int64) * step) >> 15]
        mismatches += int(np.count_nonzero(expected != dest[y]))
    print(f"{height} rows, {mismatches} mismatches")


def pixels(folder):
    pal = np.fromfile(f"{folder}/palette.u32", dtype=np.uint32)
    pens = np.fromfile(f"{folder}/pens.u16", dtype=np.uint16)
    got = np.fromfile(f"{folder}/pixels.u32", dtype=np.uint32)
    mismatches = int(np.count_nonzero(pal[pens] != got))
    print(f"{pens.size} pixels, {mismatches} mismatches")


if __name__ == "__main__":
    {"composite": composite, "pixels": pixels}[sys.argv[1]](sys.argv[2])
