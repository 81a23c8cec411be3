// The check a user pays before every start of a CV1000 set: every set of the shared source file,
// in quick mode, against building the same configurations and their input ports unchecked.
#include "bench/support/benchsupport.h"

#include "emu/device.h"
#include "emu/drivenum.h"
#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "emu/ioport.h"
#include "emu/mconfig.h"
#include "emu/validity.h"

#include "lib/osdcore/osdoutput.h"

#include <string>
#include <string_view>
#include <vector>

extern game_driver const driver_mushisam;

namespace
{

// Takes every message and keeps none, below both cases alike: a listener that kept them would
// hold memory that changes how the allocator reuses what the configurations free.
class discard_output : public osd_output
{
public:
    discard_output() { osd_output::push(this); }
    ~discard_output() override { osd_output::pop(this); }
    void output_callback(osd_output_channel, util::detail::format_argument_pack<std::ostream> const &) override {}
};

void BM_quick_check_cv1k(benchmark::State &state)
{
    discard_output const below;
    emu_options options;
    validity_checker checker(options, true);
    checker.set_verbose(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(checker.check_shared_source(driver_mushisam));
}
BENCHMARK(BM_quick_check_cv1k)->Unit(benchmark::kMillisecond);

void BM_build_cv1k_configurations(benchmark::State &state)
{
    discard_output const below;
    std::vector<game_driver const *> sets;
    std::string_view const source = driver_mushisam.type.source();
    for (std::size_t i = 0; i < driver_list::total(); ++i)
        if (std::string_view(driver_list::driver(i).type.source()) == source)
            sets.push_back(&driver_list::driver(i));
    emu_options options;
    for (auto _ : state)
    {
        for (game_driver const *set : sets)
        {
            machine_config config(*set, options);
            ioport_list ports;
            std::string errors;
            for (device_t &device : device_enumerator(config.root_device()))
                ports.append(device, errors);
            benchmark::DoNotOptimize(ports.size());
        }
    }
    state.counters["sets"] = double(sets.size());
}
BENCHMARK(BM_build_cv1k_configurations)->Unit(benchmark::kMillisecond);

ZELK_BENCH_RATIO("BM_quick_check_cv1k", "BM_build_cv1k_configurations", 1.5);

} // namespace
