/*
 * Times util::string_format on one fixed line of text against snprintf into a stack buffer and
 * against a chain of ostringstream insertions. A further benchmark formats the same line into a
 * stream that is kept between iterations.
 */
#include "bench/support/benchsupport.h"
#include "lib/util/strformat.h"

#include <cstdio>
#include <iomanip>
#include <sstream>
#include <string>

namespace
{

// With these values the line reads "texture cache: 1234 items at 0BADF00D (87.46%)", 46
// characters, well inside the 256-byte buffer used for snprintf.
char const *const g_name = "texture cache";
int const g_count = 1234;
unsigned const g_address = 0x0badf00dU;
double const g_percent = 87.456;

} // namespace

static void BM_string_format(benchmark::State &state)
{
    for (auto _ : state)
    {
        std::string text = util::string_format("%s: %d items at %08X (%.2f%%)", g_name, g_count, g_address, g_percent);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_string_format);

static void BM_snprintf_string(benchmark::State &state)
{
    for (auto _ : state)
    {
        char buffer[256];
        int const length = std::snprintf(buffer, sizeof(buffer), "%s: %d items at %08X (%.2f%%)", g_name, g_count,
                                         g_address, g_percent);
        std::string text(buffer, std::size_t(length));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_snprintf_string);

static void BM_ostringstream_chain(benchmark::State &state)
{
    for (auto _ : state)
    {
        std::ostringstream stream;
        // The count goes in before std::hex, which persists; std::setw holds only for the next
        // value, so it stands right before the address.
        stream << g_name << ": " << g_count << " items at " << std::hex << std::uppercase << std::setfill('0')
               << std::setw(8) << g_address << " (" << std::fixed << std::setprecision(2) << g_percent << "%)";
        std::string text = stream.str();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ostringstream_chain);

// Formatting into a stream the caller keeps, as the output channels and text files do.
static void BM_stream_format_reused(benchmark::State &state)
{
    util::ovectorstream stream;
    for (auto _ : state)
    {
        stream.clear();
        // Rewinding makes each round overwrite the text of the last instead of appending to it.
        stream.seekp(0);
        util::stream_format(stream, "%s: %d items at %08X (%.2f%%)", g_name, g_count, g_address, g_percent);
        benchmark::DoNotOptimize(stream.vec().data());
    }
}
BENCHMARK(BM_stream_format_reused);

ZELK_BENCH_RATIO("BM_string_format", "BM_snprintf_string", 2.5);
ZELK_BENCH_RATIO("BM_string_format", "BM_ostringstream_chain", 1.3);
