#include "emu/screen.h"

#include "emu/emuopts.h"
#include "emu/mconfig.h"
#include "tests/support/slotdevices.h"
#include "emu/speaker.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Draws a colour into the clip rectangle and reports it was called.
class screen_test_painter : public zelk::test::test_card_device
{
public:
    using test_card_device::test_card_device;

    u32 paint(screen_device &, bitmap_rgb32 &bitmap, rectangle const &cliprect)
    {
        bitmap.fill(0xff00ff00, cliprect);
        // The running count doubles as the update result, so the first call returns 1. A test can
        // then tell that the callback's own return value came back through the delegate.
        return ++m_calls;
    }

    u32 m_calls = 0;
};

// GoogleTest builds a new fixture for each TEST_F, so the devices added in one test are gone
// before the next one runs.
class ScreenTest : public ::testing::Test
{
protected:
    // Must stay above m_config: members are initialised in declaration order and the configuration
    // is built from these options. Destruction runs in reverse, so the options also outlive it.
    emu_options m_options;
    std::unique_ptr<machine_config> m_config =
        std::make_unique<machine_config>(zelk::test::test_slot_system, m_options);

    screen_device &add_screen(char const *tag)
    {
        // The token makes the root device the one being configured, and it has to stay alive
        // across device_add. The new screen therefore becomes a child of the root, whatever device
        // was configured before.
        auto const token = m_config->begin_configuration(m_config->root_device());
        return dynamic_cast<screen_device &>(*m_config->device_add(tag, SCREEN, 0));
    }
};

TEST_F(ScreenTest, TypeRecordsAndDefaults)
{
    EXPECT_STREQ(SCREEN.shortname(), "screen");
    EXPECT_STREQ(SCREEN.fullname(), "Video Screen");
    EXPECT_EQ(screen_device::DEFAULT_FRAME_PERIOD, attotime(0, 16'666'666'666'666'666));
    EXPECT_STREQ(SPEAKER.shortname(), "speaker");
    EXPECT_STREQ(SPEAKER.fullname(), "Speaker");

    screen_device &screen = add_screen("screen");
    EXPECT_EQ(screen.screen_type(), SCREEN_TYPE_RASTER);
    EXPECT_EQ(screen.width(), 100);
    EXPECT_EQ(screen.height(), 100);
    EXPECT_EQ(screen.visible_area(), rectangle(0, 99, 0, 99));
    EXPECT_EQ(screen.refresh_attoseconds(), 0);
    // No refresh rate was set, so the refresh reads 0, yet the frame period already answers the 60
    // Hz default: 10^18 / 60 attoseconds, rounded down.
    EXPECT_EQ(screen.frame_period(), 16'666'666'666'666'666);
    EXPECT_FALSE(screen.vblank_time_given());
    EXPECT_EQ(screen.xscale(), 1.0f);
    EXPECT_EQ(screen.video_attributes(), 0u);
    EXPECT_TRUE(screen.screen_update_rgb32().isnull());
    // Compares the two indexes with each other, so the test does not depend on which number the
    // first screen gets.
    EXPECT_EQ(add_screen("second").screen_index(), screen.screen_index() + 1);
}

TEST_F(ScreenTest, SettersAndTheUpdateCallback)
{
    screen_test_painter *painter;
    {
        device_t &root = m_config->root_device();
        // The configuration takes ownership of the painter. The plain pointer stays valid for as
        // long as m_config lives, which covers the whole test.
        painter = &dynamic_cast<screen_test_painter &>(
            m_config->add_device(std::make_unique<screen_test_painter>(*m_config, "painter", &root, 0), &root));
    }
    ASSERT_NE(painter, nullptr);

    screen_device &screen = add_screen("screen");
    screen.set_type(SCREEN_TYPE_LCD).set_size(640, 480).set_visarea(0, 639, 0, 479).set_refresh_hz(30);
    // A VBLANK time of 0 still counts as given. The flag checked below, not the duration,
    // separates "set to 0" from "never set".
    screen.set_vblank_time(0);
    {
        // The callback tag is relative to the device being configured, so this token names the
        // screen and "^painter" climbs one level to the root, where the painter was added.
        auto const token = m_config->begin_configuration(screen);
        screen.set_screen_update("^painter", &screen_test_painter::paint, "screen_test_painter::paint");
    }
    EXPECT_EQ(screen.screen_type(), SCREEN_TYPE_LCD);
    EXPECT_EQ(screen.width(), 640);
    EXPECT_EQ(screen.visible_area(), rectangle(0, 639, 0, 479));
    EXPECT_EQ(screen.refresh_attoseconds(), 33'333'333'333'333'333);
    EXPECT_TRUE(screen.vblank_time_given());
    EXPECT_STREQ(screen.screen_update_rgb32().name(), "screen_test_painter::paint");

    // The full visible area is derived from the current size, so the size has to be set first: 320
    // by 200 gives columns 0-319 and rows 0-199.
    screen.set_size(320, 200).set_visarea_full();
    EXPECT_EQ(screen.visible_area(), rectangle(0, 319, 0, 199));

    screen.resolve_post_map(); // binds the callback by its tag
    bitmap_rgb32 bitmap(16, 16);
    // A rectangle lists min_x, max_x, min_y, max_y, while pix takes the row first. The clip covers
    // columns 2-3 of rows 4-5, so row 4, column 2 is painted and row 6, just below the clip, keeps
    // its 0.
    EXPECT_EQ(screen.screen_update_rgb32()(screen, bitmap, rectangle(2, 3, 4, 5)), 1u);
    EXPECT_EQ(painter->m_calls, 1u);
    EXPECT_EQ(*bitmap.pix(4, 2), 0xff00ff00u);
    EXPECT_EQ(*bitmap.pix(6, 2), 0u);
}

TEST_F(ScreenTest, SoundInterfacesAndSpeaker)
{
    auto *const speaker = m_config->device<speaker_device>("mono");
    ASSERT_NE(speaker, nullptr);
    EXPECT_EQ(speaker->z(), 1.0);
    device_sound_interface *sound = nullptr;
    // The lookup reports by its result whether the device has the interface and hands the pointer
    // back through the argument. The same variable is reused for the next device, so each use has
    // to follow its own successful lookup.
    ASSERT_TRUE(speaker->interface(sound));
    EXPECT_STREQ(sound->interface_type(), "sound");
    EXPECT_TRUE(sound->issound());
    ASSERT_TRUE(m_config->device("sound")->interface(sound));
    device_slot_interface *slot = nullptr;
    EXPECT_FALSE(m_config->device("sound")->interface(slot));
    ASSERT_TRUE(m_config->device("slot")->interface(slot));
    EXPECT_STREQ(slot->interface_type(), "slot");
}

} // namespace

// The running screen: raster timing, events, partial updates, bitmaps and saved states.
#include "emu/dipalette.h"
#include "emu/emupal.h"
#include "emu/machine.h"
#include "emu/save.h"
#include "emu/schedule.h"
#include "emu/validity.h"
#include "emu/video.h"

#include "tests/support/outputcapture.h"
#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace
{

using zelk::test::configured;
using zelk::test::screen_access;
using zelk::test::screen_machine;
using zelk::test::screen_recorder_device;
using zelk::test::screen_system;

// The text and exit code of the fatal error an action throws.
std::pair<std::string, int> fatal_of(std::function<void()> const &action)
{
    try
    {
        action();
    }
    catch (emu_fatalerror const &fatal)
    {
        return {fatal.what(), fatal.exit_code()};
    }
    // An action that throws nothing yields an empty text and code 0, so a comparison with an
    // expected message fails instead of passing unnoticed. Exceptions of other types go through to
    // the caller.
    return {"", 0};
}

// Splits a plain attosecond count into whole seconds and a remainder, the form attotime is built
// from here. For example, 1'500'000'000'000'000'000 becomes 1 second and 500'000'000'000'000'000
// attoseconds.
attotime as_time(attoseconds_t attos)
{
    return attotime(seconds_t(attos / ATTOSECONDS_PER_SECOND), attos % ATTOSECONDS_PER_SECOND);
}

// The reverse of as_time, for comparing times as single integers. A signed 64-bit count is full at
// about 9.2 seconds, so this suits spans of a few frames, not long running times.
attoseconds_t total_attoseconds(attotime const &time)
{
    return attoseconds_t(time.seconds()) * ATTOSECONDS_PER_SECOND + time.attoseconds();
}

// The expected values come from a script that prints one record per line. A "screen" record names
// a system and its periods and builds a new rig; the records after it are cases for that rig. A
// screen record therefore has to come before its cases, and the cases of one screen have to be in
// time order, because the rig only runs forward.
TEST(ScreenTiming, MatchesExactIntegers)
{
    ZELK_REQUIRE_TOOL("python3");
    auto const table = zelk::test::run_command(
        zelk::test::shell_quote(ZELK_PYTHON3) + " " +
        zelk::test::shell_quote(std::string(ZELK_SOURCE_DIR) + "/tests/tools/screen_timing_cases.py"));
    ASSERT_EQ(table.status, 0);
    std::map<std::string, screen_system> const systems{
        {"CV1000", screen_system::CV1000}, {"EMPTY", screen_system::EMPTY}, {"RASTER384", screen_system::RASTER384}};

    std::istringstream lines(table.out);
    std::string line;
    std::unique_ptr<screen_machine> rig;
    attoseconds_t period = 0;
    int cases = 0;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::string kind, name;
        fields >> kind >> name;
        if (kind == "screen")
        {
            attoseconds_t scantime, pixeltime, vblank;
            fields >> period >> scantime >> pixeltime >> vblank;
            // Destroys the old machine before the new one is built. Assigning the new rig directly
            // would construct it while the old one still existed.
            rig.reset();
            rig = std::make_unique<screen_machine>(systems.at(name));
            screen_device &screen = rig->screen();
            EXPECT_EQ(screen.frame_period(), period) << name;
            EXPECT_EQ(screen.scan_period(), scantime) << name;
            EXPECT_EQ(screen.pixel_period(), pixeltime) << name;
            EXPECT_EQ(screen.vblank_period(), vblank) << name;
            continue;
        }
        attoseconds_t delta, until_pos, until_end;
        int vpos, hpos, target_v, target_h;
        fields >> delta >> vpos >> hpos >> target_v >> target_h >> until_pos >> until_end;
        // Each delta counts from the start of the second VBLANK after time 0, which puts the cases
        // well clear of the start of the machine.
        rig->run_until(as_time(2 * period + delta));
        screen_device &screen = rig->screen();
        EXPECT_EQ(screen.vpos(), vpos) << name << " at " << delta;
        EXPECT_EQ(screen.hpos(), hpos) << name << " at " << delta;
        EXPECT_EQ(total_attoseconds(screen.time_until_pos(target_v, target_h)), until_pos)
            << name << " at " << delta << " to " << target_v << "," << target_h;
        EXPECT_EQ(total_attoseconds(screen.time_until_vblank_end()), until_end) << name << " at " << delta;
        ++cases;
    }
    // Guards against a script that stops early or prints nothing: without the count, an empty
    // table would pass with no comparison made.
    EXPECT_EQ(cases, 72);
}

TEST(ScreenTiming, AtTheBeamAWholeFrame)
{
    screen_machine rig(screen_system::RASTER384);
    screen_device &screen = rig.screen();
    rig.run_until(attotime(0, screen.frame_period() + screen.scan_period() * 50 + screen.pixel_period() * 7));
    // Asking for the position the beam is on now gives the next time it gets there, one full frame
    // later, and not 0. A timer set from this result can therefore not fire again at the same
    // instant.
    EXPECT_EQ(total_attoseconds(screen.time_until_pos(screen.vpos(), screen.hpos())), screen.frame_period());
    // Right after VBLANK start the beam stands on the first VBLANK line.
    rig.run_until(attotime(0, 2 * screen.frame_period()));
    EXPECT_EQ(screen.vpos(), 240);
    EXPECT_EQ(screen.hpos(), 0);
}

// With a VBLANK of 0 one vblank_begin does both halves; the first screen's frame update comes
// before the callbacks, or after them with VIDEO_FRAME_UPDATE_AT_VBLANK_END.
TEST(ScreenTiming, ZeroVblankDoesBothHalves)
{
    for (u32 attributes : {0u, VIDEO_FRAME_UPDATE_AT_VBLANK_END})
    {
        // The final false leaves the machine unstarted, so the frame notifier can be added before
        // the explicit rig.start() below. The lambda copies the attributes, which keeps it
        // independent of the loop variable.
        screen_machine rig(screen_system::EMPTY, configured(
                                                     [attributes](machine_config &config, device_t &)
                                                     {
                                                         auto &screen =
                                                             dynamic_cast<screen_device &>(*config.device("screen"));
                                                         screen.set_video_attributes(attributes);
                                                         screen_recorder_device::connect_outputs(screen);
                                                     },
                                                     false));
        screen_device &screen = rig.screen();
        auto &events = rig.recorder().events;
        rig.machine().add_notifier(
            MACHINE_NOTIFY_FRAME,
            machine_notify_delegate([&] { events.push_back("frame " + std::to_string(screen.frame_number())); }));
        rig.start();
        screen.register_vblank_callback(vblank_notify_callback(
            [&](screen_device &s, bool state) {
                events.push_back(std::string(state ? "callback 1 " : "callback 0 ") + std::to_string(s.frame_number()));
            }));
        // Drops whatever was recorded while starting, so the list holds just the events up to the
        // first VBLANK.
        events.clear();
        rig.run_until(attotime(0, screen.frame_period()));
        // Within each half the registered callback runs before the output line, and state 1 comes
        // before state 0. All entries carry frame number 0 because the counter moves to 1 only
        // after both halves are done. The attribute shifts nothing but the "frame 0" entry, from
        // the front to the back.
        std::vector<std::string> const expected =
            attributes ? std::vector<std::string>{"callback 1 0", "vblank 1", "callback 0 0", "vblank 0", "frame 0"}
                       : std::vector<std::string>{"frame 0", "callback 1 0", "vblank 1", "callback 0 0", "vblank 0"};
        // connect_outputs wires the scanline output too. Its events are removed since only the
        // order around VBLANK is compared.
        std::erase_if(events, [](std::string const &e) { return e.rfind("scanline", 0) == 0; });
        EXPECT_EQ(events, expected) << attributes;
        EXPECT_EQ(screen.frame_number(), 1u);
    }
}

TEST(ScreenTiming, ResetOriginAndTheScanlineTimer)
{
    screen_machine rig(screen_system::RASTER384, configured(
                                                     [](machine_config &config, device_t &) {
                                                         screen_recorder_device::connect_outputs(
                                                             dynamic_cast<screen_device &>(*config.device("screen")));
                                                     }));
    screen_device &screen = rig.screen();
    auto &events = rig.recorder().events;

    // The scanline output sees visible lines only, in order, wrapping to the first one.
    rig.run_until(attotime(0, screen.frame_period() * 3));
    std::vector<int> lines;
    for (auto const &e : events)
        if (e.rfind("scanline ", 0) == 0)
            lines.push_back(std::stoi(e.substr(9)));
    ASSERT_FALSE(lines.empty());
    for (std::size_t i = 1; i < lines.size(); ++i)
    {
        EXPECT_GE(lines[i], 16);
        EXPECT_LE(lines[i], 239);
        // Each recorded line must be the one after its predecessor, with 239 followed by 16. A
        // skipped, repeated or VBLANK line breaks the chain.
        EXPECT_EQ(lines[i], lines[i - 1] == 239 ? 16 : lines[i - 1] + 1);
    }

    // Origin 0, 0 clears the partial state. Beam positions count from VBLANK end, which on
    // this raster is the first visible line.
    rig.run_until(attotime(0, screen.frame_period() * 3 + screen.scan_period() * 100));
    ASSERT_EQ(screen.vpos(), 78);
    screen.update_partial(120);
    EXPECT_EQ(screen.last_partial_scan(), 121);
    screen.reset_origin(0, 0);
    EXPECT_EQ(screen.last_partial_scan(), 0);
    EXPECT_EQ(screen.vpos(), 16);
    EXPECT_EQ(screen.hpos(), 0);
    // The first VBLANK line starts VBLANK at once.
    events.clear();
    screen.reset_origin(240, 0);
    EXPECT_EQ(screen.vblank_start_time(), rig.machine().time());
    EXPECT_EQ(screen.vpos(), 240);
    EXPECT_EQ(events, std::vector<std::string>{"vblank 1"});
    EXPECT_EQ(total_attoseconds(screen.time_until_vblank_end()), screen.vblank_period());
}

TEST(ScreenConfiguration, PhysicalAspect)
{
    struct aspect_case
    {
        screen_type_enum type;
        u32 x, y;
        rectangle visarea;
        std::pair<unsigned, unsigned> expected;
    };
    // Raster and vector screens with no aspect set answer 4:3 whatever their pixels are. LCD and
    // SVG screens use the visible area, reduced by the greatest common divisor: 160 by 144 share
    // 16, which gives 10:9. The pair ~0:~0 would reduce to 1:1, so its 4:3 shows that it counts as
    // not set. A max of -1 makes a side 0 pixels long; 0 by 10 then reduces to 0:1, and 0 by 0
    // stays 0:0 without a division by zero.
    aspect_case const cases[] = {
        {SCREEN_TYPE_RASTER, 0, 0, {0, 319, 0, 239}, {4, 3}},
        {SCREEN_TYPE_VECTOR, 0, 0, {0, 319, 0, 239}, {4, 3}},
        {SCREEN_TYPE_RASTER, 16, 10, {0, 319, 0, 239}, {8, 5}},
        {SCREEN_TYPE_RASTER, ~0u, ~0u, {0, 319, 0, 239}, {4, 3}},
        {SCREEN_TYPE_LCD, 0, 0, {0, 159, 0, 143}, {10, 9}},
        {SCREEN_TYPE_SVG, 0, 0, {0, 99, 0, 49}, {2, 1}},
        {SCREEN_TYPE_LCD, 0, 0, {0, -1, 0, 9}, {0, 1}},
        {SCREEN_TYPE_LCD, 0, 0, {0, -1, 0, -1}, {0, 0}},
        {SCREEN_TYPE_LCD, 0, 0, {0, 9, 0, -1}, {1, 0}},
    };
    emu_options options;
    machine_config config(zelk::test::test_slot_system, options);
    auto const token = config.begin_configuration(config.root_device());
    auto &screen = dynamic_cast<screen_device &>(*config.device_add("aspect", SCREEN, 0));
    for (auto const &c : cases)
    {
        // All cases share one screen, so type, aspect and area are set each time. Anything left
        // out would carry over from the case before.
        screen.set_type(c.type).set_native_aspect(c.x, c.y);
        screen.set_visarea(c.visarea.min_x, c.visarea.max_x, c.visarea.min_y, c.visarea.max_y);
        EXPECT_EQ(screen.physical_aspect(), c.expected) << c.type << " " << c.x << ":" << c.y;
    }
    // The aspect is cleared as well, so that the answer has to come from the type, where an
    // invalid one is fatal.
    screen.set_type(SCREEN_TYPE_INVALID).set_native_aspect(0, 0);
    EXPECT_EQ(fatal_of([&] { screen.physical_aspect(); }).first, ":aspect: invalid screen type configured\n");
}

// Every validity text, byte for byte, from configurations that each break one rule.
TEST(ScreenConfiguration, ValidityTexts)
{
    struct validity_case
    {
        char const *name;
        std::function<void(screen_device &, machine_config &)> configure;
        char const *errors;
        char const *warnings;
    };
    // Gives the screen an RGB update function. The validity rules look at which kind of callback
    // is set: an RGB screen needs no palette, an indexed one does, so this and ind16 choose the
    // branch a case takes.
    auto const rgb = [](screen_device &s)
    {
        s.set_screen_update(rgb32_update_callback(
            s, [](screen_device &, bitmap_rgb32 &, rectangle const &) { return 0u; }, "rgb"));
    };
    auto const ind16 = [](screen_device &s)
    {
        s.set_screen_update(ind16_update_callback(
            s, [](screen_device &, bitmap_ind16 &, rectangle const &) { return 0u; }, "ind16"));
    };
    // Adds the palette next to the screen, under the device whose configuration token is open. It
    // may only be called while the loop below holds that token.
    auto const palette = [](machine_config &config) {
        dynamic_cast<palette_device &>(*config.device_add("palette", PALETTE, 0))
            .set_format(palette_device::XRGB_888, 16);
    };
    // Each case starts from a 100 by 10 screen with a matching area, no refresh rate and no update
    // function, so it must supply whatever it does not mean to break. Column 100 in "area" is one
    // past the last. The size of 0 in "dimensions" also leaves the area outside the screen, hence
    // two messages. "vector width" sets no update function, yet only the width is reported,
    // because a vector screen may go without one.
    validity_case const cases[] = {
        {"good",
         [&](screen_device &s, machine_config &)
         {
             rgb(s);
             s.set_refresh_hz(60);
         },
         "", ""},
        {"dimensions",
         [&](screen_device &s, machine_config &)
         {
             rgb(s);
             s.set_refresh_hz(60).set_size(0, 10);
         },
         "Invalid display dimensions\nInvalid display area\n", ""},
        {"area",
         [&](screen_device &s, machine_config &)
         {
             rgb(s);
             s.set_refresh_hz(60).set_visarea(0, 100, 0, 9);
         },
         "Invalid display area\n", ""},
        {"no update", [&](screen_device &s, machine_config &) { s.set_refresh_hz(60); },
         "Missing SCREEN_UPDATE function\n", ""},
        {"vector width",
         [&](screen_device &s, machine_config &)
         { s.set_type(SCREEN_TYPE_VECTOR).set_refresh_hz(60).set_video_attributes(VIDEO_PER_SCANLINE_WIDTH); },
         "Non-raster display cannot have a variable width\n", ""},
        {"refresh", [&](screen_device &s, machine_config &) { rgb(s); }, "Invalid (under 1Hz) refresh rate\n", ""},
        {"slow refresh",
         [&](screen_device &s, machine_config &)
         {
             // One attosecond over a second is the smallest period that falls under 1 Hz. The case
             // above reaches the same message with a refresh that was never set.
             rgb(s);
             s.set_refresh(ATTOSECONDS_PER_SECOND + 1);
         },
         "Invalid (under 1Hz) refresh rate\n", ""},
        {"indexed without palette",
         [&](screen_device &s, machine_config &)
         {
             ind16(s);
             s.set_refresh_hz(60);
         },
         "Screen does not have palette defined\n", ""},
        {"indexed, missing palette",
         [&](screen_device &s, machine_config &)
         {
             ind16(s);
             s.set_refresh_hz(60).set_palette("nothere");
         },
         "Screen references non-existent palette tag nothere\n", ""},
        {"indexed with palette",
         [&](screen_device &s, machine_config &c)
         {
             palette(c);
             ind16(s);
             s.set_refresh_hz(60).set_palette("palette");
         },
         "", ""},
        {"rgb with palette",
         [&](screen_device &s, machine_config &c)
         {
             palette(c);
             rgb(s);
             s.set_refresh_hz(60).set_palette("palette");
         },
         "", "Screen does not need palette defined\n"},
        {"rgb, missing palette",
         [&](screen_device &s, machine_config &)
         {
             rgb(s);
             s.set_refresh_hz(60).set_palette("nothere");
         },
         "Screen references non-existent palette tag nothere\n", "Screen does not need palette defined\n"},
    };
    for (auto const &c : cases)
    {
        emu_options options;
        machine_config config(zelk::test::test_slot_system, options);
        auto const token = config.begin_configuration(config.root_device());
        auto &screen = dynamic_cast<screen_device &>(*config.device_add("check", SCREEN, 0));
        screen.set_size(100, 10).set_visarea(0, 99, 0, 9);
        c.configure(screen, config);
        // A new checker per case keeps messages from piling up across cases, and the item scope
        // has to be open while the screen reports into it.
        validity_checker checker;
        validity_checker::item_scope scope(checker, "");
        screen.validity_check(checker);
        EXPECT_EQ(checker.error_text(), c.errors) << c.name;
        EXPECT_EQ(checker.warning_text(), c.warnings) << c.name;
    }
}

// Geometry an emulated program derives from its registers: refused at run time with the old
// timing kept, fatal at start.
TEST(ScreenConfiguration, InvalidGeometryIsRefused)
{
    struct refusal
    {
        char const *name;
        int width, height;
        rectangle visarea;
        attoseconds_t period;
        char const *line;
    };
    // Most cases sit right at a limit. 384 times 262 is 100608 pixels, so a period of 100607
    // leaves less than one attosecond per pixel. An area of 10-9 is empty by one column. 65536
    // squared is 2^32, one more than an unsigned 32-bit integer holds, although the period would
    // still leave millions of attoseconds per pixel. The texts hold the refused values, not those
    // that stay in force.
    refusal const cases[] = {
        {"height 0",
         384,
         0,
         {0, 383, 0, 0},
         16'666'666'666'666'666,
         "ignoring invalid screen configuration 384x0, visible area 0-383/0-0, frame period 16666666666666666 as\n"},
        {"period 0",
         384,
         262,
         {0, 383, 16, 239},
         0,
         "ignoring invalid screen configuration 384x262, visible area 0-383/16-239, frame period 0 as\n"},
        {"period below pixels",
         384,
         262,
         {0, 383, 16, 239},
         100'607,
         "ignoring invalid screen configuration 384x262, visible area 0-383/16-239, frame period 100607 as\n"},
        {"empty area",
         384,
         262,
         {10, 9, 16, 239},
         16'666'666'666'666'666,
         "ignoring invalid screen configuration 384x262, visible area 10-9/16-239, frame period 16666666666666666 "
         "as\n"},
        {"65536 square",
         65536,
         65536,
         {0, 65535, 0, 65535},
         16'666'666'666'666'666,
         "ignoring invalid screen configuration 65536x65536, visible area 0-65535/0-65535, frame period "
         "16666666666666666 as\n"},
    };
    screen_machine rig(screen_system::RASTER384);
    screen_device &screen = rig.screen();
    rig.run_until(attotime(0, screen.frame_period() + screen.scan_period() * 20));
    int const vpos = screen.vpos();
    for (auto const &c : cases)
    {
        rig.rig().clear_log();
        screen.configure(c.width, c.height, c.visarea, c.period);
        // Comparing the whole log shows that a refusal writes exactly one line. The checks after
        // it show that no part of the refused geometry was taken over, and the beam has not moved
        // since no time passed.
        EXPECT_EQ(rig.rig().log(), std::vector<std::string>{std::string("[:screen] ") + c.line}) << c.name;
        EXPECT_EQ(screen.width(), 384) << c.name;
        EXPECT_EQ(screen.height(), 262) << c.name;
        EXPECT_EQ(screen.visible_area(), rectangle(0, 383, 16, 239)) << c.name;
        EXPECT_EQ(screen.frame_period(), 16'666'666'666'666'666) << c.name;
        EXPECT_EQ(screen.vpos(), vpos) << c.name;
    }

    for (auto const &c : cases)
    {
        screen_machine bad(screen_system::RASTER384,
                           configured(
                               [&c](machine_config &config, device_t &)
                               {
                                   auto &s = dynamic_cast<screen_device &>(*config.device("screen"));
                                   s.set_size(c.width, c.height).set_refresh(c.period);
                                   s.set_visarea(c.visarea.min_x, c.visarea.max_x, c.visarea.min_y, c.visarea.max_y);
                               },
                               false));
        // The machine was built unstarted, so the fatal error comes out of start(), inside
        // fatal_of, and not out of the constructor.
        auto const [text, code] = fatal_of([&] { bad.start(); });
        // Skips the 38 characters of "ignoring invalid screen configuration ", because the fatal
        // text has its own beginning and shares only the values after it. Rewording that opening
        // means changing this number too.
        std::string expected = std::string("Screen ':screen': invalid screen configuration ") + (c.line + 38);
        EXPECT_EQ(text, expected) << c.name;
        EXPECT_EQ(code, 3) << c.name;
    }

    // One attosecond per pixel is legal, and the beam answers at once.
    screen.configure(1, 1, rectangle(0, 0, 0, 0), 1);
    EXPECT_EQ(screen.frame_period(), 1);
    // On a one-pixel screen the beam is on 0, 0 at all times, so the next arrival is a whole frame
    // away, which here is 1 attosecond.
    EXPECT_EQ(screen.time_until_pos(0, 0), attotime(0, 1));
}

TEST(ScreenConfiguration, StartMessages)
{
    // The old VBLANK form is logged as deprecated when anyone listens.
    screen_machine cv(screen_system::CV1000);
    std::string const deprecated = "[:screen] :screen: Deprecated legacy Old Style screen configured "
                                   "(MCFG_SCREEN_VBLANK_TIME), please use MCFG_SCREEN_RAW_PARAMS instead.\n";
    EXPECT_NE(std::find(cv.rig().log().begin(), cv.rig().log().end(), deprecated), cv.rig().log().end());
    EXPECT_TRUE(cv.screen().is_first_screen());

    // An SVG screen needs its region.
    screen_machine svg(screen_system::RASTER384, configured(
                                                     [](machine_config &config, device_t &) {
                                                         dynamic_cast<screen_device &>(*config.device("screen"))
                                                             .set_type(SCREEN_TYPE_SVG)
                                                             .set_svg_region("svgdoc");
                                                     },
                                                     false));
    EXPECT_EQ(fatal_of([&] { svg.start(); }).first, ":screen: SVG region \"svgdoc\" does not exist\n");
}

TEST(ScreenConfiguration, LargestWidthNeverShrinks)
{
    screen_machine rig(screen_system::RASTER384);
    screen_device &screen = rig.screen();
    // The largest width is a high-water mark: it starts at the configured 384, rises to 512 and
    // stays there when the screen narrows to 256.
    EXPECT_EQ(screen.largest_width(), 384);
    screen.configure(512, 262, rectangle(0, 511, 16, 239), screen.frame_period());
    EXPECT_EQ(screen.largest_width(), 512);
    screen.configure(256, 262, rectangle(0, 255, 16, 239), screen.frame_period());
    EXPECT_EQ(screen.largest_width(), 512);
}

// The beam on line 50 at a chosen horizontal position of the second frame.
void run_to_beam(screen_machine &rig, int line, int x)
{
    screen_device &screen = rig.screen();
    // Goes one attosecond past the frame boundary, so the VBLANK that begins exactly on it has
    // been handled and the partial state belongs to the new frame before the beam is moved on.
    rig.run_until(attotime(0, screen.frame_period()) + attotime(0, 1));
    rig.run_until(rig.machine().time() + screen.time_until_pos(line, x));
    // A failed ASSERT leaves only this helper, and the calling test goes on. That kind of
    // assertion also needs a function returning void, so a result could not simply be added here.
    ASSERT_EQ(screen.vpos(), line);
    ASSERT_EQ(screen.hpos(), x);
}

std::vector<rectangle> clips(screen_recorder_device const &recorder)
{
    std::vector<rectangle> result;
    for (auto const &call : recorder.calls)
        result.push_back(call.clip);
    return result;
}

// The partial-update engine, one step after another, with the clips each step draws.
TEST(ScreenUpdate, PartialUpdatesDrawEachLineOnce)
{
    screen_machine rig(screen_system::RASTER384);
    screen_device &screen = rig.screen();
    screen_recorder_device &recorder = rig.recorder();
    run_to_beam(rig, 50, 100);
    ASSERT_EQ(screen.last_partial_scan(), 0);

    struct step
    {
        char const *name;
        std::function<bool()> action;
        bool result;
        std::vector<rectangle> drawn;
        int last_scan;
    };
    auto const partial = [&](int line) { return [&screen, line] { return screen.update_partial(line); }; };
    step const steps[] = {
        {"inside VBLANK above the visible area", partial(10), false, {}, 0},
        {"now at 50, 100",
         [&]
         {
             screen.update_now();
             return true;
         },
         true,
         {{0, 383, 16, 49}, {0, 99, 50, 50}},
         50},
        {"now again, same beam",
         [&]
         {
             screen.update_now();
             return true;
         },
         true,
         {},
         50},
        {"through 60, over the left part", partial(60), true, {{0, 383, 50, 60}}, 61},
        {"below the last line drawn", partial(40), false, {}, 61},
        {"to the end", partial(239), true, {{0, 383, 61, 239}}, 240},
        {"to the end again", partial(239), false, {}, 240},
    };
    for (auto const &s : steps)
    {
        recorder.calls.clear();
        EXPECT_EQ(s.action(), s.result) << s.name;
        EXPECT_EQ(clips(recorder), s.drawn) << s.name;
        EXPECT_EQ(screen.last_partial_scan(), s.last_scan) << s.name;
    }
    EXPECT_EQ(screen.partial_updates(), 4);
}

// A screen that no visible target shows draws nothing and keeps its changed flag, unless it
// asks to be updated even when hidden; the render target decides, as under -video none.
TEST(ScreenUpdate, HiddenScreensDrawNothing)
{
    for (u32 attributes : {0u, VIDEO_UPDATE_EVEN_WHEN_HIDDEN})
    {
        screen_machine rig(
            screen_system::DUAL,
            configured([attributes](machine_config &config, device_t &)
                       { dynamic_cast<screen_device &>(*config.device("screen")).set_video_attributes(attributes); }));
        screen_device &screen = rig.screen();
        ASSERT_EQ(rig.host().targets().size(), 2u);
        EXPECT_TRUE(rig.render().is_live(screen));
        // Switching the first target to its other view takes this screen out of sight while the
        // second screen remains live, so the outcome below depends on visibility alone.
        rig.host().targets()[0]->set_view(1);
        EXPECT_FALSE(rig.render().is_live(screen));
        EXPECT_TRUE(rig.render().is_live(rig.screen("screen2")));

        // Cleared by hand so that the check at the end shows whether update_partial set the flag
        // again, and not a value left from starting.
        screen_access(screen).changed() = false;
        rig.recorder().calls.clear();
        bool const drawn = screen.update_partial(100);
        EXPECT_EQ(drawn, attributes != 0);
        EXPECT_EQ(rig.recorder().calls.size(), attributes ? 1u : 0u);
        EXPECT_EQ(screen_access(screen).changed(), attributes != 0);
    }
}

// An update that always reports no change never swaps buffers or re-points the texture after
// the first frame, yet the quad is queued every frame, dimmed by the brightness.
TEST(ScreenUpdate, UnchangedFramesKeepTheTexture)
{
    screen_machine rig(screen_system::RASTER384);
    screen_device &screen = rig.screen();
    rig.run_frames(1);
    rig.recorder().result = UPDATE_UNCHANGED;
    rig.run_frames(1);
    // The baseline is taken one frame after the recorder begins to report no change, so a swap
    // still due from the drawn frame before it is not mistaken for a new one.
    unsigned const texture = screen.current_texture();
    bitmap_t const *const shown = rig.screen().texture(texture)->bitmap();
    for (int frame = 0; frame < 3; ++frame)
    {
        rig.run_frames(1);
        EXPECT_EQ(screen.current_texture(), texture);
        EXPECT_EQ(screen.texture(texture)->bitmap(), shown);
        ASSERT_EQ(screen.container().items().count(), 1);
        auto const &quad = *screen.container().items().first();
        EXPECT_EQ(quad.texture(), screen.texture(texture));
        EXPECT_EQ(quad.flags(), 0x2000u);
        EXPECT_EQ(quad.bounds().x1, 1.0f);
    }

    // Brightness 255 keeps the colour, 0 takes red, green and blue to 0 and keeps alpha.
    auto const &quad = [&]() -> render_container::item const & { return *screen.container().items().first(); };
    // quad() looks the item up on each call instead of keeping a reference, so every check reads
    // what the latest update_quads queued.
    screen.set_color(rgb_t(0xffffffff));
    screen.set_brightness(255);
    screen.update_quads();
    EXPECT_EQ(quad().color().r, 1.0f);
    screen.set_brightness(0);
    screen.update_quads();
    EXPECT_EQ(quad().color().a, 1.0f);
    EXPECT_EQ(quad().color().r, 0.0f);
    EXPECT_EQ(quad().color().g, 0.0f);
    EXPECT_EQ(quad().color().b, 0.0f);
    screen.set_color(rgb_t(0x80c08040));
    screen.set_brightness(0xc0);
    screen.update_quads();
    // Brightness is subtracted, not multiplied. 0xc0 is 63 below 255, and 63 comes off each
    // channel: 0xc0 - 63 = 0x81, 0x80 - 63 = 0x41, 0x40 - 63 = 0x01. Scaling by 192/255 would
    // leave red near 0x90 instead.
    EXPECT_EQ(quad().color().r, float(0x81) / 255.0f);
    EXPECT_EQ(quad().color().g, float(0x41) / 255.0f);
    EXPECT_EQ(quad().color().b, float(0x01) / 255.0f);
}

TEST(ScreenUpdate, ChangedFramesSwapBuffers)
{
    screen_machine rig(screen_system::RASTER384);
    screen_device &screen = rig.screen();
    rig.run_frames(1);
    unsigned const first = screen.current_texture();
    rig.run_frames(1);
    EXPECT_NE(screen.current_texture(), first);
    rig.run_frames(1);
    // There are two buffers, so after two changed frames the first texture is current again.
    EXPECT_EQ(screen.current_texture(), first);
    // Texture i always shows buffer i's live bitmap, over the visible area.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(screen.texture(i)->bitmap(), &screen_access(screen).buffer(i).live());
        EXPECT_EQ(screen.texture(i)->sbounds(), rectangle(0, 383, 16, 239));
        EXPECT_EQ(screen.texture(i)->format(), TEXFORMAT_RGB32);
        // The screen index sits from bit 57 up and the buffer number in the low bits, which keeps
        // the ids of different screens apart. The index is widened to 64 bits before the shift,
        // since shifting a 32-bit value that far is undefined.
        EXPECT_EQ(screen.texture(i)->id(), (u64(screen.screen_index()) << 57) | u64(i));
    }
}

TEST(ScreenBitmaps, RegisteredBitmapsFollowTheScreen)
{
    screen_machine rig(screen_system::DUAL);
    screen_device &screen = rig.screen();
    bitmap_rgb32 mine;
    screen.register_screen_bitmap(mine);
    EXPECT_EQ(mine.width(), 320);
    EXPECT_EQ(mine.height(), 240);
    // The visible area reaches column 399 although the width stays 320. At run time this is
    // accepted, and the bitmaps are made large enough for both, 400 by 240. The caller's bitmap is
    // resized along with the screen's own, so it has to exist for as long as the screen may be
    // reconfigured.
    screen.configure(320, 240, rectangle(0, 399, 0, 239), screen.frame_period());
    EXPECT_EQ(mine.width(), 400);
    EXPECT_EQ(mine.height(), 240);
    EXPECT_EQ(screen.priority().width(), 400);
    EXPECT_EQ(screen_access(screen).buffer(0).live().width(), 400);
    // The screen draws into the wider area; it never frees the caller's bitmap.
    rig.run_frames(2);
    // Searches from the newest call backwards, because both screens of this system paint through
    // the same recorder and the very last call may belong to the other one.
    auto const last = std::find_if(rig.recorder().calls.rbegin(), rig.recorder().calls.rend(),
                                   [](auto const &call) { return call.screen == ":screen"; });
    ASSERT_NE(last, rig.recorder().calls.rend());
    EXPECT_EQ(last->clip.max_x, 399);
}

TEST(ScreenBitmaps, PixelReadBack)
{
    screen_machine rig(screen_system::RASTER384);
    screen_device &screen = rig.screen();
    rig.run_until(attotime(0, screen.frame_period() + screen.scan_period() * 100));
    screen.update_partial(239);
    EXPECT_EQ(screen.pixel(-1, 0), rgb_t(0));
    EXPECT_EQ(screen.pixel(0, -1), rgb_t(0));
    EXPECT_EQ(screen.pixel(384, 20), rgb_t(0));
    EXPECT_EQ(screen.pixel(10, 20), rgb_t(screen_recorder_device::rgb_pattern(10, 20)));

    // One element short of the 384 by 224 visible pixels. A buffer that is too small is refused as
    // a whole, and the marker value proves that nothing was written before the refusal.
    std::vector<u32> pixels(384 * 224 - 1, 0x12345678);
    EXPECT_FALSE(screen.pixels(pixels.data(), pixels.size()));
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](u32 p) { return p == 0x12345678; }));
    pixels.resize(384 * 224);
    ASSERT_TRUE(screen.pixels(pixels.data(), pixels.size()));
    EXPECT_EQ(pixels[0], screen_recorder_device::rgb_pattern(0, 16));
    EXPECT_EQ(pixels[384 * 224 - 1], screen_recorder_device::rgb_pattern(383, 239));
}

TEST(ScreenBitmaps, IndexedScreensReadTheAdjustedColour)
{
    screen_machine rig(screen_system::IND16);
    screen_device &screen = rig.screen();
    device_palette_interface &palette = *screen.palette();
    for (u32 i = 0; i < 256; ++i)
        palette.set_pen_color(i, rgb_t(u8(i), u8(255 - i), u8(i * 3)));
    // A brightness other than 1 pulls the adjusted colours away from the stored ones, so the
    // comparison below can tell which table pixel() reads. The last check rules out the bare pen
    // number being returned as a colour.
    palette.palette()->set_brightness(0.8f);
    EXPECT_EQ(palette.format(), BITMAP_FORMAT_IND16);
    EXPECT_EQ(screen.texture(0)->format(), TEXFORMAT_PALETTE16);
    rig.run_until(attotime(0, screen.frame_period() + screen.scan_period() * 100));
    screen.update_partial(239);
    u16 const pen = screen_recorder_device::pen_pattern(5, 6);
    EXPECT_EQ(screen.pixel(5, 6), palette.palette()->entry_adjusted_color(pen));
    EXPECT_NE(screen.pixel(5, 6), rgb_t(pen));
}

// Writes the elements as they lie in memory, with no header and in the host's byte order. The
// reader has to know the type from elsewhere, here from the file's extension, and T must be a
// plain value type.
template <typename T> void write_raw(std::string const &path, T const *data, std::size_t count)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<char const *>(data), std::streamsize(count * sizeof(T)));
}

// The first argument selects the check and the second is the folder with its input. The files must
// be complete and the folder must still exist when this is called.
void judge(char const *what, zelk::test::temp_folder const &folder)
{
    zelk::test::run_numpy_judge("judge_screen.py", std::string(what) + " " + zelk::test::shell_quote(folder.str()));
}

// Lines drawn at 256, 320 and 384 pixels within one frame, stretched into one bitmap.
TEST(ScreenBitmaps, CompositedScanlinesJudgedByNumpy)
{
    screen_machine rig(screen_system::SCANLINE_WIDTH);
    screen_device &screen = rig.screen();
    attoseconds_t const period = screen.frame_period();
    rig.run_until(attotime(0, period + screen.scan_period() * 30)); // line 8 of the second frame
    rig.run_until(rig.machine().time() + screen.time_until_pos(100, 0));
    // Lines take the width in force when they are drawn, so each stretch has to be painted before
    // configure changes it: 16-99 at 256 pixels, 100-169 at 320 and the rest at 384. Height and
    // period stay the same, which keeps the line timing unchanged between the steps.
    screen.update_partial(99);
    screen.configure(320, 262, rectangle(0, 319, 16, 239), period);
    rig.run_until(rig.machine().time() + screen.time_until_pos(170, 0));
    screen.update_partial(169);
    screen.configure(384, 262, rectangle(0, 383, 16, 239), period);
    rig.run_frames(1); // finishes the frame and hands it over

    screen_access access(screen);
    int const buffer = screen.current_texture();
    auto const &dest = static_cast<bitmap_ind16 const &>(*screen.texture(buffer)->bitmap());
    ASSERT_EQ(dest.width(), 384);
    ASSERT_EQ(dest.height(), 262);
    // The current texture number also selects the buffer, so widths, line bitmaps and the composed
    // bitmap all belong to the same finished frame.
    auto const &widths = access.line_widths(buffer);
    EXPECT_EQ(widths[50], 256);
    EXPECT_EQ(widths[150], 320);
    EXPECT_EQ(widths[200], 384);

    zelk::test::temp_folder folder;
    std::ofstream sizes(folder / "widths.txt");
    sizes << 384 << " " << 262;
    std::vector<u16> source, pixels;
    for (int y = 0; y < 262; ++y)
    {
        sizes << " " << widths[y];
        auto const &line = static_cast<bitmap_ind16 const &>(*access.line_bitmaps(buffer)[y]);
        // Stops the test before the copy below could read past the end of a line bitmap.
        ASSERT_GE(line.width(), widths[y]);
        // Each line has a bitmap of its own, read from row 0, and gives just the pixels that were
        // drawn. The source file thus has rows of unequal length, and the widths written to
        // widths.txt are needed to cut it apart, whereas each destination row is a full 384
        // pixels.
        source.insert(source.end(), line.pix(0), line.pix(0) + widths[y]);
        pixels.insert(pixels.end(), dest.pix(y), dest.pix(y) + 384);
    }
    // Closing flushes the text to disk. The judge runs while this stream is still in scope, so it
    // could otherwise find the file cut short.
    sizes.close();
    write_raw(folder / "source.u16", source.data(), source.size());
    write_raw(folder / "dest.u16", pixels.data(), pixels.size());
    judge("composite", folder);
}

TEST(ScreenBitmaps, IndexedPixelsJudgedByNumpy)
{
    screen_machine rig(screen_system::IND16);
    screen_device &screen = rig.screen();
    device_palette_interface &palette = *screen.palette();
    for (u32 i = 0; i < 256; ++i)
        palette.set_pen_color(i, rgb_t(u8(i * 5), u8(i ^ 0x5a), u8(255 - i)));
    palette.palette()->set_contrast(0.7f);
    rig.run_until(attotime(0, screen.frame_period() + screen.scan_period() * 260));
    screen.update_partial(239);

    std::vector<u32> got(320 * 240);
    ASSERT_TRUE(screen.pixels(got.data(), got.size()));
    auto &pens = static_cast<bitmap_ind16 &>(screen.current_bitmap().live());
    std::vector<u16> visible;
    // Copied row by row, since a bitmap row may take more memory than its 320 visible pixels. The
    // result has the same layout as the colours from pixels(), so both files can be compared
    // element by element.
    for (int y = 0; y < 240; ++y)
        visible.insert(visible.end(), pens.pix(y), pens.pix(y) + 320);
    palette_t const &table = *palette.palette();
    zelk::test::temp_folder folder;
    write_raw(folder / "palette.u32", reinterpret_cast<u32 const *>(table.adjusted_colors()), table.max_index());
    write_raw(folder / "pens.u16", visible.data(), visible.size());
    write_raw(folder / "pixels.u32", got.data(), got.size());
    judge("pixels", folder);
}

// Widths that grow between frames never leave a scanline bitmap read or written past its end
// (the sanitizer builds watch this).
TEST(ScreenBitmaps, ScanlineWidthsChangingBetweenFrames)
{
    screen_machine rig(screen_system::SCANLINE_WIDTH);
    screen_device &screen = rig.screen();
    attoseconds_t const period = screen.frame_period();
    // The widths rise and fall in turn. With two buffers in use, one may still be sized for an
    // older, narrower frame when a wider one arrives.
    for (int width : {256, 320, 288, 384, 300, 384})
    {
        screen.configure(width, 262, rectangle(0, width - 1, 16, 239), period);
        rig.run_frames(1);
        // The values are thrown away; what matters is that the reads stay in bounds. Columns run
        // to 399, past the widest screen, and rows include lines outside the visible area.
        for (int y = 0; y < 262; y += 13)
            for (int x = 0; x < 400; x += 7)
                screen.pixel(x, y);
        for (int buffer = 0; buffer < 2; ++buffer)
            for (int y = 0; y < 262; ++y)
                EXPECT_GE(screen_access(screen).line_bitmaps(buffer)[y]->width(),
                          screen_access(screen).line_widths(buffer)[y]);
    }
    EXPECT_EQ(screen.largest_width(), 384);
}

// The offsets in a state body of the screen's items, by name.
std::map<std::string, std::size_t> screen_offsets(save_manager const &save, screen_device const &screen)
{
    std::map<std::string, std::size_t> offsets;
    std::size_t offset = STATE_HEADER_SIZE;
    for (auto const &entry : save.entries())
    {
        // Only the screen's items are recorded, but the offset moves on for all of them, or items
        // of other devices would shift the results. The name is cut after its last slash; without
        // one, rfind gives npos, adding 1 wraps to 0, and the whole name is kept.
        if (entry->device() == &screen)
            offsets[entry->name().substr(entry->name().rfind('/') + 1)] = offset;
        offset += entry->statesize();
    }
    return offsets;
}

TEST(ScreenState, RoundTripAndRefusedStates)
{
    screen_machine rig(screen_system::RASTER384);
    screen_device &screen = rig.screen();
    save_manager &save = rig.machine().save();
    rig.run_until(attotime(0, screen.frame_period() * 2 + screen.scan_period() * 50));
    // Registration is closed before the size is taken. The buffers and the offsets used further
    // down stay right only while the list of items no longer changes.
    save.allow_registration(false);
    std::vector<u8> state(STATE_HEADER_SIZE + save.body_size());
    ASSERT_EQ(save.write_buffer(state.data(), state.size()), STATERR_NONE);
    int const vpos = screen.vpos();
    u64 const frame = screen.frame_number();
    attotime const start = screen.vblank_start_time();

    rig.run_frames(3);
    // Changes size, area and period after the save, so loading has to bring back the geometry and
    // rebuild the bitmaps, not merely restore counters.
    screen.configure(320, 240, rectangle(0, 319, 0, 239), screen.frame_period() / 2);
    ASSERT_EQ(save.read_buffer(state.data(), state.size()), STATERR_NONE);
    EXPECT_EQ(screen.width(), 384);
    EXPECT_EQ(screen.height(), 262);
    EXPECT_EQ(screen.visible_area(), rectangle(0, 383, 16, 239));
    EXPECT_EQ(screen.frame_period(), 16'666'666'666'666'666);
    // 16666666666666666 / 262 lines, rounded down. The remainder of 222 attoseconds is dropped.
    EXPECT_EQ(screen.scan_period(), 63'613'231'552'162);
    EXPECT_EQ(screen.frame_number(), frame);
    EXPECT_EQ(screen.vblank_start_time(), start);
    EXPECT_EQ(screen.vpos(), vpos);
    EXPECT_EQ(screen_access(screen).buffer(0).live().width(), 384);
    EXPECT_EQ(screen.priority().height(), 262);

    // Crafted states are refused before any byte is restored.
    auto const offsets = screen_offsets(save, screen);
    struct crafted
    {
        char const *item;
        s64 value;
        std::size_t size;
    };
    // One value out of range per item: no lines, a pixel that takes no time, and a right edge left
    // of the left edge at 0. The size must match the saved item, or its neighbours would be
    // overwritten as well.
    crafted const bad[] = {{"m_height", 0, 4}, {"m_pixeltime", 0, 8}, {"m_visarea.max_x", -5, 4}};
    // Moves the machine away from the saved state. If a refused load restored even part of the
    // forged copy, the comparison with this snapshot would then show it.
    rig.run_frames(1);
    std::vector<u8> now(STATE_HEADER_SIZE + save.body_size());
    ASSERT_EQ(save.write_buffer(now.data(), now.size()), STATERR_NONE);
    for (auto const &c : bad)
    {
        ASSERT_EQ(offsets.count(c.item), 1u) << c.item;
        std::vector<u8> forged = state;
        // Copies the first bytes of a 64-bit value. On a little-endian host these are the low
        // ones, so -5 cut to 4 bytes is still -5 in a 32-bit item.
        std::memcpy(&forged[offsets.at(c.item)], &c.value, c.size);
        rig.rig().clear_log();
        EXPECT_EQ(save.read_buffer(forged.data(), forged.size()), STATERR_INVALID_HEADER) << c.item;
        EXPECT_EQ(rig.rig().log(),
                  std::vector<std::string>{"State load refused: saved state holds an invalid screen configuration\n"})
            << c.item;
        std::vector<u8> after(now.size());
        ASSERT_EQ(save.write_buffer(after.data(), after.size()), STATERR_NONE);
        // Compares the bodies only, leaving the header out, since the claim being tested is about
        // the saved items.
        EXPECT_EQ(std::memcmp(after.data() + STATE_HEADER_SIZE, now.data() + STATE_HEADER_SIZE,
                              now.size() - STATE_HEADER_SIZE),
                  0)
            << c.item;
        EXPECT_EQ(screen.height(), 262) << c.item;
    }
}
} // namespace
