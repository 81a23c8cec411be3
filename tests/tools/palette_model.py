#!/usr/bin/python3
"""A numpy model of a palette's adjusted colours, judging what scripts read back.

    palette_model.py CASES.json

Each case holds the colour and group counts, the raw ARGB colours, the entry contrasts, the group
brightnesses and contrasts, the global brightness, contrast and gamma, and the adjusted colours
read through entry_adjusted_color (index g * C + i). The model: the gamma map takes each level v
to 255 * (v / 255) ^ (1 / gamma), truncated and limited to 0..255; each component becomes
map[raw] * (group contrast * entry contrast * contrast) + (group brightness - 1) * 256 +
(brightness - 1) * 256, truncated and limited to 0..255; alpha stays raw. Contrasts and
brightnesses are single-precision values. A component whose exact value lies within a hair of a
whole number may go either way; it counts as a boundary, anything else must match exactly.

Prints "N components, M at a rounding boundary, K mismatches"; exits 77 when numpy is missing.
"""

import json
import sys

try:
    import numpy as np
except ImportError:
    sys.exit(77)

HAIR = 1e-3


def limited(x):
    return np.clip(np.floor(x), 0, 255)


def judge(case):
    c, g = case["colors"], case["groups"]
    raw = np.array(case["raw"], dtype=np.uint64)
    econ = np.array(case["entry_contrast"], dtype=np.float32).astype(np.float64)
    gbright = np.array(case["group_brightness"], dtype=np.float32).astype(np.float64)
    gcon = np.array(case["group_contrast"], dtype=np.float32).astype(np.float64)
    bright = float(np.float32(case["brightness"]))
    con = float(np.float32(case["contrast"]))
    gamma = float(np.float32(case["gamma"]))
    got = np.array(case["adjusted"], dtype=np.uint64).reshape(g, c)

    levels = np.arange(256, dtype=np.float64)
    exact_map = 255.0 * (levels / 255.0) ** (1.0 / gamma)
    map_lo, map_hi = limited(exact_map - HAIR), limited(exact_map + HAIR)

    scale = gcon[:, None] * econ[None, :] * con                                # g x c
    offset = ((gbright - 1.0) * 256.0 + (bright - 1.0) * 256.0)[:, None]      # g x 1
    components = total = boundary = 0
    bad = []
    for shift in (16, 8, 0):
        level = ((raw >> np.uint64(shift)) & np.uint64(0xFF)).astype(np.int64)
        lo = limited(map_lo[level][None, :] * scale + offset - HAIR)
        hi = limited(map_hi[level][None, :] * scale + offset + HAIR)
        seen = ((got >> np.uint64(shift)) & np.uint64(0xFF)).astype(np.float64)
        wrong = (seen < lo) | (seen > hi)
        components += seen.size
        boundary += int(np.count_nonzero((lo != hi) & ~wrong))
        total += int(np.count_nonzero(wrong))
        for gi, ci in zip(*np.nonzero(wrong)):
            bad.append("group %d entry %d shift %d: got %d, model %d..%d" % (gi, ci, shift, seen[gi, ci], lo[gi, ci], hi[gi, ci]))
    alpha_wrong = np.count_nonzero((got >> np.uint64(24)) != (raw[None, :] >> np.uint64(24)))
    components += got.size
    total += int(alpha_wrong)
    if alpha_wrong:
        bad.append("%d alpha values differ from the raw colours" % alpha_wrong)
    return components, boundary, total, bad


def main():
    cases = json.load(open(sys.argv[1]))
    components = boundary = mismatches = 0
    for n, case in enumerate(cases):
        k, b, m, bad = judge(case)
        components, boundary, mismatches = components + k, boundary + b, mismatches + m
        for line in bad[:20]:
            print("case %d: %s" % (n, line))
    print("%d components, %d at a rounding boundary, %d mismatches" % (components, boundary, mismatches))
    sys.exit(1 if mismatches else 0)


main()
