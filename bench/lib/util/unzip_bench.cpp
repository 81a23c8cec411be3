/*
 * Times zip extraction against zlib and the unzip program. The first call of archives() generates
 * the test data and packs it with the zip program; later benchmarks share that fixture and skip
 * themselves if it recorded a problem. One pair of cases works on a single large member: the
 * library decompresses it, while the zlib cases inflate the same compressed bytes, found by
 * locate_single(). The other pair extracts a whole archive of many members. The ratios at the end
 * tie each library case to its reference by benchmark name.
 */
#include "bench/support/benchfiles.h"
#include "bench/support/benchsupport.h"
#include "lib/util/unzip.h"

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using zelk::bench::fill_mixed;
using zelk::bench::run_program;
using zelk::bench::write_bytes;

// A sixteenth in the brief run.
std::size_t const member_size = std::size_t(zelk::bench::smoke_run() ? 4 : 64) << 20;
constexpr std::size_t chunk_size = 16384;

// The archives, made once per run with Info-ZIP's zip -9 in a folder removed at exit.
struct fixture
{
    // Must stay declared before the members below: they are initialised in this order, and folder
    // refers into scratch.
    zelk::bench::scratch_folder scratch{"zelk-unzip-bench"};
    std::filesystem::path const &folder = scratch.path;
    std::string single;  // one 64 MiB deflated member
    std::string many;    // 200 members, about 256 MiB
    std::string problem; // empty when all is well

    // Failures are recorded in problem instead of thrown, so each benchmark can report them. Every
    // later step runs only while problem is empty, which keeps the first message.
    fixture()
    {
        if (!scratch.problem.empty())
        {
            problem = scratch.problem;
            return;
        }
        std::filesystem::create_directories(folder / "many");

        std::vector<std::uint8_t> data;
        fill_mixed(data, member_size, 1);
        if (!write_bytes((folder / "member.bin").string(), data))
            problem = "cannot write the member";
        // Mixed compressibility: noisy stretches, text, nearly constant blocks, pure noise.
        for (int i = 0; (i < 200) && problem.empty(); ++i)
        {
            // Sizes cycle through seven values, from 1 MiB (i % 7 == 0) to 1 MiB + 576 KiB (i % 7
            // == 6). The brief run divides them by 16, giving 64 KiB to 100 KiB.
            std::size_t const size =
                ((std::size_t(1) << 20) + std::size_t(i % 7) * (96 << 10)) >> (zelk::bench::smoke_run() ? 4 : 0);
            switch (i % 4)
            {
            case 0:
            case 1:
                fill_mixed(data, size, std::uint32_t(i + 2));
                break;
            case 2:
                data.assign(size, std::uint8_t(i));
                // Breaks the constant run at every 4099th byte with the low byte of its index, so
                // j = 4099 stores 3.
                for (std::size_t j = 0; j < size; j += 4099)
                    data[j] = std::uint8_t(j);
                break;
            default:
                fill_mixed(data, size, std::uint32_t(i + 2));
                // The added term depends on the position: j * 7 repeats every 256 bytes and j >> 9
                // moves it on by one every 512, so a run of equal bytes does not stay a run.
                for (std::size_t j = 0; j < size; ++j)
                    data[j] = std::uint8_t(data[j] * 131 + j * 7 + (j >> 9));
                break;
            }
            if (!write_bytes((folder / "many" / ("m" + std::to_string(i) + ".bin")).string(), data))
                problem = "cannot write the members";
        }
        single = (folder / "single.zip").string();
        many = (folder / "many.zip").string();
        if (problem.empty() &&
            (run_program({"zip", "-q", "-9", "-j", single, (folder / "member.bin").string()}, true) != 0))
            problem = "zip failed (is Info-ZIP zip installed?)";
        // With -j the members are stored without their folder; the names m0.bin to m199.bin are
        // distinct, so none collide.
        if (problem.empty() &&
            (run_program({"zip", "-q", "-9", "-j", "-r", many, (folder / "many").string()}, true) != 0))
            problem = "zip failed (is Info-ZIP zip installed?)";
    }
};

// The static is built on the first call, so that cost falls in a benchmark's setup, before its
// timed loop. A failed build is kept too and is not retried.
fixture const &archives()
{
    static fixture const f;
    return f;
}

// Where the single member's compressed bytes lie in its archive.
struct member_location
{
    std::uint64_t offset = 0;
    // Zero means the member was not found; both zlib benchmarks test for it.
    std::uint64_t size = 0;
};

// Reads the fixed 30-byte local header at the very start of the file, where the only member
// begins. It relies on the compressed size being stored in that header. If the file cannot be
// opened or is too short, the result keeps its zero size.
member_location locate_single()
{
    std::vector<std::uint8_t> header(30);
    member_location where;
    std::FILE *const file = std::fopen(archives().single.c_str(), "rb");
    if (!file)
        return where;
    if (std::fread(header.data(), 1, header.size(), file) == header.size())
    {
        // Reads a 16-bit little-endian field: bytes 0x34 0x12 give 0x1234. The data follows the
        // name and the extra field, whose lengths are at 26 and 28; the 10 letters of "member.bin"
        // and an extra field of 28 bytes would give offset 30 + 10 + 28 = 68.
        auto const word = [&](std::size_t at) { return unsigned(header[at] | (header[at + 1] << 8)); };
        where.offset = 30 + word(26) + word(28);
        where.size = word(18) | (std::uint64_t(word(20)) << 16);
    }
    std::fclose(file);
    return where;
}

void BM_zip_decompress(benchmark::State &state)
{
    if (!archives().problem.empty())
    {
        state.SkipWithError(archives().problem.c_str());
        return;
    }
    util::archive_file::ptr archive;
    // open_zip() returns an error, true on failure. first_file() returns an index, negative when
    // there is no member, so 0 is the expected answer here.
    if (util::archive_file::open_zip(archives().single, archive) || (archive->first_file() != 0))
    {
        state.SkipWithError("cannot open the archive");
        return;
    }
    // Allocated once, outside the loop, so the timing covers decompression into memory that is
    // already there.
    std::vector<std::uint8_t> buffer(archive->current_uncompressed_length());
    for (auto _ : state)
    {
        if (archive->decompress(buffer.data(), buffer.size()))
        {
            state.SkipWithError("decompression failed");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(buffer.size()));
}
BENCHMARK(BM_zip_decompress)->Unit(benchmark::kMillisecond);

// Raw inflate of the same bytes, read with pread in 16 KiB chunks, into one block, no CRC.
void BM_inflate_pread(benchmark::State &state)
{
    if (!archives().problem.empty())
    {
        state.SkipWithError(archives().problem.c_str());
        return;
    }
    member_location const where = locate_single();
    int const fd = ::open(archives().single.c_str(), O_RDONLY);
    if ((fd < 0) || !where.size)
    {
        state.SkipWithError("cannot read the archive");
        return;
    }
    std::vector<std::uint8_t> output(member_size);
    std::vector<std::uint8_t> input(chunk_size);
    for (auto _ : state)
    {
        // Zeroed so that zlib uses its default allocators and starts with no input.
        z_stream stream{};
        // Negative window bits select raw deflate data, without zlib header or checksum, which is
        // how a zip member is stored.
        inflateInit2(&stream, -MAX_WBITS);
        stream.next_out = output.data();
        stream.avail_out = uInt(output.size());
        std::uint64_t offset = where.offset;
        std::uint64_t left = where.size;
        int zerr = Z_OK;
        while ((zerr == Z_OK) && left)
        {
            auto const piece = std::size_t(std::min<std::uint64_t>(left, chunk_size));
            // pread takes an explicit offset, so no iteration has to rewind the descriptor. It may
            // return fewer bytes than asked, hence the advance by got and not by piece.
            ssize_t const got = ::pread(fd, input.data(), piece, off_t(offset));
            if (got <= 0)
                break;
            offset += std::uint64_t(got);
            left -= std::uint64_t(got);
            // Replacing the input each time is correct only because inflate has used up the
            // previous piece: the output block has room for the whole member, so it never stops
            // for lack of space.
            stream.next_in = input.data();
            stream.avail_in = uInt(got);
            zerr = inflate(&stream, Z_NO_FLUSH);
        }
        inflateEnd(&stream);
        // Also catches a failed or early-ended read, which leaves the loop with zerr still Z_OK. A
        // stream that ends before filling the output counts as a failure too.
        if ((zerr != Z_STREAM_END) || stream.avail_out)
        {
            // Leaves the loop with break, not return, so that the descriptor is still closed
            // below.
            state.SkipWithError("inflate failed");
            break;
        }
        benchmark::DoNotOptimize(output.data());
    }
    ::close(fd);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(member_size));
}
BENCHMARK(BM_inflate_pread)->Unit(benchmark::kMillisecond);

// The same compressed bytes inflated in one call from memory.
void BM_inflate_in_memory(benchmark::State &state)
{
    if (!archives().problem.empty())
    {
        state.SkipWithError(archives().problem.c_str());
        return;
    }
    member_location const where = locate_single();
    std::vector<std::uint8_t> input(where.size);
    std::FILE *const file = std::fopen(archives().single.c_str(), "rb");
    // The checks run left to right, so a null file is neither sought nor read.
    bool const ok = file && !::fseeko(file, off_t(where.offset), SEEK_SET) &&
                    (std::fread(input.data(), 1, input.size(), file) == input.size());
    if (file)
        std::fclose(file);
    if (!ok || input.empty())
    {
        state.SkipWithError("cannot read the archive");
        return;
    }
    std::vector<std::uint8_t> output(member_size);
    for (auto _ : state)
    {
        z_stream stream{};
        inflateInit2(&stream, -MAX_WBITS);
        stream.next_in = input.data();
        stream.avail_in = uInt(input.size());
        stream.next_out = output.data();
        stream.avail_out = uInt(output.size());
        // Z_FINISH fits because all the input and room for all the output are supplied at once;
        // any result but Z_STREAM_END is then a failure.
        int const zerr = inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
        if (zerr != Z_STREAM_END)
        {
            state.SkipWithError("inflate failed");
            break;
        }
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(member_size));
}
BENCHMARK(BM_inflate_in_memory)->Unit(benchmark::kMillisecond);

// Every member of the 200-member archive, opened afresh and written to /dev/null.
void BM_zip_extract_all(benchmark::State &state)
{
    if (!archives().problem.empty())
    {
        state.SkipWithError(archives().problem.c_str());
        return;
    }
    std::FILE *const sink = std::fopen("/dev/null", "wb");
    std::vector<std::uint8_t> buffer;
    std::uint64_t bytes = 0;
    for (auto _ : state)
    {
        // The timed part covers clearing the cache, opening, extracting, releasing the archive and
        // flushing, to be comparable with a whole run of the tool.
        auto const start = std::chrono::steady_clock::now();
        util::archive_file::cache_clear();
        util::archive_file::ptr archive;
        if (util::archive_file::open_zip(archives().many, archive))
        {
            state.SkipWithError("cannot open the archive");
            break;
        }
        bool failed = false;
        // A negative index ends the walk, and so does the first failure.
        for (int found = archive->first_file(); !failed && (found >= 0); found = archive->next_file())
        {
            if (archive->current_is_directory())
                continue;
            auto const size = std::size_t(archive->current_uncompressed_length());
            // The buffer only grows and is kept between iterations, so later rounds do not pay for
            // allocating it again.
            if (buffer.size() < size)
                buffer.resize(size);
            // Passes the member's own size, since the buffer may be larger from an earlier member.
            // Nothing is written if decompression fails.
            failed = archive->decompress(buffer.data(), size) || (std::fwrite(buffer.data(), 1, size, sink) != size);
            bytes += size;
        }
        archive.reset();
        // Pushes out what stdio still holds, so that the cost of those writes falls inside the
        // measured time.
        std::fflush(sink);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (failed)
        {
            state.SkipWithError("extraction failed");
            break;
        }
    }
    std::fclose(sink);
    // Summed member by member because the sizes differ; the total already spans all iterations.
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(BM_zip_extract_all)->UseManualTime()->Unit(benchmark::kMillisecond);

// Info-ZIP's unzip doing the same, from spawn to exit.
void BM_unzip_tool(benchmark::State &state)
{
    if (!archives().problem.empty())
    {
        state.SkipWithError(archives().problem.c_str());
        return;
    }
    for (auto _ : state)
    {
        auto const start = std::chrono::steady_clock::now();
        // The -p option sends the members' contents to standard output, so no files are created.
        int const status = run_program({"unzip", "-p", archives().many}, true);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (status != 0)
        {
            state.SkipWithError("unzip failed (is Info-ZIP unzip installed?)");
            break;
        }
    }
}
BENCHMARK(BM_unzip_tool)->UseManualTime()->Unit(benchmark::kMillisecond);

// Throughput targets as time ratios: at least 0.9x the chunked raw inflate; at most 1.2x unzip.
ZELK_BENCH_RATIO("BM_zip_decompress", "BM_inflate_pread", 1.0 / 0.9);
// No time ratio can exceed infinity, so this pair is compared without a limit.
ZELK_BENCH_RATIO("BM_zip_decompress", "BM_inflate_in_memory", std::numeric_limits<double>::infinity());
// The library appends "/manual_time" to the names of cases that use UseManualTime(), so the suffix
// is needed to match them.
ZELK_BENCH_RATIO("BM_zip_extract_all/manual_time", "BM_unzip_tool/manual_time", 1.2);

} // namespace
