#include "osd/modules/netdev/framecomplete.h"

#include "netdevrig.h"

#include <gtest/gtest.h>

#include <array>

using namespace zelk::test;

namespace
{

// Short frames are padded before the check sequence is taken; zlib judges it.
TEST(FrameCompletion, PadsAndAppendsTheCrcLeastSignificantByteFirst)
{
    for (int const length : {0, 1, 13, 59, 60, 61, 1514, NETDEV_MAX_FRAME})
    {
        SCOPED_TRACE(length);
        std::array<u8, NETDEV_MAX_FRAME + NETDEV_FCS_BYTES> buffer;
        buffer.fill(0xee);
        frame const bytes = test_frame(length, u8(length));
        std::copy(bytes.begin(), bytes.end(), buffer.begin());
        int const completed = complete_frame(buffer.data(), length);
        frame const expected = wire_form(bytes);
        ASSERT_EQ(completed, int(expected.size()));
        EXPECT_EQ(frame(buffer.begin(), buffer.begin() + completed), expected);
        // Nothing past the check sequence is touched.
        if (completed < int(buffer.size()))
        {
            EXPECT_EQ(buffer[std::size_t(completed)], 0xee);
        }
    }
}

} // namespace
