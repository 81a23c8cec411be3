// The sound update in its steady state allocates nothing: resampling, mixing, the compressor,
// the final mix and a playing samples channel, counted over 100 updates.
#include "emu/disound.h"
#include "emu/sound.h"
#include "emu/speaker.h"

#include "devices/sound/samples/samples.h"

#include "tests/support/alloccount/allocation_count.h"
#include "tests/support/sounddevices.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

namespace
{

using namespace zelk::test;

TEST(SoundAllocations, SteadyStateUpdatesAllocateNothing)
{
    static char const *const no_names[] = {nullptr};
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            // Peaks of 2.0 keep the compressor working; 44.1 kHz goes through a resampler.
            auto &source = dynamic_cast<test_sound_source &>(*config.device_add("src", TEST_SOUND_SOURCE, 0));
            source.set_rate(44100).set_outputs(2);
            source.m_data = {{2.0f, -0.5f, 0.25f, -2.0f, 0.0f}, {0.1f, 0.2f}};
            source.add_route(ALL_OUTPUTS, "mono", 0.5);
            auto &samples = dynamic_cast<samples_device &>(*config.device_add("samples", SAMPLES, 0));
            samples.set_channel_count(1).set_sample_names(no_names);
            samples.add_route(ALL_OUTPUTS, "mono", 1.0);
            dynamic_cast<speaker_device &>(*config.device_add("mono", SPEAKER, 0)).front_center();
        });
    test_machine m(driver_rigplain);
    m.start_all_devices();
    m.machine().call_notifiers(MACHINE_NOTIFY_RESET);
    static s16 const loop[] = {1000, -2000, 3000, -4000, 5000, 6000, -7000};
    m.device<samples_device>("samples").start_raw(0, loop, 7, 22050, true);
    // The host stand-in keeps every frame: room for all of them first.
    m.osd().audio.reserve(4'000'000);
    // It also records the host calls of every frame of the video manager's frame timer.
    m.osd().calls.reserve(1'000);

    m.run_until(attotime::from_msec(200));
    allocation_counter count;
    m.run_until(attotime::from_msec(200 + 100 * 20));
    EXPECT_EQ(count.value(), 0U);
    EXPECT_EQ(m.machine().sound().update_number(), 110U);
    EXPECT_LT(m.machine().sound().compressor_scale(), 1.0f);
    EXPECT_TRUE(m.device<samples_device>("samples").playing(0));
}

} // namespace
