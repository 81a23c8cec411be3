#!/usr/bin/python3
"""numpy judges the colour vector (src/lib/util/rgbutil.h) with int32 and uint32 arithmetic.

    rgbutil_judge.py FILE

Each line of FILE: the channels of A (alpha, red, green, blue), of B, an immediate, four shift
counts, four packed texels and the weights u and v, then the results, channel by channel:
A+B, A-B, B-A, A*B, A&~B, A|B, A&B, A^B, A<<counts, A>>counts (logical), A>>counts (arithmetic),
A==B, A>B, A<B (-1 or 0), A+imm, A*imm, A clamped to 0..255, then to_rgba_clamp of A, the
bilinear filter packed, and its four channels. Prints "N sets, M mismatches"; exits 77 without
numpy.
"""

import sys

try:
    import numpy as np
except ImportError:
    sys.exit(77)


def main(path):
    data = np.loadtxt(path, dtype=np.int64, ndmin=2)
    a = data[:, 0:4].astype(np.int32)
    b = data[:, 4:8].astype(np.int32)
    imm = data[:, 8:9].astype(np.int32)
    counts = data[:, 9:13].astype(np.uint32)
    texels = data[:, 13:17].astype(np.uint32)
    u = data[:, 17:18].astype(np.int64)
    v = data[:, 18:19].astype(np.int64)
    got = data[:, 19:]

    ua, ub, uimm = a.view(np.uint32), b.view(np.uint32), imm.view(np.uint32)
    wrap = lambda x: x.astype(np.uint32).view(np.int32).astype(np.int64)
    truth = lambda x: np.where(x, -1, 0).astype(np.int64)
    with np.errstate(over="ignore"):
        parts = [
            wrap(ua + ub), wrap(ua - ub), wrap(ub - ua), wrap(ua * ub),
            wrap(ua & ~ub), wrap(ua | ub), wrap(ua & ub), wrap(ua ^ ub),
            wrap(ua << counts), wrap(ua >> counts), (a >> counts.astype(np.int32)).astype(np.int64),
            truth(a == b), truth(a > b), truth(a < b),
            wrap(ua + uimm), wrap(ua * uimm),
            np.clip(a, 0, 255).astype(np.int64),
        ]
    clamped = np.clip(a, 0, 255).astype(np.int64)
    packed = (clamped[:, 0] << 24) | (clamped[:, 1] << 16) | (clamped[:, 2] << 8) | clamped[:, 3]
    parts.append(packed.reshape(-1, 1))

    # Each texel's bytes from alpha (bits 24-31) down to blue.
    shifts = np.array([24, 16, 8, 0], dtype=np.uint32)
    t = [((texels[:, i:i + 1] >> shifts) & 0xFF).astype(np.int64) for i in range(4)]
    top = (t[0] * (256 - u) + t[1] * u) >> 1
    bottom = (t[2] * (256 - u) + t[3] * u) >> 1
    filtered = (top * (256 - v) + bottom * v) >> 15
    parts.append(((filtered[:, 0] << 24) | (filtered[:, 1] << 16) | (filtered[:, 2] << 8) | filtered[:, 3]).reshape(-1, 1))
    parts.append(filtered)

    expected = np.hstack(parts)
    bad = np.any(expected != got, axis=1)
    for row in np.nonzero(bad)[0][:5]:
        print("mismatch in set", row, "columns", np.nonzero(expected[row] != got[row])[0])
    print(f"{data.shape[0]} sets, {int(np.count_nonzero(bad))} mismatches")


if __name__ == "__main__":
    main(sys.argv[1])
