// Emulated time: ordering, the saturating sums and the integer product.
#include "attotime.h"

#include <gtest/gtest.h>

namespace
{

TEST(Attotime, OrdersSecondsFirst)
{
    EXPECT_LT(attotime(0, ATTOSECONDS_PER_SECOND - 1), attotime(1, 0));
    EXPECT_LT(attotime(1, 5), attotime(1, 6));
    EXPECT_EQ(attotime(2, 7), attotime(2, 7));
    EXPECT_LT(attotime(ATTOTIME_MAX_SECONDS - 1, ATTOSECONDS_PER_SECOND - 1), attotime::never);
    EXPECT_TRUE(attotime::never.is_never());
    EXPECT_TRUE(attotime::zero.is_zero());
    EXPECT_EQ(attotime::never.attoseconds(), 0);
}

TEST(Attotime, SumsCarryAndSaturate)
{
    struct
    {
        attotime left, right, sum, difference;
    } const cases[] = {
        {attotime(1, 600'000'000'000'000'000), attotime(0, 500'000'000'000'000'000),
         attotime(2, 100'000'000'000'000'000), attotime(1, 100'000'000'000'000'000)},
        {attotime(3, 0), attotime(1, 1), attotime(4, 1), attotime(1, ATTOSECONDS_PER_SECOND - 1)},
        {attotime(ATTOTIME_MAX_SECONDS - 1, 900'000'000'000'000'000), attotime(0, 100'000'000'000'000'000),
         attotime::never, attotime(ATTOTIME_MAX_SECONDS - 1, 800'000'000'000'000'000)},
        {attotime::never, attotime(1, 0), attotime::never, attotime::never},
        {attotime(1, 0), attotime::never, attotime::never, attotime::never},
    };
    for (auto const &c : cases)
    {
        EXPECT_EQ(c.left + c.right, c.sum) << c.left.seconds() << " " << c.right.seconds();
        EXPECT_EQ(c.left - c.right, c.difference) << c.left.seconds() << " " << c.right.seconds();
    }
}

TEST(Attotime, ProductCarriesIntoSeconds)
{
    attotime t(1, 600'000'000'000'000'000);
    t *= 3;
    EXPECT_EQ(t, attotime(4, 800'000'000'000'000'000));
    // Attoseconds whose product overflows 64 bits when taken naively.
    attotime u(0, ATTOSECONDS_PER_SECOND - 1);
    u *= 999'999'999u;
    EXPECT_EQ(u, attotime(999'999'998, ATTOSECONDS_PER_SECOND - 999'999'999));
    EXPECT_EQ(attotime(1, 0) * 1'000'000'000u, attotime::never);
    EXPECT_EQ(attotime(5, 5) * 0u, attotime::zero);
    EXPECT_EQ(attotime::never * 2u, attotime::never);
}

TEST(Attotime, PeriodsOfFrequencies)
{
    EXPECT_EQ(attotime::from_hz(30), attotime(0, 33'333'333'333'333'333));
    EXPECT_EQ(attotime::from_hz(0), attotime::never);
    EXPECT_EQ(attotime::from_msec(1500), attotime(1, 500 * ATTOSECONDS_PER_MILLISECOND));
}

} // namespace
