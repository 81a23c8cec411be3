// PortAudio over ALSA, with ALSA's file plugin as the device: a private HOME's .asoundrc names
// it, and ALSA writes every frame PortAudio plays into a file.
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
namespace fs = std::filesystem;

// Gives each test its own ALSA configuration. HOME must already point at it when a module's init
// looks for devices, so SetUp does both and TearDown restores HOME before deleting the folder.
class SoundPortAudio : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_home = fs::temp_directory_path() / ("zelk_pa_home_" + std::to_string(::getpid()));
        fs::create_directories(m_home);
        m_capture = m_home / "capture.raw";
        m_default = m_home / "default.raw";
        // Closed, and so flushed, when SetUp returns, before a test body opens a device.
        std::ofstream rc(m_home / ".asoundrc");
        // The null slave discards the sound after the file plugin has written it, so no hardware
        // is needed. Raw files have no header, so frames start at byte 0. The exclamation mark
        // replaces an existing default definition instead of merging with it.
        rc << "pcm.zelkfile { type file; slave.pcm \"null\"; file \"" << m_capture.string() << "\"; format \"raw\" }\n"
           << "pcm.!default { type file; slave.pcm \"null\"; file \"" << m_default.string() << "\"; format \"raw\" }\n";
        if (char const *const home = std::getenv("HOME"))
            m_old_home = home;
        ::setenv("HOME", m_home.c_str(), 1);
    }
    void TearDown() override
    {
        ::setenv("HOME", m_old_home.c_str(), 1);
        fs::remove_all(m_home);
    }

    // Returns the file's samples, left and right in turn, without the frames where both are zero.
    // Silence put in by underflows therefore does not matter to a comparison. An incomplete frame
    // at the end is ignored, and a file that cannot be opened gives an empty result.
    static std::vector<std::int16_t> nonzero_frames(fs::path const &file)
    {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> const bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<std::int16_t> frames;
        for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
        {
            std::int16_t frame[2];
            std::memcpy(frame, &bytes[i], 4);
            if (frame[0] != 0 || frame[1] != 0)
                frames.insert(frames.end(), frame, frame + 2);
        }
        return frames;
    }

    fs::path m_home;
    fs::path m_capture;
    // Receives what is played on "default", so that falling back to it does not reach the host's
    // real device.
    fs::path m_default;
    std::string m_old_home;
};

TEST_F(SoundPortAudio, NamedAlsaDevicePlaysTheScaledFramesInOrder)
{
    osd_options options;
    options.set_value("pa_api", "ALSA", OPTION_PRIORITY_CMDLINE);
    options.set_value("pa_device", "zelkfile", OPTION_PRIORITY_CMDLINE);
    options.set_value("volume", "-6", OPTION_PRIORITY_CMDLINE);
    output_capture capture;
    auto module = SOUND_PORTAUDIO();
    auto *const sound = dynamic_cast<sound_module *>(module.get());
    ASSERT_NE(sound, nullptr);
    // Set before init, which opens the stream with them.
    sound->m_sample_rate = 48000;
    sound->m_audio_latency = 2;
    ASSERT_EQ(module->init(options), 0) << capture.errors();
    EXPECT_NE(capture.verbose().find("PortAudio: Using device \"zelkfile\" on API \"ALSA\"\n"), std::string::npos)
        << capture.verbose();
    // The default device is a file plugin too, so a fallback could pass unnoticed but for this
    // line.
    EXPECT_EQ(capture.verbose().find("reverting to default"), std::string::npos);
    EXPECT_NE(capture.verbose().find("PortAudio: API ALSA has "), std::string::npos);

    std::vector<std::int16_t> made;
    auto const begin = std::chrono::steady_clock::now();
    for (int update = 0; update < 30; ++update)
    {
        std::vector<std::int16_t> chunk(480 * 2);
        for (std::size_t i = 0; i < chunk.size(); ++i)
        {
            int const n = int(made.size() + i);
            // Starts at 2, not 1, so that no sample scales to zero: (16422 * 2) >> 15 is 1, while
            // a 1 would become 0. Values run 2, -3, 4, -5 and wrap after 20000 samples.
            chunk[i] = static_cast<std::int16_t>(i % 2 ? -(2 + n % 20000) : 2 + n % 20000);
        }
        sound->update_audio_stream(true, chunk.data(), 480);
        made.insert(made.end(), chunk.begin(), chunk.end());
        // Each update waits for its own multiple of 10 ms from begin, so the frames arrive at the
        // rate they are played and delays do not add up.
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(10 * (update + 1)));
    }
    // Gives the queued frames time to be played before exit.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    module->exit();
    std::string const &said = capture.verbose();
    // Dropped frames would make the comparison below meaningless, so the test stops here. No count
    // in the output is taken as no overflow.
    ASSERT_TRUE(said.find("overflows=") == std::string::npos || said.find("overflows=0 ") != std::string::npos) << said;

    std::vector<std::int16_t> expected;
    // The shift rounds toward minus infinity, so -3 becomes -2 and 4 becomes 2.
    for (std::int16_t v : made)
        expected.push_back(static_cast<std::int16_t>((16422 * v) >> 15));
    auto const played = nonzero_frames(m_capture);
    EXPECT_EQ(played.size(), expected.size());
    EXPECT_TRUE(played == expected);
}

// An unknown device on a known API gives that API's default without the reverting line. An unknown
// API gives the system default even when the device name exists. Both end at ALSA's "default"
// here, so only the line tells them apart.
TEST_F(SoundPortAudio, DeviceChoiceFallsBack)
{
    struct
    {
        char const *api;
        char const *device;
        bool reverts; // the system default, with its line; else the API's default
    } const cases[] = {{"none", "none", true}, {"ALSA", "nosuch", false}, {"NoSuchApi", "zelkfile", true}};
    for (auto const &c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.api << " " << c.device);
        osd_options options;
        options.set_value("pa_api", c.api, OPTION_PRIORITY_CMDLINE);
        options.set_value("pa_device", c.device, OPTION_PRIORITY_CMDLINE);
        output_capture capture;
        auto module = SOUND_PORTAUDIO();
        auto *const sound = dynamic_cast<sound_module *>(module.get());
        sound->m_sample_rate = 48000;
        EXPECT_EQ(module->init(options), 0) << capture.errors();
        // True when the line was printed, which has to match the row's reverts in both directions.
        EXPECT_EQ(capture.verbose().find(
                      "PortAudio: Unable to find specified API or device or none set, reverting to default\n") !=
                      std::string::npos,
                  c.reverts)
            << capture.verbose();
        EXPECT_NE(capture.verbose().find("PortAudio: Using device \"default\" on API \"ALSA\"\n"), std::string::npos)
            << capture.verbose();
        EXPECT_NE(capture.verbose().find("PortAudio: ALSA: \"default\" (default)\n"), std::string::npos);
        module->exit();
    }
}

} // namespace
