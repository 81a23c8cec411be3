// The sound manager in a real machine: frames per update, the compressor, clipping, mute and
// attenuation, the speaker report, WAV recording, the "mixer" settings and refused states.
#include "emu/config.h"
#include "emu/disound.h"
#include "emu/emucore.h"
#include "emu/save.h"
#include "emu/sound.h"
#include "emu/speaker.h"

#include "lib/util/corefile.h"
#include "lib/util/xmlfile.h"

#include "tests/support/outputcapture.h"
#include "tests/support/sounddevices.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Tests pass the result to run_until as a point on the machine's own clock, not as a length:
// msec(20) followed by msec(220) runs 200 ms more.
attotime msec(int ms)
{
    return attotime::from_msec(ms);
}

// A source ":src" playing data at the given rate into a centred speaker ":mono".
rig_state::configure_function tone_system(std::vector<float> data, u32 rate = 48000, int outputs = 1)
{
    return [data = std::move(data), rate, outputs](machine_config &config, rig_state &)
    {
        auto &source = dynamic_cast<test_sound_source &>(*config.device_add("src", TEST_SOUND_SOURCE, 0));
        source.set_rate(rate).set_outputs(outputs);
        // One list of samples is enough even for a source with two outputs: the 16 kHz test
        // expects both outputs to play it. The source repeats the list when it runs out, so {0.5f}
        // is a constant level.
        source.m_data = {data};
        // With two outputs both are added up in the speaker, which doubles the level of the data.
        source.add_route(ALL_OUTPUTS, "mono", 1.0);
        // A centred speaker feeds the left and right host channels equally, so tests may look at
        // either one.
        dynamic_cast<speaker_device &>(*config.device_add("mono", SPEAKER, 0)).front_center();
    };
}

// Starts the machine's devices and takes its first reset through the reset notifiers.
void start(test_machine &machine)
{
    machine.start_all_devices();
    machine.machine().call_notifiers(MACHINE_NOTIFY_RESET);
}

// The option names are kept as bare pointers, so callers should pass literals. The values are
// owned by the returned function.
std::function<void(emu_options &)> with_options(std::vector<std::pair<char const *, std::string>> values)
{
    return [values = std::move(values)](emu_options &options)
    {
        for (auto const &[name, value] : values)
            options.set_value(name, value, 151);
    };
}

TEST(SoundManager, FramesPerUpdateFollowTheSpeed)
{
    // An update covers 20 ms, or 960 mixed samples at 48 kHz. The host gets that number divided by
    // the speed: 960 / 2.0 is 480 and 960 / 0.01 is 96000.
    struct
    {
        char const *speed;
        std::size_t frames;
    } const cases[] = {{"1.0", 960}, {"2.0", 480}, {"0.5", 1920}, {"0.01", 96000}};
    for (auto const &c : cases)
    {
        rig_configuration const rig(tone_system({0.25f, -0.25f}));
        test_machine machine(driver_rigplain, with_options({{"speed", c.speed}}));
        start(machine);
        machine.run_until(msec(100));
        // The number of updates follows emulated time, 100 ms in steps of 20 ms, whatever the
        // speed.
        EXPECT_EQ(machine.osd().audio_updates, 5) << c.speed;
        // The audio buffer holds interleaved left and right values, hence the factor 2. The
        // recorded count below is in frames and has none.
        ASSERT_EQ(machine.osd().audio.size(), 5 * 2 * c.frames) << c.speed;
        EXPECT_EQ(machine.osd().recorded_frames, long(5 * c.frames)) << c.speed;
        // The mix itself does not change with speed; only the copy to the host repeats or skips
        // samples.
        EXPECT_EQ(machine.machine().sound().sample_count(), 960);
        // Slower speeds repeat each mixed sample; faster ones skip.
        if (c.frames == 1920)
        {
            // Indexes 0 and 2 are the left values of the first two frames. The source alternates
            // between 0.25 and -0.25, so they can match only if the first sample was repeated.
            EXPECT_EQ(machine.osd().audio[0], machine.osd().audio[2]);
        }
    }
}

TEST(SoundManager, CompressorHoldsThenRecoversByOnePercent)
{
    // Four seconds of data outlast the 1.8 s run, so the list does not repeat and the peak in its
    // first 960 samples, exactly one update, occurs once.
    std::vector<float> data(48000 * 4, 0.5f);
    std::fill_n(data.begin(), 960, 2.0f);
    rig_configuration const rig(tone_system(data));
    test_machine machine(driver_rigplain);
    start(machine);
    sound_manager &sound = machine.machine().sound();

    std::vector<float> scales;
    for (int update = 1; update <= 90; ++update)
    {
        // Each step runs a single update, so scales[i] is the target after update i + 1.
        machine.run_until(msec(20 * update));
        scales.push_back(sound.compressor_scale());
    }
    // The 2.0 peak sets 0.5, held for the ten updates after it.
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(scales[i], 0.5f) << i;
    // The expected value is built up by the same repeated float multiplication, because a power
    // computed at once could round differently and break the exact comparison.
    float expected = 0.5f;
    for (std::size_t i = 11; i < scales.size(); ++i)
    {
        expected = std::min(expected * 1.01f, 1.0f);
        ASSERT_EQ(scales[i], expected) << i;
    }
    // Growing from 0.5 to 1.0 by 1% takes 70 steps. Index 11 is the first step, so index 79 is the
    // 69th, at about 0.993, and index 80 reaches the limit of 1.0.
    EXPECT_LT(scales[79], 1.0f);
    EXPECT_EQ(scales.back(), 1.0f);

    // Within an update the scale moves by 0.01 at most toward the target, and only where the
    // waveform keeps its direction.
    struct
    {
        // The target is 1.0 here, since the loop above ran until recovery. In the third row the
        // raw sample 0.5 gives 0.4 at scale 0.8 and 0.405 at 0.81. The previous output 0.402 lies
        // between them, so the scale stays.
        float current, previous, raw, result;
    } const slews[] = {
        {0.8f, 0.5f, 0.5f, 0.81f},  // rising waveform: both candidates below the previous value
        {0.8f, 0.3f, 0.5f, 0.81f},  // falling waveform: both above
        {0.8f, 0.402f, 0.5f, 0.8f}, // between the two: a change would reverse the direction
        {0.99f, 0.0f, 0.5f, 1.0f},  // never past the target
    };
    // 0.8 + 0.01 has no exact float form, so this comparison allows for rounding, unlike the ones
    // above.
    for (auto const &s : slews)
        EXPECT_FLOAT_EQ(sound.adjust_toward_compressor_scale(s.current, s.previous, s.raw), s.result)
            << s.current << " " << s.previous;
}

TEST(SoundManager, ClipsAndSilencesNonFiniteValuesWithTheCompressorOff)
{
    float const inf = std::numeric_limits<float>::infinity();
    std::vector<float> const data{1.0f, -1.0f, 2.0f, -2.0f, 0.5f, -0.5f, std::nanf(""), inf, -inf, 0.25f};
    // Values are limited to -1.0 to 1.0, multiplied by 32767 and cut toward zero: 0.5 gives
    // 16383.5 and so 16383. The negative limit is therefore -32767. NaN and both infinities become
    // 0, not full scale.
    std::vector<s16> const expected{32767, -32767, 32767, -32767, 16383, -16383, 0, 0, 0, 8191};
    rig_configuration const rig(tone_system(data));
    test_machine machine(driver_rigplain, with_options({{"compressor", "0"}}));
    start(machine);
    machine.run_until(msec(20));
    std::vector<s16> const &audio = machine.osd().audio;
    ASSERT_EQ(audio.size(), 1920U);
    for (std::size_t i = 0; i < 960; ++i)
    {
        ASSERT_EQ(audio[2 * i], expected[i % data.size()]) << i;
        ASSERT_EQ(audio[2 * i + 1], expected[i % data.size()]) << i;
    }
    // The target follows the peak even with the compressor off; infinity counts as 0 there too,
    // instead of pinning the scale at 0.
    EXPECT_EQ(machine.machine().sound().compressor_scale(), 0.5f);
}

TEST(SoundManager, MuteReasonsAndAttenuation)
{
    rig_configuration const rig(tone_system({0.5f}));
    test_machine machine(driver_rigplain, with_options({{"volume", "-3"}}));
    // The devices are not started in this test: the volume option has already reached the host
    // once the machine is built.
    sound_manager &sound = machine.machine().sound();
    std::vector<int> &sent = machine.osd().mastervolume;
    EXPECT_EQ(sent, std::vector<int>{-3});
    EXPECT_EQ(sound.attenuation(), -3);

    sound.pause();
    sound.ui_mute(true);
    // Two reasons for muting are now set, but only the first changed what the host hears, so -32
    // is sent once.
    EXPECT_EQ(sent, (std::vector<int>{-3, -32}));
    sound.resume();
    // The UI mute is still in force, so lifting the pause must send nothing. The old volume
    // returns when the last reason goes.
    EXPECT_EQ(sent.size(), 2U);
    sound.ui_mute(false);
    EXPECT_EQ(sent, (std::vector<int>{-3, -32, -3}));
    EXPECT_EQ(sound.muted(), 0);

    sound.set_attenuation(-5.7f);
    // The fraction is dropped toward zero; rounding would have given -6.
    EXPECT_EQ(sound.attenuation(), -5);
    EXPECT_EQ(sent.back(), -5);
    sound.debugger_mute(true);
    sound.set_attenuation(-7.0f);
    EXPECT_EQ(sent.back(), -32) << "muted: the host keeps hearing nothing";
}

TEST(SoundManager, SystemMuteSilencesTheMixWhileTheReportCounts)
{
    rig_configuration const rig(tone_system({0.75f}));
    test_machine machine(driver_rigplain, with_options({{"speaker_report", "1"}}));
    start(machine);
    machine.machine().sound().pause(); // only lowers the host's volume
    machine.run_until(msec(20));
    EXPECT_NE(machine.osd().audio.at(0), 0);
    // The first update was audible and has to be removed, so that the loop below sees only the
    // output made under the system mute.
    machine.osd().audio.clear();
    machine.machine().sound().system_mute(true);
    machine.run_until(msec(220));
    for (s16 value : machine.osd().audio)
        ASSERT_EQ(value, 0);
    // A bucket covers 100 ms, so 220 ms leave two finished ones and a third still filling, which
    // is not in this list. Bucket 1 lies wholly within the muted time, so its 0.75 proves that the
    // speaker measures before the mute applies.
    auto const &buckets = machine.device<speaker_device>("mono").bucket_maxima();
    ASSERT_EQ(buckets.size(), 2U);
    EXPECT_EQ(buckets[1], 0.75f);
}

TEST(SoundManager, UnheardStreamStillRuns)
{
    rig_configuration const rig([](machine_config &config, rig_state &)
                                { config.device_add("lonely", TEST_SOUND_SOURCE, 0); });
    test_machine machine(driver_rigplain);
    start(machine);
    machine.run_until(msec(100));
    // No route leads from this source, so no speaker ever asks it for samples. The manager has to
    // update it itself, once in each of the five updates.
    EXPECT_EQ(machine.device<test_sound_source>("lonely").m_callbacks, 5);
    EXPECT_EQ(machine.machine().sound().orphan_streams().size(), 1U);
}

class SpeakerReport : public ::testing::Test
{
protected:
    // Runs a machine at the given report level and returns the info text printed while its devices
    // stop. The capture starts after the run, so earlier messages stay out of the result.
    std::string report(int level, std::vector<float> const &data, int ms)
    {
        rig_configuration const rig(tone_system(data));
        test_machine machine(driver_rigplain, with_options({{"speaker_report", std::to_string(level)}}));
        start(machine);
        machine.run_until(msec(ms));
        output_capture capture;
        machine.stop_all_devices();
        return capture.info();
    }
};

TEST_F(SpeakerReport, SummaryAndChartTexts)
{
    // Buckets of 4800 samples: 2.0, 1.5, 0.5, 0.0, then the empty bucket being filled. Each
    // level stays clear of the bucket's edges: the manager's truncated period puts its update
    // boundaries a sample before the rings' (rounded-up) sample boundaries.
    std::vector<float> data;
    // Each level fills one bucket: 100 + 4600 + 100 samples make 4800, or 100 ms at 48 kHz.
    for (float level : {2.0f, 1.5f, 0.5f, 0.0f})
    {
        data.insert(data.end(), 100, 0.0f);
        data.insert(data.end(), 4600, level);
        data.insert(data.end(), 100, 0.0f);
    }
    // The trailing silence extends the data to 800 ms, so the loud part cannot repeat within the
    // 410 ms run.
    data.insert(data.end(), 4800 * 4, 0.0f);
    std::string const stars(60, '*'), spaces(60, ' ');
    // The suggested gain is 1 / 2.0. Peaks above 1.0 count as clipped, here the first two buckets,
    // and the partly filled fifth one is included in the total.
    std::string const summary = "Speaker \":mono\" - max = 2.00000 (gain *= 0.500) - clipped in 2/5 (40%) buckets\n";
    // Thirty columns stand for a level of 1.0, where the bar is drawn. A peak of 2.0 gives 30
    // stars on each side of it and 1.5 gives 30 and 15, while 0.5 fills half of the left side.
    std::string const clipped = "   0.0:   2.00000 |" + stars.substr(0, 30) + "|" + stars.substr(0, 30) + "\n" +
                                "   0.1:   1.50000 |" + stars.substr(0, 30) + "|" + stars.substr(0, 15) + "\n";
    std::string const quiet = "   0.2:   0.50000 |" + stars.substr(0, 15) + spaces.substr(0, 15) + "|\n" +
                              "   0.3:   0.00000 |" + spaces.substr(0, 30) + "|\n" + "   0.4:   0.00000 |" +
                              spaces.substr(0, 30) + "|\n";
    // Levels 1 and 2 differ only when nothing clips, which the silent run shows. Level 3 adds the
    // clipped buckets and level 4 adds the rest.
    EXPECT_EQ(report(1, data, 410), summary);
    EXPECT_EQ(report(2, data, 410), summary);
    EXPECT_EQ(report(3, data, 410), summary + clipped);
    EXPECT_EQ(report(4, data, 410), summary + clipped + quiet);
    EXPECT_EQ(report(0, data, 410), "");
}

TEST_F(SpeakerReport, SilentRun)
{
    // The gain stays at 1.000 for a peak of zero, where a plain 1 / peak would have no finite
    // value. The 250 ms make two full buckets and a partial one.
    EXPECT_EQ(report(2, {0.0f}, 250),
              "Speaker \":mono\" - max = 0.00000 (gain *= 1.000) - clipped in 0/3 (0%) buckets\n");
    EXPECT_EQ(report(1, {0.0f}, 250), "");
}

class SoundRecording : public TempDirTest
{
};

TEST_F(SoundRecording, WavGetsTheHostFramesAndSoxAgrees)
{
    if (!require_tool("soxi") || !require_tool("sox"))
        return;
    std::string const name = tmp("rec.wav");
    // Forty-eight samples at 48 kHz are one full period of 1 kHz, so repeating the list gives a
    // seamless sine.
    std::vector<float> tone(48);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * float(std::sin(2.0 * M_PI * double(i) / 48.0));
    rig_configuration const rig(tone_system(tone));
    test_machine machine(driver_rigplain, with_options({{"wavwrite", name}}));
    start(machine);
    ASSERT_TRUE(machine.machine().sound().start_recording());
    EXPECT_FALSE(machine.machine().sound().start_recording()) << "one recording at a time";
    machine.run_until(msec(500));
    // Recording has to stop before the file is read below, so that its header and data are
    // complete.
    machine.machine().sound().stop_recording();

    std::vector<s16> const &audio = machine.osd().audio;
    ASSERT_EQ(audio.size(), 48000U);
    std::string info;
    // The options ask for rate, channels, bits and samples per channel, in the order of the lines
    // expected below.
    for (char const *option : {"-r", "-c", "-b", "-s"})
        info += run_command(std::string("soxi ") + option + " " + shell_quote(name)).out;
    EXPECT_EQ(info, "48000\n2\n16\n24000\n");

    std::string const bytes = read_file(name);
    // A plain PCM WAV header takes 44 bytes, and each value after it takes two. The data must
    // equal the host's buffer byte for byte.
    ASSERT_EQ(bytes.size(), 44 + audio.size() * 2);
    EXPECT_EQ(std::memcmp(bytes.data() + 44, audio.data(), audio.size() * 2), 0);

    command_result const py = run_command(std::string(ZELK_PYTHON3) +
                                          " -c 'import wave,sys; w=wave.open(sys.argv[1]); "
                                          "print(w.getnframes(), len(w.readframes(w.getnframes())))' " +
                                          shell_quote(name));
    EXPECT_EQ(py.out, "24000 96000\n");

    // A 1 kHz sine at half scale: peak -6.02 dB, RMS 3 dB lower.
    command_result const stats = run_command("sox " + shell_quote(name) + " -n remix 1 stats 2>&1");
    // 20 * log10(0.5) is -6.02. The stats effect prints to the error stream, so the command above
    // redirects it to be captured.
    EXPECT_NE(stats.out.find("Pk lev dB      -6.02"), std::string::npos) << stats.out;
    EXPECT_NE(stats.out.find("RMS lev dB     -9.03"), std::string::npos) << stats.out;
}

TEST_F(SoundRecording, WithoutHostSoundTheRecordingsStillGetEveryFrame)
{
    // The flag is static and shared by all tests. The destructor resets it even when an ASSERT
    // leaves the test early, and the object must exist before the machine is built.
    struct no_sound_host
    {
        no_sound_host() { test_osd_interface::s_no_sound = true; }
        ~no_sound_host() { test_osd_interface::s_no_sound = false; }
    } const host;
    std::string const name = tmp("quiet.wav");
    rig_configuration const rig(tone_system({0.5f}));
    test_machine machine(driver_rigplain, with_options({{"wavwrite", name}}));
    start(machine);
    ASSERT_TRUE(machine.machine().sound().start_recording());
    machine.run_until(msec(100));
    machine.machine().sound().stop_recording();
    EXPECT_EQ(machine.osd().audio_updates, 0);
    // Five updates of 960 frames are recorded although the host received none. In the file each
    // frame takes four bytes.
    EXPECT_EQ(machine.osd().recorded_frames, 4800);
    EXPECT_EQ(read_file(name).size(), 44U + 4800 * 4);
}

TEST_F(SoundRecording, OpenAndWriteFailuresAreReportedOnceAndTheRunGoesOn)
{
    struct
    {
        // The first path lies in a directory that does not exist, so opening fails. /dev/full can
        // be opened but refuses every write, so that failure shows up only once data goes out.
        std::string file;
        char const *warning;
    } const cases[] = {
        {tmp("missing/rec.wav"), "Error opening WAV file %s\n"},
        {"/dev/full", "Error writing WAV file %s\n"},
    };
    for (auto const &c : cases)
    {
        rig_configuration const rig(tone_system({0.5f}));
        test_machine machine(driver_rigplain, with_options({{"wavwrite", c.file}}));
        start(machine);
        // The capture has to be in place before recording starts, since a failure to open is
        // reported right there.
        output_capture capture;
        machine.machine().sound().start_recording();
        machine.run_until(msec(100));
        std::string expected = c.warning;
        expected.replace(expected.find("%s"), 2, c.file);
        // Comparing the whole captured text also proves that the warning is not repeated in later
        // updates.
        EXPECT_EQ(capture.warnings(), expected);
        EXPECT_FALSE(machine.machine().sound().is_recording());
        EXPECT_EQ(machine.osd().audio_updates, 5);
    }
}

TEST(SoundManager, SixteenKilohertzRoadRunsNoResampler)
{
    // The ramp runs from -0.5 to 0.499. Both outputs add up to a range of -1.0 to 0.998, so the
    // peak just reaches full scale without going over it.
    std::vector<float> data(1000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = float(i) / 1000.0f - 0.5f;
    rig_configuration const rig(tone_system(data, 16000, 2));
    test_machine machine(driver_rigplain, with_options({{"samplerate", "16000"}}));
    start(machine);
    machine.run_until(msec(200));
    auto &speaker = machine.device<speaker_device>("mono");
    EXPECT_EQ(speaker.mixer_stream()->current_sample_rate(), 16000U);
    // Source, mixer and host all run at 16 kHz, so no samples need to be held back for a
    // conversion.
    for (auto const &resampler : speaker.mixer_stream()->resamplers())
        EXPECT_EQ(dynamic_cast<default_resampler_stream &>(*resampler).max_latency(), 0U);
    std::vector<s16> const &audio = machine.osd().audio;
    ASSERT_EQ(audio.size(), 2U * 3200);
    for (std::size_t i = 0; i < 3200; ++i)
    {
        // Both outputs sum in the centred speaker; the peak stays at 1.0, so no compression.
        float const x = data[i % data.size()] + data[i % data.size()];
        // The product is formed in double and then cut toward zero, as the mix does it. Rounding
        // or multiplying in float could differ by one step.
        s16 const expected = s16(double(x) * 32767.0);
        ASSERT_EQ(audio[2 * i], expected) << i;
        ASSERT_EQ(audio[2 * i + 1], expected) << i;
    }
}

} // namespace

namespace
{

TEST(SoundManager, SpeakerPositionChoosesTheChannel)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            auto &l = dynamic_cast<test_sound_source &>(*config.device_add("l", TEST_SOUND_SOURCE, 0));
            l.m_data = {{0.25f}};
            l.add_route(0, "left", 1.0);
            auto &r = dynamic_cast<test_sound_source &>(*config.device_add("r", TEST_SOUND_SOURCE, 0));
            r.m_data = {{-0.5f}};
            r.add_route(0, "right", 1.0);
            dynamic_cast<speaker_device &>(*config.device_add("left", SPEAKER, 0)).set_position(-0.5, 0.0, 1.0);
            // The sign of x alone picks the channel: 0.2 sends the whole signal to the right, with
            // no share on the left and no loss of level.
            dynamic_cast<speaker_device &>(*config.device_add("right", SPEAKER, 0)).set_position(0.2, 0.0, 1.0);
        });
    test_machine machine(driver_rigplain);
    start(machine);
    machine.run_until(msec(20));
    std::vector<s16> const &audio = machine.osd().audio;
    ASSERT_EQ(audio.size(), 1920U);
    // Index 100 is the left value of frame 50 and 101 the right one. Each must hold its own source
    // with nothing mixed in from the other.
    EXPECT_EQ(audio[100], s16(0.25 * 32767.0));
    EXPECT_EQ(audio[101], s16(-0.5 * 32767.0));
}

TEST(SoundStreamTiming, SynchronousStreamProducesOneSampleAtATimeAndUnconnectedInputsReadSilence)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            auto &sync = dynamic_cast<test_sound_source &>(*config.device_add("sync", TEST_SOUND_SOURCE, 0));
            // At 1000 Hz a sample lasts 1 ms, so 20 ms of running call for at least 20 callbacks.
            sync.set_rate(1000).set_flags(STREAM_SYNCHRONOUS);
            config.device_add("deaf", TEST_SOUND_SINK, 0);
        });
    test_machine machine(driver_rigplain);
    start(machine);
    machine.run_until(msec(20));
    auto &sync = machine.device<test_sound_source>("sync");
    // Its own timer fires once per sample; each firing produces the next one.
    EXPECT_GE(sync.m_callbacks, 20);
    // The second argument is in attoseconds: 1 ms is 10 to the 15th of them, so this is 20 ms, the
    // end of the twentieth sample.
    EXPECT_EQ(sync.m_stream->output(0).end_time(), attotime(0, 20 * 1'000'000'000'000'000LL));

    auto &deaf = machine.device<test_sound_sink>("deaf");
    std::vector<float> const heard = deaf.received();
    // An input without a source still delivers a full update of 960 samples, all zero, so a device
    // can read it without a special case.
    EXPECT_EQ(heard.size(), 960U);
    for (float value : heard)
        ASSERT_EQ(value, 0.0f);
}

} // namespace

namespace
{

TEST(SoundManager, CompressorSlewsWithinTheUpdateOfThePeak)
{
    // A 1.5 peak: the target becomes 1/1.5 in the first update, and the frames of that same
    // update slide there from 1.0, 0.01 at most per frame, only where the wave keeps its way.
    std::vector<float> sine(48);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = 1.5f * float(std::sin(2.0 * M_PI * double(i) / 48.0));
    rig_configuration const rig(tone_system(sine));
    test_machine machine(driver_rigplain);
    start(machine);
    machine.run_until(msec(20));
    float const target = 1.0f / 1.5f;
    EXPECT_EQ(machine.machine().sound().compressor_scale(), target);
    std::vector<s16> const &audio = machine.osd().audio;
    ASSERT_EQ(audio.size(), 1920U);
    // The first frames still clip at the old scale; the last ones play at the target.
    EXPECT_EQ(audio[2 * 12], 32767);
    // Going from 1.0 to 0.667 takes 34 steps, plus the frames where a step would turn the wave
    // round. By frame 600 the slide is over and the scale equals the target exactly.
    for (std::size_t i = 600; i < 960; ++i)
        ASSERT_EQ(audio[2 * i], s16(double(sine[i % 48] * target) * 32767.0)) << i;
}

} // namespace
