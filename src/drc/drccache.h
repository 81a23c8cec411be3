// The recompiler's code cache: one block of host memory holding a near area for processor state
// and small records at the bottom, the code area above it growing upwards, and permanent data
// carved downwards from the top. Code pages are either read-write-execute for good or switched
// between writable and executable around each code generation (W^X).
#ifndef ZELK_DRC_DRCCACHE_H
#define ZELK_DRC_DRCCACHE_H

#include "lib/util/coretypes.h"

#include <array>
#include <cstddef>
#include <list>

class drc_cache
{
public:
    // Emits code at the cursor and advances it.
    using oob_func = void (*)(u8 **cursor, void *param1, void *param2);

    // Bytes of the near area, before rounding to a page.
    static constexpr std::size_t NEAR_BYTES = 0x20000;
    // Requests below this many bytes come from and return to the free lists.
    static constexpr std::size_t MAX_PERMANENT_ALLOC = 1024;
    static constexpr std::size_t CACHE_ALIGNMENT = 16;

    // Takes a block of the near area plus (bytes - NEAR_BYTES), each rounded up to pages, read and
    // write, then tries read-write-execute on the code area; a host refusal of the block is fatal.
    explicit drc_cache(std::size_t bytes);
    ~drc_cache();
    drc_cache(drc_cache const &) = delete;
    drc_cache &operator=(drc_cache const &) = delete;

    // Permanent memory in the near area, 16-byte aligned; null when the area is full.
    void *alloc_near(std::size_t bytes);
    // Permanent memory carved downwards from the top of the code area; null, changing nothing,
    // when it would pass the code.
    void *alloc(std::size_t bytes);
    // Memory at the top of the code area, until the next flush; null when there is no room.
    void *alloc_temporary(std::size_t bytes);
    // Returns a block below MAX_PERMANENT_ALLOC bytes from alloc or alloc_near to its free list.
    void dealloc(void *memory, std::size_t bytes);

    // Drops all code, temporaries and pending out-of-band requests; the near area, permanent
    // data and free lists survive.
    void flush();
    void codegen_init();
    // Null when reserve bytes do not fit; else the address of the top cursor.
    u8 **begin_codegen(std::size_t reserve_bytes);
    // Runs the out-of-band requests, makes the new code visible and returns where it starts.
    u8 *end_codegen();
    // Makes the code area executable; back ends call it before entering generated code.
    void codegen_complete();
    void request_oob_codegen(oob_func callback, void *param1 = nullptr, void *param2 = nullptr);

    u8 *near() const noexcept { return m_near; }
    u8 *near_top() const noexcept { return m_neartop; }
    u8 *base() const noexcept { return m_base; }
    u8 *top() const noexcept { return m_top; }
    u8 *limit() const noexcept { return m_limit; }
    u8 *end() const noexcept { return m_end; }
    u8 *cache() const noexcept { return m_cache; }
    std::size_t size() const noexcept { return m_size; }
    std::size_t page_size() const noexcept { return m_page_size; }
    bool rwx() const noexcept { return m_rwx; }
    bool executable() const noexcept { return m_executable; }
    bool generating_code() const noexcept { return m_codegen != nullptr; }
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
    struct oob_handler
    {
        oob_func m_callback = nullptr;
        void *m_param1 = nullptr;
        void *m_param2 = nullptr;
    };
    using free_lists = std::array<free_link *, MAX_PERMANENT_ALLOC / CACHE_ALIGNMENT + 1>;

    void make_writable();
    void make_executable();

    u8 *m_cache = nullptr;
    std::size_t m_size = 0;
    std::size_t m_page_size = 0;
    u8 *m_near = nullptr;
    u8 *m_neartop = nullptr;
    u8 *m_base = nullptr;
    u8 *m_top = nullptr;
    u8 *m_limit = nullptr;
    u8 *m_end = nullptr;
    u8 *m_codegen = nullptr;
    std::size_t m_writable_extent = 0;
    bool m_executable = false;
    bool m_rwx = false;
    std::list<oob_handler> m_oob_list;
    std::list<oob_handler> m_oob_free;
    free_lists m_free{};
    free_lists m_near_free{};
};

#endif
