// The ROM loader on a 128 MiB set: eight loose files of 16 MiB, six loaded plain and two
// word-swapped, each read, checked by CRC-32 and SHA-1 and put in order, against sha1sum and
// crc32 reading the same files.
#include "bench/support/benchfiles.h"
#include "bench/support/benchsupport.h"

#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/romload.h"

#include "tests/support/romsystems.h"
#include "tests/support/testmachine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using zelk::bench::median_seconds;
using zelk::bench::run_program;

constexpr int file_count = 8;
constexpr std::size_t file_size = 16 << 20;

struct fixture
{
    zelk::bench::scratch_folder scratch{"zelk-romload-bench"};
    std::string rompath;
    std::vector<std::string> files;
    std::vector<std::string> tags, names, hashes;
    std::vector<tiny_rom_entry> rows;
    std::string problem;

    fixture()
    {
        if (!scratch.problem.empty())
        {
            problem = scratch.problem;
            return;
        }
        rompath = (scratch.path / "roms").string();
        std::filesystem::create_directories(scratch.path / "roms" / "tparent");
        tags.resize(file_count);
        names.resize(file_count);
        hashes.resize(file_count);
        for (int i = 0; i < file_count && problem.empty(); ++i)
        {
            tags[i] = "r" + std::to_string(i);
            names[i] = "f" + std::to_string(i) + ".bin";
            std::string const path = (scratch.path / "roms" / "tparent" / names[i]).string();
            files.push_back(path);
            if (!zelk::bench::write_bytes(path, zelk::bench::mixed_data(file_size, std::uint32_t(i + 1))))
                problem = "cannot write the set";
            // The definition's hashes come from the outside tools.
            std::string const sha1 = zelk::bench::first_output_line("sha1sum '" + path + "'").substr(0, 40);
            std::string const crc = zelk::bench::first_output_line("crc32 '" + path + "'").substr(0, 8);
            if (sha1.size() != 40 || crc.size() != 8)
                problem = "sha1sum or crc32 (libarchive-zip-perl) is missing";
            hashes[i] = "R" + crc + "S" + sha1;
        }
        for (int i = 0; i < file_count; ++i)
        {
            rows.push_back(rom_region(tags[i].c_str(), file_size));
            rows.push_back(rom_load(names[i].c_str(), 0, file_size, hashes[i].c_str(), i >= 6 ? 0x140 : 0));
        }
        rows.push_back(rom_end());
    }
};

fixture const &set()
{
    static fixture const f;
    return f;
}

bool load_set()
{
    zelk::test::rom_override_scope const scope(set().rows.data());
    zelk::test::test_machine m(driver_tparent,
                               [](emu_options &options) { options.set_value("rompath", set().rompath, 151); });
    return m.machine().rom_load().warning_count() == 0;
}

void BM_rom_set_load(benchmark::State &state)
{
    if (!set().problem.empty())
    {
        state.SkipWithError(set().problem.c_str());
        return;
    }
    // Warm: the page cache holds the set before timing starts.
    if (!load_set())
    {
        state.SkipWithError("the set loaded with warnings");
        return;
    }
    for (auto _ : state)
    {
        bool ok = true;
        state.SetIterationTime(median_seconds([&ok] { ok = load_set() && ok; }));
        if (!ok)
        {
            state.SkipWithError("the set loaded with warnings");
            break;
        }
    }
}
BENCHMARK(BM_rom_set_load)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// sha1sum, then crc32, over the same files, from spawn to exit.
void BM_sha1sum_crc32(benchmark::State &state)
{
    if (!set().problem.empty())
    {
        state.SkipWithError(set().problem.c_str());
        return;
    }
    std::vector<std::string> sha1{"sha1sum"}, crc{"crc32"};
    sha1.insert(sha1.end(), set().files.begin(), set().files.end());
    crc.insert(crc.end(), set().files.begin(), set().files.end());
    run_program(sha1, true);
    for (auto _ : state)
    {
        int status = 0;
        state.SetIterationTime(median_seconds([&] { status |= run_program(sha1, true) | run_program(crc, true); }));
        if (status != 0)
        {
            state.SkipWithError("sha1sum or crc32 failed");
            break;
        }
    }
}
BENCHMARK(BM_sha1sum_crc32)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// Each side's time is the median of five runs, with the page cache warmed for both.
ZELK_BENCH_RATIO("BM_rom_set_load/iterations:1/manual_time", "BM_sha1sum_crc32/iterations:1/manual_time", 1.5);
