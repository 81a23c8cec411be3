"""Judges the byte order of the Lua memory reads with Python's struct module.

Arguments: a JSON layout (the raw host bytes of every space's RAM, region and share, with their
bus width and byte order) and the text the Lua side printed, one read per line:
  space NAME FAMILY TYPE ADDRESS VALUE   (FAMILY read, readv or direct)
  range NAME WIDTH STEP FIRST LAST HEX
  block NAME TYPE OFFSET VALUE
A VALUE is a decimal integer, or "f" and the %.17g text of a float. Bus words and region words
are held in host (little-endian) order; struct turns each into the bytes in address order.
Prints every mismatch, then "checked N, M mismatches"."""
import json
import struct
import sys

CODES = {"i8": "b", "u8": "B", "i16": "h", "u16": "H", "i32": "i", "u32": "I", "i64": "q", "u64": "Q"}
UNSIGNED = {1: "B", 2: "H", 4: "I", 8: "Q"}


def in_address_order(raw, width, big):
    """The bytes of whole words in address order, by struct: unpacked as host words, packed back
    in the object's byte order."""
    out = bytearray()
    for k in range(0, len(raw), width):
        word = struct.unpack_from("<" + UNSIGNED[width], raw, k)[0]
        out += struct.pack((">" if big else "<") + UNSIGNED[width], word)
    return bytes(out)


def typed(value, kind):
    """A packed unsigned value as Lua receives the element type."""
    size = struct.calcsize(CODES[kind])
    value &= (1 << (8 * size)) - 1
    if kind.startswith("i") and value >= 1 << (8 * size - 1):
        value -= 1 << (8 * size)
    if kind == "u64" and value >= 1 << 63:
        return float(value)
    return value


def parse(text):
    return float(text[1:]) if text.startswith("f") else int(text)


def same(got, expected):
    return isinstance(got, float) == isinstance(expected, float) and got == expected


class Space:
    def __init__(self, d):
        self.width, self.big = d["width"], d["big"]
        self.end = d["end"]
        self.mem = bytearray(self.end)
        self.has = [False] * self.end
        for start, hexbytes in d["ram"]:
            b = in_address_order(bytes.fromhex(hexbytes), self.width, self.big)
            self.mem[start:start + len(b)] = b
            for x in range(start, start + len(b)):
                self.has[x] = True

    def word(self, size, a):
        return struct.unpack_from((">" if self.big else "<") + UNSIGNED[size], self.mem, a)[0]

    def plain(self, kind, a):
        return typed(self.word(struct.calcsize(CODES[kind]), a), kind)

    def direct(self, kind, a):
        n = struct.calcsize(CODES[kind])
        order = range(a, a + n) if self.big else range(a + n - 1, a - 1, -1)
        v = 0
        for x in order:
            if x < self.end and self.has[x]:
                v = (v << 8) | self.mem[x]
        return typed(v, kind)


class Block:
    def __init__(self, d):
        raw = bytes.fromhex(d["raw"])
        width, big = d["width"], d["big"]
        self.size = len(raw)
        padded = raw + bytes(-len(raw) % width)
        self.data = in_address_order(padded, width, big)
        # Where each byte in address order is stored, through the same transform of the indexes.
        self.where = in_address_order(bytes(range(len(padded))), width, big)
        self.big = big

    def read(self, kind, o):
        n = struct.calcsize(CODES[kind])
        order = range(o, o + n) if self.big else range(o + n - 1, o - 1, -1)
        v = 0
        for x in order:
            if x < self.size and self.where[x] < self.size:
                v = (v << 8) | self.data[x]
        return typed(v, kind)


def main():
    layout = json.load(open(sys.argv[1]))
    spaces = {name: Space(d) for name, d in layout["spaces"].items()}
    blocks = {name: Block(d) for name, d in layout["blocks"].items()}
    checked = mismatches = 0
    for line in open(sys.argv[2]).read().splitlines():
        f = line.split()
        if not f:
            continue
        if f[0] == "space":
            s, family, kind, a, got = spaces[f[1]], f[2], f[3], int(f[4]), parse(f[5])
            expected = s.direct(kind, a) if family == "direct" else s.plain(kind, a)
        elif f[0] == "range":
            s, width, step, first, last = spaces[f[1]], int(f[2]), int(f[3]), int(f[4]), int(f[5])
            got = bytes.fromhex(f[6]) if len(f) > 6 else b""
            size = width // 8
            expected = b"".join(struct.pack("<" + UNSIGNED[size], s.word(size, a)) for a in range(first, last + 1, step))
        elif f[0] == "block":
            got = parse(f[4])
            expected = blocks[f[1]].read(f[2], int(f[3]))
        else:
            print("unknown line:", line)
            mismatches += 1
            continue
        checked += 1
        if not (got == expected if isinstance(got, bytes) else same(got, expected)):
            mismatches += 1
            if mismatches <= 40:
                print("mismatch:", line, "expected", expected)
    print("checked %d, %d mismatches" % (checked, mismatches))
    sys.exit(1 if mismatches else 0)


main()
