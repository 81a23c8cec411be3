// How large a target draws its picture: the minimum size of the current view's screens and the
// visible area each scale mode gives on a surface.
#include "emu/render/render.h"

#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/screen.h"

#include "tests/support/screensystems.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{

using zelk::test::screen_machine;
using zelk::test::screen_system;

struct option
{
    char const *name;
    char const *value;
};

screen_machine::settings unstarted(std::vector<option> options, game_driver const *system = nullptr)
{
    screen_machine::settings how;
    how.start = false;
    how.system = system;
    how.options = [options = std::move(options)](emu_options &o)
    {
        for (auto const &[name, value] : options)
            o.set_value(name, value, OPTION_PRIORITY_CMDLINE);
    };
    return how;
}

std::pair<s32, s32> minimum_size(render_target const &target)
{
    s32 w = -1, h = -1;
    target.compute_minimum_size(w, h);
    return {w, h};
}

float const nan = std::numeric_limits<float>::quiet_NaN();

// Every scale mode on the 320 x 240 (4:3) screen's own view. Integer modes step in whole
// multiples of the minimum size; a tie goes to the later, larger candidate.
TEST(RenderTargetSize, VisibleAreaPerScaleMode)
{
    std::vector<option> const integer{{"unevenstretch", "0"}};
    struct
    {
        std::vector<option> options;
        s32 tw, th;
        float aspect;
        int orientation;
        s32 vw, vh;
    } const cases[] = {
        // Free stretch: the surface itself, or the view's aspect inside it.
        {{{"keepaspect", "0"}}, 1024, 768, 1.0f, ROT0, 1024, 768},
        {{{"keepaspect", "0"}}, 333, 777, 1.0f, ROT90, 333, 777},
        {{}, 1000, 500, 1.0f, ROT0, 667, 500},
        {{}, 1000, 1000, 1.0f, ROT0, 1000, 750},
        {{}, 1000, 1000, 1.0f, ROT90, 750, 1000},
        {{}, 1000, 1000, 2.0f, ROT0, 667, 1000},
        {{}, 0, 0, nan, ROT0, 1, 1},
        {{}, -5, 10, 0.0f, ROT0, 1, 1},
        // Whole multiples.
        {integer, 1920, 1080, 1.0f, ROT0, 1280, 960},
        {{{"unevenstretch", "0"}, {"intoverscan", "1"}}, 1920, 1080, 1.0f, ROT0, 1600, 1200},
        {{{"unevenstretch", "0"}, {"keepaspect", "0"}}, 1920, 1080, 1.0f, ROT0, 1920, 960},
        {{{"unevenstretch", "0"}, {"intscalex", "2"}, {"intscaley", "2"}}, 1920, 1080, 1.0f, ROT0, 640, 480},
        {{{"unevenstretch", "0"}, {"intscalex", "3"}, {"keepaspect", "0"}}, 1920, 1080, 1.0f, ROT0, 960, 960},
        {integer, 0, 0, nan, ROT0, 320, 240},
        {integer, 100, 100, 1.0f, ROT0, 320, 240},
        // X free, Y whole (and the reverse).
        {{{"unevenstretchx", "1"}, {"keepaspect", "0"}}, 1000, 1000, 1.0f, ROT0, 1000, 960},
        {{{"unevenstretchx", "1"}}, 1000, 1000, 1.0f, ROT0, 960, 720},
        {{{"unevenstretchy", "1"}, {"keepaspect", "0"}}, 1000, 1000, 1.0f, ROT0, 960, 1000},
        // Automatic: X free for a picture the right way up, Y free for a turned one.
        {{{"autostretchxy", "1"}, {"keepaspect", "0"}}, 1000, 1000, 1.0f, ROT0, 1000, 960},
        {{{"autostretchxy", "1"}, {"keepaspect", "0"}}, 1000, 1000, 1.0f, ROT90, 960, 1000},
    };
    int row = 0;
    for (auto const &c : cases)
    {
        screen_machine rig(screen_system::DUAL, unstarted(c.options));
        render_target const &target = *rig.render().target_alloc();
        s32 vw = -1, vh = -1;
        target.compute_visible_area(c.tw, c.th, c.aspect, c.orientation, vw, vh);
        EXPECT_EQ(vw, c.vw) << "row " << row;
        EXPECT_EQ(vh, c.vh) << "row " << row;
        ++row;
    }
}

// One surface pixel per screen pixel: the visible area, turned when the target and the screen
// together swap the axes; a vector screen counts as 640 x 480.
TEST(RenderTargetSize, MinimumSizeFollowsScreensAndOrientation)
{
    struct
    {
        game_driver const *system;
        std::vector<option> options;
        s32 w, h;
    } const cases[] = {
        {&driver_rigplain, {}, 320, 240},
        {&driver_rigplain, {{"ror", "1"}}, 240, 320},
        {&driver_rigplain, {{"flipx", "1"}, {"flipy", "1"}}, 320, 240},
        {&driver_rigrot270, {}, 240, 320},
        {&driver_rigrot270, {{"rotate", "0"}}, 320, 240},
    };
    for (auto const &c : cases)
    {
        screen_machine rig(screen_system::DUAL, unstarted(c.options, c.system));
        render_target const &target = *rig.render().target_alloc();
        EXPECT_EQ(minimum_size(target), std::make_pair(c.w, c.h)) << c.system->name;
    }

    screen_machine rig(screen_system::DUAL);
    render_target &target = *rig.render().target_alloc();
    rig.screen().configure(400, 300, rectangle(8, 263, 16, 239), rig.screen().frame_period());
    EXPECT_EQ(minimum_size(target), std::make_pair(256, 224));
    rig.screen().set_type(SCREEN_TYPE_VECTOR);
    EXPECT_EQ(minimum_size(target), std::make_pair(640, 480));

    // The second screen's view measures the second screen.
    rig.screen().set_type(SCREEN_TYPE_RASTER);
    rig.screen("screen2").configure(400, 300, rectangle(0, 99, 0, 49), rig.screen().frame_period());
    target.set_view(1);
    EXPECT_EQ(minimum_size(target), std::make_pair(100, 50));
}

// An item's box from a callback (scripts later): an axis without extent, or not finite, is left
// out; a tiny extent saturates rather than overflowing the conversion.
TEST(RenderTargetSize, MinimumSizeOfOddItemBounds)
{
    float const inf = std::numeric_limits<float>::infinity();
    struct
    {
        render_bounds bounds;
        s32 w, h;
    } const cases[] = {
        {{0.25f, 0.0f, 0.75f, 0.5f}, 640, 480},
        {{0.75f, 0.5f, 0.25f, 0.0f}, 640, 480},
        {{0.5f, 0.0f, 0.5f, 1.0f}, 1, 240},
        {{0.0f, 0.0f, 0.0f, 0.0f}, 1, 1},
        {{nan, 0.0f, 1.0f, nan}, 1, 1},
        {{0.0f, -inf, inf, 1.0f}, 1, 1},
        {{0.0f, 0.0f, 1e-30f, 1.0f}, INT_MAX, 240},
        {{0.0f, 0.0f, 4.0f, 2.0f}, 80, 120},
    };
    screen_machine rig(screen_system::DUAL, unstarted({}));
    render_target &target = *rig.render().target_alloc();
    layout_view_item &item = target.current_view()->items().front();
    for (auto const &c : cases)
    {
        render_bounds const b = c.bounds;
        item.set_bounds_callback(delegate<render_bounds()>([b] { return b; }));
        EXPECT_EQ(minimum_size(target), std::make_pair(c.w, c.h)) << b.x0 << "," << b.y0 << "," << b.x1 << "," << b.y1;
    }
}

// A view without screens, a target without views, and a machine on its way out.
TEST(RenderTargetSize, NoScreensNoViewsAndTheExitPhase)
{
    {
        screen_machine rig(screen_system::DUAL, unstarted({}));
        render_target &target = *rig.render().target_alloc();
        layout_view &view = *target.current_view();
        view.items().clear();
        view.recompute(view.default_mask(), false);
        EXPECT_EQ(minimum_size(target), std::make_pair(640, 480));
    }

    // No layout at all: the given one only, and none given.
    screen_machine rig(screen_system::NONE, unstarted({{"unevenstretch", "0"}}));
    render_target &target = *rig.render().target_alloc(nullptr, TARGET_SINGLE_FILE);
    ASSERT_EQ(target.current_view(), nullptr);
    auto const missing = [](auto &&call)
    {
        try
        {
            call();
        }
        catch (emu_fatalerror const &error)
        {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    s32 w = 0, h = 0;
    EXPECT_EQ(missing([&] { target.compute_minimum_size(w, h); }), "Mandatory artwork is missing");
    EXPECT_EQ(missing([&] { target.compute_visible_area(800, 600, 1.0f, ROT0, w, h); }),
              "Mandatory artwork is missing");
    render_target &stretched = *rig.render().target_alloc(nullptr, TARGET_HIDDEN | TARGET_SINGLE_FILE);
    EXPECT_EQ(missing([&] { stretched.compute_visible_area(800, 600, 1.0f, ROT0, w, h); }),
              "Mandatory artwork is missing")
        << "every mode needs a view";

    rig.rig().set_phase(machine_phase::EXIT);
    EXPECT_EQ(minimum_size(target), std::make_pair(640, 480));
}

} // namespace
