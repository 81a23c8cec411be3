/*
 * Measures the SHA-1 and CRC-32 calculators against OpenSSL and zlib over one shared 64 MiB random
 * buffer. SHA-1 runs on both the sha_ni and the portable path, fed either the whole buffer at once
 * or 4 KiB pieces, which shows the cost of many small appends. Static initialisation adds the
 * processor model and the default SHA-1 path to the run's context, and the ratios at the end set
 * the limits.
 */
#include "bench/support/benchsupport.h"
#include "lib/util/hashing.h"

#include <openssl/sha.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr std::size_t buffer_size = std::size_t(64) << 20;

std::vector<std::uint8_t> const &random_buffer()
{
    static std::vector<std::uint8_t> const data = []
    {
        std::vector<std::uint8_t> result(buffer_size);
        std::mt19937_64 engine(1);
        for (std::size_t i = 0; i < result.size(); i += 8)
        {
            std::uint64_t const value = engine();
            // Writing the low byte first by shifts gives the same buffer whatever the byte order
            // of the host.
            for (int j = 0; j < 8; ++j)
                result[i + j] = std::uint8_t(value >> (8 * j));
        }
        return result;
    }();
    return data;
}

std::string cpu_model()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line))
    {
        // The match must be at position 0. The first such line is enough, as the file repeats it
        // for each logical processor.
        if (line.rfind("model name", 0) == 0)
        {
            auto const colon = line.find(':');
            // Skips the colon and the space after it, so "model name : X" gives "X". If the file
            // cannot be opened, the loop does not run and the result is "unknown".
            return (colon == std::string::npos) ? line : line.substr(colon + 2);
        }
    }
    return "unknown";
}

// Recorded in the run's context: the ratios mean little without the processor and the path.
int const context_added = []
{
    benchmark::AddCustomContext("cpu_model", cpu_model());
    benchmark::AddCustomContext(
        "sha1_path", util::sha1_creator::default_path() == util::sha1_creator::path::sha_ni ? "sha_ni" : "portable");
    return 0;
}();

void BM_sha1_creator(benchmark::State &state, util::sha1_creator::path path, std::size_t piece)
{
    // Tested before a creator is made for this path, so a processor without the instructions
    // reports a skip.
    if (path == util::sha1_creator::path::sha_ni && !util::sha1_creator::sha_ni_available())
    {
        state.SkipWithError("this processor has no SHA extensions");
        return;
    }
    auto const &data = random_buffer();
    util::sha1_creator creator(path);
    for (auto _ : state)
    {
        // The creator outlives the iteration, so it must be reset or the digest would not start
        // from an empty message.
        creator.reset();
        // With 4096-byte pieces this makes 16384 appends, with buffer_size just one. The min
        // shortens the last piece if a size does not divide the buffer evenly.
        for (std::size_t pos = 0; pos < data.size(); pos += piece)
            creator.append(data.data() + pos, std::uint32_t(std::min(piece, data.size() - pos)));
        util::sha1_t const digest = creator.finish();
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
BENCHMARK_CAPTURE(BM_sha1_creator, sha_ni_whole, util::sha1_creator::path::sha_ni, buffer_size)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_sha1_creator, sha_ni_4k, util::sha1_creator::path::sha_ni, 4096)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_sha1_creator, portable_whole, util::sha1_creator::path::portable, buffer_size)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_sha1_creator, portable_4k, util::sha1_creator::path::portable, 4096)
    ->Unit(benchmark::kMillisecond);

void BM_openssl_sha1(benchmark::State &state)
{
    auto const &data = random_buffer();
    for (auto _ : state)
    {
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
BENCHMARK(BM_openssl_sha1)->Unit(benchmark::kMillisecond);

void BM_crc32_creator(benchmark::State &state)
{
    auto const &data = random_buffer();
    util::crc32_creator creator;
    for (auto _ : state)
    {
        creator.reset();
        creator.append(data.data(), std::uint32_t(data.size()));
        benchmark::DoNotOptimize(creator.finish());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
BENCHMARK(BM_crc32_creator)->Unit(benchmark::kMillisecond);

void BM_zlib_crc32(benchmark::State &state)
{
    auto const &data = random_buffer();
    // Zero is the starting value zlib defines for a new CRC.
    for (auto _ : state)
        benchmark::DoNotOptimize(::crc32(0, data.data(), uInt(data.size())));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
BENCHMARK(BM_zlib_crc32)->Unit(benchmark::kMillisecond);

// Throughput targets as time ratios: at least 0.8x OpenSSL, 0.95x zlib.
ZELK_BENCH_RATIO("BM_sha1_creator/sha_ni_whole", "BM_openssl_sha1", 1.25);
ZELK_BENCH_RATIO("BM_sha1_creator/sha_ni_4k", "BM_openssl_sha1", 1.25);
// An infinite limit puts no bound on the portable path, whose ratio to OpenSSL is still named
// here.
ZELK_BENCH_RATIO("BM_sha1_creator/portable_whole", "BM_openssl_sha1", std::numeric_limits<double>::infinity());
ZELK_BENCH_RATIO("BM_sha1_creator/portable_4k", "BM_openssl_sha1", std::numeric_limits<double>::infinity());
ZELK_BENCH_RATIO("BM_crc32_creator", "BM_zlib_crc32", 1.0 / 0.95);

} // namespace
