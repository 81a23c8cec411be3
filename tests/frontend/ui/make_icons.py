#!/usr/bin/env python3
"""Makes icon files for the icon loader's tests with icotool and ImageMagick, and what a judge
expects of each: icotool lists the images, the most detailed one (pixels, then bits per pixel,
the first of equals) is decoded by PIL from the icon file itself.

Writes into OUT: <case>.ico, and a manifest line per case "<case> <width> <height>" with the
expected pixels in <case>.rgba (bytes R, G, B, A row by row); hostile files are listed as
"<case> 0 0" (nothing decodes).
"""
import re
import struct
import subprocess
import sys
from pathlib import Path

from PIL import Image, IcoImagePlugin

out = Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)


# Bitmap entries keep their transparency in the 1-bit mask only (a 32-bit bitmap's fourth byte is
# not read), so their sources use alpha 0 or 255; PNG entries also get partial alpha.
def pattern(size, seed, colours=None, soft=False):
    im = Image.new("RGBA", (size, size))
    for y in range(size):
        for x in range(size):
            if colours:
                c = colours[(x // 4 + y // 4 + seed) % len(colours)]
            else:
                a = 0 if (x + y + seed) % 5 == 0 else (160 if soft and (x * y) % 3 == 0 else 255)
                c = ((x * 7 + seed) % 256, (y * 5 + 3 * seed) % 256, (x ^ y) % 256, a)
            im.putpixel((x, y), c)
    path = out / f"src_{size}_{seed}.png"
    im.save(path)
    return str(path)


def ranked_best(ico):
    listing = subprocess.run(["icotool", "-l", str(ico)], check=True, capture_output=True, text=True).stdout
    entries = []
    for line in listing.splitlines():
        fields = dict(re.findall(r"--([a-z-]+)=(\d+)", line))
        entries.append((int(fields["index"]), int(fields["width"]), int(fields["height"]), int(fields["bit-depth"])))
    # Stable: equal images keep their order.
    return sorted(entries, key=lambda e: (-(e[1] * e[2]), -e[3]))[0]


manifest = []


def judged(name, ico):
    index, width, height, _ = ranked_best(ico)
    data = Path(ico).read_bytes()
    offset = struct.unpack_from("<I", data, 6 + 16 * (index - 1) + 12)[0]
    with open(ico, "rb") as f:
        icon = IcoImagePlugin.IcoFile(f)
        # PIL keeps its own order of the images: find the chosen one by its offset.
        frame = next(i for i, e in enumerate(icon.entry) if e["offset"] == offset)
        image = icon.frame(frame).convert("RGBA")
    assert image.size == (width, height), (name, image.size, width, height)
    (out / f"{name}.rgba").write_bytes(image.tobytes())
    manifest.append(f"{name} {width} {height}")


def icotool(name, *args):
    ico = out / f"{name}.ico"
    subprocess.run(["icotool", "-c", "-o", str(ico), *args], check=True)
    judged(name, ico)
    return ico


four = [(255, 0, 0, 255), (0, 160, 0, 255), (0, 0, 255, 255), (0, 0, 0, 0)]
# A 256 x 256 PNG image (its size bytes are 0) beats a 32 x 32 bitmap listed first.
icotool("png256", "-b", "32", pattern(32, 1), "--raw=" + pattern(256, 2, soft=True))
# Equal sizes: 32 bits per pixel beat 4, whatever the order.
icotool("depth", "-b", "4", pattern(32, 3, four), "-b", "32", pattern(32, 4))
# Equal images: the first listed.
icotool("equal", "-b", "32", pattern(32, 5), "-b", "32", pattern(32, 6))
# 1, 4 and 8 bits per pixel with their transparency masks applied.
icotool("mask1", "-b", "1", pattern(16, 7, [(0, 0, 0, 255), (255, 255, 255, 255), (0, 0, 0, 0)]))
icotool("mask4", "-b", "4", pattern(24, 8, four))
icotool("mask8", "-b", "8", pattern(48, 9, four + [(200, 100, 50, 255)]))
# ImageMagick's multi-size icon.
magick = out / "magick.ico"
subprocess.run(["convert", pattern(64, 10), "-define", "icon:auto-resize=64,32,16", str(magick)], check=True)
judged("magick", magick)


# Hostile files: nothing decodes, and the loader must neither crash nor read past the file.
def entry(width, height, bpp, size, offset):
    return struct.pack("<BBBBHHII", width, height, 0, 0, 1, bpp, size, offset)


png = (out / "src_32_1.png").read_bytes()
huge = bytearray(png)
struct.pack_into(">II", huge, 16, 100000, 100000)
dib_huge = struct.pack("<IiiHHIIiiII", 40, 100000, 200000, 1, 32, 0, 0, 0, 0, 0, 0)
hostile = {
    "truncated": b"\0\0\1\0",
    "type3": struct.pack("<HHH", 0, 3, 1) + entry(32, 32, 32, len(png), 22) + png,
    "reserved1": struct.pack("<HHH", 1, 1, 1) + entry(32, 32, 32, len(png), 22) + png,
    "many": (struct.pack("<HHH", 0, 1, 65535) + bytes(94)),
    "none": struct.pack("<HHH", 0, 1, 0),
    "pastend": struct.pack("<HHH", 0, 1, 2) + entry(32, 32, 32, 64, 1000) + entry(32, 32, 32, 0x20, 0xFFFFFFF0),
    "shortdir": struct.pack("<HHH", 0, 1, 2) + entry(32, 32, 32, 64, 6),
    "hugepng": struct.pack("<HHH", 0, 1, 1) + entry(0, 0, 32, len(huge), 22) + bytes(huge),
    "hugedib": struct.pack("<HHH", 0, 1, 1) + entry(0, 0, 32, len(dib_huge) + 64, 22) + dib_huge + bytes(64),
    # A whole PNG behind a size of 9: read only as a bitmap, which it is not.
    "nine": struct.pack("<HHH", 0, 1, 1) + entry(32, 32, 32, 9, 22) + png,
}
for name, data in hostile.items():
    (out / f"{name}.ico").write_bytes(data)
    manifest.append(f"{name} 0 0")

(out / "manifest").write_text("\n".join(manifest) + "\n")
