/*
 * Measures what hash_collection adds when it computes a CRC and SHA-1 from a stream, compared with
 * running the two calculators directly over the same memory. Both benchmarks read one shared 64
 * MiB random buffer, filled on first use, ahead of the timed loop. The ratio at the end bounds the
 * extra time.
 */
#include "bench/support/benchsupport.h"
#include "lib/util/hash.h"
#include "lib/util/hashing.h"
#include "lib/util/ioprocs.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{

constexpr std::size_t buffer_size = std::size_t(64) << 20;

std::vector<std::uint8_t> const &random_buffer()
{
    static std::vector<std::uint8_t> const data = []
    {
        std::vector<std::uint8_t> result(buffer_size);
        // The fixed seed gives the same bytes in every run, which keeps results comparable.
        std::mt19937_64 engine(2);
        // Eight bytes are written per step, so buffer_size must stay a multiple of 8 or the last
        // copy would run past the end.
        for (std::size_t i = 0; i < result.size(); i += 8)
        {
            std::uint64_t const value = engine();
            std::memcpy(&result[i], &value, 8);
        }
        return result;
    }();
    return data;
}

void BM_hash_collection_compute_stream(benchmark::State &state)
{
    auto const &data = random_buffer();
    util::random_read::ptr const stream = util::ram_read(data.data(), data.size());
    if (!stream)
    {
        state.SkipWithError("ram_read failed");
        return;
    }
    for (auto _ : state)
    {
        util::hash_collection hashes;
        std::uint64_t actual = 0;
        std::error_condition const err =
            hashes.compute(*stream, 0, data.size(), actual, util::hash_collection::HASH_TYPES_CRC_SHA1);
        // A short read would make the time look better than it is, so it counts as a failure too.
        if (err || actual != data.size())
        {
            state.SkipWithError("compute failed");
            break;
        }
        benchmark::DoNotOptimize(hashes);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
BENCHMARK(BM_hash_collection_compute_stream)->Unit(benchmark::kMillisecond);

void BM_crc32_and_sha1_in_memory(benchmark::State &state)
{
    auto const &data = random_buffer();
    for (auto _ : state)
    {
        util::crc32_creator crc32;
        util::sha1_creator sha1;
        // 64 MiB is 67108864, which fits the 32-bit length; a buffer of 4 GiB or more would be
        // truncated here.
        crc32.append(data.data(), std::uint32_t(data.size()));
        sha1.append(data.data(), std::uint32_t(data.size()));
        benchmark::DoNotOptimize(crc32.finish());
        benchmark::DoNotOptimize(sha1.finish());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
BENCHMARK(BM_crc32_and_sha1_in_memory)->Unit(benchmark::kMillisecond);

// At least 0.9x the throughput of the calculators over the block in memory.
ZELK_BENCH_RATIO("BM_hash_collection_compute_stream", "BM_crc32_and_sha1_in_memory", 1.0 / 0.9);

} // namespace
