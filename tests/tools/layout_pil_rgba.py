#!/usr/bin/python3
"""Decodes a picture with PIL into straight RGBA bytes, row by row.

Usage: layout_pil_rgba.py PICTURE OUTPUT. Writes OUTPUT and prints "WIDTH HEIGHT".
"""
import sys

from PIL import Image

image = Image.open(sys.argv[1]).convert('RGBA')
with open(sys.argv[2], 'wb') as out:
    out.write(image.tobytes())
print('%d %d' % image.size)
