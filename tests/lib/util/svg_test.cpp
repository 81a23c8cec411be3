// SVG documents and the rasteriser, judged by librsvg's own rsvg-convert read through PIL:
// pictures at several scales, a stylesheet, sizes, element bounds, and hostile documents.
#include "lib/util/svg.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Built on TempDirTest for its tmp() paths: pixels, documents and stylesheets pass to the outside
// tools as files there.
class SvgTest : public TempDirTest
{
protected:
    // Our straight RGBA against rsvg-convert's PNG of the same document (and stylesheet), as the
    // largest difference of any channel.
    int judge(std::string const &svg, float scale, u32 w, u32 h, std::string const &css = {})
    {
        auto image = util::svg_image::parse(svg);
        EXPECT_TRUE(image);
        // EXPECT_TRUE does not leave the function, and an ASSERT cannot be used where an int is
        // returned, so a failed parse is handled by hand. Two bytes differ by at most 255, so 256
        // makes the caller's bound fail.
        if (!image)
            return 256;
        if (!css.empty())
        {
            EXPECT_TRUE(image->set_stylesheet(css));
        }
        // Eight bytes more than the picture needs: they keep the 0xcd fill unless the rasteriser
        // writes beyond w * h * 4, and the first of them is checked below.
        std::vector<u8> rgba(std::size_t(w) * h * 4 + 8, 0xcd);
        EXPECT_TRUE(util::svg_rasterizer().rasterize(*image, scale, rgba.data(), w, h, w * 4));
        EXPECT_EQ(rgba[std::size_t(w) * h * 4], 0xcd); // nothing past the last row
        write_file(tmp("ours.rgba"), std::string_view(reinterpret_cast<char const *>(rgba.data()), w * h * 4));
        write_file(tmp("doc.svg"), svg);
        // At 72 dots per inch a length in points is the same number of pixels, as in our own
        // sizes; -z then applies the scale alone.
        std::string command = "rsvg-convert -d 72 -p 72 -z " + std::to_string(scale) + " ";
        if (!css.empty())
        {
            write_file(tmp("style.css"), css);
            command += "--stylesheet " + shell_quote(tmp("style.css")) + " ";
        }
        command += shell_quote(tmp("doc.svg")) + " -o " + shell_quote(tmp("theirs.png"));
        EXPECT_EQ(run_command(command).status, 0);
        // The script prints one integer, the worst channel difference. It prints 999 when the
        // PNG's size is not w by h, since pixels at different positions cannot be compared.
        command_result const r =
            run_command(std::string(ZELK_PYTHON3) + " -c " + shell_quote(R"(
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert('RGBA')
w, h = int(sys.argv[3]), int(sys.argv[4])
if img.size != (w, h):
    print(999); sys.exit(0)
theirs = img.tobytes()
ours = open(sys.argv[2], 'rb').read()
# a transparent pixel's colour means nothing
worst = 0
for i in range(0, len(ours), 4):
    a, b = ours[i:i+4], theirs[i:i+4]
    if a[3] == 0 and b[3] == 0:
        continue
    worst = max(worst, max(abs(x - y) for x, y in zip(a, b)))
print(worst)
)") + " " + shell_quote(tmp("theirs.png")) +
                        " " + shell_quote(tmp("ours.rgba")) + " " + std::to_string(w) + " " + std::to_string(h));
        EXPECT_EQ(r.status, 0);
        // 998 stands for a script that printed nothing. With 256 and 999 it lies above any real
        // difference, so a failure shows both as a broken bound and by its number.
        return r.out.empty() ? 998 : std::stoi(r.out);
    }
};

// The half-transparent circle lies partly on the opaque rectangle, partly on the bare canvas and
// partly under the translucent path, so blending with and without a backdrop is in the picture.
// The group's transform is needed to place the circle.
std::string const k_picture = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30">
<rect x="2" y="3" width="20" height="15" fill="#ff0000"/>
<g id="grp" transform="translate(5,4) scale(2)"><circle id="c" cx="8" cy="6" r="4" fill="#00ff00" fill-opacity="0.5"/></g>
<path id="p" d="M30 2 L38 28 L24 20 Z" fill="#2040c0" opacity="0.7"/>
</svg>)svg";

TEST_F(SvgTest, PicturesEqualRsvgConvert)
{
    ZELK_REQUIRE_TOOL("rsvg-convert");
    // The width and height must be the 40 by 30 document times the scale, such as 60 by 45 for
    // 1.5; otherwise the script in judge() answers 999.
    struct scale_case
    {
        float scale;
        u32 w, h;
    };
    for (auto const &c : {scale_case{1.0f, 40, 30}, scale_case{1.5f, 60, 45}, scale_case{3.0f, 120, 90}})
    {
        SCOPED_TRACE(c.scale);
        // A difference of one step in a channel is allowed for rounding.
        EXPECT_LE(judge(k_picture, c.scale, c.w, c.h), 1);
    }
    // A stylesheet applies to the rasterisations that follow.
    EXPECT_LE(judge(k_picture, 2.0f, 80, 60, "[id=\"grp\"]{visibility:hidden !important}"), 1);
}

TEST_F(SvgTest, StraightAlphaAndStylesheets)
{
    // The rectangle covers the left two of four columns, so a row holds two painted pixels and
    // then two bare ones.
    auto image = util::svg_image::parse(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="2">
<rect id="r" width="2" height="2" fill="#ff8000" fill-opacity="0.5"/></svg>)");
    ASSERT_TRUE(image);
    std::vector<u8> px(4 * 2 * 4);
    util::svg_rasterizer const raster;
    ASSERT_TRUE(raster.rasterize(*image, 1.0f, px.data(), 4, 2, 16));
    // Straight colour under half alpha; no ink gives all zeros.
    EXPECT_EQ(px[0], 0xff);
    // One step of tolerance, because 8-bit premultiplied colour does not come back exactly: 128 at
    // alpha 128 is stored as 64, and 64 * 255 / 128 is 127.5. Red at 0xff above shows that the
    // colour is not left premultiplied, which would give about 0x80.
    EXPECT_NEAR(px[1], 0x80, 1);
    EXPECT_EQ(px[2], 0);
    EXPECT_NEAR(px[3], 0x80, 1);
    // Bytes 8 to 15 are the third and fourth pixels of the first row, right of the rectangle.
    EXPECT_EQ(std::vector<u8>(px.begin() + 8, px.begin() + 16), std::vector<u8>(8, 0));
    ASSERT_TRUE(image->set_stylesheet(R"([id="r"]{visibility:hidden !important})"));
    ASSERT_TRUE(raster.rasterize(*image, 1.0f, px.data(), 4, 2, 16));
    // The buffer still held the first picture, so zeros here mean that the rasteriser overwrites
    // pixels without ink instead of blending onto what was there.
    EXPECT_EQ(px, std::vector<u8>(px.size(), 0));
    // An empty sheet replaces the hiding one; if sheets added up, the rectangle would stay hidden.
    ASSERT_TRUE(image->set_stylesheet(""));
    ASSERT_TRUE(raster.rasterize(*image, 1.0f, px.data(), 4, 2, 16));
    EXPECT_EQ(px[0], 0xff);
}

// ARGB words carry the same straight pixels as the RGBA bytes, and rows leave the words past
// their width alone.
TEST(Svg, ArgbWordsMatchTheRgbaBytes)
{
    auto image = util::svg_image::parse(k_picture);
    ASSERT_TRUE(image);
    util::svg_rasterizer const raster;
    for (float const scale : {1.0f, 1.5f, 3.0f})
    {
        SCOPED_TRACE(scale);
        // Both products are whole for these scales, so the casts cut nothing off. Three spare
        // words end a row, to tell the row's stride from its width.
        u32 const w = u32(40 * scale), h = u32(30 * scale), rowpixels = w + 3;
        std::vector<u8> rgba(std::size_t(w) * h * 4, 0xcd);
        ASSERT_TRUE(raster.rasterize(*image, scale, rgba.data(), w, h, w * 4));
        std::vector<u32> argb(std::size_t(rowpixels) * h, 0xdeadbeef);
        ASSERT_TRUE(raster.rasterize_argb(*image, scale, argb.data(), w, h, rowpixels));
        int partial = 0;
        for (u32 y = 0; y < h; ++y)
        {
            for (u32 x = 0; x < w; ++x)
            {
                u8 const *const p = &rgba[(std::size_t(y) * w + x) * 4];
                // Alpha goes in the top byte, then red, green and blue: the bytes ff 80 00 80
                // become 0x80ff8000.
                u32 const want = (u32(p[3]) << 24) | (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2];
                ASSERT_EQ(argb[std::size_t(y) * rowpixels + x], want) << x << "," << y;
                // Counts pixels that are neither empty nor opaque. Straight and premultiplied
                // colour are the same at full alpha, so without such pixels the comparison would
                // prove little.
                partial += p[3] != 0 && p[3] != 0xff;
            }
            for (u32 x = w; x < rowpixels; ++x)
                ASSERT_EQ(argb[std::size_t(y) * rowpixels + x], 0xdeadbeefu);
        }
        EXPECT_GT(partial, 0); // the half-transparent circle and path are in the picture
    }
}

TEST(Svg, SizesAndBounds)
{
    struct size_case
    {
        char const *text;
        float w, h;
    };
    // A point counts as one pixel, so 20pt is 20. Without width and height the viewBox gives the
    // size, and with neither the document still parses and reports 0 by 0.
    for (auto const &c : {size_case{R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"/>)", 40, 30},
                          size_case{R"(<svg xmlns="http://www.w3.org/2000/svg" width="20pt" height="10px"/>)", 20, 10},
                          size_case{R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 48"/>)", 64, 48},
                          size_case{R"(<svg xmlns="http://www.w3.org/2000/svg"/>)", 0, 0}})
    {
        SCOPED_TRACE(c.text);
        auto image = util::svg_image::parse(c.text);
        ASSERT_TRUE(image);
        EXPECT_FLOAT_EQ(image->width(), c.w);
        EXPECT_FLOAT_EQ(image->height(), c.h);
    }
    auto image = util::svg_image::parse(k_picture);
    ASSERT_TRUE(image);
    // The circle at (8, 6) radius 4, scaled by 2 and moved by (5, 4): 13 to 29 across, 8 to 24 down.
    for (char const *id : {"grp", "c"})
    {
        // The group holds nothing but the circle, so both ids give one box, and the group's
        // transform is part of it in both cases.
        auto const b = image->element_bounds(id);
        ASSERT_TRUE(b) << id;
        EXPECT_NEAR(b->x0, 13.0f, 0.01f);
        EXPECT_NEAR(b->x1, 29.0f, 0.01f);
        EXPECT_NEAR(b->y0, 8.0f, 0.01f);
        EXPECT_NEAR(b->y1, 24.0f, 0.01f);
    }
    EXPECT_FALSE(image->element_bounds("nothing"));
    EXPECT_FALSE(image->element_bounds(""));
}

TEST_F(SvgTest, HostileDocuments)
{
    // Refused: not XML, no svg, entity amplification.
    std::string laughs = R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY a "aaaaaaaaaa">)";
    // Entity a is ten characters and the eleven entities b to l each repeat the one before ten
    // times, so &l; would expand to 10^12 characters.
    for (char e = 'b'; e <= 'l'; ++e)
    {
        laughs += "<!ENTITY " + std::string(1, e) + " \"";
        for (int k = 0; k < 10; ++k)
            laughs += "&" + std::string(1, char(e - 1)) + ";";
        laughs += "\">";
    }
    laughs += R"(]><svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><text>&l;</text></svg>)";
    for (std::string const &bad : {std::string(), std::string("<svg"), std::string("\x01\x02garbage"), laughs})
        EXPECT_FALSE(util::svg_image::parse(bad)) << bad.substr(0, 40);

    // Deep nesting is bounded by librsvg: refused or drawn, never a crash.
    std::string deep = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)";
    for (int i = 0; i < 100000; ++i)
        deep += "<g>";
    deep += R"(<rect width="10" height="10" fill="red"/>)";
    for (int i = 0; i < 100000; ++i)
        deep += "</g>";
    deep += "</svg>";
    // Either outcome passes; what matters is that parsing, drawing and destroying the nested tree
    // all return.
    if (auto image = util::svg_image::parse(deep))
    {
        std::vector<u8> px(10 * 10 * 4);
        util::svg_rasterizer().rasterize(*image, 1.0f, px.data(), 10, 10, 40);
    }

    // Enormous sizes: the caller's bitmap bounds the work.
    auto huge = util::svg_image::parse(R"(<svg xmlns="http://www.w3.org/2000/svg" width="1e30" height="1e30">
<rect width="1e30" height="1e30" fill="#ffffff"/></svg>)");
    if (huge)
    {
        std::vector<u8> px(8 * 8 * 4);
        util::svg_rasterizer().rasterize(*huge, 1.0f, px.data(), 8, 8, 32);
    }

    // An image href to a real file, absolute or relative, is never loaded: no pixel of it shows.
    std::string const red_png = tmp("red.png");
    write_file(
        tmp("red.svg"),
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4" fill="red"/></svg>)");
    ZELK_REQUIRE_TOOL("rsvg-convert");
    ASSERT_EQ(run_command("rsvg-convert " + shell_quote(tmp("red.svg")) + " -o " + shell_quote(red_png)).status, 0);
    for (std::string const &href : {"file://" + red_png, red_png, std::string("red.png")})
    {
        // The document has to parse in spite of its href; the image is what must stay out of the
        // picture.
        auto image = util::svg_image::parse(
            R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="4" height="4"><image width="4" height="4" xlink:href=")" +
            href + R"("/></svg>)");
        ASSERT_TRUE(image) << href;
        // Filled with 0x55 so that zeros afterwards prove the rasteriser wrote transparent pixels,
        // and not that it left the buffer alone.
        std::vector<u8> px(4 * 4 * 4, 0x55);
        util::svg_rasterizer().rasterize(*image, 1.0f, px.data(), 4, 4, 16);
        EXPECT_EQ(px, std::vector<u8>(px.size(), 0)) << href;
    }
}

} // namespace
