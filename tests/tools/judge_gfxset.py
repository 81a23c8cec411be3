"""Draws the UI test graphics set 0 (tests/support/uisystems.h) as the graphics viewer lays it
out, with PIL, and compares it with the viewer's picture pixel for pixel.

usage: judge_gfxset.py SHEET.png COLUMNS ROTATION
The sheet holds COLUMNS cells a row of 9 x 9 pixels (an 8 x 8 tile and a one-pixel gap right and
below); ROTATION is the viewer's orientation bits (1 flip X, 2 flip Y, 4 swap X/Y). Tile t pixel
(x, y) of set 0 is pen (t + x + 2y) mod 4 of colour 0; pen p of the test palette is
(25p, 255 - 20p, 7p).
"""
import sys

from PIL import Image


def tile(code):
    image = Image.new("RGB", (8, 8))
    for y in range(8):
        for x in range(8):
            pen = (code + x + 2 * y) % 4
            image.putpixel((x, y), (25 * pen, 255 - 20 * pen, 7 * pen))
    return image


def main():
    sheet = Image.open(sys.argv[1]).convert("RGB")
    columns = int(sys.argv[2])
    rotation = int(sys.argv[3])
    if sheet.width != columns * 9 or sheet.height % 9:
        print("sheet of %dx%d is not %d cells a row of 9x9" % (sheet.width, sheet.height, columns))
        return 1
    expected = Image.new("RGB", sheet.size)
    for row in range(sheet.height // 9):
        for column in range(columns):
            code = row * columns + column
            if code >= 64:
                continue
            image = tile(code)
            if rotation & 4:
                image = image.transpose(Image.Transpose.TRANSPOSE)
            if rotation & 1:
                image = image.transpose(Image.Transpose.FLIP_LEFT_RIGHT)
            if rotation & 2:
                image = image.transpose(Image.Transpose.FLIP_TOP_BOTTOM)
            expected.paste(image, (column * 9, row * 9))
    differing = [(x, y) for y in range(sheet.height) for x in range(sheet.width)
                 if sheet.getpixel((x, y)) != expected.getpixel((x, y))]
    if differing:
        x, y = differing[0]
        print("%d pixels differ, first at %d,%d: %s, expected %s"
              % (len(differing), x, y, sheet.getpixel((x, y)), expected.getpixel((x, y))))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
