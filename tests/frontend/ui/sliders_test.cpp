// The sliders of a running machine: the rows and their order with and without "cheat", the
// defaults from the screens' configuration, the update functions' rules and texts, and the
// refused values.
#include "frontend/zelkui.h"

#include "emu/emuopts.h"
#include "emu/render/render.h"
#include "emu/screen.h"
#include "emu/sound.h"
#include "devices/video/vector/vector.h"

#include "tests/support/screensystems.h"
#include "tests/support/uirig.h"
#include "tests/support/uisystems.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Builds the settings each slider test starts its machine from. The lambda captures `cheat` by
// value because it runs after this function has returned. An empty `configure` is passed on as it
// is, so a test that needs no extra devices can leave it out.
ui_machine::settings sliders(bool cheat, std::function<void(machine_config &, device_t &)> configure = {})
{
    ui_machine::settings how;
    how.system = &driver_uisliders;
    how.options = [cheat](emu_options &options) { options.set_value("cheat", cheat ? 1 : 0, OPTION_PRIORITY_CMDLINE); };
    how.configure = std::move(configure);
    return how;
}

// Finds a slider by the exact text of its row and takes the state from the item's `ref()`. The
// list is read through a static call, so build the machine before calling this.
slider_state &find(std::string const &description)
{
    for (ui::menu_item const &item : zelk_ui_manager::get_slider_list())
        if (item.text() == description)
            return *static_cast<slider_state *>(item.ref());
    // A misspelt or absent row ends the test with its name instead of handing back a null
    // reference.
    throw std::runtime_error("no slider " + description);
}

// With the default argument this only reads the slider's current text. With a value it sets the
// slider first, so the text describes the value actually taken, which may differ from the one
// asked for.
std::string text(slider_state &slider, s32 value = slider_no_change)
{
    std::string result;
    slider.update(&result, value);
    return result;
}

TEST(Sliders, RowsInOrderWithAndWithoutCheat)
{
    for (bool const cheat : {false, true})
    {
        SCOPED_TRACE(cheat ? "cheat" : "no cheat");
        ui_machine m(sliders(cheat));
        sound_manager::mixer_input input;
        std::vector<std::string> expected{"Master Volume"};
        // The channel names come from the mixer itself, and the loop ends when no input has the
        // index `i`.
        for (int i = 0; m.machine().sound().indexed_mixer_input(i, input); ++i)
            expected.push_back(input.stream->input(u32(input.inputnum)).name() + " Volume");
        // Three means the master row plus two inputs. Without this check an empty mixer would
        // shorten the expected list unnoticed.
        ASSERT_EQ(expected.size(), 3u) << "two mixer inputs";
        expected.push_back("Volume Adjust");
        if (cheat)
        {
            // A processor, and the one sound chip with a clock.
            expected.push_back("Overclock CPU :maincpu");
            expected.push_back("Overclock :chip sound");
        }
        for (char const *screen : {"Screen ':screen'", "Screen ':vector'", "Screen ':vector2'"})
        {
            // The refresh rate is the one screen row that depends on `cheat`, and it comes before
            // the screen's other rows.
            if (cheat)
                expected.push_back(std::string(screen) + " Refresh Rate");
            for (char const *row : {" Brightness", " Contrast", " Gamma", " Horiz Stretch", " Horiz Position",
                                    " Vert Stretch", " Vert Position"})
                expected.push_back(screen + std::string(row));
        }
        // One set for all the vector screens.
        for (char const *row :
             {"Vector Flicker", "Beam Width Minimum", "Beam Width Maximum", "Beam Dot Size", "Beam Intensity Weight"})
            expected.push_back(row);

        std::vector<std::string> actual;
        for (ui::menu_item const &item : zelk_ui_manager::get_slider_list())
        {
            actual.push_back(item.text());
            EXPECT_EQ(item.type(), ui::menu_item_type::slider);
            EXPECT_EQ(item.flags(), 0u);
            // `find` matches on the item's text, so that text and the slider's own description
            // have to agree.
            EXPECT_EQ(static_cast<slider_state *>(item.ref())->description, item.text());
        }
        EXPECT_EQ(actual, expected);
    }
}

TEST(Sliders, RangesAndDefaultsFromTheConfiguration)
{
    ui_machine m(sliders(true));
    struct row
    {
        char const *description;
        // Screen values are in thousandths: the scale 0.9 gives the default 900, the offset -0.25
        // gives -250, and 0.0125 gives 12.5, which rounds to 13.
        s32 min, def, max, step;
    };
    // The raster screen's container offsets are 0.0125, -0.25 and scales 0.9, 1.1.
    row const rows[] = {
        {"Master Volume", -32, 0, 0, 1},
        {"Volume Adjust", 10, 50, 90, 1},
        {"Overclock CPU :maincpu", 100, 1000, 4000, 10},
        {"Screen ':screen' Refresh Rate", -10000, 0, 10000, 1000},
        {"Screen ':screen' Brightness", 100, 1000, 2000, 10},
        {"Screen ':screen' Contrast", 100, 1000, 2000, 50},
        {"Screen ':screen' Gamma", 100, 1000, 3000, 50},
        {"Screen ':screen' Horiz Stretch", 500, 900, 1500, 2},
        {"Screen ':screen' Horiz Position", -500, 13, 500, 2},
        {"Screen ':screen' Vert Stretch", 500, 1100, 1500, 2},
        {"Screen ':screen' Vert Position", -500, -250, 500, 2},
        {"Vector Flicker", 0, 0, 1000, 10},
        {"Beam Width Minimum", 100, 100, 1000, 1},
        {"Beam Intensity Weight", -1000, 0, 1000, 10},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.description);
        slider_state const &slider = find(r.description);
        EXPECT_EQ(slider.min_value, r.min);
        EXPECT_EQ(slider.default_value, r.def);
        EXPECT_EQ(slider.max_value, r.max);
        EXPECT_EQ(slider.step, r.step);
    }
}

TEST(Sliders, MixerVolumeRoundsSmallIncreasesUp)
{
    ui_machine m(sliders(false));
    sound_manager::mixer_input input;
    ASSERT_TRUE(m.machine().sound().indexed_mixer_input(0, input));
    slider_state &slider = find(input.stream->input(u32(input.inputnum)).name() + " Volume");
    struct row
    {
        // `set` is the value asked for and `result` the one `update` reports back, both in
        // thousandths, while the text has two decimals: 1008 reads "1.01".
        s32 set, result;
        char const *text;
    };
    // From 1000: 1001 to 1004 become 1005; a step of 5 or a decrease is taken as it is.
    for (row const &r : {row{1001, 1005, "1.00"}, row{1005, 1005, "1.00"}, row{999, 999, "1.00"},
                         row{1000, 1000, "1.00"}, row{1004, 1008, "1.01"}, row{2000, 2000, "2.00"}})
    {
        // Repeated before each row because whether a value counts as an increase depends on the
        // volume the previous row left behind.
        slider.update(nullptr, 1000);
        std::string shown;
        EXPECT_EQ(slider.update(&shown, r.set), r.result) << r.set;
        EXPECT_EQ(shown, r.text) << r.set;
    }
}

TEST(Sliders, DisplayTextsAndVectorBounds)
{
    ui_machine m(sliders(true));
    EXPECT_EQ(text(find("Master Volume"), -12), "-12dB");
    EXPECT_EQ(text(find("Master Volume"), 0), "  0dB");
    EXPECT_EQ(m.machine().sound().attenuation(), 0);
    EXPECT_EQ(text(find("Volume Adjust"), 42), "42%");
    // The slider counts in thousandths of the normal clock, so 1500 reads as 150% and reaches the
    // device as a scale of 1.5.
    EXPECT_EQ(text(find("Overclock CPU :maincpu"), 1500), "150%");
    EXPECT_DOUBLE_EQ(m.rig().device<device_t>("maincpu").clock_scale(), 1.5);
    // The bytes c2 a0 are a no-break space in UTF-8. The escape ends at the H because H is no hex
    // digit; a unit starting with a to f would be swallowed by it.
    EXPECT_EQ(text(find("Screen ':screen' Refresh Rate")), "60.000\xc2\xa0Hz");
    EXPECT_EQ(text(find("Screen ':screen' Brightness"), 1250), "1.250");
    EXPECT_FLOAT_EQ(m.rig().device<screen_device>("screen").container().brightness(), 1.25f);
    EXPECT_EQ(text(find("Screen ':screen' Vert Position"), -100), "-0.100");
    EXPECT_EQ(text(find("Vector Flicker"), 250), "0.25");
    EXPECT_EQ(text(find("Beam Intensity Weight"), -500), "-0.50");

    slider_state &minimum = find("Beam Width Minimum");
    slider_state &maximum = find("Beam Width Maximum");
    // The order matters from here: with the maximum at 300, a minimum of 500 stops at 300, and
    // that new minimum then holds the maximum at 300 when 200 is asked for.
    maximum.update(nullptr, 300);
    EXPECT_EQ(minimum.update(nullptr, 500), 300) << "limited to the maximum";
    EXPECT_EQ(maximum.update(nullptr, 200), 300) << "raised to the minimum";
    // Lowering the minimum first is what lets the maximum go down to 200 in the next step.
    minimum.update(nullptr, 100);
    EXPECT_EQ(maximum.update(nullptr, 200), 200);
    std::string shown;
    // This slider counts in hundredths: 5 would be 0.05, so it becomes 10, shown as "0.10".
    EXPECT_EQ(find("Beam Dot Size").update(&shown, 5), 10) << "at least 0.1";
    EXPECT_EQ(shown, "0.10");
}

TEST(Sliders, NoChangeWithoutATextChangesNothing)
{
    ui_machine m(sliders(true));
    // Off their defaults first, so that a reset would show.
    for (ui::menu_item const &item : zelk_ui_manager::get_slider_list())
    {
        slider_state &slider = *static_cast<slider_state *>(item.ref());
        // A third of the way up the range, in integer division: brightness, from 100 to 2000, is
        // set to 100 + 1900 / 3 = 733, away from its default of 1000.
        slider.update(nullptr, slider.min_value + (slider.max_value - slider.min_value) / 3);
    }
    // Reads every slider with a string supplied, then adds the frame period and the maximum beam
    // width taken directly from the screen and the vector options, so a change the sliders did not
    // report could show too.
    auto const snapshot = [&m]
    {
        std::vector<s32> values;
        for (ui::menu_item const &item : zelk_ui_manager::get_slider_list())
        {
            std::string shown;
            values.push_back(static_cast<slider_state *>(item.ref())->update(&shown, slider_no_change));
        }
        values.push_back(s32(m.rig().device<screen_device>("screen").frame_period() / 1000));
        values.push_back(s32(vector_options::s_beam_width_max * 1000.0f));
        return values;
    };
    std::vector<s32> const before = snapshot();
    // The case under test: neither a string nor a value is given.
    for (ui::menu_item const &item : zelk_ui_manager::get_slider_list())
        static_cast<slider_state *>(item.ref())->update(nullptr, slider_no_change);
    EXPECT_EQ(snapshot(), before);
}

TEST(Sliders, RefusedRefreshRatesAndClockScales)
{
    // A 5 Hz screen puts the refusal limit within the slider's range, as the slider holds an
    // offset from the configured rate in thousandths of a hertz: -4500 asks for 0.5 Hz, -5000 for
    // 0 Hz and -10000 for -5 Hz.
    ui_machine m(
        sliders(true, [](machine_config &config, device_t &) { add_plain_screen(config, "slow").set_refresh_hz(5); }));
    slider_state &refresh = find("Screen ':slow' Refresh Rate");
    screen_device &slow = m.rig().device<screen_device>("slow");
    attoseconds_t const period = slow.frame_period();
    // 0.5 Hz and a negative rate are refused: the screen keeps its rate.
    for (s32 value : {-4500, -5000, -10000})
    {
        std::string shown;
        // The answer is the offset in force, which stays 0 because the rate was kept.
        EXPECT_EQ(refresh.update(&shown, value), 0) << value;
        EXPECT_EQ(shown, "5.000\xc2\xa0Hz");
        EXPECT_EQ(slow.frame_period(), period);
    }
    EXPECT_EQ(refresh.update(nullptr, -3000), -3000) << "2 Hz is taken";
    EXPECT_EQ(text(refresh), "2.000\xc2\xa0Hz");

    slider_state &overclock = find("Overclock CPU :maincpu");
    // A scale of zero or below is refused, and the slider answers with the unchanged 1000, the
    // normal clock.
    for (s32 value : {0, -10})
        EXPECT_EQ(overclock.update(nullptr, value), 1000) << value;
    EXPECT_EQ(overclock.update(nullptr, 2000), 2000);
}

} // namespace
