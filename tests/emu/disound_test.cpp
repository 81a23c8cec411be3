// The sound interface's stream update without an override of the device's own.
#include "disound.h"

#include "emucore.h"
#include "sound.h"

#include "slotdevices.h"
#include "testmachine.h"
#include "testsystems.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zelk::test;

namespace
{

TEST(SoundInterface, StreamUpdateWithoutOverrideIsFatal)
{
    rig_configuration const rig([](machine_config &config, rig_state &) { config.device_add("snd", TEST_SOUND, 0); });
    test_machine machine(driver_rigplain);
    device_sound_interface *sound = nullptr;
    ASSERT_TRUE(machine.config().device("snd")->interface(sound));

    // The streams come with the sound system; the default never looks at its arguments, so
    // stand-ins of the right shape serve.
    alignas(std::max_align_t) unsigned char stream_storage[64]{};
    std::vector<int> no_inputs, no_outputs;
    auto &stream = *reinterpret_cast<sound_stream *>(stream_storage);
    auto const &inputs = reinterpret_cast<std::vector<read_stream_view> const &>(no_inputs);
    auto &outputs = reinterpret_cast<std::vector<write_stream_view> &>(no_outputs);
    try
    {
        sound->sound_stream_update(stream, inputs, outputs);
        ADD_FAILURE() << "no error";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_STREQ(error.what(), "sound_stream_update called but not overridden by owning class");
    }
}

} // namespace
