#!/usr/bin/python3
"""Judges an antialiased ellipse: each pixel's alpha must be 255 x (area of the pixel square
inside the ellipse) within a tolerance, and pixels the ellipse does not reach must be 0.

The area comes from a 4,096-gon inscribed in the ellipse, clipped against each pixel square
(Sutherland-Hodgman, in numpy) and measured with the shoelace formula: a method independent
of the drawer's closed-form corner areas.
Usage: layout_disk_judge.py ALPHA_FILE WIDTH HEIGHT XC YC XR YR TOLERANCE
ALPHA_FILE holds WIDTH x HEIGHT alpha bytes, row by row. Prints "ok" or the worst mismatches.
"""
import sys

import numpy as np

SIDES = 4096


def clip(poly, axis, bound, keep_below):
    """Clips the closed polygon (N x 2) to coordinate[axis] <= bound (or >=)."""
    if len(poly) == 0:
        return poly
    nxt = np.roll(poly, -1, axis=0)
    a = poly[:, axis] - bound
    b = nxt[:, axis] - bound
    if not keep_below:
        a, b = -a, -b
    inside_a = a <= 0
    inside_b = b <= 0
    out = []
    with np.errstate(divide='ignore', invalid='ignore'):
        t = a / (a - b)
        cross = poly + (nxt - poly) * t[:, None]
    for i in range(len(poly)):
        if inside_a[i]:
            out.append(poly[i])
            if not inside_b[i]:
                out.append(cross[i])
        elif inside_b[i]:
            out.append(cross[i])
    return np.array(out) if out else np.zeros((0, 2))


def area(poly):
    if len(poly) < 3:
        return 0.0
    x, y = poly[:, 0], poly[:, 1]
    return 0.5 * abs(np.dot(x, np.roll(y, -1)) - np.dot(y, np.roll(x, -1)))


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    xc, yc, xr, yr, tolerance = map(float, sys.argv[4:9])
    alpha = np.frombuffer(open(path, 'rb').read(), dtype=np.uint8).reshape(height, width).astype(int)

    angles = np.arange(SIDES) * (2 * np.pi / SIDES)
    ellipse = np.stack([xc + xr * np.cos(angles), yc + yr * np.sin(angles)], axis=1)

    bad = []
    for y in range(height):
        for x in range(width):
            # Squares wholly inside or outside the ellipse's box need no clipping.
            if x + 1 <= xc - xr or x >= xc + xr or y + 1 <= yc - yr or y >= yc + yr:
                expect = 0.0
            else:
                corners = [((cx - xc) / xr) ** 2 + ((cy - yc) / yr) ** 2 for cx in (x, x + 1) for cy in (y, y + 1)]
                if max(corners) <= 0.999:
                    expect = 1.0
                else:
                    poly = ellipse
                    poly = clip(poly, 0, x, False)
                    poly = clip(poly, 0, x + 1, True)
                    poly = clip(poly, 1, y, False)
                    poly = clip(poly, 1, y + 1, True)
                    expect = area(poly)
            want = 255.0 * expect
            if abs(alpha[y, x] - want) > tolerance:
                bad.append((abs(alpha[y, x] - want), x, y, int(alpha[y, x]), want))
    if bad:
        bad.sort(reverse=True)
        print('%d pixels differ; worst:' % len(bad))
        for _, x, y, got, want in bad[:10]:
            print('  (%d, %d): %d, want %.3f' % (x, y, got, want))
        return 1
    print('ok')
    return 0


if __name__ == '__main__':
    sys.exit(main())
