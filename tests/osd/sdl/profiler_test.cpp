/*
 * Checks the sampling profiler at three levels: its two ordering functions on hand-made samples, a
 * live profiler inside the test process, and the report printed by a probe program. For the
 * report, the fixture runs the probe as a child process and parse_profile turns its output into
 * groups, kept in printed order, so that index 0 is the first group printed. One test then holds
 * the sampled share of the hot function against the share of instructions that callgrind counts
 * for it. The timing tests give bounds rather than exact figures, except where a full buffer fixes
 * the number of samples.
 */
#include "osd/sdl/profiler.h"

#include "osd/sdl/diagnostics.h"
#include "probesupport.h"
#include "osd/sdl/symbols.h"
#include "tests/support/testsupport.h"

#include "emu/emucore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

using zelk::test::probe_result;
using zelk::test::run_probe;
using zelk::test::split_lines;

namespace
{

TEST(ProfilerOrder, ByAddressThenByFrequency)
{
    using sample = std::uintptr_t[4];
    struct row
    {
        // The first element is read in two ways: compare_address takes it as the number of frames,
        // compare_frequency as how often the function was seen. The addresses follow, innermost
        // first.
        sample a;
        sample b;
        int by_address;
        // On equal counts only the innermost address decides: the first row gives -1 for 0x100
        // against 0x200, while the third gives 0 although the callers differ.
        int by_frequency;
    };
    row const rows[] = {
        {{1, 0x100, 0, 0}, {1, 0x200, 0, 0}, -1, -1},
        {{1, 0x200, 0, 0}, {1, 0x100, 0, 0}, 1, 1},
        // Same innermost function, different callers: separate groups.
        {{2, 0x100, 0x500, 0}, {2, 0x100, 0x400, 0}, 1, 0},
        // The common frames agree: fewer frames first.
        {{1, 0x100, 0, 0}, {3, 0x100, 0x400, 0x900}, -1, 1},
        {{2, 0x100, 0x400, 0}, {2, 0x100, 0x400, 0}, 0, 0},
        // By frequency, a larger count first, whatever the address.
        {{9, 0x900, 0, 0}, {3, 0x100, 0, 0}, 1, -1},
    };
    // Only the sign of a comparison is checked, not its size: 7 becomes 1 and -7 becomes -1.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (row const &r : rows)
    {
        EXPECT_EQ(sign(sampling_profiler::compare_address(r.a, r.b)), r.by_address) << r.a[0] << " " << r.a[1];
        // Swapping the operands must turn the sign round, otherwise a sort could not rely on the
        // order.
        EXPECT_EQ(sign(sampling_profiler::compare_address(r.b, r.a)), -r.by_address);
        EXPECT_EQ(sign(sampling_profiler::compare_frequency(r.a, r.b)), r.by_frequency) << r.a[0] << " " << r.a[1];
    }
}

TEST(ProfilerBuffer, UnobtainableBufferIsAFatalError)
{
    try
    {
        // At 1000 samples a second this asks for about 4.29e12 samples. With 253 addresses of 8
        // bytes each, the addresses alone need about 8.7e15 bytes. The constructor itself has to
        // throw; returning normally reaches the FAIL below.
        sampling_profiler profiler(0xffffffffu, 253);
        FAIL() << "a buffer of 8 PiB was granted";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_STREQ(error.what(), "sampling_profiler::start: Failed to allocate sample buffer");
    }
}

// Being kept out of line gives the sampler a real function to find. Each round depends on the one
// before, and the unsigned arithmetic wraps without undefined behaviour.
extern "C" __attribute__((noinline)) unsigned long profiler_test_spin(unsigned long seed)
{
    for (int i = 0; i < 100000; ++i)
        seed = seed * 6364136223846793005UL + 1442695040888963407UL;
    return seed;
}

TEST(ProfilerSampling, SamplesTheStartingThreadUntilStopped)
{
    sampling_profiler profiler(10, 4);
    EXPECT_EQ(profiler.capacity(), 10000u);
    profiler.start();
    unsigned long seed = 1;
    auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < end)
        seed = profiler_test_spin(seed);
    profiler.stop();
    std::size_t const taken = profiler.sample_count();
    // About 100 samples are due in 100 ms. The low bound leaves room for a loaded machine, the
    // upper one for a loop that overruns slightly. Printing seed also uses the result of the
    // spinning.
    EXPECT_GT(taken, 10u) << seed;
    EXPECT_LE(taken, 110u);
    // Stopped means stopped, and a second stop is harmless.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    profiler.stop();
    // A sampler still running would have added about 20 samples during the sleep.
    EXPECT_EQ(profiler.sample_count(), taken);
}

TEST(ProfilerSampling, ZeroSecondsRecordNothing)
{
    // No seconds means no room for samples, yet start and stop must still work; ten or so samples
    // would otherwise fall due during the sleep.
    sampling_profiler profiler(0, 0);
    profiler.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    profiler.stop();
    EXPECT_EQ(profiler.sample_count(), 0u);
}

struct report_group
{
    double percent = 0;
    int count = 0;
    std::string function;
    std::vector<std::string> deeper; // names of the further frames
};

// Takes the report apart; every line must have one of the report's shapes.
std::vector<report_group> parse_profile(std::string const &out)
{
    // A line such as " 9.5% -     95 : 0x4011a6 (hot_loop+0x16)" yields 9.5, 95, the address and
    // the symbol text.
    std::regex const first("^( ?[0-9]+\\.[0-9])% - ( *[0-9]+) : (0x[0-9a-f]+|0) \\((.*)\\)$");
    // Seventeen spaces line the address up under the first line's: 4 for the number, 1 for the
    // percent sign, 3 for the dash, 6 for the count and 3 for the colon.
    std::regex const further("^ {17}(0x[0-9a-f]+|0) \\((.*)\\)$");
    std::vector<report_group> groups;
    // True from a group's first line until its closing empty line. Further frames are accepted
    // only in between, so groups.back() exists whenever it is used.
    bool open = false;
    for (std::string const &line : split_lines(out))
    {
        std::smatch m;
        if (std::regex_match(line, m, first))
        {
            EXPECT_FALSE(open) << "no empty line before: " << line;
            report_group group;
            group.percent = std::stod(m[1]);
            group.count = std::stoi(m[2]);
            // The captured count includes its padding, so 95 must arrive as four spaces and two
            // digits.
            EXPECT_EQ(m[2].length(), 6u) << line;
            std::string symbol = m[4];
            // Cuts the offset off: "hot_loop+0x16" becomes "hot_loop". With neither character
            // present the search gives npos and the whole text is kept.
            group.function = symbol.substr(0, symbol.find_first_of("+,"));
            groups.push_back(group);
            open = true;
        }
        else if (open && std::regex_match(line, m, further))
        {
            std::string symbol = m[2];
            groups.back().deeper.push_back(symbol.substr(0, symbol.find_first_of("+,")));
        }
        else if (open && line.empty())
            open = false;
        else
            ADD_FAILURE() << "unexpected report line: '" << line << "'";
    }
    EXPECT_FALSE(open) << "the last group has no closing empty line";
    return groups;
}

class ProfilerReport : public zelk::test::TempDirTest
{
protected:
    probe_result profile(std::string const &depth, std::string const &seconds, std::string const &run)
    {
        return run_probe({ZELK_PROFILE_PROBE, depth, seconds, run}, m_tmp);
    }
};

TEST_F(ProfilerReport, FullBufferOfOneSecondHoldsExactly1000Samples)
{
    // Five seconds of running overfill a buffer for one second, so the count is exact however the
    // machine is loaded.
    probe_result const result = profile("0", "1", "5");
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::vector<report_group> const groups = parse_profile(result.out);
    ASSERT_FALSE(groups.empty()) << result.out;
    ASSERT_LT(groups.size(), 30u) << result.out;
    int total = 0;
    double percent = 0;
    for (report_group const &group : groups)
    {
        total += group.count;
        percent += group.percent;
        EXPECT_TRUE(group.deeper.empty()) << "depth 0 gives one line a group: " << group.function;
    }
    EXPECT_EQ(total, 1000);
    // Shares are printed with one decimal, so rounding moves the sum a little: three equal groups
    // show 33.3 each, 99.9 together.
    EXPECT_NEAR(percent, 100.0, 0.5);
    EXPECT_EQ(groups[0].function, "hot_loop") << result.out;
    // Sorted by frequency.
    for (std::size_t i = 1; i < groups.size(); ++i)
        EXPECT_GE(groups[i - 1].count, groups[i].count);
}

TEST_F(ProfilerReport, DeeperStacksNameTheCallers)
{
    // Half a second fills only about 500 of 10000 places, so the shares add up to 100 only if they
    // are taken of the samples recorded, not of the capacity.
    probe_result const result = profile("3", "10", "0.5");
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::vector<report_group> const groups = parse_profile(result.out);
    ASSERT_FALSE(groups.empty()) << result.out;
    EXPECT_EQ(groups[0].function, "hot_loop") << result.out;
    // Stops the test here if the two entries read below are not there.
    ASSERT_GE(groups[0].deeper.size(), 2u) << result.out;
    EXPECT_LE(groups[0].deeper.size(), 3u);
    EXPECT_EQ(groups[0].deeper[0], "probe_round");
    EXPECT_EQ(groups[0].deeper[1], "main");
    double percent = 0;
    for (report_group const &group : groups)
        percent += group.percent;
    EXPECT_NEAR(percent, 100.0, 0.5);
}

TEST_F(ProfilerReport, DepthAbove253IsRefused)
{
    probe_result const result = profile("254", "1", "0.05");
    // Refusing the depth turns off only the profiler; the program itself still ends normally,
    // without a report.
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "Warning: profiler stack depth 254 is above 253. Profiler disabled ...\n");
    EXPECT_EQ(result.out, "");
}

TEST_F(ProfilerReport, HotShareAgreesWithCallgrind)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "valgrind cannot run a sanitizer build; the release build runs this";
#else
    ZELK_REQUIRE_TOOL("valgrind");
    ZELK_REQUIRE_TOOL("callgrind_annotate");
    std::string const data = tmp("callgrind.out");
    // A fixed number of rounds is used instead of a running time, since valgrind slows the program
    // down and the share of instructions does not depend on speed.
    probe_result const grind = run_probe(
        {"/usr/bin/valgrind", "--tool=callgrind", "--callgrind-out-file=" + data, ZELK_PROFILE_PROBE, "rounds", "200"},
        m_tmp);
    ASSERT_EQ(grind.exit_code, 0) << grind.err;
    std::string const annotated = zelk::test::run_command("callgrind_annotate " + zelk::test::shell_quote(data)).out;
    std::smatch m;
    // Finds the bracketed percentage on the line of hot_loop. The colon before the name and the
    // space after it keep out longer names that merely contain it.
    ASSERT_TRUE(std::regex_search(annotated, m, std::regex("\\(([0-9.]+)%\\)  [^\\n]*:hot_loop "))) << annotated;
    double const instruction_share = std::stod(m[1]);

    probe_result const result = profile("0", "10", "1");
    std::vector<report_group> const groups = parse_profile(result.out);
    ASSERT_FALSE(groups.empty()) << result.out;
    EXPECT_EQ(groups[0].function, "hot_loop");
    // The margin is ten percentage points because one side measures time and the other
    // instructions: a share of 85 accepts 75 to 95.
    EXPECT_NEAR(groups[0].percent, instruction_share, 10.0) << result.out << annotated;
#endif
}

} // namespace
