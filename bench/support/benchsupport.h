// Benchmark pairs: a case and its reference run in one process; after the run one line per
// pair gives the ratio of their times against its target. Ratios are reported, never enforced.
#ifndef ZELK_BENCH_SUPPORT_BENCHSUPPORT_H
#define ZELK_BENCH_SUPPORT_BENCHSUPPORT_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace zelk::bench
{

// True in the brief run among the release tests (bench_smoke.py), which asks only for a run free
// of crashes and errors: fixtures made by outside tools may be small, pinned times short.
inline bool smoke_run() noexcept
{
    static bool const smoke = std::getenv("ZELK_BENCH_SMOKE") != nullptr;
    return smoke;
}

struct ratio_registration
{
    // case_name and reference are full benchmark run names, arguments included ("BM_read/65536").
    // A target of 0 reports the ratio without one.
    ratio_registration(std::string case_name, std::string reference, double target);
};

// Times one call of body alone, for manual-time cases whose set-up between calls stays outside.
template <class Body> double timed(Body &&body)
{
    auto const start = std::chrono::steady_clock::now();
    body();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace zelk::bench

#define ZELK_BENCH_CONCAT_(a, b) a##b
#define ZELK_BENCH_CONCAT(a, b) ZELK_BENCH_CONCAT_(a, b)
#define ZELK_BENCH_RATIO(case_name, reference, target)                                                                 \
    static ::zelk::bench::ratio_registration ZELK_BENCH_CONCAT(zelk_bench_ratio_, __COUNTER__)(case_name, reference,   \
                                                                                               target)

#endif
