/*
 * Exercises crystal frequencies: the table of known values, the search that accepts or rejects
 * one, the error text with its suggestions, and the clocks computed from a base crystal. A search
 * leaves state behind for its thread: the last accepted value, and the neighbours of the last
 * rejected one. Tests that read this state run their body on a new thread, so the order of the
 * tests cannot change what they see. The texts come from the throwing form of validate, caught and
 * compared whole. The last test runs two threads at once to show that neither sees the other's
 * state.
 */
#include "emu/xtal.h"

#include "emu/emucore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <latch>
#include <limits>
#include <string>
#include <thread>

namespace
{

// The gap test takes table[i - 1] and table[i] as the neighbours of a value between them, so it
// depends on the entries being in ascending order.
auto const &table = XTAL::known_xtals;

// The cache and the neighbours belong to the calling thread; a new thread starts clean.
void on_fresh_thread(std::function<void()> const &body)
{
    // Joining at once lets the body use the caller's locals and finishes its checks before the
    // test goes on. A fatal assertion inside the body leaves just the body, not the test around
    // it.
    std::thread thread(body);
    thread.join();
}

// The text thrown for the crystal, or "" when it validates.
template <typename Context> std::string failure_text(XTAL const &xtal, Context const &context)
{
    try
    {
        // The context goes on with the type it came in, so a C string and a std::string are each
        // handed to validate without a conversion here.
        xtal.validate(context);
    }
    catch (emu_fatalerror const &error)
    {
        return error.what();
    }
    return {};
}

TEST(XtalTest, TableHoldsItsPinnedEntriesAndCounts)
{
    struct pin
    {
        std::size_t index;
        double value;
    };
    // Indexes 174 and 175 are the close pair 14,314,000 and 14,318,181, which the suggestion tests
    // rely on; 432 is the last index of the 433 entries.
    static pin const pins[] = {
        {0, 32'768},       {1, 38'400},       {154, 12'800'000},  {174, 14'314'000},
        {175, 14'318'181}, {209, 16'384'000}, {431, 120'000'000}, {432, 200'000'000},
    };
    ASSERT_EQ(table.size(), 433u);
    for (pin const &p : pins)
        EXPECT_EQ(table[p.index], p.value) << "index " << p.index;

    // Each comparison adds 0 or 1. The two counts notice an entry that moved to another range,
    // which the size alone would not show.
    std::size_t below_1mhz = 0;
    std::size_t from_100mhz = 0;
    for (double const value : table)
    {
        below_1mhz += value < 1'000'000;
        from_100mhz += value >= 100'000'000;
    }
    EXPECT_EQ(below_1mhz, 11u);
    EXPECT_EQ(from_100mhz, 6u);

    // The CV1000 board's crystals: main processor, sound chip, clock chip.
    for (double const board : {12'800'000.0, 16'384'000.0, 32'768.0})
        EXPECT_TRUE(XTAL::validate(board)) << board;
}

TEST(XtalTest, SearchFindsEveryEntryAndTheNeighboursOfEveryGap)
{
    on_fresh_thread(
        []
        {
            for (std::size_t i = 0; i < table.size(); ++i)
                EXPECT_TRUE(XTAL::validate(table[i])) << "index " << i;

            // Within 2^-51 of an entry counts as that entry, but for the first, which only an exact
            // match finds.
            for (std::size_t i = 0; i < table.size(); ++i)
            {
                // nextafter moves by one unit in the last place, a relative step of at most 2^-52
                // and so inside the tolerance. A step of 2^-48 is eight times the tolerance and
                // must fail on both sides.
                double const entry = table[i];
                EXPECT_EQ(XTAL::validate(std::nextafter(entry, 0.0)), i != 0) << "index " << i;
                EXPECT_EQ(XTAL::validate(std::nextafter(entry, 1e300)), i != 0) << "index " << i;
                EXPECT_FALSE(XTAL::validate(entry * (1 + 0x1p-48))) << "index " << i;
                EXPECT_FALSE(XTAL::validate(entry * (1 - 0x1p-48))) << "index " << i;
            }

            // There is one gap more than there are entries: below the first, between each pair,
            // and above the last. An absent neighbour is reported as 0.
            for (std::size_t i = 0; i <= table.size(); ++i)
            {
                double const low = i ? table[i - 1] : 0.0;
                double const high = i < table.size() ? table[i] : 0.0;
                // The probe is 16,384 for the first gap, 400,000,000 for the last, and the
                // midpoint otherwise, such as 35,584 between 32,768 and 38,400.
                double const probe = !i ? table[0] / 2 : i == table.size() ? low * 2 : (low + high) / 2;
                ASSERT_FALSE(XTAL::validate(probe)) << probe;
                EXPECT_EQ(XTAL::error_low(), low) << probe;
                EXPECT_EQ(XTAL::error_high(), high) << probe;
            }
        });
}

TEST(XtalTest, ValuesOutsideTheTableNeverValidate)
{
    struct row
    {
        double value;
        double low;
        double high;
    };
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The rows run in order on one thread, so each NaN follows a rejection that left real
    // neighbours behind. Being static, the array can be used in the lambda without a capture.
    static row const rows[] = {
        {16'384'000.01, 16'384'000, 16'500'000},
        {0.0, 0, 32'768},
        {-12'800'000.0, 0, 32'768},
        {-inf, 0, 32'768},
        {inf, 200'000'000, 0},
        // after a failure with neighbours: a NaN has none, and keeps none of the earlier ones
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
        {16'384'000.01, 16'384'000, 16'500'000},
        {-std::numeric_limits<double>::quiet_NaN(), 0, 0},
    };
    on_fresh_thread(
        []
        {
            for (row const &r : rows)
            {
                EXPECT_FALSE(XTAL::validate(r.value)) << r.value;
                EXPECT_EQ(XTAL::error_low(), r.low) << r.value;
                EXPECT_EQ(XTAL::error_high(), r.high) << r.value;
            }
        });
}

TEST(XtalTest, CacheHoldsTheLastCorrectValueOfItsThread)
{
    on_fresh_thread(
        []
        {
            // Before the first success the cache holds -1, and before the first failure both
            // neighbours are 0.
            EXPECT_EQ(XTAL::last_correct(), -1.0);
            EXPECT_EQ(XTAL::error_low(), 0.0);
            EXPECT_EQ(XTAL::error_high(), 0.0);

            EXPECT_TRUE(XTAL::validate(12'800'000));
            EXPECT_EQ(XTAL::last_correct(), 12'800'000);
            // This repeat asks for the value that is already cached; it must succeed and leave the
            // cache as it was.
            EXPECT_TRUE(XTAL::validate(12'800'000));
            EXPECT_EQ(XTAL::last_correct(), 12'800'000);

            // A failure records neighbours and leaves the cache alone.
            EXPECT_FALSE(XTAL::validate(12'800'001));
            EXPECT_EQ(XTAL::last_correct(), 12'800'000);
            EXPECT_EQ(XTAL::error_low(), 12'800'000);
            EXPECT_EQ(XTAL::error_high(), 12'960'000);

            // A success moves the cache but does not clear the neighbours, so error_low still
            // belongs to 12,800,001. The neighbours describe the last failure, not the last call.
            EXPECT_TRUE(XTAL::validate(32'768));
            EXPECT_EQ(XTAL::last_correct(), 32'768);
            EXPECT_EQ(XTAL::error_low(), 12'800'000);
        });
}

TEST(XtalTest, UnknownCrystalTextsSuggestTheNearestKnownOnes)
{
    struct row
    {
        double value;
        char const *context;
        char const *text;
    };
    // A neighbour of 0 is left out when the other exists, so values beyond either end get one
    // suggestion. The value is printed without decimals: 12,800,000.4 is rejected, yet reads as
    // 12800000 in the text.
    static row const rows[] = {
        {14'318'180, "Instantiating device :maincpu",
         "Unknown crystal value 14318180.  Did you mean 14314000 or 14318181? Context: Instantiating device "
         ":maincpu\n\n"},
        {14'318'182, "Replacing device :maincpu",
         "Unknown crystal value 14318182.  Did you mean 14318181 or 14328000? Context: Replacing device :maincpu\n\n"},
        {32'767, "Instantiating device :eeprom",
         "Unknown crystal value 32767.  Did you mean 32768? Context: Instantiating device :eeprom\n\n"},
        {1, "x", "Unknown crystal value 1.  Did you mean 32768? Context: x\n\n"},
        {200'000'001, "Replacing device :sub:cpu",
         "Unknown crystal value 200000001.  Did you mean 200000000? Context: Replacing device :sub:cpu\n\n"},
        {1e12, "", "Unknown crystal value 1000000000000.  Did you mean 200000000? Context: \n\n"},
        {12'800'000.4, "y", "Unknown crystal value 12800000.  Did you mean 12800000 or 12960000? Context: y\n\n"},
    };
    for (row const &r : rows)
    {
        EXPECT_EQ(failure_text(XTAL(r.value), r.context), r.text);
        EXPECT_EQ(failure_text(XTAL(r.value), std::string(r.context)), r.text);
    }
    EXPECT_EQ(failure_text(XTAL(200'000'000), "z"), "");
    // A null context is accepted both ways: it does not matter when the crystal validates, and
    // prints as nothing when it fails.
    EXPECT_EQ(failure_text(XTAL(32'768), static_cast<char const *>(nullptr)), "");
    EXPECT_EQ(failure_text(XTAL(3), static_cast<char const *>(nullptr)),
              "Unknown crystal value 3.  Did you mean 32768? Context: \n\n");
    EXPECT_EQ(failure_text(XTAL(std::numeric_limits<double>::quiet_NaN()), "n"),
              "Unknown crystal value nan.  Did you mean 0? Context: n\n\n");
}

TEST(XtalTest, FailSuggestsTheNeighboursOfItsOwnValue)
{
    on_fresh_thread(
        []
        {
            // Leaves 0 and 32,768 as this thread's neighbours. fail must search for its own value;
            // with the leftovers it would suggest 32768.
            EXPECT_FALSE(XTAL::validate(1));
            try
            {
                XTAL::fail(14'318'180, "ctx");
                ADD_FAILURE() << "fail returned";
            }
            catch (emu_fatalerror const &error)
            {
                EXPECT_STREQ(error.what(),
                             "Unknown crystal value 14318180.  Did you mean 14314000 or 14318181? Context: ctx\n\n");
            }
        });
}

TEST(XtalTest, DerivedCrystalsKeepAndValidateTheirBase)
{
    XTAL const cpu = XTAL(12'800'000) * 8;
    EXPECT_EQ(cpu.base(), 12'800'000);
    EXPECT_EQ(cpu.dvalue(), 102'400'000);
    EXPECT_EQ(cpu.value(), 102'400'000u);
    EXPECT_EQ(failure_text(cpu, "Instantiating device :maincpu"), "");

    // The factors 2 / 4 / 2.5 come to 1/5, and the base survives multiplication from the left and
    // repeated division. The comparison allows for rounding in the separate steps.
    XTAL const chained = 2 * (XTAL(14'318'181) / 4) / 2.5;
    EXPECT_EQ(chained.base(), 14'318'181);
    EXPECT_DOUBLE_EQ(chained.dvalue(), 14'318'181 / 5.0);
    EXPECT_EQ(failure_text(chained, "c"), "");

    // Only the base counts: 28,636,360 is known, its base 14,318,180 is not.
    XTAL const bad = XTAL(14'318'180) * 2;
    EXPECT_EQ(failure_text(bad, "c"),
              "Unknown crystal value 14318180.  Did you mean 14314000 or 14318181? Context: c\n\n");
    // The result, about 5,461,333.33 Hz, is not looked up; the known base is enough.
    XTAL const unknown_result = XTAL(16'384'000) / 3;
    EXPECT_EQ(failure_text(unknown_result, "c"), "");
}

TEST(XtalTest, ValueTruncatesAfterAddingAThousandth)
{
    struct row
    {
        double frequency;
        std::uint32_t clock;
    };
    // 102,399,999.9999 + 0.001 passes 102,400,000 and gives that clock, while 102,399,999.998 +
    // 0.001 stays below it and is cut to 102,399,999. The last row is the largest 32-bit value.
    static row const rows[] = {
        {3'579'545.4545, 3'579'545},       {102'399'999.9999, 102'400'000}, {102'399'999.998, 102'399'999}, {0.0, 0},
        {4'294'967'295.0, 4'294'967'295u},
    };
    for (row const &r : rows)
        EXPECT_EQ(XTAL(r.frequency).value(), r.clock) << r.frequency;
    EXPECT_EQ((XTAL(14'318'181) / 4).value(), 3'579'545u);
}

TEST(XtalTest, ClockOutsideThirtyTwoBitsIsAnError)
{
    // 4,294,967,296 is 2^32, one more than the largest clock accepted above.
    static double const frequencies[] = {4'294'967'296.0, -1.0, std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::quiet_NaN()};
    for (double const frequency : frequencies)
        EXPECT_THROW((void)XTAL(frequency).value(), emu_fatalerror) << frequency;
    // Both factors are ordinary, but 200,000,000 * 25 is 5,000,000,000, beyond 32 bits. The range
    // is checked on the product when value is called.
    try
    {
        (void)(XTAL(200'000'000) * 25).value();
        ADD_FAILURE() << "no error";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_STREQ(error.what(), "Crystal-derived clock 5e+09 Hz is out of range\n");
    }
}

// Two threads validating different crystals at once each get their own suggestions; run under
// ThreadSanitizer by the tsan preset.
TEST(XtalThreadTest, ThreadsKeepTheirOwnCacheAndSuggestions)
{
    // Each job is written by one thread and read by the test after both joins, so its counters
    // need no lock.
    struct job
    {
        double known;
        double unknown;
        char const *context;
        std::string expected;
        int wrong = 0;
        std::string first_wrong;
    };
    job jobs[2] = {
        {16'384'000,
         14'318'180,
         "Instantiating device :a",
         "Unknown crystal value 14318180.  Did you mean 14314000 or 14318181? Context: Instantiating device :a\n\n",
         0,
         {}},
        {12'800'000,
         250'000'000,
         "Replacing device :b",
         "Unknown crystal value 250000000.  Did you mean 200000000? Context: Replacing device :b\n\n",
         0,
         {}},
    };
    // Neither thread passes the latch until both have arrived, which makes their loops overlap.
    std::latch start(2);
    auto const run = [&start](job &j)
    {
        start.arrive_and_wait();
        for (int i = 0; i < 2000; ++i)
        {
            // Each round fails and then succeeds, touching both the neighbours and the cache. The
            // two jobs expect different suggestions and cached values, so shared state would show
            // up as a mismatch.
            std::string const text = failure_text(XTAL(j.unknown), j.context);
            bool const cached = XTAL::validate(j.known) && XTAL::last_correct() == j.known;
            if (text != j.expected || !cached)
            {
                if (!j.wrong++)
                    j.first_wrong = text;
            }
        }
    };
    // std::thread copies its arguments; std::ref makes run work on the job in the array, where the
    // results are read later.
    std::thread first(run, std::ref(jobs[0]));
    std::thread second(run, std::ref(jobs[1]));
    first.join();
    second.join();
    for (job const &j : jobs)
        EXPECT_EQ(j.wrong, 0) << j.context << ": " << j.first_wrong;
}

} // namespace
