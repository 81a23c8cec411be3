// Warm sound outputs allocate nothing: the machine thread's updates and the library thread's
// callbacks, counted on every thread through the program's own operator new. The callbacks run
// free (SDL's disk driver with no delay, ALSA's file plugin over a null slave), and the capture
// files' growth shows they ran.
#include "osd/modules/moduledefs.h"
#include "osd/modules/osdopts.h"
#include "osd/modules/sound_module.h"
#include "osd/modules/sound/soundring.h"

#include "tests/support/alloccount/allocation_count.h"
#include "tests/support/outputcapture.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace
{

using zelk::test::output_capture;
using zelk::test::scoped_env;
using zelk::test::temp_folder;

std::int64_t file_size(char const *path)
{
    struct stat st
    {
    };
    return ::stat(path, &st) == 0 ? std::int64_t(st.st_size) : -1;
}

class SoundAllocations : public ::testing::Test
{
protected:
    // 1,000 updates of one 960-frame machine frame after 100 warm ones, then waits until the
    // callbacks have played at least min_bytes more; returns the allocations in that time.
    std::size_t count_warm_run(osd_module &module, std::int64_t min_bytes)
    {
        auto *const sound = dynamic_cast<sound_module *>(&module);
        std::vector<std::int16_t> frame(960 * 2);
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<std::int16_t>(1 + i * 7);
        for (int i = 0; i < 100; ++i)
            sound->update_audio_stream(true, frame.data(), 960);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

        char const *const capture = m_capture.c_str();
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        allocation_counter const counter;
        std::int64_t const start = file_size(capture);
        for (int i = 0; i < 1000; ++i)
        {
            sound->update_audio_stream(true, frame.data(), 960);
            sound->set_mastervolume(i % 2 ? -6 : 0);
            if (i % 10 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        while (file_size(capture) - start < min_bytes && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::size_t const allocations = counter.value();
        m_played = file_size(capture) - start;
        return allocations;
    }

    // Starts the output at 48 kHz and latency 2, and expects no allocation in a warm run that
    // plays at least min_bytes.
    void check_warm_output(module_type creator, osd_options const &options, std::int64_t min_bytes)
    {
        output_capture said;
        auto module = creator();
        auto *const sound = dynamic_cast<sound_module *>(module.get());
        ASSERT_NE(sound, nullptr);
        sound->m_sample_rate = 48000;
        sound->m_audio_latency = 2;
        ASSERT_EQ(module->init(options), 0) << said.errors();
        EXPECT_EQ(count_warm_run(*module, min_bytes), 0u);
        EXPECT_GE(m_played, min_bytes);
        module->exit();
    }

    temp_folder m_folder;
    std::string const m_capture = m_folder / "capture.raw";
    scoped_env m_env;
    std::int64_t m_played = 0;
};

TEST_F(SoundAllocations, RingUpdatesAndFillsAllocateNothing)
{
    sound_ring ring;
    ASSERT_TRUE(ring.reset(48000, 2, -6));
    ring.set_threshold(2880);
    std::vector<std::int16_t> in(960 * 2, 123), out(20000 * 2);
    allocation_counter const counter;
    for (int i = 0; i < 1000; ++i)
    {
        ring.update(in.data(), 960);
        // Two device buffers a machine frame and an underflow now and then.
        ring.fill(out.data(), 512);
        ring.fill(out.data(), i % 50 ? 448 : 20000);
    }
    EXPECT_EQ(counter.value(), 0u);
    EXPECT_GT(ring.underflows(), 0);
}

TEST_F(SoundAllocations, SdlOutputAllocatesNothingOnceWarm)
{
    m_env.set("SDL_AUDIODRIVER", "disk").set("SDL_DISKAUDIOFILE", m_capture.c_str()).set("SDL_DISKAUDIODELAY", "0");
    // 1,000 callbacks of 512 frames.
    check_warm_output(SOUND_SDL, osd_options(), 1000 * 2048);
}

TEST_F(SoundAllocations, PortAudioOutputAllocatesNothingOnceWarm)
{
    std::ofstream(m_folder / ".asoundrc")
        << "pcm.zelkfile { type file; slave.pcm \"null\"; file \"" << m_capture << "\"; format \"raw\" }\n";
    m_env.set("HOME", m_folder.str().c_str());
    osd_options options;
    options.set_value("pa_api", "ALSA", OPTION_PRIORITY_CMDLINE);
    options.set_value("pa_device", "zelkfile", OPTION_PRIORITY_CMDLINE);
    // At least 1,000 callbacks of 64 frames or more.
    check_warm_output(SOUND_PORTAUDIO, options, 1000 * 256);
}

} // namespace
