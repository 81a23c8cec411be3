// Artwork loaders, the resampler and the clipping helpers. Fixtures come from ImageMagick's
// built-in pictures, cjpeg and python; decoded pixels are judged by PIL, djpeg and ImageMagick.
#include "emu/render/rendutil.h"

#include "lib/util/ioprocs.h"

#include "tests/support/outputcapture.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using zelk::test::output_capture;
using zelk::test::read_file;
using zelk::test::run_command;
using zelk::test::shell_quote;
using zelk::test::TempDirTest;
using zelk::test::write_file;

// The trailing slash lets a script name be appended directly, as AlphaModeFollowsPil does with
// png_alpha.py.
std::string const k_tools = std::string(ZELK_SOURCE_DIR) + "/tests/tools/";

// Runs a shell command whose exit status has to be 0 and shows its output if it is not. ASSERT_EQ
// returns from this helper alone, so the test is marked as failed but its caller carries on with
// whatever files the command left.
void run_ok(std::string const &command)
{
    auto const result = run_command(command);
    ASSERT_EQ(result.status, 0) << command << "\n" << result.out;
}

// The arguments reach the shell as they are, so callers put paths and inline scripts through
// shell_quote first.
std::string python(std::string const &args)
{
    return std::string(ZELK_PYTHON3) + " " + args;
}

// The stream stays open on the string, which must outlive it.
util::random_read::ptr stream_of(std::string const &data)
{
    return util::ram_read(data.data(), data.size());
}

u64 position(util::random_read &stream)
{
    // Starts from a value that no test expects: if tell leaves it unwritten, the comparison with 0
    // fails instead of passing by luck.
    u64 result = ~u64(0);
    stream.tell(result);
    return result;
}

// RGBA bytes of a bitmap, in PIL's order.
std::string rgba_bytes(bitmap_argb32 const &bitmap)
{
    // Goes through pix(y) for each row, so padding between the bitmap's width and its row pitch
    // stays out of the string. The result has width * height * 4 bytes and can be compared
    // directly with raw RGBA from another tool.
    std::string out;
    for (s32 y = 0; y < bitmap.height(); ++y)
        for (s32 x = 0; x < bitmap.width(); ++x)
        {
            rgb_t const p(bitmap.pix(y)[x]);
            out += char(p.r());
            out += char(p.g());
            out += char(p.b());
            out += char(p.a());
        }
    return out;
}

bool some_alpha_below_255(std::string const &rgba)
{
    // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4. The u8 cast
    // matters where char is signed, since 0xff would otherwise read as -1 and count as
    // translucent.
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        if (u8(rgba[i]) != 0xff)
            return true;
    return false;
}

// A binary PNM (P5 or P6) as RGBA with opaque alpha, grey as v, v, v.
std::string pnm_as_rgba(std::string const &pnm, int &width, int &height)
{
    int maxval = 0;
    char kind[3] = {};
    int consumed = 0;
    // %n stores the number of characters read so far but does not count as a conversion, so a full
    // header gives 4. An empty or malformed header returns an empty string and can leave width at
    // the caller's value, which is why the caller starts it at 0 and asserts it.
    if (std::sscanf(pnm.c_str(), "%2s %d %d %d%n", kind, &width, &height, &maxval, &consumed) != 4)
        return {};
    // Exactly one whitespace character separates the maximum value from the pixels. For "P5\n140
    // 92\n255\n" consumed is 13 and the pixels start at offset 14; skipping more whitespace could
    // swallow pixel bytes that happen to look like it.
    std::string const pixels = pnm.substr(std::size_t(consumed) + 1);
    bool const grey = std::strcmp(kind, "P5") == 0;
    std::string out;
    // One byte per sample is assumed, so the maximum value has to be below 256. Grey input repeats
    // sample i three times, while colour input takes samples i * 3 to i * 3 + 2.
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i)
    {
        for (int c = 0; c < 3; ++c)
            out += pixels[grey ? i : i * 3 + c];
        out += char(0xff);
    }
    return out;
}

//**************************************************************************
//  Geometry
//**************************************************************************

TEST(RenderClip, Lines)
{
    render_bounds const clip{0, 0, 10, 10};
    // A true result means nothing of the line is left, and the bounds then stay as they were.
    // Otherwise the ends move along the line and keep their order. The last case follows x + y =
    // 11: its start is cut at y = 10, giving (1, 10), and its end at x = 10, giving (10, 1).
    struct
    {
        render_bounds line;
        bool outside;
        render_bounds expected;
    } const cases[] = {
        {{2, 3, 8, 9}, false, {2, 3, 8, 9}},     // inside
        {{-5, 1, -1, 9}, true, {-5, 1, -1, 9}},  // wholly left: untouched
        {{1, 12, 9, 15}, true, {1, 12, 9, 15}},  // wholly below
        {{-5, 5, 15, 5}, false, {0, 5, 10, 5}},  // across, both ends moved
        {{5, -10, 5, 20}, false, {5, 0, 5, 10}}, // vertical across
        {{5, 5, 15, 15}, false, {5, 5, 10, 10}}, // end moved onto the corner
        {{-2, 4, 4, -2}, false, {0, 2, 2, 0}},   // cut at the left, then the top
        {{0, 0, 10, 10}, false, {0, 0, 10, 10}}, // on the edges
        {{-1, 12, 12, -1}, false, {1, 10, 10, 1}},
    };
    for (auto const &c : cases)
    {
        // The clipper changes its argument in place, so it works on a copy and the case stays
        // intact for the failure message.
        render_bounds b = c.line;
        EXPECT_EQ(render_clip_line(b, clip), c.outside) << c.line.x0 << "," << c.line.y0;
        EXPECT_FLOAT_EQ(b.x0, c.expected.x0);
        EXPECT_FLOAT_EQ(b.y0, c.expected.y0);
        EXPECT_FLOAT_EQ(b.x1, c.expected.x1);
        EXPECT_FLOAT_EQ(b.y1, c.expected.y1);
    }
}

TEST(RenderClip, Quads)
{
    render_bounds const clip{0, 0, 10, 10};
    // Texture coordinates move in proportion to what is cut off. The quad from y = -10 to 30 is 40
    // high: losing 10 at the top puts the upper v at 10/40 = 0.25, and losing 20 at the bottom
    // puts the lower v at 1 - 20/40 = 0.5. A rejected quad keeps both its bounds and its
    // coordinates.
    struct
    {
        render_bounds quad;
        bool outside;
        render_bounds expected;
        float tl_u, tl_v, br_u, br_v;
    } const cases[] = {
        {{-10, 0, 10, 10}, false, {0, 0, 10, 10}, 0.5f, 0.0f, 1.0f, 1.0f},  // half outside left
        {{0, 0, 10, 10}, false, {0, 0, 10, 10}, 0.0f, 0.0f, 1.0f, 1.0f},    // edges on the clip
        {{0, -10, 10, 30}, false, {0, 0, 10, 10}, 0.0f, 0.25f, 1.0f, 0.5f}, // cut top and bottom
        {{5, 5, 15, 25}, false, {5, 5, 10, 10}, 0.0f, 0.0f, 0.5f, 0.25f},   // right and bottom
        {{11, 0, 20, 10}, true, {11, 0, 20, 10}, 0.0f, 0.0f, 1.0f, 1.0f},   // wholly right
        {{0, -5, 10, -0.5f}, true, {0, -5, 10, -0.5f}, 0.0f, 0.0f, 1.0f, 1.0f},
    };
    for (auto const &c : cases)
    {
        render_bounds b = c.quad;
        // A fresh copy for each case, because clipping rewrites the coordinates. Entry 0 is the
        // upright orientation, running from (0, 0) at the top left to (1, 1) at the bottom right,
        // as the uncut cases show.
        render_quad_texuv uv = oriented_texcoords[0];
        EXPECT_EQ(render_clip_quad(b, clip, &uv), c.outside) << c.quad.x0 << "," << c.quad.y0;
        EXPECT_FLOAT_EQ(b.x0, c.expected.x0);
        EXPECT_FLOAT_EQ(b.y0, c.expected.y0);
        EXPECT_FLOAT_EQ(b.x1, c.expected.x1);
        EXPECT_FLOAT_EQ(b.y1, c.expected.y1);
        EXPECT_FLOAT_EQ(uv.tl.u, c.tl_u);
        EXPECT_FLOAT_EQ(uv.tl.v, c.tl_v);
        EXPECT_FLOAT_EQ(uv.br.u, c.br_u);
        EXPECT_FLOAT_EQ(uv.br.v, c.br_v);
        if (c.quad.x0 == -10) // the left cut moves bl with tl
        {
            EXPECT_FLOAT_EQ(uv.bl.u, 0.5f);
        }
        // The coordinates are optional: with a null pointer the quad has to be accepted or
        // rejected just as before.
        render_bounds again = c.quad;
        EXPECT_EQ(render_clip_quad(again, clip, nullptr), c.outside);
    }
}

TEST(RenderClip, LineToQuad)
{
    // A point becomes a diamond around it.
    auto const [start, end] = render_line_to_quad({5, 5, 5, 5}, 2.0f, 10.0f);
    // Half the width of 2, projected on a 45 degree diagonal: 1 * 0.7071. A point has no direction
    // to extend along, so the length extension of 10 does not appear in any of the expected
    // corners. The start corners come out near (3.586, 5) and (5, 3.586).
    float const h = 0.70710677f;
    EXPECT_FLOAT_EQ(start.x0, 5 - h - h);
    EXPECT_FLOAT_EQ(start.y0, 5 - h + h);
    EXPECT_FLOAT_EQ(start.x1, 5 - h + h);
    EXPECT_FLOAT_EQ(start.y1, 5 - h - h);
    EXPECT_FLOAT_EQ(end.x0, 5 + h - h);
    EXPECT_FLOAT_EQ(end.y1, 5 + h - h);

    // A horizontal line of width 4, extended by 2 in all: one unit at each end.
    auto const [s2, e2] = render_line_to_quad({0, 0, 10, 0}, 4.0f, 2.0f);
    // Half the width, 2, lies on either side of the line. The first corner of each pair is found
    // by turning the direction (dx, dy) into (-dy, dx): rightwards gives an offset of (0, 2) here,
    // and downwards gives (-1, 0) in the vertical case below. Swapping the corners would reverse
    // the winding.
    EXPECT_FLOAT_EQ(s2.x0, -1);
    EXPECT_FLOAT_EQ(s2.y0, 2);
    EXPECT_FLOAT_EQ(s2.x1, -1);
    EXPECT_FLOAT_EQ(s2.y1, -2);
    EXPECT_FLOAT_EQ(e2.x0, 11);
    EXPECT_FLOAT_EQ(e2.y0, 2);
    // Without extension, a vertical line keeps its ends.
    auto const [s3, e3] = render_line_to_quad({0, 0, 0, 10}, 2.0f, 0.0f);
    EXPECT_FLOAT_EQ(s3.x0, -1);
    EXPECT_FLOAT_EQ(s3.y0, 0);
    EXPECT_FLOAT_EQ(s3.x1, 1);
    EXPECT_FLOAT_EQ(e3.y1, 10);
}

//**************************************************************************
//  Resampling
//**************************************************************************

render_color const white{1, 1, 1, 1};

TEST(RenderResample, SameSizeReproducesTheSource)
{
    // The largest colour offset, at x = 4 and y = 3, does not carry out of the low 24 bits, so
    // alpha is 0x80 in every pixel. The test therefore also shows that a source pixel's own alpha
    // is copied, not used to blend with the destination.
    bitmap_argb32 source(5, 4), dest(5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            source.pix(y)[x] = u32(0x80000000u + x * 0x101010 + y * 0x30507);
    render_resample_argb_bitmap_hq(dest, source, white);
    EXPECT_EQ(rgba_bytes(dest), rgba_bytes(source));
}

// At twice the size, the centre of destination pixel 0 falls at 0.5 / 2 - 0.5 = -0.25 in source
// pixels. A quarter of the weight on each axis then lies outside the image and adds nothing, which
// leaves 0.75 * 0.75 * 255 = 143.4, truncated to 0x8f. Pixel (1, 1) lies between source centres
// and keeps the full weight.
TEST(RenderResample, UpscaledBorderIsDarkerAndMoreTransparent)
{
    bitmap_argb32 source(2, 2), dest(4, 4);
    source.fill(0xffffffff);
    render_resample_argb_bitmap_hq(dest, source, white);
    rgb_t const corner(dest.pix(0)[0]), inner(dest.pix(1)[1]);
    EXPECT_EQ(u32(inner), 0xffffffffu);
    EXPECT_LT(corner.a(), inner.a());
    EXPECT_LT(corner.r(), inner.r());
    EXPECT_EQ(corner.a(), 0x8f); // 0.75 by 0.75 of the weight
}

TEST(RenderResample, HalfAlphaBlendsOverTheDestination)
{
    bitmap_argb32 source(2, 2), dest(2, 2);
    source.fill(0xffffffff);
    dest.fill(0xff204060);
    // Alpha comes first in render_color, so this is white at half opacity. Each half is truncated
    // on its own: 0xff becomes 0x7f from both source and destination, so the alpha sums to 0xfe
    // rather than 0xff, and the red of 0x20 contributes 0x10.
    render_resample_argb_bitmap_hq(dest, source, render_color{0.5f, 1, 1, 1});
    rgb_t const p(dest.pix(1)[1]);
    EXPECT_EQ(p.a(), 0x7f + 0x7f);
    EXPECT_EQ(p.r(), 0x7f + 0x10);
    EXPECT_EQ(p.g(), 0x7f + 0x20);
    EXPECT_EQ(p.b(), 0x7f + 0x30);
}

TEST(RenderResample, ZeroStepsGiveZero)
{
    bitmap_argb32 source(1, 1);
    source.fill(0xffffffff);
    // With 12 fraction bits a source pixel is 4096 units wide, so spreading one pixel over 5000
    // gives a step of 4096 / 5000, which truncates to 0. Each axis is tried in turn.
    for (auto [w, h] : {std::pair{5000, 1}, std::pair{1, 5000}})
    {
        bitmap_argb32 dest(w, h);
        // A non-zero background proves that the zeros checked below were written by the resampler
        // and were not there from the start.
        dest.fill(0x12345678);
        render_resample_argb_bitmap_hq(dest, source, white, true);
        EXPECT_EQ(dest.pix(0)[0], 0u);
        EXPECT_EQ(dest.pix(h - 1)[w - 1], 0u);
    }
}

// The 4x upscale is pixman's bilinear filter with nothing beyond the edges; pixman weighs
// with 7 bits, we with 12.
TEST(RenderResample, UpscaleMatchesPixman)
{
    // The three colour channels follow different formulas of x and y, so swapped channels, swapped
    // axes or a shifted sample would show up as large differences.
    bitmap_argb32 source(40, 30), ours(160, 120), theirs(160, 120);
    for (s32 y = 0; y < 30; ++y)
        for (s32 x = 0; x < 40; ++x)
            source.pix(y)[x] =
                u32(0xff000000u | ((x * 37 + y * 5) & 0xff) << 16 | ((x * y) & 0xff) << 8 | ((y * 29) & 0xff));
    render_resample_argb_bitmap_hq(ours, source, white);

    // Pixman takes the row pitch in bytes, whereas rowpixels counts 32-bit pixels, hence the
    // factor of 4.
    pixman_image_t *const src =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, 40, 30, source.pix(0), source.rowpixels() * 4);
    pixman_image_t *const dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, 160, 120, theirs.pix(0), theirs.rowpixels() * 4);
    pixman_transform_t transform;
    // The transform maps destination coordinates back to the source, so enlarging four times needs
    // a scale of 0.25, not 4.
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(0.25), pixman_double_to_fixed(0.25));
    pixman_image_set_transform(src, &transform);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Samples beyond the edge count as transparent, which matches our border; a padding or
    // repeating mode would make pixman's border opaque and break the comparison there.
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, 160, 120);
    // The pixels belong to the two bitmaps and were only lent to pixman, so releasing its images
    // leaves the result readable.
    pixman_image_unref(src);
    pixman_image_unref(dst);

    std::string const a = rgba_bytes(ours), b = rgba_bytes(theirs);
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(u8(a[i])) - int(u8(b[i]))));
    EXPECT_LE(worst, 2);
    // The border really is partial: the corner is translucent in both.
    EXPECT_LT(rgb_t(ours.pix(0)[0]).a(), 0xff);
    EXPECT_LT(rgb_t(theirs.pix(0)[0]).a(), 0xff);
}

// Kept apart from RenderLoad so that the comparison below does not depend on cjpeg or PIL being
// installed.
class RenderResampleJudged : public TempDirTest
{
};

// Integer reductions are box averages, as ImageMagick's -scale makes them.
TEST_F(RenderResampleJudged, DownscalesMatchImageMagick)
{
    ZELK_REQUIRE_TOOL("convert-im6.q16");
    ZELK_REQUIRE_TOOL("djpeg");
    std::string const png = tmp("logo.png");
    // The exclamation mark forces exactly 320 by 240 whatever the picture's proportions, and
    // turning alpha off keeps every pixel opaque, so the resampling is compared on colour alone.
    run_ok("convert-im6.q16 logo: -strip -resize 320x240! -alpha off PNG24:" + shell_quote(png));
    std::string const data = read_file(png);
    bitmap_argb32 source;
    render_load_png(source, *stream_of(data));
    ASSERT_EQ(source.width(), 320);
    // A factor has to divide 100, 320 and 240 evenly. With 3, ImageMagick would be asked for 33
    // percent while our bitmap would be 106 by 80, and the outputs would no longer line up.
    for (int factor : {2, 4})
    {
        SCOPED_TRACE(factor);
        std::string const out = tmp("scaled.rgba");
        run_ok("convert-im6.q16 " + shell_quote(png) + " -scale " + std::to_string(100 / factor) +
               "% -depth 8 RGBA:" + shell_quote(out));
        std::string const expected = read_file(out);
        bitmap_argb32 dest(320 / factor, 240 / factor);
        render_resample_argb_bitmap_hq(dest, source, white);
        std::string const got = rgba_bytes(dest);
        // This has to stop the test on a mismatch, because the loop below indexes both strings by
        // the length of the first.
        ASSERT_EQ(got.size(), expected.size());
        int worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::abs(int(u8(got[i])) - int(u8(expected[i]))));
        // One level of tolerance covers different rounding of the same average.
        EXPECT_LE(worst, 1);
    }
}

//**************************************************************************
//  Loaders
//**************************************************************************

class RenderLoad : public TempDirTest
{
protected:
    // Decides for every RenderLoad test whether it can run. Skipping or failing fatally here keeps
    // the test body from starting, so the bodies can use the tools without checking again.
    void SetUp() override
    {
        if (!zelk::test::require_tool("convert-im6.q16") || !zelk::test::require_tool("cjpeg") ||
            !zelk::test::require_tool("djpeg"))
            GTEST_SKIP();
        if (run_command(python("-c 'import PIL' 2>/dev/null")).status != 0)
        {
            // A missing PIL is a failure where CI is exactly "true", so that an automated run
            // cannot quietly skip these tests; elsewhere they are skipped.
            char const *const ci = std::getenv("CI");
            if (ci && std::string(ci) == "true")
                FAIL() << "python3-pil is missing";
            GTEST_SKIP() << "python3-pil is missing";
        }
    }

    // Converts a picture into a file in the temporary directory and returns its path. The format
    // prefix at the end of args chooses the encoder, not the extension of the name. Reusing a name
    // overwrites the earlier file, so its contents have to be read before the next call.
    std::string make(std::string const &name, std::string const &args)
    {
        std::string const path = tmp(name);
        run_ok("convert-im6.q16 " + args + shell_quote(path)); // args end in the format's "NAME:"
        return path;
    }

    // Converting to RGBA lets PIL expand palettes, grey levels and 1-bit samples, so one byte
    // comparison serves for all the formats. The output file is shared between calls, but the
    // contents are returned by value.
    std::string pil_rgba(std::string const &path)
    {
        std::string const out = tmp("pil.rgba");
        run_ok(python("-c " +
                      shell_quote("import sys; from PIL import Image; "
                                  "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGBA').tobytes())") +
                      " " + shell_quote(path) + " " + shell_quote(out)));
        return read_file(out);
    }
};

TEST_F(RenderLoad, PngAndBmpEqualPil)
{
    struct
    {
        char const *name;
        std::string args;
        int colour_type; // -1 for a BMP
    } const cases[] = {
        {"pal.png", "rose: -strip -alpha set -channel A -fx 'r<0.3?0:1' +channel PNG8:", 3},
        {"rgb.png", "rose: -strip PNG24:", 2},
        {"rgba.png", "rose: -strip -alpha set -channel A -fx 'i/w' +channel PNG32:", 6},
        {"greya.png",
         "rose: -strip -colorspace Gray -alpha set -channel A -fx 'j/h' +channel -define png:color-type=4 "
         "-define png:bit-depth=8 PNG:",
         4},
        {"grey1.png",
         "rose: -strip -colorspace Gray -threshold 50% -define png:color-type=0 -define png:bit-depth=1 PNG:", 0},
        {"grey8.png", "rose: -strip -colorspace Gray -define png:color-type=0 -define png:bit-depth=8 PNG:", 0},
        {"ind8.bmp", "rose: -strip -colors 200 -type Palette -compress None BMP3:", -1},
        {"rgb24.bmp", "rose: -strip -type TrueColor BMP3:", -1},
    };
    // One capture spans all the cases, so an error message from any of them fails the check after
    // the loops.
    output_capture capture;
    for (auto const &c : cases)
    {
        for (bool interlace : {false, true})
        {
            if (interlace && c.colour_type < 0)
                continue;
            SCOPED_TRACE(std::string(c.name) + (interlace ? " interlaced" : ""));
            std::string const path = make(c.name, (interlace ? "-interlace PNG " : "") + c.args);
            std::string const data = read_file(path);
            if (c.colour_type >= 0)
            {
                // Checks that convert really wrote the requested kind of PNG; otherwise a case
                // could pass while testing another one. After the 8-byte signature and 8 bytes of
                // chunk header, IHDR holds width and height in bytes 16 to 23, the depth in 24,
                // the colour type in 25 and the interlace method in 28.
                ASSERT_GT(data.size(), 28u);
                ASSERT_EQ(int(data[25]), c.colour_type);
                ASSERT_EQ(int(data[28]), interlace ? 1 : 0);
            }
            // Deliberately the wrong size, so the loader has to reallocate it to the picture's 70
            // by 46.
            bitmap_argb32 bitmap(3, 3);
            bool hasalpha = false;
            if (c.colour_type >= 0)
                hasalpha = render_load_png(bitmap, *stream_of(data));
            else
                render_load_msdib(bitmap, *stream_of(data));
            std::string const expected = pil_rgba(path);
            ASSERT_EQ(bitmap.width(), 70);
            // Comparing inside EXPECT_TRUE keeps a failure from printing 70 * 46 * 4 = 12,880
            // bytes twice. The height needs no check of its own, since a wrong one changes the
            // length.
            EXPECT_TRUE(rgba_bytes(bitmap) == expected);
            if (c.colour_type >= 0)
            {
                // The return value tells whether a pixel is really translucent, not whether the
                // file has an alpha channel.
                EXPECT_EQ(hasalpha, some_alpha_below_255(expected));
            }
        }
    }
    EXPECT_EQ(capture.errors(), "");
}

TEST_F(RenderLoad, JpegEqualsDjpeg)
{
    std::string const ppm = make("rose.ppm", "rose: -strip -resize 140x92! PPM:");
    struct
    {
        char const *name;
        char const *options;
    } const cases[] = {
        {"grey.jpg", "-grayscale"},
        {"rgb.jpg", "-quality 90"},
        {"progressive.jpg", "-progressive"},
        {"restart.jpg", "-restart 1"},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string const path = tmp(c.name);
        run_ok(std::string("cjpeg ") + c.options + " -outfile " + shell_quote(path) + " " + shell_quote(ppm));
        for (bool cut : {false, true})
        {
            std::string data = read_file(path);
            if (cut)
            {
                if (std::string(c.name) != "rgb.jpg")
                    continue;
                data.resize(data.size() / 2);
                // The shortened data also goes to a file so that djpeg judges the very bytes our
                // loader is given.
                write_file(tmp("cut.jpg"), data);
            }
            std::string const judged = cut ? tmp("cut.jpg") : path;
            // djpeg exits with a warning status on a truncated file although it still writes the
            // picture, so run_ok would reject it. The text on stderr is dropped to keep it out of
            // the binary output.
            auto const pnm = run_command("djpeg -pnm " + shell_quote(judged) + " 2>/dev/null");
            int width = 0, height = 0;
            std::string const expected = pnm_as_rgba(pnm.out, width, height);
            ASSERT_EQ(width, 140);

            output_capture capture;
            bitmap_argb32 bitmap;
            render_load_jpeg(bitmap, *stream_of(data));
            ASSERT_EQ(bitmap.width(), 140);
            EXPECT_TRUE(rgba_bytes(bitmap) == expected) << (cut ? "cut" : "whole");
            EXPECT_EQ(capture.errors(), "");
            if (cut)
            {
                // A truncated file is still decoded and matches djpeg; the decoder's warning goes
                // to the verbose channel and the error channel stays empty.
                EXPECT_NE(capture.verbose().find("Premature end of JPEG file"), std::string::npos) << capture.verbose();
            }
        }
    }
}

// Every message of the loaders, with its channel and the bitmap it leaves.
TEST_F(RenderLoad, FailureMessages)
{
    std::string const cmyk = read_file(make("cmyk.jpg", "rose: -strip -colorspace CMYK JPEG:"));
    std::string const png16 = read_file(make("deep.png", "rose: -strip -depth 16 PNG48:"));
    std::string const good_png = read_file(make("good.png", "rose: -strip PNG24:"));
    std::string truncated_png = good_png.substr(0, good_png.size() / 2);
    std::string corrupt_png = good_png;
    corrupt_png[20] ^= 0x55; // IHDR's CRC no longer holds

    // SOI, a baseline frame of 65,500 by 65,500 with one component, and a scan header.
    std::string const huge = std::string("\xff\xd8", 2) +
                             std::string("\xff\xc0\x00\x0b\x08\xff\xdc\xff\xdc\x01\x01\x11\x00", 13) +
                             std::string("\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00", 10);

    // ALPHA is the PNG loader in its alpha mode, which has different rules on failure from a plain
    // load.
    enum kind
    {
        PNG,
        ALPHA,
        JPEG,
        DIB
    };
    struct
    {
        char const *name;
        kind loader;
        std::string data;
        // All of the case's error output, joined in order. It is empty where the size does not
        // match, since that load is refused without a message. In the text case, 0x6a 0x75 are the
        // codes of "ju", the first two characters.
        std::string expected;
    } const cases[] = {
        {"truncated png", PNG, truncated_png, "Error reading PNG file\n"},
        {"bad crc", PNG, corrupt_png, "Error reading PNG file\n"},
        {"empty png", PNG, "", "Error reading PNG file\n"},
        {"16-bit alpha", ALPHA, png16, "Unsupported bit depth 16 (8 bit max)\n"},
        {"other size alpha", ALPHA, good_png, ""},
        {"cmyk", JPEG, cmyk,
         "Cannot read JPEG data from file.\nJPEG error reading data from file: Application transferred too few "
         "scanlines\n"},
        {"empty jpeg", JPEG, "", "JPEG error reading data from file: Empty input file\n"},
        {"text jpeg", JPEG, "just some words\n",
         "JPEG error reading data from file: Not a JPEG file: starts with 0x6a 0x75\n"},
        {"huge jpeg", JPEG, huge, "Cannot read JPEG data from file.\n"},
        {"text dib", DIB, "just some words\n", "Error reading Microsoft DIB file\n"},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        output_capture capture;
        // The alpha mode checks the size first: only a bitmap of the PNG's size reaches the depth.
        bool const sized = c.loader == ALPHA && !c.expected.empty();
        bitmap_argb32 bitmap(sized ? 70 : 2, sized ? 46 : 2);
        // The fill gives each loader a valid bitmap with known contents, so both outcomes can be
        // told apart afterwards: left alone in alpha mode, or reset by a failed full load.
        bitmap.fill(0x11223344);
        auto stream = stream_of(c.data);
        switch (c.loader)
        {
        case PNG:
            EXPECT_FALSE(render_load_png(bitmap, *stream));
            break;
        case ALPHA:
            EXPECT_FALSE(render_load_png(bitmap, *stream, true));
            break;
        case JPEG:
            render_load_jpeg(bitmap, *stream);
            break;
        case DIB:
            render_load_msdib(bitmap, *stream);
            break;
        }
        EXPECT_EQ(capture.errors(), c.expected);
        for (auto const &message : capture.messages())
            EXPECT_TRUE(message.first == OSD_OUTPUT_CHANNEL_ERROR || message.first == OSD_OUTPUT_CHANNEL_VERBOSE);
        // Alpha mode works on a picture that the caller already has, so failing must not harm it.
        // The other loaders own the whole bitmap and leave it invalid, so a caller can detect
        // failure even from those that return nothing.
        if (c.loader == ALPHA)
            EXPECT_EQ(bitmap.pix(1)[1], 0x11223344u); // untouched
        else
            EXPECT_FALSE(bitmap.valid());
    }
}

TEST_F(RenderLoad, AlphaModeFollowsPil)
{
    struct
    {
        char const *name;
        std::string args;
    } const cases[] = {
        {"grey", "-colorspace Gray -define png:color-type=0 -define png:bit-depth=8 PNG:"},
        {"greya", "-colorspace Gray -alpha set -define png:color-type=4 -define png:bit-depth=8 PNG:"},
        {"pal", "-colors 50 PNG8:"},
        {"rgb", "PNG24:"},
        {"rgba", "-alpha set -channel A -fx 0.5 +channel PNG32:"},
    };
    // The small sizes matter for interlacing: Adam7's second pass starts at column 4 and its third
    // at row 4, so narrow or low pictures have passes without any pixels, which the decoder has to
    // step over.
    for (auto const &c : cases)
        for (int w : {1, 2, 3, 7, 64})
            for (int h : {1, 3, 64})
            {
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(w) + "x" + std::to_string(h));
                std::string alpha[2];
                for (int interlace = 0; interlace < 2; ++interlace)
                {
                    std::string const path =
                        make("alpha.png", std::string(interlace ? "-interlace PNG " : "") + "rose: -strip -resize " +
                                              std::to_string(w) + "x" + std::to_string(h) + "! " + c.args);
                    run_ok(python(shell_quote(k_tools + "png_alpha.py") + " " + shell_quote(path) + " " +
                                  shell_quote(tmp("alpha.raw"))));
                    std::string const expected = read_file(tmp("alpha.raw"));
                    // Alpha mode needs a bitmap of exactly the PNG's size. It starts opaque with a
                    // colour that depends on the position, so a lost or misplaced colour is
                    // noticed.
                    bitmap_argb32 bitmap(w, h);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            bitmap.pix(y)[x] = u32(0xff000000u | (x * 7) << 16 | (y * 5) << 8 | 0x5a);
                    std::string const data = read_file(path);
                    bool const some = render_load_png(bitmap, *stream_of(data), true);
                    // The reference holds one byte per pixel; this has to hold before the loop
                    // indexes it.
                    ASSERT_EQ(expected.size(), std::size_t(w * h));
                    bool below = false;
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                        {
                            rgb_t const p(bitmap.pix(y)[x]);
                            ASSERT_EQ(p.a(), u8(expected[std::size_t(y * w + x)])) << x << "," << y;
                            // Only alpha may change. At x = 63 the product 441 runs past eight
                            // bits into the alpha byte, so the mask removes that from the expected
                            // value.
                            ASSERT_EQ(u32(p) & 0xffffff, u32((x * 7) << 16 | (y * 5) << 8 | 0x5a) & 0xffffff);
                            alpha[interlace] += char(p.a());
                            below = below || p.a() != 0xff;
                        }
                    EXPECT_EQ(some, below);
                }
                // Interlacing changes the order of the pixels in the file, not the picture, so
                // both files must give the same alpha.
                EXPECT_TRUE(alpha[0] == alpha[1]);
            }
}

// A palette index past a four-entry palette gives brightness 0. The PNG is made by hand: 2 by 1
// pixels, 8-bit palette, indexes 1 and 9.
TEST(RenderLoadAlpha, IndexPastThePaletteIsTransparent)
{
    // Builds a PNG chunk: big-endian length, type, body and CRC-32. The length counts the body
    // alone, while the CRC covers type and body. A body of 13 bytes gives the length 00 00 00 0d.
    auto const chunk = [](char const *type, std::string const &body)
    {
        std::string out;
        u32 const length = u32(body.size());
        for (int s = 24; s >= 0; s -= 8)
            out += char(length >> s);
        std::string const typed = std::string(type, 4) + body;
        out += typed;
        u32 crc = 0xffffffff;
        for (char ch : typed)
        {
            // The u8 cast prevents sign extension: a byte such as 0xff would otherwise flip the
            // upper 24 bits of the CRC as well.
            crc ^= u8(ch);
            for (int k = 0; k < 8; ++k)
                crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
        }
        crc = ~crc;
        for (int s = 24; s >= 0; s -= 8)
            out += char(crc >> s);
        return out;
    };
    // The explicit lengths are needed because the data contains zero bytes, at which a plain
    // string literal would end.
    std::string const ihdr("\x00\x00\x00\x02\x00\x00\x00\x01\x08\x03\x00\x00\x00", 13);
    std::string const plte("\xff\xff\xff\x80\x80\x80\x00\x00\x00\x10\x20\x30", 12);
    // zlib stored block of the one row: filter 0, indexes 1 and 9.
    std::string const idat("\x78\x01\x01\x03\x00\xfc\xff\x00\x01\x09\x00\x0e\x00\x0b", 14);
    std::string const png = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("PLTE", plte) +
                            chunk("IDAT", idat) + chunk("IEND", "");
    bitmap_argb32 bitmap(2, 1);
    bitmap.fill(0xff123456);
    output_capture capture;
    EXPECT_TRUE(render_load_png(bitmap, *util::ram_read(png.data(), png.size()), true));
    EXPECT_EQ(capture.errors(), "");
    // Index 1 is the grey 0x80, whose brightness becomes the alpha, while the colour 0x123456
    // stays. Index 9 has no entry and gets alpha 0. Either one makes the load report translucency.
    EXPECT_EQ(bitmap.pix(0)[0], 0x80123456u);
    EXPECT_EQ(bitmap.pix(0)[1], 0x00123456u);
}

TEST_F(RenderLoad, DetectionLeavesTheStreamAtItsStart)
{
    std::string const png = read_file(make("d.png", "rose: -strip PNG24:"));
    std::string const jpeg = read_file(make("d.jpg", "rose: -strip JPEG:"));
    std::string const bmp = read_file(make("d.bmp", "rose: -strip BMP3:"));
    struct
    {
        char const *name;
        std::string data;
        detected_image_format format;
    } const cases[] = {
        {"png", png, detected_image_format::PNG},      {"jpeg", jpeg, detected_image_format::JPEG},
        {"bmp", bmp, detected_image_format::MSDIB},    {"text", "hello, world\n", detected_image_format::INVALID},
        {"empty", "", detected_image_format::INVALID},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        output_capture capture;
        auto stream = stream_of(c.data);
        // Moves the stream away and back, so detection starts at 0 on a stream that has already
        // been used.
        if (!c.data.empty())
            stream->seek(3, SEEK_SET);
        stream->seek(0, SEEK_SET);
        EXPECT_EQ(render_detect_image(*stream), c.format);
        // A loader can be called right after detection without rewinding, whether or not the
        // format was recognised.
        EXPECT_EQ(position(*stream), 0u);
        // Unrecognised or empty data is an ordinary answer, so detection stays silent on every
        // channel.
        EXPECT_TRUE(capture.messages().empty());
    }
}

} // namespace
