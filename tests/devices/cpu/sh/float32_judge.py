#!/usr/bin/env python3
"""Judges the SH-4 vector and approximation instructions against numpy's float32.

Usage: float32_judge.py RESULTS

RESULTS holds little-endian u32 words in five sections, each a count and then records:
FIPR (8 inputs, 1 result), FTRV (20 inputs, 4 results), FMAC (3 inputs, 1 result), FSRRA
(1 input, 1 result) and FSCA (FPUL, sine, cosine). The first four must equal numpy evaluated in
the instructions' order bit for bit; FSCA must lie within 1 ulp of the correctly rounded sine and
cosine of its single-precision angle, computed in double. Prints the first mismatches and exits 1
on any."""
import math
import sys

import numpy as np

words = np.fromfile(sys.argv[1], dtype="<u4")
pos = 0
bad = 0


def section(width):
    global pos
    count = int(words[pos])
    pos += 1
    data = words[pos:pos + count * width].reshape(count, width)
    pos += count * width
    return data


def f32(column):
    return column.astype("<u4").view(np.float32)


def report(name, index, got, want):
    global bad
    bad += 1
    if bad <= 10:
        print("%s record %d: got %08x, want %08x" % (name, index, got, want))


def compare(name, got, want):
    g = got.view("<u4")
    w = want.astype(np.float32).view("<u4")
    for i in np.nonzero(g != w)[0]:
        report(name, int(i), int(g[i]), int(w[i]))


with np.errstate(all="ignore"):
    d = section(9)
    a, b = f32(d[:, 0:4]), f32(d[:, 4:8])
    p = a * b
    compare("FIPR", f32(d[:, 8]), p[:, 3] + ((p[:, 1] + p[:, 0]) + p[:, 2]))

    d = section(24)
    xf, x = f32(d[:, 0:16]), f32(d[:, 16:20])
    for i in range(4):
        r = np.float32(0.0) + x[:, 0] * xf[:, i]
        r = r + x[:, 1] * xf[:, i + 4]
        r = r + x[:, 2] * xf[:, i + 8]
        r = r + x[:, 3] * xf[:, i + 12]
        compare("FTRV row %d" % i, f32(d[:, 20 + i]), r)

    d = section(4)
    fr0, frm, frn = f32(d[:, 0]), f32(d[:, 1]), f32(d[:, 2])
    compare("FMAC", f32(d[:, 3]), (fr0 * frm) + frn)

    d = section(2)
    compare("FSRRA", f32(d[:, 1]), np.float32(1.0) / np.sqrt(f32(d[:, 0])))

    d = section(3)
    pi = np.array([0x40490FDB], dtype="<u4").view(np.float32)[0]
    fraction = (d[:, 0] & 0xFFFF).astype(np.float32) * np.float32(1.0 / 65536.0)
    angle = pi * (np.float32(2.0) * fraction)
    for k, fn in ((1, math.sin), (2, math.cos)):
        got = f32(d[:, k])
        for i in range(len(d)):
            exact = fn(float(angle[i]))
            want = np.float32(exact)
            ulp = float(np.spacing(np.abs(want))) if want != 0 else float(np.spacing(np.float32(0)))
            if abs(float(got[i]) - exact) > ulp:
                report("FSCA %s" % fn.__name__, i, int(d[i, k]), int(want.view("<u4")))

print("%d mismatches" % bad)
sys.exit(1 if bad else 0)
