// The Lua state's allocator: large freed blocks kept for reuse within bounds, contents kept when a
// block changes size across the large threshold, and a real state running on it.
#include "luaalloc.h"

#include <lua5.3/lua.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

constexpr std::size_t MiB = std::size_t(1) << 20;

void *alloc(lua_block_pool &pool, std::size_t size)
{
    return lua_block_pool::allocate(&pool, nullptr, LUA_TSTRING, size);
}

void release(lua_block_pool &pool, void *p, std::size_t size)
{
    lua_block_pool::allocate(&pool, p, size, 0);
}

void *resize(lua_block_pool &pool, void *p, std::size_t from, std::size_t to)
{
    return lua_block_pool::allocate(&pool, p, from, to);
}

void fill(void *p, std::size_t size, unsigned seed)
{
    auto *const b = static_cast<std::uint8_t *>(p);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = std::uint8_t(i * 31 + seed);
}

// The first position where the pattern differs, or size when it holds throughout.
std::size_t pattern_holds(void const *p, std::size_t size, unsigned seed)
{
    auto const *const b = static_cast<std::uint8_t const *>(p);
    for (std::size_t i = 0; i < size; ++i)
        if (b[i] != std::uint8_t(i * 31 + seed))
            return i;
    return size;
}

// A freed 1 MiB block serves a later request it fits without wasting more than half of it.
TEST(LuaBlockPool, FreedLargeBlockServesTheRequestsItFits)
{
    struct row
    {
        std::size_t request;
        bool reused;
    };
    for (row const r : {row{MiB, true}, row{MiB / 2 + 1, true}, row{MiB / 2 - 1, false}, row{MiB + 1, false}})
    {
        lua_block_pool pool;
        void *const first = alloc(pool, MiB);
        ASSERT_NE(first, nullptr);
        release(pool, first, MiB);
        EXPECT_EQ(pool.kept_count(), 1u);
        void *const second = alloc(pool, r.request);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second == first, r.reused) << r.request;
        // The whole request is writable (AddressSanitizer sees an overrun).
        fill(second, r.request, 1);
        EXPECT_EQ(pool.kept_count(), r.reused ? 0u : 1u);
        release(pool, second, r.request);
    }
}

TEST(LuaBlockPool, KeepsFewBlocksAndPrefersTheLarger)
{
    lua_block_pool pool;
    std::vector<void *> blocks;
    for (std::size_t i = 0; i < lua_block_pool::kept + 3; ++i)
        blocks.push_back(alloc(pool, MiB * (i + 1)));
    for (std::size_t i = 0; i < blocks.size(); ++i)
        release(pool, blocks[i], MiB * (i + 1));
    EXPECT_EQ(pool.kept_count(), lua_block_pool::kept);
    // The three smallest went; the rest wait: 4 + 5 + ... + 11 MiB.
    std::size_t kept_sum = 0;
    for (std::size_t i = 3; i < blocks.size(); ++i)
        kept_sum += MiB * (i + 1);
    EXPECT_EQ(pool.kept_total(), kept_sum);
    void *const again = alloc(pool, MiB);
    EXPECT_EQ(pool.kept_count(), lua_block_pool::kept); // no kept block fits 1 MiB
    release(pool, again, MiB);                           // and it is the smallest: not kept
    EXPECT_EQ(pool.kept_total(), kept_sum);

    // One block beyond the total bound is never kept; small blocks never are.
    lua_block_pool other;
    void *const huge = alloc(other, lua_block_pool::kept_bytes + 1);
    ASSERT_NE(huge, nullptr);
    release(other, huge, lua_block_pool::kept_bytes + 1);
    void *const small = alloc(other, 100);
    release(other, small, 100);
    EXPECT_EQ(other.kept_count(), 0u);
}

// Growing and shrinking through every pair of kinds keeps the bytes both sizes share.
TEST(LuaBlockPool, ResizingKeepsContentsAcrossTheThreshold)
{
    std::size_t const small = 1000, large = lua_block_pool::large, larger = 5 * MiB;
    std::vector<std::size_t> const steps = {small, large, larger, large + 10, 3 * small, 2 * small, larger, small};
    lua_block_pool pool;
    // A kept block is taken up on the way, so a reused block is resized too.
    release(pool, alloc(pool, large + 100), large + 100);
    void *p = alloc(pool, steps[0]);
    fill(p, steps[0], 7);
    for (std::size_t i = 1; i < steps.size(); ++i)
    {
        std::size_t const from = steps[i - 1], to = steps[i];
        p = resize(pool, p, from, to);
        ASSERT_NE(p, nullptr);
        std::size_t const shared = std::min(from, to);
        EXPECT_EQ(pattern_holds(p, shared, 7), shared) << from << " -> " << to;
        fill(p, to, 7);
    }
    release(pool, p, steps.back());
}

// A state on the pool: megabyte strings made and dropped, a large table grown and shrunk.
TEST(LuaBlockPool, StateRunsOnIt)
{
    lua_block_pool pool;
    lua_State *const L = lua_newstate(&lua_block_pool::allocate, &pool);
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    int const status = luaL_dostring(L, R"(
        local total = 0
        for i = 1, 40 do
            local s = string.rep(string.char(65 + i % 26), 1 << 20) .. i
            total = total + #s + s:byte(1 << 19)
        end
        local t = {}
        for i = 1, 100000 do t[i] = i end
        for i = 100000, 1, -1 do t[i] = nil end
        collectgarbage()
        return total .. ' ' .. #t)");
    ASSERT_EQ(status, LUA_OK) << lua_tostring(L, -1);
    // 40 strings of 2^20 bytes and their numbers' 71 digits, and the sum of their middle bytes.
    std::size_t middle = 0;
    for (int i = 1; i <= 40; ++i)
        middle += std::size_t(65 + i % 26);
    EXPECT_EQ(std::string(lua_tostring(L, -1)), std::to_string(40 * MiB + 71 + middle) + " 0");
    EXPECT_GT(pool.kept_count(), 0u);
    lua_close(L);
}

} // namespace
