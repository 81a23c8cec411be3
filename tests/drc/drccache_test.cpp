// The code cache: its allocators, code generation with out-of-band requests, and flushing.
#include "drc/drccache.h"

#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

// Each test builds its own small cache and checks it by addresses: which block an allocation
// returns, and where base, top, limit and end stand afterwards. Flushing drops temporary data,
// while near and permanent blocks stay. A reused block is recognised by its old pointer coming
// back, so the order of frees and allocations matters.
constexpr std::size_t BYTES = 1 << 20;

bool aligned16(void const *p)
{
    return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0;
}

TEST(DrcCache, LayoutAndTheProbeLine)
{
    zelk::test::output_capture capture;
    drc_cache cache(BYTES);
    EXPECT_EQ(cache.base(), cache.top());
    EXPECT_EQ(cache.limit(), cache.cache() + cache.size());
    EXPECT_EQ(cache.end(), cache.limit());
    EXPECT_EQ((cache.base() - cache.cache()) % cache.page_size(), 0);
    EXPECT_GE(std::size_t(cache.base() - cache.cache()), drc_cache::NEAR_BYTES);
    // Debian grants read-write-execute to an ordinary process
    EXPECT_TRUE(cache.rwx());
    EXPECT_EQ(capture.verbose(), "drc_cache: RWX pages supported\n");
}

TEST(DrcCache, FreeListsBySizeClass)
{
    drc_cache cache(BYTES);
    // a 1023-byte block uses class 64; 1024 bytes never come from a list
    void *const big = cache.alloc_near(1023);
    cache.dealloc(big, 1023);
    // 1009 and 1023 both round up to 64 units of 16 bytes, so the freed block is found again.
    EXPECT_EQ(cache.alloc_near(1009), big);
    void *const huge = cache.alloc_near(1024);
    cache.dealloc(huge, 1024);
    EXPECT_NE(cache.alloc_near(1024), huge);

    void *const small = cache.alloc_near(24);
    ASSERT_TRUE(aligned16(small));
    cache.dealloc(small, 24);
    // 24 and 17 both round up to 32 bytes, hence the same list.
    EXPECT_EQ(cache.alloc_near(17), small);

    // code-area blocks go back to their own lists
    void *const code = cache.alloc(40);
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(aligned16(code));
    cache.dealloc(code, 40);
    // The near area is asked first, while the freed block is still listed; the next line then gets
    // it, as 33 and 40 both round up to 48.
    EXPECT_NE(cache.alloc_near(40), code);
    EXPECT_EQ(cache.alloc(33), code);
}

TEST(DrcCache, AFailingAllocChangesNothing)
{
    drc_cache cache(BYTES);
    u8 *const end = cache.end();
    u8 *const limit = cache.limit();
    EXPECT_EQ(cache.alloc(cache.size()), nullptr);
    EXPECT_EQ(cache.end(), end);
    EXPECT_EQ(cache.limit(), limit);
    void *const data = cache.alloc(4100);
    ASSERT_NE(data, nullptr);
    // 4100 is no multiple of a page, so limit, which stays on a page boundary, lies below end.
    EXPECT_LT(cache.limit(), cache.end());
    EXPECT_EQ((cache.limit() - cache.cache()) % cache.page_size(), 0);
    // the near area ends at base
    std::size_t const room = std::size_t(cache.base() - cache.near_top());
    // The request that is one byte too large must leave near_top alone, or the exact fit on the
    // next line would fail.
    EXPECT_EQ(cache.alloc_near(room + 1), nullptr);
    EXPECT_NE(cache.alloc_near(room), nullptr);
    EXPECT_EQ(cache.alloc_near(1), nullptr);
}

TEST(DrcCache, TemporariesGoAtFlush)
{
    drc_cache cache(BYTES);
    void *const near = cache.alloc_near(64);
    auto *const permanent = static_cast<u8 *>(cache.alloc(64));
    std::memset(permanent, 0x5A, 64);
    u8 *const temp = static_cast<u8 *>(cache.alloc_temporary(20));
    EXPECT_EQ(temp, cache.base());
    // 20 bytes take 32, the next multiple of 16.
    EXPECT_EQ(cache.top(), cache.base() + 32);
    EXPECT_EQ(cache.alloc_temporary(std::size_t(cache.limit() - cache.top()) + 1), nullptr);
    cache.flush();
    EXPECT_EQ(cache.top(), cache.base());
    EXPECT_EQ(cache.alloc_temporary(20), temp);
    EXPECT_EQ(permanent[63], 0x5A);
    // The near block is still in use after the flush, so its address is not handed out again.
    EXPECT_NE(cache.alloc_near(64), near);
}

struct oob_log
{
    drc_cache *cache;
    std::vector<int> order;
};

// Writes its id as one byte and moves the shared cursor on, so that the next request continues
// behind it. The log in param1 must live until end_codegen has run the requests.
void emit_byte(u8 **cursor, void *param1, void *param2)
{
    auto &log = *static_cast<oob_log *>(param1);
    int const id = int(reinterpret_cast<std::intptr_t>(param2));
    log.order.push_back(id);
    *(*cursor)++ = u8(id);
    // the first request adds one more, which must run in the same end_codegen
    if (id == 1)
        log.cache->request_oob_codegen(&emit_byte, &log, reinterpret_cast<void *>(std::intptr_t(3)));
}

TEST(DrcCache, CodeGenerationRunsRequestsInOrder)
{
    drc_cache cache(BYTES);
    oob_log log{&cache, {}};
    EXPECT_EQ(cache.begin_codegen(cache.size()), nullptr);
    u8 **const cursor = cache.begin_codegen(16);
    ASSERT_NE(cursor, nullptr);
    u8 *const start = *cursor;
    *(*cursor)++ = 0xAA;
    cache.request_oob_codegen(&emit_byte, &log, reinterpret_cast<void *>(std::intptr_t(1)));
    cache.request_oob_codegen(&emit_byte, &log, reinterpret_cast<void *>(std::intptr_t(2)));
    EXPECT_EQ(cache.end_codegen(), start);
    EXPECT_EQ(log.order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(start[0], 0xAA);
    EXPECT_EQ(start[1], 1);
    EXPECT_EQ(start[3], 3);
    // Four bytes are written, AA 01 02 03, and top is rounded up to 16.
    EXPECT_EQ(cache.top(), start + 16);

    // with no requests: the start, and top 16-aligned
    u8 **const again = cache.begin_codegen(16);
    u8 *const second = *again;
    *again += 5;
    EXPECT_EQ(cache.end_codegen(), second);
    EXPECT_TRUE(aligned16(cache.top()));
    EXPECT_EQ(cache.top(), second + 16);
    // Still 3: the requests of the first round are not run again.
    EXPECT_EQ(log.order.size(), 3u);
}

} // namespace
