// The menu textures: the highlight ramp, the background gradient and the arrow's rasteriser;
// and the facts of the UI's mouse arrow picture.
#include "frontend/ui/widgets.h"

#include "frontend/ui/mousebitmap.h"

#include "emu/render/render.h"

#include "tests/support/uirig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// '#' opaque white, '.' clear, '+' anything between.
std::vector<std::string> rows_of(bitmap_argb32 const &bitmap)
{
    std::vector<std::string> rows;
    for (int y = 0; y < bitmap.height(); ++y)
    {
        std::string row;
        for (int x = 0; x < bitmap.width(); ++x)
        {
            u32 const pixel = bitmap.pix(y, x)[0];
            row += (pixel == 0xffffffffu) ? '#' : (pixel == 0) ? '.' : '+';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(Widgets, TriangleRowsAndItsNarrowAndEmptyDestinations)
{
    bitmap_argb32 source;
    bitmap_argb32 small(5, 5);
    small.fill(0x12345678);
    ui::widgets_manager::render_triangle(small, source, source.cliprect(), nullptr);
    // Under 12 pixels high: whole pixels, an odd count each row, centred on column 2.
    EXPECT_EQ(rows_of(small), (std::vector<std::string>{"..#..", ".###.", ".###.", ".###.", ".###."}));

    // One column: the rows whose coverage falls to nothing or below stay clear.
    bitmap_argb32 narrow(1, 8);
    narrow.fill(0x12345678);
    ui::widgets_manager::render_triangle(narrow, source, source.cliprect(), nullptr);
    EXPECT_EQ(rows_of(narrow), (std::vector<std::string>{"#", "#", "#", "#", ".", ".", ".", "."}));

    // Antialiased from 12 rows: the rim is partly covered, the middle opaque.
    bitmap_argb32 large(24, 24);
    ui::widgets_manager::render_triangle(large, source, source.cliprect(), nullptr);
    std::vector<std::string> const big = rows_of(large);
    EXPECT_EQ(big[23][12], '#');
    EXPECT_NE(big[23].find('+'), std::string::npos);
    EXPECT_EQ(big[0], "............#...........") << "the tip: one pixel";

    bitmap_argb32 empty;
    ui::widgets_manager::render_triangle(empty, source, source.cliprect(), nullptr);
}

TEST(Widgets, RampAndGradientAndTheirTexturesGoBackToTheManager)
{
    ui_machine m;
    render_manager &render = m.machine().render();
    u32 const before = render.live_textures();
    {
        ui::widgets_manager widgets(m.machine());
        EXPECT_EQ(render.live_textures(), before + 3);
        bitmap_argb32 const &ramp = widgets.hilight_bitmap();
        ASSERT_EQ(ramp.width(), 256);
        ASSERT_EQ(ramp.height(), 1);
        auto const alpha = [&ramp](int x) { return ramp.pix(0, x)[0] >> 24; };
        EXPECT_EQ(alpha(0), 0u);
        EXPECT_EQ(alpha(24), 244u);
        EXPECT_EQ(alpha(25), 255u);
        EXPECT_EQ(alpha(231), 255u);
        EXPECT_EQ(alpha(232), 234u);
        EXPECT_EQ(alpha(255), 0u);
        EXPECT_EQ(ramp.pix(0, 100)[0] & 0xffffffu, 0xffffffu);

        bitmap_argb32 const &gradient = widgets.bgrnd_bitmap();
        ASSERT_EQ(gradient.width(), 1);
        ASSERT_EQ(gradient.height(), 128);
        EXPECT_EQ(gradient.pix(0, 0)[0], 0xff00a9ffu);
        EXPECT_EQ(gradient.pix(127, 0)[0], 0xff002882u);
        EXPECT_EQ(widgets.arrow_texture()->scaler(), &ui::widgets_manager::render_triangle);
        EXPECT_EQ(widgets.hilight_texture()->format(), TEXFORMAT_ARGB32);
    }
    EXPECT_EQ(render.live_textures(), before);
}

TEST(MouseArrow, ShapeFacts)
{
    auto const pixel = [](int y, int x) { return ui::mouse_bitmap[y * ui::MOUSE_BITMAP_SIZE + x]; };
    auto const alpha = [&pixel](int y, int x) { return pixel(y, x) >> 24; };
    EXPECT_EQ(alpha(1, 0), 0xffu) << "the tip";
    for (int x = 0; x < 32; ++x)
        for (int y : {0, 30, 31})
            EXPECT_EQ(pixel(y, x), 0u) << x << "," << y;
    // Widest on row 12: columns 0 to 29.
    for (int x = 0; x < 32; ++x)
        EXPECT_EQ(alpha(12, x) != 0, x <= 29) << x;
    // The tail: columns 12 and 13 alone on rows 28 and 29.
    for (int y : {28, 29})
        for (int x = 0; x < 32; ++x)
            EXPECT_EQ(alpha(y, x) != 0, x == 12 || x == 13) << x << "," << y;
    // Opaque inside, partly transparent on a one-pixel rim: a pixel next to an empty one is
    // never opaque (but the tip), one with no empty neighbour always is.
    for (int y = 1; y < 30; ++y)
        for (int x = 0; x < 32; ++x)
        {
            if (!alpha(y, x) || (y == 1 && x == 0))
                continue;
            bool const rim =
                x == 0 || x == 31 || !alpha(y - 1, x) || !alpha(y + 1, x) || !alpha(y, x - 1) || !alpha(y, x + 1);
            EXPECT_EQ(alpha(y, x) == 0xff, !rim) << x << "," << y;
        }
}

} // namespace
