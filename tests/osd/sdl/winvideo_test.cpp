/*
 * Checks how window and video options turn into the settings that the host windows start with. One
 * test calls get_resolution() directly on text, and the others fill a windows_options set, run
 * extract_video_config() and read back the shared config and the per-window array. An
 * output_capture made before the call collects the messages, so that values and exact message text
 * can be compared together. Within a test the options and results persist, and several tests
 * extract repeatedly to show that a later extraction replaces what an earlier one left.
 */
#include "osd/sdl/winvideo.h"

#include "osd/sdl/winopts.h"

#include "emu/emuopts.h"
#include "lib/util/options.h"
#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

using zelk::test::output_capture;

// One call of get_resolution() and its outcome. default_data is the general value and applies when
// data is "auto": "800x600" with "auto" gives 800 x 600, but with "1024x768@75" it gives 1024 x
// 768 at 75.
struct resolution_case
{
    char const *default_data;
    char const *data;
    osd_window_config expected; // aspect, width, height, depth, refresh
    // Null and "" differ here: null expects silence, while "" expects a message that ends right
    // after the equals sign.
    char const *size_message;   // the text named by each message, or null for none
    char const *refresh_message;
};

TEST(VideoResolution, ReadsSizesDepthAndRefreshWithBoundedNumbers)
{
    // A number far too long for an int. Its message must repeat the whole text, so a formatter
    // that cut it off would fail the comparison.
    std::string const digits(65536, '9');
    // The parts fail separately. "1024x" keeps the width and reports the size, "1024x768@" keeps
    // the size and reports the refresh rate, and "@60" reports the size yet keeps 60. A depth of
    // -1 reads as 0 without a message. 2147483647, the largest 32-bit int, is accepted;
    // 99999999999 is not.
    resolution_case const cases[] = {
        {"auto", "auto", {0, 0, 0, 0, 0}, nullptr, nullptr},
        {"800x600", "auto", {0, 800, 600, 0, 0}, nullptr, nullptr},
        {"800x600", "1024x768@75", {0, 1024, 768, 0, 75}, nullptr, nullptr},
        {"auto", "1024x768@60", {0, 1024, 768, 0, 60}, nullptr, nullptr},
        {"auto", "800x600x32", {0, 800, 600, 32, 0}, nullptr, nullptr},
        {"auto", " 800x600", {0, 800, 600, 0, 0}, nullptr, nullptr},
        {"auto", "0x0", {0, 0, 0, 0, 0}, nullptr, nullptr},
        {"auto", "1024x768x-1", {0, 1024, 768, 0, 0}, nullptr, nullptr},
        {"auto", "abc", {0, 0, 0, 0, 0}, "abc", nullptr},
        {"auto", "1024x", {0, 1024, 0, 0, 0}, "1024x", nullptr},
        {"auto", "x768", {0, 0, 0, 0, 0}, "x768", nullptr},
        {"auto", "1024x768@", {0, 1024, 768, 0, 0}, nullptr, "1024x768@"},
        {"auto", "1024x768@-60", {0, 1024, 768, 0, 0}, nullptr, "1024x768@-60"},
        {"auto", "@60", {0, 0, 0, 0, 60}, "@60", nullptr},
        {"auto", "-5x600", {0, 0, 0, 0, 0}, "-5x600", nullptr},
        {"auto", "99999999999x600", {0, 0, 0, 0, 0}, "99999999999x600", nullptr},
        {"auto", "2147483647x2147483647", {0, 2147483647, 2147483647, 0, 0}, nullptr, nullptr},
        {"auto", "", {0, 0, 0, 0, 0}, "", nullptr},
        {"auto", digits.c_str(), {0, 0, 0, 0, 0}, digits.c_str(), nullptr},
        {"-1x-1", "auto", {0, 0, 0, 0, 0}, "-1x-1", nullptr},
    };
    for (auto const &c : cases)
    {
        // Cut to 40 characters so that the row of 65,536 digits does not flood a failure report.
        SCOPED_TRACE(std::string(c.default_data) + " / " + std::string(c.data).substr(0, 40));
        // The fields start at 7 rather than 0, so an expected 0 proves that get_resolution() wrote
        // the field, on bad input too.
        osd_window_config config{1.5f, 7, 7, 7, 7};
        output_capture output;
        get_resolution(c.default_data, c.data, config);
        EXPECT_EQ(config.aspect, 1.5f); // untouched
        EXPECT_EQ(config.width, c.expected.width);
        EXPECT_EQ(config.height, c.expected.height);
        EXPECT_EQ(config.depth, c.expected.depth);
        EXPECT_EQ(config.refresh, c.expected.refresh);
        // The whole error text is compared, so a row with two null messages also proves that
        // nothing was printed.
        std::string expected;
        // Tests the pointer, not the text, so that the row with an empty value still expects its
        // message.
        if (c.size_message)
            expected += std::string("Illegal resolution value = ") + c.size_message + "\n";
        if (c.refresh_message)
            expected += std::string("Illegal refresh rate in resolution value = ") + c.refresh_message + "\n";
        EXPECT_EQ(output.errors(), expected);
        EXPECT_EQ(output.warnings(), "");
    }
}

// gtest builds a new fixture for each test, so options start from their defaults; repeated
// extract() calls inside one test write into the same config and windows.
class VideoConfig : public ::testing::Test
{
protected:
    // Setting an option again at the same priority replaces its value, which the table loops rely
    // on.
    void set(char const *name, char const *value) { options.set_value(name, value, OPTION_PRIORITY_CMDLINE); }
    void extract(bool host_debugger = false) { extract_video_config(options, host_debugger, config, windows); }

    windows_options options;
    struct video_config config;
    std::array<osd_window_config, MAX_WINDOWS> windows;
};

TEST_F(VideoConfig, DefaultsGiveDirect3DWithNothingSaid)
{
    output_capture output;
    extract();
    // Counts messages on every captured channel, not just errors and warnings.
    EXPECT_EQ(output.messages().size(), 0u);
    EXPECT_EQ(config.render_mode, VMODE_DIRECT3D);
    EXPECT_EQ(config.is_windowed, 0);
    EXPECT_EQ(config.prescale_level, 1);
    EXPECT_EQ(config.screen_count, 1);
    EXPECT_EQ(config.allow_texture_rect, 1);
    EXPECT_EQ(config.use_glsl, 0);
    EXPECT_EQ(config.glsl_bitmap_shader_count, 0);
    for (auto const &window : windows)
        EXPECT_EQ(window.width + window.height + window.depth + window.refresh, 0);
}

TEST_F(VideoConfig, VideoValuesChooseTheirModes)
{
    struct video_case
    {
        char const *video;
        char const *seconds_to_run;
        int mode;
        char const *warning;
    };
    // Names are matched with their case: "d3d" is known, "D3D" is not. An unknown or empty name
    // gives gdi and a warning that quotes it. "none" is accepted either way but warns when
    // seconds_to_run is 0.
    video_case const cases[] = {
        {"auto", "0", VMODE_DIRECT3D, ""},
        {"d3d", "0", VMODE_DIRECT3D, ""},
        {"gdi", "0", VMODE_GDI, ""},
        {"bgfx", "0", VMODE_BGFX, ""},
        {"opengl", "0", VMODE_OPENGL, ""},
        {"none", "0", VMODE_NONE, "Warning: -video none doesn't make much sense without -seconds_to_run\n"},
        {"none", "5", VMODE_NONE, ""},
        {"D3D", "0", VMODE_GDI, "Invalid video value D3D; reverting to gdi\n"},
        {"soft", "0", VMODE_GDI, "Invalid video value soft; reverting to gdi\n"},
        {"", "0", VMODE_GDI, "Invalid video value ; reverting to gdi\n"},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(std::string(c.video) + " seconds_to_run " + c.seconds_to_run);
        set("video", c.video);
        set("seconds_to_run", c.seconds_to_run);
        // Made anew for each row, so the warnings of one row are not counted in the next.
        output_capture output;
        extract();
        EXPECT_EQ(config.render_mode, c.mode);
        EXPECT_EQ(output.warnings(), c.warning);
    }
}

// The option set itself refuses prescale values outside 1-8; the configuration checks again
// for option sets that do not, such as one that replaced the entry.
void unrange_prescale(core_options &options)
{
    // A plain INTEGER entry without a range, so that 0, 9 or -3 can be stored. The true passed
    // below lets it take the place of the existing prescale entry.
    static options_entry const entry{"prescale", "1", core_options::option_type::INTEGER, "prescale"};
    options.add_entry(entry, true);
}

TEST_F(VideoConfig, PrescaleOutsideOneToEightRevertsToOne)
{
    // Has to come before the first set(): with the original entry an out-of-range value would be
    // refused before the extraction could see it.
    unrange_prescale(options);
    std::pair<char const *, int> const cases[] = {{"0", 1}, {"9", 1}, {"-3", 1}, {"1", 1}, {"8", 8}, {"4", 4}};
    for (auto const &[value, expected] : cases)
    {
        SCOPED_TRACE(value);
        set("prescale", value);
        output_capture output;
        extract();
        EXPECT_EQ(config.prescale_level, expected);
        // A value that comes through unchanged expects no warning: "8" gives 8 and silence, "9"
        // gives 1 and the warning. "1" is silent as well, since it was valid to begin with.
        EXPECT_EQ(output.warnings(), expected == std::atoi(value) ? "" : "Invalid prescale option, reverting to '1'\n");
    }
}

TEST_F(VideoConfig, TheHostDebuggerForcesWindowed)
{
    set("window", "0");
    // The debugger wins over window 0. The next extraction without it gives 0 again, which shows
    // that the forced value is not written back into the options.
    extract(true);
    EXPECT_EQ(config.is_windowed, 1);
    extract(false);
    EXPECT_EQ(config.is_windowed, 0);
    set("window", "1");
    extract(false);
    EXPECT_EQ(config.is_windowed, 1);
}

TEST_F(VideoConfig, ResolutionsPerScreenFallBackToTheGeneralOne)
{
    set("resolution", "800x600");
    set("resolution0", "1024x768@75");
    output_capture output;
    extract();
    EXPECT_EQ(std::make_pair(windows[0].width, windows[0].height), std::make_pair(1024, 768));
    EXPECT_EQ(windows[0].refresh, 75);
    // Window 0 has its own resolution0; the rest have none and take the general 800x600.
    for (int i = 1; i < MAX_WINDOWS; ++i)
        EXPECT_EQ(std::make_pair(windows[i].width, windows[i].height), std::make_pair(800, 600)) << i;
    EXPECT_EQ(output.messages().size(), 0u);
}

TEST_F(VideoConfig, MessagesComeInTheReadingOrder)
{
    unrange_prescale(options);
    set("resolution1", "abc");
    set("resolution3", "1x1@");
    set("video", "soft");
    set("prescale", "0");
    output_capture output;
    extract();
    // Pairs of channel and text keep the order across channels, which errors() and warnings()
    // would lose. Resolutions are read first, by window index, then video, then prescale.
    std::vector<std::pair<osd_output_channel, std::string>> const expected = {
        {OSD_OUTPUT_CHANNEL_ERROR, "Illegal resolution value = abc\n"},
        {OSD_OUTPUT_CHANNEL_ERROR, "Illegal refresh rate in resolution value = 1x1@\n"},
        {OSD_OUTPUT_CHANNEL_WARNING, "Invalid video value soft; reverting to gdi\n"},
        {OSD_OUTPUT_CHANNEL_WARNING, "Invalid prescale option, reverting to '1'\n"},
    };
    EXPECT_EQ(output.messages(), expected);
}

TEST_F(VideoConfig, FlagsAreReadAsBooleans)
{
    // gl_notexturerect is the negated one of these: setting it to 1 must turn allow_texture_rect
    // to 0, while the others map straight to 1.
    for (char const *name : {"waitvsync", "syncrefresh", "triplebuffer", "switchres", "filter", "gl_forcepow2texture",
                             "gl_notexturerect", "gl_vbo", "gl_pbo"})
        set(name, "1");
    set("numscreens", "3");
    extract();
    EXPECT_EQ(config.wait_vsync, 1);
    EXPECT_EQ(config.sync_refresh, 1);
    EXPECT_EQ(config.triple_buffer, 1);
    EXPECT_EQ(config.switch_res, 1);
    EXPECT_EQ(config.bilinear_filter, 1);
    EXPECT_EQ(config.force_pow2_texture, 1);
    EXPECT_EQ(config.allow_texture_rect, 0);
    EXPECT_EQ(config.use_vbo, 1);
    EXPECT_EQ(config.use_pbo, 1);
    EXPECT_EQ(config.screen_count, 3);
}

TEST_F(VideoConfig, GlslShaderNamesArePackedFromTheFirstEntry)
{
    set("glsl_shader_zelk3", "crt");
    set("glsl_shader_zelk7", "scan");
    set("glsl_shader_zelk8", "");
    set("glsl_shader_screen9", "last");
    set("gl_glsl_filter", "0");
    extract();
    // Without GLSL nothing is kept.
    EXPECT_EQ(config.glsl_bitmap_shader_count, 0);
    EXPECT_EQ(config.glsl_bitmap_shaders[0], "");

    set("gl_glsl", "1");
    extract();
    EXPECT_EQ(config.use_glsl, 1);
    EXPECT_EQ(config.glsl_filter_mode, 0);
    // Slots 3 and 7 land at positions 0 and 1 in slot order. Slot 8 holds an empty name and is not
    // counted, so the count is 2 and the entries from 2 on are empty.
    EXPECT_EQ(config.glsl_bitmap_shader_count, 2);
    EXPECT_EQ(config.glsl_bitmap_shaders[0], "crt");
    EXPECT_EQ(config.glsl_bitmap_shaders[1], "scan");
    for (int i = 2; i < GLSL_SHADER_MAX; ++i)
        EXPECT_EQ(config.glsl_bitmap_shaders[i], "") << i;
    EXPECT_EQ(config.glsl_screen_shader_count, 1);
    EXPECT_EQ(config.glsl_screen_shaders[0], "last");

    // A later start with fewer names leaves none of the earlier ones behind.
    set("glsl_shader_zelk7", "none");
    // "none" counts as no name, like an empty value. Only "crt" is left, and position 1, which
    // held "scan" before, must be cleared.
    extract();
    EXPECT_EQ(config.glsl_bitmap_shader_count, 1);
    EXPECT_EQ(config.glsl_bitmap_shaders[1], "");
}

} // namespace
