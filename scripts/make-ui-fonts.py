#!/usr/bin/python3
"""Writes the BDF sources of the built-in fonts, src/emu/render/fonts/uismall.bdf and uicmd14.bdf.

Run once by hand; the sources are checked in and the BDC arrays are generated from them by
the font tests' writer (tests/emu/render/rendfont_test.cpp). Takes the misc-fixed 10x20 and 6x13 fonts
and the 6x12 font of xfonts-base (all three public domain), converted with pcf2bdf:

    make-ui-fonts.py 10x20.bdf 6x13.bdf 6x12.bdf src/emu/render/fonts

uismall keeps 10x20's shapes on a 23-pixel line (y offset -5) for the blocks it covers; what
10x20 lacks is taken from 6x12 and drawn on 10x20's grid (from_6x12), or derived by rule from
the font's own letters where the character is a variant of others (derive): modifier letters as
reduced raised bases, letters with a hook, stroke, tilde or descender as base and 10x20's mark,
turned letters turned. What remains is drawn as a box.
uicmd14 draws the 150 command glyphs: lettered buttons, arrows and labelled boxes.
"""
import sys
import unicodedata

def read_bdf(path):
    glyphs = {}
    with open(path, encoding='latin-1') as f:
        lines = f.read().splitlines()
    i = 0
    while i < len(lines):
        if lines[i].startswith('STARTCHAR'):
            code = adv = None
            bbx = None
            rows = []
            i += 1
            while not lines[i].startswith('ENDCHAR'):
                w = lines[i].split()
                if w and w[0] == 'ENCODING':
                    code = int(w[-1])
                elif w and w[0] == 'DWIDTH':
                    adv = int(w[1])
                elif w and w[0] == 'BBX':
                    bbx = tuple(int(x) for x in w[1:5])
                elif w and w[0] == 'BITMAP':
                    i += 1
                    while not lines[i].startswith('ENDCHAR'):
                        v = int(lines[i].strip(), 16)
                        nbits = len(lines[i].strip()) * 4
                        rows.append([(v >> (nbits - 1 - x)) & 1 for x in range(bbx[0])])
                        i += 1
                    break
                i += 1
            glyphs[code] = {'adv': adv, 'bbx': bbx, 'rows': rows}
        i += 1
    return glyphs

def ink(g):
    """The glyph's rows as a list of (x, y) set pixels relative to the origin, y up."""
    w, h, xo, yo = g['bbx']
    pts = []
    for r, row in enumerate(g['rows']):
        for x, b in enumerate(row):
            if b:
                pts.append((xo + x, yo + h - 1 - r))
    return pts

def make(adv, w, h, xo, yo, pts):
    """A glyph from set pixels (x, y up, relative to the origin); outside ones are dropped."""
    rows = [[0] * w for _ in range(h)]
    for x, y in pts:
        cx, cy = x - xo, yo + h - 1 - y
        if 0 <= cx < w and 0 <= cy < h:
            rows[cy][cx] = 1
    return {'adv': adv, 'bbx': (w, h, xo, yo), 'rows': rows}

def fit(g, w, h, xo, yo, adv):
    """The ink of g scaled (nearest) into the given box."""
    pts = ink(g)
    if not pts:
        return make(adv, w, h, xo, yo, [])
    x0 = min(p[0] for p in pts); x1 = max(p[0] for p in pts)
    y0 = min(p[1] for p in pts); y1 = max(p[1] for p in pts)
    s = set(pts)
    out = []
    for cy in range(h):
        for cx in range(w):
            sx = x0 + (cx * (x1 - x0 + 1)) // w
            sy = y0 + (cy * (y1 - y0 + 1)) // h
            if (sx, sy) in s:
                out.append((xo + cx, yo + cy))
    return make(adv, w, h, xo, yo, out)

# 6x12's rows (y up, baseline 0) on 10x20's: cap height 7 rows to 13, x-height 5 to 8, descender 2 to 4.
ROW_6X12 = {-2: -4, -1: -2, 0: 0, 1: 2, 2: 3, 3: 5, 4: 7, 5: 10, 6: 12, 7: 13, 8: 14, 9: 15}

def spread(g, rowmap, col):
    """A glyph of a smaller font drawn on 10x20's grid.

    Rows move apart by rowmap and columns by col, and the rows and columns opened between them
    are filled only where a stroke runs across them, so a one-pixel line stays one pixel thick;
    a diagonal steps across at the middle. Vertical strokes are then doubled to the right, as
    10x20 draws them, except where that would close a gap."""
    s = set(ink(g))
    rows = set()
    for x, y in s:
        rows.add((x, rowmap[y]))
        if y + 1 in rowmap:
            n = rowmap[y + 1] - rowmap[y] - 1
            if (x, y + 1) in s:
                rows |= {(x, rowmap[y] + k) for k in range(1, n + 1)}
            else:
                for nx in (x - 1, x + 1):
                    if (nx, y + 1) in s and (nx, y) not in s:
                        rows |= {(x if 2 * k <= n else nx, rowmap[y] + k) for k in range(1, n + 1)}
    cols = set()
    for x, y in rows:
        cols.add((col(x), y))
        if (x + 1, y) in rows:
            cols |= {(k, y) for k in range(col(x) + 1, col(x + 1))}
    return {(x + 1, y) for x, y in cols if (x + 2, y) not in cols} | cols

def from_6x12(g):
    return spread(g, ROW_6X12, lambda x: 1 + (3 * x) // 2)

def shift(pts, dx, dy):
    return {(x + dx, y + dy) for x, y in pts}

def turned(pts, lo, hi):
    """Turned (rotated half a turn) within the rows lo to hi and the ink's own columns."""
    x0 = min(x for x, _ in pts); x1 = max(x for x, _ in pts)
    return {(x0 + x1 - x, lo + hi - y) for x, y in pts}

def reduce_axis(lines, n):
    """Drops lines (each a frozenset of positions) until n remain: first one of the longest run
    of equal lines, nearest the middle; then the one most like its neighbour."""
    lines = list(lines)
    while len(lines) > n:
        best = None
        i = 0
        while i < len(lines):
            j = i
            while j + 1 < len(lines) and lines[j + 1] == lines[i]:
                j += 1
            run = j - i + 1
            mid = abs((i + j) / 2 - (len(lines) - 1) / 2)
            if run > 1:
                cand = ((0, -run, mid), (i + j) // 2)
            else:
                nb = [len(lines[i] ^ lines[k]) for k in (i - 1, i + 1) if 0 <= k < len(lines)]
                cand = ((1, min(nb) if nb else 0, mid), i)
            if best is None or cand[0] < best[0]:
                best = cand
            i = j + 1
        del lines[best[1]]
    return lines

# Bands of a reduced letter, as 10x20 draws its modifier letters: (rows of the base, rows kept).
SUPER_BANDS = ((-4, -1, 2), (0, 7, 6), (8, 15, 2))
SUPER_RAISE = 6

def superscript(pts):
    """A modifier letter: the base letter reduced and raised to stand on row 6. Its doubled
    vertical strokes are made single, its x-height cut to 6 rows and what lies above and below
    to 2 each, its columns by up to a quarter while no two strokes meet, then the strokes
    doubled again."""
    pts = {(x, y) for x, y in pts if (x + 1, y) in pts or (x - 1, y) not in pts}
    out = []
    for lo, hi, keep in SUPER_BANDS:
        band = [frozenset(x for x, y in pts if y == r) for r in range(lo, hi + 1)]
        while band and not band[-1] and lo >= 0:
            band.pop()
        while band and not band[0] and hi < 0:
            band.pop(0)
        out.append(reduce_axis(band, min(keep, len(band))))
    rows = {-len(out[0]) + i: line for i, line in enumerate(out[0])}
    rows.update({i: line for i, line in enumerate(out[1] + out[2])})
    cells = {(x, y) for y, line in rows.items() for x in line}
    if not cells:
        return cells
    x0 = min(x for x, _ in cells); x1 = max(x for x, _ in cells)
    cols = [frozenset(y for x, y in cells if x == c) for c in range(x0, x1 + 1)]
    def gaps(lines):
        # Single-column gaps between strokes, which doubling the strokes would close.
        return sum(len(lines[k - 1] & lines[k + 1] - lines[k]) for k in range(1, len(lines) - 1))
    for n in range(len(cols) - len(cols) // 4, len(cols) + 1):
        fewer = reduce_axis(cols, n)
        if gaps(fewer) <= gaps(cols):
            break
    cols = fewer
    thin = {(c, y) for c, line in enumerate(cols) for y in line}
    bold = thin | {(x + 1, y) for x, y in thin}
    return shift(bold, x0 + (x1 - x0 + 1 - len(cols)) // 2, SUPER_RAISE)

def added(src, marked, plain):
    """What a marked letter of 10x20 adds to its plain one: a mark drawn by 10x20 itself."""
    return set(ink(src[marked])) - set(ink(src[plain]))

def right_foot(pts):
    """The rightmost pixel on the baseline row, where a hook or descender attaches."""
    return max(x for x, y in pts if y == 0)

def attach_below(base, mark, mark_anchor):
    return base | shift(mark, right_foot(base) - mark_anchor, 0)

def centred(base, mark):
    bx = sum(x for x, _ in base) / len(base)
    mx = sum(x for x, _ in mark) / len(mark)
    return base | shift(mark, round(bx - mx), 0)

# Letters derived by rule (derive): code -> base, or base with the marked and plain letters of
# 10x20 whose difference is the mark.
MIDDLE_TILDE = {0x1D6C: 0x62, 0x1D6D: 0x64, 0x1D6E: 0x66, 0x1D6F: 0x6D, 0x1D70: 0x6E, 0x1D71: 0x70,
                0x1D72: 0x72, 0x1D73: 0x27E, 0x1D74: 0x73, 0x1D75: 0x74, 0x1D76: 0x7A}
STROKE = {0x1D7B: (0x26A, 0x268, 0x69), 0x1D7C: (0x269, 0x268, 0x69), 0x1D7E: (0x1D1C, 0x289, 0x75),
          0x1D7F: (0x28A, 0x289, 0x75)}
PALATAL = {0x1D80: 0x62, 0x1D81: 0x64, 0x1D82: 0x66, 0x1D83: 0x67, 0x1D84: 0x6B, 0x1D85: 0x6C, 0x1D86: 0x6D,
           0x1D87: 0x6E, 0x1D88: 0x70, 0x1D89: 0x72, 0x1D8A: 0x73, 0x1D8B: 0x283, 0x1D8C: 0x76, 0x1D8D: 0x78,
           0x1D8E: 0x7A}
RETROFLEX = {0x1D8F: 0x61, 0x1D90: 0x251, 0x1D91: 0x257, 0x1D92: 0x65, 0x1D93: 0x25B, 0x1D94: 0x25C,
             0x1D95: 0x259, 0x1D96: 0x69, 0x1D97: 0x254, 0x1D98: 0x283, 0x1D99: 0x75, 0x1D9A: 0x292}
DESCENDER = {0x524: (0x41F, 0x4A2, 0x41D), 0x525: (0x43F, 0x4A3, 0x43D), 0x526: (0x4BA, 0x4A2, 0x41D),
             0x527: (0x4BB, 0x4A3, 0x43D)}
TURNED = {0x1D77: (0x67, -4, 11), 0x2C70: (0x2C6D, 0, 12)}
# Modifier letters whose base has no compatibility decomposition to follow.
SUPER_OF = {0x1DA7: 0x1D7B, 0x1DAA: 0x1D85}

def super_base(c):
    if c in SUPER_OF:
        return SUPER_OF[c]
    d = unicodedata.decomposition(chr(c)).split()
    return int(d[1], 16) if len(d) == 2 and d[0] == '<super>' else None

def derive(c, src, done):
    """Pixels of a letter made by rule from others, or None."""
    def pts(b):
        return set(ink(done[b] if b in done else src[b])) if (b in done or b in src) else None
    if c in MIDDLE_TILDE:
        return centred(pts(MIDDLE_TILDE[c]), shift(added(src, 0x26B, 0x6C), 0, -3))
    if c in STROKE:
        base, marked, plain = STROKE[c]
        return centred(pts(base), added(src, marked, plain))
    if c == 0x1D7D:
        # The stroke of b with stroke, moved down across the stem below the bowl.
        bar = added(src, 0x180, 0x62)
        return pts(0x70) | shift(bar, 0, -2 - min(y for _, y in bar))
    if c in PALATAL:
        hook = set(ink(src[0x321]))
        return attach_below(pts(PALATAL[c]), hook, max(x for x, y in hook if y == max(v for _, v in hook)))
    if c in RETROFLEX:
        hook = set(ink(src[0x322]))
        return attach_below(pts(RETROFLEX[c]), hook, max(x for x, y in hook if y == max(v for _, v in hook)))
    if c in DESCENDER:
        base, marked, plain = DESCENDER[c]
        mark = added(src, marked, plain)
        return pts(base) | shift(mark, right_foot(pts(base)) - right_foot(set(ink(src[plain]))), 0)
    if c in TURNED:
        base, lo, hi = TURNED[c]
        return turned(pts(base), lo, hi)
    if c == 0x1DC0:
        # Dotted grave: the dot above the grave of the combining marks.
        grave = set(ink(src[0x300])); dot = set(ink(src[0x307]))
        both = grave | shift(dot, 0, max(y for _, y in grave) + 2 - min(y for _, y in dot))
        return shift(both, 0, max(y for _, y in grave) - max(y for _, y in both))
    if c == 0x1DFE:
        # The spacing arrowhead raised so its top meets the combining grave's.
        head = set(ink(src[0x2C2])); grave = set(ink(src[0x300]))
        return shift(head, 0, max(y for _, y in grave) - max(y for _, y in head))
    if c == 0x2E17:
        # Double oblique hyphen: the equals sign's bars rising one row every three columns.
        eq = set(ink(src[0x3D]))
        return {(x, y + (x - 4) // 3) for x, y in eq}
    b = super_base(c)
    if b is not None and pts(b):
        return superscript(pts(b))
    return None

def box_glyph(adv=10):
    pts = [(x, y) for x in range(1, 9) for y in (0, 11)] + [(x, y) for x in (1, 8) for y in range(12)]
    return make(adv, 10, 20, 0, -4, pts)

# (first, last, count): the blocks of the built-in UI font.
BLOCKS = [
    (0x0D, 0x0D, 1), (0x20, 0x7E, 95), (0xA0, 0xFF, 96), (0x100, 0x17F, 128), (0x180, 0x24F, 208),
    (0x250, 0x2AF, 96), (0x2B0, 0x2FF, 79), (0x300, 0x36F, 34), (0x370, 0x3FF, 127), (0x400, 0x4FF, 255),
    (0x500, 0x527, 40), (0x1D00, 0x1DBF, 192), (0x1DC0, 0x1DC0, 1), (0x1DFE, 0x1DFE, 1),
    (0x1E00, 0x1EFF, 247), (0x1F00, 0x1FFF, 233), (0x2000, 0x206F, 49), (0x2070, 0x209F, 13),
    (0x20A0, 0x20CF, 23), (0x2100, 0x214F, 9), (0x2150, 0x218F, 7), (0x2190, 0x21FF, 7),
    (0x2200, 0x22FF, 17), (0x2300, 0x23FF, 4), (0x2500, 0x257F, 40), (0x2580, 0x259F, 8),
    (0x25A0, 0x25FF, 16), (0x2600, 0x26FF, 12), (0x29F5, 0x29F5, 1), (0x2C60, 0x2C7F, 21),
    (0x2E17, 0x2E17, 1), (0xA700, 0xA71F, 6), (0xA720, 0xA7FF, 4), (0xFB01, 0xFB04, 4),
    (0xFFFC, 0xFFFC, 1), (0xFFFD, 0xFFFD, 1),
]

def assigned(c):
    try:
        unicodedata.name(chr(c))
        return True
    except ValueError:
        return False

def uismall(src, more):
    out = {}
    for first, last, count in BLOCKS:
        must = [c for c in (0x2588,) if first <= c <= last]
        have = [c for c in range(first, last + 1) if c in src and c not in must]
        chosen = sorted(must + have[:count - len(must)])
        if len(chosen) < count:
            extra = [c for c in range(first, last + 1) if c not in src and assigned(c)]
            extra += [c for c in range(first, last + 1) if c not in src and not assigned(c)]
            chosen = sorted(chosen + extra[:count - len(chosen)])
        for c in chosen:
            if c in src:
                g = dict(src[c])
            elif c in more:
                g = make(10, 10, 20, 0, -4, from_6x12(more[c]))
            else:
                g = None
            if g is not None and g['adv'] < 1:
                g['adv'] = 1
            out[c] = g
    # What no font has is derived, in code order so a derived letter can be the base of another.
    for c in sorted(k for k, g in out.items() if g is None):
        pts = derive(c, src, {k: g for k, g in out.items() if g is not None})
        out[c] = make(10, 10, 20, 0, -4, pts) if pts else box_glyph()
    assert len(out) == 2077, len(out)
    out[0x0D] = make(8, 0, 0, 0, 0, [])
    out[0x20] = make(4, 0, 0, 0, 0, [])
    out[ord('A')] = fit(src[ord('A')], 11, 12, 0, 0, 11)
    out[ord('g')] = fit(src[ord('g')], 8, 13, 1, -4, 11)
    out[0x2588] = make(12, 12, 20, 0, -4, [(x, y) for x in range(12) for y in range(-4, 16)])
    # U+FFFD: a black diamond with the question mark cut out of it.
    diamond = [(x, y) for x in range(1, 15) for y in range(-3, 11) if abs(x - 7.5) + abs(y - 3.5) <= 7]
    q = fit(src[ord('?')], 5, 8, 5, 0, 0)
    hole = set(ink(q))
    out[0xFFFD] = make(16, 14, 14, 1, -3, [p for p in diamond if p not in hole])
    return out

# Command glyphs: what each shows, from the escape tables' names.
LETTER_BUTTONS = {n: chr(ord('A') + n - 1) for n in range(1, 27)}
LETTER_BUTTONS.update({27 + i: chr(ord('a') + i) for i in range(10)})
LETTER_BUTTONS.update({50: 'N', 51: 'S', 53: 'P', 54: 'K', 55: 'G', 57: 'L', 58: 'M', 59: 'S', 60: 'L',
                       61: 'M', 62: 'S', 63: '3', 64: '3', 65: '2', 66: '2', 52: 's'})
LETTER_BUTTONS.update({67 + i: str(i + 1) for i in range(8)})
PLAYER = {80: 'n'}
PLAYER.update({81 + i: str(i + 1) for i in range(8)})
DIRS = {41: (-1, -1), 42: (0, -1), 43: (1, -1), 44: (-1, 0), 46: (1, 0), 47: (-1, 1), 48: (0, 1), 49: (1, 1),
        75: (0, 1), 76: (0, -1), 77: (-1, 0), 78: (1, 0), 90: (1, 0), 91: (1, 0)}
# Motions: drawn as the arrow of their last direction.
MOTIONS = {100: (1, 0), 101: (1, 0), 102: (-1, 0), 103: (-1, 0), 104: (1, -1), 105: (-1, -1), 106: (-1, 1),
           107: (1, 1), 108: (-1, -1), 109: (1, -1), 110: (1, 1), 111: (-1, 1), 112: (1, -1), 113: (-1, 1),
           114: (1, 1), 115: (-1, -1), 116: (1, 0), 117: (-1, 0), 118: (1, -1), 119: (-1, -1)}
LABELS = {0: '?', 37: '-', 38: '+', 39: '+', 40: '.', 45: 'o', 79: 'L', 121: '^', 122: '?', 123: 'M',
          124: 'X', 125: '|', 126: 'O', 127: '-', 128: '=', 129: 'C', 130: 'A', 131: '~', 132: '*', 133: 'B',
          135: '`', 136: '@', 137: ')', 138: '(', 139: '*', 140: '&', 141: '%', 142: '$', 143: '#', 144: ']',
          145: '[', 146: '{', 147: '}', 148: '<', 149: '>'}

def cmd_glyph(n, small):
    """Pixels (x, y) with y 0 the bottom row of the 14-row box; and the width."""
    def letter(ch, cx, cy):
        g = small.get(ord(ch))
        if not g:
            return set()
        pts = ink(g)
        if not pts:
            return set()
        x0 = min(p[0] for p in pts); x1 = max(p[0] for p in pts)
        y0 = min(p[1] for p in pts); y1 = max(p[1] for p in pts)
        ox = cx - (x0 + x1 + 1) // 2
        oy = cy - (y0 + y1 + 1) // 2
        return {(x + ox, y + oy) for x, y in pts}

    if n in LETTER_BUTTONS or n in (37, 38):
        w = 12 if n != 0 else 10
        disc = {(x, y) for x in range(12) for y in range(14) if (x - 5.5) ** 2 + (y - 6.5) ** 2 <= 36}
        lab = LETTER_BUTTONS.get(n) or LABELS[n]
        return disc - letter(lab, 6, 7), w
    if n in PLAYER:
        frame = {(x, y) for x in range(11) for y in range(1, 13) if x in (0, 10) or y in (1, 12)}
        return frame | letter(PLAYER[n], 5, 7), 11
    if n == 45:
        return {(x, y) for x in range(12) for y in range(14) if (x - 5.5) ** 2 + (y - 6.5) ** 2 <= 30}, 12
    if n in DIRS or n in MOTIONS:
        dx, dy = DIRS.get(n) or MOTIONS[n]
        pts = set()
        cx, cy = 6, 7
        for t in range(-5, 6):
            for o in (0, 1):
                if dx and dy:
                    pts.add((cx + t * dx + o, cy + t * dy))
                elif dx:
                    pts.add((cx + t, cy + o))
                else:
                    pts.add((cx + o, cy + t))
        tip = (cx + 5 * dx, cy + 5 * dy)
        for a in range(1, 5):
            if dx and dy:
                pts |= {(tip[0] - a * dx, tip[1]), (tip[0], tip[1] - a * dy)}
            elif dx:
                pts |= {(tip[0] - a * dx, tip[1] + a), (tip[0] - a * dx, tip[1] - a + 1)}
            else:
                pts |= {(tip[0] + a, tip[1] - a * dy), (tip[0] - a + 1, tip[1] - a * dy)}
        if n == 91:
            pts |= {(x, cy + 3) for x in range(2, 9)} | {(x, cy - 2) for x in range(2, 9)}
        return {p for p in pts if 0 <= p[0] < 13 and 0 <= p[1] < 14}, 13
    lab = LABELS.get(n, '?')
    if n == 125:
        return {(0, y) for y in range(1, 13)} | {(1, y) for y in range(1, 13)}, 2
    if n == 40:
        return {(1, 2), (2, 2), (1, 3), (2, 3)}, 4
    w = 10 if n == 0 else 9
    frame = {(x, y) for x in range(w) for y in range(1, 13) if x in (0, w - 1) or y in (1, 12)}
    return frame | letter(lab, w // 2, 7), w

def uicmd14(small):
    out = {}
    for n in range(150):
        pts, w = cmd_glyph(n, small)
        if n in range(1, 5):
            w = 12
        out[0xE000 + n] = make(w, w, 14, 0, -2, [(x, y - 2) for x, y in pts])
    return out

def hexrow(row):
    w = len(row)
    nbytes = (w + 7) // 8
    v = 0
    for b in row:
        v = (v << 1) | b
    v <<= nbytes * 8 - w
    return '%0*X' % (nbytes * 2, v) if nbytes else ''

def write_bdf(path, name, glyphs, height, yoff, default):
    maxw = max(g['bbx'][0] for g in glyphs.values())
    with open(path, 'w', newline='\n') as f:
        f.write('STARTFONT 2.1\n')
        f.write('COMMENT %s: built-in font of the user interface\n' % name)
        f.write('FONT %s\n' % name)
        f.write('SIZE %d 75 75\n' % height)
        f.write('FONTBOUNDINGBOX %d %d 0 %d\n' % (maxw, height, yoff))
        props = ['FONT_ASCENT %d' % (height + yoff), 'FONT_DESCENT %d' % (-yoff)]
        if default is not None:
            props.append('DEFAULT_CHAR %d' % default)
        f.write('STARTPROPERTIES %d\n' % len(props))
        for p in props:
            f.write(p + '\n')
        f.write('ENDPROPERTIES\n')
        f.write('CHARS %d\n' % len(glyphs))
        for c in sorted(glyphs):
            g = glyphs[c]
            w, h, xo, yo = g['bbx']
            f.write('STARTCHAR U+%04X\nENCODING %d\n' % (c, c))
            f.write('SWIDTH %d 0\nDWIDTH %d 0\n' % (g['adv'] * 1000 // height, g['adv']))
            f.write('BBX %d %d %d %d\nBITMAP\n' % (w, h, xo, yo))
            for row in g['rows'][:h]:
                f.write(hexrow(row) + '\n')
            f.write('ENDCHAR\n')
        f.write('ENDFONT\n')

def main():
    big, small, more, outdir = sys.argv[1:5]
    src = read_bdf(big)
    write_bdf(outdir + '/uismall.bdf', 'uismall', uismall(src, read_bdf(more)), 23, -5, 0xFFFD)
    write_bdf(outdir + '/uicmd14.bdf', 'uicmd14', uicmd14(read_bdf(small)), 14, -2, None)

main()
