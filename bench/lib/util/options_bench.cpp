#include "bench/support/benchsupport.h"
#include "lib/util/options.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{

constexpr int g_count = 400;

// Names shaped like real option names: a few words joined by "_", of varied lengths.
std::vector<std::string> const g_names = []
{
    static char const *const words[] = {"video", "sound", "input", "path", "directory", "window", "filter", "rate"};
    std::vector<std::string> names;
    for (int i = 0; i < g_count; ++i)
        names.push_back(std::string(words[i % 8]) + "_" + words[(i / 8) % 8] + "_" + std::to_string(i));
    return names;
}();

core_options make_options()
{
    core_options opts;
    for (int i = 0; i < g_count; ++i)
        opts.add_entry({g_names[i]}, "description", core_options::option_type::STRING, std::to_string(i));
    return opts;
}

} // namespace

static void BM_core_options_value(benchmark::State &state)
{
    core_options const opts = make_options();
    for (auto _ : state)
        for (auto const &name : g_names)
            benchmark::DoNotOptimize(opts.value(name));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * g_count);
}
BENCHMARK(BM_core_options_value);

static void BM_unordered_map_find(benchmark::State &state)
{
    // The keys view a copy of the names, as the option set's keys view the names its entries
    // hold: each probe compares the name looked up with bytes stored elsewhere.
    std::vector<std::string> const keys(g_names);
    std::vector<std::string> values;
    for (int i = 0; i < g_count; ++i)
        values.push_back(std::to_string(i));
    std::unordered_map<std::string_view, char const *> map;
    for (int i = 0; i < g_count; ++i)
        map.emplace(keys[i], values[i].c_str());
    for (auto _ : state)
        for (auto const &name : g_names)
        {
            auto const found = map.find(name);
            benchmark::DoNotOptimize(found == map.end() ? nullptr : found->second);
        }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * g_count);
}
BENCHMARK(BM_unordered_map_find);

ZELK_BENCH_RATIO("BM_core_options_value", "BM_unordered_map_find", 1.5);
