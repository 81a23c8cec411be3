// The vector device on a 400 x 300 vector screen of the test machine (visible area from
// (10, 20)), judged through the items of the screen's render container.
#include "devices/video/vector/vector.h"

#include "emu/render/render.h"
#include "emu/screen.h"
#include "tests/support/screensystems.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Gives each test a machine of its own, with a vector screen whose update callback is the device
// under test. Tests add points, call update and look at the copied items; m_log gathers what the
// machine logs meanwhile.
class VectorTest : public ::testing::Test
{
protected:
    VectorTest()
        : m_rig(screen_system::NONE, configured(
                                         [](machine_config &config, device_t &owner)
                                         {
                                             auto const token = config.begin_configuration(owner);
                                             auto &screen =
                                                 dynamic_cast<screen_device &>(*config.device_add("screen", SCREEN, 0));
                                             // The bounds are inclusive: 10 to 389 is 380 pixels
                                             // wide and 20 to 299 is 280 high, the sizes the
                                             // expected scale factors divide by.
                                             screen.set_type(SCREEN_TYPE_VECTOR)
                                                 .set_refresh_hz(60)
                                                 .set_size(400, 300)
                                                 .set_visarea(10, 389, 20, 299);
                                             screen.set_screen_update("vector", &vector_device::screen_update,
                                                                      "vector_device::screen_update");
                                             config.device_add("vector", VECTOR, 0);
                                         },
                                         false))
    {
        // Set before start, so that messages logged during the start are caught too.
        m_rig.machine().add_logerror_callback([this](char const *text) { m_log += text; });
        m_rig.start();
        // The options are static and outlive the fixture, so one test's changes would reach the
        // next unless they were set again here.
        vector_options::s_beam_width_min = 1.0f;
        vector_options::s_beam_width_max = 1.0f;
        vector_options::s_beam_dot_size = 1.0f;
        vector_options::s_beam_intensity_weight = 0.0f;
        vector_options::s_flicker = 0.0f;
    }

    vector_device &vector() { return m_rig.rig().device<vector_device>("vector"); }
    screen_device &screen() { return m_rig.screen(); }
    // the container's items after one update, copied out
    struct item
    {
        u8 type;
        u32 flags;
        render_texture *texture;
        render_color color;
        render_bounds bounds;
        float width;
    };
    std::vector<item> update()
    {
        // The items go to the screen's container, so this bitmap only fills the parameter.
        bitmap_rgb32 unused(1, 1);
        EXPECT_EQ(vector().screen_update(screen(), unused, unused.cliprect()), 0u);
        // The values are copied out because the next update empties the container.
        std::vector<item> items;
        for (auto const *i = screen().container().items().first(); i; i = i->next())
            items.push_back({i->type(), i->flags(), i->texture(), i->color(), i->bounds(), i->width()});
        return items;
    }

    screen_machine m_rig;
    std::string m_log;
};

TEST_F(VectorTest, BackgroundAndStrokes)
{
    EXPECT_STREQ(VECTOR.shortname(), "vector_device");
    EXPECT_STREQ(VECTOR.fullname(), "VECTOR");
    EXPECT_STREQ(VECTOR.source(), "devices/video/vector");

    // Positions are in 1/65536 pixel, hence the shifts. All three points share one spot, so the
    // last stroke has no length.
    vector().add_point(100 << 16, 50 << 16, rgb_t(0x12, 0x34, 0x56), 300); // stored as 255
    vector().add_point(100 << 16, 50 << 16, rgb_t(0, 0, 0xff), -5);        // 0: moves only
    vector().add_point(100 << 16, 50 << 16, rgb_t(0xff, 0, 0), 128);       // a dot
    EXPECT_EQ(vector().point(0).intensity, 255);
    EXPECT_EQ(vector().point(1).intensity, 0);
    // The stored 0 does not count towards the range: the lowest is 128, from the third point.
    EXPECT_EQ(vector().lowest_intensity(), 128);
    EXPECT_EQ(vector().highest_intensity(), 255);

    vector_options::s_beam_dot_size = 2.5f;
    auto const items = update();
    // One background quad and two strokes; the point of intensity 0 adds no item.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].type, render_container::CONTAINER_ITEM_QUAD);
    EXPECT_EQ(items[0].flags, 0x40100u);
    EXPECT_EQ(items[0].texture, nullptr);
    EXPECT_FLOAT_EQ(items[0].color.a, 1.0f);
    EXPECT_FLOAT_EQ(items[0].color.r, 0.0f);
    EXPECT_FLOAT_EQ(items[0].bounds.x1, 1.0f);
    EXPECT_FLOAT_EQ(items[0].bounds.y1, 1.0f);

    // The first stroke from (0 - xoffs) * xscale; the visible area is 380 x 280 from (10, 20),
    // and its offsets are whole pixels taken from positions in 1/65536 pixels.
    float const xscale = 1.0f / float(380 << 16), yscale = 1.0f / float(280 << 16);
    auto const &first = items[1];
    EXPECT_EQ(first.type, render_container::CONTAINER_ITEM_LINE);
    EXPECT_EQ(first.flags, 0x21300u);
    EXPECT_FLOAT_EQ(first.bounds.x0, -10.0f * xscale);
    EXPECT_FLOAT_EQ(first.bounds.y0, -20.0f * yscale);
    EXPECT_FLOAT_EQ(first.bounds.x1, float((100 << 16) - 10) * xscale);
    EXPECT_FLOAT_EQ(first.bounds.y1, float((50 << 16) - 20) * yscale);
    EXPECT_FLOAT_EQ(first.color.a, 1.0f);
    EXPECT_FLOAT_EQ(first.color.r, float(0x12) / 255.0f);
    // Intensities differ but min = max = 1: the curve gives 1, and the dot is 2.5 times that.
    EXPECT_FLOAT_EQ(first.width, 1.0f / 512);
    EXPECT_FLOAT_EQ(items[2].width, 2.5f / 512);
    // The intensity goes into alpha: 128 of 255 here, and a full 1.0 for the first stroke, whose
    // 300 was cut to 255.
    EXPECT_FLOAT_EQ(items[2].color.a, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(items[2].bounds.x0, items[2].bounds.x1);

    // An update empties the container first.
    EXPECT_EQ(update().size(), 3u);
    // With no points left, the background quad alone is still drawn.
    vector().clear_list();
    EXPECT_EQ(update().size(), 1u);
}

TEST_F(VectorTest, WidthsFollowTheCurve)
{
    // A positive weight pulls the middle of the curve down, a negative one pushes it up, and 0
    // returns the value unchanged.
    EXPECT_FLOAT_EQ(vector_device::normalized_sigmoid(0.5f, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(vector_device::normalized_sigmoid(0.5f, -0.5f), 0.75f);
    EXPECT_FLOAT_EQ(vector_device::normalized_sigmoid(0.3f, 0.0f), 0.3f);

    // All at one intensity: the minimum width whatever the weight.
    vector_options::s_beam_width_min = 1.0f;
    vector_options::s_beam_width_max = 3.0f;
    vector_options::s_beam_intensity_weight = 0.7f;
    // Two points at 128 make the lowest and the highest intensity equal, so there is no spread to
    // turn into widths and the maximum of 3 never shows.
    vector().add_point(1 << 16, 1 << 16, rgb_t(0xff, 0xff, 0xff), 128);
    vector().add_point(2 << 16, 1 << 16, rgb_t(0xff, 0xff, 0xff), 128);
    auto const same = update();
    ASSERT_EQ(same.size(), 3u);
    for (std::size_t i = 1; i < same.size(); ++i)
        EXPECT_FLOAT_EQ(same[i].width, 1.0f / 512);

    // 64 and 255 seen, weight 0, widths 1 to 3: 255 gets 3/512, 0 is not drawn.
    vector_options::s_beam_intensity_weight = 0.0f;
    vector().clear_list();
    vector().add_point(3 << 16, 1 << 16, rgb_t(0xff, 0xff, 0xff), 64);
    vector().add_point(4 << 16, 1 << 16, rgb_t(0xff, 0xff, 0xff), 255);
    vector().add_point(5 << 16, 1 << 16, rgb_t(0xff, 0xff, 0xff), 0);
    auto const items = update();
    ASSERT_EQ(items.size(), 3u);
    // The width goes by the intensity over 255, not by its place between the lowest and the
    // highest seen: 64 / 255 * 2 + 1 is about 1.502, although 64 is the lowest.
    EXPECT_FLOAT_EQ(items[1].width, (64.0f / 255.0f * 2.0f + 1.0f) / 512);
    EXPECT_FLOAT_EQ(items[2].width, 3.0f / 512);
}

TEST_F(VectorTest, OverflowKeepsTheCountAndWarns)
{
    // Fills the list to its highest count, 19999, one less than the number of slots, with no
    // warning yet.
    for (int i = 0; i < VECTOR_MAX_POINTS - 1; ++i)
        vector().add_point(i, i, rgb_t(1, 2, 3), 10);
    EXPECT_EQ(vector().point_count(), 19999);
    EXPECT_EQ(m_log, "");
    // Both points land in the last slot without raising the count, so the second overwrites the
    // first, and each logs a warning of its own.
    vector().add_point(7, 7, rgb_t(1, 2, 3), 10);
    vector().add_point(8, 8, rgb_t(1, 2, 3), 10);
    EXPECT_EQ(vector().point_count(), 19999);
    EXPECT_EQ(vector().point(19999).x, 8); // the uncounted last slot
    EXPECT_EQ(m_log, "[:vector] *** Warning! Vector list overflow!\n[:vector] *** Warning! Vector list overflow!\n");
    // One background quad and the counted points; the point in slot 19999 is not drawn.
    EXPECT_EQ(update().size(), 1u + 19999u);
}

TEST_F(VectorTest, FlickerDimsByTheMachinesRandomByte)
{
    // The generator's output is its state with the halves swapped, so one output gives the next.
    running_machine &machine = m_rig.machine();
    // Undoes the swap to get the state, steps it and swaps again, so an output seen here foretells
    // the one that add_point will draw.
    auto next_of = [](u32 out)
    {
        u32 const seed = (out >> 16) | (out << 16);
        u32 const next = 1664525 * seed + 1013904223;
        return (next >> 16) | (next << 16);
    };
    // Draws until the coming output ends in the byte 255. The condition only predicts that output
    // and must not consume it, as add_point has to be the one to get it.
    u32 last = machine.rand();
    while ((next_of(last) & 255) != 255)
        last = machine.rand();
    vector_options::s_flicker = 1.0f;
    vector().add_point(0, 0, rgb_t(1, 1, 1), 200);
    // With flicker 1 and the byte 255 the whole intensity is taken off: 200 - 255 / 255 * 200 = 0.
    EXPECT_EQ(vector().point(0).intensity, 0);
    EXPECT_EQ(vector().highest_intensity(), 200); // the bounds take the value before flicker

    // Any other byte r: intensity - trunc(r / 255 * intensity).
    u32 const byte = next_of(next_of(last)) & 255;
    vector().add_point(0, 0, rgb_t(1, 1, 1), 200);
    // The cut to int drops the fraction: a byte of 128 gives 100.39, so 100 is taken off and 100
    // stays.
    float const r = float(byte) / 255.0f;
    EXPECT_EQ(vector().point(1).intensity, 200 - int(r * 200.0f));
}

} // namespace
