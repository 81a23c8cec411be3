// The start-up screens and the warning memory, through the machine manager's real runs: which
// boxes a start shows (told apart by their colour: the information box in the background
// colour, the warnings in amber or red), what a key does in them, and the "ui_warnings" node of
// the cfg file the run writes, read back by xmllint.
#include "frontend/zelkmgr.h"
#include "frontend/zelkui.h"

#include "emu/emuopts.h"
#include "emu/input.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/uiinput.h"

#include "tests/support/inputtestmodule.h"
#include "tests/support/outputcapture.h"
#include "tests/support/runsystems.h"
#include "tests/support/testosd.h"
#include "tests/support/testsupport.h"
#include "tests/support/uisystems.h"
#include "osd/sdl/winopts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// 86,400 seconds. The clock variable and the times in the cfg file are in seconds as well, so days
// can be added directly.
constexpr s64 DAY = 24 * 60 * 60;
// Kept outside the fixture because the clock is handed over as a plain function pointer, which
// can't carry an object along.
s64 s_now_seconds = 0;
s64 fixed_clock()
{
    // The clock answers in nanoseconds. Day 1,000 is 86,400,000 seconds, or 8.64e16 here, well
    // inside a signed 64-bit value.
    return s_now_seconds * 1'000'000'000;
}

// Alpha is the top byte, then red, green and blue, the same packing that frame() uses for what it
// reads back.
u32 const BACKGROUND = 0xef101030;
u32 const AMBER = 0xefcc7a28;
u32 const RED = 0xefb20000;

// run() starts a fresh manager, which calls hook() for every machine; hook() adds a keyboard and
// has frame() called once per frame. frame() presses keys and fills m_boxes, which run() returns.
class StartupScreens : public ::testing::Test
{
protected:
    StartupScreens()
    {
        osd_setup_osd_specific_emu_options(m_options);
        // The cfg files go to a temporary folder that lasts for the whole test, so one run finds
        // what an earlier one saved. "inipath" leads there too, which lets a test drop a ui.ini
        // into it.
        for (auto const &[name, value] : {std::pair<char const *, std::string>{"nvram_save", "0"},
                                          {"cfg_directory", m_folder.str()},
                                          {"inipath", m_folder.str()}})
            m_options.set_value(name, value, OPTION_PRIORITY_CMDLINE);
        // Without video no start-up screen is shown, as the first test checks.
        m_osd.shows_video = true;
        zelk_ui_manager::set_wall_clock(&fixed_clock);
        s_now_seconds = 1'000 * DAY;
        zelk_machine_manager::set_machine_hook([this](running_machine &machine) { hook(machine); });
    }
    ~StartupScreens() override
    {
        // The hook holds this fixture's address and the setter is static, so it must be cleared
        // before the fixture goes.
        zelk_machine_manager::set_machine_hook(nullptr);
        zelk_ui_manager::set_wall_clock(nullptr);
        zelk_machine_manager::destroy();
    }

    // One start of the program with the system (a first run); the boxes it showed, by colour.
    std::vector<u32> run(char const *system, std::vector<input_item_id> keys = {})
    {
        m_keys = std::move(keys);
        m_boxes.clear();
        // A new manager makes this a first start. The options and the cfg folder belong to the
        // fixture and carry over, so successive calls act like successive launches.
        zelk_machine_manager::destroy();
        m_manager = zelk_machine_manager::instance(m_options, m_osd);
        m_options.set_system_name(system);
        run_scenario_scope const scope(run_scenario{});
        m_result = m_manager->execute();
        return m_boxes;
    }

    // Runs again after a hard reset, so the frame counts describe the last machine. m_boxes is not
    // cleared here and gathers boxes over the whole run.
    void hook(running_machine &machine)
    {
        m_module = std::make_unique<input_test_module>();
        auto &keyboard = m_module->add_device(machine.input(), DEVICE_CLASS_KEYBOARD, "Test Keyboard");
        m_module->add_standard_items(keyboard);
        m_box_frames = 0;
        m_init_frames = 0;
        m_menu_frames = 0;
        m_startup_menu_frames = 0;
        machine.add_notifier(MACHINE_NOTIFY_FRAME, machine_notify_delegate([this, &machine] { frame(machine); }));
    }

    // Each frame: a box's second frame presses the next key (any key when none is left) for
    // two frames.
    void frame(running_machine &machine)
    {
        zelk_ui_manager *const ui = m_manager->ui();
        if (machine.phase() == machine_phase::INIT && ui->has_machine_info() &&
            ui->handler_type() == ui_callback_type::normal)
            ++m_init_frames;
        if (ui->handler_type() == ui_callback_type::menu)
            ++m_menu_frames;
        // m_pressed doubles as the "a key is down" flag, which relies on ITEM_ID_INVALID counting
        // as false.
        std::int32_t *const pressed = m_pressed ? &m_module->value(DEVICE_CLASS_KEYBOARD, 0, m_pressed) : nullptr;
        // A key set in frame n is still down in n+1 and n+2 and goes up in n+3, when the count
        // reaches 3. Another key can be pressed from then on.
        if (pressed && ++m_held > 2)
        {
            *pressed = 0;
            m_pressed = ITEM_ID_INVALID;
        }
        // A menu the start-up screens opened is closed by Escape on its third frame.
        if (ui->handler_type() == ui_callback_type::menu && machine.phase() == machine_phase::INIT &&
            ++m_startup_menu_frames == 3 && !m_pressed)
        {
            m_pressed = ITEM_ID_ESC;
            m_module->value(DEVICE_CLASS_KEYBOARD, 0, m_pressed) = 1;
            m_held = 0;
        }
        if (ui->handler_type() != ui_callback_type::message)
        {
            // The next box starts counting from its own first frame. Two boxes are told apart just
            // when a frame without a message lies between them.
            m_box_frames = 0;
            return;
        }
        // The count is 0 on the first frame, which records the colour, and becomes 2 on the
        // second, which presses the key.
        if (m_box_frames++ == 0)
        {
            // The first item in the container is taken as the box's fill, whose colour tells the
            // kinds of box apart.
            render_container::item const *const fill = machine.render().ui_container().items().first();
            // Rounded, not cut off: 0xef is 239, and 239/255 times 255 may come out just below 239
            // in floating point.
            auto const channel = [](float v) { return u32(std::lround(v * 255.0f)); };
            render_color const c = fill->color();
            m_boxes.push_back((channel(c.a) << 24) | (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b));
        }
        else if (m_box_frames == 2 && !m_pressed)
        {
            // Scripted keys are used up in order, one per box. Space stands in once they run out,
            // so a test lists keys just as far as they matter.
            m_pressed = m_keys.empty() ? ITEM_ID_SPACE : m_keys.front();
            if (!m_keys.empty())
                m_keys.erase(m_keys.begin());
            m_module->value(DEVICE_CLASS_KEYBOARD, 0, m_pressed) = 1;
            m_held = 0;
        }
        if (m_box_frames > 1000)
            machine.schedule_exit(); // a box that no key closes: fail, not hang
    }

    std::string cfg(char const *system) { return read_file(m_folder / (std::string(system) + ".cfg")); }
    std::string xpath(char const *system, char const *expression)
    {
        std::string const command =
            "xmllint --xpath " + shell_quote(expression) + " " + shell_quote(m_folder / (std::string(system) + ".cfg"));
        std::string output;
        FILE *const pipe = popen(command.c_str(), "r");
        // If the pipe could not be opened the loop and pclose() are skipped and the result is
        // empty, which shows up as a failed comparison.
        for (char buffer[256]; pipe && std::fgets(buffer, sizeof(buffer), pipe);)
            output += buffer;
        if (pipe)
            pclose(pipe);
        // xmllint ends its output with a line break, which would spoil comparisons with plain
        // numbers.
        while (!output.empty() && output.back() == '\n')
            output.pop_back();
        return output;
    }

    temp_folder m_folder;
    emu_options m_options;
    test_osd_interface m_osd;
    zelk_machine_manager *m_manager = nullptr;
    // Replaced in hook(), and kept in the fixture so that it stays alive while the machine polls
    // it.
    std::unique_ptr<input_test_module> m_module;
    std::vector<input_item_id> m_keys;
    std::vector<u32> m_boxes;
    input_item_id m_pressed = ITEM_ID_INVALID;
    int m_held = 0;
    int m_box_frames = 0;
    // Counts frames of the initialising phase in which machine information exists but neither a
    // box nor a menu is open.
    int m_init_frames = 0;
    int m_menu_frames = 0;
    int m_startup_menu_frames = 0; // while the machine initialises
    int m_result = 0;
};

TEST_F(StartupScreens, SecondsToRunVideoNoneAndThePlaceholder)
{
    struct row
    {
        char const *seconds;
        std::vector<u32> boxes;
    };
    // The edges of the rule: 0 means no limit and shows the boxes, 1 to 299 suppresses them, 300
    // shows them again.
    for (row const &r : {row{"0", {BACKGROUND, AMBER}}, row{"1", {}}, row{"299", {}}, row{"300", {BACKGROUND, AMBER}}})
    {
        SCOPED_TRACE(r.seconds);
        m_options.set_value("seconds_to_run", r.seconds, OPTION_PRIORITY_CMDLINE);
        EXPECT_EQ(run("uifeat"), r.boxes);
        EXPECT_EQ(m_result, 0);
    }
    m_options.set_value("seconds_to_run", "0", OPTION_PRIORITY_CMDLINE);
    m_osd.shows_video = false; // as under video mode none
    EXPECT_EQ(run("uifeat"), std::vector<u32>{});
    m_osd.shows_video = true;
    // The debugger enabled, without a debugger window of its own.
    m_options.set_value("debug", "1", OPTION_PRIORITY_CMDLINE);
    m_options.set_value("debugger", "none", OPTION_PRIORITY_CMDLINE);
    EXPECT_EQ(run("uifeat"), std::vector<u32>{});
    m_options.set_value("debug", "0", OPTION_PRIORITY_CMDLINE);
    // Takes away the information box alone; the warnings remain.
    m_options.set_value("skip_gameinfo", "1", OPTION_PRIORITY_CMDLINE);
    EXPECT_EQ(run("uifeat"), std::vector<u32>{AMBER});
    EXPECT_EQ(run("uiplain"), std::vector<u32>{}) << "nothing to warn about";
    EXPECT_EQ(m_init_frames, 3) << "one frame for each screen's turn";

    zelk_machine_manager::set_chooser_override([](running_machine &machine) { machine.schedule_exit(); });
    EXPECT_EQ(run(""), std::vector<u32>{});
    // The fixture's destructor does not clear this override, so the test has to.
    zelk_machine_manager::set_chooser_override(nullptr);
}

TEST_F(StartupScreens, AHardResetRunShowsNoScreens)
{
    int runs = 0;
    // Replaces the hook set by the constructor, and so calls hook() itself to get the keyboard and
    // the frame counting. The setter is static, so the hook survives the new manager made in
    // run().
    zelk_machine_manager::set_machine_hook(
        [&](running_machine &machine)
        {
            hook(machine);
            // The first run resets once its screens are done.
            if (runs++ == 0)
                machine.add_notifier(MACHINE_NOTIFY_RESET,
                                     machine_notify_delegate([&machine] { machine.schedule_hard_reset(); }));
        });
    std::vector<u32> const boxes = run("uifeat");
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(boxes, (std::vector<u32>{BACKGROUND, AMBER})) << "all from the first run";
    EXPECT_EQ(m_init_frames, 3) << "the second run draws one frame for each screen's turn";
}

TEST_F(StartupScreens, SkippedWarningsComeBackAfterTheirDays)
{
    ZELK_REQUIRE_TOOL("xmllint");
    m_options.set_value("skip_gameinfo", "1", OPTION_PRIORITY_CMDLINE);
    write_file(m_folder / "ui.ini", "skip_warnings 1\n");
    s64 const start = 1'000 * DAY;
    struct row
    {
        s64 day;
        std::vector<u32> boxes;
        s64 launched, warned; // days after the start
    };
    // The rows build on each other through the saved cfg file and must stay in this order. On day
    // 15 the last launch was just 5 days ago, so it is the age of the warning that brings the box
    // back.
    row const rows[] = {
        {0, {AMBER}, 0, 0},   // new: shown
        {7, {}, 7, 0},        // launched exactly 7 days ago: skipped, the launch time moves on
        {10, {}, 10, 0},      // launched 3 days ago, warned 10 days ago: skipped, warned stays
        {15, {AMBER}, 15, 15} // warned 15 days ago: shown again
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.day);
        s_now_seconds = start + r.day * DAY;
        EXPECT_EQ(run("uifeat"), r.boxes);
        EXPECT_EQ(xpath("uifeat", "string(/zelkconfig/system/ui_warnings/@launched)"),
                  std::to_string(start + r.launched * DAY));
        EXPECT_EQ(xpath("uifeat", "string(/zelkconfig/system/ui_warnings/@warned)"),
                  std::to_string(start + r.warned * DAY));
    }

    // The file is well formed; the features in set order, unemulated ones first.
    std::string const file = m_folder / "uifeat.cfg";
    EXPECT_EQ(std::system(("xmllint --noout " + shell_quote(file)).c_str()), 0);
    std::vector<std::string> features;
    // XPath counts from 1. Each query joins the three attributes with spaces, as in "uiunemul
    // printer unemulated".
    for (int i = 1; i <= 4; ++i)
    {
        std::string const node = "/zelkconfig/system/ui_warnings/feature[" + std::to_string(i) + "]";
        features.push_back(
            xpath("uifeat", ("concat(" + node + "/@device,' '," + node + "/@type,' '," + node + "/@status)").c_str()));
    }
    EXPECT_EQ(features, (std::vector<std::string>{"uiunemul printer unemulated", "uiunemul timing unemulated",
                                                  "uiimperfect controls imperfect", "uiimperfect timing imperfect"}));
    // The loop above looks at four entries; this makes sure there is no fifth.
    EXPECT_EQ(xpath("uifeat", "count(/zelkconfig/system/ui_warnings/feature)"), "4");

    // Severe warnings are shown every time.
    EXPECT_EQ(run("uisevere"), std::vector<u32>{RED});
    // The second start comes at the same clock time, when an ordinary warning would be skipped.
    EXPECT_EQ(run("uisevere"), std::vector<u32>{RED});
    EXPECT_EQ(cfg("uisevere").find("ui_warnings"), std::string::npos) << "nothing remembered for them";
}

TEST_F(StartupScreens, ConfigureClosesABoxAndCancelEndsTheStart)
{
    // Escape on the first box ends the start with result 0, before the launch is noted in the cfg
    // file.
    EXPECT_EQ(run("uifeat", {ITEM_ID_ESC}), std::vector<u32>{BACKGROUND}) << "the warnings are not shown";
    EXPECT_EQ(m_result, 0);
    EXPECT_EQ(cfg("uifeat").find("ui_warnings"), std::string::npos) << "no launch was recorded";

    // Configure on the information box: the warnings still come (any key closes them), then the
    // main menu, before the machine runs; the screens end only once it is closed.
    EXPECT_EQ(run("uifeat", {ITEM_ID_TAB}), (std::vector<u32>{BACKGROUND, AMBER}));
    // frame() presses Escape on the menu's third frame, so a menu that really opened is seen for
    // at least three.
    EXPECT_GE(m_startup_menu_frames, 3) << "the menu opened after the last box";
    EXPECT_EQ(m_result, 0);
    EXPECT_EQ(run("uifeat", {ITEM_ID_SPACE, ITEM_ID_TAB}), (std::vector<u32>{BACKGROUND, AMBER}));
    EXPECT_GE(m_startup_menu_frames, 3) << "configure on the last box";
    EXPECT_EQ(run("uifeat"), (std::vector<u32>{BACKGROUND, AMBER}));
    EXPECT_EQ(m_startup_menu_frames, 0) << "no menu without the key";
}

TEST_F(StartupScreens, AnUnknownWarningTimeIsNotSavedAndHostileNodesLoad)
{
    m_options.set_value("skip_gameinfo", "1", OPTION_PRIORITY_CMDLINE);
    run("uifeat");
    std::string const file = m_folder / "uifeat.cfg";
    std::string const text = cfg("uifeat");
    // Without this check the replacement below could match nothing and the test would prove
    // nothing.
    ASSERT_NE(text.find("warned="), std::string::npos);
    write_file(file, std::regex_replace(text, std::regex(" warned=\"[0-9]+\""), ""));
    // No warnings shown this time: with the warning time unknown nothing is written back.
    m_options.set_value("seconds_to_run", "10", OPTION_PRIORITY_CMDLINE);
    run("uifeat");
    EXPECT_EQ(cfg("uifeat").find("ui_warnings"), std::string::npos);
    m_options.set_value("seconds_to_run", "0", OPTION_PRIORITY_CMDLINE);

    std::string features;
    for (int i = 0; i < 10'000; ++i)
        features += "<feature device=\"d" + std::to_string(i) + "\" type=\"t\" status=\"" +
                    ((i % 3) ? "imperfect" : "unemulated") + "\"/>";
    // The first node holds the limits of a signed 64-bit number, where taking the launch time from
    // the clock would overflow. The others have a number too large to store, a negative one,
    // features with missing, empty or unknown attributes, ten thousand features, and no attributes
    // at all.
    std::vector<std::string> const hostile{
        "<ui_warnings launched=\"-9223372036854775808\" warned=\"9223372036854775807\"></ui_warnings>",
        "<ui_warnings launched=\"99999999999999999999\" warned=\"-5\"><feature/><feature device=\"\" type=\"t\" "
        "status=\"imperfect\"/><feature device=\"d\" type=\"t\" status=\"broken\"/></ui_warnings>",
        "<ui_warnings launched=\"1\" warned=\"1\">" + features + "</ui_warnings>", "<ui_warnings/>"};
    write_file(m_folder / "ui.ini", "skip_warnings 1\n");
    for (std::string const &node : hostile)
    {
        // The whole file is written anew for each node, since the run before it saved its own
        // version.
        write_file(file, "<?xml version=\"1.0\"?>\n<zelkconfig version=\"10\"><system name=\"uifeat\">" + node +
                             "</system></zelkconfig>\n");
        output_capture capture;
        // None of these nodes may hide the warnings, and the run has to replace the stored launch
        // time with the present one.
        EXPECT_EQ(run("uifeat"), std::vector<u32>{AMBER}) << node.substr(0, 80);
        EXPECT_EQ(m_result, 0);
        EXPECT_NE(cfg("uifeat").find("launched=\"" + std::to_string(s_now_seconds) + "\""), std::string::npos);
    }
}

} // namespace
