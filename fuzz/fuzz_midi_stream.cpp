// A MIDI device over the tests' scripted PortMidi. The input's first two bytes (little-endian)
// say how many of the following bytes are written to an output, one by one; the rest, in 32-bit
// little-endian words, are the events an input delivers, read until none is waiting. Every
// event written holds no more bytes than its first byte allows (real-time bytes alone, an
// exclusive packet nothing after its end byte), no event starts with a data byte outside an
// exclusive message, the same bytes handed over as two spans (split where the first byte says)
// give the same events, and no read stores more than 2048 bytes or 4 per event.
#include "fuzzsupport.h"

#include "osd/modules/midi_module.h"
#include "osd/modules/moduledefs.h"

#include "tests/support/scriptedportmidi.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace
{

// MIDI 1.0's message lengths by status byte.
int status_length(std::uint8_t status)
{
    if (status >= 0xF4 || status == 0xF0)
        return 1;
    if (status == 0xF1 || status == 0xF3 || (status & 0xE0) == 0xC0)
        return 2;
    return 3;
}

void check_written(std::vector<PmEvent> const &written)
{
    bool in_exclusive = false;
    for (PmEvent const &event : written)
    {
        auto const word = static_cast<std::uint32_t>(event.message);
        std::uint8_t bytes[4];
        for (int i = 0; i < 4; ++i)
            bytes[i] = std::uint8_t(word >> (8 * i));
        if (event.timestamp != 0)
            zelk::fuzz::contract_broken("an event with a timestamp");
        if (bytes[0] == 0xF0 || (in_exclusive && (bytes[0] < 0x80 || bytes[0] == 0xF7)))
        {
            in_exclusive = true;
            for (int i = 0; i < 4; ++i)
            {
                if (!in_exclusive && bytes[i] != 0)
                    zelk::fuzz::contract_broken("bytes after the end of an exclusive packet");
                if (i > 0 && bytes[i] >= 0x80 && bytes[i] != 0xF7)
                    zelk::fuzz::contract_broken("a status byte inside an exclusive packet");
                if (bytes[i] == 0xF7)
                    in_exclusive = false;
            }
            continue;
        }
        if (bytes[0] < 0x80)
            zelk::fuzz::contract_broken("an event starting with a data byte");
        int const length = status_length(bytes[0]);
        for (int i = 1; i < 4; ++i)
        {
            if (i >= length && bytes[i] != 0)
                zelk::fuzz::contract_broken("an event longer than its status allows");
            if (i < length && bytes[i] >= 0x80)
                zelk::fuzz::contract_broken("a status byte inside a message");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    zelk::fuzz::capture().clear();
    if (size < 2)
        return 0;
    std::size_t const written = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    std::uint8_t const *const stream = data + 2;
    std::uint8_t const *const words = stream + written;
    std::size_t const word_count = (size - 2 - written) / 4;

    zelk::test::scripted_portmidi peer;
    peer.add_port("Thru", true, true);
    auto const module = MIDI_PM();
    auto &midi = dynamic_cast<midi_module &>(*module);

    auto const out = midi.create_midi_device();
    if (!out->open_output("Thru"))
        zelk::fuzz::contract_broken("the scripted output did not open");
    for (std::size_t i = 0; i < written; ++i)
        out->write(stream[i]);
    check_written(peer.written());

    std::vector<PmEvent> const one_by_one = peer.written();
    peer.clear_written();
    auto const spans = midi.create_midi_device();
    if (!spans->open_output("Thru"))
        zelk::fuzz::contract_broken("the scripted output did not open");
    std::size_t const split = written == 0 ? 0 : stream[0] % (written + 1);
    spans->write_bytes({stream, split});
    spans->write_bytes({stream + split, written - split});
    std::vector<PmEvent> const &from_spans = peer.written();
    if (!std::equal(one_by_one.begin(), one_by_one.end(), from_spans.begin(), from_spans.end(),
                    [](PmEvent const &a, PmEvent const &b)
                    { return a.message == b.message && a.timestamp == b.timestamp; }))
        zelk::fuzz::contract_broken("spans gave other events than the bytes one by one");

    auto const in = midi.create_midi_device();
    if (!in->open_input("Thru"))
        zelk::fuzz::contract_broken("the scripted input did not open");
    for (std::size_t i = 0; i < word_count; ++i)
    {
        std::uint8_t const *const w = words + 4 * i;
        peer.queue_input(static_cast<PmMessage>(std::uint32_t(w[0]) | std::uint32_t(w[1]) << 8 |
                                                std::uint32_t(w[2]) << 16 | std::uint32_t(w[3]) << 24));
    }
    // Exactly the size a read may fill, so that one byte more is caught.
    auto const buffer = std::make_unique<std::uint8_t[]>(2048);
    std::size_t events_left = word_count;
    while (in->poll())
    {
        std::size_t const waiting = peer.input_waiting();
        int const got = in->read(buffer.get());
        std::size_t const taken = waiting - peer.input_waiting();
        if (got < 0 || got > 2048 || std::size_t(got) > 4 * taken)
            zelk::fuzz::contract_broken("a read stored more than its events hold");
        if (taken == 0)
            zelk::fuzz::contract_broken("a read took nothing while input waited");
        events_left -= taken;
    }
    if (events_left != 0)
        zelk::fuzz::contract_broken("events left unread");
    return 0;
}
