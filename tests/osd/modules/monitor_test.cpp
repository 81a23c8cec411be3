/*
 * Tests how display monitors are found, described and chosen for a window. The aspect tests call
 * the parser directly, the MonitorBase tests run the shared module logic on the made-up monitors
 * of test_monitor_module, and the SDL tests run the real provider, first on SDL's dummy driver and
 * then on an X server. Monitors can be looked up only between a successful init and exit, so the
 * tests call init first except where they check what happens outside that span. SDL video is
 * counted by reference, and the SDL tests check that the count returns to zero.
 */
#include "osd/modules/monitor_module.h"

#include "osd/modules/moduledefs.h"
#include "osd/modules/osdopts.h"
#include "lib/osdcore/sdlvideo.h"

#include "emu/emuopts.h"
#include "tests/support/outputcapture.h"
#include "tests/support/testmonitor.h"
#include "tests/support/testsupport.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{

using zelk::test::test_monitor_module;

constexpr char const *kMessage = "Illegal aspect ratio value = ";

// One call of get_aspect: value decides unless it is "auto", in which case default_value is parsed
// in its place, so 5:4 with "auto" gives 1.25. A ratio of 0 stands for no usable ratio.
struct aspect_case
{
    char const *default_value;
    char const *value;
    float ratio;
    char const *reported; // the text named by the message, or null for silence
};

TEST(MonitorGetAspect, ParsesRatiosAndRefusesWhatGivesNoFinitePositiveRatio)
{
    // A non-zero ratio does not imply silence: "4" yields 4 and "16:" yields 16, yet both are
    // reported, because the second number is missing. Blanks before a number are skipped, as " 4:
    // 3" shows.
    aspect_case const cases[] = {
        {"auto", "auto", 0.0f, nullptr},
        {"16:9", "auto", 16.0f / 9.0f, nullptr},
        {"auto", "4:3", 4.0f / 3.0f, nullptr},
        {"16:9", "16:10", 1.6f, nullptr},
        {"auto", " 4: 3", 4.0f / 3.0f, nullptr},
        {"auto", "4", 4.0f, "4"},
        {"auto", "16:", 16.0f, "16:"},
        {"auto", "abc", 0.0f, "abc"},
        {"auto", ":9", 0.0f, ":9"},
        {"auto", "", 0.0f, ""},
        {"auto", "4:0", 0.0f, "4:0"},
        {"auto", "0:0", 0.0f, "0:0"},
        {"auto", "0:5", 0.0f, "0:5"},
        {"auto", "-4:3", 0.0f, "-4:3"},
        {"auto", "4:-3", 4.0f, "4:-3"}, // read as far as "4"
        {"auto", "99999999999:1", 0.0f, "99999999999:1"},
        {"auto", "1:99999999999", 1.0f, "1:99999999999"},
        {"5:4", "auto", 1.25f, nullptr},
        {"4:0", "auto", 0.0f, "4:0"},
        {nullptr, nullptr, 0.0f, nullptr},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(std::string(c.default_value ? c.default_value : "(null)") + " / " +
                     (c.value ? c.value : "(null)"));
        {
            // The inner braces end this capture before the next one starts, so the reporting call
            // and the silent one are judged apart.
            zelk::test::output_capture output;
            EXPECT_FLOAT_EQ(monitor_module::get_aspect(c.default_value, c.value, 1), c.ratio);
            EXPECT_EQ(output.errors(), c.reported ? std::string(kMessage) + c.reported + "\n" : "");
        }
        zelk::test::output_capture quiet;
        EXPECT_FLOAT_EQ(monitor_module::get_aspect(c.default_value, c.value, 0), c.ratio);
        EXPECT_EQ(quiet.errors(), "");
    }
}

// The number is far beyond what a float can hold, so the ratio is 0, and the message must still
// carry the whole text instead of a cut one.
TEST(MonitorGetAspect, LongDigitRunsStayBounded)
{
    zelk::test::output_capture output;
    std::string const digits(65536, '7');
    EXPECT_EQ(monitor_module::get_aspect("auto", (digits + ":1").c_str(), 1), 0.0f);
    EXPECT_EQ(output.errors(), kMessage + digits + ":1\n");
}

class MonitorBase : public ::testing::Test
{
protected:
    void set(char const *name, char const *value) { options.set_value(name, value, OPTION_PRIORITY_CMDLINE); }
    std::string picked(int index) { return module.pick_monitor(options, index)->devicename(); }

    osd_options options;
    test_monitor_module module;
};

TEST_F(MonitorBase, QueriesAnswerNothingUntilInitialisedAndAfterExit)
{
    EXPECT_EQ(module.monitor_from_handle(100), nullptr);
    EXPECT_EQ(module.monitor_from_rect({0, 0, 10, 10}), nullptr);
    module.init_result = 7;
    EXPECT_EQ(module.init(options), 7);
    EXPECT_FALSE(module.initialized());
    EXPECT_EQ(module.monitor_from_handle(100), nullptr);

    module.init_result = 0;
    EXPECT_EQ(module.init(options), 0);
    EXPECT_EQ(module.init(options), 0); // the second is ignored
    // Counts the init that returned 7 and the first one that returned 0; the repeated init on a
    // started module does not reach the counter.
    EXPECT_EQ(module.init_calls, 2);
    ASSERT_EQ(module.monitors().size(), 3u);
    EXPECT_EQ(module.monitor_from_handle(101), module.monitors()[1]);
    EXPECT_EQ(module.monitor_from_handle(1), nullptr);

    // A weak pointer does not keep the record alive, so its expiry after exit proves that the last
    // owner has let go.
    std::weak_ptr<osd_monitor_info> const held = module.monitors()[0];
    module.exit();
    EXPECT_TRUE(module.monitors().empty());
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(module.monitor_from_handle(100), nullptr);
    // A later init discovers afresh.
    module.specs.resize(1);
    EXPECT_EQ(module.init(options), 0);
    EXPECT_EQ(module.monitors().size(), 1u);
}

TEST_F(MonitorBase, VerboseListNamesEveryMonitorWithUnknownAndPrimary)
{
    zelk::test::output_capture output;
    module.init(options);
    EXPECT_EQ(output.verbose(), "Video: Monitor 100 = \"first\" (primary)\n"
                                "Video: Monitor 101 = \"second\" \n"
                                "Video: Monitor 102 = \"UNKNOWN\" \n");
    EXPECT_EQ(module.monitors()[2]->name(), "");
    EXPECT_FLOAT_EQ(module.monitors()[0]->aspect(), 16.0f / 9.0f);
    EXPECT_FLOAT_EQ(module.monitors()[1]->aspect(), 1.25f);
    EXPECT_FLOAT_EQ(module.monitors()[2]->aspect(), 1.0f); // 0 x 0: square pixels
    EXPECT_EQ(module.monitors()[0]->work_area(), (osd_rect{0, 0, 1920, 1040}));
}

// A name in screen holds for all four windows, and one in screen0 or screen1 for that window
// alone; a name that matches no monitor falls back to position. By position the index wraps around
// the three monitors, so window 3 gets 3 % 3 = 0, the first.
TEST_F(MonitorBase, PickMonitorByScreenOptionsElseByPosition)
{
    struct pick_case
    {
        char const *screen;
        char const *screen0;
        char const *screen1;
        char const *expected[4];
    };
    pick_case const cases[] = {
        {"auto", "auto", "auto", {"first", "second", "UNKNOWN", "first"}},
        {"second", "auto", "auto", {"second", "second", "second", "second"}},
        {"auto", "Second", "auto", {"first", "second", "UNKNOWN", "first"}}, // case counts
        {"auto", "nosuch", "first", {"first", "first", "UNKNOWN", "first"}},
        {"UNKNOWN", "auto", "auto", {"UNKNOWN", "UNKNOWN", "UNKNOWN", "UNKNOWN"}},
        {"", "auto", "second", {"first", "second", "UNKNOWN", "first"}},
    };
    // One init serves all rows, since the screen options are read at each pick and not stored when
    // the module starts.
    module.init(options);
    for (auto const &c : cases)
    {
        SCOPED_TRACE(std::string(c.screen) + "/" + c.screen0 + "/" + c.screen1);
        set("screen", c.screen);
        set("screen0", c.screen0);
        set("screen1", c.screen1);
        zelk::test::output_capture output;
        for (int index = 0; index < 4; ++index)
            EXPECT_EQ(picked(index), c.expected[index]) << "window " << index;
        EXPECT_EQ(output.errors() + output.warnings(), "");
    }
    // Indexes beyond the per-screen options wrap as well.
    EXPECT_EQ(picked(4), "second");
}

TEST_F(MonitorBase, PickMonitorStoresTheAspectIntoTheSharedRecord)
{
    module.init(options);
    // Held from before the picks: seeing 4:3 through it shows that pick_monitor changes the
    // module's record and not a copy.
    auto const first = module.monitors()[0];
    EXPECT_FLOAT_EQ(module.pick_monitor(options, 0)->aspect(), 16.0f / 9.0f); // all "auto"

    set("aspect", "4:3");
    module.pick_monitor(options, 0);
    EXPECT_FLOAT_EQ(first->aspect(), 4.0f / 3.0f);
    set("aspect1", "16:10");
    // aspect1 wins over the general aspect, which is still 4:3 here.
    EXPECT_FLOAT_EQ(module.pick_monitor(options, 1)->aspect(), 1.6f);

    // An unusable value is reported and leaves the record alone.
    set("aspect0", "4:0");
    zelk::test::output_capture output;
    // 4:0 parses to 0, which is not stored, so the record keeps the 4:3 from the earlier pick.
    EXPECT_FLOAT_EQ(module.pick_monitor(options, 0)->aspect(), 4.0f / 3.0f);
    EXPECT_EQ(output.errors(), "Illegal aspect ratio value = 4:0\n");
}

TEST_F(MonitorBase, NoMonitorPicksNothing)
{
    module.specs.clear();
    module.init(options);
    EXPECT_EQ(module.pick_monitor(options, 0), nullptr);
    EXPECT_EQ(module.monitor_from_rect({0, 0, 100, 100}), nullptr);
}

// The centre is the corner plus half the size: 1800 + 640 / 2 = 2120 falls on the second monitor,
// 1500 + 800 / 2 = 1900 on the first, whose columns end at 1919. The row near the integer limit
// has its centre at about 3221224823, which a 32-bit int cannot hold, so adding in that type would
// overflow. A negative width works the same way: 3840 - 1920 = 1920.
TEST_F(MonitorBase, RectanglesGoToTheMonitorHoldingTheirCentreElseTheNearest)
{
    module.init(options);
    struct rect_case
    {
        osd_rect rect;
        char const *expected;
    };
    rect_case const cases[] = {
        {{0, 0, 640, 480}, "first"},
        {{1800, 20, 640, 480}, "second"},                             // centre at 2120
        {{1500, 20, 800, 480}, "first"},                              // centre at 1900
        {{1919, 0, 2, 2}, "second"},                                  // centre on the second's first column
        {{-5000, -5000, 10, 10}, "first"},                            // beyond the top-left: nearest
        {{3000, 2000, 10, 10}, "second"},                             // below the second
        {{3300, 0, 0, 0}, "UNKNOWN"},                                 // nearest to the point-sized monitor
        {{2147483000, 2147483000, 2147483647, 2147483647}, "second"}, // no overflow
        {{1920 * 2, 0, -1920 * 2, 100}, "second"},                    // a negative size moves the centre back
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rect.left) + "," + std::to_string(c.rect.top));
        ASSERT_NE(module.monitor_from_rect(c.rect), nullptr);
        EXPECT_STREQ(module.monitor_from_rect(c.rect)->devicename(), c.expected);
    }
}

// The SDL provider on SDL's dummy driver, which shows one 1024 x 768 display.
class SdlMonitor : public ::testing::Test
{
protected:
    // Ownership stays in m_owned, and module is a borrowed view of the same object through its
    // base interface. Headless mode is set before a test calls init, because the driver is chosen
    // when SDL video starts.
    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        m_owned = MONITOR_SDL();
        module = dynamic_cast<monitor_module_base *>(m_owned.get());
        ASSERT_NE(module, nullptr);
        osd::sdl_video_set_headless(true);
    }
    void TearDown() override
    {
        // The module goes first, while headless mode is still as the test left it; only then is
        // the mode put back for other tests. The count check catches a test that leaves SDL video
        // held.
        m_owned.reset();
        osd::sdl_video_set_headless(false);
        EXPECT_EQ(osd::sdl_video_references(), 0);
    }

    osd_options options;
    monitor_module_base *module = nullptr;

private:
    std::unique_ptr<osd_module> m_owned;
};

TEST_F(SdlMonitor, IsTheOnlyAndSoTheAutomaticProvider)
{
    osd_module_manager manager;
    {
        zelk::test::output_capture output;
        manager.register_module(MONITOR_SDL);
    }
    osd_module *const selected = manager.select_module_options(options, "monitorprovider");
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->name(), "sdl");
    EXPECT_TRUE(manager.type_has_name("monitorprovider", "sdl"));
}

TEST_F(SdlMonitor, HeadlessDiscoversTheDummyDisplayWhateverTheEnvironmentAsks)
{
    // Init would fail if this driver name were honoured, as the failed-start test below relies on,
    // so a good init shows that headless mode overrides it.
    zelk::test::scoped_env const driver("SDL_VIDEODRIVER", "nosuch");
    zelk::test::output_capture output;
    ASSERT_EQ(module->init(options), 0) << osd::sdl_video_error();
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
    EXPECT_EQ(osd::sdl_video_references(), 1);
    ASSERT_EQ(module->monitors().size(), 1u);
    osd_monitor_info const &monitor = *module->monitors()[0];
    EXPECT_EQ(monitor.handle(), 0u);
    EXPECT_TRUE(monitor.is_primary());
    EXPECT_EQ(monitor.bounds(), (osd_rect{0, 0, 1024, 768}));
    EXPECT_EQ(monitor.work_area(), (osd_rect{0, 0, 1024, 768}));
    EXPECT_FLOAT_EQ(monitor.aspect(), 4.0f / 3.0f);
    EXPECT_EQ(monitor.name(), SDL_GetDisplayName(0));
    EXPECT_EQ(output.verbose(), std::string("Video: Monitor 0 = \"") + monitor.devicename() + "\" (primary)\n");

    EXPECT_EQ(module->monitor_from_handle(0), module->monitors()[0]);
    EXPECT_EQ(module->monitor_from_handle(1), nullptr);
    EXPECT_EQ(module->monitor_from_rect({5000, 5000, 10, 10}), module->monitors()[0]);

    // A second init takes no second reference; exit gives the one back.
    EXPECT_EQ(module->init(options), 0);
    EXPECT_EQ(osd::sdl_video_references(), 1);
    module->exit();
    EXPECT_EQ(osd::sdl_video_references(), 0);
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
}

TEST_F(SdlMonitor, WindowsAreAnsweredByTheirDisplay)
{
    ASSERT_EQ(module->init(options), 0);
    EXPECT_EQ(module->monitor_from_window(nullptr), nullptr);
    SDL_Window *const window = SDL_CreateWindow("probe", 10, 10, 64, 48, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    EXPECT_EQ(module->monitor_from_window(window), module->monitors()[0]);
    // The window goes before exit, which gives back the last reference and shuts down the SDL
    // video system the window belongs to.
    SDL_DestroyWindow(window);
    module->exit();
}

TEST_F(SdlMonitor, AFailedStartLeavesNoMonitorsNoReferenceAndNoMessage)
{
    // Undoes the fixture's headless mode so that the environment's unknown driver name is the one
    // SDL is asked for.
    osd::sdl_video_set_headless(false);
    zelk::test::scoped_env const driver("SDL_VIDEODRIVER", "nosuch");
    zelk::test::output_capture output;
    EXPECT_NE(module->init(options), 0);
    EXPECT_FALSE(module->initialized());
    EXPECT_EQ(osd::sdl_video_references(), 0);
    // A failed init prints nothing, so the reason has to be fetched from here.
    EXPECT_STRNE(osd::sdl_video_error(), "");
    EXPECT_EQ(module->monitor_from_handle(0), nullptr);
    EXPECT_EQ(module->pick_monitor(options, 0), nullptr);
    EXPECT_EQ(output.errors() + output.warnings() + output.verbose(), "");
}

// The same provider on a real X server, judged by xdpyinfo.
class SdlMonitorX11 : public zelk::test::XvfbTest
{
};

TEST_F(SdlMonitorX11, MatchesTheServersScreen)
{
    ZELK_REQUIRE_TOOL("xdpyinfo");
    zelk::test::command_result const info = zelk::test::run_command("xdpyinfo");
    // "  dimensions:    1024x768 pixels (...)"
    std::size_t const at = info.out.find("dimensions:");
    ASSERT_NE(at, std::string::npos) << info.out;
    int width = 0, height = 0;
    // A blank in the format matches a run of any length, so the column padding does not matter; 2
    // is the number of values converted.
    ASSERT_EQ(std::sscanf(info.out.c_str() + at, "dimensions: %dx%d pixels", &width, &height), 2) << info.out;

    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Must be in place before init, which picks the driver; headless mode is turned off next, as
    // it would override this setting.
    zelk::test::scoped_env const driver("SDL_VIDEODRIVER", "x11");
    osd::sdl_video_set_headless(false);
    std::unique_ptr<osd_module> const owned = MONITOR_SDL();
    auto *const module = dynamic_cast<monitor_module_base *>(owned.get());
    ASSERT_NE(module, nullptr);
    osd_options const options;
    zelk::test::output_capture output;
    ASSERT_EQ(module->init(options), 0) << osd::sdl_video_error();
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    ASSERT_EQ(module->monitors().size(), 1u);
    EXPECT_EQ(module->monitors()[0]->bounds(), (osd_rect{0, 0, width, height}));
    EXPECT_FLOAT_EQ(module->monitors()[0]->aspect(), float(width) / float(height));
    EXPECT_NE(output.verbose().find("(primary)\n"), std::string::npos) << output.verbose();
    module->exit();
    EXPECT_EQ(osd::sdl_video_references(), 0);
}

} // namespace
