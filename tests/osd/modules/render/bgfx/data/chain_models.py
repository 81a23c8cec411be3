# Pictures the shipped chains should draw, modelled in numpy from the guest picture:
#   chain_models.py bilinear guest.png W H out.png
#       the guest picture filtered bilinearly between pixel centres to W x H, clamped at its edges
#   chain_models.py scanlines guest.png W H strength out.png
#       that picture with every odd guest row multiplied by 1 - strength
import sys

import numpy
from PIL import Image


def bilinear(guest, width, height):
    h, w = guest.shape[:2]
    x = (numpy.arange(width) + 0.5) * w / width - 0.5
    y = (numpy.arange(height) + 0.5) * h / height - 0.5
    x0 = numpy.floor(x).astype(int)
    y0 = numpy.floor(y).astype(int)
    fx = (x - x0)[None, :, None]
    fy = (y - y0)[:, None, None]
    xa, xb = numpy.clip(x0, 0, w - 1), numpy.clip(x0 + 1, 0, w - 1)
    ya, yb = numpy.clip(y0, 0, h - 1), numpy.clip(y0 + 1, 0, h - 1)
    top = guest[ya][:, xa] * (1 - fx) + guest[ya][:, xb] * fx
    bottom = guest[yb][:, xa] * (1 - fx) + guest[yb][:, xb] * fx
    return top * (1 - fy) + bottom * fy


def main():
    kind, source = sys.argv[1], sys.argv[2]
    width, height = int(sys.argv[3]), int(sys.argv[4])
    guest = numpy.asarray(Image.open(source).convert("RGB"), dtype=numpy.float64)
    picture = bilinear(guest, width, height)
    if kind == "scanlines":
        strength = float(sys.argv[5])
        rows = numpy.floor((numpy.arange(height) + 0.5) * guest.shape[0] / height).astype(int)
        picture = picture * numpy.where(rows % 2 == 1, 1.0 - strength, 1.0)[:, None, None]
    elif kind != "bilinear":
        sys.exit("unknown model " + kind)
    out = numpy.clip(numpy.floor(picture + 0.5), 0, 255).astype(numpy.uint8)
    Image.fromarray(out, "RGB").save(sys.argv[-1])


main()
