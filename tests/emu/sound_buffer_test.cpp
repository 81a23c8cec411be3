// Stream rings and views: time to index and back, the one-second bound, rate changes.
#include "emu/sound.h"

#include "emu/emucore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

// Exercises a ring that holds one second of samples and the read and write views laid over it.
// Positions wrap at each second, so the time checks first fix the ring's end and then ask which
// slot a time falls in, or which time a slot stands for. Rate changes are judged by filling a ring
// with recognisable values and reading back what survives. Times are built as multiples of the 48
// kHz period rounded up to a whole attosecond, so each product lands on a sample boundary.
constexpr attoseconds_t A48 = 20'833'333'333'334;

// The last row covers rate zero: the period becomes a full second, which avoids dividing by zero,
// and the ring gets no storage.
TEST(StreamBuffer, SampleLengthsAreRoundedUp)
{
    struct
    {
        u32 rate;
        attoseconds_t attos;
        std::size_t storage;
    } const cases[] = {
        {48000, 20'833'333'333'334, 48000},
        {44100, 22'675'736'961'452, 44100},
        {1'000'000, 1'000'000'000'000, 1'000'000},
        {0, ATTOSECONDS_PER_SECOND, 0},
    };
    for (auto const &c : cases)
    {
        stream_buffer const buffer(c.rate);
        EXPECT_EQ(buffer.sample_period_attoseconds(), c.attos) << c.rate;
        EXPECT_EQ(buffer.capacity(), c.storage) << c.rate;
        EXPECT_EQ(buffer.end_time(), attotime::zero) << c.rate;
    }
}

TEST(StreamBuffer, TimesMapToIndicesAndMoveTheEnd)
{
    stream_buffer buffer(48000);
    buffer.set_end_time(attotime(0, 100 * A48));

    // A time exactly at the end maps to the end sample and leaves the end alone, either rounding.
    EXPECT_EQ(buffer.time_to_buffer_index(attotime(0, 100 * A48), false), 100);
    EXPECT_EQ(buffer.time_to_buffer_index(attotime(0, 100 * A48), true), 100);
    EXPECT_EQ(buffer.end_time(), attotime(0, 100 * A48));

    // A later time moves the end whatever the expansion flag says.
    EXPECT_EQ(buffer.time_to_buffer_index(attotime(0, 150 * A48 + 1), true, false), 151);
    // The extra attosecond lies just past sample 150, so rounding up gives 151, and the end moves
    // to that boundary, not to the time asked for.
    EXPECT_EQ(buffer.end_time(), attotime(0, 151 * A48));

    // Rounding up inside the last sample of a second rolls into the next second.
    EXPECT_EQ(buffer.time_to_buffer_index(attotime(0, 47999 * A48 + 1), true), 0);
    // 48000 periods of A48 overshoot one second by 32,000 attoseconds, so the end must be the
    // exact second and not the product.
    EXPECT_EQ(buffer.end_time(), attotime(1, 0));
}

TEST(StreamBuffer, OneSecondBoundAndIndexTimes)
{
    stream_buffer buffer(48000);
    buffer.set_end_time(attotime(1, 100 * A48));

    // The end is 48,100 samples from zero, so sample 100 lies exactly 48,000 back, the oldest time
    // the ring can hold. Sample 99 would be 48,001 back, and its slot already belongs to the newer
    // second.
    EXPECT_EQ(buffer.time_to_buffer_index(attotime(0, 100 * A48), false), 100);
    try
    {
        buffer.time_to_buffer_index(attotime(0, 99 * A48), false);
        ADD_FAILURE() << "one sample past the bound was accepted";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_STREQ(error.what(), "Attempt to create an out-of-bounds view");
    }

    // An index above the end sample belongs to the previous second.
    EXPECT_EQ(buffer.index_time(200), attotime(0, 200 * A48));
    EXPECT_EQ(buffer.index_time(50), attotime(1, 50 * A48));
    EXPECT_EQ(buffer.index_time(100), attotime(1, 100 * A48));
    // An index past the ring's size is folded first: 48,050 becomes 50, which is not above the end
    // sample 100 and so stays in the current second.
    EXPECT_EQ(buffer.index_time(48000 + 50), attotime(1, 50 * A48));
}

TEST(StreamBuffer, RisingRateCarriesTheNewestSamplesHeldBackwards)
{
    stream_buffer buffer(100);
    for (int i = 0; i < 100; ++i)
        buffer.put(i, float(i));
    buffer.set_end_time(attotime(0, 80 * buffer.sample_period_attoseconds()));

    buffer.set_sample_rate(1000, true);
    EXPECT_EQ(buffer.sample_rate(), 1000U);
    EXPECT_EQ(buffer.capacity(), 1000U);
    EXPECT_EQ(buffer.end_time(), attotime(0, 800 * buffer.sample_period_attoseconds()));
    // 64 old samples (79 back to 16), each held for the ten new samples it covers.
    for (int r = 160; r < 800; ++r)
        ASSERT_EQ(buffer.get(r), float(r / 10)) << r;
    // Old sample 15 would have filled slots 150 to 159, but it is the 65th counting back from the
    // end and is not carried over.
    EXPECT_EQ(buffer.get(159), 0.0f);
}

TEST(StreamBuffer, FallingRateTakesEveryTenthSample)
{
    stream_buffer buffer(1000);
    for (int i = 0; i < 1000; ++i)
        buffer.put(i, float(i));
    // Sample 800 at 1000 Hz and sample 80 at 100 Hz are the same instant, so new slot r takes old
    // slot 10r: slot 16 holds 160 and slot 79 holds 790.
    buffer.set_end_time(attotime(0, 800 * buffer.sample_period_attoseconds()));

    buffer.set_sample_rate(100, true);
    EXPECT_EQ(buffer.sample_rate(), 100U);
    EXPECT_EQ(buffer.capacity(), 1000U) << "storage never shrinks";
    for (int r = 16; r < 80; ++r)
        ASSERT_EQ(buffer.get(r), float(r * 10)) << r;
}

TEST(StreamBuffer, RateChangesThatClearTheRing)
{
    struct
    {
        char const *what;
        u32 from, to;
        bool resample;
        bool end_zero;
    } const cases[] = {
        {"down to 49 Hz", 1000, 49, true, false},
        {"up from 49 Hz", 49, 1000, true, false},
        {"end still at zero", 100, 1000, true, true},
        {"resampling not asked", 100, 1000, false, false},
    };
    for (auto const &c : cases)
    {
        stream_buffer buffer(c.from);
        // Ones in every slot make any sample that outlives the change visible to the zero check
        // below.
        for (u32 i = 0; i < c.from; ++i)
            buffer.put(s32(i), 1.0f);
        if (!c.end_zero)
            buffer.set_end_time(attotime(0, 20 * buffer.sample_period_attoseconds()));
        buffer.set_sample_rate(c.to, c.resample);
        EXPECT_EQ(buffer.sample_rate(), c.to) << c.what;
        for (u32 i = 0; i < c.to; ++i)
            ASSERT_EQ(buffer.get(s32(i)), 0.0f) << c.what << " at " << i;
    }

    // The same rate changes nothing.
    stream_buffer same(100);
    same.put(5, 2.0f);
    // Resampling is refused here, as in the last row above, which lost its samples; only the equal
    // rate keeps this one.
    same.set_sample_rate(100, false);
    EXPECT_EQ(same.get(5), 2.0f);
}

TEST(StreamView, WrappedViewsCountAndAddressAcrossTheEnd)
{
    stream_buffer buffer(100);
    attoseconds_t const a = buffer.sample_period_attoseconds();
    for (int i = 0; i < 100; ++i)
        buffer.put(i, float(i));
    buffer.set_end_time(attotime(1, 10 * a));

    read_stream_view const view(buffer, attotime(0, 90 * a), attotime(1, 10 * a));
    EXPECT_EQ(view.start_index(), 90);
    // The end falls on slot 10, below the start, so the view adds the ring size: 10 + 100 = 110,
    // and 110 - 90 gives the 20 samples.
    EXPECT_EQ(view.end_index(), 110);
    EXPECT_EQ(view.samples(), 20);
    EXPECT_EQ(view.getraw(9), 99.0f);
    EXPECT_EQ(view.getraw(10), 0.0f);
    EXPECT_EQ(view.start_time(), attotime(0, 90 * a));

    // A view taken from a wrapped view with a later start keeps the end and counts again.
    read_stream_view const later(view, attotime(1, 5 * a));
    EXPECT_EQ(later.samples(), 5);
    EXPECT_EQ(later.getraw(0), 5.0f);

    read_stream_view scaled(&buffer, 95, 5, 0.5f);
    EXPECT_EQ(scaled.samples(), 10);
    // Sample 6 from slot 95 is 101, which wraps to slot 1; its value 1.0 times the gain 0.5 gives
    // 0.5. getraw would leave the gain out.
    EXPECT_EQ(scaled.get(6), 0.5f);
    scaled.apply_gain(4.0f);
    EXPECT_EQ(scaled.gain(), 2.0f);
}

TEST(StreamView, WritersStoreFillCopyAndAdd)
{
    stream_buffer buffer(100);
    write_stream_view out(read_stream_view(&buffer, 98, 4, 1.0f));
    // Slots 98, 99, 0, 1, 2 and 3 in that order, so each writer below can be checked on both sides
    // of the wrap.
    ASSERT_EQ(out.samples(), 6);

    out.put_int(0, -32768, 32768);
    EXPECT_EQ(buffer.get(98), -1.0f);
    out.put_int(1, 16384, 32768);
    EXPECT_EQ(buffer.get(99), 0.5f);
    out.put_clamp(2, 3.0f, 1.0f);
    EXPECT_EQ(buffer.get(0), 1.0f);
    out.put_int_clamp(3, -70000, 32768);
    EXPECT_EQ(buffer.get(1), -1.0f);
    out.add_int(3, 16384, 32768);
    EXPECT_EQ(buffer.get(1), -0.5f);

    out.fill(0.25f, 4);
    // The second argument is the first sample to fill, so samples 4 and 5 change, slots 2 and 3,
    // and slot 1 keeps its value.
    EXPECT_EQ(buffer.get(2), 0.25f);
    EXPECT_EQ(buffer.get(3), 0.25f);
    EXPECT_EQ(buffer.get(1), -0.5f);

    stream_buffer other(100);
    for (int i = 0; i < 100; ++i)
        other.put(i, float(i));
    read_stream_view const src(&other, 10, 16, 2.0f);
    out.copy(src, 1, 2);
    // Start 1 and count 2 apply to both views: source samples 11 and 12, doubled by the source's
    // gain, go to slots 99 and 0.
    EXPECT_EQ(buffer.get(99), 22.0f);
    EXPECT_EQ(buffer.get(0), 24.0f);
    EXPECT_EQ(buffer.get(1), -0.5f);
    out.add(src);
    EXPECT_EQ(buffer.get(98), -1.0f + 20.0f);
    EXPECT_EQ(buffer.get(3), 0.25f + 30.0f);
    out.fill(0.0f);
    for (int i : {98, 99, 0, 1, 2, 3})
        EXPECT_EQ(buffer.get(i), 0.0f);
}

} // namespace
