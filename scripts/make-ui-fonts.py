#!/usr/bin/python3
"""Writes the BDF sources of the built-in fonts, src/emu/fonts/uismall.bdf and uicmd14.bdf.

Run once by hand; the sources are checked in and the BDC arrays are generated from them by
the font tests' writer (tests/emu/rendfont_test.cpp). Takes the misc-fixed 10x20 and 6x13 fonts
of xfonts-base, converted with pcf2bdf:

    make-ui-fonts.py 10x20.bdf 6x13.bdf src/emu/fonts

uismall keeps 10x20's shapes on a 23-pixel line (y offset -5) for the blocks it covers; what
10x20 lacks is made from the base letter of the character's decomposition, or drawn as a box.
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

def base_of(c):
    d = unicodedata.decomposition(chr(c)).split()
    d = [x for x in d if not x.startswith('<')]
    return int(d[0], 16) if d else None

def uismall(src):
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
            else:
                b = base_of(c)
                g = dict(src[b]) if b in src else box_glyph()
            if g['adv'] < 1:
                g['adv'] = 1
            out[c] = g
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
    big, small, outdir = sys.argv[1], sys.argv[2], sys.argv[3]
    src = read_bdf(big)
    write_bdf(outdir + '/uismall.bdf', 'uismall', uismall(src), 23, -5, 0xFFFD)
    write_bdf(outdir + '/uicmd14.bdf', 'uicmd14', uicmd14(read_bdf(small)), 14, -2, None)

main()
