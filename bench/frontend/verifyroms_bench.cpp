// The auditor and the identifier on a 128 MiB set of eight 16 MiB files, every byte read and
// hashed: audited from a loose folder, a stored zip and a deflated zip against sha1sum over the
// loose files, and identified from the folder against rhash computing CRC-32 and SHA-1.
#include "bench/support/benchfiles.h"
#include "bench/support/benchsupport.h"

#include "frontend/audit.h"
#include "frontend/mediaident.h"

#include "emu/drivenum.h"
#include "emu/emuopts.h"
#include "lib/util/unzip.h"

#include "lib/osdcore/osdoutput.h"

#include "tests/support/romsystems.h"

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

// The set, generated from fixed seeds at run time, in three layouts below three rompaths. The
// definition's hashes are what rhash reports of the generated files.
struct fixture
{
    // Declared first, so it is built before the strings below and destroyed after them. Its path
    // is the parent of the three layouts, and its own problem text is checked before anything is
    // written there.
    zelk::bench::scratch_folder scratch{"zelk-verifyroms-bench"};
    std::string loose, stored, deflated;
    std::vector<std::string> files;
    // Parallel to one another: entry i of each belongs to file i.
    std::vector<std::string> tags, names, hashes;
    std::vector<tiny_rom_entry> rows;
    // Empty while the set is usable. Each benchmark tests it first and skips with this text, so a
    // failed setup must leave something here.
    std::string problem;

    fixture()
    {
        if (!scratch.problem.empty())
        {
            problem = scratch.problem;
            return;
        }
        loose = (scratch.path / "loose").string();
        stored = (scratch.path / "stored").string();
        deflated = (scratch.path / "deflated").string();
        std::string const folder = loose + "/tparent";
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(stored);
        std::filesystem::create_directories(deflated);
        // Sized before the loop because the rows below are given c_str() pointers into these
        // strings. Growing a vector later could move its strings, and a short string keeps its
        // characters inside the object, so the pointers would dangle.
        tags.resize(file_count);
        names.resize(file_count);
        hashes.resize(file_count);
        for (int i = 0; i < file_count && problem.empty(); ++i)
        {
            tags[i] = "r" + std::to_string(i);
            names[i] = "f" + std::to_string(i) + ".bin";
            std::string const path = folder + "/" + names[i];
            files.push_back(path);
            // The seeds run from 11 for f0.bin to 18 for f7.bin, so a rerun writes the same set.
            if (!zelk::bench::write_bytes(path, zelk::bench::mixed_data(file_size, std::uint32_t(i + 11))))
                problem = "cannot write the set";
            std::string const hash =
                zelk::bench::first_output_line("rhash --printf 'R%{crc32}S%{sha1}' '" + path + "'");
            // A full answer is 50 characters: R and 8 hex digits of CRC-32, then S and 40 hex
            // digits of SHA-1. Any other length, such as the empty line of an absent tool, counts
            // as a failure.
            if (hash.size() != 42 + 8)
                problem = "rhash is missing";
            hashes[i] = hash;
        }
        // The cd makes the archive entries bare file names, without the scratch path. Level 0
        // stores the bytes as they are and level 6 deflates them; a non-zero status from either
        // command marks the set unusable.
        if (problem.empty() &&
            (run_program({"sh", "-c", "cd '" + folder + "' && zip -q -0 '" + stored + "/tparent.zip' *"}, true) ||
             run_program({"sh", "-c", "cd '" + folder + "' && zip -q -6 '" + deflated + "/tparent.zip' *"}, true)))
            problem = "zip is missing";
        // Runs even after a problem. The vectors already have eight entries, so the indexing holds
        // and unfilled ones are just empty strings.
        for (int i = 0; i < file_count; ++i)
        {
            // Each file gets a region of its own, exactly as long as the file, and is loaded at
            // offset 0.
            rows.push_back(rom_region(tags[i].c_str(), file_size));
            rows.push_back(rom_load(names[i].c_str(), 0, file_size, hashes[i].c_str()));
        }
        rows.push_back(rom_end());
    }
};

// Built on the first call, so whichever benchmark runs first pays for generating the set, outside
// its timed section.
fixture const &set()
{
    static fixture const f;
    return f;
}

// Keeps the identifier's lines off the benchmark's output.
class silence : public osd_output
{
public:
    // Construction pushes the object and destruction pops it, so its scope decides how long output
    // is swallowed.
    silence() { osd_output::push(this); }
    ~silence() override { osd_output::pop(this); }
    void output_callback(osd_output_channel, util::detail::format_argument_pack<std::ostream> const &) override {}
};

// Puts the generated rows in force for the length of the call, then audits tparent along the given
// rompath. False means that the system was not found or that the summary was anything but good.
bool audit(std::string const &rompath)
{
    zelk::test::rom_override_scope const scope(set().rows.data());
    emu_options options;
    options.set_value("rompath", rompath, 151);
    driver_enumerator drivlist(options, "tparent");
    if (!drivlist.next())
        return false;
    media_auditor auditor(drivlist);
    bool const good = auditor.audit_media("R") == media_auditor::SUMMARY_GOOD;
    // Drops archives held open by this audit, so the next run has to open its zip again instead of
    // finding it in the cache.
    util::archive_file::cache_clear();
    return good;
}

bool identify()
{
    // Declared before the identifier, so it is destroyed after it and covers its whole life.
    silence const quiet;
    emu_options options;
    media_identifier ident(options);
    ident.identify(set().loose + "/tparent");
    return ident.total_files() == file_count;
}

// The member pointer picks one of the fixture's three rompath strings, letting one body serve the
// loose, stored and deflated cases.
void BM_verifyroms(benchmark::State &state, std::string const fixture::*layout)
{
    if (!set().problem.empty())
    {
        state.SkipWithError(set().problem.c_str());
        return;
    }
    std::string const &rompath = set().*layout;
    // The only place where a layout that fails its audit is noticed, since the timed runs below
    // discard the result.
    if (!audit(rompath)) // warms the page cache
    {
        state.SkipWithError("the set did not audit as good");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(median_seconds([&] { audit(rompath); }));
}
// Manual time makes the median passed to SetIterationTime the reported figure, and the single
// iteration stops the library from repeating the whole median. Both settings become part of the
// benchmark's name, which the ratio lines at the end must spell out exactly.
BENCHMARK_CAPTURE(BM_verifyroms, loose, &fixture::loose)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_verifyroms, stored_zip, &fixture::stored)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_verifyroms, deflated_zip, &fixture::deflated)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_romident(benchmark::State &state)
{
    if (!set().problem.empty())
    {
        state.SkipWithError(set().problem.c_str());
        return;
    }
    // An untimed first pass that reads the files into the page cache and checks the file count,
    // which the timed calls ignore.
    if (!identify())
    {
        state.SkipWithError("the folder was not identified");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(median_seconds([] { identify(); }));
}
BENCHMARK(BM_romident)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The command is taken by value because the file paths are appended to it. One process then
// handles all eight files, so program start-up is paid once per run.
void BM_reference(benchmark::State &state, std::vector<std::string> command)
{
    if (!set().problem.empty())
    {
        state.SkipWithError(set().problem.c_str());
        return;
    }
    command.insert(command.end(), set().files.begin(), set().files.end());
    run_program(command, true);
    for (auto _ : state)
    {
        int status = 0;
        // Statuses are OR-ed together, so a failure in any one of the median's runs is still
        // visible after the last.
        state.SetIterationTime(median_seconds([&] { status |= run_program(command, true); }));
        if (status != 0)
        {
            state.SkipWithError("the reference tool failed");
            break;
        }
    }
}
BENCHMARK_CAPTURE(BM_reference, sha1sum, std::vector<std::string>{"sha1sum"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_reference, rhash, std::vector<std::string>{"rhash", "--crc32", "--sha1"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

// Each side's time is the median of five runs, with the page cache warmed for both.
ZELK_BENCH_RATIO("BM_verifyroms/loose/iterations:1/manual_time", "BM_reference/sha1sum/iterations:1/manual_time", 1.0);
ZELK_BENCH_RATIO("BM_verifyroms/stored_zip/iterations:1/manual_time", "BM_reference/sha1sum/iterations:1/manual_time",
                 1.0);
// The deflated audit must inflate the data before hashing it, work that sha1sum over the loose
// files does not have.
ZELK_BENCH_RATIO("BM_verifyroms/deflated_zip/iterations:1/manual_time", "BM_reference/sha1sum/iterations:1/manual_time",
                 3.0);
ZELK_BENCH_RATIO("BM_romident/iterations:1/manual_time", "BM_reference/rhash/iterations:1/manual_time", 2.0);
