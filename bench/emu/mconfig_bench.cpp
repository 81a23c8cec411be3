// Building and destroying configurations, and finding a child by its base tag.
#include "emu/device.h"
#include "emu/drivers/empty/empty.h"
#include "emu/mconfig.h"

#include "bench/support/benchsupport.h"
#include "tests/support/testdevice.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{

// Times two things: looking up a child device by name, with a hash map of the same names as its
// reference, and constructing plus destroying whole configurations. Both lookup cases take their
// names from child_names and step through them in the same order, so they differ only in the
// search itself. The build cases create the configuration inside the loop, which puts its
// destruction in the measured time as well.
std::vector<std::string> child_names(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("device" + std::to_string(i));
    return names;
}

// A plain child name goes through the child index alone.
void BM_subdevice_child(benchmark::State &state)
{
    zelk::test::test_config config(zelk::test::TEST_DEVICE);
    // The strings are made before the loop, so formatting them is not timed.
    auto const names = child_names(int(state.range(0)));
    for (auto const &name : names)
        config.add(name.c_str(), zelk::test::TEST_DEVICE, 0);
    device_t &root = config.root_device();
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(root.subdevice(names[i]));
        // Wrapping by comparison avoids a division per iteration, and the reference uses the same
        // step, so its cost falls on both sides.
        i = (i + 1 == names.size()) ? 0 : (i + 1);
    }
}
BENCHMARK(BM_subdevice_child)->Arg(200);

void BM_unordered_map_find(benchmark::State &state)
{
    auto const names = child_names(int(state.range(0)));
    // Sized once and never grown, because the index holds pointers to its elements. The index keys
    // are likewise views into names, which must stay unchanged while the index is used.
    std::vector<int> devices(names.size());
    std::unordered_map<std::string_view, int *> index;
    for (std::size_t n = 0; n < names.size(); ++n)
        index.emplace(names[n], &devices[n]);
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(index.find(names[i]));
        i = (i + 1 == names.size()) ? 0 : (i + 1);
    }
}
BENCHMARK(BM_unordered_map_find)->Arg(200);

// The part after the slash is the Arg value that the benchmark library appends to the name, so
// changing Arg means changing these strings too.
ZELK_BENCH_RATIO("BM_subdevice_child/200", "BM_unordered_map_find/200", 1.5);

// 200 devices in two levels: 20 parents of 9 children each, built and torn down.
void BM_build_200_device_configuration(benchmark::State &state)
{
    // 20 parents plus 20 * 9 children make 200 devices, not counting the root.
    auto const names = child_names(20);
    for (auto _ : state)
    {
        zelk::test::test_config config(zelk::test::TEST_DEVICE);
        for (auto const &name : names)
        {
            // Each child asks for 1/2 of its parent's clock, here 500,000, so building also covers
            // deriving clocks.
            device_t &parent = config.add(name.c_str(), zelk::test::TEST_DEVICE, 1'000'000);
            for (int child = 0; child < 9; ++child)
                config.add(("child" + std::to_string(child)).c_str(), zelk::test::TEST_DEVICE, DERIVED_CLOCK(1, 2),
                           &parent);
        }
        benchmark::DoNotOptimize(config.root_device().subdevices().count());
    }
}
BENCHMARK(BM_build_200_device_configuration);

void BM_build_empty_driver_configuration(benchmark::State &state)
{
    // Built once outside the loop, so setting up the options is not part of the measurement.
    emu_options options;
    for (auto _ : state)
    {
        machine_config config(driver____empty, options);
        benchmark::DoNotOptimize(config.root_device().subdevices().first());
    }
}
BENCHMARK(BM_build_empty_driver_configuration);

} // namespace
