// Machine information: the warnings and system information texts against tables written by
// hand, the warning predicates and colours, and the input-kind booleans.
#include "frontend/ui/machinfo.h"

#include "emu/mconfig.h"

#include "tests/support/uirig.h"
#include "tests/support/uisystems.h"

#include <gtest/gtest.h>

#include <string>

using namespace zelk::test;

namespace
{

// The settings hold only the address of driver, so it must outlive the machine built from them.
ui_machine::settings system(game_driver const &driver, std::function<void(machine_config &, device_t &)> configure = {})
{
    ui_machine::settings how;
    how.system = &driver;
    how.configure = std::move(configure);
    return how;
}

// The list is captured by value because the returned function runs later, when the machine is
// configured and the argument is gone. Devices are added in list order, which is also the order
// the expected text has them in.
std::function<void(machine_config &, device_t &)> add_procs(std::vector<std::pair<char const *, u32>> procs)
{
    return [procs](machine_config &config, device_t &owner)
    {
        for (auto const &[tag, clock] : procs)
            config.add_device(UI_PROC.create(config, tag, &owner, clock), &owner);
    };
}

// Follows the system's name line in the expected texts. The CPU heading is part of it because it
// is expected even with no processors, as in the two-screen test.
std::string const HEADER_TAIL = "2024 Test\nDriver: tests/support/uisystems.cpp\n\nCPU:\n";
// The no-break space, U+00A0, in UTF-8. It stands between a number and its unit, where a plain
// space would fail the comparison.
std::string const NBSP = "\xc2\xa0";
// The multiplication sign, U+00D7, in UTF-8, used both after a count of equal devices and between
// a screen's width and height.
std::string const TIMES = "\xc3\x97";
std::string const KNOWN = "There are known problems with this system\n\n";

TEST(MachineInfo, TheWorkedExample)
{
    ui_machine m(system(driver_uiinfo));
    ui::machine_info const &info = m.ui().machine_info();
    EXPECT_EQ(info.game_info_string(), "UI Information\n" + HEADER_TAIL + "P 8" + NBSP + "MHz\n\nSound:\nS 1.5" + NBSP +
                                           "kHz\n2" + TIMES + "Speaker\n\nVideo:\n320 " + TIMES + " 240 (H) 60" + NBSP +
                                           "Hz\n");
    EXPECT_EQ(info.warnings_string(), "");
    EXPECT_FALSE(info.has_warnings());
    EXPECT_EQ(u32(info.status_color()), 0xef0a660au);
    EXPECT_EQ(u32(info.warnings_color()), u32(m.ui().options().rgb_value("ui_bg_color")));
}

TEST(MachineInfo, ProcessorsGroupByTypeAndClockAndClocksReadInTheirUnit)
{
    // The 8 MHz pair and the 4 MHz processor come from the driver; the added ones follow. 999
    // stays in Hz, 1000 becomes 1 kHz, 44100 keeps its decimal as 44.1 kHz, and a clock of 0
    // prints the name alone.
    ui_machine m(system(driver_uicpus, add_procs({{"p999", 999}, {"p1k", 1000}, {"p44k", 44100}, {"p0", 0}})));
    EXPECT_EQ(m.ui().machine_info().game_info_string(), "UI Processors\n" + HEADER_TAIL + "2" + TIMES + "P 8" + NBSP +
                                                            "MHz\nP 4" + NBSP + "MHz\nP 999" + NBSP + "Hz\nP 1" + NBSP +
                                                            "kHz\nP 44.1" + NBSP + "kHz\nP\n\nVideo:\nNone\n");
}

TEST(MachineInfo, TwoScreensAreNamed)
{
    ui_machine m(system(driver_uidual));
    ui::machine_info const &info = m.ui().machine_info();
    std::string const line = ": 320 " + TIMES + " 240 (H) 60" + NBSP + "Hz\n";
    EXPECT_EQ(info.game_info_string(),
              "UI Two Screens\n" + HEADER_TAIL + "\nVideo:\nScreen ':screen'" + line + "Screen ':screen2'" + line);
    EXPECT_EQ(info.get_screen_desc(m.rig().device<screen_device>("screen2")), "Screen ':screen2'");
    // A second machine is needed because the tag is left out only when there is a single screen.
    ui_machine one(system(driver_uiplain));
    EXPECT_EQ(one.ui().machine_info().get_screen_desc(one.rig().device<screen_device>("screen")), "Screen");
}

TEST(MachineInfo, WarningTextsAndColours)
{
    struct row
    {
        game_driver const *system;
        std::string warnings;
        bool severe;
        u32 status;
        u32 colour; // 0: the background colour
    };
    // Starts with its own newline, so after KNOWN, which ends in two, two blank lines come before
    // the capitals.
    std::string const not_working = "\nTHIS SYSTEM DOESN'T WORK. The emulation for this system is not yet complete. "
                                    "There is nothing you can do to fix this problem except wait for the developers "
                                    "to improve the emulation.\n";
    // The status colour and the warnings box colour are separate results and can differ. Red,
    // 0xefb20000, appears in both exactly where severe is true. Missing sound hardware yields a
    // text yet leaves both colours as they are for a system with no warnings.
    row const rows[] = {
        {&driver_uinosnd,
         KNOWN + "This system has no sound hardware, ZELK will produce no sounds, this is expected behaviour.\n", false,
         0xef0a660a, 0},
        // Artwork alone: green for the browser, amber for the warnings box.
        {&driver_uiart, KNOWN + "This system requires external artwork files.\n", false, 0xef0a660a, 0xefcc7a28},
        // Timing is imperfect in one device and unemulated in another: unemulated only.
        {&driver_uifeat,
         KNOWN + "Completely unemulated features: timing, printer\nImperfectly emulated features: controls\n", false,
         0xefcc7a28, 0xefcc7a28},
        {&driver_uisevere, KNOWN + "Completely unemulated features: sound\n", true, 0xefb20000, 0xefb20000},
        {&driver_uinotwork, KNOWN + not_working, true, 0xefb20000, 0xefb20000},
        // The clone of a BIOS root lists the working systems whose parent is itself.
        {&driver_uiclone, KNOWN + not_working + "\n\nThere are working clones of this system: uiclonek\n", true,
         0xefb20000, 0xefb20000},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.system->name);
        ui_machine m(system(*r.system));
        ui::machine_info const &info = m.ui().machine_info();
        EXPECT_EQ(info.warnings_string(), r.warnings);
        EXPECT_EQ(info.has_severe_warnings(), r.severe);
        EXPECT_EQ(u32(info.status_color()), r.status);
        // 0 can mark the background colour because none of the fixed colours in the table is 0.
        EXPECT_EQ(u32(info.warnings_color()), r.colour ? r.colour : u32(m.ui().options().rgb_value("ui_bg_color")));
    }

    // A sound device takes the no-sound flag and both lines away.
    ui_machine sound(system(driver_uinosnd, [](machine_config &config, device_t &owner)
                            { config.add_device(UI_CHIP.create(config, "chip", &owner, 1000), &owner); }));
    EXPECT_EQ(sound.ui().machine_info().warnings_string(), "");
}

TEST(MachineInfo, InputKindsFromThePorts)
{
    struct row
    {
        game_driver const *system;
        bool dips, keyboard;
    };
    for (row const &r :
         {row{&driver_uidips, true, false}, row{&driver_uikbd, false, true}, row{&driver_uiadjust, false, false}})
    {
        SCOPED_TRACE(r.system->name);
        ui_machine m(system(*r.system));
        // Built from the options and the configuration alone, this must give the same answers as
        // the object the running machine supplies.
        ui::machine_static_info const config_only(m.ui().options(), m.machine().config());
        // The cast gives both pointers one type; a braced list of two different pointer types
        // could not be deduced.
        for (ui::machine_static_info const *info :
             {static_cast<ui::machine_static_info const *>(&m.ui().machine_info()), &config_only})
        {
            EXPECT_EQ(info->has_dips(), r.dips);
            EXPECT_EQ(info->has_keyboard(), r.keyboard);
            EXPECT_FALSE(info->has_test_switch());
            EXPECT_FALSE(info->has_analog()) << "an adjuster is not an analog control";
        }
    }
}

} // namespace
