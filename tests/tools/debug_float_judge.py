#!/usr/bin/env python3
# Judges the memory view's floating-point cells. Each input line is "kind hexbytes text", the
# bytes in memory order (little-endian) and the text the view drew. Kinds: f32 and f64 against
# Python's "%.8g" / "%.24g" of struct.unpack; f80 against numpy's long double converted to
# float64 and printed "%.24g" (the NaN rows compare by sign and NaN-ness, carried as the text
# "nan+" or "nan-"). Prints the mismatches and their count; exits 77 without numpy for f80.
import struct
import sys


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "f80":
        try:
            import numpy
        except ImportError:
            sys.exit(77)
    mismatches = 0
    rows = 0
    for line in open(path):
        kind, data, text = line.rstrip("\n").split(" ", 2)
        raw = bytes.fromhex(data)
        rows += 1
        if kind == "f32":
            value = struct.unpack("<f", raw)[0]
            expected = "%.8g" % value
        elif kind == "f64":
            value = struct.unpack("<d", raw)[0]
            expected = "%.24g" % value
        else:
            value = float(numpy.frombuffer(raw + bytes(6), dtype=numpy.longdouble)[0].astype(numpy.float64))
            expected = "%.24g" % value
        if value != value:
            sign = "-" if struct.pack("<d", value)[7] & 0x80 else "+"
            if kind == "f80":
                expected = "nan" + sign
            else:
                continue  # NaN cells are the formatter's own; the test checks them
        if expected != text:
            mismatches += 1
            if mismatches <= 20:
                print("mismatch:", kind, data, repr(text), "expected", repr(expected))
    print(f"{rows} rows, {mismatches} mismatches")


main()
