#include "lib/util/lrucache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

// The keys in iteration order: least recently used first.
template <typename Map> std::vector<int> keys_of(Map const &map)
{
    std::vector<int> keys;
    for (auto const &entry : map)
        keys.push_back(entry.first);
    return keys;
}

TEST(LruCacheMap, FindRefreshesAndTheOneLookedUpSurvivesTheNextEviction)
{
    util::lru_cache_map<int, std::shared_ptr<int>> cache(128);
    std::vector<std::weak_ptr<int>> shares;
    for (int key = 0; key < 128; ++key)
    {
        auto value = std::make_shared<int>(key);
        shares.push_back(value);
        ASSERT_TRUE(cache.insert({key, std::move(value)}).second);
    }
    EXPECT_EQ(cache.find(1000), cache.end());
    auto const hit = cache.find(0);
    ASSERT_NE(hit, cache.end());
    EXPECT_EQ(*hit->second, 0);

    // The 129th key drops key 1 (0 was just used), and its share goes with it.
    auto const added = cache.insert({128, std::make_shared<int>(128)});
    EXPECT_TRUE(added.second);
    EXPECT_EQ(*added.first->second, 128);
    EXPECT_EQ(cache.size(), 128u);
    EXPECT_TRUE(shares[1].expired());
    EXPECT_FALSE(shares[0].expired());
    EXPECT_EQ(cache.find(1), cache.end());
    std::vector<int> const order = keys_of(cache);
    ASSERT_EQ(order.size(), 128u);
    EXPECT_EQ(order.front(), 2);
    EXPECT_EQ(order[order.size() - 2], 0);
    EXPECT_EQ(order.back(), 128);
}

TEST(LruCacheMap, InsertOfAHeldKeyKeepsTheOldValueAndLeavesTheOfferedOne)
{
    util::lru_cache_map<int, std::unique_ptr<int>> cache(3);
    cache.insert({1, std::make_unique<int>(10)});
    cache.insert({2, std::make_unique<int>(20)});
    cache.insert({3, std::make_unique<int>(30)});
    std::pair<int, std::unique_ptr<int>> offered(1, std::make_unique<int>(99));
    auto const result = cache.insert(std::move(offered));
    EXPECT_FALSE(result.second);
    EXPECT_EQ(*result.first->second, 10);
    ASSERT_NE(offered.second, nullptr); // not taken
    EXPECT_EQ(*offered.second, 99);
    EXPECT_EQ(keys_of(cache), (std::vector<int>{2, 3, 1}));
    cache.insert({4, nullptr});
    EXPECT_EQ(keys_of(cache), (std::vector<int>{3, 1, 4}));
}

TEST(LruCacheMap, SubscriptOnAFullMapOfEightAndAskingFor257KeysOf256)
{
    struct row
    {
        std::size_t capacity;
        int asked; // distinct keys asked for in turn, key 0 asked again before the last one
    };
    for (row const &r : {row{8, 9}, row{256, 257}})
    {
        SCOPED_TRACE(r.capacity);
        util::lru_cache_map<int, int> cache(r.capacity);
        for (int key = 0; key < r.asked - 1; ++key)
            cache[key] = key + 1;
        EXPECT_EQ(cache[0], 1); // held: the stored value, unchanged, and now the most recent
        EXPECT_EQ(cache[r.asked - 1], 0);
        EXPECT_EQ(cache.size(), r.capacity);
        EXPECT_TRUE(cache.contains(0));
        EXPECT_FALSE(cache.contains(1)); // the first key not asked for again
        EXPECT_TRUE(cache.contains(2));
    }
}

} // namespace
