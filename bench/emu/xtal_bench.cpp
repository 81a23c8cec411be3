#include "bench/support/benchsupport.h"
#include "emu/xtal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{

using sequence = std::vector<double> (*)();

// No value comes twice in a row, so the one-entry cache never answers and every call searches.

// A configuration with two crystals checked over and over (the validity checker going through
// a family of systems on one board).
std::vector<double> alternating()
{
    return {12'800'000, 16'384'000};
}

// Known crystals drawn at random, a run too long for the branch predictor to learn.
std::vector<double> scattered()
{
    std::vector<double> out;
    std::uint32_t state = 12345;
    std::size_t const count = XTAL::known_xtals.size();
    while (out.size() < 65536)
    {
        state = state * 1664525u + 1013904223u;
        double const value = XTAL::known_xtals[(std::uint64_t(state) * count) >> 32];
        if (out.empty() || out.back() != value)
            out.push_back(value);
    }
    return out;
}

void BM_xtal_validate(benchmark::State &state, sequence make)
{
    std::vector<double> const values = make();
    std::size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(XTAL::validate(values[next]));
        next = next + 1 == values.size() ? 0 : next + 1;
    }
}
BENCHMARK_CAPTURE(BM_xtal_validate, alternating, &alternating);
BENCHMARK_CAPTURE(BM_xtal_validate, scattered, &scattered);

void BM_binary_search(benchmark::State &state, sequence make)
{
    std::vector<double> const values = make();
    auto const &table = XTAL::known_xtals;
    std::size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(std::binary_search(table.begin(), table.end(), values[next]));
        next = next + 1 == values.size() ? 0 : next + 1;
    }
}
BENCHMARK_CAPTURE(BM_binary_search, alternating, &alternating);
BENCHMARK_CAPTURE(BM_binary_search, scattered, &scattered);

} // namespace

ZELK_BENCH_RATIO("BM_xtal_validate/alternating", "BM_binary_search/alternating", 2.0);
ZELK_BENCH_RATIO("BM_xtal_validate/scattered", "BM_binary_search/scattered", 2.0);
