/*
 * Compares the cost of formatted output into util::ovectorstream and std::ostringstream. The
 * number of lines is worked out once at start-up, and both benchmarks then write that many lines
 * into a fresh stream per iteration, so growing the buffer is part of the time.
 */
#include "bench/support/benchsupport.h"
#include "lib/util/vecstream.h"

#include <cstddef>
#include <sstream>

namespace
{

constexpr std::size_t g_total = 1 << 20;

template <typename Stream> void write_line(Stream &stream, unsigned i)
{
    stream << i << ' ' << "entry" << ' ' << (i * 0.5) << '\n';
}

// Lines needed for 1 MiB, so that both streams receive exactly the same writes.
unsigned const g_lines = []
{
    std::ostringstream stream;
    unsigned i = 0;
    while (std::size_t(stream.tellp()) < g_total)
        write_line(stream, i++);
    return i;
}();

template <typename Stream> void write_mebibyte(Stream &stream)
{
    for (unsigned i = 0; i < g_lines; ++i)
        write_line(stream, i);
}

} // namespace

static void BM_ovectorstream_write(benchmark::State &state)
{
    for (auto _ : state)
    {
        util::ovectorstream stream;
        write_mebibyte(stream);
        benchmark::DoNotOptimize(stream.vec().size());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(g_total));
}
BENCHMARK(BM_ovectorstream_write);

static void BM_ostringstream_write(benchmark::State &state)
{
    for (auto _ : state)
    {
        std::ostringstream stream;
        write_mebibyte(stream);
        benchmark::DoNotOptimize(stream.view().size());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(g_total));
}
BENCHMARK(BM_ostringstream_write);

ZELK_BENCH_RATIO("BM_ovectorstream_write", "BM_ostringstream_write", 1.1);
