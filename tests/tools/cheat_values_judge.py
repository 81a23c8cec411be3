#!/usr/bin/python3
"""Python's integers judge the cheat engine's BCD functions and output formatting.

    cheat_values_judge.py COUNT

Prints COUNT lines "v|text": a value v (decimal) and the line that a cheat output with the
format "%X|%X|%04X|%d %d %d" shows for the arguments frombcd(v), tobcd(v), v and one argument of
count 3 that is v + argindex ("%d" shows the 64-bit slot as signed). Values: random 64-bit numbers, random packed BCD, small numbers,
and the cases 0x1A, 10^16 + 5, 0 and the largest 64-bit value.
"""

import random
import sys

MASK = (1 << 64) - 1


def frombcd(v):
    result, power = 0, 1
    while v:
        result += (v & 0xF) * power
        v >>= 4
        power *= 10
    return result


def tobcd(v):
    v %= 10 ** 16  # digits beyond the sixteenth do not fit
    result, shift = 0, 0
    while v:
        result |= (v % 10) << shift
        v //= 10
        shift += 4
    return result


def s64(v):
    # "%d" reads the unsigned 64-bit slot as a signed number, as printf does
    v &= MASK
    return v - (1 << 64) if v >> 63 else v


def main():
    count = int(sys.argv[1])
    rng = random.Random(1970)
    values = [0x1A, 10 ** 16 + 5, 0, MASK, 0x1234, 99]
    while len(values) < count:
        kind = rng.randrange(3)
        if kind == 0:
            values.append(rng.getrandbits(64))
        elif kind == 1:
            digits = rng.randrange(1, 17)
            values.append(int("".join(str(rng.randrange(10)) for _ in range(digits)), 16))
        else:
            values.append(rng.randrange(100000))
    for v in values[:count]:
        series = " ".join(str(s64(v + k)) for k in range(3))
        print("%d|%X|%X|%04X|%s" % (v, frombcd(v), tobcd(v), v, series))


main()
