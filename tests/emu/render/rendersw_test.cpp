// The software renderer: lines, fills, the set-up and the texture drawers of both instances,
// hostile values inside a guarded buffer, and the first antialiased lines on two threads.
#include "emu/render/rendersw.h"

#include "emu/emucore.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{

using sw_bilinear = software_renderer_bilinear;
using sw_nearest = software_renderer_nearest;

// A buffer with a guard border of 8 pixels all round, which no drawing may touch.
struct guarded
{
    // With 8 pixels on each side, guarded(8, 4) has a pitch of 24 and a store of 24 x 20 = 480
    // pixels.
    static constexpr int GUARD = 8;
    static constexpr u32 GUARD_VALUE = 0xDEADBEEF;
    int width, height;
    u32 pitch;
    std::vector<u32> store;

    // The whole store starts as guard value and then the inside is overwritten with the fill, so
    // what remains is exactly the border.
    guarded(int w, int h, u32 fill = 0)
        : width(w), height(h), pitch(u32(w + 2 * GUARD)), store(std::size_t(pitch) * (h + 2 * GUARD), GUARD_VALUE)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                at(x, y) = fill;
    }
    // Skips the guard rows above and the guard columns to the left: for a pitch of 24 that is
    // index 8 x 24 + 8 = 200. It is worked out from store on each call, so a copied or assigned
    // buffer points into its own pixels.
    u32 *data() { return &store[std::size_t(GUARD) * pitch + GUARD]; }
    u32 &at(int x, int y) { return data()[std::size_t(y) * pitch + x]; }
    bool guard_intact() const
    {
        for (std::size_t i = 0; i < store.size(); ++i)
        {
            // Turns an index back into drawing coordinates, where the border is negative or past
            // the size: index 0 is (-8, -8).
            int const y = int(i / pitch) - GUARD, x = int(i % pitch) - GUARD;
            bool const inside = x >= 0 && x < width && y >= 0 && y < height;
            if (!inside && store[i] != GUARD_VALUE)
                return false;
        }
        return true;
    }
};

// For a line the bounds hold the two end points, not a sorted box, so x0 may exceed x1 and y0 may
// exceed y1.
render_primitive line(float x0, float y0, float x1, float y1, float width, bool aa, render_color color = {1, 1, 1, 1})
{
    render_primitive p;
    p.type = render_primitive::LINE;
    p.bounds = {x0, y0, x1, y1};
    p.width = width;
    p.color = color;
    p.flags = aa ? PRIMFLAG_ANTIALIAS : 0;
    return p;
}

render_primitive fill(float x0, float y0, float x1, float y1, render_color color, u32 blend)
{
    render_primitive p;
    p.type = render_primitive::QUAD;
    p.bounds = {x0, y0, x1, y1};
    p.color = color;
    p.flags = PRIMFLAG_BLENDMODE(blend);
    return p;
}

// The primitive points into the caller's vector, so the texels must outlive the draw. T has to
// suit the format, which nothing checks: u32 for RGB32 and ARGB32, u16 for PALETTE16 and YUY16.
// Rows are packed, and texcoords row 0 shows the whole picture unturned.
template <typename T>
render_primitive textured(float x0, float y0, float x1, float y1, std::vector<T> &texels, u32 tw, u32 th, u32 format,
                          u32 blend, render_color color = {1, 1, 1, 1}, rgb_t const *palette = nullptr)
{
    render_primitive p = fill(x0, y0, x1, y1, color, blend);
    p.flags |= PRIMFLAG_TEXFORMAT(format);
    p.texture.base = texels.data();
    p.texture.rowpixels = tw;
    p.texture.width = tw;
    p.texture.height = th;
    p.texture.palette = palette;
    p.texcoords = oriented_texcoords[0];
    return p;
}

template <typename R> void draw(render_primitive const &prim, guarded &buf)
{
    render_primitive_list list;
    render_primitive *const p = list.alloc(prim.type);
    // Assigning the whole primitive also copies its m_next, so the link the record had in the list
    // is saved first and put back afterwards.
    render_primitive *const link = p->m_next;
    *p = prim;
    p->m_next = link;
    list.append_or_return(p, false);
    // The lock is held around the drawing itself and dropped before release_all returns the record
    // to the pool.
    list.acquire_lock();
    R::draw_primitive_list(list, buf.data(), buf.width, buf.height, buf.pitch);
    list.release_lock();
    list.release_all();
}

TEST(SoftwareRenderer, Lines)
{
    // Nearest-pixel: both end points; the width is ignored.
    guarded a(8, 4);
    // From x = 0 to x = 3 is four pixels, since the end point is drawn too.
    draw<sw_nearest>(line(0, 0, 3, 0, 0.0f, false), a);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(a.at(x, 0), x <= 3 ? 0x00FFFFFFu : 0u) << x;

    // Antialiased horizontal: row 4 scaled by 127, row 5 by 128, no full pixel; (255 x c) >> 8.
    guarded b(32, 12);
    // A line of width 1 centred on y = 5 straddles two rows. For white that gives 255 x 127 >> 8 =
    // 126 (0x7E) above and 255 x 128 >> 8 = 127 (0x7F) below.
    draw<sw_nearest>(line(10, 5, 20, 5, 1.0f, true), b);
    for (int x = 9; x <= 21; ++x)
    {
        bool const on = x >= 10 && x <= 20;
        EXPECT_EQ(b.at(x, 4), on ? 0x007E7E7Eu : 0u) << x;
        EXPECT_EQ(b.at(x, 5), on ? 0x007F7F7Fu : 0u) << x;
        EXPECT_EQ(b.at(x, 6), 0u) << x;
        EXPECT_EQ(b.at(x, 3), 0u) << x;
    }

    // The cosine table's ends; T of the diagonal is 92681: 1 + 26 / 65536 below the first row.
    auto const &table = sw_nearest::cosine_table();
    // Entries have 28 fractional bits: 268435456 is 1.0 for a flat line, and 379625062 is the
    // square root of two for a 45-degree one.
    EXPECT_EQ(table[0], 268435456);
    EXPECT_EQ(table[2048], 379625062);
    // A width of 1.0 is 0x10000, and multiplying by the table entry stretches it for the slope.
    // The product needs about 45 bits, hence the 64-bit cast.
    EXPECT_EQ((s64(table[2048]) * 0x10000) >> 28, 92681);

    // Width 0 antialiased is width 1. A span starting on a pixel boundary: coverage 255 on its
    // first pixel, and 0 (but rewritten) on the pixel after its end.
    guarded c(8, 8, 0xAA000000);
    // The 0xAA top byte of the background tells pixels that were written, even with black, from
    // pixels that were left alone.
    draw<sw_nearest>(line(1, 2.5f, 4, 2.5f, 0.0f, true, {1, 1, 0, 0}), c);
    EXPECT_EQ(c.at(1, 2), 0x00FE0000u); // 255 x 255 >> 8
    EXPECT_EQ(c.at(1, 3), 0x00000000u); // rewritten with coverage 0: the top byte cleared
    EXPECT_EQ(c.at(1, 1), 0xAA000000u);

    // Adding white to white stays white, and the top byte is cleared.
    guarded d(4, 4, 0xFFFFFFFF);
    draw<sw_bilinear>(line(0, 1, 3, 1, 1.0f, false), d);
    EXPECT_EQ(d.at(2, 1), 0x00FFFFFFu);
    EXPECT_EQ(d.at(2, 2), 0xFFFFFFFFu);
}

TEST(SoftwareRenderer, UntexturedQuads)
{
    struct row
    {
        render_color color;
        u32 blend;
        u32 before, after;
    } const rows[] = {
        {{0.0f, 1, 0, 0}, BLENDMODE_NONE, 0x00123456, 0x00FF0000},      // alpha ignored without blending
        {{0.00005f, 1, 1, 1}, BLENDMODE_ALPHA, 0x00123456, 0x00123456}, // below 1e-4: nothing
        {{0.5f, 1, 1, 1}, BLENDMODE_ALPHA, 0x00000000, 0x00808080},     // (0 x 128 + 128 x 256) >> 8
        {{0.5f, 0, 0, 0}, BLENDMODE_ADD, 0x00FF00FF, 0x007F007F},       // add blends like alpha
        {{1, 2, -1, 0.5f}, BLENDMODE_NONE, 0, 0x00FF0080},              // components out of range
        {{0.5f, 2, 2, 2}, BLENDMODE_ALPHA, 0x00FFFFFF, 0x00FFFFFF},     // sums limited to 255
    };
    for (row const &r : rows)
    {
        // The quad from 1 to 3 covers pixels 1 and 2 on each axis. Its right and bottom edges are
        // exclusive, so (3, 3) keeps the old value, as does (0, 0).
        guarded b(4, 4, r.before);
        draw<sw_nearest>(fill(1, 1, 3, 3, r.color, r.blend), b);
        // In the BLENDMODE_ADD row black at half alpha gives 255 x 128 >> 8 = 127 (0x7F), where a
        // pure addition would have left 0xFF.
        EXPECT_EQ(b.at(1, 1), r.after) << r.color.a;
        EXPECT_EQ(b.at(2, 2), r.after);
        EXPECT_EQ(b.at(0, 0), r.before);
        EXPECT_EQ(b.at(3, 3), r.before);
    }
    // Converted edges crossing or equal: nothing.
    guarded e(4, 4);
    draw<sw_nearest>(fill(3, 0, 1, 4, {1, 1, 1, 1}, BLENDMODE_NONE), e);
    // Both edges, 1.2 and 1.4, convert to the same pixel column, so the width is zero.
    draw<sw_nearest>(fill(1.2f, 0, 1.4f, 4, {1, 1, 1, 1}, BLENDMODE_NONE), e);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(e.at(x, 1), 0u);
}

// The wide loops of a row (four pixels at a time) against the same pixels drawn one by one, over
// destinations with top bytes set and texels from clear to opaque.
TEST(SoftwareRenderer, WideRowsMatchSinglePixels)
{
    // 13 is three groups of four plus one, so a row holds more than the wide loop can take and
    // leaves a pixel over.
    constexpr int n = 13;
    u32 const dest[n] = {0xAA123456, 0x00FFFFFF, 0xFF000000, 0x01808080, 0x7F0000FF, 0x00000000, 0xFFFFFFFF,
                         0x12ABCDEF, 0x80FF00FF, 0x00010203, 0xC0FEDCBA, 0x00777777, 0x55555555};
    std::vector<u32> texels{0x00FFFFFF, 0x01FFFFFF, 0x80FF8000, 0xFF123456, 0x00000000, 0xFE00FF00, 0x7F808080,
                            0x40FFFFFF, 0xFF000000, 0xC0102030, 0x00ABCDEF, 0x02FFFFFF, 0xFFFFFFFF};
    // Blending reads the destination, so both ways of drawing must start from identical contents.
    auto const fresh = [&]
    {
        guarded b(n, 1);
        for (int x = 0; x < n; ++x)
            b.at(x, 0) = dest[x];
        return b;
    };
    render_color const half{0.5f, 0.2f, 0.4f, 0.6f};
    guarded wide = fresh(), single = fresh();
    draw<sw_nearest>(fill(0, 0, n, 1, half, BLENDMODE_ALPHA), wide);
    // A quad one pixel wide cannot fill a group of four, which forces the single-pixel path for
    // every column.
    for (int x = 0; x < n; ++x)
        draw<sw_nearest>(fill(float(x), 0, float(x + 1), 1, half, BLENDMODE_ALPHA), single);
    for (int x = 0; x < n; ++x)
        EXPECT_EQ(wide.at(x, 0), single.at(x, 0)) << "fill " << x;

    wide = fresh();
    single = fresh();
    // 13 texels over 13 pixels is a 1:1 mapping, so pixel x reads texel x and can be matched by a
    // 1 x 1 texture holding that texel alone.
    draw<sw_nearest>(textured(0, 0, n, 1, texels, n, 1, TEXFORMAT_ARGB32, BLENDMODE_ALPHA), wide);
    for (int x = 0; x < n; ++x)
    {
        std::vector<u32> one{texels[std::size_t(x)]};
        draw<sw_nearest>(textured(float(x), 0, float(x + 1), 1, one, 1, 1, TEXFORMAT_ARGB32, BLENDMODE_ALPHA), single);
    }
    for (int x = 0; x < n; ++x)
        EXPECT_EQ(wide.at(x, 0), single.at(x, 0)) << "argb " << x;
    EXPECT_TRUE(wide.guard_intact());
}

TEST(SoftwareRenderer, SetupAndDispatch)
{
    std::vector<u32> tex(20 * 4, 0);
    render_primitive const prim = textured(0, 0, 10, 4, tex, 20, 4, TEXFORMAT_RGB32, BLENDMODE_NONE);
    sw_nearest::quad_setup_data n;
    sw_bilinear::quad_setup_data b;
    ASSERT_TRUE(sw_nearest::compute_setup(prim, 64, 64, n));
    ASSERT_TRUE(sw_bilinear::compute_setup(prim, 64, 64, b));
    // 20 texels over 10 pixels is a step of 2 texels, or 2 x 65536 in 16.16 fixed point.
    EXPECT_EQ(n.du_per_x, 131072);
    EXPECT_EQ(n.du_per_y, 0);
    // Sampling starts at the centre of the first pixel, half a step in: 0.5 x 2 = 1 texel.
    EXPECT_EQ(n.start_u, 65536);
    // Bilinear starts half a texel (32768) earlier, because its weights are measured between texel
    // centres.
    EXPECT_EQ(b.start_u, 32768);
    // A zero-size texture is skipped before its gradients.
    render_primitive empty = prim;
    empty.texture.width = 0;
    EXPECT_FALSE(sw_nearest::compute_setup(empty, 64, 64, n));

    guarded buf(4, 4);
    std::vector<u16> pal(4, 0);
    rgb_t const palette[1] = {rgb_t(0)};
    // Returns the error text, or an empty string when nothing is thrown, so a missing error fails
    // the comparison instead of passing unnoticed.
    auto const message = [&](render_primitive const &p) -> std::string
    {
        try
        {
            draw<sw_nearest>(p, buf);
        }
        catch (emu_fatalerror const &e)
        {
            return e.what();
        }
        return "";
    };
    EXPECT_EQ(
        message(textured(0, 0, 2, 2, pal, 2, 2, TEXFORMAT_PALETTE16, BLENDMODE_RGB_MULTIPLY, {1, 1, 1, 1}, palette)),
        "Unknown texformat(1)/blendmode(2) combo\n");
    EXPECT_EQ(message(textured(0, 0, 2, 2, tex, 2, 2, 5, BLENDMODE_NONE)), "Unknown texformat(5)/blendmode(0) combo\n");
    render_primitive invalid = fill(0, 0, 1, 1, {1, 1, 1, 1}, 0);
    // Set after the call because fill makes the primitive a QUAD.
    invalid.type = render_primitive::INVALID;
    EXPECT_EQ(message(invalid), "Unexpected render_primitive type");
}

// One pixel drawn 1:1 from a texture, through one instance.
template <typename R, typename T>
u32 one_pixel(std::vector<T> texels, u32 tw, u32 th, u32 format, u32 blend, u32 dest, render_color color = {1, 1, 1, 1},
              rgb_t const *palette = nullptr, u32 flags = 0)
{
    // The texels are taken by value, so they live until the draw is over.
    guarded b(1, 1, dest);
    render_primitive p = textured(0, 0, 1, 1, texels, tw, th, format, blend, color, palette);
    // The coordinates span a single texel, so a wider texture is still read 1:1 at its first one.
    // With tw = 2 the quad runs from u = 0 to 0.5.
    p.texcoords = {{0, 0}, {1.0f / float(tw), 0}, {0, 1.0f / float(th)}, {1.0f / float(tw), 1.0f / float(th)}};
    p.flags |= flags;
    draw<R>(p, b);
    // This has to be EXPECT: the ASSERT form returns without a value, which a function returning
    // u32 cannot do.
    EXPECT_TRUE(b.guard_intact());
    return b.at(0, 0);
}

// The extra parentheses around each one_pixel call keep the comma in its template arguments from
// splitting the macro's arguments.
TEST(SoftwareRenderer, Drawers)
{
    using n = sw_nearest;
    using b = sw_bilinear;
    // Plain RGB32 copies the texel with its top byte; ARGB32 with NONE too.
    EXPECT_EQ((one_pixel<n, u32>({0xAB123456}, 1, 1, TEXFORMAT_RGB32, BLENDMODE_NONE, 0)), 0xAB123456u);
    // Without blending the texel's alpha of 0 is ignored, and the old 0xFF is replaced.
    EXPECT_EQ((one_pixel<n, u32>({0x00123456}, 1, 1, TEXFORMAT_ARGB32, BLENDMODE_NONE, 0xFF)), 0x00123456u);
    // Multiply of 255 by 255 gives 254.
    EXPECT_EQ((one_pixel<n, u32>({0x00FFFFFF}, 1, 1, TEXFORMAT_RGB32, BLENDMODE_RGB_MULTIPLY, 0x00FFFFFF)),
              0x00FEFEFEu);
    // ARGB32 alpha 255 keeps 1/256 of the destination.
    EXPECT_EQ((one_pixel<n, u32>({0xFF000000}, 1, 1, TEXFORMAT_ARGB32, BLENDMODE_ALPHA, 0x00FFFFFF)), 0x00000000u);
    // The destination's 1/256 makes up the sum: (255 x 255 + 255 x 1) >> 8 = 255, so white over
    // white stays white.
    EXPECT_EQ((one_pixel<n, u32>({0xFFFFFFFF}, 1, 1, TEXFORMAT_ARGB32, BLENDMODE_ALPHA, 0x00FFFFFF)), 0x00FFFFFFu);
    EXPECT_EQ((one_pixel<n, u32>({0x00FFFFFF}, 1, 1, TEXFORMAT_ARGB32, BLENDMODE_ALPHA, 0xAA123456)), 0xAA123456u);
    // Replacing drawers at a = 0.00005 draw nothing; tinted scales.
    EXPECT_EQ((one_pixel<n, u32>({0x00FFFFFF}, 1, 1, TEXFORMAT_RGB32, BLENDMODE_ALPHA, 7, {0.00005f, 1, 1, 1})), 7u);
    // Red is 255 x 128 >> 8 = 127 (0x7F), green is scaled by 256 and stays 255, and blue goes to
    // 0.
    EXPECT_EQ((one_pixel<n, u32>({0x00FFFFFF}, 1, 1, TEXFORMAT_RGB32, BLENDMODE_NONE, 7, {1, 0.5f, 1, 0})),
              0x007FFF00u);
    // Add saturates.
    EXPECT_EQ((one_pixel<n, u32>({0x00808080}, 1, 1, TEXFORMAT_RGB32, BLENDMODE_ADD, 0x00808080)), 0x00FFFFFFu);
    // YUY16: black, white, and the top byte of the plain copy.
    EXPECT_EQ((one_pixel<n, u16>({0x1080, 0x1080}, 2, 1, TEXFORMAT_YUY16, BLENDMODE_NONE, 0x123456)), 0xFF000000u);
    // Luma is in the high byte, where 0x10 is black and 0xEB is white in video range. The low byte
    // is chroma, and 0x80 is neutral.
    EXPECT_EQ((one_pixel<n, u16>({0xEB80, 0xEB80}, 2, 1, TEXFORMAT_YUY16, BLENDMODE_NONE, 0)), 0xFFFFFFFFu);
    EXPECT_EQ((one_pixel<b, u16>({0xEB80, 0xEB80}, 2, 1, TEXFORMAT_YUY16, BLENDMODE_NONE, 0)), 0xFFFFFFFFu);
    // An odd width: the missing second texel reads the last one.
    EXPECT_EQ((one_pixel<b, u16>({0xEB80}, 1, 1, TEXFORMAT_YUY16, BLENDMODE_NONE, 0)), 0xFFFFFFFFu);
    // Palette: lookups, and black adds nothing.
    rgb_t const palette[2] = {rgb_t(0xFF000000), rgb_t(0xFF102030)};
    EXPECT_EQ((one_pixel<n, u16>({1}, 1, 1, TEXFORMAT_PALETTE16, BLENDMODE_NONE, 0, {1, 1, 1, 1}, palette)),
              0xFF102030u);
    // The palette's black has a top byte of 0xFF, yet the destination keeps its own 0xAA.
    EXPECT_EQ((one_pixel<n, u16>({0}, 1, 1, TEXFORMAT_PALETTE16, BLENDMODE_ADD, 0xAA010203, {1, 1, 1, 1}, palette)),
              0xAA010203u);
    // Half alpha is 128, so 0x10, 0x20 and 0x30 become 0x08, 0x10 and 0x18, which are added to 1,
    // 2 and 3.
    EXPECT_EQ((one_pixel<b, u16>({1}, 1, 1, TEXFORMAT_PALETTE16, BLENDMODE_ADD, 0x00010203, {0.5f, 1, 1, 1}, palette)),
              0x0009121Bu); // + (S x 128) >> 8
    // A channel table on RGB32.
    std::vector<rgb_t> table(256);
    // The table inverts, and each value sits in the low byte of its entry. It has 256 entries
    // because an 8-bit channel may index any of them.
    for (int i = 0; i < 256; ++i)
        table[i] = rgb_t(u32(255 - i));
    // Each channel is looked up on its own: 0xFF gives 0x00, 0x00 gives 0xFF and 0x10 gives 0xEF.
    EXPECT_EQ((one_pixel<n, u32>({0x00FF0010}, 1, 1, TEXFORMAT_RGB32, BLENDMODE_NONE, 0, {1, 1, 1, 1}, table.data())),
              0x0000FFEFu);
}

TEST(SoftwareRenderer, Fetches)
{
    // A 100-texel row: column c holds c.
    std::vector<u32> row(100);
    for (u32 i = 0; i < 100; ++i)
        row[i] = i;
    // The quad spans one texel, so the pixel's centre falls half a texel past u0 and small
    // rounding errors cannot reach a neighbour. For u0 = -0.02 the position is -2 + 0.5 = -1.5,
    // and for 1.5 it is 150.5.
    auto const sample = [&row](float u0, bool wrap)
    {
        guarded b(1, 1);
        render_primitive p = textured(0, 0, 1, 1, row, 100, 1, TEXFORMAT_RGB32, BLENDMODE_NONE);
        float const du = 1.0f / 100.0f;
        p.texcoords = {{u0, 0}, {u0 + du, 0}, {u0, 1}, {u0 + du, 1}};
        if (wrap)
            p.flags |= PRIMFLAG_TEXWRAP;
        draw<sw_nearest>(p, b);
        return b.at(0, 0);
    };
    EXPECT_EQ(sample(-0.02f, false), 0u); // clamped to column 0
    EXPECT_EQ(sample(1.5f, false), 99u);  // clamped to the last
    EXPECT_EQ(sample(-0.01f, true), 99u); // column -1 wraps to 99
    EXPECT_EQ(sample(1.0f, true), 0u);    // column 100 wraps to 0

    // Bilinear at the last column gives that column; four equal texels give that texel.
    std::vector<u32> two = {0x00000000, 0x00FF80FF};
    guarded b(4, 1);
    render_primitive p = textured(0, 0, 4, 1, two, 2, 1, TEXFORMAT_RGB32, BLENDMODE_NONE);
    draw<sw_bilinear>(p, b);
    // The position is 3.5 x 0.5 - 0.5 = 1.25, past the centre of the last column, so the second
    // texel of the pair would be column 2 and has to be clamped to 1.
    EXPECT_EQ(b.at(3, 0), 0x00FF80FFu);
    EXPECT_EQ(b.at(0, 0), 0x00000000u);
    // Five pixels over two texels give several different weights. If the weights did not add up to
    // a whole, the result would come out darker than the texel.
    std::vector<u32> same(4, 0x00345678);
    guarded c(5, 5);
    draw<sw_bilinear>(textured(0, 0, 5, 5, same, 2, 2, TEXFORMAT_RGB32, BLENDMODE_NONE), c);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(c.at(x, y), 0x00345678u);
}

TEST(SoftwareRenderer, HostileValuesStayInTheBuffer)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    // Beside the non-finite values, 1e30 is beyond the range of an integer conversion, 3.5 falls
    // inside the 16 x 16 buffer and 63 and 64 lie outside it. All 81 pairs are drawn.
    float const values[] = {nan, inf, -inf, 1e30f, -1e30f, 0.0f, 3.5f, 63.0f, 64.0f};
    std::vector<u32> tex(4, 0xFFFFFFFF);
    std::vector<u16> yuy(4, 0x8080);
    rgb_t const palette[1] = {rgb_t(0xFFFFFFFF)};
    for (float const a : values)
        for (float const b : values)
        {
            guarded buf(16, 16);
            render_color const color{2.0f, -1.0f, 2.0f, 0.5f};
            for (u32 blend = 0; blend < 4; ++blend)
            {
                // Here a is also the line's width, so widths that are negative, infinite or not a
                // number are covered too.
                draw<sw_nearest>(line(a, b, b, a, a, true, color), buf);
                draw<sw_bilinear>(line(a, 0, 8, b, b, false, color), buf);
                draw<sw_nearest>(fill(a, b, 8, 8, color, blend), buf);
                // Clamped and wrapped fetches bring a coordinate into the texture in different
                // ways, so both are driven with the same values.
                for (u32 wrap : {0u, PRIMFLAG_TEXWRAP})
                {
                    render_primitive q = textured(a, b, 12, 12, tex, 2, 2, TEXFORMAT_ARGB32, blend, color);
                    q.flags |= wrap;
                    q.texcoords = {{a, b}, {b, a}, {-a, 1e30f}, {0, 0}};
                    draw<sw_nearest>(q, buf);
                    draw<sw_bilinear>(q, buf);
                }
                // PALETTE16 with this mode throws emu_fatalerror, as SetupAndDispatch expects, and
                // nothing here would catch it.
                if (blend != BLENDMODE_RGB_MULTIPLY)
                {
                    render_primitive y = textured(0, 0, a, b, yuy, 3, 1, TEXFORMAT_YUY16, blend, color);
                    draw<sw_nearest>(y, buf);
                    draw<sw_bilinear>(y, buf);
                    render_primitive pq = textured(b, 0, 16, a, yuy, 3, 1, TEXFORMAT_PALETTE16, blend, color, palette);
                    // The texels hold 0x8080 while the palette has a single entry, so the length
                    // given here is the bound the lookup has to respect.
                    pq.texture.palette_length = 1;
                    draw<sw_nearest>(pq, buf);
                    draw<sw_bilinear>(pq, buf);
                }
            }
            // The pixels inside may take any value; the border is what counts. ASSERT stops at the
            // first pair that breaks it and prints that pair.
            ASSERT_TRUE(buf.guard_intact()) << a << " " << b;
        }
}

TEST(RenderThread, FirstAntialiasedLinesOnTwoThreads)
{
    // Each instance's first line fills its table; two threads at once give the same pixels.
    guarded one(64, 64), two(64, 64);
    // Each thread has its own list and buffer, which leaves the instance's table as the state the
    // two share.
    std::thread t1([&] { draw<sw_bilinear>(line(1, 1, 60, 40, 2.5f, true), one); });
    std::thread t2([&] { draw<sw_bilinear>(line(1, 1, 60, 40, 2.5f, true), two); });
    // Both threads must have finished before their buffers are compared.
    t1.join();
    t2.join();
    EXPECT_EQ(one.store, two.store);
    guarded three(64, 64), four(64, 64);
    // This line climbs from y = 50 to y = 2, so the second pair also takes the opposite slope.
    std::thread t3([&] { draw<sw_nearest>(line(3, 50, 40, 2, 1.5f, true), three); });
    std::thread t4([&] { draw<sw_nearest>(line(3, 50, 40, 2, 1.5f, true), four); });
    t3.join();
    t4.join();
    EXPECT_EQ(three.store, four.store);
}

//**************************************************************************
//  pixman as the judge
//**************************************************************************

void write_raw(std::string const &path, std::vector<u32> const &pixels)
{
    std::FILE *const f = std::fopen(path.c_str(), "wb");
    // ASSERT leaves just this function; the caller carries on and has to notice by other means.
    ASSERT_TRUE(f);
    // Pixels go out in the machine's byte order. On a little-endian host that is blue, green, red
    // and an unused byte, the 'BGRX' layout the judge script reads.
    std::fwrite(pixels.data(), 4, pixels.size(), f);
    std::fclose(f);
}

void write_raw_text(std::string const &path, std::string const &text)
{
    std::FILE *const f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The largest channel difference between two x8r8g8b8 pictures (top bytes ignored).
int max_diff(std::vector<u32> const &a, std::vector<u32> const &b)
{
    // Both pictures must have the same number of pixels, since the loop is bounded by the first.
    // The channels become int before subtracting, because an unsigned difference would wrap.
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            worst = std::max(worst, std::abs(int((a[i] >> shift) & 0xff) - int((b[i] >> shift) & 0xff)));
    return worst;
}

// Holds the same starting picture twice, one for the renderer and one for pixman. The image draws
// directly into the storage of theirs, so that vector must not be resized, and the members must
// stay declared in this order because theirs copies ours and image points into theirs.
struct judged
{
    int w, h;
    std::vector<u32> ours, theirs;
    pixman_image_t *image;
    judged(int width, int height, u32 fill)
        : w(width), h(height), ours(std::size_t(width) * height, fill), theirs(ours),
          image(pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, theirs.data(), width * 4))
    {
    }
    // Drops pixman's handle; the pixels belong to the vector. A copied judged would release the
    // same image twice.
    ~judged() { pixman_image_unref(image); }
    template <typename R> void draw(render_primitive const &prim)
    {
        render_primitive_list list;
        render_primitive *const p = list.alloc(prim.type);
        *p = prim;
        // The assignment brought along the caller's link, so it is cleared before the record is
        // linked into the list.
        p->m_next = nullptr;
        list.append_or_return(p, false);
        R::draw_primitive_list(list, ours.data(), w, h, u32(w));
        list.release_all();
    }
};

std::vector<u32> picture(int w, int h, bool alpha)
{
    std::vector<u32> px(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // For x = 1, y = 0 with alpha: a = 37 and c = 977 (0x3D1), so blue is 209 x 37 / 255 =
            // 30 and the pixel is 0x2500001E. Without alpha a is 255 and the channels pass
            // unchanged.
            u32 const a = alpha ? u32((x * 37 + y * 11) & 0xff) : 0xff;
            u32 const c = u32(x * 977 + y * 131 + (x * y) * 7);
            u32 const r = ((c >> 16) & 0xff) * a / 255, g = ((c >> 8) & 0xff) * a / 255, b = (c & 0xff) * a / 255;
            px[std::size_t(y) * w + x] = (a << 24) | (r << 16) | (g << 8) | b; // premultiplied
        }
    return px;
}

TEST(SoftwareRendererJudge, FillsAndCopiesAgainstPixman)
{
    {
        judged j(64, 48, 0x00102030);
        j.draw<sw_nearest>(fill(0, 0, 64, 48, {1, 0.2f, 0.4f, 0.6f}, BLENDMODE_NONE));
        // 0.2 x 256 = 51.2 -> 51 (0x33), 0.4 -> 102 (0x66), 0.6 -> 153 (0x99)
        pixman_color_t const color{0x3333, 0x6666, 0x9999, 0xffff};
        // pixman takes 16 bits per channel, so 0x33 is written as 0x3333, which reduces to exactly
        // 0x33 and allows a tolerance of 0.
        pixman_rectangle16_t const rect{0, 0, 64, 48};
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, j.image, &color, 1, &rect);
        EXPECT_EQ(max_diff(j.ours, j.theirs), 0);
    }
    {
        judged j(64, 48, 0x00C08040);
        j.draw<sw_nearest>(fill(0, 0, 64, 48, {0.5f, 0.2f, 0.4f, 0.6f}, BLENDMODE_ALPHA));
        // OVER wants premultiplied colour: 0.5 x 0.2 = 0.1 of 65535 is 0x199a, and in the same way
        // 0.2 is 0x3333 and 0.3 is 0x4ccd.
        pixman_color_t const color{0x199a, 0x3333, 0x4ccd, 0x8000};
        pixman_image_t *const solid = pixman_image_create_solid_fill(&color);
        pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, j.image, 0, 0, 0, 0, 0, 0, 64, 48);
        pixman_image_unref(solid);
        // The renderer scales by 256ths with a shift and pixman rounds by its own rules, so small
        // differences are expected.
        EXPECT_LE(max_diff(j.ours, j.theirs), 2);
    }
    {
        // The plain 1:1 copy is exact.
        std::vector<u32> src = picture(64, 48, false);
        judged j(64, 48, 0);
        j.draw<sw_nearest>(textured(0, 0, 64, 48, src, 64, 48, TEXFORMAT_RGB32, BLENDMODE_NONE));
        // The image wraps src without copying it, so the vector must outlive the image. The last
        // argument is the stride in bytes.
        pixman_image_t *const s = pixman_image_create_bits(PIXMAN_x8r8g8b8, 64, 48, src.data(), 64 * 4);
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, j.image, 0, 0, 0, 0, 0, 0, 64, 48);
        pixman_image_unref(s);
        EXPECT_EQ(max_diff(j.ours, j.theirs), 0);
    }
    {
        // ARGB32 alpha against OVER of the premultiplied texture; ours reads it as straight alpha
        // over the colour channels, which are then the premultiplied ones: compare with those
        // made straight again.
        std::vector<u32> premul = picture(64, 48, true);
        std::vector<u32> straight(premul.size());
        for (std::size_t i = 0; i < premul.size(); ++i)
        {
            u32 const a = premul[i] >> 24;
            // Undoes the premultiplication, rounding to nearest; an alpha of 0 gives 0 instead of
            // a division by zero. For a = 37, c = 30 the result is 7668 / 37 = 207, not the 209
            // picture started from, so straight is derived from premul to keep both inputs
            // equivalent.
            auto un = [a](u32 c) { return a ? std::min<u32>(255, (c * 255 + a / 2) / a) : 0; };
            straight[i] = (a << 24) | (un((premul[i] >> 16) & 0xff) << 16) | (un((premul[i] >> 8) & 0xff) << 8) |
                          un(premul[i] & 0xff);
        }
        judged j(64, 48, 0x00806040);
        j.draw<sw_nearest>(textured(0, 0, 64, 48, straight, 64, 48, TEXFORMAT_ARGB32, BLENDMODE_ALPHA));
        // The format with an alpha channel is needed here, since x8r8g8b8 would make pixman treat
        // every texel as opaque.
        pixman_image_t *const s = pixman_image_create_bits(PIXMAN_a8r8g8b8, 64, 48, premul.data(), 64 * 4);
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, j.image, 0, 0, 0, 0, 0, 0, 64, 48);
        pixman_image_unref(s);
        EXPECT_LE(max_diff(j.ours, j.theirs), 2);
    }
}

TEST(SoftwareRendererJudge, UpscalesAgainstPixman)
{
    std::vector<u32> src = picture(80, 60, false);
    for (bool bilinear : {false, true})
    {
        judged j(320, 240, 0);
        render_primitive const prim = textured(0, 0, 320, 240, src, 80, 60, TEXFORMAT_RGB32, BLENDMODE_NONE);
        if (bilinear)
            j.draw<sw_bilinear>(prim);
        else
            j.draw<sw_nearest>(prim);
        pixman_image_t *const s = pixman_image_create_bits(PIXMAN_x8r8g8b8, 80, 60, src.data(), 80 * 4);
        pixman_transform_t transform;
        // The transform maps destination to source, so enlarging 80 x 60 four times takes a scale
        // of 0.25, which fixed point holds exactly.
        pixman_transform_init_scale(&transform, pixman_double_to_fixed(0.25), pixman_double_to_fixed(0.25));
        pixman_image_set_transform(s, &transform);
        pixman_image_set_filter(s, bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
        // Repeats the edge texels, like the renderer's clamped fetch. Without it, bilinear samples
        // at the border would mix in transparent black.
        pixman_image_set_repeat(s, PIXMAN_REPEAT_PAD);
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, j.image, 0, 0, 0, 0, 0, 0, 320, 240);
        pixman_image_unref(s);
        if (bilinear)
        {
            EXPECT_LE(max_diff(j.ours, j.theirs), 2);
        }
        else
        {
            // Pixel centres fall at 0.125, 0.375, 0.625 and 0.875 of a texel, never on a boundary,
            // so both sides must choose the same texel.
            EXPECT_EQ(max_diff(j.ours, j.theirs), 0);
            // And PIL's nearest resize of the same picture.
            zelk::test::temp_folder tmp;
            write_raw(tmp / "src.raw", src);
            write_raw(tmp / "ours.raw", j.ours);
            std::string const script =
                "import sys\nfrom PIL import Image\n"
                "s = Image.frombytes('RGB', (80, 60), open(sys.argv[1], 'rb').read(), 'raw', 'BGRX')\n"
                "o = Image.frombytes('RGB', (320, 240), open(sys.argv[2], 'rb').read(), 'raw', 'BGRX')\n"
                "print('same' if s.resize((320, 240), Image.NEAREST).tobytes() == o.tobytes() else 'differ')\n";
            write_raw_text(tmp / "judge.py", script);
            // The script gets the two raw files as arguments and prints one word. The exit status
            // shows whether it ran at all, and the output whether the pictures agree.
            zelk::test::command_result const result = zelk::test::run_command(
                zelk::test::shell_quote(ZELK_PYTHON3) + " " + zelk::test::shell_quote(tmp / "judge.py") + " " +
                zelk::test::shell_quote(tmp / "src.raw") + " " + zelk::test::shell_quote(tmp / "ours.raw"));
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.out, "same\n");
        }
    }
}

} // namespace
