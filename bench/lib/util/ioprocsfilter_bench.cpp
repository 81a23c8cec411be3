/*
 * Measures the zlib stream filters against direct zlib calls on the same 64 MiB of data. The read
 * side inflates a prepared compressed copy in requests of up to 1 MiB, while the write side
 * deflates the plain data into a block_sink. The references do the same work in a single inflate
 * or deflate call, with setup and teardown inside the timing. The plain and compressed buffers are
 * built once and shared, and each benchmark touches its input before the loop to keep that work
 * out of the times.
 */
#include "bench/support/benchsupport.h"
#include "lib/util/ioprocs.h"
#include "lib/util/ioprocsfilter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr std::size_t g_size = std::size_t(64) << 20;
// Must divide g_size, since the write benchmark passes full requests only: 64 MiB / 1 MiB = 64
// writes.
constexpr std::size_t g_request = std::size_t(1) << 20;
constexpr std::size_t g_buffer = 16384;
// Two seconds a case for steady ratios; the brief run asks for one pass.
double const min_time = zelk::bench::smoke_run() ? 0.01 : 2.0;
// The suffix Google Benchmark gives the run names of cases pinned at min_time.
std::string const pinned = []
{
    char text[32];
    // Three decimals give "/min_time:2.000", or "/min_time:0.010" in a brief run. The ratios below
    // find their cases by this text, so it must match the reported name exactly. It must also stay
    // after min_time, as both are initialised in order of definition.
    std::snprintf(text, sizeof text, "/min_time:%.3f", min_time);
    return std::string(text);
}();

// Save-state-like data: stretches of text between stretches of noise.
std::vector<std::uint8_t> const &plain()
{
    static std::vector<std::uint8_t> const data = []
    {
        static char const text[] = "the quick brown fox jumps over the lazy dog ";
        std::vector<std::uint8_t> out;
        out.reserve(g_size);
        std::uint32_t state = 1;
        while (out.size() < g_size)
        {
            state = state * 1664525u + 1013904223u;
            // The top bit chooses 44 bytes of text or 48 of noise. High bits are used because the
            // low bits of such a generator repeat with short periods. From state 1 the first step
            // gives 1015568748, top bit clear, so the data begins with noise.
            if (state & 0x80000000u)
                out.insert(out.end(), text, text + sizeof(text) - 1);
            else
                for (int i = 0; i < 48; ++i)
                {
                    state = state * 1664525u + 1013904223u;
                    out.push_back(std::uint8_t(state >> 24));
                }
        }
        // The last stretch can overshoot by up to 47 bytes; this cuts it to the exact size the
        // benchmarks rely on.
        out.resize(g_size);
        return out;
    }();
    return data;
}

std::vector<std::uint8_t> const &compressed()
{
    static std::vector<std::uint8_t> const data = []
    {
        // Holds the worst-case size going in and the actual size after compress2, which the resize
        // then trims to.
        uLongf size = compressBound(uLong(g_size));
        std::vector<std::uint8_t> out(size);
        compress2(out.data(), &size, plain().data(), uLong(g_size), 6);
        out.resize(size);
        return out;
    }();
    return data;
}

// A target that copies into one preallocated block, as the reference deflate writes.
class block_sink : public util::write_stream
{
public:
    // Only a reference is kept, so the block must outlive the sink. Its size is the capacity and
    // does not grow.
    explicit block_sink(std::vector<std::uint8_t> &block) : m_block(block) {}
    std::size_t m_used = 0;

    std::error_condition finalize() noexcept override { return {}; }
    std::error_condition flush() noexcept override { return {}; }
    std::error_condition write(void const *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        // Once the block is full the copy is cut short, and the caller learns this from actual,
        // not from the error result.
        actual = std::min(length, m_block.size() - m_used);
        std::memcpy(m_block.data() + m_used, buffer, actual);
        m_used += actual;
        return {};
    }

private:
    std::vector<std::uint8_t> &m_block;
};

} // namespace

static void BM_zlib_read_filter(benchmark::State &state)
{
    compressed(); // made outside the timing
    std::vector<std::uint8_t> out(g_size);
    for (auto _ : state)
    {
        auto source = util::ram_read(compressed().data(), compressed().size());
        auto reader = util::zlib_read(std::move(source), g_buffer);
        std::size_t total = 0, actual = 0;
        do
        {
            if (reader->read(out.data() + total, std::min(g_request, g_size - total), actual))
                state.SkipWithError("read failed");
            // Each read lands after the last one. The loop ends when out is full or a read returns
            // nothing, and the latter shows up as short data below.
            total += actual;
        } while (actual && total < g_size);
        if (total != g_size)
            state.SkipWithError("short data");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(g_size));
}
BENCHMARK(BM_zlib_read_filter)->Unit(benchmark::kMillisecond)->MinTime(min_time);

static void BM_raw_inflate(benchmark::State &state)
{
    compressed();
    std::vector<std::uint8_t> out(g_size);
    for (auto _ : state)
    {
        // Zeroed fields select zlib's default allocators and must be set before inflateInit.
        z_stream stream{};
        inflateInit(&stream);
        stream.next_in = const_cast<Bytef *>(compressed().data());
        stream.avail_in = uInt(compressed().size());
        stream.next_out = out.data();
        stream.avail_out = uInt(g_size);
        // Z_FINISH asks for everything in one call, so any result but Z_STREAM_END means the data
        // did not come out whole.
        if (inflate(&stream, Z_FINISH) != Z_STREAM_END)
            state.SkipWithError("inflate failed");
        inflateEnd(&stream);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(g_size));
}
BENCHMARK(BM_raw_inflate)->Unit(benchmark::kMillisecond)->MinTime(min_time);

static void BM_zlib_write_filter(benchmark::State &state)
{
    plain();
    std::vector<std::uint8_t> out(compressBound(uLong(g_size)));
    for (auto _ : state)
    {
        // A new sink per iteration starts again at the front of the same block, so no output
        // memory is allocated inside the loop for it.
        block_sink sink(out);
        auto writer = util::zlib_write(sink, 6, g_buffer);
        for (std::size_t done = 0; done < g_size; done += g_request)
        {
            std::size_t actual = 0;
            if (writer->write(plain().data() + done, g_request, actual))
                state.SkipWithError("write failed");
        }
        // Kept inside the timing, since the reference's Z_FINISH also pays for ending its stream.
        if (writer->finalize())
            state.SkipWithError("finalize failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(g_size));
}
BENCHMARK(BM_zlib_write_filter)->Unit(benchmark::kMillisecond)->MinTime(min_time);

static void BM_raw_deflate(benchmark::State &state)
{
    plain();
    // compressBound leaves room for the worst case, which lets a single deflate call finish.
    std::vector<std::uint8_t> out(compressBound(uLong(g_size)));
    for (auto _ : state)
    {
        z_stream stream{};
        deflateInit(&stream, 6);
        stream.next_in = const_cast<Bytef *>(plain().data());
        stream.avail_in = uInt(g_size);
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
            state.SkipWithError("deflate failed");
        deflateEnd(&stream);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(g_size));
}
BENCHMARK(BM_raw_deflate)->Unit(benchmark::kMillisecond)->MinTime(min_time);

// Throughput of at least 0.9 times the reference's. Each run takes a good part of a second, so
// a few seconds give enough of them.
ZELK_BENCH_RATIO("BM_zlib_read_filter" + pinned, "BM_raw_inflate" + pinned, 1.11);
// 1.11 is about 1 / 0.9, the throughput target turned into a time ratio.
ZELK_BENCH_RATIO("BM_zlib_write_filter" + pinned, "BM_raw_deflate" + pinned, 1.11);
