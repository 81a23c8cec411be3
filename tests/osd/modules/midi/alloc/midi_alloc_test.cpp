// A warm MIDI device writes and reads without touching the heap.
#include "osd/modules/midi_module.h"
#include "osd/modules/moduledefs.h"
#include "osd/modules/osdopts.h"

#include "tests/support/alloccount/allocation_count.h"
#include "tests/support/scriptedportmidi.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace
{

TEST(MidiAllocation, WarmWritesAndReadsAllocateNothing)
{
    zelk::test::scripted_portmidi peer;
    peer.add_port("Thru", true, true);
    // Written events are counted but not kept, so the peer's own record does not grow while
    // allocations are counted.
    peer.keep_written = false;
    auto const module = MIDI_PM();
    module->init(osd_options());
    auto &midi = dynamic_cast<midi_module &>(*module);
    auto const out = midi.create_midi_device();
    auto const in = midi.create_midi_device();
    ASSERT_TRUE(out->open_output("Thru"));
    ASSERT_TRUE(in->open_input("Thru"));

    // Notes with running status, real-time bytes and exclusive messages.
    std::uint8_t const stream[] = {0x90, 0x3C, 0x64, 0x3E, 0x64, 0xF8, 0x40, 0x00, 0xF0, 0x7E,
                                   0x7F, 0x09, 0x01, 0xF8, 0xF7, 0xB0, 0x07, 0x7F, 0xF3, 0x05};
    // These six events unpack to 3, 1, 4, 2, 2 and 3 bytes, 15 in all.
    PmMessage const events[] = {0x643C90, 0xF8, 0x4C1043F0, 0x0000F700, 0x05C0, 0x0201F2};
    for (int i = 0; i < 20000; ++i)
        peer.queue_input(events[i % 6]);
    std::array<std::uint8_t, 2048> buffer;
    // One pass in each direction before the counter starts leaves first-use allocations out of the
    // measurement.
    for (std::uint8_t const byte : stream)
        out->write(byte);
    ASSERT_GT(in->read(buffer.data()), 0);

    allocation_counter const counter;
    long total = 0;
    for (int round = 0; round < 10000; ++round)
        for (std::uint8_t const byte : stream)
            out->write(byte);
    while (in->poll())
        total += in->read(buffer.data());
    EXPECT_EQ(counter.value(), 0u);
    // The warm pass and 10,000 rounds make 10,001. A pass gives 9 events: three notes, F8 twice,
    // two exclusive packets, B0 and F3.
    EXPECT_EQ(peer.written_count(), 10001u * 9u);
    // 20,000 events hold about 50,000 bytes, far above this bound even without those taken by the
    // warm read.
    EXPECT_GT(total, 20000);

    module->exit();
}

} // namespace
