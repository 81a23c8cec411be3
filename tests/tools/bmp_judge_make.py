#!/usr/bin/python3
"""Writes DIB fixtures with outside tools and PIL's decoding of each: ImageMagick's BMP3 (40-byte
header) at 1, 4, 8, 24 and 32 bits, BMP2 (12-byte core header) and a 32-bit BMP with alpha
(124-byte header); a 5-6-5 bit-field file built with struct; icons made by icotool, split by
their directory into bare bitmaps.

Usage: bmp_judge_make.py FOLDER. Writes the manifest of bmp_make.py: FOLDER/NAME.dib,
FOLDER/NAME.argb (PIL's RGBA as little-endian ARGB words, top row first) and
FOLDER/manifest.txt (NAME KIND LENGTH DIRHEIGHT WIDTH HEIGHT). Every depth and header size is
checked in the written file, so a tool that changes its choice fails here, not silently.
"""
import io
import random
import struct
import subprocess
import sys

from PIL import Image

folder = sys.argv[1]
rng = random.Random(1119)
manifest = []


def argb_words(image):
    rgba = image.convert('RGBA')
    out = bytearray()
    for r, g, b, a in rgba.getdata():
        out += struct.pack('<I', a << 24 | r << 16 | g << 8 | b)
    return bytes(out)


def record(name, kind, blob, dirheight, image, words=None):
    with open('%s/%s.dib' % (folder, name), 'wb') as f:
        f.write(blob)
    with open('%s/%s.argb' % (folder, name), 'wb') as f:
        f.write(words or argb_words(image))
    manifest.append('%s %s %d %d %d %d' % (name, kind, len(blob), dirheight, image.width, image.height))


def source(width, height, colours, alpha=None):
    """A seeded picture of a few colours; alpha None (opaque), 'binary' (0 or 255) or 'full'."""
    palette = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(colours)]
    image = Image.new('RGBA', (width, height))
    pixels = []
    for _ in range(width * height):
        r, g, b = palette[rng.randrange(colours)]
        a = 255
        if alpha == 'binary':
            a = 0 if rng.random() < 0.3 else 255
        elif alpha == 'full':
            a = rng.randrange(256)
        pixels.append((r, g, b, a))
    image.putdata(pixels)
    return image


def run(*args):
    subprocess.run(args, check=True)


def header_of(data, offset):
    size, = struct.unpack_from('<I', data, offset)
    if size == 12:
        bpp, = struct.unpack_from('<H', data, offset + 10)
    else:
        bpp, = struct.unpack_from('<H', data, offset + 14)
    return size, bpp


def magick(name, image, spec, options, header, bpp):
    src = '%s/%s.src.png' % (folder, name)
    out = '%s/%s.bmp' % (folder, name)
    image.save(src)
    # uncompressed: RLE is a variant this reader refuses
    run('convert-im6.q16', src, *options, '-compress', 'None', '%s:%s' % (spec, out))
    data = open(out, 'rb').read()
    got = header_of(data, 14)
    if got != (header, bpp):
        sys.exit('%s: ImageMagick wrote header %d at %d bits, expected %d at %d' % (name, got[0], got[1], header, bpp))
    record(name, 'bmp', data, 0, Image.open(io.BytesIO(data)))


opaque = ['-alpha', 'off']
magick('im_bmp3_1', source(21, 9, 2), 'BMP3', opaque + ['-type', 'Palette', '-colors', '2'], 40, 1)
magick('im_bmp3_4', source(19, 7, 12), 'BMP3', opaque + ['-type', 'Palette'], 40, 4)
magick('im_bmp3_8', source(17, 11, 60), 'BMP3', opaque + ['-type', 'Palette'], 40, 8)
magick('im_bmp3_24', source(15, 6, 300), 'BMP3', opaque + ['-type', 'TrueColor'], 40, 24)
magick('im_bmp3_32', source(13, 5, 300, 'full'), 'BMP3', ['-type', 'TrueColorAlpha', '-define', 'bmp3:alpha=true'], 40, 32)
magick('im_bmp2_8', source(14, 8, 40), 'BMP2', opaque + ['-type', 'Palette'], 12, 8)
magick('im_bmp2_24', source(11, 4, 300), 'BMP2', opaque + ['-type', 'TrueColor'], 12, 24)
magick('im_bmp_alpha', source(12, 7, 300, 'full'), 'BMP', ['-type', 'TrueColorAlpha'], 124, 32)

# 5-6-5 bit fields behind a 108-byte header (PIL reads neither 52 nor 56), stored bottom row first
width, height = 9, 5
values = [rng.randrange(65536) for _ in range(width * height)]
rowbytes = (16 * width + 31) // 32 * 4
rows = []
for y in range(height):
    row = b''.join(struct.pack('<H', v) for v in values[y * width:(y + 1) * width])
    rows.append(row.ljust(rowbytes, b'\0'))
pixels = b''.join(reversed(rows))
info = struct.pack('<IiiHHIIiiII', 108, width, height, 1, 16, 3, len(pixels), 2835, 2835, 0, 0)
info += struct.pack('<IIII', 0xf800, 0x07e0, 0x001f, 0) + bytes(52)
data = b'BM' + struct.pack('<IHHI', 14 + len(info) + len(pixels), 0, 0, 14 + len(info)) + info + pixels
# PIL scales 5- and 6-bit channels by 255 / 31 and 255 / 63 rounded down, where this reader
# copies the top bits below (31 -> 255 alike, 20 -> 165 against PIL's 164): PIL must agree within
# one step of each channel, and the expected words are the bit copies.
def replicate(v, bits):
    v <<= 8 - bits
    return v | v >> bits | v >> 2 * bits
words = bytearray()
for v, (pr, pg, pb, pa) in zip(values, Image.open(io.BytesIO(data)).convert('RGBA').getdata()):
    r, g, b = replicate(v >> 11, 5), replicate(v >> 5 & 63, 6), replicate(v & 31, 5)
    if max(abs(r - pr), abs(g - pg), abs(b - pb)) > 1 or pa != 255:
        sys.exit('struct_565: PIL decodes 0x%04x as %r, far from %r' % (v, (pr, pg, pb, pa), (r, g, b)))
    words += struct.pack('<I', 0xff000000 | r << 16 | g << 8 | b)
record('struct_565', 'bmp', data, 0, Image.open(io.BytesIO(data)), bytes(words))

# icons: alpha is binary, since a 32-bit plain bitmap's fourth byte is not alpha to this reader
# (only the AND mask makes pixels transparent), while PIL takes it as alpha
for name, size, colours, depth in (('ico_1', 32, 2, 1), ('ico_4', 16, 12, 4), ('ico_8', 24, 60, 8),
                                   ('ico_24', 20, 300, 24), ('ico_32', 48, 300, 32)):
    src = '%s/%s.src.png' % (folder, name)
    out = '%s/%s.ico' % (folder, name)
    # icotool counts colours with their alpha, so the 1-bit icon stays opaque
    source(size, size, colours, 'binary' if depth > 1 else None).save(src)
    run('icotool', '-c', '-b', str(depth), '-o', out, src)
    data = open(out, 'rb').read()
    reserved, kind, count = struct.unpack_from('<HHH', data, 0)
    if (reserved, kind, count) != (0, 1, 1):
        sys.exit('%s: unexpected icon directory %r' % (name, (reserved, kind, count)))
    w, h, _, _, _, bpp, length, offset = struct.unpack_from('<BBBBHHII', data, 6)
    dirheight = h or 256
    blob = data[offset:offset + length]
    if header_of(blob, 0)[1] != depth:
        sys.exit('%s: icotool wrote %d bits, expected %d' % (name, header_of(blob, 0)[1], depth))
    record(name, 'icon', blob, dirheight, Image.open(io.BytesIO(data)))

with open('%s/manifest.txt' % folder, 'w') as f:
    f.write('\n'.join(manifest) + '\n')
