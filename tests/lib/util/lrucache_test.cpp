#include "lrucache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// Counts the values alive, so that eviction is seen to destroy them.
struct tracked
{
    explicit tracked(int &alive) : m_alive(alive) { ++m_alive; }
    ~tracked() { --m_alive; }
    int &m_alive;
};

TEST(LruCacheMap, EvictsTheLeastRecentlyUsedAndAHitRefreshes)
{
    int alive = 0;
    util::lru_cache_map<int, std::unique_ptr<tracked>> cache(100);
    for (int key = 0; key < 100; ++key)
        cache[key] = std::make_unique<tracked>(alive);
    ASSERT_EQ(cache.size(), 100u);
    ASSERT_EQ(alive, 100);

    // A hit keeps the value and makes key 0 the most recently used, so 1 goes first.
    ASSERT_NE(cache[0], nullptr);
    EXPECT_EQ(alive, 100);

    EXPECT_EQ(cache[100], nullptr); // a new key comes with an empty value
    EXPECT_EQ(cache.size(), 100u);
    EXPECT_EQ(alive, 99); // the evicted value was destroyed
    EXPECT_FALSE(cache.contains(1));
    EXPECT_TRUE(cache.contains(0));
    EXPECT_TRUE(cache.contains(2));

    cache[101];
    EXPECT_FALSE(cache.contains(2));
    EXPECT_TRUE(cache.contains(0));
    // An evicted key comes back empty.
    EXPECT_EQ(cache[1], nullptr);
    EXPECT_FALSE(cache.contains(3));

    cache.clear();
    EXPECT_EQ(alive, 0);
}

TEST(LruCacheMap, CapacityOneKeepsOnlyTheLastKey)
{
    util::lru_cache_map<std::string, int> cache(1);
    cache["a"] = 1;
    cache["b"] = 2;
    EXPECT_FALSE(cache.contains("a"));
    EXPECT_EQ(cache["b"], 2);
    EXPECT_EQ(cache.size(), 1u);
}

} // namespace
