#include "luaalloc.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// In front of every large block: its capacity, aligned as malloc aligns.
struct alignas(std::max_align_t) lua_block_pool::header
{
    std::size_t capacity;
};

namespace
{

template <typename H> H *header_of(void *block) noexcept
{
    return static_cast<H *>(block) - 1;
}

// A block of this capacity serves a request of this size without wasting more than half.
bool fits(std::size_t capacity, std::size_t size) noexcept
{
    return capacity >= size && capacity / 2 <= size;
}

} // namespace

lua_block_pool::~lua_block_pool()
{
    for (header *&h : m_kept)
    {
        std::free(h);
        h = nullptr;
    }
}

std::size_t lua_block_pool::kept_count() const noexcept
{
    return std::size_t(std::count_if(m_kept.begin(), m_kept.end(), [](header const *h) { return h != nullptr; }));
}

void *lua_block_pool::allocate(void *ud, void *ptr, std::size_t osize, std::size_t nsize) noexcept
{
    auto &pool = *static_cast<lua_block_pool *>(ud);
    if (nsize == 0)
    {
        // Lua passes the block's size with every block it hands back, so the size tells which
        // kind of block it is.
        if (ptr && osize >= large)
            pool.release(ptr);
        else
            std::free(ptr);
        return nullptr;
    }
    // Without a block, osize is the kind of object Lua makes.
    if (!ptr)
        return (nsize >= large) ? pool.acquire(nsize) : std::malloc(nsize);
    return pool.resize(ptr, osize, nsize);
}

void *lua_block_pool::acquire(std::size_t size) noexcept
{
    header **best = nullptr;
    for (header *&h : m_kept)
        if (h && fits(h->capacity, size) && (!best || h->capacity < (*best)->capacity))
            best = &h;
    if (best)
    {
        header *const h = *best;
        *best = nullptr;
        m_kept_total -= h->capacity;
        return h + 1;
    }
    if (size > SIZE_MAX - sizeof(header))
        return nullptr;
    auto *h = static_cast<header *>(std::malloc(sizeof(header) + size));
    if (!h && m_kept_total != 0)
    {
        // Short of memory: what waits for reuse goes back first.
        for (header *&k : m_kept)
        {
            std::free(k);
            k = nullptr;
        }
        m_kept_total = 0;
        h = static_cast<header *>(std::malloc(sizeof(header) + size));
    }
    if (!h)
        return nullptr;
    h->capacity = size;
    return h + 1;
}

void lua_block_pool::release(void *block) noexcept
{
    header *const h = header_of<header>(block);
    std::size_t const capacity = h->capacity;
    // An empty place, else the smallest block kept, which a larger one replaces.
    header **slot = nullptr;
    for (header *&k : m_kept)
    {
        if (!k)
        {
            slot = &k;
            break;
        }
        if (!slot || k->capacity < (*slot)->capacity)
            slot = &k;
    }
    std::size_t const freed = (slot && *slot) ? (*slot)->capacity : 0;
    if (slot && (!*slot || freed < capacity) && m_kept_total - freed + capacity <= kept_bytes)
    {
        std::free(*slot);
        *slot = h;
        m_kept_total = m_kept_total - freed + capacity;
        return;
    }
    std::free(h);
}

void *lua_block_pool::resize(void *ptr, std::size_t osize, std::size_t nsize) noexcept
{
    bool const was_large = osize >= large;
    bool const now_large = nsize >= large;
    if (!was_large && !now_large)
        return std::realloc(ptr, nsize);
    if (was_large && now_large)
    {
        header *const h = header_of<header>(ptr);
        if (fits(h->capacity, nsize))
            return ptr;
        if (nsize > SIZE_MAX - sizeof(header))
            return nullptr;
        auto *const moved = static_cast<header *>(std::realloc(h, sizeof(header) + nsize));
        if (!moved)
            return nullptr;
        moved->capacity = nsize;
        return moved + 1;
    }
    // Across the threshold the block changes kind: a new one and a copy.
    void *const block = now_large ? acquire(nsize) : std::malloc(nsize);
    if (!block)
        return nullptr;
    std::memcpy(block, ptr, std::min(osize, nsize));
    if (was_large)
        release(ptr);
    else
        std::free(ptr);
    return block;
}
