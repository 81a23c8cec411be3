// Saved sound state: what the streams and the manager register, and the states they refuse
// before anything is restored.
#include "emu/disound.h"
#include "emu/save.h"
#include "emu/sound.h"
#include "emu/speaker.h"

#include "tests/support/sounddevices.h"
#include "tests/support/testmachine.h"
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

// A machine with one source routed to a speaker, run for 100 ms and closed to further
// registration. From then on the number, order and size of the saved entries are fixed, which
// state() and offset_of() rely on.
struct sound_state_machine
{
    sound_state_machine()
        : rig(
              [](machine_config &config, rig_state &)
              {
                  auto &source = dynamic_cast<test_sound_source &>(*config.device_add("src", TEST_SOUND_SOURCE, 0));
                  source.m_data = {{0.25f, 0.5f}};
                  source.add_route(0, "mono", 1.0);
                  config.device_add("mono", SPEAKER, 0);
              }),
          machine(driver_rigplain)
    {
        machine.start_all_devices();
        machine.machine().call_notifiers(MACHINE_NOTIFY_RESET);
        // The run's own timer is registered before the state's layout is closed.
        machine.run_until(attotime::from_msec(100));
        machine.machine().save().allow_registration(false);
    }

    save_manager &save() { return machine.machine().save(); }

    // Returns the header and the body in one buffer sized from the current registration. A failed
    // write is reported through EXPECT, and the buffer is still returned, so the calling test goes
    // on.
    std::vector<u8> state()
    {
        std::vector<u8> buffer(STATE_HEADER_SIZE + save().body_size());
        EXPECT_EQ(save().write_buffer(buffer.data(), buffer.size()), STATERR_NONE);
        return buffer;
    }

    // Where the entry of that name lies in a state buffer.
    std::size_t offset_of(std::string const &name)
    {
        // The entries follow the header in the order of entries(), each taking statesize() bytes,
        // so the sum of the sizes before an entry is its offset. A name that is not found fails
        // the test and gives 0, which lies inside the header.
        std::size_t offset = STATE_HEADER_SIZE;
        for (auto const &entry : save().entries())
        {
            if (entry->name() == name)
                return offset;
            offset += entry->statesize();
        }
        ADD_FAILURE() << "no entry " << name;
        return 0;
    }

    // Declared before machine, so it is constructed first and destroyed last.
    rig_configuration rig;
    test_machine machine;
};

TEST(SoundState, RegisteredItems)
{
    sound_state_machine m;
    std::vector<std::string> names;
    // The second condition picks up the manager's own update time, whose module does not start
    // with "stream.". The comparison below covers the order of the names as well as the set.
    for (auto const &entry : m.save().entries())
        if (entry->module().rfind("stream.", 0) == 0 || entry->name().find("m_last_update") != std::string::npos)
            names.push_back(entry->name());
    // The source's stream is 0, the speaker's 1 and its input's resampler 2.
    std::vector<std::string> const expected{
        "global/0/m_last_update.attoseconds",
        "global/0/m_last_update.seconds",
        "stream.input/1/0/m_gain",
        "stream.input/1/0/m_user_gain",
        "stream.input/2/0/m_gain",
        "stream.input/2/0/m_user_gain",
        "stream.output/0/0/m_gain",
        "stream.output/1/0/m_gain",
        "stream.output/2/0/m_gain",
        "stream.sound_stream/0/0/m_last_update_end_time.attoseconds",
        "stream.sound_stream/0/0/m_last_update_end_time.seconds",
        "stream.sound_stream/0/0/m_sample_rate",
        "stream.sound_stream/1/0/m_last_update_end_time.attoseconds",
        "stream.sound_stream/1/0/m_last_update_end_time.seconds",
        "stream.sound_stream/1/0/m_sample_rate",
        "stream.sound_stream/2/0/m_last_update_end_time.attoseconds",
        "stream.sound_stream/2/0/m_last_update_end_time.seconds",
        "stream.sound_stream/2/0/m_sample_rate",
    };
    EXPECT_EQ(names, expected);
}

TEST(SoundState, HostileValuesAreRefusedWithTheMachineUnchanged)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // Each case overwrites one entry from its first byte with the given bytes. An empty list
    // stands for a quiet NaN, which is copied in as a float.
    struct
    {
        char const *entry;
        std::vector<u8> bytes;
        char const *text;
    } const cases[] = {
        {"stream.sound_stream/0/0/m_sample_rate",
         {0, 0, 0, 0},
         "Sound stream Test Sound Source ':src': invalid sample rate in saved state"},
        {"stream.sound_stream/0/0/m_sample_rate",
         {0, 0, 0, 0x80},
         "Sound stream Test Sound Source ':src': invalid sample rate in saved state"},
        {"stream.sound_stream/1/0/m_last_update_end_time.attoseconds", std::vector<u8>(8, 0xff),
         "Sound stream Speaker ':mono': invalid end time in saved state"},
        {"stream.sound_stream/1/0/m_last_update_end_time.attoseconds",
         {0, 0, 0x64, 0xa7, 0xb3, 0xb6, 0xe0, 0x0d},
         "Sound stream Speaker ':mono': invalid end time in saved state"},
        {"stream.input/1/0/m_user_gain", {}, "Sound stream Speaker ':mono': invalid gain in saved state"},
        {"stream.output/0/0/m_gain", {}, "Sound stream Test Sound Source ':src': invalid gain in saved state"},
        {"global/0/m_last_update.seconds",
         {0xff, 0xff, 0xff, 0xff},
         "Sound manager: invalid update time in saved state"},
    };
    for (auto const &c : cases)
    {
        // A fresh machine for each case, so that nothing a load did to one machine can reach the
        // next case.
        sound_state_machine m;
        std::vector<u8> const before = m.state();
        std::vector<u8> hostile = before;
        std::size_t const at = m.offset_of(c.entry);
        if (c.bytes.empty())
            std::memcpy(hostile.data() + at, &nan, sizeof(nan));
        else
            std::memcpy(hostile.data() + at, c.bytes.data(), c.bytes.size());

        // Cleared so that the comparison can demand exactly one log line, the refusal itself.
        m.machine.clear_log();
        EXPECT_EQ(m.save().read_buffer(hostile.data(), hostile.size()), STATERR_INVALID_HEADER) << c.entry;
        EXPECT_EQ(m.machine.log(), std::vector<std::string>{std::string("State load refused: ") + c.text + "\n"})
            << c.entry;
        // Saving again and comparing the whole buffer shows that the load was refused before any
        // entry was written, including those that lie ahead of the bad one.
        EXPECT_EQ(m.state(), before) << c.entry << ": a registered byte changed";
    }

    // The state as saved loads.
    sound_state_machine m;
    std::vector<u8> const good = m.state();
    EXPECT_EQ(m.save().read_buffer(good.data(), good.size()), STATERR_NONE);
}

TEST(SoundState, LoadRestoresTheRingEndsAndTheMixerRate)
{
    sound_state_machine m;
    std::vector<u8> const saved = m.state();
    sound_stream &source = *m.machine.device<test_sound_source>("src").m_stream;
    attotime const end = source.output(0).end_time();
    m.machine.run_until(attotime::from_msec(200));
    // The later run has to move the end time. Otherwise the equality after the load would hold
    // even if nothing were restored.
    ASSERT_GT(source.output(0).end_time(), end);
    ASSERT_EQ(m.save().read_buffer(saved.data(), saved.size()), STATERR_NONE);
    EXPECT_EQ(source.output(0).end_time(), end);
    // 4800 periods of 1/48000 s, each rounded down to whole attoseconds, make
    // 99,999,999,999,998,400 attoseconds. That is 1600 short of the 100 ms at which the state was
    // saved, so a plain 100 ms would not compare equal.
    EXPECT_EQ(m.machine.machine().sound().last_update(), attotime(0, 5 * 960 * 20'833'333'333'333));
}

} // namespace
