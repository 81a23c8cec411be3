/*
 * Times a sound ring's update and fill calls, each against a plain memcpy of the same number of
 * bytes. Every loop times one call by hand and leaves the opposite ring call, which restores the
 * fill level, outside the measurement. The ratio lines at the end then pair each ring case with
 * its copy by name.
 */
#include "osd/modules/sound/soundring.h"

#include "bench/support/benchsupport.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

using zelk::bench::timed;

// One machine frame at 48 kHz and 50 Hz, scaled at -6 dB, drained between iterations.
void BM_sound_ring_update(benchmark::State &state)
{
    sound_ring ring;
    ring.reset(48000, 2, -6);
    std::vector<std::int16_t> in(960 * 2);
    // The product passes the 16-bit range from i = 886 (32782 becomes -32754), so the input holds
    // both signs.
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<std::int16_t>(i * 37);
    std::vector<std::int16_t> out(960 * 2);
    for (auto _ : state)
    {
        state.SetIterationTime(timed([&] { ring.update(in.data(), 960); }));
        // Without this untimed drain, samples would pile up in the ring from one iteration to the
        // next.
        ring.fill(out.data(), 960);
    }
}
BENCHMARK(BM_sound_ring_update)->UseManualTime();

void BM_memcpy_3840(benchmark::State &state)
{
    std::vector<std::int16_t> in(960 * 2, 5), out(960 * 2);
    for (auto _ : state)
    {
        // 960 frames of 2 channels at 2 bytes each make 3840 bytes.
        state.SetIterationTime(timed([&] { std::memcpy(out.data(), in.data(), 3840); }));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_memcpy_3840)->UseManualTime();

// One SDL device buffer drained by the callback, refilled between iterations.
void BM_sound_ring_fill(benchmark::State &state)
{
    sound_ring ring;
    ring.reset(48000, 2, 0);
    std::vector<std::int16_t> in(512 * 2, 9), out(512 * 2);
    for (auto _ : state)
    {
        ring.update(in.data(), 512);
        state.SetIterationTime(timed([&] { ring.fill(out.data(), 512); }));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_sound_ring_fill)->UseManualTime();

void BM_memcpy_2048(benchmark::State &state)
{
    std::vector<std::int16_t> in(512 * 2, 9), out(512 * 2);
    for (auto _ : state)
    {
        state.SetIterationTime(timed([&] { std::memcpy(out.data(), in.data(), 2048); }));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_memcpy_2048)->UseManualTime();

// Google Benchmark appends "/manual_time" to the names of cases using UseManualTime, so the suffix
// belongs in the lookup.
ZELK_BENCH_RATIO("BM_sound_ring_update/manual_time", "BM_memcpy_3840/manual_time", 2.0);
ZELK_BENCH_RATIO("BM_sound_ring_fill/manual_time", "BM_memcpy_2048/manual_time", 1.5);

} // namespace
