#!/usr/bin/env python3
"""Judges two captures of the floppy flux screen (501 x 1002 pixels scaled into a window): the
discs of both heads with their hubs, the corners black, the formatted rings grey, and exactly
one blue ring, on head 0, that moves by the given number of tracks from the first capture to
the second.

Arguments: first.png second.png tracks steps [blank]. With "blank" the disk is unformatted: every
ring but the head's is white (shade 255, no transitions) and the head's is blue at shade 255.
Prints the rings it finds and "<n> mismatches". Exits 77 when PIL is missing.
"""
import sys

try:
    from PIL import Image
except ImportError:
    sys.exit(77)


def is_blue(p):
    r, g, b = p[:3]
    return b > r + 40 and b > g + 40


def judge(path, tracks, problems, blank=False):
    img = Image.open(path).convert('RGB')
    w, h = img.size
    px = img.load()
    # The screen is the bounding box of everything not black.
    xs = [x for x in range(w) if any(sum(px[x, y]) > 30 for y in range(0, h, 4))]
    ys = [y for y in range(h) if any(sum(px[x, y]) > 30 for x in range(0, w, 4))]
    if not xs or not ys:
        problems.append(f'{path}: nothing drawn')
        return None
    x0, x1, y0, y1 = xs[0], xs[-1], ys[0], ys[-1]
    scale = (x1 - x0 + 1) / 501.0
    if abs((y1 - y0 + 1) / 1002.0 - scale) > 0.05 * scale:
        problems.append(f'{path}: screen of {x1 - x0 + 1} x {y1 - y0 + 1} is not 501 x 1002 scaled')

    def at(x, y):
        return px[int(x0 + (x + 0.5) * scale), int(y0 + (y + 0.5) * scale)]

    for name, (x, y) in {'hub 0': (250, 250), 'hub 1': (250, 751), 'corner': (3, 3), 'corner 1': (497, 998)}.items():
        if sum(at(x, y)) > 30:
            problems.append(f'{path}: {name} is {at(x, y)}, not black')

    for head in (0, 1):
        greys = 0
        rings = 0
        for t in range(80):
            radius = 250 - 200 * (t + 0.5) / tracks
            p = at(250 + radius, 250 + 501 * head)
            if is_blue(p):
                continue
            rings += 1
            r, g, b = p[:3]
            if blank:
                if min(r, g, b) < 250:
                    problems.append(f'{path}: ring {t} on head {head} is {p[:3]}, not white')
            elif max(r, g, b) - min(r, g, b) <= 12 and max(r, g, b) < 250 and max(r, g, b) > 20:
                greys += 1
        if not blank and greys < rings * 0.9:
            problems.append(f'{path}: {greys} of {rings} formatted rings on head {head} grey')

    # Blue runs along the image column through the discs' centres, from the top of each disc
    # to its hub: each run's middle gives its radius, its radius the track.
    column = int(x0 + 250.5 * scale)
    rings = []
    for head in (0, 1):
        top = int(y0 + (501 * head) * scale)
        hub = int(y0 + (501 * head + 200) * scale)
        run = []
        for y in range(top, hub):
            if is_blue(px[column, y]):
                run.append(y)
            elif run:
                rings.append((head, (run[0] + run[-1]) / 2))
                run = []
        if run:
            rings.append((head, (run[0] + run[-1]) / 2))
    if len(rings) != 1 or rings[0][0] != 0:
        problems.append(f'{path}: blue rings {rings}, not one on head 0')
        return None
    if blank:
        b = px[column, int(rings[0][1])][2]
        if b < 250:
            problems.append(f"{path}: the head's ring is at shade {b}, not 255")
    radius = 250 - ((rings[0][1] + 0.5 - y0) / scale)
    track = int((250 - radius) * tracks / 200)
    print(f'{path}: blue ring at radius {radius:.1f}, track {track}')
    return track


def main():
    first, second, tracks, steps = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    blank = sys.argv[5:6] == ['blank']
    problems = []
    a = judge(first, tracks, problems, blank)
    b = judge(second, tracks, problems, blank)
    if a is not None and b is not None and b - a != steps:
        problems.append(f'the blue ring moved from track {a} to {b}, not {steps} tracks in')
    for p in problems:
        print(p)
    print(f'2 captures, {len(problems)} mismatches')


if __name__ == '__main__':
    main()
