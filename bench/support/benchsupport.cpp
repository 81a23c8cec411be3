/*
 * Runs the registered benchmarks and then prints how each case's time compares with its reference.
 * Static registration objects fill the pair list before main starts; the reporter notes times by
 * run name while the library prints its usual table, and main looks both names up afterwards. The
 * ratios do not affect the exit code.
 */
#include "benchsupport.h"

#include <cstdio>
#include <map>
#include <vector>

namespace zelk::bench
{

namespace
{

struct ratio_pair
{
    std::string case_name;
    std::string reference;
    double target;
};

// A function-local static, so the list exists whichever file's registration is constructed first.
std::vector<ratio_pair> &pairs()
{
    static std::vector<ratio_pair> list;
    return list;
}

// Console output as usual, plus the seconds per iteration of every plain run.
class recording_reporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> seconds;
    // With --benchmark_repetitions every repetition shares one name: the median stands for them.
    std::map<std::string, double> medians;

    recording_reporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(std::vector<Run> const &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (Run const &run : runs)
        {
            if (run.error_occurred)
                continue;
            // The adjusted time is per iteration in the run's own unit; 250 us divided by 1e6
            // gives 0.00025 s, so pairs with different units still compare.
            double const time = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Iteration)
                seconds[run.benchmark_name()] = time;
            else if (run.aggregate_name == "median")
                medians[run.run_name.str()] = time;
        }
    }
};

} // namespace

ratio_registration::ratio_registration(std::string case_name, std::string reference, double target)
{
    pairs().push_back({std::move(case_name), std::move(reference), target});
}

} // namespace zelk::bench

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    zelk::bench::recording_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Repetitions overwrite one another in seconds, leaving the last; the median takes its place.
    for (auto const &[name, time] : reporter.medians)
        reporter.seconds[name] = time;
    for (auto const &pair : zelk::bench::pairs())
    {
        auto const c = reporter.seconds.find(pair.case_name);
        auto const r = reporter.seconds.find(pair.reference);
        // a target of 0 reports the ratio alone
        char target[48] = "";
        if (pair.target > 0.0)
            std::snprintf(target, sizeof(target), " (target <= %g)", pair.target);
        // The end() checks come first because r->second may be read only for a found entry; the
        // last test keeps out a division by zero.
        if (c == reporter.seconds.end() || r == reporter.seconds.end() || r->second <= 0.0)
            std::printf("ratio %s / %s = not measured%s\n", pair.case_name.c_str(), pair.reference.c_str(), target);
        else
            std::printf("ratio %s / %s = %.3f%s\n", pair.case_name.c_str(), pair.reference.c_str(),
                        c->second / r->second, target);
    }
    return 0;
}
