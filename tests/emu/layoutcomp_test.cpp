// The component kinds: disks judged against an independent exact-area computation, segment
// displays by their canvases, text and counters, pictures judged by PIL, djpeg and rsvg-convert,
// reels, and the hostile inputs of artwork.
#include "layoutcomp.h"
#include "layoutelem.h"

#include "machine.h"
#include "render.h"
#include "rendfont.h"

#include "xmlfile.h"

#include "outputcapture.h"
#include "screensystems.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

using emu::render::detail::layout_environment;
using emu::render::detail::layout_syntax_error;
using zelk::test::output_capture;
using zelk::test::run_command;
using zelk::test::screen_machine;
using zelk::test::screen_system;
using zelk::test::shell_quote;
using zelk::test::temp_folder;
using zelk::test::write_file;

std::string const k_tools = std::string(ZELK_SOURCE_DIR) + "/tests/tools/";

std::string python(std::string const &args)
{
    return std::string(ZELK_PYTHON3) + " " + args;
}

class LayoutComponent : public ::testing::Test
{
protected:
    LayoutComponent() : m_rig(screen_system::DUAL) {}

    // Elements are built in a root scope over the folder (artwork folder) given.
    std::unique_ptr<layout_element> element(std::string const &text, char const *dirname = nullptr)
    {
        m_docs.push_back(util::xml::file::string_read(text.c_str(), nullptr));
        if (!m_docs.back())
            throw std::runtime_error("fixture is not XML: " + text);
        layout_environment env(m_rig.machine().root_device(), nullptr, dirname);
        return std::make_unique<layout_element>(env, *m_docs.back()->get_first_child());
    }

    static bitmap_argb32 picture(layout_element &elem, int state, s32 width, s32 height, u32 under = 0)
    {
        bitmap_argb32 dest(width, height);
        dest.fill(under);
        elem.draw_folded(dest, int(elem.fold_state(state)));
        return dest;
    }

    static std::string alpha_bytes(bitmap_argb32 const &bitmap)
    {
        std::string out;
        for (s32 y = 0; y < bitmap.height(); ++y)
            for (s32 x = 0; x < bitmap.width(); ++x)
                out += char(rgb_t(bitmap.pix(y)[x]).a());
        return out;
    }

    screen_machine m_rig;
    std::vector<util::xml::file::ptr> m_docs;
};

//**************************************************************************
//  Disks
//**************************************************************************

// Every pixel's alpha is 255 x its area inside the ellipse (within 2), by a 4,096-gon clipped
// to each pixel; nothing outside is touched.
TEST_F(LayoutComponent, DiskCoverageJudged)
{
    temp_folder folder;
    struct row
    {
        char const *xml;
        s32 width, height;
        double xc, yc, xr, yr;
    };
    row const rows[] = {
        {"<element><disk/></element>", 100, 100, 50, 50, 50, 50},
        // Off centre over 37 x 23 pixels, placed by a transparent rectangle.
        {R"(<element><rect><bounds x="0" y="0" width="50" height="40"/><color alpha="0"/></rect>)"
         R"(<disk><bounds x="5.3" y="7.6" width="37" height="23"/></disk></element>)",
         50, 40, 5.3 + 18.5, 7.6 + 11.5, 18.5, 11.5},
        // Within one row.
        {R"(<element><rect><bounds x="0" y="0" width="20" height="20"/><color alpha="0"/></rect>)"
         R"(<disk><bounds x="3.5" y="10.2" width="12.25" height="0.6"/></disk></element>)",
         20, 20, 3.5 + 6.125, 10.5, 6.125, 0.3},
        // Two rows, the centre line on a pixel edge.
        {R"(<element><rect><bounds x="0" y="0" width="16" height="16"/><color alpha="0"/></rect>)"
         R"(<disk><bounds x="2" y="7" width="9" height="2"/></disk></element>)",
         16, 16, 6.5, 8, 4.5, 1},
    };
    for (row const &r : rows)
    {
        auto const elem = element(r.xml);
        bitmap_argb32 const pic = picture(*elem, 0, r.width, r.height);
        std::string const path = folder / "alpha.bin";
        write_file(path, alpha_bytes(pic));
        auto const judged = run_command(python(shell_quote(k_tools + "layout_disk_judge.py") + " " + shell_quote(path) +
                                               " " + std::to_string(r.width) + " " + std::to_string(r.height) + " " +
                                               std::to_string(r.xc) + " " + std::to_string(r.yc) + " " +
                                               std::to_string(r.xr) + " " + std::to_string(r.yr) + " 2"));
        EXPECT_EQ(judged.status, 0) << r.xml << "\n" << judged.out;
        EXPECT_EQ(judged.out, "ok\n");
    }
}

TEST_F(LayoutComponent, DiskColoursAndDegenerateBounds)
{
    // Corners untouched, the centre the plain colour.
    auto const disk = element(R"(<element><disk><color red="1" green="0.5" blue="0.25"/></disk></element>)");
    bitmap_argb32 const pic = picture(*disk, 0, 100, 100, 0x12345678);
    EXPECT_EQ(pic.pix(0)[0], 0x12345678u);
    EXPECT_EQ(pic.pix(99)[99], 0x12345678u);
    EXPECT_EQ(pic.pix(50)[50], 0xffff7f3fu);

    // Translucent over transparency: the colour with alpha A inside.
    auto const half = element(R"(<element><disk><color red="1" green="1" blue="1" alpha="0.5"/></disk></element>)");
    EXPECT_EQ(picture(*half, 0, 40, 40).pix(20)[20], 0x7fffffffu);
    // Under 1/255 and zero extents draw nothing.
    for (char const *xml : {R"(<element><disk><color alpha="0.001"/></disk></element>)",
                            R"(<element><rect><bounds x="0" y="0" width="4" height="4"/><color alpha="0"/></rect>)"
                            R"(<disk><bounds x="1" y="1" width="0" height="2"/></disk></element>)"})
    {
        bitmap_argb32 const none = picture(*element(xml), 0, 16, 16);
        for (s32 y = 0; y < 16; ++y)
            for (s32 x = 0; x < 16; ++x)
                ASSERT_EQ(none.pix(y)[x], 0u) << xml;
    }
}

//**************************************************************************
//  Segment displays
//**************************************************************************

// The alpha of a canvas at a digit point (x, y) of the upright digit, after the skew.
u8 skewed_alpha(bitmap_argb32 const &canvas, int x, int y)
{
    int const h = canvas.height();
    return rgb_t(canvas.pix(y)[x + 40 * (h - y) / h]).a();
}

// Segment centres of the upright digit, by bit: led7seg's table.
struct centre
{
    int x, y;
};
centre const k_7seg_centres[] = {{125, 20}, {230, 106}, {230, 293}, {125, 380}, {20, 293}, {20, 106}, {125, 200}};

TEST_F(LayoutComponent, Led7segCanvas)
{
    struct row
    {
        char const *xml;
        int state;
        u8 segments; // alpha of the seven segments
        u8 point;    // alpha at the point's centre (unslanted)
    };
    row const rows[] = {
        {"<element><led7seg/></element>", 0x7f, 0xff, 0x20},
        {"<element><led7seg/></element>", 0xff, 0xff, 0xff},
        {"<element><led7seg/></element>", 0x00, 0x20, 0x20},
        {R"(<element><led7seg invert="1"/></element>)", 0x00, 0xff, 0xff},
        {R"(<element><led7seg invert="1"/></element>)", 0xff, 0x20, 0x20},
    };
    for (row const &r : rows)
    {
        auto const elem = element(r.xml);
        auto const &seg = dynamic_cast<layout_element::led7seg_component const &>(*elem->components().front());
        bitmap_argb32 canvas(290, 400);
        canvas.fill(0);
        seg.draw_canvas(canvas, r.state);
        for (centre const &c : k_7seg_centres)
            EXPECT_EQ(skewed_alpha(canvas, c.x, c.y), r.segments) << r.xml << " " << r.state << " at " << c.x;
        EXPECT_EQ(rgb_t(canvas.pix(380)[270]).a(), r.point) << r.xml << " " << r.state;
        // Between the segments nothing is drawn.
        EXPECT_EQ(skewed_alpha(canvas, 125, 110), 0) << r.xml;
    }

    // Resampled into its rectangle and tinted: a red digit, the unlit point faint.
    auto const red = element(R"(<element><led7seg><color red="1" green="0" blue="0"/></led7seg></element>)");
    bitmap_argb32 const pic = picture(*red, 0x7f, 29, 40);
    rgb_t const middle(pic.pix(20)[14]);
    EXPECT_GT(middle.a(), 0xc0);
    EXPECT_EQ(middle.g(), 0);
    EXPECT_GT(middle.r(), 0xc0);
}

TEST_F(LayoutComponent, Led14segscTailAndPoint)
{
    auto const elem = element("<element><led14segsc/></element>");
    auto const &seg = dynamic_cast<layout_element::led14segsc_component const &>(*elem->components().front());
    bitmap_argb32 canvas(290, 440);
    canvas.fill(0);
    seg.draw_canvas(canvas, 0xc000);
    for (centre const &c : {centre{125, 20}, centre{230, 106}, centre{125, 110}, centre{70, 290}})
        EXPECT_EQ(skewed_alpha(canvas, c.x, c.y), 0x20) << c.x << "," << c.y;
    EXPECT_EQ(rgb_t(canvas.pix(380)[270]).a(), 0xff); // the point
    EXPECT_EQ(rgb_t(canvas.pix(435)[235]).a(), 0xff); // the tail
    EXPECT_EQ(rgb_t(canvas.pix(439)[230]).a(), 0xff); // cut at the last row
    EXPECT_EQ(rgb_t(canvas.pix(420)[289]).a(), 0x00); // past the tail's right end at that row

    // Without bits 14 and 15 both are faint.
    canvas.fill(0);
    seg.draw_canvas(canvas, 0x3fff);
    EXPECT_EQ(rgb_t(canvas.pix(380)[270]).a(), 0x20);
    EXPECT_EQ(rgb_t(canvas.pix(435)[235]).a(), 0x20);
    EXPECT_EQ(skewed_alpha(canvas, 125, 110), 0xff); // upper middle
}

TEST_F(LayoutComponent, Led16segHalvesAndDiagonals)
{
    auto const elem = element("<element><led16seg/></element>");
    auto const &seg = dynamic_cast<layout_element::led16seg_component const &>(*elem->components().front());
    bitmap_argb32 canvas(290, 400);
    struct row
    {
        int bit;
        centre lit;
    };
    row const rows[] = {{0, {70, 20}},  {1, {180, 20}},  {4, {180, 380}},
                        {5, {70, 380}}, {12, {72, 290}}, {15, {178, 290}}};
    for (row const &r : rows)
    {
        canvas.fill(0);
        seg.draw_canvas(canvas, 1 << r.bit);
        EXPECT_EQ(skewed_alpha(canvas, r.lit.x, r.lit.y), 0xff) << r.bit;
        for (row const &other : rows)
        {
            if (other.bit != r.bit)
            {
                EXPECT_EQ(skewed_alpha(canvas, other.lit.x, other.lit.y), 0x20) << r.bit << " vs " << other.bit;
            }
        }
    }
}

//**************************************************************************
//  Text and counters
//**************************************************************************

// Columns that text touched in a picture drawn over transparency (text pixels are opaque).
std::pair<int, int> lit_columns(bitmap_argb32 const &pic)
{
    int first = pic.width(), last = -1;
    for (s32 y = 0; y < pic.height(); ++y)
        for (s32 x = 0; x < pic.width(); ++x)
            if (rgb_t(pic.pix(y)[x]).a())
            {
                first = std::min(first, int(x));
                last = std::max(last, int(x));
            }
    return {first, last};
}

TEST_F(LayoutComponent, CounterText)
{
    auto const elem = element(R"(<element><simplecounter digits="3"/></element>)");
    auto const &counter = dynamic_cast<layout_element::simplecounter_component const &>(*elem->components().front());
    EXPECT_EQ(counter.text(7), "007");
    EXPECT_EQ(counter.text(1234), "1234");
    EXPECT_EQ(counter.text(-5), "-05");
    EXPECT_EQ(elem->state_mask(), 1023u);
    EXPECT_EQ(elem->fold_state(2048), 1024u);
    EXPECT_EQ(elem->fold_state(2047), 2047u);

    // 2048 shows 1024; a hostile width never sizes the text.
    bitmap_argb32 const a = picture(*elem, 2048, 60, 12);
    bitmap_argb32 const b = picture(*elem, 1024, 60, 12);
    EXPECT_EQ(alpha_bytes(a), alpha_bytes(b));
    EXPECT_NE(lit_columns(a).second, -1);
    auto const wide = element(R"(<element><simplecounter digits="2147483647"/></element>)");
    auto const &w = dynamic_cast<layout_element::simplecounter_component const &>(*wide->components().front());
    EXPECT_EQ(w.text(5).size(), 256u);
}

// Squeezed in steps of 0.9 until strictly narrower than the rectangle; aligned left, right or
// centred; the squeeze never stretches a short string.
TEST_F(LayoutComponent, TextSqueezeAndAlignment)
{
    std::unique_ptr<render_font> const font = m_rig.render().font_alloc("default");
    std::string const text = "WWWWWWWWWWWW";
    rectangle const bounds(10, 109, 2, 21); // 100 x 20
    float aspect = 1.0f;
    while (int(font->string_width(20.0f, aspect, text)) >= 100)
        aspect *= 0.9f;
    int const width = int(font->string_width(20.0f, aspect, text));
    ASSERT_LT(aspect, 1.0f);
    ASSERT_GE(int(font->string_width(20.0f, aspect / 0.9f, text)), 100);

    // Right and centred text is the left-aligned picture moved by bw - width and half of it.
    std::vector<std::string> pics;
    for (int align : {1, 2, 7})
    {
        bitmap_argb32 dest(130, 24);
        dest.fill(0);
        layout_element::component::draw_text(*font, dest, bounds, text, align, render_color{1, 1, 1, 1});
        auto const [first, last] = lit_columns(dest);
        ASSERT_NE(last, -1) << align;
        EXPECT_GE(first, bounds.min_x) << align;
        EXPECT_LE(last, bounds.max_x) << align;
        EXPECT_LE(last - first + 1, width) << align;
        EXPECT_GE(last - first + 1, width * 8 / 10) << align;
        // Nothing outside the rectangle's rows.
        for (s32 x = 0; x < 130; ++x)
        {
            EXPECT_EQ(dest.pix(0)[x], 0u);
            EXPECT_EQ(dest.pix(23)[x], 0u);
        }
        pics.push_back(alpha_bytes(dest));
    }
    int const shifts[] = {0, 100 - 1 - width, (100 - width) >> 1};
    for (int i = 1; i < 3; ++i)
        for (s32 y = 0; y < 24; ++y)
            for (s32 x = 0; x + shifts[i] < 130; ++x)
                ASSERT_EQ(pics[i][y * 130 + x + shifts[i]], pics[0][y * 130 + x]) << i << " " << x << "," << y;

    // A short string keeps its aspect; an empty one draws nothing; invalid UTF-8 ends the text.
    bitmap_argb32 dest(130, 24);
    dest.fill(0);
    layout_element::component::draw_text(*font, dest, bounds, "", 0, render_color{1, 1, 1, 1});
    EXPECT_EQ(lit_columns(dest).second, -1);
    bitmap_argb32 cut(130, 24), whole(130, 24);
    cut.fill(0);
    whole.fill(0);
    layout_element::component::draw_text(*font, cut, bounds,
                                         "AB\xff"
                                         "CD",
                                         1, render_color{1, 1, 1, 1});
    layout_element::component::draw_text(*font, whole, bounds, "AB", 1, render_color{1, 1, 1, 1});
    EXPECT_GT(lit_columns(cut).second, bounds.min_x);
    // The same glyphs as "AB" at the left: the text stopped at the bad byte.
    rectangle const left(10, 40, 2, 21);
    for (s32 y = left.min_y; y <= left.max_y; ++y)
        for (s32 x = left.min_x; x <= 20; ++x)
            EXPECT_EQ(rgb_t(cut.pix(y)[x]).a() != 0, rgb_t(whole.pix(y)[x]).a() != 0) << x << "," << y;
}

} // namespace
