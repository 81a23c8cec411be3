// The allocator of the engine's Lua state: small blocks go straight to the C library; large ones
// (strings of memory read back, big tables) carry their capacity in a header, and a few freed
// large blocks are kept for the next large request that fits, so a script that makes a
// megabyte string per frame reuses warm pages instead of faulting in fresh ones each time.
#ifndef ZELK_FRONTEND_LUAALLOC_H
#define ZELK_FRONTEND_LUAALLOC_H

#include <array>
#include <cstddef>

class lua_block_pool
{
public:
    // Blocks from this size up are pooled; a kept block serves a request of at least half its
    // capacity; at most `kept` blocks and `kept_bytes` bytes wait for reuse.
    static constexpr std::size_t large = std::size_t(64) << 10;
    static constexpr std::size_t kept = 8;
    static constexpr std::size_t kept_bytes = std::size_t(64) << 20;

    lua_block_pool() = default;
    ~lua_block_pool();
    lua_block_pool(lua_block_pool const &) = delete;
    lua_block_pool &operator=(lua_block_pool const &) = delete;

    // The lua_Alloc function; `ud` is the pool.
    static void *allocate(void *ud, void *ptr, std::size_t osize, std::size_t nsize) noexcept;

    // Blocks waiting for reuse and their bytes.
    std::size_t kept_count() const noexcept;
    std::size_t kept_total() const noexcept { return m_kept_total; }

private:
    struct header;

    void *acquire(std::size_t size) noexcept;
    void release(void *block) noexcept;
    void *resize(void *ptr, std::size_t osize, std::size_t nsize) noexcept;

    std::array<header *, kept> m_kept{};
    std::size_t m_kept_total = 0;
};

#endif
