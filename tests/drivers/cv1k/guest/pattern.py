"""The flash pages of the homebrew CV1000 set: page 0's seeded bytes, written into the image, and
page 7's fixed pattern, which the program writes (tests compare the NVRAM file with it).

    pattern.py page0|page7 OUT
"""
import random
import sys

PAGE_SIZE = 2112


def page0():
    rng = random.Random(1709251198)
    return bytes(rng.randrange(256) for _ in range(PAGE_SIZE))


def page7():
    return bytes(((i * 7 + 3) ^ (i >> 8)) & 0xFF for i in range(PAGE_SIZE))


if __name__ == "__main__":
    data = {"page0": page0, "page7": page7}[sys.argv[1]]()
    with open(sys.argv[2], "wb") as out:
        out.write(data)
