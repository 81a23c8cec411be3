// Data and files for benchmarks: ROM-like bytes, mixed-script text, a scratch folder removed at exit, and
// outside programs run from spawn to exit.
#ifndef ZELK_BENCH_SUPPORT_BENCHFILES_H
#define ZELK_BENCH_SUPPORT_BENCHFILES_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zelk::bench
{

// ROM-like data: stretches of text between stretches of noise and runs of one byte, the same
// bytes for the same seed.
void fill_mixed(std::vector<std::uint8_t> &out, std::size_t size, std::uint32_t seed);
std::vector<std::uint8_t> mixed_data(std::size_t size, std::uint32_t seed);

// Mixed-script UTF-8 text (ASCII, Latin with diacritics, Greek, Cyrillic, Arabic, Devanagari,
// CJK, Hangul, astral emoji) repeated to at most `size` bytes, whole lines only.
std::string mixed_script_text(std::size_t size);

bool write_bytes(std::string const &path, std::vector<std::uint8_t> const &data);

// Runs a program found on PATH, from spawn to exit, in `cwd` when given, its standard output
// discarded when `quiet`. Its exit code, or -1 when it could not run or did not exit.
int run_program(std::vector<std::string> const &args, bool quiet, char const *cwd = nullptr);

// The first line a shell command prints (its newline kept), or empty.
std::string first_output_line(std::string const &command);

// The median wall time of five runs of the body, in seconds.
template <typename Body> double median_seconds(Body &&run)
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i)
    {
        auto const start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A folder under /tmp (or parent) made at construction and removed with everything in it at
// destruction. `problem` is set when it could not be made.
struct scratch_folder
{
    std::filesystem::path path;
    std::string problem;

    explicit scratch_folder(char const *prefix, char const *parent = "/tmp");
    ~scratch_folder();
    scratch_folder(scratch_folder const &) = delete;
    scratch_folder &operator=(scratch_folder const &) = delete;
};

// Times one iteration's body for a benchmark run with UseManualTime().
template <typename Body> auto manual_time(benchmark::State &state, Body &&body)
{
    auto const start = std::chrono::steady_clock::now();
    auto result = body();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return result;
}

} // namespace zelk::bench

#endif
