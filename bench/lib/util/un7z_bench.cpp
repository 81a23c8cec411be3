/*
 * Times the library's 7z reader against the 7-Zip command-line programs on archives made at run
 * time. Two lazily built fixtures write generated members into scratch folders and pack them; a
 * failure is kept as text in `problem`, and the benchmarks report it and skip. The library side
 * opens, decompresses and closes within the measured time, while the other side runs a whole
 * process. Both report wall-clock time by hand for each iteration, which the manual-time
 * registrations and the names in the ratio lines depend on.
 */
#include "bench/support/benchfiles.h"
#include "bench/support/benchsupport.h"
#include "lib/util/un7z.h"
#include "lib/util/unzip.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using zelk::bench::mixed_data;
using zelk::bench::run_program;
using zelk::bench::write_bytes;

// The archives, made once per run with 7z a in a folder removed at exit: 64 MiB in sixteen files
// as one solid block (LZMA2, and LZMA for the LzmaDec path), and 1,000 files of 16 KiB, each
// in a block of its own (a sixteenth of the solid block in the brief run).
struct fixture
{
    // Declared before `folder`, which refers to its path: members are initialised in the order of
    // their declaration.
    zelk::bench::scratch_folder scratch{"zelk-un7z-bench"};
    std::filesystem::path const &folder = scratch.path;
    std::string solid_lzma2;
    std::string solid_lzma;
    std::string many;
    // The steps below run only while this is empty, so the first failure is the one reported and
    // nothing is built on top of it.
    std::string problem; // empty when all is well

    fixture()
    {
        if (!scratch.problem.empty())
        {
            problem = scratch.problem;
            return;
        }
        std::filesystem::create_directories(folder / "solid");
        std::filesystem::create_directories(folder / "many");
        for (int i = 0; (i < 16) && problem.empty(); ++i)
        {
            // Sixteen files of 4 MiB make 64 MiB; the brief run takes 256 KiB each, 4 MiB in all.
            // The last argument differs per file, 1 to 16 here and 100 to 1099 for the small ones.
            if (!write_bytes((folder / "solid" / ("f" + std::to_string(i) + ".bin")).string(),
                             mixed_data(zelk::bench::smoke_run() ? std::size_t(256) << 10 : std::size_t(4) << 20,
                                        std::uint32_t(i + 1))))
                problem = "cannot write the members";
        }
        for (int i = 0; (i < 1000) && problem.empty(); ++i)
        {
            if (!write_bytes((folder / "many" / ("m" + std::to_string(i) + ".bin")).string(),
                             mixed_data(16 << 10, std::uint32_t(i + 100))))
                problem = "cannot write the members";
        }
        // The paths are set before the job list is built, because a job holds a reference to its
        // archive's path and not a copy.
        solid_lzma2 = (folder / "solid_lzma2.7z").string();
        solid_lzma = (folder / "solid_lzma.7z").string();
        many = (folder / "many.7z").string();
        struct job
        {
            std::string const &archive;
            char const *method;
            char const *solid;
            char const *source;
        };
        for (job const &j : {job{solid_lzma2, "-m0=LZMA2", "-ms=on", "solid"},
                             job{solid_lzma, "-m0=LZMA", "-ms=on", "solid"}, job{many, "-m0=LZMA2", "-ms=off", "many"}})
        {
            std::string const source = (folder / j.source).string();
            // The source folder is passed along for the run, so that "." stands for its contents.
            // -ms=on packs the files into a solid block and -ms=off gives each its own; -mmt=1
            // keeps the packing to one thread.
            if (problem.empty() && (run_program({"7z", "a", "-bd", "-mmt=1", j.method, j.solid, j.archive, "."}, true,
                                                source.c_str()) != 0))
                problem = "7z a failed (is p7zip-full installed?)";
        }
    }
};

// Built on the first call. The benchmarks make that call before their loops, so packing the
// archives is not timed.
fixture const &archives()
{
    static fixture const f;
    return f;
}

// Opens the archive afresh and decompresses every member in archive order.
void extract_all(benchmark::State &state, std::string const &path)
{
    // Has to come before the loop: after a failed setup the paths may be empty or name archives
    // that do not exist.
    if (!archives().problem.empty())
    {
        state.SkipWithError(archives().problem.c_str());
        return;
    }
    std::vector<std::uint8_t> buffer;
    std::uint64_t bytes = 0;
    for (auto _ : state)
    {
        auto const start = std::chrono::steady_clock::now();
        // Empties the cache first, so that an archive kept from earlier cannot stand in for a real
        // open.
        util::archive_file::cache_clear();
        util::archive_file::ptr archive;
        if (util::archive_file::open_7z(path, archive))
        {
            state.SkipWithError("cannot open the archive");
            // SkipWithError does not leave the loop by itself, so each error path has to break or
            // return.
            break;
        }
        bool failed = false;
        for (int found = archive->first_file(); !failed && (found >= 0); found = archive->next_file())
        {
            if (archive->current_is_directory())
                continue;
            auto const size = std::size_t(archive->current_uncompressed_length());
            // The buffer only ever grows, so once the largest member has been seen no further
            // allocation or zero-filling disturbs the timing.
            if (buffer.size() < size)
                buffer.resize(size);
            // An error ends the walk through the members, but it is reported only after the
            // archive has been released and the time set.
            failed = bool(archive->decompress(buffer.data(), size));
            benchmark::DoNotOptimize(buffer.data());
            bytes += size;
        }
        // The archive is let go before the cache is emptied again, and the clock is read after
        // both, so that clean-up counts here as it does for a process that runs to its exit.
        archive.reset();
        util::archive_file::cache_clear();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (failed)
        {
            state.SkipWithError("extraction failed");
            break;
        }
    }
    // Total of uncompressed bytes over the iterations, from which the library derives bytes per
    // second.
    state.SetBytesProcessed(std::int64_t(bytes));
}

// 7-Zip itself, single-threaded, from spawn to exit.
void extract_with_7z(benchmark::State &state, std::string const &path)
{
    if (!archives().problem.empty())
    {
        state.SkipWithError(archives().problem.c_str());
        return;
    }
    for (auto _ : state)
    {
        auto const start = std::chrono::steady_clock::now();
        // -so sends the data to standard output instead of creating files, so writing members to
        // disk is not part of the time.
        int const status = run_program({"7z", "x", "-so", "-mmt=1", path}, true);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (status != 0)
        {
            state.SkipWithError("7z x failed");
            break;
        }
    }
}

// Thin wrappers that bind one archive to one of the two extraction functions, so that each pair
// appears under its own name.
void BM_un7z_solid_lzma2(benchmark::State &state)
{
    extract_all(state, archives().solid_lzma2);
}
void BM_7z_solid_lzma2(benchmark::State &state)
{
    extract_with_7z(state, archives().solid_lzma2);
}
void BM_un7z_solid_lzma(benchmark::State &state)
{
    extract_all(state, archives().solid_lzma);
}
void BM_7z_solid_lzma(benchmark::State &state)
{
    extract_with_7z(state, archives().solid_lzma);
}
void BM_un7z_many_lzma2(benchmark::State &state)
{
    extract_all(state, archives().many);
}
void BM_7z_many_lzma2(benchmark::State &state)
{
    extract_with_7z(state, archives().many);
}

// UseManualTime makes the library use the values given to SetIterationTime. CPU time of this
// process would miss the work done in the spawned 7z, so both sides need wall-clock time. It also
// adds "/manual_time" to the reported name.
BENCHMARK(BM_un7z_solid_lzma2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_7z_solid_lzma2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_un7z_solid_lzma)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_7z_solid_lzma)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_un7z_many_lzma2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_7z_many_lzma2)->UseManualTime()->Unit(benchmark::kMillisecond);

// An archive that the own decoders cannot read: one 2 MiB member packed with PPMd, decoded
// through libarchive. Made once per run with 7zz a in a folder removed at exit.
struct ppmd_fixture
{
    // Same order as in the fixture above: the folder reference needs this member to exist first.
    zelk::bench::scratch_folder scratch{"zelk-un7z-bench"};
    std::filesystem::path const &folder = scratch.path;
    std::string archive;
    std::string problem; // empty when all is well

    ppmd_fixture()
    {
        if (!scratch.problem.empty())
        {
            problem = scratch.problem;
            return;
        }
        std::filesystem::create_directories(folder / "src");
        // 2 << 20 is 2,097,152 bytes. The file is packed under the bare name member.bin, which is
        // the name the benchmarks ask for later.
        if (!write_bytes((folder / "src" / "member.bin").string(), mixed_data(std::size_t(2) << 20, 77)))
            problem = "cannot write the member";
        archive = (folder / "ppmd.7z").string();
        std::string const source = (folder / "src").string();
        if (problem.empty() &&
            (run_program({"7zz", "a", "-bd", "-mmt=1", "-m0=PPMd", archive, "member.bin"}, true, source.c_str()) != 0))
            problem = "7zz a failed (is 7zip installed?)";
    }
};

// Separate from archives(), so a missing 7zz stops only the PPMd benchmarks and leaves the others
// running.
ppmd_fixture const &ppmd_archive()
{
    static ppmd_fixture const f;
    return f;
}

// The member opened afresh and decompressed, as a ROM load asks for it.
void BM_un7z_ppmd_member(benchmark::State &state)
{
    if (!ppmd_archive().problem.empty())
    {
        state.SkipWithError(ppmd_archive().problem.c_str());
        return;
    }
    std::vector<std::uint8_t> buffer;
    std::uint64_t bytes = 0;
    for (auto _ : state)
    {
        auto const start = std::chrono::steady_clock::now();
        util::archive_file::cache_clear();
        util::archive_file::ptr archive;
        // The order matters: search is reached only if the open gave no error. A negative result
        // means the name was not found; otherwise the length and decompress calls below act on the
        // member it found.
        if (util::archive_file::open_7z(ppmd_archive().archive, archive) || (archive->search("member.bin", false) < 0))
        {
            state.SkipWithError("cannot open the archive");
            break;
        }
        auto const size = std::size_t(archive->current_uncompressed_length());
        // The size is the same in each round, so only the first one allocates.
        buffer.resize(size);
        bool const failed = bool(archive->decompress(buffer.data(), size));
        benchmark::DoNotOptimize(buffer.data());
        bytes += size;
        archive.reset();
        util::archive_file::cache_clear();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (failed)
        {
            state.SkipWithError("decompression failed");
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(BM_un7z_ppmd_member)->UseManualTime()->Unit(benchmark::kMillisecond);

// 7-Zip writing the same member to a pipe, single-threaded, from spawn to exit.
void BM_7zz_ppmd_member(benchmark::State &state)
{
    if (!ppmd_archive().problem.empty())
    {
        state.SkipWithError(ppmd_archive().problem.c_str());
        return;
    }
    for (auto _ : state)
    {
        auto const start = std::chrono::steady_clock::now();
        // Names the member, so both sides deliver the same 2 MiB.
        int const status = run_program({"7zz", "x", "-so", "-mmt=1", ppmd_archive().archive, "member.bin"}, true);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (status != 0)
        {
            state.SkipWithError("7zz x failed");
            break;
        }
    }
}
BENCHMARK(BM_7zz_ppmd_member)->UseManualTime()->Unit(benchmark::kMillisecond);

// The "/manual_time" suffix is part of the name once UseManualTime is set; without it these
// strings would not match the reported benchmarks.
ZELK_BENCH_RATIO("BM_un7z_ppmd_member/manual_time", "BM_7zz_ppmd_member/manual_time", 1.5);

ZELK_BENCH_RATIO("BM_un7z_solid_lzma2/manual_time", "BM_7z_solid_lzma2/manual_time", 1.5);
ZELK_BENCH_RATIO("BM_un7z_solid_lzma/manual_time", "BM_7z_solid_lzma/manual_time", 1.5);
ZELK_BENCH_RATIO("BM_un7z_many_lzma2/manual_time", "BM_7z_many_lzma2/manual_time", 1.5);

} // namespace
