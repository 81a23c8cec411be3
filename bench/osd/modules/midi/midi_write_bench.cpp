/*
 * Measures how fast a PortMidi output device turns a raw byte stream into short messages. One
 * generated stream is written either byte by byte or as a whole, and the reference packs the same
 * bytes into messages itself and calls the PortMidi functions directly. The output in both cases
 * is a scripted peer, whose running sum is read after each pass so that the work has a visible
 * result.
 */
#include "osd/modules/midi_module.h"
#include "osd/modules/moduledefs.h"
#include "osd/modules/midi/pmcalls.h"

#include "tests/support/scriptedportmidi.h"

#include "bench/support/benchsupport.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

constexpr std::size_t STREAM_BYTES = 1'000'000;

// A note-on status and then only data bytes: every event after the first runs on its status.
std::vector<std::uint8_t> running_status_notes()
{
    std::vector<std::uint8_t> stream(STREAM_BYTES);
    stream[0] = 0x90;
    // A fixed seed gives the same stream on each call, so the measured and reference loops handle
    // equal data.
    std::uint32_t seed = 12345;
    for (std::size_t i = 1; i < stream.size(); ++i)
    {
        seed = seed * 1103515245 + 12345;
        // The mask keeps the value below 0x80. A set top bit would make it a status byte and break
        // the running status.
        stream[i] = std::uint8_t(seed >> 16) & 0x7F;
    }
    return stream;
}

// The stream written a byte at a time, or handed over whole.
void write_running_status(benchmark::State &state, bool whole)
{
    // Declared before the module and device, so it is destroyed after them.
    zelk::test::scripted_portmidi peer;
    peer.add_port("Synth", false, true);
    peer.keep_written = false;
    auto const module = MIDI_PM();
    auto const device = dynamic_cast<midi_module &>(*module).create_midi_device();
    if (!device->open_output("Synth"))
        std::abort();
    std::vector<std::uint8_t> const stream = running_status_notes();
    for (auto _ : state)
    {
        // Decided once a pass, not once a byte, so the test adds nothing measurable to the byte
        // loop.
        if (whole)
            device->write_bytes(stream);
        else
            for (std::uint8_t const byte : stream)
                device->write(byte);
        benchmark::DoNotOptimize(peer.written_sum());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(stream.size()));
}

void BM_midi_write_running_status(benchmark::State &state)
{
    write_running_status(state, false);
}
BENCHMARK(BM_midi_write_running_status)->Unit(benchmark::kMillisecond);

void BM_midi_write_span_running_status(benchmark::State &state)
{
    write_running_status(state, true);
}
BENCHMARK(BM_midi_write_span_running_status)->Unit(benchmark::kMillisecond);

// The same events formed straight from the byte pairs and written to the same peer.
void BM_midi_form_events(benchmark::State &state)
{
    zelk::test::scripted_portmidi peer;
    peer.add_port("Synth", false, true);
    peer.keep_written = false;
    pm_calls const &pm = current_pm_calls();
    PortMidiStream *stream = nullptr;
    // Device 0 is the port just added. The last argument is a latency of zero, with which PortMidi
    // ignores timestamps, so the writes below can pass 0.
    if (pm.open_output(&stream, 0, nullptr, 100, nullptr, nullptr, 0) != pmNoError)
        std::abort();
    std::vector<std::uint8_t> const bytes = running_status_notes();
    for (auto _ : state)
    {
        std::uint8_t const status = bytes[0];
        // Status goes in the low byte, then the two data bytes: 0x90, 0x3C, 0x40 pack to 0x403C90.
        // The million bytes hold 499,999 full pairs after the status; the bound leaves out the odd
        // last byte.
        for (std::size_t i = 1; i + 1 < bytes.size(); i += 2)
            pm.write_short(stream, 0, PmMessage(status | bytes[i] << 8 | bytes[i + 1] << 16));
        benchmark::DoNotOptimize(peer.written_sum());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
    pm.close(stream);
}
BENCHMARK(BM_midi_form_events)->Unit(benchmark::kMillisecond);

ZELK_BENCH_RATIO("BM_midi_write_running_status", "BM_midi_form_events", 1.5);
ZELK_BENCH_RATIO("BM_midi_write_span_running_status", "BM_midi_form_events", 1.3);

} // namespace
