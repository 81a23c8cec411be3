/*
 * Checks that the clock counts nanoseconds and never runs backwards, and that a sleep of 10 ms,
 * 10,000,000 ticks, is not cut short.
 */
#include "osdcore.h"

#include <gtest/gtest.h>

TEST(OsdCore, SleepWaitsAtLeastTheRequestedTime)
{
    ASSERT_EQ(osd_ticks_per_second(), 1'000'000'000u);
    osd_ticks_t const start = osd_ticks();
    osd_sleep(osd_ticks_per_second() / 100);
    EXPECT_GE(osd_ticks() - start, osd_ticks_per_second() / 100);
}

TEST(OsdCore, TicksAreMonotonic)
{
    osd_ticks_t previous = osd_ticks();
    for (int i = 0; i < 1000; ++i)
    {
        osd_ticks_t const now = osd_ticks();
        // Equal neighbouring readings are allowed.
        ASSERT_GE(now, previous);
        previous = now;
    }
}
