#!/usr/bin/python3
"""Python's big integers judge the integer helpers (src/lib/util/intmath.h).

    intmath_judge.py FILE

Each line of FILE is one set of operands followed by the helpers' results:
    a b ua ub sh sd sv ud uv da db ds x r x64
    mul_32x32 mulu_32x32 mul_32x32_hi mulu_32x32_hi mul_32x32_shift mulu_32x32_shift
    div_64x32 divu_64x32 div_64x32_rem(q r) divu_64x32_rem(q r) mod_64x32 modu_64x32
    div_32x32_shift divu_32x32_shift count_leading_zeros_32 count_leading_ones_32
    rotr_32 rotl_32 rotr_64 rotl_64
a, b signed 32-bit; ua, ub unsigned; sh the product shift; sd, sv a signed 64-bit dividend and
32-bit divisor, ud, uv unsigned ones; da, db, ds the shifted division (widened, then shifted,
then divided, truncating toward zero, the low 32 bits kept); x a 32-bit value, r a rotation
count, x64 a 64-bit value. Prints "N sets, M mismatches".
"""

import sys


def s32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v >> 31 else v


def u32(v):
    return v & 0xFFFFFFFF


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def trem(a, b):
    return a - tdiv(a, b) * b


def rotr(value, count, width):
    count %= width
    mask = (1 << width) - 1
    return ((value >> count) | (value << (width - count))) & mask


def expected(a, b, ua, ub, sh, sd, sv, ud, uv, da, db, ds, x, r, x64):
    return [
        a * b,
        ua * ub,
        s32((a * b) >> 32),
        u32((ua * ub) >> 32),
        s32((a * b) >> sh),
        u32((ua * ub) >> sh),
        s32(tdiv(sd, sv)),
        u32(ud // uv),
        s32(tdiv(sd, sv)), s32(trem(sd, sv)),
        u32(ud // uv), u32(ud % uv),
        s32(trem(sd, sv)),
        u32(ud % uv),
        s32(tdiv(da << ds, db)),
        u32((u32(da) << ds) // u32(db)),
        32 - x.bit_length(),
        32 - (~x & 0xFFFFFFFF).bit_length(),
        rotr(x, r, 32),
        rotr(x, -r, 32),
        rotr(x64, r, 64),
        rotr(x64, -r, 64),
    ]


def main(path):
    sets = mismatches = 0
    with open(path) as f:
        for line in f:
            numbers = [int(v) for v in line.split()]
            operands, results = numbers[:15], numbers[15:]
            sets += 1
            if expected(*operands) != results:
                mismatches += 1
                if mismatches <= 5:
                    print("mismatch:", operands, results, expected(*operands))
    print(f"{sets} sets, {mismatches} mismatches")


if __name__ == "__main__":
    main(sys.argv[1])
