#!/usr/bin/python3
"""Recomputes drawing, tilemap, colour-format and palette cases with numpy's own operations.

Usage: judge_drawgfx.py FOLDER. FOLDER/index.json lists the cases; each names raw little-endian
arrays in FOLDER. Prints one line per mismatching case and exits 1 when there is any, 0 when all
match, 77 when numpy is missing.
"""
import json
import os
import sys

try:
    import numpy as np
except ImportError:
    print("numpy is missing")
    sys.exit(77)

FOLDER = sys.argv[1]
DTYPES = {"u8": np.uint8, "u16": np.uint16, "u32": np.uint32, "f32": np.float32}


_LOADED = {}


def load(entry):
    """A fresh copy of the array: cases change what they load."""
    name, dtype, shape = entry
    if name not in _LOADED:
        _LOADED[name] = np.fromfile(os.path.join(FOLDER, name), dtype=DTYPES[dtype]).reshape(shape)
    return _LOADED[name].copy()


def pen_in_range(dtype, pen):
    return pen <= 0xFFFF if dtype == np.uint16 else pen != 0xFFFFFFFF


def apply_rule(c, s, d, p):
    """s: source pixels of the window; d, p: views of destination and priority."""
    rule, form = c["rule"], c["form"]
    if rule == "pen" and pen_in_range(s.dtype, c["pen"]):
        drawn = s != s.dtype.type(c["pen"] & (0xFFFF if s.dtype == np.uint16 else 0xFFFFFFFF))
    elif rule == "alpha":
        drawn = (s >> 24) != 0
    else:
        drawn = np.ones(s.shape, dtype=bool)
    if form == "none":
        d[drawn] = s[drawn]
    elif form == "prio":
        mask = np.uint64(c["pmask"] | 0x80000000)
        blocked = ((mask >> (p.astype(np.uint64) & np.uint64(31))) & np.uint64(1)) != 0
        write = drawn & ~blocked
        d[write] = s[write]
        p[drawn] = 31
    else:
        d[drawn] = s[drawn]
        p[drawn] = (p[drawn] & c["pkeep"]) | c["pcode"]


def window(clip, x_lo, x_hi, y_lo, y_hi):
    x0, x1 = max(x_lo, clip[0]), min(x_hi, clip[1])
    y0, y1 = max(y_lo, clip[2]), min(y_hi, clip[3])
    return (x0, x1, y0, y1) if x0 <= x1 and y0 <= y1 else None


def judge_copy(c):
    src, dest, pri = load(c["src"]), load(c["dest"]), load(c["pri"])
    o = c["slop"]
    h, w = src.shape
    placed = src
    if c["flipy"]:
        placed = placed[::-1, :]
    if c["flipx"]:
        placed = placed[:, ::-1]
    dx, dy = c["x"], c["y"]
    win = window(c["clip"], dx, dx + w - 1, dy, dy + h - 1) if w and h else None
    if win:
        x0, x1, y0, y1 = win
        s = placed[y0 - dy:y1 - dy + 1, x0 - dx:x1 - dx + 1]
        apply_rule(c, s.copy(), dest[y0 + o:y1 + o + 1, x0 + o:x1 + o + 1], pri[y0 + o:y1 + o + 1, x0 + o:x1 + o + 1])
    return dest, pri


def judge_cv1000(c):
    src, dest = load(c["src"]), load(c["dest"])
    sx, sy = c["sx"], c["sy"]
    rolled = np.roll(src, (-sy, -sx), axis=(0, 1))
    x0, x1, y0, y1 = c["clip"]
    dest[y0:y1 + 1, x0:x1 + 1] = rolled[y0:y1 + 1, x0:x1 + 1]
    return dest, None


def judge_bands(c):
    """Row bands of equal height, each rolled by its own value, then one vertical roll."""
    src, dest = load(c["src"]), load(c["dest"])
    h, w = src.shape
    rows = c["rows"]
    band = h // len(rows)
    picture = np.zeros_like(src)
    drawn = np.zeros(src.shape, dtype=bool)
    for r, value in enumerate(rows):
        lines = slice(r * band, (r + 1) * band)
        picture[lines] = np.roll(src[lines], value % w, axis=1)
        drawn[lines] = True
    ys = c["col"] % h
    picture = np.roll(picture, ys, axis=0)
    drawn = np.roll(drawn, ys, axis=0)
    dh, dw = dest.shape
    reps = (dh // h + 2, dw // w + 2)
    tiled, tiled_drawn = np.tile(picture, reps)[:dh, :dw], np.tile(drawn, reps)[:dh, :dw]
    x0, x1, y0, y1 = c["clip"]
    clip = np.zeros(dest.shape, dtype=bool)
    clip[y0:y1 + 1, x0:x1 + 1] = True
    take = clip & tiled_drawn
    dest[take] = tiled[take]
    return dest, None


def judge_roz(c):
    src, dest, pri = load(c["src"]), load(c["dest"]), load(c["pri"])
    o = c["slop"]
    h, w = src.shape
    x0, x1, y0, y1 = c["clip"]
    if x0 > x1 or y0 > y1:
        return dest, pri
    ys, xs = np.mgrid[y0:y1 + 1, x0:x1 + 1].astype(np.uint32)
    u = np.uint32
    with np.errstate(over="ignore"):
        cx = u(c["startx"] & 0xFFFFFFFF) + xs * u(c["incxx"] & 0xFFFFFFFF) + ys * u(c["incyx"] & 0xFFFFFFFF)
        cy = u(c["starty"] & 0xFFFFFFFF) + xs * u(c["incxy"] & 0xFFFFFFFF) + ys * u(c["incyy"] & 0xFFFFFFFF)
    if c["wrap"]:
        cx &= u((w << 16) - 1)
        cy &= u((h << 16) - 1)
        inside = np.ones(cx.shape, dtype=bool)
    else:
        inside = (cx < u(w << 16)) & (cy < u(h << 16))
    sample = np.zeros(cx.shape, dtype=src.dtype)
    sample[inside] = src[(cy[inside] >> 16).astype(np.int64), (cx[inside] >> 16).astype(np.int64)]
    d = dest[y0 + o:y1 + o + 1, x0 + o:x1 + o + 1]
    p = pri[y0 + o:y1 + o + 1, x0 + o:x1 + o + 1]
    # the pen is compared literally here; outside samples are not drawn at all
    c = dict(c)
    drawn_pen = c["rule"] == "pen"
    dd, pp = d[inside], p[inside]
    s = sample[inside]
    if drawn_pen:
        keep = s != s.dtype.type(c["pen"] & (0xFFFF if s.dtype == np.uint16 else 0xFFFFFFFF))
        if s.dtype == np.uint16 and c["pen"] > 0xFFFF:
            keep[:] = True
        c["rule"] = "opaque"
        s2, dd2, pp2 = s[keep], dd[keep], pp[keep]
        apply_rule(c, s2, dd2, pp2)
        dd[keep], pp[keep] = dd2, pp2
    else:
        apply_rule(c, s, dd, pp)
    d[inside], p[inside] = dd, pp
    return dest, pri


def judge_scanline(c):
    src, dest = load(c["src"]), load(c["dest"])
    o = c["slop"]
    n = c["length"]
    values = np.take(load(c["table"]), src.astype(np.int64)) if "table" in c else src.astype(np.uint32)
    if n > 0:
        dest[c["y"] + o, c["x"] + o:c["x"] + o + n] = values[:n].astype(dest.dtype)
    return dest, None


def widen(v, bits):
    v = v & ((1 << bits) - 1)
    out = np.zeros_like(v)
    filled = 0
    while filled < 8:
        shift = 8 - filled - bits
        out |= (v << shift) if shift >= 0 else (v >> -shift)
        filled += bits
    return out & 0xFF


def decode(kind, params, raw):
    raw = raw.astype(np.uint64)
    if kind in ("standard", "inverted"):
        if kind == "inverted":
            raw = ~raw & np.uint64(0xFFFFFFFF)
        rb, gb, bb, rs, gs, bs = params
        r, g, b = widen(raw >> np.uint64(rs), rb), widen(raw >> np.uint64(gs), gb), widen(raw >> np.uint64(bs), bb)
    elif kind == "intensity":
        ib, rb, gb, bb, is_, rs, gs, bs = params
        i = widen(raw >> np.uint64(is_), ib)
        r = widen(raw >> np.uint64(rs), rb) * i >> np.uint64(8)
        g = widen(raw >> np.uint64(gs), gb) * i >> np.uint64(8)
        b = widen(raw >> np.uint64(bs), bb) * i >> np.uint64(8)
    else:
        bit = lambda n: (raw >> np.uint64(n)) & np.uint64(1)
        field = lambda shift, width: (raw >> np.uint64(shift)) & np.uint64((1 << width) - 1)
        one = np.uint64(1)
        if kind == "IRRRRRGGGGGBBBBB":
            r, g, b = [widen((field(s, 5) << one) | bit(15), 6) for s in (10, 5, 0)]
        elif kind == "RRRRGGGGBBBBRGBx":
            r, g, b = [widen((field(s, 4) << one) | bit(e), 5) for s, e in ((12, 3), (8, 2), (4, 1))]
        elif kind == "xRGBRRRRGGGGBBBB_bit0":
            r, g, b = [widen((field(s, 4) << one) | bit(e), 5) for s, e in ((8, 14), (4, 13), (0, 12))]
        elif kind == "xRGBRRRRGGGGBBBB_bit4":
            r, g, b = [widen((bit(e) << np.uint64(4)) | field(s, 4), 5) for s, e in ((8, 14), (4, 13), (0, 12))]
        elif kind == "xBGRBBBBGGGGRRRR_bit0":
            r, g, b = [widen((field(s, 4) << one) | bit(e), 5) for s, e in ((0, 12), (4, 13), (8, 14))]
        else:
            raise ValueError(kind)
    return (np.uint64(0xFF000000) | (r << np.uint64(16)) | (g << np.uint64(8)) | b).astype(np.uint32)


def gamma_map(gamma):
    gamma = np.float32(gamma)
    with np.errstate(all="ignore"):
        e = np.float32(1.0) / gamma
        base = np.arange(256, dtype=np.float32) * np.float32(0.003921569)
        p = np.power(base.astype(np.float64), np.float64(e)).astype(np.float32)
        return limit(p * np.float32(255.0))


def limit(values):
    """Limit in float, then truncate; NaN gives 0."""
    v = np.nan_to_num(values.astype(np.float32), nan=0.0, posinf=255.0, neginf=0.0)
    return np.clip(v, np.float32(0.0), np.float32(255.0)).astype(np.uint32)


def judge_palette(c):
    raw = load(c["raw"])
    contrasts = load(c["contrasts"])
    gmap = gamma_map(c["gamma"]) if c["rebuilt"] else np.arange(256, dtype=np.uint32)
    out = []
    with np.errstate(all="ignore"):
        for g, (gb, gc) in enumerate(zip(c["group_bright"], c["group_contrast"])):
            k = (np.float32(gc) * contrasts) * np.float32(c["contrast"])
            o = np.float32(gb) + np.float32(c["brightness"])
            comps = []
            for shift in (16, 8, 0):
                v = gmap[(raw >> shift) & 0xFF].astype(np.float32)
                comps.append(limit((v * k) + o))
            out.append((raw & 0xFF000000) | (comps[0] << 16) | (comps[1] << 8) | comps[2])
    return np.concatenate(out).astype(np.uint32), gmap.astype(np.uint8)


def judge_shadows(c):
    i = np.arange(32768, dtype=np.int64)
    r, g, b = widen(i >> 10, 5), widen(i >> 5, 5), widen(i, 5)
    if "factor" in c:
        f = int(np.float32(c["factor"]) * np.float32(256.0))

        def scale(v):
            prod = v * f
            return np.where(prod > 65535, 255, np.where(prod < 0, 0, prod >> 8))

        r, g, b = scale(r), scale(g), scale(b)
    else:
        dr, dg, db = [max(-255, min(255, d)) for d in c["deltas"]]
        if c["noclip"]:
            r, g, b = (r + dr) & 0xFF, (g + dg) & 0xFF, (b + db) & 0xFF
        else:
            r, g, b = np.clip(r + dr, 0, 255), np.clip(g + dg, 0, 255), np.clip(b + db, 0, 255)
    return (0xFF000000 | (r << 16) | (g << 8) | b).astype(np.uint32)


def judge_element(c):
    """A tile placed by index arrays: (np.arange(DW) * dx) >> 16, mirrored, then clipped; the
    mode's transparency and the priority rule as boolean masks."""
    tile, dest, pri = load(c["tile"]).astype(np.int64), load(c["dest"]), load(c["pri"])
    h, w = tile.shape
    zoom = c["zoom"] and not (c["scalex"] == 0x10000 and c["scaley"] == 0x10000)
    dw = (c["scalex"] * w + 0x8000) >> 16 if zoom else w
    dh = (c["scaley"] * h + 0x8000) >> 16 if zoom else h
    if dw == 0 or dh == 0:
        return dest, pri
    i, j = np.arange(dw, dtype=np.int64), np.arange(dh, dtype=np.int64)
    if c["flipx"]:
        i = i[::-1]
    if c["flipy"]:
        j = j[::-1]
    cols = (i * ((w << 16) // dw)) >> 16 if zoom else i
    rows = (j * ((h << 16) // dh)) >> 16 if zoom else j
    placed = tile[rows[:, None], cols[None, :]]
    win = window(c["clip"], c["x"], c["x"] + dw - 1, c["y"], c["y"] + dh - 1)
    if not win:
        return dest, pri
    x0, x1, y0, y1 = win
    s = placed[y0 - c["y"]:y1 - c["y"] + 1, x0 - c["x"]:x1 - c["x"] + 1]
    d = dest[y0:y1 + 1, x0:x1 + 1]
    p = pri[y0:y1 + 1, x0:x1 + 1]
    mode = c["mode"]
    if mode == "transpen":
        drawn = s != c["pen"]
    elif mode == "transmask":
        drawn = ((np.uint64(c["mask"]) >> (s.astype(np.uint64) % np.uint64(32))) & np.uint64(1)) == 0
    else:
        drawn = np.ones(s.shape, dtype=bool)
    if dest.dtype == np.uint32:
        colours = load(c["pens"])[s]
    else:
        colours = ((s + c["base"]) & 0xFFFF).astype(np.uint16)
    if c["prio"]:
        mask = np.uint64(c["pmask"] | 0x80000000)
        blocked = ((mask >> (p.astype(np.uint64) & np.uint64(31))) & np.uint64(1)) != 0
        write = drawn & ~blocked
        d[write] = colours[write]
        p[drawn] = 31
    else:
        d[drawn] = colours[drawn]
    return dest, pri


def tilemap_flag_test(flags):
    """The draw flags' test on the flag cache: drawn where (flags & mask) == value."""
    layers = flags & 0x70 or 0x10
    mask, value = 0x0F | layers, (flags & 0x0F) | layers
    if flags & 0x80:  # opaque: no layer test
        mask, value = mask & 0x0F, value & 0x0F
    if flags & 0x200:  # any category
        mask, value = mask & 0x70, value & 0x70
    return mask, value


def normalised_scroll(v, size):
    """A wrapped 32-bit value read as signed; negative multiples of the size give the size."""
    v &= 0xFFFFFFFF
    if v >= 0x80000000:
        v -= 1 << 32
    return v % size if v >= 0 else size - (-v) % size


def judge_tilemap(c):
    """The map's caches rolled by each band's scroll (np.roll), repeated over the destination,
    masked by the flag test and the clip; IND16 adds the palette offset, RGB32 looks the pen up
    in the adjusted table at the offset and blends below alpha 255; the priority byte becomes
    (old & mask) | value unless the code is the no-op."""
    pens, flags, pri = load(c["pens"]), load(c["flags"]), load(c["pri"])
    dest = load(c["dest"]) if c["dest"] else None
    H, W = pens.shape
    R, C = len(c["rowscroll"]), len(c["colscroll"])
    flip = c["flip"]
    v = c["visarea"]
    wx, wy = v[1] + v[0] + 1, v[3] + v[2] + 1

    def rowscroll(i):
        entry = c["rowscroll"][R - 1 - i if flip & 2 else i]
        raw = wx + entry - W - c["dx_flipped"] if flip & 1 else c["dx"] - entry
        return normalised_scroll(raw, W)

    def colscroll(i):
        entry = c["colscroll"][C - 1 - i if flip & 1 else i]
        raw = wy + entry - H - c["dy_flipped"] if flip & 2 else c["dy"] - entry
        return normalised_scroll(raw, H)

    if R > 1 and C > 1:
        return dest, pri
    picture = np.stack([pens.astype(np.uint32), flags.astype(np.uint32)])
    banded = np.zeros_like(picture)
    covered = np.zeros((H, W), dtype=bool)
    if C == 1:
        h = H // R
        for r in range(R):
            lines = slice(r * h, (r + 1) * h)
            banded[:, lines] = np.roll(picture[:, lines], rowscroll(r), axis=2)
            covered[lines] = True
        banded, covered = np.roll(banded, colscroll(0), axis=1), np.roll(covered, colscroll(0), axis=0)
    else:
        w = W // C
        for k in range(C):
            cols = slice(k * w, (k + 1) * w)
            banded[:, :, cols] = np.roll(picture[:, :, cols], colscroll(k), axis=1)
            covered[:, cols] = True
        banded, covered = np.roll(banded, rowscroll(0), axis=2), np.roll(covered, rowscroll(0), axis=1)
    dh, dw = pri.shape
    reps = (dh // H + 1, dw // W + 1)
    tpen = np.tile(banded[0], reps)[:dh, :dw]
    tflag = np.tile(banded[1], reps)[:dh, :dw]
    drawn = np.tile(covered, reps)[:dh, :dw]
    mask, value = tilemap_flag_test(c["drawflags"])
    drawn &= (tflag & mask) == value
    x0, x1, y0, y1 = c["clip"]
    inside = np.zeros(drawn.shape, dtype=bool)
    inside[y0:y1 + 1, x0:x1 + 1] = True
    drawn &= inside

    offset = c["palette_offset"] & 0xFFFF
    if dest is not None and dest.dtype == np.uint16:
        dest[drawn] = ((tpen[drawn] + offset) & 0xFFFF).astype(np.uint16)
    elif dest is not None:
        src = load(c["clut"])[tpen[drawn] + offset].astype(np.int64)
        alpha = (c["drawflags"] >> 24) if c["drawflags"] & 0x100 else 0xFF
        if alpha == 0xFF:
            dest[drawn] = src.astype(np.uint32)
        else:
            d = dest[drawn].astype(np.int64)
            out = np.zeros_like(src)
            for shift in (0, 8, 16):
                s_c, d_c = (src >> shift) & 0xFF, (d >> shift) & 0xFF
                out |= (((s_c * alpha + d_c * (256 - alpha)) >> 8) & 0xFF) << shift
            dest[drawn] = out.astype(np.uint32)
    noop = c["priority"] == 0 and c["priority_mask"] == 0xFF and (dest is not None or offset == 0)
    if not noop:
        pri[drawn] = (pri[drawn] & c["priority_mask"]) | c["priority"]
    return dest, pri


def main():
    with open(os.path.join(FOLDER, "index.json")) as f:
        cases = json.load(f)
    failures = 0
    for c in cases:
        kind = c["kind"]
        if kind in ("copy", "cv1000", "bands", "roz", "scanline", "element"):
            dest, pri = {"copy": judge_copy, "cv1000": judge_cv1000, "bands": judge_bands, "roz": judge_roz,
                         "scanline": judge_scanline, "element": judge_element}[kind](c)
            ok = np.array_equal(dest, load(c["dest_after"]))
            if pri is not None and "pri_after" in c:
                ok = ok and np.array_equal(pri, load(c["pri_after"]))
        elif kind == "tilemap":
            dest, pri = judge_tilemap(c)
            ok = np.array_equal(pri, load(c["pri_after"]))
            if dest is not None:
                ok = ok and np.array_equal(dest, load(c["dest_after"]))
        elif kind == "format":
            ok = np.array_equal(decode(c["decoder"], c["params"], load(c["raw"])), load(c["colours"]))
        elif kind == "palette":
            adjusted, gmap = judge_palette(c)
            ok = np.array_equal(adjusted, load(c["adjusted"])) and np.array_equal(gmap, load(c["gamma_map"]))
        elif kind == "shadows":
            ok = np.array_equal(judge_shadows(c), load(c["table"]))
        else:
            ok = False
        if not ok:
            failures += 1
            print("mismatch:", c.get("name", kind))
    print("%d cases, %d mismatches" % (len(cases), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
