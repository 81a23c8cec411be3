#include "drccache.h"

#include "emucore.h"
#include "osdlib.h"

namespace
{

u8 *round_up(u8 *ptr, std::size_t alignment) noexcept
{
    auto const value = reinterpret_cast<std::uintptr_t>(ptr);
    return ptr + ((alignment - value % alignment) % alignment);
}

} // anonymous namespace

drc_cache::drc_cache(std::size_t bytes)
{
    std::size_t const rest = (bytes > NEAR_BYTES) ? (bytes - NEAR_BYTES) : 0;
    std::size_t size = 0;
    std::size_t page_size = 0;
    void *const block = osd::virtual_memory_allocation::do_alloc(
            {NEAR_BYTES, rest}, osd::virtual_memory_allocation::READ | osd::virtual_memory_allocation::WRITE, size,
            page_size);
    if (!block)
        throw emu_fatalerror("drc_cache: Error allocating virtual memory");
    m_cache = static_cast<u8 *>(block);
    m_size = size;
    m_page_size = page_size;
    m_near = m_neartop = m_cache;
    m_base = round_up(m_cache + NEAR_BYTES, m_page_size);

    bool const whole_pages = m_page_size != 0 && (m_size % m_page_size) == 0;
    if (!whole_pages || !osd::virtual_memory_allocation::do_set_access(
                                m_cache, m_size, osd::virtual_memory_allocation::READ | osd::virtual_memory_allocation::WRITE))
    {
        osd::virtual_memory_allocation::do_free(m_cache, m_size);
        m_cache = nullptr;
        throw emu_fatalerror("drc_cache: Error marking cache read/write");
    }
}

drc_cache::~drc_cache()
{
    if (m_cache)
        osd::virtual_memory_allocation::do_free(m_cache, m_size);
}

void *drc_cache::alloc_near(std::size_t bytes)
{
    if (bytes < MAX_PERMANENT_ALLOC)
    {
        free_link *&head = m_near_free[(bytes + CACHE_ALIGNMENT - 1) / CACHE_ALIGNMENT];
        if (head)
        {
            free_link *const block = head;
            head = block->m_next;
            return block;
        }
    }
    u8 *const start = round_up(m_neartop, CACHE_ALIGNMENT);
    if (start > m_base || std::size_t(m_base - start) < bytes)
        return nullptr;
    m_neartop = start + bytes;
    return start;
}
