/*
 * Checks the MIDI provider used when there is no MIDI support: listing devices prints one warning,
 * and a device it creates refuses to open, accepts a written byte and yields none. Each test
 * builds a module with MIDI_NONE and reaches the MIDI calls through a cast to midi_module.
 */
#include "osd/modules/midi_module.h"
#include "osd/modules/moduledefs.h"

#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace
{

TEST(MidiNone, ListingSaysMidiIsMissingOnTheWarningChannel)
{
    zelk::test::output_capture output;
    auto const module = MIDI_NONE();
    auto *const midi = dynamic_cast<midi_module *>(module.get());
    ASSERT_NE(midi, nullptr);
    midi->list_midi_devices();
    ASSERT_EQ(output.messages().size(), 1u);
    EXPECT_EQ(output.messages()[0].first, OSD_OUTPUT_CHANNEL_WARNING);
    EXPECT_EQ(output.messages()[0].second, "\nMIDI is not supported in this build\n");
}

TEST(MidiNone, DevicesNeverOpenAndNeverReceive)
{
    auto const module = MIDI_NONE();
    auto *const midi = dynamic_cast<midi_module *>(module.get());
    ASSERT_NE(midi, nullptr);
    auto const device = midi->create_midi_device();
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->open_input("default"));
    EXPECT_FALSE(device->open_output("default"));
    EXPECT_FALSE(device->open_input(nullptr));
    device->write(0x90);
    EXPECT_FALSE(device->poll());
    // The 0xA5 fill makes a stray store into the first byte visible beside the zero count.
    std::array<std::uint8_t, 2048> buffer;
    buffer.fill(0xA5);
    EXPECT_EQ(device->read(buffer.data()), 0);
    EXPECT_EQ(buffer[0], 0xA5);
    device->close();
}

} // namespace
