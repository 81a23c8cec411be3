#!/usr/bin/python3
"""Cases for the layout generators' number texts, judged by Python.

"float <hex> <text>": a double (as float.hex) and its '%g' text.
"int <start> <increment> <shift> <v1> <v2> <v3>": an integer generator's start text, increment and
shift (lshift minus rshift), and its values after one, two and three passes (64-bit wrap, shifts
of 64 or more giving 0 or the sign).
"""
import random
import struct

rng = random.Random(41)


def wrap(x):
    return ((x + 2**63) % 2**64) - 2**63


def shift(x, s):
    if s > 0:
        return 0 if s >= 64 else wrap(x << s)
    if s < 0:
        return x >> min(-s, 64)
    return x


def doubles(n):
    for _ in range(n):
        kind = rng.randrange(6)
        if kind == 0:
            v = rng.uniform(-1e-300, 1e-300) * 10.0 ** rng.randrange(-20, 1)
        elif kind == 1:
            v = rng.uniform(-1, 1) * 10.0 ** rng.randrange(250, 308)
        elif kind == 2:
            v = float(rng.randrange(-10**9, 10**9))
        elif kind == 3:
            v = rng.uniform(-1, 1) * 10.0 ** rng.randrange(-8, 12)
        elif kind == 4:
            v = round(rng.uniform(-1000, 1000), rng.randrange(0, 7))
        else:
            v = struct.unpack('<d', rng.getrandbits(64).to_bytes(8, 'little'))[0]
            if v != v or v in (float('inf'), float('-inf')):
                v = 0.0
        if v == 0.0:
            v = rng.choice([0.0, 0.5, 1e-7, 123456.0, 1234567.0])
        yield v


for v in doubles(10000):
    print('float', v.hex(), '%g' % v)

for _ in range(2000):
    form = rng.randrange(4)
    raw = rng.getrandbits(64) if rng.randrange(2) else rng.randrange(0, 4096)
    if form == 0:
        start, value = '$%x' % raw, wrap(raw)
    elif form == 1:
        start, value = '0x%X' % raw, wrap(raw)
    elif form == 2:
        value = wrap(raw)
        start = '#%d' % value
    else:
        value = wrap(raw)
        start = '%d' % value
    increment = wrap(rng.getrandbits(64)) if rng.randrange(3) == 0 else rng.randrange(-100, 100)
    s = rng.choice([0, 0, 1, 3, -1, -5, 63, -63, 64, -64, 70, -70])
    out = []
    for _ in range(3):
        value = shift(wrap(value + increment), s)
        out.append(value)
    print('int', start, increment, s, *out)
