/*
 * Runs sound modules on their own, each created by its module_type, given a rate and latency,
 * initialised, fed 16-bit stereo frames and closed. What they print is held by an output_capture
 * made before the module starts, and compared with the expected lines. The SDL tests pick a driver
 * through environment variables, which have to be set before init and are put back when the scope
 * ends. With the disk driver the played samples are read back from a file and compared with the
 * frames that were sent.
 */
#include "osd/modules/moduledefs.h"
#include "osd/modules/osdopts.h"
#include "osd/modules/sound_module.h"

#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{

using zelk::test::output_capture;

// Sets an environment variable for one scope.
class scoped_env
{
public:
    scoped_env(char const *name, char const *value) : m_name(name)
    {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (char const *const old = std::getenv(name))
            m_old = old;
        else
            m_had = false;
        ::setenv(name, value, 1);
    }
    ~scoped_env()
    {
        // A variable that did not exist is removed again, since an empty value is not the same as
        // none.
        if (m_had)
            ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_had = true;
};

// sound points into the object that module owns, so it must not outlive this struct; moving the
// struct leaves it valid.
struct started_module
{
    std::unique_ptr<osd_module> module;
    sound_module *sound = nullptr;
    // Also 0 when the cast failed and init never ran, so check sound as well.
    int result = 0;
};

// Creates a module and initialises it. Rate and latency are plain members and are set before init,
// which opens the device with them. The caller must call exit.
started_module start(module_type creator, osd_options &options, int rate = 48000, int latency = 2)
{
    started_module m;
    m.module = creator();
    m.sound = dynamic_cast<sound_module *>(m.module.get());
    if (!m.sound)
        return m;
    m.sound->m_sample_rate = rate;
    m.sound->m_audio_latency = latency;
    m.result = m.module->init(options);
    return m;
}

TEST(SoundRows, OtherHostsDeclineWithTheirOwnLines)
{
    struct
    {
        module_type const *creator;
        char const *name;
        char const *line;
    } const rows[] = {
        {&SOUND_DSOUND, "dsound", "DirectSound is not available on this host\n"},
        {&SOUND_XAUDIO2, "xaudio2", "XAudio2 is not available on this host\n"},
        {&SOUND_COREAUDIO, "coreaudio", ""},
        {&SOUND_JS, "js", ""},
    };
    osd_options const options;
    for (auto const &row : rows)
    {
        SCOPED_TRACE(row.name);
        output_capture capture;
        auto const module = (*row.creator)();
        EXPECT_EQ(module->kind(), "sound");
        EXPECT_EQ(module->name(), row.name);
        // These rows are not sound_module objects, so start() would return before init; the test
        // calls init on the module itself.
        EXPECT_EQ(dynamic_cast<sound_module *>(module.get()), nullptr);
        EXPECT_FALSE(module->probe());
        EXPECT_EQ(module->init(options), -1);
        EXPECT_EQ(capture.verbose(), row.line);
        EXPECT_EQ(capture.errors(), "");
    }
}

// A rate of 0 means sound is off: init still succeeds, and update and exit are accepted without a
// message.
TEST(SoundRows, RealModulesDoNothingWithoutARate)
{
    for (module_type const *creator : {&SOUND_SDL, &SOUND_PORTAUDIO})
    {
        osd_options options;
        output_capture capture;
        auto m = start(*creator, options, 0);
        ASSERT_NE(m.sound, nullptr);
        EXPECT_TRUE(m.module->probe());
        EXPECT_EQ(m.result, 0);
        std::int16_t const frame[2] = {1, 2};
        m.sound->update_audio_stream(true, frame, 1);
        m.module->exit();
        EXPECT_EQ(capture.messages().size(), 0u);
    }
}

// A failed init returns -1 and sets the sample rate to 0. The update and exit after it check that
// a caller may carry on as if sound were off.
TEST(SoundSdl, FailedStartLeavesTheMachineSilent)
{
    scoped_env const driver("SDL_AUDIODRIVER", "nosuch");
    osd_options options;
    output_capture capture;
    auto m = start(SOUND_SDL, options);
    EXPECT_EQ(m.result, -1);
    EXPECT_EQ(m.sound->m_sample_rate, 0);
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // text is SDL's own.
    EXPECT_EQ(capture.errors().rfind("Sound: SDL could not open audio: ", 0), 0u) << capture.errors();
    // The first newline is the last character, so the error is a single line.
    EXPECT_EQ(capture.errors().find('\n'), capture.errors().size() - 1);
    std::int16_t const frame[2] = {1, 2};
    m.sound->update_audio_stream(true, frame, 1);
    m.module->exit();
}

TEST(SoundSdl, BufferAndAllowanceOnTheDummyDriver)
{
    scoped_env const driver("SDL_AUDIODRIVER", "dummy");
    // The buffer is the power of two nearest to 10 ms of frames. In the allowance, each latency
    // step above 1 adds 20 ms to the buffer's own time, which counts as 10 to 20 ms. At 1000 Hz,
    // 64 frames last 64 ms, count as 20 and give 20 frames.
    struct
    {
        int rate;
        int latency;
        char const *line;
    } const cases[] = {
        // 512 frames = 10.67 ms; (20 + 10.67) ms of stereo
        {48000, 2, "Sound: SDL driver \"dummy\", 48000 Hz, 512 frames per buffer, allowance 1472 frames\n"},
        // latency 0: one device buffer
        {48000, 0, "Sound: SDL driver \"dummy\", 48000 Hz, 512 frames per buffer, allowance 512 frames\n"},
        // 441 frames: 512 is nearer than 256
        {44100, 1, "Sound: SDL driver \"dummy\", 44100 Hz, 512 frames per buffer, allowance 512 frames\n"},
        // 10 frames: at least 64
        {1000, 1, "Sound: SDL driver \"dummy\", 1000 Hz, 64 frames per buffer, allowance 20 frames\n"},
        // 10000 frames: 8192 is nearer than 16384; 8.2 ms counts as 10
        {1000000, 1, "Sound: SDL driver \"dummy\", 1000000 Hz, 8192 frames per buffer, allowance 10000 frames\n"},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.rate);
        osd_options options;
        output_capture capture;
        auto m = start(SOUND_SDL, options, c.rate, c.latency);
        EXPECT_EQ(m.result, 0);
        EXPECT_EQ(capture.verbose(), c.line);
        EXPECT_EQ(capture.errors(), "");
        m.module->exit();
    }
}

// SDL's own disk driver writes what the device plays; the capture, silence aside, is the host's
// frames in order and scaled by the volume.
TEST(SoundSdl, DiskDriverPlaysTheFramesInOrder)
{
    // gain is a fraction of 32768, so 32768 leaves a sample as it is and 16422 roughly halves it.
    // Attenuations are 0 or below, which leaves 1 free as the marker.
    struct
    {
        char const *volume;
        int attenuation; // set while running; 1 = leave
        int gain;
    } const cases[] = {{"0", 1, 32768}, {"-6", 1, 16422}, {"0", -32, 0}};
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.volume);
        // The process id keeps test programs running at the same time from sharing a file.
        auto const file =
            std::filesystem::temp_directory_path() / ("zelk_sound_disk_" + std::to_string(::getpid()) + ".raw");
        scoped_env const driver("SDL_AUDIODRIVER", "disk");
        scoped_env const target("SDL_DISKAUDIOFILE", file.c_str());
        osd_options options;
        options.set_value("volume", c.volume, OPTION_PRIORITY_CMDLINE);
        output_capture capture;
        auto m = start(SOUND_SDL, options);
        ASSERT_EQ(m.result, 0) << capture.errors();
        if (c.attenuation != 1)
            m.sound->set_mastervolume(c.attenuation);

        // 0.4 s of a stereo ramp with no zero value, paced like a machine at 100 Hz.
        std::vector<std::int16_t> made;
        auto const begin = std::chrono::steady_clock::now();
        for (int update = 0; update < 40; ++update)
        {
            std::vector<std::int16_t> chunk(480 * 2);
            for (std::size_t i = 0; i < chunk.size(); ++i)
            {
                // Counts on from the earlier chunks, giving 1, -2, 3, -4 and so on, with left
                // positive and right negative.
                int const n = int(made.size() + i);
                chunk[i] = static_cast<std::int16_t>(i % 2 ? -(1 + n % 20000) : 1 + n % 20000);
            }
            m.sound->update_audio_stream(true, chunk.data(), 480);
            made.insert(made.end(), chunk.begin(), chunk.end());
            // Deadlines are counted from begin, so a late wake-up does not add to the later ones.
            // 480 frames are 10 ms at 48000 Hz.
            std::this_thread::sleep_until(begin + std::chrono::milliseconds(10 * (update + 1)));
        }
        // Lets the frames still queued reach the file before exit closes the device.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        m.module->exit();
        // Underflows only insert silence; an overflow would drop frames.
        std::string const &said = capture.verbose();
        EXPECT_TRUE(said.find("overflows=") == std::string::npos || said.find("overflows=0 ") != std::string::npos)
            << said;

        std::ifstream in(file, std::ios::binary);
        std::vector<char> const bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::filesystem::remove(file);
        ASSERT_EQ(bytes.size() % 4, 0u);
        std::vector<std::int16_t> played;
        for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
        {
            std::int16_t frame[2];
            std::memcpy(frame, &bytes[i], 4);
            // Only a frame with both samples zero is silence. At gain 16422 the first frame, 1 and
            // -2, becomes 0 and -2; negative samples round down and never reach 0, so no real
            // frame is lost here.
            if (frame[0] != 0 || frame[1] != 0)
                played.insert(played.end(), frame, frame + 2);
        }
        if (c.gain == 0)
        {
            EXPECT_TRUE(played.empty());
            // An empty result would also come from a driver that wrote nothing, so at least 12000
            // frames, 0.25 s, must be in the file.
            EXPECT_GT(bytes.size(), 48000u);
            continue;
        }
        std::vector<std::int16_t> expected;
        for (std::int16_t v : made)
            expected.push_back(static_cast<std::int16_t>((c.gain * v) >> 15));
        EXPECT_EQ(played.size(), expected.size());
        // Compared inside EXPECT_TRUE so that a failure does not print the contents of two long
        // vectors.
        EXPECT_TRUE(played == expected);
    }
}

} // namespace
