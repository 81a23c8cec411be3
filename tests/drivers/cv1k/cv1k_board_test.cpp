// The CV1000 board running the homebrew set in-process, frame by frame, as the machine manager
// runs a system: the inputs the program copies to its mailbox, the blitter's registers through
// the program space, a soft reset, a save and load of the whole board, and the debugger's
// listing of the program.
#include "cv1ktest_sets.h"

#include "emu/debug/debugcon.h"
#include "emu/debug/debugger.h"
#include "emu/emuopts.h"
#include "emu/memory/emumem.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/screen.h"
#include "frontend/zelkmgr.h"

#include "lib/util/bitmap.h"
#include "lib/util/ioprocs.h"
#include "lib/util/png.h"
#include "lib/util/strformat.h"

#include "tests/support/outputcapture.h"
#include "tests/support/testmachine.h"
#include "tests/support/testosd.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr std::time_t BASE_TIME = 1709251198;

unsigned mailbox_offset(char const *name)
{
    for (unsigned i = 0; i < cv1ktest::mailbox_entry_count; ++i)
        if (!std::strcmp(cv1ktest::mailbox_entries[i].name, name))
            return cv1ktest::mailbox_entries[i].offset;
    throw std::runtime_error(std::string("no mailbox entry ") + name);
}

address_space &program(running_machine &machine)
{
    return *dynamic_cast<device_memory_interface &>(*machine.root_device().subdevice("maincpu")).space_ptr(0);
}

u32 mailbox(running_machine &machine, char const *name)
{
    return program(machine).read_dword(cv1ktest::mailbox_base + mailbox_offset(name));
}

std::map<std::string, u32> whole_mailbox(running_machine &machine)
{
    std::map<std::string, u32> values;
    for (unsigned i = 0; i < cv1ktest::mailbox_entry_count; ++i)
        values[cv1ktest::mailbox_entries[i].name] = mailbox(machine, cv1ktest::mailbox_entries[i].name);
    return values;
}

std::vector<u32> screen_pixels(running_machine &machine)
{
    auto &screen = dynamic_cast<screen_device &>(*machine.root_device().subdevice("screen"));
    std::vector<u32> pixels(320 * 240);
    if (!screen.pixels(pixels.data(), pixels.size()))
        pixels.clear();
    for (u32 &pixel : pixels)
        pixel &= 0xffffff;
    return pixels;
}

// The golden screen that ImageMagick composed from the scene table, as 24-bit RGB.
std::vector<u32> golden_screen()
{
    std::string const bytes = zelk::test::read_file(std::string(ZELK_CV1KTEST_DIR) + "/golden.png");
    auto stream = util::ram_read(bytes.data(), bytes.size());
    bitmap_argb32 bitmap;
    std::vector<u32> pixels;
    if (!stream || util::png_read_bitmap(*stream, bitmap) || bitmap.width() != 320 || bitmap.height() != 240)
        return pixels;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            pixels.push_back(bitmap.pix(y)[x] & 0xffffff);
    return pixels;
}

ioport_field &field(running_machine &machine, char const *port, ioport_value mask)
{
    ioport_port *const p = machine.ioport().port(std::string(":") + port);
    if (!p || !p->field(mask))
        throw std::runtime_error(std::string("no field in ") + port);
    return *p->field(mask);
}

// Runs a system until `frames` frames have passed, calling `each` after every frame with its
// number (1 first).
void run_frames(char const *system, int frames, std::function<void(running_machine &, int)> const &each,
                std::string const &folder, std::function<void(emu_options &)> const &more_options = {})
{
    zelk::test::output_capture quiet;
    emu_options options;
    options.set_value("rompath", ZELK_CV1KTEST_DIR, OPTION_PRIORITY_CMDLINE);
    options.set_value("nvram_directory", folder + "/nvram", OPTION_PRIORITY_CMDLINE);
    options.set_value("state_directory", folder + "/sta", OPTION_PRIORITY_CMDLINE);
    options.set_value("cfg_directory", folder + "/cfg", OPTION_PRIORITY_CMDLINE);
    if (more_options)
        more_options(options);
    options.set_system_name(system);
    zelk::test::test_osd_interface osd;
    running_machine::set_base_time_override(BASE_TIME);
    int frame = 0;
    zelk_machine_manager::set_machine_hook(
        [&](running_machine &machine)
        {
            // The host under "video none" still gives each screen an unshown render target, so the
            // screens update every frame; the test host makes none.
            int view = 0;
            for (screen_device &screen : screen_device_enumerator(machine.root_device()))
            {
                (void)screen;
                machine.render().target_alloc(nullptr, 0)->set_view(view++);
            }
            machine.add_notifier(MACHINE_NOTIFY_FRAME, machine_notify_delegate(
                                                           [&]
                                                           {
                                                               ++frame;
                                                               each(machine, frame);
                                                               if (frame == frames)
                                                                   machine.schedule_exit();
                                                           }));
        });
    zelk_machine_manager *const manager = zelk_machine_manager::instance(options, osd);
    manager->execute();
    zelk_machine_manager::destroy();
    zelk_machine_manager::set_machine_hook(nullptr);
    running_machine::set_base_time_override(std::nullopt);
}

class Cv1kBoard : public zelk::test::TempDirTest
{
protected:
    zelk::test::pinned_timezone m_utc{"UTC"};
};

} // namespace

// Idle ports, player 2's button 4 pressed for a while, then the S2:3 switch.
TEST_F(Cv1kBoard, TheProgramSeesTheInputsFrameByFrame)
{
    std::map<int, std::map<std::string, u32>> seen;
    run_frames(
        "cv1ktest", 60,
        [&](running_machine &machine, int frame)
        {
            seen[frame] = whole_mailbox(machine);
            if (frame == 30)
                field(machine, "PORT_L", 0x80).set_value(1);
            else if (frame == 40)
                field(machine, "PORT_L", 0x80).clear_value();
            else if (frame == 50)
                field(machine, "DSW", 0x04).select_next_setting();
        },
        m_tmp.str());
    ASSERT_EQ(seen.size(), 60u);
    for (char const *port : {"port_c", "port_d", "port_f", "port_l"})
        EXPECT_EQ(seen[29][port], 0xffu) << port;
    EXPECT_EQ(seen[29]["dsw"], 0u);
    EXPECT_EQ(seen[32]["port_l"], 0x7fu);
    EXPECT_EQ(seen[42]["port_l"], 0xffu);
    EXPECT_EQ(seen[52]["dsw"], 0x04u);
}

// The blitter's registers answer through the program space at every reset; after a soft reset
// the program starts over and draws the same screen, the golden one.
TEST_F(Cv1kBoard, SoftResetInstallsTheBlitterAgain)
{
    std::vector<u32> before, after;
    u32 status_before = 0, status_after = 0, fixed_after = 0;
    u32 vblanks_after_reset = ~0u;
    run_frames(
        "cv1ktest", 200,
        [&](running_machine &machine, int frame)
        {
            if (frame == 40)
            {
                before = screen_pixels(machine);
                status_before = program(machine).read_dword(0x18000010);
                machine.schedule_soft_reset();
            }
            else if (frame == 42)
                vblanks_after_reset = mailbox(machine, "vblanks");
            else if (frame == 160)
            {
                after = screen_pixels(machine);
                status_after = program(machine).read_dword(0x18000010);
                fixed_after = program(machine).read_dword(0x18000024);
            }
        },
        m_tmp.str());
    EXPECT_EQ(status_before, 0x10u);
    EXPECT_EQ(status_after, 0x10u);
    EXPECT_EQ(fixed_after, 0xffffffffu);
    EXPECT_LT(vblanks_after_reset, 5u) << "the program started over";
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(before == golden_screen()) << "the screen shows the scene";
    EXPECT_EQ(after, before);
}

// A state saved at frame 100 and loaded at frame 200 brings back frame 100's mailbox; the frame
// after draws the same screen, the golden one.
TEST_F(Cv1kBoard, SaveAndLoadBringBackTheBoard)
{
    std::map<std::string, u32> at_save, after_load;
    std::vector<u32> screen_at_save, screen_after_load;
    run_frames(
        "cv1ktest", 203,
        [&](running_machine &machine, int frame)
        {
            if (frame == 100)
            {
                machine.immediate_save("board");
                at_save = whole_mailbox(machine);
                screen_at_save = screen_pixels(machine);
            }
            else if (frame == 200)
            {
                machine.immediate_load("board");
                after_load = whole_mailbox(machine);
            }
            else if (frame == 202)
                screen_after_load = screen_pixels(machine);
        },
        m_tmp.str());
    ASSERT_FALSE(at_save.empty());
    EXPECT_EQ(after_load, at_save);
    ASSERT_FALSE(screen_at_save.empty());
    EXPECT_TRUE(screen_at_save == golden_screen()) << "the screen shows the scene";
    EXPECT_EQ(screen_after_load, screen_at_save);
}

// The program ROM as loaded: the 2 MiB file reloaded into the upper half, and its 16-bit words
// swapped back into the bus's order (od reads the file as it lies).
TEST_F(Cv1kBoard, ProgramRomIsReloadedAndSwapped)
{
    zelk::test::output_capture capture;
    zelk::test::test_machine m(driver_cv1ktest, [](emu_options &o) { o.set_value("rompath", ZELK_CV1KTEST_DIR, 151); });
    EXPECT_EQ(capture.errors() + capture.warnings(), "") << "no loader line at all";
    memory_region *const region = m.machine().root_device().memregion("maincpu");
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(region->bytes(), 0x400000u);
    EXPECT_EQ(std::memcmp(region->base(), region->base() + 0x200000, 0x200000), 0);

    zelk::test::command_result const od = zelk::test::run_command(
        "od -An -tx1 -N2 " + zelk::test::shell_quote(std::string(ZELK_CV1KTEST_DIR) + "/cv1ktest_u4"));
    ASSERT_EQ(od.status, 0);
    unsigned first = 0, second = 0;
    ASSERT_EQ(std::sscanf(od.out.c_str(), "%x %x", &first, &second), 2) << od.out;
    m.machine().ioport().initialize();
    for (device_t &device : device_enumerator(m.machine().root_device()))
        device.resolve_pre_map();
    m.machine().memory().initialize();
    EXPECT_EQ(program(m.machine()).read_byte(0), second);
    EXPECT_EQ(program(m.machine()).read_byte(1), first);
}

namespace
{

// What one frame of the board shows: the mailbox's port copies and clock reads, and a hash of
// the screen's pixels.
struct board_frame
{
    std::map<std::string, u32> mailbox;
    u64 screen_hash;
    bool operator==(board_frame const &) const = default;
};

std::vector<board_frame> inp_run(std::string const &folder, std::string const &inp, char const *record,
                                 char const *playback, bool script)
{
    std::vector<board_frame> frames;
    run_frames(
        "cv1ktest", 700,
        [&](running_machine &machine, int frame)
        {
            std::map<std::string, u32> all = whole_mailbox(machine);
            std::map<std::string, u32> kept;
            for (char const *name : {"port_c", "port_d", "port_f", "port_l", "dsw", "clock1_date", "clock1_time",
                                     "clock1_wday", "clock2_date", "clock2_time", "clock2_wday", "vblanks"})
                kept[name] = all[name];
            u64 hash = 14695981039346656037ull;
            for (u32 pixel : screen_pixels(machine))
                hash = (hash ^ pixel) * 1099511628211ull;
            frames.push_back({kept, hash});
            if (!script)
                return;
            // Buttons and a coin, pressed and released at scripted frames.
            if (frame == 100)
                field(machine, "PORT_L", 0x80).set_value(1);
            else if (frame == 140)
                field(machine, "PORT_L", 0x80).clear_value();
            else if (frame == 300)
                field(machine, "PORT_C", 0x01).set_value(1);
            else if (frame == 305)
                field(machine, "PORT_C", 0x01).clear_value();
            else if (frame == 500)
                field(machine, "PORT_D", 0x10).set_value(1);
            else if (frame == 520)
                field(machine, "PORT_D", 0x10).clear_value();
        },
        folder,
        [&](emu_options &options)
        {
            options.set_value("input_directory", inp, OPTION_PRIORITY_CMDLINE);
            options.set_value("record", record, OPTION_PRIORITY_CMDLINE);
            options.set_value("playback", playback, OPTION_PRIORITY_CMDLINE);
        });
    return frames;
}

} // namespace

// A recorded run of the board plays back frame for frame from the same starting NVRAM, and so
// does a re-recording made during that playback.
TEST_F(Cv1kBoard, InputRecordingPlaysBackExactly)
{
    std::string const inp = m_tmp / "inp";
    std::vector<board_frame> const recorded = inp_run(m_tmp / "run1", inp, "a.inp", "", true);
    ASSERT_EQ(700u, recorded.size());
    EXPECT_NE(recorded[120].mailbox.at("port_l"), recorded[90].mailbox.at("port_l")) << "the script pressed a button";
    EXPECT_NE(0u, recorded[650].mailbox.at("clock2_time")) << "the second clock read happened";
    std::vector<board_frame> const played = inp_run(m_tmp / "run2", inp, "b.inp", "a.inp", false);
    ASSERT_EQ(recorded.size(), played.size());
    for (std::size_t i = 0; i < recorded.size(); ++i)
        ASSERT_TRUE(recorded[i] == played[i]) << "frame " << i + 1;
    std::vector<board_frame> const replayed = inp_run(m_tmp / "run3", inp, "", "b.inp", false);
    ASSERT_EQ(recorded.size(), replayed.size());
    for (std::size_t i = 0; i < recorded.size(); ++i)
        ASSERT_TRUE(recorded[i] == replayed[i]) << "frame " << i + 1 << " of the re-recording";
}

// The debugger's dasm over the homebrew set's program as the board maps it: binutils' objdump of
// the guest's ELF judges every line's address, bytes and instruction in the text section.
TEST_F(Cv1kBoard, DasmListingAgreesWithObjdump)
{
    ZELK_REQUIRE_TOOL("sh4-linux-gnu-objdump");
    std::string const elf = std::string(ZELK_CV1KTEST_DIR) + "/cv1ktest.elf";
    // The text section's address and size: "objdump -h" rows "IDX NAME SIZE VMA LMA ...".
    zelk::test::command_result const headers =
        zelk::test::run_command("sh4-linux-gnu-objdump -h " + zelk::test::shell_quote(elf));
    ASSERT_EQ(headers.status, 0);
    std::size_t const at = headers.out.find(" .text ");
    ASSERT_NE(at, std::string::npos) << headers.out;
    unsigned size = 0, start = 0;
    ASSERT_EQ(std::sscanf(headers.out.c_str() + at, " .text %x %x", &size, &start), 2);
    ASSERT_GT(size, 0x100u) << headers.out;

    zelk::test::test_machine m(driver_cv1ktest,
                               [](emu_options &o)
                               {
                                   o.set_value("rompath", ZELK_CV1KTEST_DIR, 151);
                                   o.set_value("debug", 1, 151);
                               });
    // As the machine's start brings the board up.
    m.machine().ioport().initialize();
    for (device_t &device : device_enumerator(m.machine().root_device()))
        device.resolve_pre_map();
    m.machine().memory().initialize();
    for (device_t &device : device_enumerator(m.machine().root_device()))
        device.resolve_post_map();
    m.start_and_reset();
    debugger_console &console = m.machine().debugger().console();
    std::string const ours = tmp("dasm.txt"), theirs = tmp("objdump.txt");
    console.execute_command(util::string_format("dasm %s,%X,%X", ours, start, size), false);
    ASSERT_TRUE(std::filesystem::exists(ours));

    // The image as the board loads it, listed word by word (zeros included) without symbols.
    std::string const image = std::string(ZELK_CV1KTEST_DIR) + "/cv1ktest.bin";
    ASSERT_EQ(zelk::test::run_command(util::string_format("sh4-linux-gnu-objdump -D -z -b binary -m sh4 -EB "
                                                          "--start-address=0x%X --stop-address=0x%X ",
                                                          start, start + size) +
                                      zelk::test::shell_quote(image) + " > " + zelk::test::shell_quote(theirs))
                  .status,
              0);
    zelk::test::command_result const verdict = zelk::test::run_command(
        std::string(ZELK_PYTHON3) + " " +
        zelk::test::shell_quote(std::string(ZELK_SOURCE_DIR) + "/tests/devices/cpu/sh/dasm_listing_judge.py") + " " +
        zelk::test::shell_quote(ours) + " " + zelk::test::shell_quote(theirs) + " big");
    EXPECT_EQ(verdict.status, 0) << verdict.out;
    EXPECT_EQ(verdict.out, util::string_format("checked %d differing 0\n", int(size / 2))) << verdict.out;
}
