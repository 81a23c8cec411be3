// Spends about four fifths of its time in hot_loop and the rest in cold_loop, which do the same
// arithmetic.
//   profile_probe DEPTH MAX_SECONDS RUN_SECONDS   profiles for RUN_SECONDS, report on stdout
//   profile_probe rounds N                        N rounds without the profiler (for callgrind)
#include "osd/sdl/diagnostics.h"

#include "lib/osdcore/osdoutput.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// One round is 4 * 50,000 + 50,000 = 250,000 iterations, of which hot_loop has 200,000, or 80%.
constexpr unsigned long ROUND_ITERATIONS = 50'000;

class console_output : public osd_output
{
public:
    console_output() { osd_output::push(this); }
    ~console_output() override { osd_output::pop(this); }
    void output_callback(osd_output_channel channel,
                         util::detail::format_argument_pack<std::ostream> const &args) override
    {
        osd_write_console(channel, args, false);
    }
};

} // namespace

// Each step needs the previous seed, and unsigned overflow simply wraps. Being noinline, the loop
// keeps its own symbol for the profiler to find.
extern "C" __attribute__((noinline)) unsigned long hot_loop(unsigned long count, unsigned long seed)
{
    for (unsigned long i = 0; i < count; ++i)
        seed = seed * 6364136223846793005UL + 1442695040888963407UL;
    return seed;
}

extern "C" __attribute__((noinline)) unsigned long cold_loop(unsigned long count, unsigned long seed)
{
    for (unsigned long i = 0; i < count; ++i)
        seed = seed * 6364136223846793005UL + 1442695040888963407UL;
    return seed;
}

// The seed passes from one loop into the other, so neither result is unused.
extern "C" __attribute__((noinline)) unsigned long probe_round(unsigned long seed)
{
    seed = hot_loop(4 * ROUND_ITERATIONS, seed);
    return cold_loop(ROUND_ITERATIONS, seed);
}

int main(int argc, char *argv[])
{
    console_output console;
    unsigned long seed = 1;
    if (argc == 3 && !std::strcmp(argv[1], "rounds"))
    {
        // Text that is not a number reads as 0, which runs no rounds and returns 0.
        for (long round = std::atol(argv[2]); round > 0; --round)
            seed = probe_round(seed);
        return seed == 0 ? 1 : 0;
    }
    if (argc != 4)
        return 2;
    auto *const diagnostics = diagnostics_module::get_instance();
    // The arguments go in the opposite order to the command line. Depth is cut to 8 bits, so 300
    // would become 44.
    diagnostics->start_profiler(std::uint32_t(std::atol(argv[2])), std::uint8_t(std::atoi(argv[1])));
    auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(argv[3]));
    // The clock is read only between rounds, so the last round may run past the end.
    while (std::chrono::steady_clock::now() < end)
        seed = probe_round(seed);
    diagnostics->stop_profiler();
    diagnostics->print_profiler_results();
    // Using the seed in the exit status keeps the loops' work from being optimised away.
    return seed == 0 ? 1 : 0;
}
