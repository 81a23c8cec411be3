// The component kinds: disks judged against an independent exact-area computation, segment
// displays by their canvases, text and counters, pictures judged by PIL, djpeg and rsvg-convert,
// reels, and the hostile inputs of artwork.
#include "emu/render/layoutcomp.h"
#include "emu/render/layoutelem.h"

#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/render/rendfont.h"

#include "lib/util/xmlfile.h"

#include "tests/support/outputcapture.h"
#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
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

// Builds layout elements from XML snippets, draws them into 32-bit bitmaps and compares the pixels
// with outside judges or with tables of sample points. The LayoutComponent fixture owns the
// machine and the parsed documents, and its element() and picture() carry most tests from text to
// pixels. LayoutPicture adds a folder of generated images and sets m_ready when the tools for them
// were found. Bitmaps are compared as byte strings, so the order in alpha_bytes() and rgba_bytes()
// has to match what the judges read and write. A test that checks warnings creates its
// output_capture before the element is built.
std::string const k_tools = std::string(ZELK_SOURCE_DIR) + "/tests/tools/";

// The arguments become part of a shell command as they stand, so callers quote paths with
// shell_quote() before they pass them in.
std::string python(std::string const &args)
{
    return std::string(ZELK_PYTHON3) + " " + args;
}

// Gives a test one machine with the two-screen configuration; its root device is what the layout
// environments are built on.
class LayoutComponent : public ::testing::Test
{
protected:
    LayoutComponent() : m_rig(screen_system::DUAL) {}

    // Elements are built in a root scope over the folder (artwork folder) given.
    std::unique_ptr<layout_element> element(std::string const &text, char const *dirname = nullptr)
    {
        // The document is stored before its node is used and stays until the test ends, so the
        // element never outlives the XML it was built from.
        m_docs.push_back(util::xml::file::string_read(text.c_str(), nullptr));
        // A gtest ASSERT needs a function returning void, so a broken snippet throws instead.
        // Going on would dereference the null document below.
        if (!m_docs.back())
            throw std::runtime_error("fixture is not XML: " + text);
        // The environment ends with this function while the element lives on, so a test that needs
        // parameters in it has to build its own, as TextComponent does.
        layout_environment env(m_rig.machine().root_device(), nullptr, dirname);
        return std::make_unique<layout_element>(env, *m_docs.back()->get_first_child());
    }

    // Draws one state into a fresh bitmap. Filling it with "under" first lets a test tell pixels
    // that were left alone from pixels that were drawn.
    static bitmap_argb32 picture(layout_element &elem, int state, s32 width, s32 height, u32 under = 0)
    {
        bitmap_argb32 dest(width, height);
        dest.fill(under);
        // draw_folded() takes a state that is already folded, so the raw state goes through
        // fold_state() here and tests can pass any int.
        elem.draw_folded(dest, int(elem.fold_state(state)));
        return dest;
    }

    // One byte per pixel, row after row from the top. Going through pix(y) for each row keeps any
    // padding between rows out of the result.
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
        // Centre and radii in pixels, as the judge wants them. In the second row x = 5.3 and width
        // 37 give the centre 5.3 + 18.5 = 23.8 and the radius 18.5.
        double xc, yc, xr, yr;
    };
    // Where a disk is smaller than the picture, a transparent rectangle of the picture's size
    // comes first. It stretches the element to, say, 50 x 40 units, so that one unit of the bounds
    // is one pixel.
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
        // The rows share this file name; that works because the judge has finished before the next
        // row overwrites the file.
        std::string const path = folder / "alpha.bin";
        write_file(path, alpha_bytes(pic));
        // The argument order is file, picture size, centre, radii and last the tolerance of 2
        // alpha steps.
        auto const judged = run_command(python(shell_quote(k_tools + "layout_disk_judge.py") + " " + shell_quote(path) +
                                               " " + std::to_string(r.width) + " " + std::to_string(r.height) + " " +
                                               std::to_string(r.xc) + " " + std::to_string(r.yc) + " " +
                                               std::to_string(r.xr) + " " + std::to_string(r.yr) + " 2"));
        // Both are checked, so a script that fails to run and a script that finds a wrong pixel
        // each show up, with the judge's own output in the message.
        EXPECT_EQ(judged.status, 0) << r.xml << "\n" << judged.out;
        EXPECT_EQ(judged.out, "ok\n");
    }
}

// Against cairo's own antialiased fill of the same ellipses (cairo_scale, cairo_arc, cairo_fill).
TEST_F(LayoutComponent, DiskAgainstCairo)
{
    struct row
    {
        char const *xml;
        s32 width, height;
        double xc, yc, xr, yr;
    };
    row const rows[] = {
        {"<element><disk/></element>", 100, 100, 50, 50, 50, 50},
        {R"(<element><rect><bounds x="0" y="0" width="50" height="40"/><color alpha="0"/></rect>)"
         R"(<disk><bounds x="5.3" y="7.6" width="37" height="23"/></disk></element>)",
         50, 40, 5.3 + 18.5, 7.6 + 11.5, 18.5, 11.5},
    };
    for (row const &r : rows)
    {
        // The temporary element lives until the end of this statement, and picture() returns its
        // own bitmap, so nothing here refers to a destroyed element.
        bitmap_argb32 const pic = picture(*element(r.xml), 0, r.width, r.height);
        cairo_surface_t *const surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.width, r.height);
        cairo_t *const cr = cairo_create(surface);
        // Fine curve flattening: the default tolerance alone moves edges by a tenth of a pixel.
        cairo_set_tolerance(cr, 0.001);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
        cairo_save(cr);
        cairo_translate(cr, r.xc, r.yc);
        cairo_scale(cr, r.xr, r.yr);
        cairo_arc(cr, 0.0, 0.0, 1.0, 0.0, 2.0 * M_PI);
        // The path was turned into device coordinates as it was built and is not part of what
        // cairo_restore() resets. So the ellipse remains while the scale, which made a unit circle
        // into this shape, is gone before the fill.
        cairo_restore(cr);
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
        cairo_fill(cr);
        // cairo may hold back drawing, so the surface has to be flushed before its bytes are read
        // directly.
        cairo_surface_flush(surface);
        u8 const *const data = cairo_image_surface_get_data(surface);
        int const stride = cairo_image_surface_get_stride(surface);
        int worst = 0;
        for (s32 y = 0; y < r.height; ++y)
            for (s32 x = 0; x < r.width; ++x)
            {
                // The stride counts bytes, so it is applied before the cast to 32-bit pixels.
                // ARGB32 keeps alpha in the top eight bits of the native word, hence the shift by
                // 24.
                int const theirs = int(reinterpret_cast<u32 const *>(data + y * stride)[x] >> 24);
                worst = std::max(worst, std::abs(theirs - int(rgb_t(pic.pix(y)[x]).a())));
            }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        // Eight steps of 255 are about 3 % of a pixel's area. That is wider than the 2 allowed
        // against the exact computation, because cairo's antialiasing is an approximation too.
        EXPECT_LE(worst, 8) << r.xml;
    }
}

TEST_F(LayoutComponent, DiskColoursAndDegenerateBounds)
{
    // Corners untouched, the centre the plain colour.
    auto const disk = element(R"(<element><disk><color red="1" green="0.5" blue="0.25"/></disk></element>)");
    bitmap_argb32 const pic = picture(*disk, 0, 100, 100, 0x12345678);
    EXPECT_EQ(pic.pix(0)[0], 0x12345678u);
    EXPECT_EQ(pic.pix(99)[99], 0x12345678u);
    // Channels are cut, not rounded: 0.5 x 255 = 127.5 gives 0x7f and 0.25 x 255 = 63.75 gives
    // 0x3f.
    EXPECT_EQ(pic.pix(50)[50], 0xffff7f3fu);

    // Translucent over transparency: the colour with alpha A inside.
    auto const half = element(R"(<element><disk><color red="1" green="1" blue="1" alpha="0.5"/></disk></element>)");
    // The alpha is cut in the same way, 127.5 to 0x7f, and the white stays at full strength: the
    // stored colour is not multiplied by its alpha.
    EXPECT_EQ(picture(*half, 0, 40, 40).pix(20)[20], 0x7fffffffu);
    // Under 1/255 and zero extents draw nothing.
    for (char const *xml : {R"(<element><disk><color alpha="0.001"/></disk></element>)",
                            R"(<element><rect><bounds x="0" y="0" width="4" height="4"/><color alpha="0"/></rect>)"
                            R"(<disk><bounds x="1" y="1" width="0" height="2"/></disk></element>)"})
    {
        // An alpha of 0.001 is 0.255 of a step, less than the smallest visible one. The picture
        // starts at 0, so a single touched pixel would show.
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
    // The digit leans right by 40 columns at the top and by none at the bottom. For y = 20 on a
    // canvas of 400 rows the shift is 40 x 380 / 400 = 38, so the upright point 125 is read at
    // column 163.
    int const h = canvas.height();
    return rgb_t(canvas.pix(y)[x + 40 * (h - y) / h]).a();
}

// Segment centres of the upright digit, by bit: led7seg's table.
struct centre
{
    int x, y;
};
// Clockwise from the top bar, with the middle bar last. The largest x of 230 plus the greatest
// shift of 40 stays inside the 290 columns of the canvas.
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
    // Bits 0 to 6 are the segments and bit 7 is the point, so 0x7f lights the digit without its
    // point. An unlit part is still drawn, with alpha 0x20, and "invert" swaps lit and unlit:
    // state 0 then shows everything lit.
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
        // The cast is to a reference, so a component of another kind throws std::bad_cast here
        // instead of giving a null pointer.
        auto const &seg = dynamic_cast<layout_element::led7seg_component const &>(*elem->components().front());
        // The canvas is drawn at its native size, without the scaling and tinting of a normal
        // draw, so the alphas can be compared exactly.
        bitmap_argb32 canvas(290, 400);
        canvas.fill(0);
        seg.draw_canvas(canvas, r.state);
        for (centre const &c : k_7seg_centres)
            EXPECT_EQ(skewed_alpha(canvas, c.x, c.y), r.segments) << r.xml << " " << r.state << " at " << c.x;
        // The point does not lean with the digit, so it is read at its plain column and not
        // through skewed_alpha().
        EXPECT_EQ(rgb_t(canvas.pix(380)[270]).a(), r.point) << r.xml << " " << r.state;
        // Between the segments nothing is drawn.
        EXPECT_EQ(skewed_alpha(canvas, 125, 110), 0) << r.xml;
    }

    // Resampled into its rectangle and tinted: a red digit, the unlit point faint.
    auto const red = element(R"(<element><led7seg><color red="1" green="0" blue="0"/></led7seg></element>)");
    bitmap_argb32 const pic = picture(*red, 0x7f, 29, 40);
    // The picture is a tenth of the canvas, so this pixel covers canvas columns 140 to 149 at row
    // 200. The middle bar's centre lies there: 125 plus a shift of 20 is 145. Resampling may
    // soften the values, hence lower limits instead of exact ones.
    rgb_t const middle(pic.pix(20)[14]);
    EXPECT_GT(middle.a(), 0xc0);
    EXPECT_EQ(middle.g(), 0);
    EXPECT_GT(middle.r(), 0xc0);
}

TEST_F(LayoutComponent, Led14segscTailAndPoint)
{
    auto const elem = element("<element><led14segsc/></element>");
    auto const &seg = dynamic_cast<layout_element::led14segsc_component const &>(*elem->components().front());
    // This kind needs 40 rows more than the plain digit, because the tail reaches below row 400.
    // skewed_alpha() works from the canvas height, so its shift follows.
    bitmap_argb32 canvas(290, 440);
    canvas.fill(0);
    // 0xc000 is bits 14 and 15 alone: the point and the tail are lit while the fourteen segments
    // stay faint.
    seg.draw_canvas(canvas, 0xc000);
    for (centre const &c : {centre{125, 20}, centre{230, 106}, centre{125, 110}, centre{70, 290}})
        EXPECT_EQ(skewed_alpha(canvas, c.x, c.y), 0x20) << c.x << "," << c.y;
    EXPECT_EQ(rgb_t(canvas.pix(380)[270]).a(), 0xff); // the point
    EXPECT_EQ(rgb_t(canvas.pix(435)[235]).a(), 0xff); // the tail
    EXPECT_EQ(rgb_t(canvas.pix(439)[230]).a(), 0xff); // cut at the last row
    EXPECT_EQ(rgb_t(canvas.pix(420)[289]).a(), 0x00); // past the tail's right end at that row

    // Without bits 14 and 15 both are faint.
    canvas.fill(0);
    // The complement of the state above: 0x3fff lights the fourteen segments and leaves the point
    // and the tail faint. The canvas was cleared first, so nothing of the earlier drawing can be
    // mistaken for this one.
    seg.draw_canvas(canvas, 0x3fff);
    EXPECT_EQ(rgb_t(canvas.pix(380)[270]).a(), 0x20);
    EXPECT_EQ(rgb_t(canvas.pix(435)[235]).a(), 0x20);
    // On the seven-segment digit this same point lies between the segments and stays empty; here a
    // vertical segment passes through it.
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
    // The bars at the top and bottom are split into halves. The numbering runs clockwise, so at
    // the top the left half comes first (bits 0 and 1), while at the bottom the right half does
    // (bits 4 and 5). Bits 12 and 15 are the lower left and lower right diagonals.
    row const rows[] = {{0, {70, 20}},  {1, {180, 20}},  {4, {180, 380}},
                        {5, {70, 380}}, {12, {72, 290}}, {15, {178, 290}}};
    for (row const &r : rows)
    {
        canvas.fill(0);
        // One bit is lit at a time and the other five points must stay faint. Two swapped bits,
        // such as 0 and 1, would therefore fail at both of their points.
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
    // The start values are out of range on purpose: if no pixel is lit, "last" stays -1, which
    // callers use as the sign of an empty picture.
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
    // The digit count is a minimum width: 1234 is not cut to three digits. In the next line the
    // minus sign counts towards the three characters, so -5 is padded with one zero.
    EXPECT_EQ(counter.text(1234), "1234");
    EXPECT_EQ(counter.text(-5), "-05");
    EXPECT_EQ(elem->state_mask(), 1023u);
    // The mask covers ten bits, 0 to 1023. The expected values keep those bits and mark anything
    // above them with bit 10: 2048 has no low bits and becomes 1024, while 2047 is 1023 + 1024 and
    // stays as it is.
    EXPECT_EQ(elem->fold_state(2048), 1024u);
    EXPECT_EQ(elem->fold_state(2047), 2047u);

    // 2048 shows 1024; a hostile width never sizes the text.
    bitmap_argb32 const a = picture(*elem, 2048, 60, 12);
    bitmap_argb32 const b = picture(*elem, 1024, 60, 12);
    EXPECT_EQ(alpha_bytes(a), alpha_bytes(b));
    // Two blank pictures would also be equal, so one of them must have lit pixels.
    EXPECT_NE(lit_columns(a).second, -1);
    auto const wide = element(R"(<element><simplecounter digits="2147483647"/></element>)");
    auto const &w = dynamic_cast<layout_element::simplecounter_component const &>(*wide->components().front());
    // The text stops at 256 characters, however many digits the layout asks for.
    EXPECT_EQ(w.text(5).size(), 256u);
}

// The text kind expands its string and draws opaque, tinted text with a fresh font.
TEST_F(LayoutComponent, TextComponent)
{
    m_docs.push_back(util::xml::file::string_read(
        R"(<element><text string="~w~ 42" align="1"><color red="1" green="0" blue="0"/></text></element>)", nullptr));
    layout_environment env(m_rig.machine().root_device(), nullptr, nullptr);
    m_docs.push_back(util::xml::file::string_read(R"(<param name="w" value="HI"/>)", nullptr));
    // The parameter has to be in the environment before the element is built from it, or "~w~"
    // would have no value to expand to.
    env.set_parameter(*m_docs.back()->get_first_child());
    // The parameter's document was added after the element's, so the element is now the last but
    // one.
    layout_element elem(env, *m_docs[m_docs.size() - 2]->get_first_child());
    auto const &text = dynamic_cast<layout_element::text_component const &>(*elem.components().front());
    EXPECT_EQ(text.string(), "HI 42");
    EXPECT_EQ(text.align(), 1);
    bitmap_argb32 const pic = picture(elem, 0, 80, 16);
    auto const [first, last] = lit_columns(pic);
    // Alignment 1 is left, so the text begins within the first four columns; five characters at
    // this height must reach beyond column 20.
    EXPECT_LT(first, 4);
    EXPECT_GT(last, 20);
    for (s32 y = 0; y < 16; ++y)
        for (s32 x = 0; x < 80; ++x)
        {
            rgb_t const p(pic.pix(y)[x]);
            if (p.a())
            {
                ASSERT_EQ(p.a(), 255);
                ASSERT_EQ(p.g(), 0);
                ASSERT_EQ(p.b(), 0);
            }
        }
}

// A long string is measured once, not once per squeeze step, and drawn squeezed into its box.
TEST_F(LayoutComponent, LongTextSqueezes)
{
    // Fitting 200,000 letters into 40 columns takes around a hundred steps of 0.9, as 0.9 to the
    // power of 100 is about 1/37,600. Measuring the string again at each step would walk through
    // it that many times.
    std::string const xml = R"(<element><text string=")" + std::string(200000, 'W') + R"("/></element>)";
    bitmap_argb32 const pic = picture(*element(xml), 0, 40, 10);
    auto const [first, last] = lit_columns(pic);
    EXPECT_GE(first, 0);
    EXPECT_LE(last, 39);
}

// Squeezed in steps of 0.9 until strictly narrower than the rectangle; aligned left, right or
// centred; the squeeze never stretches a short string.
TEST_F(LayoutComponent, TextSqueezeAndAlignment)
{
    std::unique_ptr<render_font> const font = m_rig.render().font_alloc("default");
    std::string const text = "WWWWWWWWWWWW";
    rectangle const bounds(10, 109, 2, 21); // 100 x 20
    float aspect = 1.0f;
    // Works out the expected width on its own, with the same step of 0.9. The width is cut to an
    // int before the comparison, so the loop ends at 99 or less: a width of exactly 100 is still
    // squeezed once more.
    while (int(font->string_width(20.0f, aspect, text)) >= 100)
        aspect *= 0.9f;
    int const width = int(font->string_width(20.0f, aspect, text));
    ASSERT_LT(aspect, 1.0f);
    // One step less would not have fitted, so the text was not squeezed further than needed.
    ASSERT_GE(int(font->string_width(20.0f, aspect / 0.9f, text)), 100);

    // Right and centred text is the left-aligned picture moved by bw - width and half of it.
    std::vector<std::string> pics;
    // 1 is left and 2 is right. 7 stands for the remaining values and is expected to centre the
    // text, as the shifts below show.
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
        // The lit part may be narrower than the measured width, since glyphs have empty columns at
        // their sides; a fifth is allowed for that.
        EXPECT_GE(last - first + 1, width * 8 / 10) << align;
        // Nothing outside the rectangle's rows.
        for (s32 x = 0; x < 130; ++x)
        {
            EXPECT_EQ(dest.pix(0)[x], 0u);
            EXPECT_EQ(dest.pix(23)[x], 0u);
        }
        pics.push_back(alpha_bytes(dest));
    }
    // For a width of 95 the right-aligned text moves by 100 - 1 - 95 = 4 columns and the centred
    // text by 5 >> 1 = 2. The right one stops a column short of the edge, because of the extra 1.
    int const shifts[] = {0, 100 - 1 - width, (100 - width) >> 1};
    // Index 0 is the left-aligned picture that the other two are measured against. The inner loop
    // ends where the shifted column would run into the next row of the byte string.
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
    // 0xff cannot occur in UTF-8. The literal is split after it because C and D are hexadecimal
    // digits and would otherwise be read as part of the escape.
    layout_element::component::draw_text(*font, cut, bounds,
                                         "AB\xff"
                                         "CD",
                                         1, render_color{1, 1, 1, 1});
    layout_element::component::draw_text(*font, whole, bounds, "AB", 1, render_color{1, 1, 1, 1});
    EXPECT_GT(lit_columns(cut).second, bounds.min_x);
    // The same glyphs as "AB" at the left: the text stopped at the bad byte.
    rectangle const left(10, 40, 2, 21);
    // Compares which pixels are lit, not how strongly, and only in the first eleven columns, where
    // the text begins.
    for (s32 y = left.min_y; y <= left.max_y; ++y)
        for (s32 x = left.min_x; x <= 20; ++x)
            EXPECT_EQ(rgb_t(cut.pix(y)[x]).a() != 0, rgb_t(whole.pix(y)[x]).a() != 0) << x << "," << y;
}

//**************************************************************************
//  Pictures
//**************************************************************************

void run_ok(std::string const &command)
{
    auto const result = run_command(command);
    // The ASSERT leaves just this helper. The calling test carries on after a failed command, with
    // the failure recorded.
    ASSERT_EQ(result.status, 0) << command << "\n" << result.out;
}

// RGBA bytes of a bitmap, in PIL's order.
std::string rgba_bytes(bitmap_argb32 const &bitmap)
{
    std::string out;
    for (s32 y = 0; y < bitmap.height(); ++y)
        for (s32 x = 0; x < bitmap.width(); ++x)
        {
            // The channels are written as stored, without multiplying by alpha, which is the
            // straight form that PIL's raw data has too.
            rgb_t const p(bitmap.pix(y)[x]);
            out += char(p.r());
            out += char(p.g());
            out += char(p.b());
            out += char(p.a());
        }
    return out;
}

// PIL's straight RGBA decode of a picture; width and height through the out parameters.
std::string pil_rgba(temp_folder const &folder, std::string const &picture, int &width, int &height)
{
    std::string const out = folder / "pil.rgba";
    auto const result = run_command(
        python(shell_quote(k_tools + "layout_pil_rgba.py") + " " + shell_quote(picture) + " " + shell_quote(out)));
    EXPECT_EQ(result.status, 0) << result.out;
    // If the script's output does not start with two numbers, both sizes stay 0 and the callers'
    // checks of the size fail instead of reading unset values.
    width = height = 0;
    std::sscanf(result.out.c_str(), "%d %d", &width, &height);
    return zelk::test::read_file(out);
}

// Pixels equal within the tolerance per channel; where both are fully transparent only alpha counts.
void expect_rgba_near(std::string const &got, std::string const &want, int tolerance, std::string const &what)
{
    // The loop reads "want" at indexes taken from "got", so the sizes must agree before it starts.
    ASSERT_EQ(got.size(), want.size()) << what;
    int worst = 0;
    std::size_t where = 0;
    for (std::size_t i = 0; i < got.size(); i += 4)
    {
        // A pixel with alpha 0 on both sides has no visible colour, and decoders may leave
        // different values there. The channel loop then starts at 3, the alpha byte.
        bool const clear = !u8(got[i + 3]) && !u8(want[i + 3]);
        for (std::size_t c = clear ? 3 : 0; c < 4; ++c)
        {
            int const d = std::abs(int(u8(got[i + c])) - int(u8(want[i + c])));
            // A strict comparison keeps the first of several equally bad pixels. The reported
            // number counts along the rows: in a picture 70 wide, pixel 75 is column 5 of the
            // second row.
            if (d > worst)
            {
                worst = d;
                where = i / 4;
            }
        }
    }
    EXPECT_LE(worst, tolerance) << what << ": worst at pixel " << where;
}

// Adds a folder of small generated pictures that also serves as the artwork folder of the elements
// built by image(). Apart from the tests that need no generated picture, a test has to look at
// m_ready first.
class LayoutPicture : public LayoutComponent
{
protected:
    void SetUp() override
    {
        // Returning from SetUp() does not by itself keep the test body from running, which is why
        // the tests look at m_ready again.
        if (!zelk::test::require_tool("convert-im6.q16") || !zelk::test::require_tool("djpeg"))
            return;
        m_ready = true;
        make("rose: -strip PNG24:", "rose.png");
        // The alpha grows from left to right, from a quarter at the first column to just under
        // three quarters at the last, so a mistake in handling translucent pixels shows across a
        // range of values.
        make("rose: -strip -alpha set -channel A -fx '0.25+0.5*i/w' +channel PNG32:", "rosea.png");
        make("rose: -strip -colors 32 PNG8:", "rose8.png");
        make("rose: BMP3:", "rose.bmp");
        make("rose: -quality 90 JPEG:", "rose.jpg");
        // The two alpha pictures have the size of the rose, 70 x 46. The first is fully opaque
        // everywhere; the second changes from row to row but not along a row.
        make("-size 70x46 xc:white PNG24:", "white.png");
        make("-size 70x46 gradient:black-white -strip PNG24:", "ramp.png");
    }

    void make(std::string const &args, std::string const &name)
    {
        // The arguments end in a format prefix such as "PNG24:", and the quoted path follows
        // without a space, so the shell joins both into one word.
        run_ok("convert-im6.q16 " + args + shell_quote(m_folder / name));
    }

    layout_element::image_component const &image_of(layout_element const &elem)
    {
        // Fits elements made by image(), whose single component is the picture; any other kind in
        // front throws.
        return dynamic_cast<layout_element::image_component const &>(*elem.components().front());
    }

    std::unique_ptr<layout_element> image(std::string const &attributes, std::string const &children = "")
    {
        // The children go inside the image tag, where a test can place a colour or embedded data.
        return element("<element><image " + attributes + ">" + children + "</image></element>", m_folder.str().c_str());
    }

    temp_folder m_folder;
    bool m_ready = false;
};

// Drawn in white at their own size, the pictures equal PIL's decode (JPEG: djpeg's).
TEST_F(LayoutPicture, FormatsJudgedByPil)
{
    if (!m_ready)
        return;
    // JPEG decoders may differ by a step, so the reference for this format comes from djpeg. PIL
    // then merely reads the resulting PPM, which is uncompressed.
    run_ok("djpeg -pnm " + shell_quote(m_folder / "rose.jpg") + " > " + shell_quote(m_folder / "rosejpg.ppm"));
    struct row
    {
        char const *file;
        char const *judge;
        bool alpha;
    };
    row const rows[] = {{"rose.png", "rose.png", false},
                        {"rosea.png", "rosea.png", true},
                        {"rose8.png", "rose8.png", false},
                        {"rose.bmp", "rose.bmp", false},
                        {"rose.jpg", "rosejpg.ppm", false}};
    for (row const &r : rows)
    {
        // Created before the element, so that warnings from building, loading and drawing are all
        // caught; a good picture must cause none.
        output_capture capture;
        auto const elem = image(std::string("file=\"") + r.file + "\"");
        int width, height;
        std::string const want = pil_rgba(m_folder, m_folder / r.judge, width, height);
        ASSERT_EQ(width, 70);
        ASSERT_EQ(height, 46);
        bitmap_argb32 const pic = picture(*elem, 0, width, height);
        // Asked after the picture was drawn: these tests draw or preload an element before they
        // question its loaded image.
        EXPECT_EQ(image_of(*elem).has_alpha(), r.alpha) << r.file;
        // Drawn at its own size the picture needs no resampling, so the tolerance is 0.
        expect_rgba_near(rgba_bytes(pic), want, 0, r.file);
        EXPECT_EQ(capture.warnings(), "") << r.file;
    }

    // The colour scales each channel.
    auto const tinted = image(R"(file="rose.png")", R"(<color red="1" green="0.5" blue="0.25"/>)");
    int width, height;
    std::string const plain = pil_rgba(m_folder, m_folder / "rose.png", width, height);
    std::string const got = rgba_bytes(picture(*tinted, 0, width, height));
    ASSERT_EQ(got.size(), plain.size());
    for (std::size_t i = 0; i < got.size(); i += 4)
    {
        // One step of tolerance accepts both rounding and cutting: 201 x 0.5 = 100.5 may end as
        // 100 or 101.
        ASSERT_NEAR(u8(got[i + 0]), u8(plain[i + 0]) * 1.0, 1.0) << i / 4;
        ASSERT_NEAR(u8(got[i + 1]), u8(plain[i + 1]) * 0.5, 1.0) << i / 4;
        ASSERT_NEAR(u8(got[i + 2]), u8(plain[i + 2]) * 0.25, 1.0) << i / 4;
        ASSERT_EQ(u8(got[i + 3]), 255) << i / 4;
    }
}

// Base64 "data" loads the same picture as the file; an alpha file sets has_alpha only when some
// alpha ends below 255.
TEST_F(LayoutPicture, DataAndAlphaFiles)
{
    if (!m_ready)
        return;
    // encodebytes() breaks the text into lines, and the test adds another line break in front, so
    // the decoder has to cope with white space within the data.
    auto const encoded = run_command(
        python("-c 'import base64,sys; sys.stdout.write(base64.encodebytes(open(sys.argv[1], \"rb\").read())"
               ".decode())' " +
               shell_quote(m_folder / "rose.png")));
    ASSERT_EQ(encoded.status, 0);
    auto const fromfile = image(R"(file="rose.png")");
    auto const fromdata = image("", "<data>\n" + encoded.out + "</data>");
    EXPECT_EQ(rgba_bytes(picture(*fromdata, 0, 70, 46)), rgba_bytes(picture(*fromfile, 0, 70, 46)));
    EXPECT_EQ(image_of(*fromdata).bitmap().width(), 70);

    auto const white = image(R"(file="rose.png" alphafile="white.png")");
    white->preload();
    // Having an alpha file is not enough: white leaves every alpha at 255, so the image still
    // counts as opaque and looks like the plain rose.
    EXPECT_FALSE(image_of(*white).has_alpha());
    EXPECT_EQ(rgba_bytes(picture(*white, 0, 70, 46)), rgba_bytes(picture(*fromfile, 0, 70, 46)));

    auto const ramp = image(R"(file="rose.png" alphafile="ramp.png")");
    ramp->preload();
    EXPECT_TRUE(image_of(*ramp).has_alpha());
    int width, height;
    std::string const grey = pil_rgba(m_folder, m_folder / "ramp.png", width, height);
    bitmap_argb32 const &loaded = image_of(*ramp).bitmap();
    // One column is enough, because the ramp is constant along a row. The index picks the red byte
    // of PIL's grey pixel: for y = 1 it is (70 + 10) x 4 = 320.
    for (s32 y = 0; y < 46; ++y)
        ASSERT_EQ(rgb_t(loaded.pix(y)[10]).a(), u8(grey[(y * 70 + 10) * 4])) << y;
}

// A text-free document drawn into bounds of its aspect at twice its size equals rsvg-convert's
// picture at zoom 2 (translucent and opaque documents take different paths).
TEST_F(LayoutPicture, SvgJudgedByRsvg)
{
    if (!m_ready)
        return;
    ZELK_REQUIRE_TOOL("rsvg-convert");
    // The middle literal needs its own delimiter: the text contains a closing bracket followed by
    // a quote, after rotate(...), which would end a plain raw string.
    std::string const shapes =
        R"(<circle cx="14" cy="12" r="9" fill="#c03010" fill-opacity="0.7"/>)"
        R"svg(<rect x="18" y="6" width="18" height="20" fill="#2080f0" fill-opacity="0.5" transform="rotate(12 27 16)"/>)svg"
        R"(<path d="M2 28 L20 2 L38 28 Z" fill="none" stroke="#10a040" stroke-width="1.5"/>)";
    struct row
    {
        char const *name;
        std::string text;
    };
    row const rows[] = {
        {"translucent.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30">)" + shapes + "</svg>"},
        {"opaque.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30">)"
                       R"(<rect width="40" height="30" fill="#fff8e0"/>)" +
                           shapes + "</svg>"},
    };
    for (row const &r : rows)
    {
        write_file(m_folder / r.name, r.text);
        // At 72 dots per inch and zoom 2 the 40 x 30 document becomes 80 x 60, the size the
        // element is drawn at below.
        run_ok("rsvg-convert -d 72 -p 72 -z 2 -o " + shell_quote(m_folder / "judge.png") + " " +
               shell_quote(m_folder / r.name));
        int width, height;
        std::string const want = pil_rgba(m_folder, m_folder / "judge.png", width, height);
        ASSERT_EQ(width, 80);
        ASSERT_EQ(height, 60);
        output_capture capture;
        auto const elem = image(std::string("file=\"") + r.name + "\"");
        expect_rgba_near(rgba_bytes(picture(*elem, 0, 80, 60)), want, 1, r.name);
        EXPECT_NE(image_of(*elem).svg(), nullptr);
        EXPECT_EQ(capture.warnings(), "");
    }

    // SVG markup in "data"; an alpha file on an SVG is ignored with both names.
    output_capture capture;
    // CDATA keeps the SVG markup as text, so the layout's XML parser does not turn it into child
    // nodes. The line break and spaces in front must not stop it from being recognised as SVG.
    auto const data = image("", "<data><![CDATA[\n  " + rows[0].text + "]]></data>");
    // Both sides come from the same renderer and the same document, so here not even one step of
    // difference is allowed.
    expect_rgba_near(rgba_bytes(picture(*data, 0, 80, 60)),
                     rgba_bytes(picture(*image(R"(file="translucent.svg")"), 0, 80, 60)), 0, "data");
    auto const alpha = image(R"(file="opaque.svg" alphafile="white.png")");
    alpha->preload();
    EXPECT_EQ(capture.warnings(), "Component alpha channel file 'white.png' ignored for SVG image 'opaque.svg'\n");
}

// The fallback picture: four wrapped white diagonals on transparent black, and its warnings.
TEST_F(LayoutPicture, FallbackAndLoadFailures)
{
    struct row
    {
        std::string attributes;
        std::string children;
        std::string warnings;
    };
    // The warnings are compared as a whole, so their order counts: the specific reason comes first
    // and the general message last. A picture without a file name is reported with an empty name,
    // and a name for the alpha file is added after a slash.
    std::vector<row> const rows = {
        {"", "", "Unable to load component image ''\n"},
        {R"(alphafile="none.png")", "", "Unable to load component image ''/'none.png'\n"},
        {R"(file="missing.png")", "", "Unable to load component image 'missing.png'\n"},
        {"", "<data>not a picture</data>", "Unable to load component image ''\n"},
        {R"(file="bad.svg")", "",
         "Failed to parse component image 'bad.svg' as SVG\nUnable to load component image 'bad.svg'\n"},
        {R"(file="huge.svg")", "",
         "Component image 'huge.svg' is too large to read into memory\nUnable to load component image 'huge.svg'\n"},
        {R"(file="empty.svg")", "",
         "Parsing component image 'empty.svg' as SVG produced empty image\n"
         "Unable to load component image 'empty.svg'\n"},
    };
    write_file(m_folder / "bad.svg", "this is <not svg");
    // Sparse: 64 MiB and one byte of zeros, detected as no bitmap format and refused as SVG text.
    write_file(m_folder / "huge.svg", "");
    std::filesystem::resize_file(m_folder / "huge.svg", (64u << 20) + 1);
    write_file(m_folder / "empty.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="10"/>)");
    for (row const &r : rows)
    {
        output_capture capture;
        auto const elem = image(r.attributes, r.children);
        elem->preload();
        EXPECT_EQ(capture.warnings(), r.warnings) << r.attributes << r.children;
        bitmap_argb32 const &fallback = image_of(*elem).bitmap();
        ASSERT_EQ(fallback.width(), 100);
        ASSERT_EQ(fallback.height(), 100);
        int lit = 0;
        for (s32 y = 0; y < 100; ++y)
            for (s32 x = 0; x < 100; ++x)
            {
                // The remainder is brought into 0 to 99 because % keeps the sign in C++. For y = 0
                // and x = 25 the difference -25 becomes 75, a multiple of 25, so the pixel is
                // white.
                int const k = ((y - x) % 100 + 100) % 100;
                u32 const want = (k % 25) ? 0u : 0xffffffffu;
                ASSERT_EQ(fallback.pix(y)[x], want) << x << "," << y;
                lit += want != 0;
            }
        // Four diagonals that wrap around cross each of the 100 rows once, which makes 400 white
        // pixels.
        EXPECT_EQ(lit, 400);
        // Loaded once: drawing warns no more.
        capture.clear();
        picture(*elem, 0, 10, 10);
        EXPECT_EQ(capture.warnings(), "");
    }
}

// Names that leave the artwork folder are refused before any path is built: the fallback, and
// (under strace) no such file is ever opened for reading.
TEST_F(LayoutPicture, HostileArtworkNames)
{
    temp_folder outside;
    std::string const art = m_folder / "art";
    std::filesystem::create_directories(art);
    std::filesystem::create_directories(m_folder / "art/sub");
    write_file(m_folder / "x.png", "outside the artwork folder");
    write_file(outside / "x.png", "outside the artwork folder");
    // The ways out are a step up, an absolute path and a step up hidden behind a subfolder. The
    // last name stays inside but ends in "..", so it names a folder and no picture.
    std::vector<std::string> const names = {"../x.png", outside / "x.png", "sub/../../x.png", "sub/.."};
    for (std::string const &name : names)
    {
        output_capture capture;
        m_docs.push_back(
            util::xml::file::string_read(("<element><image file=\"" + name + "\"/></element>").c_str(), nullptr));
        layout_environment env(m_rig.machine().root_device(), nullptr, art.c_str());
        layout_element elem(env, *m_docs.back()->get_first_child());
        picture(elem, 0, 20, 20);
        // The warning is the same for a refused name and for a file that was opened and found to
        // be no picture. The strace test that follows tells the two apart.
        EXPECT_EQ(capture.warnings(), "Unable to load component image '" + name + "'\n");
    }

    // A name in a subfolder of the artwork folder works.
    if (m_ready)
    {
        std::filesystem::copy_file(m_folder / "rose.png", m_folder / "art/sub/rose.png");
        output_capture capture;
        m_docs.push_back(util::xml::file::string_read(R"(<element><image file="sub/rose.png"/></element>)", nullptr));
        layout_environment env(m_rig.machine().root_device(), nullptr, art.c_str());
        layout_element elem(env, *m_docs.back()->get_first_child());
        elem.preload();
        EXPECT_EQ(capture.warnings(), "");
        EXPECT_EQ(dynamic_cast<layout_element::image_component const &>(*elem.components().front()).bitmap().width(),
                  70);
    }
}

TEST_F(LayoutPicture, HostileArtworkNamesUnderStrace)
{
    ZELK_REQUIRE_TOOL("strace");
    // On Linux this link leads to the running test program, which is then started again under
    // strace with a filter for the one test above.
    std::string const self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string const log = m_folder / "strace.log";
    // LeakSanitizer relies on ptrace, which strace already occupies, so leak detection is switched
    // off for the traced run. With -f, threads and child processes are followed too.
    run_ok("ASAN_OPTIONS=detect_leaks=0 strace -f -e trace=openat -o " + shell_quote(log) + " " + shell_quote(self) +
           " --gtest_filter=LayoutPicture.HostileArtworkNames > /dev/null");
    std::string const trace = zelk::test::read_file(log);
    // An empty trace would also contain no reads, so it has to be ruled out before the search
    // means anything.
    ASSERT_NE(trace.find("openat"), std::string::npos);
    std::size_t reads = 0;
    std::size_t pos = 0;
    while ((pos = trace.find("x.png", pos)) != std::string::npos)
    {
        // Cuts out the whole trace line around the match. If there is no line break before it,
        // rfind() gives npos, and adding 1 wraps around to 0, the start of the text.
        std::size_t const begin = trace.rfind('\n', pos) + 1;
        std::string const line = trace.substr(begin, trace.find('\n', pos) - begin);
        // The traced test creates the files itself, so their names also appear in lines that open
        // them for writing. A read-only open is what must not occur.
        if (line.find("O_RDONLY") != std::string::npos)
            ++reads;
        EXPECT_EQ(line.find("O_RDONLY"), std::string::npos) << line;
        pos += 5;
    }
    EXPECT_EQ(reads, 0u);
    // The name inside the folder was opened.
    EXPECT_NE(trace.find("art/sub/rose.png"), std::string::npos);
}

// An extreme aspect ratio asks for a temporary too large to draw: warned once, nothing drawn.
TEST_F(LayoutPicture, SvgTooLargeToDraw)
{
    write_file(
        m_folder / "thin.svg",
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="0.0001" height="100"><rect width="1" height="100"/></svg>)");
    output_capture capture;
    auto const elem = image(R"(file="thin.svg")");
    bitmap_argb32 const pic = picture(*elem, 0, 100, 100);
    // The second draw shows that the warning is not repeated, since one line is expected for both.
    picture(*elem, 0, 100, 100);
    // To be 100 pixels wide at the document's aspect, the picture would need 100 x 100 / 0.0001 =
    // 100,000,000 rows.
    EXPECT_EQ(capture.warnings(), "Warning: SVG component image too large to draw at 100x100000000\n");
    for (s32 y = 0; y < 100; ++y)
        for (s32 x = 0; x < 100; ++x)
            ASSERT_EQ(pic.pix(y)[x], 0u);
}

//**************************************************************************
//  Reels
//**************************************************************************

TEST_F(LayoutComponent, ReelSymbolLists)
{
    temp_folder folder;
    struct row
    {
        std::string list; // the symbollist attribute, or none
        std::vector<std::string> names;
        std::vector<std::string> files;
    };
    // Commas separate the symbols and the first colon splits a name from its file, so "c:d:e.png"
    // is the name "c" with the file "d:e.png". An empty attribute gives one symbol without a name,
    // and a trailing comma adds one more. Without the attribute there are no expected names, which
    // marks the default case below.
    std::vector<row> const rows = {
        {"", {}, {}},
        {R"(symbollist="a:b.png,x")", {"a", "x"}, {"b.png", ""}},
        {R"(symbollist="")", {""}, {""}},
        {R"(symbollist="p,q,")", {"p", "q", ""}, {"", "", ""}},
        {R"(symbollist="c:d:e.png")", {"c"}, {"d:e.png"}},
    };
    for (row const &r : rows)
    {
        output_capture capture;
        auto const elem = element("<element><reel " + r.list + "/></element>", folder.str().c_str());
        EXPECT_EQ(capture.warnings(), "Warning: layout file contains deprecated reel component\n");
        auto &reel = dynamic_cast<layout_element::reel_component &>(*elem->components().front());
        if (r.names.empty())
        {
            // Without a list the reel has sixteen symbols named by their numbers. Its mask of
            // 65535 covers one full turn of the reel.
            ASSERT_EQ(reel.symbol_count(), 16);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(reel.symbol_name(i), std::to_string(i));
            EXPECT_EQ(elem->state_mask(), 65535u);
            continue;
        }
        ASSERT_EQ(reel.symbol_count(), int(r.names.size())) << r.list;
        for (std::size_t i = 0; i < r.names.size(); ++i)
        {
            EXPECT_EQ(reel.symbol_name(int(i)), r.names[i]) << r.list;
            EXPECT_EQ(reel.symbol_file(int(i)), r.files[i]) << r.list;
        }
        // A picture that does not load turns its symbol into text for good.
        elem->preload();
        for (int i = 0; i < reel.symbol_count(); ++i)
            EXPECT_EQ(reel.symbol_file(i), "") << r.list;
    }

    output_capture capture;
    std::string list = "s0";
    for (int i = 1; i < 40; ++i)
        list += ",s" + std::to_string(i);
    auto const many = element(R"(<element><reel symbollist=")" + list + R"("/></element>)");
    auto const &reel = dynamic_cast<layout_element::reel_component const &>(*many->components().front());
    // Symbols s0 to s31 are kept and the other eight dropped, with a warning that gives the number
    // found.
    EXPECT_EQ(reel.symbol_count(), 32);
    EXPECT_EQ(reel.symbol_name(31), "s31");
    EXPECT_EQ(capture.warnings(), "Warning: layout file contains deprecated reel component\n"
                                  "Warning: reel component has 40 symbols; only the first 32 are used\n");

    for (char const *visible : {"0", "-3"})
    {
        try
        {
            element(std::string(R"(<element><reel numsymbolsvisible=")") + visible + R"("/></element>)");
            // Reached only if no exception was thrown; an exception of another type is not caught
            // here and fails the test by itself.
            ADD_FAILURE() << visible;
        }
        catch (layout_syntax_error const &err)
        {
            EXPECT_STREQ(err.what(), "reel component numsymbolsvisible must be a positive integer");
        }
    }
}

// Four symbols, three visible, rows 0-89: h = 30, step 16384, wrap 120.
TEST_F(LayoutComponent, ReelPlacement)
{
    ZELK_REQUIRE_TOOL("convert-im6.q16");
    temp_folder folder;
    // "lime" is the full green ff00ff00 that the table below expects; the colour named "green" is
    // darker.
    char const *const colours[] = {"red", "lime", "blue", "yellow"};
    u32 const argb[] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00};
    for (int i = 0; i < 4; ++i)
        run_ok(std::string("convert-im6.q16 -size 8x8 xc:") + colours[i] +
               " PNG24:" + shell_quote(folder / ("s" + std::to_string(i) + ".png")));

    struct row
    {
        char const *attributes;
        int state;
        int symbols[3]; // at the three places along the reel
    };
    // A full turn is 65536, so with four symbols a state of 16384 moves the reel by one. Forwards
    // that brings symbol 1 to the first place, reversed it brings symbol 3. "stateoffset" is added
    // to the state. The value 2 for "reelreversed" turns an upright reel round but leaves a belt
    // as it was.
    row const rows[] = {
        {"", 0, {0, 1, 2}},
        {"", 16384, {1, 2, 3}},
        {R"(reelreversed="1")", 16384, {3, 0, 1}},
        {R"(reelreversed="2")", 16384, {3, 0, 1}},
        {R"(stateoffset="16384")", 0, {1, 2, 3}},
        {R"(beltreel="1")", 0, {0, 1, 2}},
        {R"(beltreel="1")", 16384, {1, 2, 3}},
        {R"(beltreel="1" reelreversed="1")", 16384, {3, 0, 1}},
        {R"(beltreel="1" reelreversed="2")", 16384, {1, 2, 3}},
    };
    for (row const &r : rows)
    {
        auto const elem = element(std::string(R"(<element><reel symbollist="a:s0.png,b:s1.png,c:s2.png,d:s3.png" )") +
                                      r.attributes + "/></element>",
                                  folder.str().c_str());
        bool const belt = std::string(r.attributes).find("belt") != std::string::npos;
        bitmap_argb32 const pic = picture(*elem, r.state, 90, 90);
        // Away from the bilinear edges of each resampled symbol (its outer two pixels).
        for (int place = 0; place < 3; ++place)
        {
            // Near the start, in the middle and near the end of a symbol 30 pixels long: for the
            // second place these are 32, 45 and 57.
            for (int along : {30 * place + 2, 30 * place + 15, 30 * place + 27})
            {
                for (int across : {20, 45, 70})
                {
                    // A belt runs sideways, so the direction along the reel is the column there
                    // and the row on an upright reel.
                    u32 const got = belt ? pic.pix(across)[along] : pic.pix(along)[across];
                    EXPECT_EQ(got, argb[r.symbols[place]])
                        << r.attributes << " state " << r.state << " at " << along << "," << across;
                }
            }
        }
    }

    // Text symbols draw opaque text inside the reel.
    auto const text = element("<element><reel/></element>");
    bitmap_argb32 const pic = picture(*text, 0, 90, 90);
    EXPECT_NE(lit_columns(pic).second, -1);
    for (auto const &belt : {R"(<element><reel beltreel="1"/></element>)"})
        EXPECT_NE(lit_columns(picture(*element(belt), 0, 90, 90)).second, -1);
}

//**************************************************************************
//  Hostile states and sizes
//**************************************************************************

// Every kind, at extreme states and thin or tiny sizes, writes nothing outside its own
// rectangle (a pixel more for the disk's partly covered edges) and draws the same twice.
TEST_F(LayoutComponent, ExtremeStatesAndSizesStayInside)
{
    temp_folder folder;
    struct kind
    {
        char const *name;
        char const *attributes;
    };
    // Numbers close to the limits of int test the sums made from state and offset, and the huge
    // count of visible symbols leaves less than a pixel for each of them.
    kind const kinds[] = {{"text", R"(string="hostile")"},
                          {"simplecounter", R"(digits="12" maxstate="2147483647")"},
                          {"led7seg", ""},
                          {"led14seg", ""},
                          {"led14segsc", ""},
                          {"led16seg", ""},
                          {"led16segsc", ""},
                          {"rect", ""},
                          {"disk", ""},
                          {"image", ""},
                          {"reel", R"(stateoffset="2147483647" numsymbolsvisible="2147483647")"},
                          {"reel", R"(symbollist="a,b,c" beltreel="1" stateoffset="-2147483647")"}};
    // Besides the ends of the int range, 65535 and 65536 are the last state of a reel's turn and
    // the first one beyond it.
    int const states[] = {std::numeric_limits<int>::min(), -1, 0, 1, 65535, 65536, std::numeric_limits<int>::max()};
    struct size
    {
        s32 width, height;
    };
    size const sizes[] = {{1, 1}, {2, 300}, {300, 2}, {37, 23}};
    // Collects the warnings that some kinds give, such as the reel's; they are not compared in
    // this test.
    output_capture capture;
    for (kind const &k : kinds)
    {
        // The component fills the middle half of the element, from 0.25 to 0.75. The transparent
        // rectangle from 0 to 1 keeps a margin around it, where stray pixels can be seen.
        std::string const xml = std::string("<") + k.name + " " + k.attributes +
                                R"(><bounds x="0.25" y="0.25" width="0.5" height="0.5"/></)" + k.name + ">";
        bool const disk = !std::strcmp(k.name, "disk");
        auto const elem =
            element(R"(<element><rect><bounds x="0" y="0" width="1" height="1"/><color alpha="0"/></rect>)" + xml +
                        "</element>",
                    folder.str().c_str());
        for (int state : states)
            for (size const &sz : sizes)
            {
                bitmap_argb32 const first = picture(*elem, state, sz.width, sz.height);
                // Drawn again from the same element, so anything a first draw leaves behind in the
                // component and that changes the picture is noticed.
                bitmap_argb32 const second = picture(*elem, state, sz.width, sz.height);
                // Index 0 is the transparent rectangle, so the component under test is index 1.
                // Its bounds are taken for the folded state, the same one that picture() draws.
                rectangle const inside = layout_element::component::pixel_rect(
                    elem->components()[1]->bounds(int(elem->fold_state(state))), sz.width, sz.height);
                for (s32 y = 0; y < sz.height; ++y)
                    for (s32 x = 0; x < sz.width; ++x)
                    {
                        ASSERT_EQ(first.pix(y)[x], second.pix(y)[x]) << xml << " " << state;
                        bool const near = x >= inside.min_x - 1 && x <= inside.max_x + 1 && y >= inside.min_y - 1 &&
                                          y <= inside.max_y + 1;
                        bool const in =
                            x >= inside.min_x && x <= inside.max_x && y >= inside.min_y && y <= inside.max_y;
                        if (!(disk ? near : in))
                        {
                            // The bitmap started at 0, so any other value outside the permitted
                            // rectangle was written by the component.
                            ASSERT_EQ(first.pix(y)[x], 0u) << xml << " state " << state << " at " << x << "," << y
                                                           << " of " << sz.width << "x" << sz.height;
                        }
                    }
            }
    }
}

} // namespace
