// The tape deck in a running test machine: the position as emulated time passes, the motor, seeks
// and speed, recording, the status line, and how files load and are written back.
#include "devices/imagedev/cassette.h"

#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include "emu/emuopts.h"
#include "emu/speaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

using namespace zelk::test;

namespace
{

// A mono 16-bit WAV file of `seconds` at 8000 Hz holding `value` throughout.
std::string wav_bytes(double seconds, s16 value, u32 rate = 8000, u16 bits = 16)
{
    // The fraction of a sample is cut off: 0.01 s at 8000 Hz gives 80 samples, which at 24 bits
    // take 240 bytes.
    u32 const count = u32(seconds * rate);
    u32 const size = count * (bits / 8);
    std::string out = "RIFF";
    // Appends the low n bytes of v, lowest first, as WAV fields are stored: le(16, 4) adds 10 00
    // 00 00 in hex.
    auto const le = [&out](u32 v, int n)
    {
        for (int i = 0; i < n; ++i)
            out.push_back(char(v >> (8 * i)));
    };
    // The RIFF size leaves out its own 8 bytes of tag and length: the header is 44 bytes, so 44 +
    // size - 8 is size + 36.
    le(size + 36, 4);
    out += "WAVEfmt ";
    le(16, 4);
    // Format tag 1 is plain PCM; the 1 after it is the channel count.
    le(1, 2);
    le(1, 2);
    le(rate, 4);
    le(rate * (bits / 8), 4);
    le(bits / 8, 2);
    le(bits, 2);
    out += "data";
    le(size, 4);
    // The sample passes through u16, so a 24-bit file gets a zero third byte and no sign
    // extension. The one caller that asks for 24 bits expects the load to be refused.
    for (u32 i = 0; i < count; ++i)
        le(u16(value), bits / 8);
    return out;
}

// Runs a bare machine with one cassette deck routed to a mono speaker. Tests load a file made by
// tape(), change the deck's state and move emulated time with run_for(). Time moves only there, so
// positions and sample counts can be worked out exactly from the spans run.
class TapeDeck : public TempDirTest
{
protected:
    void SetUp() override
    {
        m_rig = std::make_unique<rig_configuration>(
            [](machine_config &config, rig_state &)
            {
                config.device_add("cass", CASSETTE, 0);
                // The casts are to references, so a device of another type throws here instead of
                // giving a null pointer.
                auto &speaker = dynamic_cast<speaker_device &>(*config.device_add("mono", SPEAKER, 0));
                speaker.front_center();
                dynamic_cast<cassette_image_device &>(*config.device("cass")).add_route(ALL_OUTPUTS, "mono", 1.0);
            });
        m_machine = std::make_unique<test_machine>(driver_rigplain);
        m_machine->start_and_reset();
    }
    void TearDown() override
    {
        m_machine.reset();
        m_rig.reset();
    }

    cassette_image_device &deck() { return m_machine->device<cassette_image_device>("cass"); }
    attotime now() { return m_machine->machine().time(); }
    // The span counts from the present emulated time, so calls add up: run_for(3), then
    // run_for(2), ends 5 s after the first began.
    void run_for(double seconds) { m_machine->run_until(now() + attotime::from_double(seconds)); }
    std::string tape(char const *name, std::string const &bytes)
    {
        std::string const path = tmp(name);
        write_file(path, bytes);
        return path;
    }

    // Declared before the machine so that it is also destroyed after it, the order TearDown
    // follows by hand.
    std::unique_ptr<rig_configuration> m_rig;
    std::unique_ptr<test_machine> m_machine;
};

TEST_F(TapeDeck, PlaysToTheEndOfTheTape)
{
    cassette_image_device &d = deck();
    // 0x4000 is 16384, and 16384 / 32768 is the 0.5 that input() is to return.
    ASSERT_EQ(image_init_result::PASS, d.load(tape("ten.wav", wav_bytes(10, 0x4000))));
    EXPECT_TRUE(d.is_playing());
    EXPECT_DOUBLE_EQ(10.0, d.get_length());
    run_for(3);
    EXPECT_NEAR(3.0, d.get_position(), 1e-9);
    EXPECT_NEAR(0.5, d.input(), 1e-4);

    // The motor off freezes the tape; on again it moves on.
    d.change_state(TAPE_MOTOR_OFF, TAPE_MASK_MOTOR);
    run_for(2);
    EXPECT_NEAR(3.0, d.get_position(), 1e-9);
    EXPECT_TRUE(d.is_playing()) << "the transport is untouched";
    d.set_motor(true);
    run_for(9);
    // 3 s played plus 9 s with the motor on again. This must be read before input(), which brings
    // the tape up to date, clamps the position to 10 and stops the transport.
    EXPECT_NEAR(12.0, d.get_position(), 1e-9) << "unclamped until an update";
    EXPECT_EQ(0.0, d.input()) << "read beyond the end";
    EXPECT_TRUE(d.is_stopped());
    EXPECT_DOUBLE_EQ(10.0, d.get_position());
    run_for(1);
    EXPECT_DOUBLE_EQ(10.0, d.get_position());

    // The new state wins over the stop that bringing the tape up to date makes.
    d.seek(9.5, 0);
    d.change_state(TAPE_PLAY, TAPE_MASK_TRANSPORT);
    // One second from 9.5 passes the end at 10, so the next change_state first meets the condition
    // that stops the tape, and only then applies TAPE_RECORD.
    run_for(1);
    d.change_state(TAPE_RECORD, TAPE_MASK_TRANSPORT);
    EXPECT_TRUE(d.is_recording());
}

TEST_F(TapeDeck, SeeksAndSpeed)
{
    cassette_image_device &d = deck();
    ASSERT_EQ(image_init_result::PASS, d.load(tape("sixty.wav", wav_bytes(60, 100))));
    d.change_state(TAPE_STOPPED, TAPE_MASK_TRANSPORT);
    struct row
    {
        double time;
        int origin;
        double expected;
    };
    // The rows build on each other. Origin 0 counts from the start, 1 from the present position
    // and 2 from the end, with the result held within 0 to 60: 3 from 40 gives 43, and 100 more
    // stops at 60. The unknown origin 9 acts as 0, and a time that is not finite leaves the
    // position at 7.
    for (row const &r : {row{-5, 0, 0}, row{5, 2, 60}, row{-20, 2, 40}, row{3, 1, 43}, row{100, 1, 60}, row{7, 9, 7},
                         row{NAN, 0, 7}, row{INFINITY, 1, 7}})
    {
        d.seek(r.time, r.origin);
        EXPECT_DOUBLE_EQ(r.expected, d.get_position()) << r.time << " from " << r.origin;
    }

    // The speed applies to the span since the last update too.
    d.change_state(TAPE_PLAY, TAPE_MASK_TRANSPORT);
    run_for(1);
    d.set_speed(2.0);
    // From 7, the one second already played counts at the new speed: 7 + 1 * 2 = 9, not 8.
    EXPECT_NEAR(9.0, d.get_position(), 1e-9);
    d.set_speed(NAN);
    EXPECT_DOUBLE_EQ(2.0, d.get_speed());
    d.go_reverse();
    run_for(1);
    // Neither set_speed nor go_reverse brought the position up to date, so the direction too
    // applies to both seconds since the tape started from 7: 7 - 2 * 2 = 3, not 9 - 2 = 7.
    EXPECT_NEAR(3.0, d.get_position(), 1e-9);
    EXPECT_EQ(-1, d.get_direction());
}

TEST_F(TapeDeck, RecordsTheHeldValue)
{
    cassette_image_device &d = deck();
    std::string const path = tape("new.wav", "");
    ASSERT_EQ(image_init_result::PASS, d.load(path)) << "an empty file becomes a new tape";
    cassette_image *const image = d.get_image();
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(44100u, image->sample_frequency());
    EXPECT_DOUBLE_EQ(0.0, d.get_length());

    d.output(0.5);
    EXPECT_EQ(0u, image->sample_count()) << "not recording: ignored";
    d.change_state(TAPE_RECORD, TAPE_MASK_TRANSPORT);
    d.output(0.5);
    run_for(1);
    d.output(0.5);
    EXPECT_EQ(0u, image->sample_count()) << "an equal value brings nothing up to date";
    // A changed value first fills the time since the last update with the old one, then is held
    // itself. So this call writes 44100 samples of 0.5, and the -0.5 reaches the tape at the next
    // update.
    d.output(-0.5);
    EXPECT_EQ(44100u, image->sample_count());
    s32 value = 0;
    // The first, middle and last sample of that second, so a fill that starts late or ends early
    // shows.
    for (u64 n : {0u, 22050u, 44099u})
    {
        image->get_sample(0, double(n) / 44100, 0.0, &value);
        // Half of the 32-bit full scale 2147483647, with the fraction cut off.
        EXPECT_EQ(1073741823, value) << n;
    }
    run_for(0.5);
    d.output(2.0);
    // Half a second of -0.5 adds 22050 samples to the 44100. The 2.0 now held is beyond full scale
    // and is limited to it, as the 32767 read back below shows.
    EXPECT_EQ(66150u, image->sample_count());
    run_for(0.25);
    // Unloading must write the span still held before it saves the file: 0.25 s is 11025 samples,
    // which brings the total to 77175.
    d.unload();
    EXPECT_TRUE(d.is_stopped());

    // Written back as a 16-bit WAV of 1.75 s: 0.5, -0.5, then full scale.
    std::string const file = read_file(path);
    ASSERT_EQ(44u + 2 * 77175, file.size());
    auto const at = [&file](std::size_t n) { return s16(u8(file[44 + 2 * n]) | u8(file[45 + 2 * n]) << 8); };
    // 16383 is 1073741823 without its low 16 bits. The negative value rounds down to -16384, so
    // the two levels do not mirror each other.
    EXPECT_EQ(16383, at(100));
    EXPECT_EQ(-16384, at(44100 + 100));
    EXPECT_EQ(32767, at(77174));
    // Bytes 34 and 35 of the header hold the bits per sample.
    EXPECT_EQ(0, std::memcmp(file.data() + 34, "\x10\x00", 2));
}

TEST_F(TapeDeck, StatusLine)
{
    cassette_image_device &d = deck();
    EXPECT_EQ("", d.call_display()) << "no tape";
    EXPECT_DOUBLE_EQ(0.0, d.get_length());
    d.seek(5, 0);
    EXPECT_DOUBLE_EQ(0.0, d.get_position()) << "a tape of no length";

    ASSERT_EQ(image_init_result::PASS, d.load(tape("long.wav", wav_bytes(125.2, 1, 1000))));
    d.seek(83.6, 0);
    // Times are cut to whole seconds, not rounded: 83.6 shows as 01:23 and 125.2 as 02:05. The
    // leading stroke follows from the same whole second.
    EXPECT_EQ("\u2571 \u25ba 01:23 (0083) [02:05 (0125)]", d.call_display());
    struct row
    {
        double at;
        char const *shape;
    };
    // The stroke depends on the whole second modulo 4: 2.9 still gives the one for 2, and 83 and 3
    // share theirs since 83 % 4 is 3.
    for (row const &r : {row{0.2, "\u2500"}, row{1.5, "\u2572"}, row{2.9, "\u2502"}, row{3.0, "\u2571"}})
    {
        d.seek(r.at, 0);
        // The strokes take several bytes each in UTF-8, so the prefix is measured with strlen and
        // not taken as one character.
        EXPECT_EQ(std::string(r.shape), d.call_display().substr(0, std::strlen(r.shape))) << r.at;
    }
    d.change_state(TAPE_RECORD, TAPE_MASK_TRANSPORT);
    d.seek(61, 0);
    EXPECT_EQ("\u2572 \u25cf 01:01 (0061) [02:05 (0125)]", d.call_display());
    d.change_state(TAPE_MOTOR_OFF, TAPE_MASK_MOTOR);
    EXPECT_EQ("", d.call_display()) << "a still tape shows nothing";
}

TEST_F(TapeDeck, LoadsAndTheirErrors)
{
    cassette_image_device &d = deck();
    EXPECT_STREQ("cassette", d.image_type_name());
    EXPECT_STREQ("cass", d.image_brief_type_name());
    EXPECT_STREQ("wav", d.file_extensions());
    EXPECT_TRUE(d.support_command_line_image_creation());
    EXPECT_TRUE(d.use_software_list_file_extension_for_filetype());

    // A member of a zip archive opens read-only.
    ZELK_REQUIRE_TOOL("zip");
    tape("ro.wav", wav_bytes(1, 7));
    std::string const ro = tmp("ro.zip");
    // Zipping from inside the folder stores the member as plain ro.wav, the name that the path
    // ro.zip/ro.wav asks for.
    ASSERT_EQ(0, run_command("cd " + shell_quote(m_tmp.str()) + " && zip -q ro.zip ro.wav").status);
    std::string const before = read_file(ro);
    ASSERT_EQ(image_init_result::PASS, d.load(ro + "/ro.wav"));
    EXPECT_TRUE(d.is_readonly());
    EXPECT_EQ(cassette_image::CASS_FLAG_READONLY, d.get_image()->flags() & cassette_image::CASS_FLAG_READONLY);
    // Whether the deck accepts the record state is not checked; what counts is that the archive's
    // bytes are the same after the unload.
    d.change_state(TAPE_RECORD, TAPE_MASK_TRANSPORT);
    d.output(0.9);
    run_for(0.5);
    d.unload();
    EXPECT_EQ(before, read_file(ro)) << "nothing written back";

    struct row
    {
        char const *name;
        std::string bytes;
    };
    // One file is a well-formed WAV of an unsupported depth, the other no WAV at all; both give
    // the same error and leave no image in the deck.
    for (row const &r : {row{"b24.wav", wav_bytes(0.01, 1, 8000, 24)}, row{"junk.wav", std::string(100, 'x')}})
    {
        EXPECT_EQ(image_init_result::FAIL, d.load(tape(r.name, r.bytes))) << r.name;
        EXPECT_EQ("Invalid image", d.error()) << r.name;
        EXPECT_FALSE(d.exists());
    }
}

} // namespace

namespace
{

// cass_probe casstest with the arguments; the last values of the crossing counter and of the
// tape's end it printed (-1 for none).
struct probe_run
{
    int status;
    int crossings;
    int end;
    // Standard output and standard error together, so error messages can be searched for here too.
    std::string out;
};

// Runs the separate cass_probe program through the shell and judges it by its exit status, its
// printed counters and the WAV files it leaves, with sox making the input tapes and measuring the
// results.
class TapeDeckProbe : public TempDirTest
{
protected:
    void SetUp() override
    {
        if (!require_tool("sox") || !require_tool("soxi"))
            GTEST_SKIP();
    }
    // Run in the test's folder, which gets the program's configuration and snapshot folders.
    probe_run cass_probe(std::string const &arguments, std::string const &shell_setup = "")
    {
        // shell_setup runs in the same shell just before the program, which therefore inherits its
        // limits and ignored signals. It must end with its own separator, as "; " does.
        command_result const r =
            run_command("cd " + shell_quote(m_tmp.str()) + " && " + shell_setup + shell_quote(CASS_PROBE) +
                        " casstest " + arguments + " -video none -sound none -nothrottle -output console 2>&1");
        // Walks over every match and keeps the last, because a counter may be printed many times
        // during a run.
        auto const last = [&](std::string const &name)
        {
            int value = -1;
            std::string const key = name + " = ";
            for (std::size_t at = r.out.find(key); at != std::string::npos; at = r.out.find(key, at + 1))
                value = std::atoi(r.out.c_str() + at + key.size());
            return value;
        };
        return {r.status, last("cass_crossings"), last("cass_end"), r.out};
    }
    // A number of a line of `sox ... stat` output.
    static double stat_of(std::string const &text, std::string const &name)
    {
        std::size_t const at = text.find(name);
        // NaN fails both EXPECT_EQ and EXPECT_NEAR, so a missing line cannot pass as a measured
        // zero.
        if (at == std::string::npos)
            return NAN;
        return std::atof(text.c_str() + text.find(':', at) + 1);
    }
};

TEST_F(TapeDeckProbe, PlaysASoxToneIntoTheMachineAndTheSpeaker)
{
    std::string const tone = tmp("tone.wav"), out = tmp("out.wav");
    ASSERT_EQ(0, run_command("sox -n -r 44100 -b 16 -c 1 " + shell_quote(tone) + " synth 5 sine 1000").status);
    probe_run const three =
        cass_probe("-cass " + shell_quote(tone) + " -wavwrite " + shell_quote(out) + " -seconds_to_run 3");
    ASSERT_EQ(0, three.status) << three.out;
    probe_run const one = cass_probe("-cass " + shell_quote(tone) + " -seconds_to_run 1");
    ASSERT_EQ(0, one.status) << one.out;
    // The runs stop at a frame's end past their time: the two seconds between them count.
    EXPECT_NEAR(2000, (three.crossings - one.crossings) / 2.0, 2) << one.crossings << " " << three.crossings;
    run_numpy_judge("tone_peak.py", shell_quote(out) + " 1000");

    // With the speaker bit set the machine still reads the tape, and the speaker is silent.
    std::string const muted = tmp("muted.wav");
    probe_run const quiet =
        cass_probe("-muted -cass " + shell_quote(tone) + " -wavwrite " + shell_quote(muted) + " -seconds_to_run 1");
    ASSERT_EQ(0, quiet.status) << quiet.out;
    EXPECT_EQ(one.crossings, quiet.crossings);
    command_result const stat = run_command("sox " + shell_quote(muted) + " -n stat 2>&1");
    EXPECT_EQ(0.0, stat_of(stat.out, "Maximum amplitude")) << stat.out;
    EXPECT_EQ(0.0, stat_of(stat.out, "Minimum amplitude")) << stat.out;
}

// A tape recorded where the file cannot grow (a file size limit standing in for a full disk):
// the save at exit says why it failed and the old tape stays as it was; with room it is replaced.
TEST_F(TapeDeckProbe, AFailedSaveIsToldAndKeepsTheOldTape)
{
    std::string const tape = tmp("old.wav");
    // The old tape, 4410 samples or about 8.8 KB, fits under the 40 KiB limit set below, while two
    // seconds of recording need about 176 KB and must run into it.
    ASSERT_EQ(0, run_command("sox -n -r 44100 -b 16 -c 1 " + shell_quote(tape) + " synth 0.1 sine 1000").status);
    std::string const before = read_file(tape);
    // 40 KiB (dash counts blocks of 512 bytes); the limit's signal ignored, so writes fail instead.
    probe_run const full =
        cass_probe("-record -cass " + shell_quote(tape) + " -seconds_to_run 3", "trap '' XFSZ; ulimit -f 80; ");
    EXPECT_NE(std::string::npos, full.out.find("Error saving cassette image '" + tape + "': File too large"))
        << full.out;
    EXPECT_TRUE(before == read_file(tape)) << "the old tape";
    // Finds names that begin with old.wav, so a temporary file named by adding a suffix to the
    // tape's name would be listed as a second entry.
    std::vector<std::string> left;
    for (auto const &entry : std::filesystem::directory_iterator(m_tmp.path()))
        if (entry.path().filename().string().rfind("old.wav", 0) == 0)
            left.push_back(entry.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"old.wav"}, left) << "no temporary file stays";

    // The limit belonged to the shell of the earlier run, so this one can write the whole file. A
    // length near 2 s instead of 0.1 s then proves the replacement.
    probe_run const room = cass_probe("-record -cass " + shell_quote(tape) + " -seconds_to_run 3");
    ASSERT_EQ(0, room.status) << room.out;
    EXPECT_EQ(std::string::npos, room.out.find("Error saving")) << room.out;
    command_result const stat = run_command("sox " + shell_quote(tape) + " -n stat 2>&1");
    EXPECT_NEAR(2.0, stat_of(stat.out, "Length (seconds)"), 0.2) << stat.out;
}

TEST_F(TapeDeckProbe, RecordsASquareWaveOntoANewTape)
{
    std::string const tape = tmp("new.wav");
    probe_run const run = cass_probe("-record -cass " + shell_quote(tape) + " -seconds_to_run 3");
    ASSERT_EQ(0, run.status) << run.out;
    EXPECT_EQ("1", run_command("soxi -c " + shell_quote(tape)).out.substr(0, 1));
    EXPECT_EQ("44100\n", run_command("soxi -r " + shell_quote(tape)).out);
    EXPECT_EQ("16\n", run_command("soxi -b " + shell_quote(tape)).out);
    command_result const stat = run_command("sox " + shell_quote(tape) + " -n stat 2>&1");
    EXPECT_NEAR(2.0, stat_of(stat.out, "Length (seconds)"), 1.0 / 44100) << stat.out;
    // The same uneven pair of levels as a held 0.5 and -0.5 give in RecordsTheHeldValue.
    EXPECT_NEAR(16383.0 / 32768, stat_of(stat.out, "Maximum amplitude"), 1e-5) << stat.out;
    EXPECT_NEAR(-16384.0 / 32768, stat_of(stat.out, "Minimum amplitude"), 1e-5) << stat.out;
    run_numpy_judge("tone_peak.py", shell_quote(tape) + " 500");

    // sox's own files of other shapes load as their options say; 24 bits are refused.
    for (auto const &[bits, loads] : {std::pair{"16", true}, {"8", true}, {"24", false}})
    {
        std::string const file = tmp(std::string("b") + bits + ".wav");
        ASSERT_EQ(0, run_command("sox -n -r 22050 -c 2 -b " + std::string(bits) + " " + shell_quote(file) +
                                 " synth 1 sine 700")
                         .status);
        probe_run const r = cass_probe("-cass " + shell_quote(file) + " -seconds_to_run 1");
        if (loads)
        {
            EXPECT_EQ(0, r.status) << bits << ": " << r.out;
            // 700 Hz: 1,400 crossings a second.
            EXPECT_NEAR(1400, r.crossings, 40) << bits;
        }
        else
        {
            EXPECT_NE(0, r.status) << bits;
            EXPECT_NE(std::string::npos, r.out.find("Invalid image")) << r.out;
        }
    }
}

TEST_F(TapeDeckProbe, PlaysAnOddLengthEightBitTapeToItsEnd)
{
    // 1001 unsigned samples: the data chunk ends in its pad byte, and the last sample starts the
    // square wave's 25th half period.
    std::string const tape = tmp("odd.wav"), raw = tmp("odd.raw");
    // A half period is 8000 / 100 / 2 = 40 samples, so the sample at index 1000 = 25 * 40 is the
    // first after a sign change. A reader that loses it comes out one crossing short. Option -D
    // turns dither off, which keeps the levels steady.
    ASSERT_EQ(
        0, run_command("sox -r 8000 -n -D -b 8 -c 1 " + shell_quote(tape) + " synth 1001s square 100 vol 0.5").status);
    int const samples = std::atoi(run_command("soxi -s " + shell_quote(tape)).out.c_str());
    ASSERT_EQ(1001, samples);
    ASSERT_EQ(0, run_command("sox " + shell_quote(tape) + " -t raw -e unsigned -b 8 " + shell_quote(raw)).status);
    // The sign changes of sox's own samples, as the tester's comparator counts them.
    int expected = 0, last_sign = 0;
    for (char const c : read_file(raw))
    {
        // Unsigned 8-bit samples have their zero level at 128.
        int const sign = u8(c) > 128 ? 1 : u8(c) < 128 ? -1 : 0;
        // Samples at zero level neither count nor replace the last sign: 192, 128, 64 is one
        // crossing. The first sample that is not zero only sets the sign.
        expected += sign && last_sign && sign != last_sign;
        last_sign = sign ? sign : last_sign;
    }

    probe_run const run = cass_probe("-cass " + shell_quote(tape) + " -seconds_to_run 1");
    ASSERT_EQ(0, run.status) << run.out;
    // The tape lasts about 0.125 s, so a run of one second is well past its end.
    EXPECT_EQ(samples, run.end) << run.out;
    EXPECT_EQ(expected, run.crossings);
}

} // namespace
