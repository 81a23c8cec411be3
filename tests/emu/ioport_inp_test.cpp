// Input recording and playback: INP files judged and written by Python's zlib and struct, the
// ends of playback and recording, and bad files.
#include "emu/ioport.h"

#include "emu/emucore.h"
#include "emu/emuinfo.h"
#include "emu/emuopts.h"
#include "emu/input.h"
#include "tests/support/inputtestmodule.h"
#include "ioportports.h"
#include "emu/machine.h"
#include "memrig.h"
#include "tests/support/memtestdevice.h"
#include "tests/support/outputcapture.h"
#include "tests/support/screensystems.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using zelk::test::memory_test_device;
using zelk::test::shell_quote;

using zelk::test::key;

// Three ports: "A" two buttons and an active-low one, "B" a coin and a DIP switch, "C" a paddle
// and a dial.
void inp_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    // The digital buttons and the coin get explicit keys, so that the script can press them by
    // item ID. BUTTON3 rests at 0x04 and reads 0 while pressed. Ports A, B and C have 0, 0 and 2
    // analog fields, and that is the "0,0,2" passed to the Python judge; adding an analog field
    // here means changing those arguments too.
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("A")
        .field_alloc(IPT_BUTTON1, 0x00, 0x01)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_A))
        .field_alloc(IPT_BUTTON2, 0x00, 0x02)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_B))
        .field_alloc(IPT_BUTTON3, 0x04, 0x04)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_C))
        .port_alloc("B")
        .field_alloc(IPT_COIN1, 0x00, 0x01)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_D))
        .field_alloc(IPT_DIPSWITCH, 0x10, 0x30, "Mode")
        .setting_alloc(0x00, "0")
        .setting_alloc(0x10, "1")
        .port_alloc("C")
        .field_alloc(IPT_PADDLE, 0x80, 0x00ff)
        .field_set_min_max(0, 0xff)
        .field_set_sensitivity(50)
        .field_set_delta(10)
        .field_alloc(IPT_DIAL, 0x00, 0xff00)
        .field_set_sensitivity(25)
        .field_set_delta(4);
}

// The division truncates to 16666666666666666, so 60 periods fall 40 attoseconds short of a
// second. Frame times are therefore not built by adding up periods.
constexpr attoseconds_t PERIOD = ATTOSECONDS_PER_SECOND / 60;
// The order fixes the columns of line() and the indexes into reads(): 0 for A, 1 for B and 2 for
// C.
char const *const PORTS[] = {":dev:A", ":dev:B", ":dev:C"};

// A machine with those ports whose INP options are set before the port manager starts.
class inp_rig
{
public:
    inp_rig(std::string const &folder, std::string const &record, std::string const &playback, bool exit_after = false,
            game_driver const &system = zelk::test::mem_rig_system)
        : m_machine(
              system,
              [&](emu_options &options)
              {
                  options.set_value("input_directory", folder.c_str(), OPTION_PRIORITY_CMDLINE);
                  options.set_value("record", record.c_str(), OPTION_PRIORITY_CMDLINE);
                  options.set_value("playback", playback.c_str(), OPTION_PRIORITY_CMDLINE);
                  options.set_value("exit_after_playback", exit_after ? 1 : 0, OPTION_PRIORITY_CMDLINE);
              },
              zelk::test::test_machine::sound::WITH)
    {
        // The lambda limits the life of the configuration token, so configuration has ended before
        // config_complete() is called on the new device.
        device_t *const device = [&]
        {
            auto const token = m_machine.config().begin_configuration(m_machine.config().root_device());
            return m_machine.config().device_add("dev", zelk::test::MEMORY_TEST_DEVICE, 0);
        }();
        device->config_complete();
        // A cast to a reference throws if the device is of another type, so a wrong device cannot
        // go on without its ports.
        dynamic_cast<memory_test_device &>(*device).m_ports = inp_ports;
        device->set_machine(m_machine.machine());
        // The keyboard has to exist before start(), because the first frame already runs there.
        m_keyboard = &m_module.add_device(machine().input(), DEVICE_CLASS_KEYBOARD, "Keys");
        m_module.add_standard_items(*m_keyboard);
    }

    // The port manager's start, then the final configuration pass with the first frame.
    s64 start()
    {
        // The returned base time is 0 unless a played file supplies a usable one. Frame 0 is noted
        // here as well, which is why run(30) leaves 31 lines.
        s64 const base = machine().ioport().initialize();
        machine().ioport().load_config(config_type::FINAL, config_level::DEFAULT, nullptr);
        m_lines.push_back(line(0));
        return base;
    }
    // Frames 1 to count, one period apart, each with the keys the script holds.
    void run(int count, std::function<std::vector<input_item_id>(int)> const &script = {})
    {
        // The script sees i, which starts at 1 again on each call, while m_frame goes on counting
        // for the clock. Repeated calls of run(1, script) therefore ask for script frame 1 each
        // time.
        for (int i = 1; i <= count; ++i)
        {
            // Clearing all six keys first means a key is held only in frames for which the script
            // names it.
            for (input_item_id id : {ITEM_ID_A, ITEM_ID_B, ITEM_ID_C, ITEM_ID_D, ITEM_ID_LEFT, ITEM_ID_RIGHT})
                m_module.value(DEVICE_CLASS_KEYBOARD, 0, id) = 0;
            if (script)
                for (input_item_id id : script(i))
                    m_module.value(DEVICE_CLASS_KEYBOARD, 0, id) = 1;
            ++m_frame;
            // Whole seconds are split off to keep the truncated period from drifting: frame 61 is
            // 1 second and 1 period. The clock has to move before frame_update(), because the
            // frame's time is part of what is recorded.
            m_machine.run_until(attotime(0, 0) + attotime(s32(m_frame / 60), (m_frame % 60) * PERIOD));
            machine().ioport().frame_update();
            m_lines.push_back(line(m_frame));
        }
    }
    // Tests that go on to read the file call this first, so that the recording is complete when
    // the judge opens it.
    void end() { machine().ioport().record_end(); }
    // The speed the video system reports from the next frame on.
    void set_speed(double speed) { zelk::test::video_access(machine().video()).speed_percent() = speed; }

    running_machine &machine() { return m_machine.machine(); }
    zelk::test::test_machine &test() { return m_machine; }
    // One line per frame: time, each port's live defvalue and digital and analog state.
    std::vector<std::string> const &lines() const { return m_lines; }
    // What each port read in each frame.
    std::vector<std::vector<ioport_value>> const &reads() const { return m_reads; }

private:
    // The text is what the judge compares with the file, so its layout is fixed: two time numbers,
    // two for each port, then four for each analog field. With these ports that makes 2 + 6 + 8 =
    // 16 tokens.
    std::string line(int frame)
    {
        std::ostringstream out;
        attotime const now = machine().time();
        out << now.seconds() << ' ' << now.attoseconds();
        std::vector<ioport_value> reads;
        for (char const *tag : PORTS)
        {
            ioport_port &port = *machine().ioport().port(tag);
            out << ' ' << port.live().defvalue << ' ' << port.live().digital;
            for (analog_field const &analog : port.live().analoglist)
                out << ' ' << analog.accum() << ' ' << analog.previous() << ' ' << analog.sensitivity() << ' '
                    << int(analog.reverse());
            reads.push_back(port.read());
        }
        (void)frame;
        m_reads.push_back(reads);
        return out.str();
    }

    // Declared first and so destroyed last, after the input module whose keyboard was added to
    // this machine's input manager.
    zelk::test::test_machine m_machine;
    zelk::test::input_test_module m_module;
    zelk::test::input_test_module::device_state *m_keyboard = nullptr;
    int m_frame = 0;
    std::vector<std::string> m_lines;
    std::vector<std::vector<ioport_value>> m_reads;
};

std::string judge()
{
    return std::string(ZELK_SOURCE_DIR) + "/tests/emu/inp_judge.py";
}

std::string python(std::string const &arguments)
{
    // Error output is merged into the result, so a Python traceback shows up in the failed
    // comparison with "ok" or with an empty string.
    std::string out =
        zelk::test::run_command(shell_quote(ZELK_PYTHON3) + " " + shell_quote(judge()) + " " + arguments + " 2>&1").out;
    // The final newline is dropped to keep expected strings short. It stays for "ctime", because
    // the creation line of the info text carries that newline as well as its own.
    if (!out.empty() && out.back() == '\n' && arguments.rfind("ctime", 0) != 0)
        out.pop_back();
    return out;
}

// The gaps matter as much as the presses: frames 1, 2, 13 and those from 18 on hold nothing, so
// releases are recorded too. Frame 12 is a single-frame press on ports A and B together.
std::vector<input_item_id> script(int frame)
{
    if (frame >= 3 && frame < 6)
        return {ITEM_ID_A, ITEM_ID_C};
    if (frame >= 6 && frame < 12)
        return {ITEM_ID_RIGHT};
    if (frame == 12)
        return {ITEM_ID_D, ITEM_ID_B};
    if (frame >= 14 && frame < 18)
        return {ITEM_ID_LEFT, ITEM_ID_A};
    return {};
}

std::string appname()
{
    return util::string_format("%s %s", emulator_info::get_appname(), emulator_info::get_build_version());
}

class InpFiles : public ::testing::Test
{
protected:
    // A recording of 30 frames under the script; its lines and reads.
    void record(std::string const &name)
    {
        // The rig lives only for this call. What the tests compare later is copied out before it
        // goes, and the file is finished by end().
        inp_rig rig(m_folder.str(), name, "");
        rig.start();
        rig.run(30, script);
        rig.end();
        m_recorded = rig.lines();
        m_recorded_reads = rig.reads();
    }
    std::string path(std::string const &name) { return m_folder / name; }
    void write_spec(std::string const &json) { zelk::test::write_file(path("spec.json"), json); }
    void rewrite(std::string const &target, std::string const &json)
    {
        // The source is always rec.inp, so record("rec.inp") has to come first. The judge prints
        // nothing on success, and it leaves the digital values it chose in chosen.txt.
        write_spec(json);
        EXPECT_EQ("", python("rewrite " + shell_quote(path("rec.inp")) + " " + shell_quote(path(target)) + " " +
                             shell_quote(path("chosen.txt")) + " " + shell_quote(path("spec.json"))));
    }
    // Writes one line of text for each frame and returns the path, so the call can stand inside
    // the judge's argument list. A later call overwrites the same file.
    std::string expected_file(std::vector<std::string> const &lines)
    {
        std::string text;
        for (std::string const &line : lines)
            text += line + "\n";
        zelk::test::write_file(path("expected.txt"), text);
        return path("expected.txt");
    }

    zelk::test::temp_folder m_folder;
    std::vector<std::string> m_recorded;
    std::vector<std::vector<ioport_value>> m_recorded_reads;
};

TEST_F(InpFiles, RecordingJudgedByPython)
{
    zelk::test::output_capture out;
    record("rec.inp");
    // Frame 0 from start() and 30 from run().
    ASSERT_EQ(31u, m_recorded.size());
    std::string const base = std::to_string(s64(0)); // the rig's machine keeps the epoch
    // The arguments after the two files are the machine name, the application text, the base time,
    // the frame period and the analog fields in each port. One frame takes 16 + 24 + 26 = 66
    // bytes.
    EXPECT_EQ("ok", python("check " + shell_quote(path("rec.inp")) + " " + shell_quote(expected_file(m_recorded)) +
                           " memrig " + shell_quote(appname()) + " " + base + " " + std::to_string(PERIOD) + " 0,0,2"))
        << "frames of 16 + 8 x 3 + 2 x 13 bytes";
    EXPECT_NE(m_recorded[4], m_recorded[1]) << "the script changed what was recorded";
    EXPECT_EQ("", out.errors());
}

TEST_F(InpFiles, PlaybackOfFilesPythonWrites)
{
    record("rec.inp");
    rewrite("play.inp", R"({"analogs": [0, 0, 2], "digital_ports": [0, 1], "base": 1700000000, "speed": 1048576})");
    // The capture starts before the rig because the header lines are printed during start().
    zelk::test::output_capture out;
    inp_rig rig(m_folder.str(), "", "play.inp", true);
    EXPECT_EQ(1700000000, rig.start()) << "the header's base time becomes the machine's";
    // Four frames more than the 31 in the file, so the end of playback falls inside the run. No
    // script is given, so the values must come from the file and not from keys.
    rig.run(35);
    // Each digital port reads Python's digital XOR defvalue; the analog port reads as recorded.
    std::ifstream chosen(path("chosen.txt"));
    std::string line;
    // Each line of chosen.txt holds the values for ports A and B in one frame. Port C is compared
    // with the first recording instead, since Python was told to change only the digital ports 0
    // and 1.
    for (std::size_t frame = 0; frame < 31 && std::getline(chosen, line); ++frame)
    {
        std::istringstream values(line);
        ioport_value a, b;
        values >> a >> b;
        EXPECT_EQ(a, rig.reads()[frame][0]) << frame;
        EXPECT_EQ(b, rig.reads()[frame][1]) << frame;
        EXPECT_EQ(m_recorded_reads[frame][2], rig.reads()[frame][2]) << frame;
    }
    EXPECT_EQ("Input file: play.inp\nINP version 3.0\nCreated " + python("ctime 1700000000") + "\nRecorded using " +
                  appname() + "\n" + "Total playback frames: 31\nAverage recorded speed: 100%\n" +
                  "Exiting ZELK now...\n",
              out.info());
    EXPECT_EQ("Playback Ended\nReason: End of file", rig.test().popup_text());
    // This follows from the rig's exit_after argument, which is true here. PlaybackEnds leaves it
    // false and expects no exit.
    EXPECT_TRUE(rig.machine().exit_pending());
    EXPECT_FALSE(rig.machine().ioport().playback_active());
}

TEST_F(InpFiles, PlaybackEnds)
{
    record("rec.inp");
    // A frame count of -1 means the count is not checked, because how many frames survive the cut
    // depends on the compression. A speed of 1048576 stands for 100%, so 524288 gives 50%. With
    // the time changed in frame 9, frames 0 to 8 are counted, which makes 9.
    struct
    {
        char const *spec;
        int frames; // counted before playback ends
        char const *reason;
        int percent;
    } const cases[] = {
        // Python's speed of one half; a minor version of 7 plays.
        {R"({"analogs": [0, 0, 2], "speed": 524288, "minor": 7})", 31, "End of file", 50},
        // A changed time in frame 9: out of sync there, counted up to the frame before.
        {R"({"analogs": [0, 0, 2], "speed": 1048576, "times": {"9": 1}})", 9, "Out of sync", 100},
        // Cut inside the stream: plays up to the cut.
        {R"({"analogs": [0, 0, 2], "speed": 1048576, "cut": 60})", -1, "End of file", 100},
        // Another machine's name: the info line, and playback goes on.
        {R"({"analogs": [0, 0, 2], "speed": 1048576, "name": "sixteenchars1234"})", 31, "End of file", 100},
    };
    for (auto const &c : cases)
    {
        rewrite("play.inp", c.spec);
        zelk::test::output_capture out;
        inp_rig rig(m_folder.str(), "", "play.inp");
        rig.start();
        // Longer than the 31 frames of the file, so each case reaches its end within the run.
        rig.run(40);
        EXPECT_EQ(std::string("Playback Ended\nReason: ") + c.reason, rig.test().popup_text()) << c.spec;
        if (c.frames >= 0)
        {
            EXPECT_NE(std::string::npos, out.info().find("Total playback frames: " + std::to_string(c.frames) + "\n"))
                << c.spec << out.info();
        }
        EXPECT_NE(std::string::npos, out.info().find("Average recorded speed: " + std::to_string(c.percent) + "%\n"))
            << c.spec << out.info();
        EXPECT_EQ(std::string::npos, out.info().find("Exiting")) << c.spec;
        EXPECT_FALSE(rig.machine().exit_pending());
        // The message is required in the one case with a foreign name and must be absent from the
        // others. The header holds 12 characters of a name, so "sixteenchars1234" is reported as
        // "sixteenchars".
        bool const other = std::string(c.spec).find("sixteen") != std::string::npos;
        EXPECT_EQ(other,
                  out.info().find("Input file is for machine 'sixteenchars', not for current machine 'memrig'\n") !=
                      std::string::npos)
            << c.spec;
    }
}

TEST_F(InpFiles, RulingsOnDamagedValues)
{
    record("rec.inp");
    // A sensitivity of 0 plays as 1; a reverse byte of 2 is true.
    rewrite("play.inp", R"({"analogs": [0, 0, 2], "sensitivity": 0, "reverse": 2})");
    {
        inp_rig rig(m_folder.str(), "", "play.inp");
        rig.start();
        // The analog state is taken from the file frame by frame, so a few frames are enough to
        // bring the altered values in.
        rig.run(3);
        for (analog_field const &analog : rig.machine().ioport().port(":dev:C")->live().analoglist)
        {
            EXPECT_EQ(1, analog.sensitivity());
            EXPECT_TRUE(analog.reverse());
        }
    }
    // Base times no calendar can hold: "Created (invalid time)", and the host clock stays.
    for (char const *base : {"9223372036854775807", "-9223372036854775808"})
    {
        rewrite("play.inp", std::string(R"({"analogs": [0, 0, 2], "base": )") + base + "}");
        zelk::test::output_capture out;
        inp_rig rig(m_folder.str(), "", "play.inp");
        EXPECT_EQ(0, rig.start()) << base;
        // The blank line remains because the replacement text ends in a newline just as a normal
        // creation time does.
        EXPECT_NE(std::string::npos, out.info().find("INP version 3.0\nCreated (invalid time)\n\nRecorded using "))
            << out.info();
    }
}

TEST_F(InpFiles, FatalCases)
{
    record("rec.inp");
    std::string const data = zelk::test::read_file(path("rec.inp"));
    std::filesystem::create_directory(path("folder.inp"));
    // 63 bytes end inside the header, which differs from a complete header with wrong contents, as
    // in the files that follow.
    zelk::test::write_file(path("short.inp"), data.substr(0, 63));
    // Only the seventh byte changes, P to Q; the length and everything after it stay valid.
    zelk::test::write_file(path("magic.inp"), "ZELKINQ" + data.substr(7));
    std::string major2 = data, major4 = data;
    // Byte 16 holds the major version, which is 3 in the recording. One below and one above are
    // both refused, whereas PlaybackEnds shows that a different minor version plays.
    major2[16] = 2;
    major4[16] = 4;
    zelk::test::write_file(path("major2.inp"), major2);
    zelk::test::write_file(path("major4.inp"), major4);
    // A plain file used as a folder makes opening "blocker/x.inp" fail with error 20, the POSIX
    // number for "Not a directory".
    zelk::test::write_file(path("blocker"), "a file where a folder should be");
    struct
    {
        char const *record;
        char const *playback;
        std::string text;
    } const cases[] = {
        {"", "missing.inp", "Input file missing.inp not found\n"},
        // The search path looks past a folder as past a missing file.
        {"", "folder.inp", "Input file folder.inp not found\n"},
        {"", "short.inp", "Input file is corrupt or invalid (missing header)\n"},
        {"", "magic.inp", "Input file invalid or in an older, unsupported format\n"},
        {"", "major2.inp", "Input file format version mismatch\n"},
        {"", "major4.inp", "Input file format version mismatch\n"},
        {"blocker/x.inp", "",
         "ioport_manager::record_init: Failed to open file for recording (generic:20 Not a directory)"},
        {"rec.inp", "rec.inp", "Input file rec.inp is being played back and cannot be recorded over\n"},
    };
    // Taken before the loop, because its last case names one file for both playing and recording.
    // The error has to come before the file is opened for writing, which would otherwise empty it.
    std::string const before = zelk::test::read_file(path("rec.inp"));
    for (auto const &c : cases)
    {
        zelk::test::output_capture out;
        // The rig is built outside the try block, so the fatal error is expected from start() and
        // not from construction.
        inp_rig rig(m_folder.str(), c.record, c.playback);
        try
        {
            rig.start();
            ADD_FAILURE() << "no fatal error for " << c.playback << c.record;
        }
        catch (emu_fatalerror const &err)
        {
            EXPECT_EQ(c.text, err.what());
        }
    }
    EXPECT_EQ(before, zelk::test::read_file(path("rec.inp"))) << "the played file was not recorded over";
}

TEST_F(InpFiles, RecordingWhilePlaying)
{
    record("rec.inp");
    rewrite("a.inp", R"({"analogs": [0, 0, 2], "base": 1600000000, "speed": 1048576})");
    std::vector<std::string> played;
    {
        inp_rig rig(m_folder.str(), "b.inp", "a.inp");
        rig.start();
        // No keys are held, so what goes into the new file can only come from the played one. With
        // frame 0 this covers all 31 frames of A.
        rig.run(30);
        rig.end();
        played = rig.lines();
    }
    // B holds what A played, with A's base time, and speeds of its own (the video's 1.0 here).
    EXPECT_EQ("ok", python("check " + shell_quote(path("b.inp")) + " " + shell_quote(expected_file(played)) +
                           " memrig " + shell_quote(appname()) + " 1600000000 " + std::to_string(PERIOD) + " 0,0,2"));
    // The analog records of A came from the first recording: B repeats them.
    auto tokens = [](std::string const &line)
    {
        std::istringstream in(line);
        return std::vector<std::string>(std::istream_iterator<std::string>(in), std::istream_iterator<std::string>());
    };
    // The loop indexes both lists by the same number, so a difference in length has to stop the
    // test here.
    ASSERT_EQ(m_recorded.size(), played.size());
    for (std::size_t i = 0; i < played.size(); ++i)
    {
        std::vector<std::string> const a = tokens(m_recorded[i]);
        std::vector<std::string> const b = tokens(played[i]);
        // The first six tokens are the time and the default and digital values of ports A and B.
        // Those after them belong to port C, analog state included.
        EXPECT_EQ(std::vector<std::string>(a.begin() + 6, a.end()), std::vector<std::string>(b.begin() + 6, b.end()))
            << i;
    }
}

TEST_F(InpFiles, SpeedFiguresAreClampedBeforeTheConversion)
{
    inp_rig rig(m_folder.str(), "speed.inp", "");
    rig.start();
    // Speeds are stored as a multiple of 2^20 in 32 bits. 4096 gives exactly 2^32, one more than
    // fits, so it is held at 4294967295 just like 10^5; negative values and NaN become 0.
    // Converting such a double without the clamp would be undefined in C++.
    for (double speed : {1.0, 0.5, 1e5, 4096.0, -2.0, std::nan("")})
    {
        rig.set_speed(speed);
        // The speed has to be set before the frame that records it. The first of the seven figures
        // comes from start(), before a speed was set.
        rig.run(1);
    }
    rig.end();
    EXPECT_EQ("1048576 1048576 524288 4294967295 4294967295 0 0",
              python("speeds " + shell_quote(path("speed.inp")) + " 0,0,2"))
        << "the first frame at 1.0, then 1.0, 0.5, 10^5, 4096, -2 and NaN";
}

// The rig's system under a name that fills the header's 12 bytes.
game_driver const twelve_system{
    zelk::test::MEM_RIG_DRIVER, "0",           "2024", "ZELK", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    machine_flags::ROT0,        "inprigtwelve"};

TEST_F(InpFiles, NamesOfTwelveCharactersCompareEqual)
{
    {
        inp_rig rig(m_folder.str(), "twelve.inp", "", false, twelve_system);
        rig.start();
        // Five frames and frame 0 make the total of 6 that playback reports below.
        rig.run(5, script);
        rig.end();
        m_recorded = rig.lines();
    }
    EXPECT_EQ("ok", python("check " + shell_quote(path("twelve.inp")) + " " + shell_quote(expected_file(m_recorded)) +
                           " inprigtwelve " + shell_quote(appname()) + " 0 " + std::to_string(PERIOD) + " 0,0,2"));
    // The name starts at byte 20. All 12 bytes are used, so code reading it must stop by length
    // and not look for a terminator.
    EXPECT_EQ("inprigtwelve", zelk::test::read_file(path("twelve.inp")).substr(20, 12)) << "no NUL after 12 characters";
    zelk::test::output_capture out;
    inp_rig rig(m_folder.str(), "", "twelve.inp", false, twelve_system);
    rig.start();
    rig.run(8);
    // The comparison has to cover exactly 12 characters. Reading on past them would run into the
    // next header field and report a foreign machine.
    EXPECT_EQ(std::string::npos, out.info().find("Input file is for machine")) << out.info();
    EXPECT_NE(std::string::npos, out.info().find("Total playback frames: 6\n")) << out.info();
}

TEST_F(InpFiles, WriteFailuresUnderAFileSizeLimit)
{
    // Below the header: recording ends at the start.
    {
        zelk::test::output_capture out;
        // The limit is set before the rig exists, so it already holds when the recording is
        // opened. With 40 bytes the header does not fit, and the pop-up is there as soon as
        // start() returns.
        zelk::test::file_size_limit const limit(40);
        inp_rig rig(m_folder.str(), "header.inp", "");
        rig.start();
        EXPECT_EQ("Recording Ended\nReason: Out of space", rig.test().popup_text());
        // Running and ending after the failure must still work with no recording active.
        rig.run(3);
        rig.end();
        EXPECT_LE(std::filesystem::file_size(path("header.inp")), 40u);
    }
    // A long run past the limit: the pop-up comes mid-run, the run goes on without recording.
    {
        zelk::test::output_capture out;
        zelk::test::file_size_limit const limit(2000);
        inp_rig rig(m_folder.str(), "long.inp", "");
        rig.start();
        u32 noise = 1;
        int frames = 0;
        // The count is only a backstop in case the pop-up does not come; the check after the loop
        // would then fail.
        for (; frames < 20000 && rig.test().popup_text().empty(); ++frames)
        {
            // Speeds that do not repeat keep the stream from compressing to nothing.
            noise = noise * 1664525u + 1013904223u;
            // The shift leaves 24 bits, so the speed lies between 0 and just under 16, far below
            // the clamp, and the changes reach the file.
            rig.set_speed(double(noise >> 8) / double(1 << 20));
            rig.run(1, script);
        }
        EXPECT_EQ("Recording Ended\nReason: Out of space", rig.test().popup_text()) << frames << " frames";
        rig.run(3);
        // One line from start() and three from the last run are added to those of the loop, so no
        // frame was lost when the recording stopped.
        EXPECT_EQ(std::size_t(frames) + 4, rig.lines().size());
        rig.end();
        EXPECT_LE(std::filesystem::file_size(path("long.inp")), 2000u);
        // Error 27 is the POSIX number for a file that is too large. It is reported when the
        // recording is finished, in addition to the earlier pop-up.
        EXPECT_NE(std::string::npos, out.errors().find("Error finishing input recording long.inp (generic:27 "))
            << out.errors();
    }
    // A short run whose data all waits in the stream's buffer: the failure shows at the end,
    // without a pop-up.
    {
        zelk::test::output_capture out;
        zelk::test::file_size_limit const limit(100);
        inp_rig rig(m_folder.str(), "short.inp", "");
        rig.start();
        rig.run(30, script);
        // Nothing has been reported so far, although 31 frames of 66 bytes are 2046 bytes before
        // compression. The data meets the limit only when end() flushes it.
        EXPECT_EQ("", out.errors());
        rig.end();
        EXPECT_EQ("", rig.test().popup_text());
        EXPECT_EQ("Error finishing input recording short.inp (generic:27 File too large)\n", out.errors());
    }
}

} // namespace
