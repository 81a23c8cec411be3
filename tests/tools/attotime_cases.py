"""Writes seeded cases of emulated-time arithmetic and text, computed with exact integers.

A time is a pair SECONDS ATTOSECONDS worth SECONDS * 10**18 + ATTOSECONDS attoseconds, with
0 <= ATTOSECONDS < 10**18. Each line is one of
    add S1 A1 S2 A2 RS RA        (S1, A1) + (S2, A2)
    sub S1 A1 S2 A2 RS RA        (S1, A1) - (S2, A2)
    mul S A F RS RA              (S, A) * F, F unsigned 32-bit
    div S A F RS RA              (S, A) / F
    str S A P |TEXT|             as_string(P)
    tos S A |TEXT|               to_string()
"""

import random
import sys

ATTOS = 10**18
HALF = 10**9
NEVER_SECONDS = 10**9
NEVER = (NEVER_SECONDS, 0)
U32 = 2**32


def split(value):
    # Python's floor division keeps the fraction non-negative, as the type does.
    return value // ATTOS, value % ATTOS


def whole(s, a):
    return s * ATTOS + a


def finite(value):
    s, a = split(value)
    return NEVER if s >= NEVER_SECONDS else (s, a)


def add(s1, a1, s2, a2):
    if s1 >= NEVER_SECONDS or s2 >= NEVER_SECONDS:
        return NEVER
    return finite(whole(s1, a1) + whole(s2, a2))


def sub(s1, a1, s2, a2):
    # The right side is not tested for never.
    if s1 >= NEVER_SECONDS:
        return NEVER
    return finite(whole(s1, a1) - whole(s2, a2))


def mul(s, a, f):
    if s >= NEVER_SECONDS:
        return NEVER
    if f == 0:
        return (0, 0)
    if s < 0:
        # The seconds count unsigned, so any negative time overflows.
        return NEVER
    return finite(whole(s, a) * f)


def rounded_quotient(magnitude, f):
    q, r = divmod(magnitude, f)
    return q + (1 if 2 * r >= f else 0)


def div(s, a, f):
    if s >= NEVER_SECONDS:
        return NEVER
    if f == 0:
        return (s, a)
    v = whole(s, a)
    if v >= 0:
        return split(rounded_quotient(v, f))
    return split(-rounded_quotient(-v, f))


def as_string(s, a, p):
    if (s, a) == NEVER:
        text = "(never)".ljust(p)
    elif p <= 0:
        text = "%d" % s
    elif p <= 9:
        text = "%d.%0*d" % (s, p, (a // HALF) // 10 ** (9 - p))
    else:
        low = a % HALF
        if p < 18:
            low //= 10 ** (18 - p)
        text = "%d.%09d%0*d" % (s, a // HALF, p - 9, low)
    # The buffers hold 29 characters and the terminator.
    return text[:29]


def to_string(s, a):
    sign = ""
    if s < 0:
        sign = "-"
        if a > 0:
            s, a = -s - 1, ATTOS - a
        else:
            s = -s
    return "%s%04d.%03d,%03d,%03d" % (sign, s, a // 10**15, (a // 10**12) % 1000, (a // 10**9) % 1000)


def main():
    rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 9)
    special_seconds = [0, 1, -1, 2, 999_999_999, NEVER_SECONDS, NEVER_SECONDS + 7, -999_999_999, -1_000_000_000]
    special_attos = [0, 1, ATTOS - 1, ATTOS // 2, ATTOS // 4 * 3, HALF - 1, HALF, 123_456_789_012_345_678]
    special_factors = [0, 1, 2, 3, 7, 60, 1000, HALF - 1, HALF, U32 - 1, 2**31]

    def seconds():
        roll = rng.random()
        if roll < 0.3:
            return rng.choice(special_seconds)
        if roll < 0.6:
            return rng.randint(-5, 5)
        if roll < 0.8:
            return rng.randint(0, NEVER_SECONDS - 1)
        return rng.randint(-NEVER_SECONDS, NEVER_SECONDS - 1)

    def attos():
        return rng.choice(special_attos) if rng.random() < 0.3 else rng.randrange(ATTOS)

    def factor():
        roll = rng.random()
        if roll < 0.3:
            return rng.choice(special_factors)
        if roll < 0.7:
            return rng.randint(1, 100)
        return rng.randrange(U32)

    def time():
        s = seconds()
        # never itself has no fraction; other times past it keep theirs.
        return (s, 0) if s == NEVER_SECONDS and rng.random() < 0.7 else (s, attos())

    out = []
    for i in range(10_000):
        kind = i % 6
        s, a = time()
        if kind in (0, 1):
            s2, a2 = time()
            op, result = ("add", add(s, a, s2, a2)) if kind == 0 else ("sub", sub(s, a, s2, a2))
            out.append("%s %d %d %d %d %d %d" % (op, s, a, s2, a2, *result))
        elif kind in (2, 3):
            f = factor()
            op, result = ("mul", mul(s, a, f)) if kind == 2 else ("div", div(s, a, f))
            out.append("%s %d %d %d %d %d" % (op, s, a, f, *result))
        elif kind == 4:
            if s >= NEVER_SECONDS:
                s = NEVER_SECONDS if rng.random() < 0.7 else s
            p = rng.randint(0, 18)
            out.append("str %d %d %d |%s|" % (s, a, p, as_string(s, a, p)))
        else:
            out.append("tos %d %d |%s|" % (s, a, to_string(s, a)))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
