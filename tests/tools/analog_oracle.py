"""A model of the analog field's arithmetic, written from its description in exact integers
(Python floats for the one double-precision step), and the golden table it produces.

Usage: analog_oracle.py OUTPUT

The table holds two kinds of blocks. A "case" block names a field's definition and lists seeded
random frames: the host input of each frame (an absolute axis, a relative move or nothing, the
increment and decrement keys, sensitivity and reverse) followed by the field's value read at
three points of the frame: just after the frame update, halfway to the next one, and at the next
one. A "spin" block names a dial and a constant relative move per frame; its lines give the
value at chosen frames, computed with unbounded integers and no rebasing of the accumulator.

Field values are the field's own bits, shifted down. The remap table of a case that has one is
table[i] = (i * 37 + 11) mod (fieldmask + 1) over every value of the field's bits.
"""

import math
import random
import sys

IPT_AD_STICK_X = 152
TYPES = {
    152: "AD_STICK_X", 153: "AD_STICK_Y", 154: "AD_STICK_Z", 155: "PADDLE", 156: "PADDLE_V",
    157: "PEDAL", 158: "PEDAL2", 159: "PEDAL3", 160: "LIGHTGUN_X", 161: "LIGHTGUN_Y",
    162: "POSITIONAL", 163: "POSITIONAL_V", 165: "DIAL", 166: "DIAL_V", 167: "TRACKBALL_X",
    168: "TRACKBALL_Y", 169: "MOUSE_X", 170: "MOUSE_Y",
}
STICKS = {152, 153, 154, 155, 156}
PEDALS = {157, 158, 159}
GUNS = {160, 161}
POSITIONALS = {162, 163}
RELATIVES = {165, 166, 167, 168, 169, 170}

REVERSE, RESET, WRAPS, INVERT = 0x10, 0x20, 0x40, 0x80

ABS_MIN, ABS_MAX = -65536, 65536
PER_PIXEL = 512
S32_MIN, S32_MAX = -(1 << 31), (1 << 31) - 1

FRAME_NS = 16666667
READ_POINTS = (0, 8333333, 16666667)


def s32(u):
    u &= 0xFFFFFFFF
    return u - (1 << 32) if u & 0x80000000 else u


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def trem(a, b):
    return a - b * tdiv(a, b)


def factor(a, b):
    return tdiv(a * (1 << 24), b)


def apply_factor(v, f):
    return tdiv(v * f, 1 << 24)


def key_factor(f):
    return tdiv(1 << 48, f) if f else 0


def round_half_away(x):
    r = math.floor(abs(x))
    if abs(x) - r >= 0.5:
        r += 1
    return int(r) if x >= 0 else -int(r)


def frame_interpolate(old, new, elapsed, last_delta):
    if last_delta == 0:
        return new
    return s32(old + tdiv(elapsed * (new - old), last_delta))


class Analog:
    """One analog field. With bounded set, every value stored in 32 bits saturates and a
    wrapping accumulator is rebased past 2^30; without it, integers are unbounded."""

    def __init__(self, ftype, mask, defvalue, minval, maxval, sensitivity, delta, centerdelta, flags,
                 remap, bounded=True):
        self.bounded = bounded
        self.mask = mask
        self.flags = flags
        self.shift = (mask & -mask).bit_length() - 1 if mask else 0
        self.fieldmask = mask >> self.shift
        self.remap = [(i * 37 + 11) % (self.fieldmask + 1) for i in range(self.fieldmask + 1)] if remap else None
        self.adjdef = s32(defvalue & mask) >> self.shift
        self.adjmin = s32(minval & mask) >> self.shift
        self.adjmax = s32(maxval & mask) >> self.shift
        self.sens = sensitivity if sensitivity >= 1 else 1
        self.delta = delta
        self.centerdelta = centerdelta
        self.reverse = bool(flags & REVERSE)
        self.accum = self.previous = self.previousanalog = 0
        self.center = self.reverse_val = 0
        self.minimum, self.maximum = ABS_MIN, ABS_MAX
        self.scalepos = self.scaleneg = self.positionalscale = 0
        self.absolute = self.wraps = self.autocenter = self.single = self.interpolate = False
        self.lastdigital = False
        self.override = None
        self.positional = False
        reset = bool(flags & RESET)
        zero = self.adjmin == self.adjmax
        if ftype in STICKS or ftype in PEDALS:
            self.absolute = self.autocenter = True
            self.interpolate = not reset
            if ftype in PEDALS:
                self.center = ABS_MIN
                self.accum = self.inv(self.center)
        elif ftype in GUNS:
            self.absolute = True
        elif ftype in POSITIONALS:
            self.positional = True
            n = s32(maxval)
            zero = n < 1
            self.positionalscale = factor(n, 131072)
            self.adjmin = 0
            self.adjmax = self.sat(n - 1)
            self.wraps = bool(flags & WRAPS)
        elif ftype in RELATIVES:
            self.wraps = True
            self.interpolate = not reset
        else:
            raise ValueError("Unknown analog port type -- don't know if it is absolute or not\n")
        if zero:
            self.wraps = False
        if ftype in POSITIONALS:
            self.autocenter = not self.wraps
        if self.absolute:
            if self.adjdef == self.adjmin or self.adjdef == self.adjmax:
                self.single = True
                self.scalepos = self.scaleneg = factor(self.adjmax - self.adjmin, 131072)
                self.reverse_val = 65536
            else:
                self.scalepos = factor(self.adjmax - self.adjdef, 65536)
                self.scaleneg = factor(self.adjdef - self.adjmin, 65536)
                if self.adjmin > self.adjmax:
                    self.scaleneg = -self.scaleneg
        else:
            if self.adjmin > self.adjmax:
                self.adjmin = self.sat(-self.adjmin)
            if self.wraps:
                self.adjmax = self.sat(self.adjmax + 1)
                if self.adjmax == self.adjmin:
                    zero = True
                    self.wraps = False
            self.minimum = self.sat((self.adjmin - self.adjdef) * PER_PIXEL)
            self.maximum = self.sat((self.adjmax - self.adjdef) * PER_PIXEL)
            self.scalepos = self.scaleneg = 32768
            if reset:
                self.reverse_val = 0
            else:
                cut = (1 if self.positional else PER_PIXEL) if self.wraps else 0
                self.reverse_val = self.sat(self.maximum + self.minimum - cut)
        self.keyscalepos = key_factor(self.scalepos)
        self.keyscaleneg = key_factor(self.scaleneg)
        if zero:
            self.scalepos = self.scaleneg = self.keyscalepos = self.keyscaleneg = self.positionalscale = 0

    def sat(self, v):
        return max(S32_MIN, min(S32_MAX, v)) if self.bounded else v

    def inv(self, v):
        return self.sat(tdiv(v * 100, self.sens))

    def sens_apply(self, v):
        return self.sat(round_half_away(float(v * self.sens) / 100.0))

    def min_max(self, v):
        hi = self.inv(self.maximum)
        lo = self.inv(self.minimum)
        if v > hi:
            return hi
        if v < lo:
            return lo
        return v

    def settings(self, v):
        if not self.wraps:
            v = self.min_max(v)
        v = self.sens_apply(v)
        if self.reverse:
            v = self.reverse_val - v
        elif self.single:
            v = v + 65536
        v = apply_factor(v, self.scaleneg if v < 0 else self.scalepos)
        if self.single and self.adjdef == self.adjmax and self.adjdef != self.adjmin:
            v = self.adjmax - v
        else:
            v = v + self.adjdef
        if self.wraps:
            r = trem(v - self.adjmin, self.adjmax - self.adjmin)
            v = r + self.adjmax if r < 0 else r + self.adjmin
        return self.sat(v)

    def frame_update(self, cls, raw, inc, dec):
        self.frame_steps(cls, raw, inc, dec)
        if self.bounded and self.wraps and abs(self.accum) > (1 << 30):
            period = (self.adjmax - self.adjmin) * PER_PIXEL * 100 // math.gcd(100, self.sens)
            if 0 < period <= (1 << 28):
                k = (abs(self.accum) - (1 << 29)) // period
                step = k * period if self.accum > 0 else -k * period
                self.accum -= step
                self.previous = self.sat(self.previous - step)

    def frame_steps(self, cls, raw, inc, dec):
        reset = bool(self.flags & RESET)
        if not self.wraps:
            self.accum = self.min_max(self.accum)
        self.previous = self.accum
        delta = 0
        if cls == "A":
            if self.absolute:
                if raw != self.previousanalog:
                    self.previousanalog = raw
                    self.accum = self.inv(raw)
                    self.lastdigital = False
                    return
            elif self.positionalscale != 0:
                if raw != self.previousanalog:
                    self.previousanalog = raw
                    if reset:
                        self.accum = self.inv(raw)
                    else:
                        position = apply_factor(raw + 65536, self.positionalscale)
                        self.accum = self.inv(min(position * PER_PIXEL + self.minimum, self.maximum))
                    self.lastdigital = False
                    return
            elif raw != 0:
                self.accum = self.sat(tdiv(raw, 8) + (0 if reset else self.accum))
                self.lastdigital = False
                return
        elif cls == "R" and raw != 0:
            delta = raw
            self.lastdigital = False
        keyscale = self.keyscalepos if self.accum >= 0 else self.keyscaleneg
        pressed = False
        if dec:
            pressed = True
            if self.delta != 0:
                delta -= apply_factor(self.delta, keyscale)
            elif not self.lastdigital:
                delta -= apply_factor(1, keyscale)
            self.lastdigital = True
        if inc:
            pressed = True
            if self.delta != 0:
                delta += apply_factor(self.delta, keyscale)
            elif not self.lastdigital:
                delta += apply_factor(1, keyscale)
            self.lastdigital = True
        self.accum = self.sat(delta + (0 if reset else self.accum))
        if self.autocenter and self.lastdigital and not pressed:
            c = self.inv(self.center)
            if self.accum >= c:
                moved = self.accum - apply_factor(self.centerdelta, self.keyscalepos)
                if moved < c:
                    self.accum = c
                    self.lastdigital = False
                else:
                    self.accum = self.sat(moved)
            else:
                moved = self.accum + apply_factor(self.centerdelta, self.keyscaleneg)
                if moved > c:
                    self.accum = c
                    self.lastdigital = False
                else:
                    self.accum = self.sat(moved)
        if not self.autocenter and not pressed:
            self.lastdigital = False

    def read(self, elapsed, last_delta):
        """The field's bits, shifted down."""
        if self.override is not None:
            v = self.override
        else:
            v = self.accum
            if self.interpolate:
                v = frame_interpolate(self.previous, self.accum, elapsed, last_delta)
            v = self.settings(v)
            if self.remap is not None:
                index = v
                if self.adjmin <= self.adjmax:
                    index = max(self.adjmin, min(self.adjmax, index))
                v = self.remap[index & self.fieldmask]
            if self.flags & INVERT:
                v = ~v
        return ((v & 0xFFFFFFFF) << self.shift & self.mask) >> self.shift


def field_shapes(rng, ftype):
    """mask, default, minimum, maximum for a random field of the type."""
    mask = rng.choice([0xFF, 0xF0, 0x3FF0, 0xFFFF, 0x0F00, 0xFF])
    shift = (mask & -mask).bit_length() - 1
    top = mask >> shift
    if ftype in POSITIONALS:
        n = rng.choice([2, 4, 8, 16, 10, top + 1 if top < 64 else 32])
        return mask, 0, 0, n
    if ftype in PEDALS:
        return mask, rng.choice([0, 0, top]) << shift, 0, top << shift
    if ftype in RELATIVES:
        if rng.random() < 0.25:
            half = (top + 1) >> 1
            return mask, 0, half << shift, (half - 1) << shift
        return mask, 0, 0, top << shift
    if rng.random() < 0.2:
        half = (top + 1) >> 1
        return mask, 0, half << shift, (half - 1) << shift
    low = rng.choice([0, 0, top // 8])
    high = rng.choice([top, top, top - top // 8])
    default = rng.choice([(low + high + 1) // 2, low, high, (low + high) // 3])
    return mask, default << shift, low << shift, high << shift


VARIANTS = (
    ("plain", 0, False),
    ("reset_invert", RESET | INVERT, False),
    ("wraps_reverse", WRAPS | REVERSE, False),
    ("remap_reset_reverse", RESET | REVERSE, True),
)


def random_frames(rng, count):
    frames = []
    cls, raw, inc, dec = "N", 0, 0, 0
    sens, rev = None, None
    for _ in range(count):
        pick = rng.random()
        if pick < 0.25:
            cls, raw = "N", 0
        elif pick < 0.6:
            roll = rng.random()
            if cls == "A" and roll < 0.4:
                pass  # held where it was
            elif roll < 0.5:
                cls, raw = "A", rng.choice([ABS_MIN, ABS_MAX, 0, 32768, -32768])
            else:
                cls, raw = "A", rng.randint(ABS_MIN, ABS_MAX)
        else:
            roll = rng.random()
            if roll < 0.03:
                cls, raw = "R", rng.choice([S32_MAX, -S32_MAX])
            else:
                cls, raw = "R", rng.randint(-3000, 3000)
        if rng.random() < 0.3:
            inc = 1 - inc
        if rng.random() < 0.3:
            dec = 1 - dec
        change_sens = rng.random() < 0.03
        sens = rng.choice([1, 7, 25, 50, 100, 100, 150, 200, 255, 1000, 0, -5]) if change_sens else None
        rev = (rng.random() < 0.5) if rng.random() < 0.03 else None
        frames.append((cls, raw, inc, dec, sens, rev))
    return frames


def run_case(out, name, ftype, mask, default, minval, maxval, sens, delta, cdelta, flags, remap, frames):
    field = Analog(ftype, mask, default, minval, maxval, sens, delta, cdelta, flags, remap)
    out.append("case %s %d %X %X %X %X %d %d %d %X %d" % (
        name, ftype, mask, default, minval, maxval, sens, delta, cdelta, flags, 1 if remap else 0))
    # The final pass runs a first frame at time 0, which measures nothing.
    field.frame_update("N", 0, 0, 0)
    last_delta = 0
    for cls, raw, inc, dec, newsens, newrev in frames:
        if newsens is not None:
            field.sens = newsens if newsens >= 1 else 1
        if newrev is not None:
            field.reverse = newrev
        field.frame_update(cls, raw, inc, dec)
        last_delta = FRAME_NS
        reads = [field.read(elapsed, last_delta) for elapsed in READ_POINTS]
        out.append("%s %d %d %d %s %s %d %d %d" % (
            cls, raw, inc, dec, "-" if newsens is None else str(newsens),
            "-" if newrev is None else str(int(newrev)), *reads))
    out.append("end")


def spin(out, name, mask, sens, flags, move, count, every):
    field = Analog(165, mask, 0, 0, mask, sens, 0, 0, flags, False, bounded=False)
    out.append("spin %s %X %d %X %d %d" % (name, mask, sens, flags, move, count))
    field.frame_update("N", 0, 0, 0)
    for frame in range(1, count + 1):
        field.frame_update("R", move, 0, 0)
        if frame % every == 0 or frame == count:
            # Read at the newest position: no frame length is measured.
            out.append("%d %d" % (frame, field.read(0, 0)))
    out.append("end")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: analog_oracle.py OUTPUT")
    out = ["# analog field oracle: written by tests/tools/analog_oracle.py; do not edit"]
    for ftype in sorted(TYPES):
        for variant, flags, remap in VARIANTS:
            rng = random.Random("%d:%s" % (ftype, variant))
            mask, default, minval, maxval = field_shapes(rng, ftype)
            sens = rng.choice([100, 100, 50, 200, 37])
            delta = rng.choice([0, 0, 5, 10, 25])
            cdelta = rng.choice([0, 5, 10, 20])
            frames = random_frames(rng, 500)
            run_case(out, "%s_%s" % (TYPES[ftype], variant), ftype, mask, default, minval, maxval, sens, delta,
                     cdelta, flags, remap, frames)
    # The ruled edges: sensitivity 0, equal bounds, no positions, the default at the maximum with
    # a remap table, and key steps of INT_MAX.
    edges = (
        ("stick_sens0", IPT_AD_STICK_X, 0xFF, 0x80, 0, 0xFF, 0, 10, 10, 0, False),
        ("stick_min_is_max", IPT_AD_STICK_X, 0xFF, 0x40, 0x40, 0x40, 100, 10, 10, 0, False),
        ("dial_min_is_max", 165, 0xFF, 0x40, 0x40, 0x40, 100, 10, 10, 0, False),
        ("positional_max0", 162, 0xFF, 0, 0, 0, 100, 10, 10, WRAPS, False),
        ("pedal_default_max", 157, 0xFF, 0xFF, 0, 0xFF, 100, 20, 10, 0, True),
        ("stick_default_max", IPT_AD_STICK_X, 0xFF, 0xFF, 0, 0xFF, 100, 20, 10, 0, True),
        ("stick_delta_max", IPT_AD_STICK_X, 0xFF, 0x80, 0, 0xFF, 100, S32_MAX, S32_MAX, 0, False),
        ("dial_delta_max", 165, 0xFF, 0, 0, 0xFF, 100, S32_MAX, S32_MAX, 0, False),
        ("trackball_signed", 167, 0xFF, 0, 0x80, 0x7F, 150, 10, 0, REVERSE, True),
        # A full mask whose bounds, read as signed, leave a wrapping span of -1.
        ("trackball_span_minus_one", 167, 0xFFFFFFFF, 0, 3, 0xFFFFFFFB, 100, 10, 0, 0, False),
    )
    for name, ftype, mask, default, minval, maxval, sens, delta, cdelta, flags, remap in edges:
        rng = random.Random(name)
        run_case(out, name, ftype, mask, default, minval, maxval, sens, delta, cdelta, flags, remap,
                 random_frames(rng, 200))
    # A dial spun for a million frames, plain and reversed, at sensitivities that make the
    # rebasing period differ.
    spin(out, "dial_plain", 0xFF, 100, 0, 20000, 1000000, 997)
    spin(out, "dial_reversed", 0xFF, 37, REVERSE, 20000, 1000000, 997)
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
