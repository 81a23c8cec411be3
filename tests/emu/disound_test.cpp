// The sound interface's stream update without an override of the device's own.
#include "emu/disound.h"

#include "emu/emucore.h"
#include "emu/sound.h"

#include "tests/support/slotdevices.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

using namespace zelk::test;

namespace
{

TEST(SoundInterface, StreamUpdateWithoutOverrideIsFatal)
{
    rig_configuration const rig([](machine_config &config, rig_state &) { config.device_add("snd", TEST_SOUND, 0); });
    test_machine machine(driver_rigplain);
    device_sound_interface *sound = nullptr;
    ASSERT_TRUE(machine.config().device("snd")->interface(sound));

    // A stream of a device that never overrides the update fails the first time it produces.
    sound_stream *const stream = sound->stream_alloc(0, 1, 48000);
    ASSERT_NE(stream, nullptr);
    try
    {
        stream->update_view(attotime::zero, attotime::from_msec(1));
        ADD_FAILURE() << "no error";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_STREQ(error.what(), "sound_stream_update called but not overridden by owning class");
    }
}

} // namespace
