#!/usr/bin/python3
"""Raster timing cases for the screen tests, computed with Python's integers.

Division truncates toward zero, as the screen's signed 64-bit arithmetic does. Each screen line
gives the periods; each case line gives a beam delta after the second VBLANK start and what the
screen must answer there: vpos, hpos, time_until_pos of a random target and
time_until_vblank_end, all times in attoseconds.

    screen NAME FRAME_PERIOD SCANTIME PIXELTIME VBLANK_PERIOD
    case NAME DELTA VPOS HPOS TARGET_V TARGET_H UNTIL_POS UNTIL_VBLANK_END
"""

import random
import sys

SEED = 20261227
CASES_PER_SCREEN = 24


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def tmod(a, b):
    return a - tdiv(a, b) * b


def s32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


# name, width, height, visible (min_x, max_x, min_y, max_y), frame period, given VBLANK or None
SCREENS = [
    ("CV1000", 512, 512, (0, 319, 0, 239), 16_660_002_665_600_426, 0),
    ("EMPTY", 640, 480, (0, 639, 0, 479), 33_333_333_333_333_333, None),
    ("RASTER384", 384, 262, (0, 383, 16, 239), 16_666_666_666_666_666, None),
]


def main():
    rng = random.Random(SEED)
    out = []
    for name, width, height, (min_x, max_x, min_y, max_y), period, given in SCREENS:
        scantime = tdiv(period, height)
        pixeltime = tdiv(period, s32(width * height))
        if given is not None:
            vblank = given
        else:
            vblank = scantime * s32(height - (max_y + 1 - min_y))
        out.append(f"screen {name} {period} {scantime} {pixeltime} {vblank}")

        deltas = sorted(rng.randrange(0, period) for _ in range(CASES_PER_SCREEN - 2))
        deltas = [0] + deltas + [period - 1]
        for delta in deltas:
            q = s32(tdiv(delta + tdiv(pixeltime, 2), scantime))
            vpos = tmod(q + max_y + 1, height)
            t = delta + tdiv(pixeltime, 2)
            q = s32(tdiv(t, scantime))
            hpos = tdiv(t - q * scantime, pixeltime)

            tv = rng.randrange(0, height)
            th = rng.randrange(0, width)
            scan = tmod(height + tv - max_y - 1, height)
            target = th * pixeltime + scan * scantime
            if delta + tdiv(pixeltime, 2) >= target:
                target += period
            while delta >= target:
                target += period
            until_pos = target - delta

            # The frame started at 2 x period; its VBLANK ends vblank later.
            start = 2 * period
            now = start + delta
            end = start + vblank
            if now >= end:
                end += period
            until_end = end - now
            out.append(f"case {name} {delta} {vpos} {hpos} {tv} {th} {until_pos} {until_end}")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
