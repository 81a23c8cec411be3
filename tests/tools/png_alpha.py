#!/usr/bin/python3
# The alpha mask an artwork PNG gives over a bitmap: the grey sample of grey and grey-with-alpha
# images, the brightness (222r + 707g + 71b) / 1000 of a palette entry (0 for an index past the
# palette) or of an RGB(A) pixel. Decoding is PIL's. Writes one byte per pixel.
#   png_alpha.py <in.png> <out.raw>
import struct
import sys

from PIL import Image


def brightness(r, g, b):
    return (r * 222 + g * 707 + b * 71) // 1000


def main():
    path, out = sys.argv[1], sys.argv[2]
    with open(path, 'rb') as f:
        data = f.read()
    colour_type = data[25]
    im = Image.open(path)
    im.load()
    w, h = im.size
    result = bytearray()
    if colour_type == 3:
        palette = im.getpalette() or []
        # PIL pads its palette; the PNG's own entry count comes from the PLTE chunk.
        pos, entries = 8, 0
        while pos < len(data):
            length, kind = struct.unpack('>I4s', data[pos:pos + 8])
            if kind == b'PLTE':
                entries = length // 3
            pos += 12 + length
        for index in im.getdata():
            if index < entries:
                result.append(brightness(*palette[index * 3:index * 3 + 3]))
            else:
                result.append(0)
    elif colour_type in (0, 4):
        for value in im.convert('LA').getdata():
            result.append(value[0])
    else:
        for r, g, b, *_ in im.convert('RGBA').getdata():
            result.append(brightness(r, g, b))
    with open(out, 'wb') as f:
        f.write(bytes(result))


main()
