#include "bench/support/benchfiles.h"
#include "bench/support/benchsupport.h"
#include "emu/filecase.h"
#include "emu/fileio.h"
#include "lib/util/hashing.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{

using zelk::bench::fill_mixed;
using zelk::bench::run_program;
using zelk::bench::write_bytes;

constexpr int member_count = 1000;
constexpr std::size_t member_size = 16384;

struct member
{
    std::string name;
    std::uint32_t crc;
};

// A ROM folder holding game.zip: 1,000 members of 16 KiB, deflated with zip -9. Made once per
// run in a folder removed at exit.
struct fixture
{
    zelk::bench::scratch_folder scratch{"zelk-fileio-bench"};
    std::filesystem::path const &folder = scratch.path;
    std::string rompath;
    std::string zip;
    std::vector<member> members; // in archive order
    std::string problem;         // empty when all is well

    fixture()
    {
        if (!scratch.problem.empty())
        {
            problem = scratch.problem;
            return;
        }
        std::filesystem::create_directories(folder / "src");
        std::filesystem::create_directories(folder / "roms");
        rompath = (folder / "roms").string();
        zip = (folder / "roms" / "game.zip").string();

        std::vector<std::string> args = {"zip", "-q", "-9", "-X", zip};
        std::vector<std::uint8_t> data;
        for (int i = 0; (i < member_count) && problem.empty(); ++i)
        {
            char file[32];
            std::snprintf(file, sizeof(file), "m%04d.bin", i);
            fill_mixed(data, member_size, std::uint32_t(i + 1));
            util::crc32_creator crc;
            crc.append(data.data(), std::uint32_t(data.size()));
            members.push_back({file, crc.finish()});
            args.push_back(file);
            if (!write_bytes((folder / "src" / file).string(), data))
                problem = "cannot write the members";
        }
        std::string const src = (folder / "src").string();
        if (problem.empty() && (run_program(args, true, src.c_str()) != 0))
            problem = "zip failed (is Info-ZIP zip installed?)";
    }
};

fixture const &roms()
{
    static fixture const f;
    return f;
}

// The ROM loader's pattern: each member by name and CRC along the ROM path and the set folders,
// read whole.
bool load_every_member(std::vector<std::uint8_t> &buffer, std::uint64_t &bytes)
{
    for (member const &m : roms().members)
    {
        emu_file file(roms().rompath, "game;parent", OPEN_FLAG_READ);
        file.set_mediapath_depth(1);
        if (file.open(m.name, m.crc))
            return false;
        auto const size = std::uint32_t(file.size());
        if (buffer.size() < size)
            buffer.resize(size);
        if (file.read(buffer.data(), size) != size)
            return false;
        benchmark::DoNotOptimize(buffer.data());
        bytes += size;
    }
    return true;
}

void BM_emu_file_zip_set(benchmark::State &state)
{
    if (!roms().problem.empty())
    {
        state.SkipWithError(roms().problem.c_str());
        return;
    }
    std::vector<std::uint8_t> buffer;
    std::uint64_t bytes = 0;
    // Warm: the archive is in the cache of closed archives before timing starts.
    util::archive_file::cache_clear();
    if (!load_every_member(buffer, bytes))
    {
        state.SkipWithError("a member did not load");
        return;
    }
    bytes = 0;
    for (auto _ : state)
    {
        auto const start = std::chrono::steady_clock::now();
        bool const ok = load_every_member(buffer, bytes);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!ok)
        {
            state.SkipWithError("a member did not load");
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(BM_emu_file_zip_set)->UseManualTime()->Unit(benchmark::kMillisecond);

// Info-ZIP's unzip extracting the whole archive to a pipe, from spawn to exit.
void BM_unzip_set(benchmark::State &state)
{
    if (!roms().problem.empty())
    {
        state.SkipWithError(roms().problem.c_str());
        return;
    }
    for (auto _ : state)
    {
        auto const start = std::chrono::steady_clock::now();
        int const status = run_program({"unzip", "-p", roms().zip}, true);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (status != 0)
        {
            state.SkipWithError("unzip failed (is Info-ZIP unzip installed?)");
            break;
        }
    }
}
BENCHMARK(BM_unzip_set)->UseManualTime()->Unit(benchmark::kMillisecond);

// A ROM folder holding game.7z: 64 MiB in sixteen members as one solid LZMA2 block, made with
// 7z a -mmt=1. The members are listed in archive order with their CRCs.
struct solid_fixture
{
    zelk::bench::scratch_folder scratch{"zelk-fileio-bench"};
    std::filesystem::path const &folder = scratch.path;
    std::string rompath;
    std::string archive;
    std::vector<member> members;
    std::string problem;

    solid_fixture()
    {
        if (!scratch.problem.empty())
        {
            problem = scratch.problem;
            return;
        }
        std::filesystem::create_directories(folder / "src");
        std::filesystem::create_directories(folder / "roms");
        rompath = (folder / "roms").string();
        archive = (folder / "roms" / "game.7z").string();

        std::vector<std::uint8_t> data;
        for (int i = 0; (i < 16) && problem.empty(); ++i)
        {
            fill_mixed(data, std::size_t(4) << 20, std::uint32_t(i + 5000));
            if (!write_bytes((folder / "src" / ("f" + std::to_string(i) + ".bin")).string(), data))
                problem = "cannot write the members";
        }
        std::string const src = (folder / "src").string();
        if (problem.empty() &&
            (run_program({"7z", "a", "-bd", "-mmt=1", "-m0=LZMA2", "-ms=on", archive, "."}, true, src.c_str()) != 0))
            problem = "7z a failed (is p7zip-full installed?)";

        util::archive_file::ptr listing;
        if (problem.empty() && util::archive_file::open_7z(archive, listing))
            problem = "cannot open the archive";
        for (int found = listing ? listing->first_file() : -1; found >= 0; found = listing->next_file())
        {
            if (!listing->current_is_directory())
                members.push_back({listing->current_name(), listing->current_crc()});
        }
        listing.reset();
        util::archive_file::cache_clear();
    }
};

solid_fixture const &solid()
{
    static solid_fixture const f;
    return f;
}

// The ROM loader over a solid set: the block is decoded once, for the first member, and stays
// with the archive in the cache of closed archives for the others.
void BM_emu_file_7z_solid(benchmark::State &state)
{
    if (!solid().problem.empty())
    {
        state.SkipWithError(solid().problem.c_str());
        return;
    }
    std::vector<std::uint8_t> buffer;
    std::uint64_t bytes = 0;
    for (auto _ : state)
    {
        auto const start = std::chrono::steady_clock::now();
        util::archive_file::cache_clear();
        bool ok = true;
        for (member const &m : solid().members)
        {
            emu_file file(solid().rompath, "game;parent", OPEN_FLAG_READ);
            file.set_mediapath_depth(1);
            if (file.open(m.name, m.crc))
            {
                ok = false;
                break;
            }
            auto const size = std::uint32_t(file.size());
            if (buffer.size() < size)
                buffer.resize(size);
            ok = file.read(buffer.data(), size) == size;
            benchmark::DoNotOptimize(buffer.data());
            bytes += size;
        }
        util::archive_file::cache_clear();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!ok)
        {
            state.SkipWithError("a member did not load");
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(BM_emu_file_7z_solid)->UseManualTime()->Unit(benchmark::kMillisecond);

// 7-Zip extracting the whole archive to a pipe on one thread, from spawn to exit.
void BM_7z_solid(benchmark::State &state)
{
    if (!solid().problem.empty())
    {
        state.SkipWithError(solid().problem.c_str());
        return;
    }
    for (auto _ : state)
    {
        auto const start = std::chrono::steady_clock::now();
        int const status = run_program({"7z", "x", "-so", "-mmt=1", solid().archive}, true);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (status != 0)
        {
            state.SkipWithError("7z x failed (is p7zip-full installed?)");
            break;
        }
    }
}
BENCHMARK(BM_7z_solid)->UseManualTime()->Unit(benchmark::kMillisecond);

// Two ROM folders, each holding 5,000 other sets (empty archives) beside one set of twenty 16 KiB
// files: in one the set folder and its files are named as the driver asks ("game", "rom00.bin"),
// in the other in another case ("Game", "ROM00.BIN"). Made once per run in a folder removed at
// exit.
struct case_fixture
{
    static constexpr int other_sets = 5000;
    static constexpr int set_files = 20;

    zelk::bench::scratch_folder scratch{"zelk-fileio-bench"};
    std::filesystem::path const &folder = scratch.path;
    std::string exact_rompath;
    std::string folded_rompath;
    std::vector<member> members; // the names the driver asks for
    std::string problem;

    case_fixture()
    {
        if (!scratch.problem.empty())
        {
            problem = scratch.problem;
            return;
        }
        exact_rompath = (folder / "exact").string();
        folded_rompath = (folder / "folded").string();
        std::filesystem::create_directories(folder / "exact" / "game");
        std::filesystem::create_directories(folder / "folded" / "Game");
        std::vector<std::uint8_t> const empty;
        for (int i = 0; (i < other_sets) && problem.empty(); ++i)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "set%04d.zip", i);
            if (!write_bytes((folder / "exact" / name).string(), empty) ||
                !write_bytes((folder / "folded" / name).string(), empty))
                problem = "cannot write the other sets";
        }
        std::vector<std::uint8_t> data;
        for (int i = 0; (i < set_files) && problem.empty(); ++i)
        {
            char lower[32];
            char upper[32];
            std::snprintf(lower, sizeof(lower), "rom%02d.bin", i);
            std::snprintf(upper, sizeof(upper), "ROM%02d.BIN", i);
            fill_mixed(data, member_size, std::uint32_t(i + 9000));
            util::crc32_creator crc;
            crc.append(data.data(), std::uint32_t(data.size()));
            members.push_back({lower, crc.finish()});
            if (!write_bytes((folder / "exact" / "game" / lower).string(), data) ||
                !write_bytes((folder / "folded" / "Game" / upper).string(), data))
                problem = "cannot write the set";
        }
        // A user's ROM folders are not being written while sets load: like them, these are left
        // alone for a few seconds before timing, so that listings of them may be kept from one
        // load to the next (see filecase.h).
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
};

case_fixture const &case_sets()
{
    static case_fixture const f;
    return f;
}

// One ROM load's look-ups: every file of the set by the driver's name and CRC, read whole, under
// the load's scope of folder listings.
void load_case_set(benchmark::State &state, std::string const &rompath)
{
    if (!case_sets().problem.empty())
    {
        state.SkipWithError(case_sets().problem.c_str());
        return;
    }
    std::vector<std::uint8_t> buffer;
    std::uint64_t bytes = 0;
    for (auto _ : state)
    {
        folder_case_scope const listings;
        for (member const &m : case_sets().members)
        {
            emu_file file(rompath, "game;parent", OPEN_FLAG_READ);
            file.set_mediapath_depth(1);
            if (file.open(m.name, m.crc))
            {
                state.SkipWithError("a file was not found");
                return;
            }
            auto const size = std::uint32_t(file.size());
            if (buffer.size() < size)
                buffer.resize(size);
            if (file.read(buffer.data(), size) != size)
            {
                state.SkipWithError("a file did not read");
                return;
            }
            benchmark::DoNotOptimize(buffer.data());
            bytes += size;
        }
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}

void BM_emu_file_set_folded_case(benchmark::State &state)
{
    load_case_set(state, case_sets().folded_rompath);
}
BENCHMARK(BM_emu_file_set_folded_case)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_emu_file_set_exact_case(benchmark::State &state)
{
    load_case_set(state, case_sets().exact_rompath);
}
BENCHMARK(BM_emu_file_set_exact_case)->UseRealTime()->Unit(benchmark::kMicrosecond);

ZELK_BENCH_RATIO("BM_emu_file_zip_set/manual_time", "BM_unzip_set/manual_time", 1.5);
ZELK_BENCH_RATIO("BM_emu_file_7z_solid/manual_time", "BM_7z_solid/manual_time", 1.5);
ZELK_BENCH_RATIO("BM_emu_file_set_folded_case/real_time", "BM_emu_file_set_exact_case/real_time", 1.5);

} // namespace
