// The recompiler's code cache: one block of host memory holding a near area for processor state
// and small records at the bottom, and the code area above it. This first version takes the block
// from the host, keeps it readable and writable, and serves the near area; code generation, the
// code area's allocators and executable pages come with the recompiler.
#ifndef ZELK_DRC_DRCCACHE_H
#define ZELK_DRC_DRCCACHE_H

#include "coretypes.h"

#include <array>
#include <cstddef>

class drc_cache
{
public:
    // Bytes of the near area, before rounding to a page.
    static constexpr std::size_t NEAR_BYTES = 0x20000;
    // Requests below this many bytes come from and return to the free lists.
    static constexpr std::size_t MAX_PERMANENT_ALLOC = 1024;
    static constexpr std::size_t CACHE_ALIGNMENT = 16;

    // Takes a block of the near area plus (bytes - NEAR_BYTES), each rounded up to pages, read and
    // write; a host refusal is a fatal error.
    explicit drc_cache(std::size_t bytes);
    ~drc_cache();
    drc_cache(drc_cache const &) = delete;
    drc_cache &operator=(drc_cache const &) = delete;

    // Permanent memory in the near area, 16-byte aligned; null when the area is full.
    void *alloc_near(std::size_t bytes);

    u8 *near() const noexcept { return m_near; }
    u8 *near_top() const noexcept { return m_neartop; }
    u8 *base() const noexcept { return m_base; }
    u8 *cache() const noexcept { return m_cache; }
    std::size_t size() const noexcept { return m_size; }
    std::size_t page_size() const noexcept { return m_page_size; }
    bool contains_pointer(void const *ptr) const noexcept
    {
        auto const *const p = static_cast<u8 const *>(ptr);
        return p >= m_cache && p < m_cache + m_size;
    }

private:
    // A freed block holds the link to the next free block in its first bytes.
    struct free_link
    {
        free_link *m_next;
    };

    u8 *m_cache = nullptr;
    std::size_t m_size = 0;
    std::size_t m_page_size = 0;
    u8 *m_near = nullptr;
    u8 *m_neartop = nullptr;
    u8 *m_base = nullptr;
    // One list per 16-byte size class 0 to 64; nothing returns blocks to them yet.
    std::array<free_link *, MAX_PERMANENT_ALLOC / CACHE_ALIGNMENT + 1> m_near_free{};
};

#endif
