# Largest absolute difference of any channel between two pictures of one size, inside a border
# of the given width: maxdiff.py a.png b.png [border]
import sys

import numpy
from PIL import Image

a = numpy.asarray(Image.open(sys.argv[1]).convert("RGB"), dtype=numpy.int16)
b = numpy.asarray(Image.open(sys.argv[2]).convert("RGB"), dtype=numpy.int16)
border = int(sys.argv[3]) if len(sys.argv) > 3 else 0
if a.shape != b.shape:
    print("sizes differ", a.shape, b.shape)
    sys.exit(1)
if border:
    a = a[border:-border, border:-border]
    b = b[border:-border, border:-border]
print(int(numpy.abs(a - b).max()))
