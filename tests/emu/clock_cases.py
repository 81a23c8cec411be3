"""Writes exact cases of the device clock conversions, computed with rational arithmetic.

Each line is either
    c CLOCK COUNT SECONDS ATTOSECONDS      clocks_to_attotime(COUNT) on a CLOCK Hz device
    t CLOCK SECONDS ATTOSECONDS CLOCKS     attotime_to_clocks(SECONDS, ATTOSECONDS)
"""

import random
import sys
from fractions import Fraction
from math import floor

ATTOS = 10**18
NEVER_SECONDS = 1_000_000_000


def clocks_to_attotime(clock, count):
    per_clock = floor(Fraction(ATTOS, clock))
    if count < clock:
        return 0, count * per_clock
    seconds = floor(Fraction(count, clock))
    if seconds >= NEVER_SECONDS:
        return NEVER_SECONDS, 0
    return seconds, (count - seconds * clock) * per_clock


def attotime_to_clocks(clock, seconds, attos):
    per_clock = floor(Fraction(ATTOS, clock))
    return floor(Fraction(attos, per_clock)) + clock * seconds


def random_clock(rng):
    kind = rng.randrange(4)
    if kind == 0:
        return rng.randrange(1, 1000)
    if kind == 1:
        return rng.choice([32768, 1_000_000, 3_579_545, 14_318_181, 50_000_000, 102_400_000, 0xFEFFFFFF])
    # Values from 0xFF000000 up are derived-clock codes, not clocks.
    return rng.randrange(1, 0xFF000000)


def random_count(rng, clock):
    kind = rng.randrange(4)
    if kind == 0:
        return rng.randrange(0, clock)
    if kind == 1:
        return rng.randrange(0, 2**64)
    return rng.randrange(0, clock * rng.randrange(1, 2_000_000_000))


def main():
    rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 6)
    lines = []
    for _ in range(5000):
        clock = random_clock(rng)
        count = min(random_count(rng, clock), 2**64 - 1)
        seconds, attos = clocks_to_attotime(clock, count)
        lines.append(f"c {clock} {count} {seconds} {attos}")
    for _ in range(5000):
        clock = random_clock(rng)
        seconds = rng.randrange(0, NEVER_SECONDS)
        attos = rng.randrange(0, ATTOS)
        lines.append(f"t {clock} {seconds} {attos} {attotime_to_clocks(clock, seconds, attos)}")
    sys.stdout.write("\n".join(lines) + "\n")


main()
