// The drive sounds: the voices' state machine over sample sets of constant values, and a
// recording of the floppy probe judged by sox (the set and the file) and numpy (the spectrum).
#include "devices/imagedev/floppy.h"

#include "tests/support/floppy/floppysystems.h"
#include "tests/support/floppy/testfloppyformats.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

#include "emu/emuopts.h"
#include "emu/sound.h"

#include "lib/util/wavwrite.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>

using namespace zelk::test;

namespace
{

// The order is shared with the sets passed to start(), which writes entry i from set[i]. The
// voices count differently: spin_playback_sample() is an index into this table (4 is spin_end),
// while seek_playback_sample() counts from step_1_1, so 1 is seek_2ms.
char const *const SAMPLE_NAMES[10] = {"spin_start_empty", "spin_start_loaded", "spin_empty", "spin_loaded",
                                      "spin_end",         "step_1_1",          "seek_2ms",   "seek_6ms",
                                      "seek_12ms",        "seek_20ms"};

// One sample of a set: each of its length values equals value, so a rendered value tells which
// sample a voice is playing.
struct sample_spec
{
    s16 value;
    int length;
};

// Drives the sound device by hand: start() writes the set and boots a machine, a test calls
// motor() and step() on sound(), and render() pulls the output. render() does not advance machine
// time, so the distance between two steps is just the number of samples rendered between them.
class FloppySound : public TempDirTest
{
protected:
    // s_mode is static and outlives the test, so it is set before start() builds the machine and
    // put back in TearDown() for the tests that follow in this process.
    void SetUp() override { floppy_test_controller::s_mode = floppy_test_controller::head_mode::IDLE; }
    void TearDown() override
    {
        m_machine.reset();
        floppy_test_controller::s_mode = floppy_test_controller::head_mode::SWEEP;
    }

    // The 3.5-inch set, each sample one constant value, and a machine over it.
    void start(std::array<sample_spec, 10> const &set)
    {
        std::filesystem::create_directories(tmp("floppy"));
        for (int i = 0; i < 10; ++i)
        {
            util::wav_file_ptr wav =
                util::wav_open(tmp(std::string("floppy/35_") + SAMPLE_NAMES[i] + ".wav"), 44100, 1);
            ASSERT_TRUE(wav);
            std::vector<s16> const data(std::size_t(set[i].length), set[i].value);
            util::wav_add_data_16(*wav, data.data(), int(data.size()));
        }
        std::string const path = m_tmp.str();
        m_machine = std::make_unique<test_machine>(driver_floptest,
                                                   [path](emu_options &o)
                                                   {
                                                       o.set_value("samples", "1", OPTION_PRIORITY_CMDLINE);
                                                       o.set_value("samplepath", path, OPTION_PRIORITY_CMDLINE);
                                                   });
        m_machine->start_and_reset();
    }
    // Entry i has the value (i + 1) * 1000, so no two samples look alike. The step sample is 5,000
    // long because its position measures the gap between steps: it must still be playing after the
    // longest gap tested, 1,200 samples.
    static std::array<sample_spec, 10> distinct()
    {
        return {{{1000, 300},
                 {2000, 300},
                 {3000, 500},
                 {4000, 500},
                 {5000, 400},
                 {6000, 5000},
                 {7000, 1000},
                 {8000, 1000},
                 {9000, 1000},
                 {10000, 1000}}};
    }
    floppy_sound_device &sound(int n = 0)
    {
        return *m_machine->device<floppy_connector>(n ? "1" : "0")
                    .get_device()
                    ->subdevice<floppy_sound_device>("floppysound");
    }
    // The next n output values, as 16-bit values.
    std::vector<int> render(int n)
    {
        stream_buffer buffer(44100);
        std::vector<write_stream_view> outputs{write_stream_view(read_stream_view(&buffer, 0, n, 1.0f))};
        floppy_sound_device &s = sound();
        // Calling the update directly moves the voices on by exactly n samples, whatever the
        // stream itself would have asked for. There are no input streams, hence the empty list.
        static_cast<device_sound_interface &>(s).sound_stream_update(*s.stream(), {}, outputs);
        std::vector<int> values;
        // The buffer holds floats with 32,768 as full scale: 1000 comes out as 1000 / 32768 and
        // rounds back to 1000.
        for (int i = 0; i < n; ++i)
            values.push_back(int(std::lround(buffer.get(i) * 32768.0f)));
        return values;
    }
    static std::vector<int> run(int value, int count) { return std::vector<int>(std::size_t(count), value); }
    static std::vector<int> cat(std::initializer_list<std::vector<int>> parts)
    {
        std::vector<int> all;
        for (auto const &p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    }

    std::unique_ptr<test_machine> m_machine;
};

TEST_F(FloppySound, ListsStreamsAndState)
{
    start(distinct());
    floppy_sound_device &s = sound(0);
    EXPECT_TRUE(s.samples_loaded());
    ASSERT_NE(nullptr, s.stream());
    EXPECT_EQ(0, s.channels()) << "no channel streams of the samples device";
    EXPECT_STREQ("*floppy", s.sample_names()[0]);
    EXPECT_STREQ("35_spin_start_empty", s.sample_names()[1]);
    EXPECT_TRUE(m_machine->device<floppy_connector>("0").get_device()->sound_enabled());

    // The 5.25-inch drive's device asks for its own list, which this set does not hold.
    floppy_sound_device &other = sound(1);
    EXPECT_STREQ("525_spin_start_empty", other.sample_names()[1]);
    EXPECT_FALSE(other.samples_loaded());
    EXPECT_EQ(nullptr, other.stream());

    // The device's own items, after those of its stream.
    std::vector<std::string> names;
    for (saved_layout const &item : device_saved_layout(m_machine->machine(), s))
        if (!item.name.starts_with("m_sample_rate") && !item.name.starts_with("m_last_update_end_time") &&
            item.name != "m_gain")
            names.push_back(item.name);
    EXPECT_EQ(std::vector<std::string>({"m_step_base", "m_spin_samples", "m_step_samples", "m_spin_samplepos",
                                        "m_step_samplepos", "m_seek_samplepos", "m_seek_sound_timeout", "m_zones",
                                        "m_spin_playback_sample", "m_step_playback_sample", "m_seek_playback_sample",
                                        "m_motor_on", "m_with_disk", "m_loaded", "m_seek_pitch"}),
              names);

    names.clear();
    for (saved_layout const &item :
         device_saved_layout(m_machine->machine(), *m_machine->device<floppy_connector>("0").get_device()))
        names.push_back(item.name);
    // Names and order both count in this comparison. Each attotime appears as two items,
    // attoseconds before seconds. phases closes the list, and SavesItsRegisterAfterTheDrive looks
    // for a derived drive's items behind it.
    EXPECT_EQ(std::vector<std::string>({"dir",
                                        "stp",
                                        "wtg",
                                        "mon",
                                        "ss",
                                        "actual_ss",
                                        "ds",
                                        "idx",
                                        "wpt",
                                        "rdy",
                                        "dskchg",
                                        "ready",
                                        "rpm",
                                        "angular_speed",
                                        "revolution_start_time.attoseconds",
                                        "revolution_start_time.seconds",
                                        "rev_time.attoseconds",
                                        "rev_time.seconds",
                                        "revolution_count",
                                        "cyl",
                                        "subcyl",
                                        "cache_start_time.attoseconds",
                                        "cache_start_time.seconds",
                                        "cache_end_time.attoseconds",
                                        "cache_end_time.seconds",
                                        "cache_index",
                                        "cache_entry",
                                        "cache_weak",
                                        "image_dirty",
                                        "ready_counter",
                                        "phases"}),
              names);
}

// Follows the spin voice through start, loop and stop, with the motor changed at different points.
// The second argument of motor() picks the start and loop samples: 1000 and 3000 without a disk,
// 2000 and 4000 with one.
TEST_F(FloppySound, TheSpinVoice)
{
    start(distinct());
    floppy_sound_device &s = sound();
    s.motor(true, false);
    EXPECT_EQ(cat({run(1000, 300), run(3000, 500), run(3000, 10)}), render(810)) << "start, then the loop";

    // Motor off while the loop turns: the stop sample, then silence.
    s.motor(false, false);
    // Asked before anything is rendered: motor() itself switches from the loop to the stop sample.
    EXPECT_EQ(4, s.spin_playback_sample());
    EXPECT_EQ(cat({run(5000, 400), run(0, 5)}), render(405));
    EXPECT_EQ(-1, s.spin_playback_sample());

    // Motor off during a start sample: it finishes, the loop plays once, then the stop sample.
    s.motor(true, true);
    EXPECT_EQ(run(2000, 100), render(100));
    s.motor(false, true);
    EXPECT_EQ(1, s.spin_playback_sample());
    // 200 are left of the 300-sample start, then 500 of loop and the first 100 of the stop sample
    // make 800. That leaves the stop sample unfinished for the next case.
    EXPECT_EQ(cat({run(2000, 200), run(4000, 500), run(5000, 100)}), render(800));

    // Motor on during the stop sample: the start sample begins at once.
    s.motor(true, false);
    EXPECT_EQ(cat({run(1000, 300), run(3000, 1)}), render(301));
}

// A step that arrives within 1,200 samples of the last becomes a seek. The position of the step
// sound at that moment is the gap: it chooses the seek sample and the pitch and, doubled, gives
// the timeout.
TEST_F(FloppySound, StepsAndSeeks)
{
    start(distinct());
    floppy_sound_device &s = sound();

    // 50 samples apart: the step sound, then seek sample 6 at pitch 1 with a timeout of 100.
    s.step(0);
    EXPECT_EQ(run(6000, 50), render(50));
    s.step(0);
    EXPECT_EQ(1, s.seek_playback_sample());
    EXPECT_EQ(1.0, s.seek_pitch());
    EXPECT_EQ(100, s.seek_sound_timeout());
    EXPECT_EQ(run(7000, 50), render(50));
    EXPECT_EQ(50, s.step_samplepos()) << "the step voice is frozen during a seek";
    s.step(0);
    EXPECT_EQ(100, s.seek_sound_timeout()) << "twice the frozen step position";

    // The seek ends when its count reaches 1: the step sound resumes 441 samples further on.
    EXPECT_EQ(run(7000, 99), render(99));
    EXPECT_EQ(1, s.seek_sound_timeout());
    // This sample finds the count at 1 and comes from the step sound at 50 + 441 = 491, which
    // leaves the position at 492.
    EXPECT_EQ(run(6000, 1), render(1));
    EXPECT_EQ(-1, s.seek_playback_sample());
    EXPECT_EQ(50 + 441 + 1, s.step_samplepos());

    // 300 samples apart: seek sample 7 at pitch 265/300.
    render(5000);
    // The 5,000 samples cover the 4,508 left of the step sound, so the voice is silent and the
    // next step starts from 0.
    EXPECT_EQ(-1, s.step_playback_sample());
    s.step(0);
    render(300);
    s.step(0);
    EXPECT_EQ(2, s.seek_playback_sample());
    EXPECT_DOUBLE_EQ(265.0 / 300.0, s.seek_pitch());
    EXPECT_EQ(600, s.seek_sound_timeout());
    // A new seek does not start its sample at 0, so the position is read first as the base for the
    // check below.
    double const kept = s.seek_samplepos();
    EXPECT_EQ(run(8000, 3), render(3));
    EXPECT_NEAR(kept + 3 * 265.0 / 300.0, s.seek_samplepos(), 1e-9) << "resampled by the pitch, from where it was";
    render(600);

    // 400, 600: the 12 ms and 20 ms seeks at their pitches; 1,200 or more restarts the step.
    struct row
    {
        int gap;
        // The expected seek_playback_sample(); -1 when the second step starts a new step sound,
        // and pitch is then not read.
        int seek;
        double pitch;
    };
    for (row r : {row{400, 3, 529.0 / 400}, row{900, 4, 882.0 / 900}, row{1200, -1, 1.0}})
    {
        SCOPED_TRACE(r.gap);
        // Lets the step sound left by the pass before play out, so the first step starts at 0 and
        // the gap equals the step position.
        render(5000);
        s.step(0);
        render(r.gap);
        double const pitch_before = s.seek_pitch();
        s.step(0);
        EXPECT_EQ(r.seek, s.seek_playback_sample());
        if (r.seek == -1)
        {
            EXPECT_EQ(0, s.step_samplepos()) << "the step sound starts again";
            EXPECT_EQ(pitch_before, s.seek_pitch());
        }
        else
            EXPECT_DOUBLE_EQ(r.pitch, s.seek_pitch());
        render(3000);
    }
}

// With a disk the spin voice starts on entry 1 and the step plays entry 5, both at 32767. Their
// sum 65534 would wrap to -2 in 16 bits; the output has to stay at 32767.
TEST_F(FloppySound, TheSumSaturates)
{
    std::array<sample_spec, 10> set = distinct();
    set[1] = {32767, 300};
    set[5] = {32767, 300};
    start(set);
    floppy_sound_device &s = sound();
    s.motor(true, true);
    s.step(0);
    EXPECT_EQ(run(32767, 10), render(10)) << "not a wrapped negative value";
}

// Runs floppy_probe as a process on a set of sines whose frequencies tell the kinds of sound
// apart, so the spectrum of a stretch of the recording shows which sample played and at which
// pitch.
TEST_F(FloppySound, ARecordingJudgedBySoxAndNumpy)
{
    ZELK_REQUIRE_TOOL("sox");
    ZELK_REQUIRE_TOOL("soxi");
    // Each sample a sine of its own frequency: 16-bit mono at 44,100 Hz.
    struct tone
    {
        char const *name;
        int hz;
        double seconds;
        double gain;
    };
    std::filesystem::create_directories(tmp("set/floppy"));
    // The step tone lasts 0.02 s, 882 samples, so it is still playing at gaps of 50 and 300. The
    // spin loop holds 200 whole cycles and so repeats without a jump.
    for (tone t :
         {tone{"spin_start_empty", 150, 0.3, 0.2}, tone{"spin_start_loaded", 150, 0.3, 0.2},
          tone{"spin_empty", 200, 1.0, 0.2}, tone{"spin_loaded", 200, 1.0, 0.2}, tone{"spin_end", 250, 0.3, 0.2},
          tone{"step_1_1", 1000, 0.02, 0.8}, tone{"seek_2ms", 2000, 0.2, 0.8}, tone{"seek_6ms", 3000, 0.2, 0.8},
          tone{"seek_12ms", 4000, 0.2, 0.8}, tone{"seek_20ms", 5000, 0.2, 0.8}})
    {
        std::string const file = tmp(std::string("set/floppy/35_") + t.name + ".wav");
        ASSERT_EQ(0, run_command("sox -n -r 44100 -b 16 -c 1 " + shell_quote(file) + " synth " +
                                 std::to_string(t.seconds) + " sine " + std::to_string(t.hz) + " vol " +
                                 std::to_string(t.gain) + " 2>&1")
                         .status)
            << t.name;
    }
    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    image.get_buffer(0, 0) = {1000, 50'000'000};
    std::vector<u8> const bytes = tfa_format::image_bytes(image);
    write_file(tmp("d.tfa"), std::string_view(reinterpret_cast<char const *>(bytes.data()), bytes.size()));

    std::string const out = tmp("out.wav");
    // Six emulated seconds cover the last window, which ends at 5.4 s. Leak detection is off so
    // that a leak report cannot fail the run, and the dummy driver spares it a display.
    command_result const run =
        run_command("cd " + shell_quote(m_tmp.str()) + " && ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=dummy " +
                    shell_quote(FLOPPY_PROBE) + " floptest -stepphases -samples -samplepath " +
                    shell_quote(tmp("set")) + " -flop1 " + shell_quote(tmp("d.tfa")) + " -wavwrite " +
                    shell_quote(out) + " -video none -sound none -seconds_to_run 6 -nothrottle 2>&1");
    ASSERT_EQ(0, run.status) << run.out;

    command_result const soxi = run_command("soxi -c " + shell_quote(out));
    EXPECT_EQ("2\n", soxi.out);
    command_result const rate = run_command("soxi -r " + shell_quote(out));
    EXPECT_EQ("48000\n", rate.out);

    // Windows: the motor alone, the 50-sample seek, the 300-sample seek, the single steps.
    run_numpy_judge("floppy_sound_judge.py", shell_quote(out) + " 0.4:0.9:200 1.2:1.7:2000 2.6:3.1:" +
                                                 std::to_string(3000.0 * 265 / 300) + " 4.0:5.4:1000");
}

} // namespace
