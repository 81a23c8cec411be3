#!/usr/bin/python3
"""A numpy model of a screen's burn-in: every frame's picture summed into the accumulator on a
jittered grid, then the grey image written at stop. It judges the image the program wrote.

    burnin_model.py FOLDER PNG

FOLDER holds burnin.txt ("sw sh dw dh width height min_x max_x min_y max_y seed frames": the
picture's size, the accumulator's, the screen's size and visible area, the jitter generator's
seed and the number of frames) and frames.u32 (each frame's picture, sh rows of sw ARGB pixels).

Prints "N pixels, M mismatches"; exits 77 when numpy or PIL is missing.
"""

import sys

try:
    import numpy as np
    from PIL import Image
except ImportError:
    sys.exit(77)

U32 = 0xFFFFFFFF


class minstd:
    """std::minstd_rand: x = x * 48271 mod (2^31 - 1), each value the new state."""

    def __init__(self, seed):
        self.state = seed % 2147483647 or 1

    def __call__(self):
        self.state = self.state * 48271 % 2147483647
        return self.state


def jitter(step, value):
    # unsigned 32-bit modulo, product (which may wrap) and division
    return ((step & U32) * (value % 32767) & U32) // 32767


def accumulate(frames, sw, sh, dw, dh, seed):
    sums = np.zeros((dh, dw), dtype=np.uint64)
    xstep = (sw << 16) // dw
    ystep = (sh << 16) // dh
    generator = minstd(seed)
    for picture in frames:
        xstart = jitter(xstep, generator())
        ystart = jitter(ystep, generator())
        srcx = (xstart + np.arange(dw, dtype=np.int64) * xstep) >> 16
        srcy = (ystart + np.arange(dh, dtype=np.int64) * ystep) >> 16
        sampled = picture[np.ix_(srcy, srcx)]
        brightness = ((sampled >> 16) & 0xFF) + ((sampled >> 8) & 0xFF) + (sampled & 0xFF)
        sums += brightness.astype(np.uint64)
    return sums


def finalise(sums, width, height, min_x, max_x, min_y, max_y):
    bh, bw = sums.shape
    out_w = bw * max_x // width - bw * min_x // width + 1
    out_h = bh * max_y // height - bh * min_y // height + 1
    xstep = (bw << 16) // out_w
    ystep = (bh << 16) // out_h
    high, low = int(sums.max()), int(sums.min())
    if high == low:
        return None
    cells = sums[np.ix_((np.arange(out_h, dtype=np.int64) * ystep) >> 16,
                        (np.arange(out_w, dtype=np.int64) * xstep) >> 16)]
    # (max - v) * 255 / (max - min), low 8 bits, in unsigned 64-bit arithmetic
    grey = ((np.uint64(high) - cells) * np.uint64(255)) // np.uint64(high - low)
    return (grey & np.uint64(0xFF)).astype(np.uint8)


def main(folder, png):
    with open(f"{folder}/burnin.txt") as f:
        sw, sh, dw, dh, width, height, min_x, max_x, min_y, max_y, seed, count = (int(v) for v in f.read().split())
    frames = np.fromfile(f"{folder}/frames.u32", dtype=np.uint32).astype(np.int64).reshape(count, sh, sw)
    expected = finalise(accumulate(frames, sw, sh, dw, dh, seed), width, height, min_x, max_x, min_y, max_y)
    image = Image.open(png)
    got = np.asarray(image.convert("RGB"), dtype=np.uint8)
    if expected is None:
        print(f"uniform model, but the program wrote {image.size}: 1 mismatches")
        return
    if got.shape[:2] != expected.shape:
        print(f"image {got.shape[1]} x {got.shape[0]}, model {expected.shape[1]} x {expected.shape[0]}: 1 mismatches")
        return
    mismatches = sum(int(np.count_nonzero(got[:, :, c] != expected)) for c in range(3))
    print(f"{expected.size} pixels, {mismatches} mismatches")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
