#include "drccache.h"

#include "emu/emucore.h"
#include "lib/osdcore/osdlib.h"
#include "lib/osdcore/osdoutput.h"

#include <cstdint>

namespace
{

using vma = osd::virtual_memory_allocation;

u8 *round_up(u8 *ptr, std::size_t alignment) noexcept
{
    auto const value = reinterpret_cast<std::uintptr_t>(ptr);
    return ptr + ((alignment - value % alignment) % alignment);
}

u8 *round_down(u8 *ptr, std::size_t alignment) noexcept
{
    auto const value = reinterpret_cast<std::uintptr_t>(ptr);
    return ptr - (value % alignment);
}

std::size_t size_class(std::size_t bytes) noexcept
{
    return (bytes + drc_cache::CACHE_ALIGNMENT - 1) / drc_cache::CACHE_ALIGNMENT;
}

} // anonymous namespace

drc_cache::drc_cache(std::size_t bytes)
{
    std::size_t const rest = (bytes > NEAR_BYTES) ? (bytes - NEAR_BYTES) : 0;
    std::size_t size = 0;
    std::size_t page_size = 0;
    void *const block = vma::do_alloc({NEAR_BYTES, rest}, vma::READ | vma::WRITE, size, page_size);
    if (!block)
        throw emu_fatalerror("drc_cache: Error allocating virtual memory");
    m_cache = static_cast<u8 *>(block);
    m_size = size;
    m_page_size = page_size;
    m_near = m_neartop = m_cache;
    m_base = m_top = round_up(m_cache + NEAR_BYTES, m_page_size);
    m_limit = m_end = m_cache + m_size;
    m_writable_extent = m_size;

    bool const whole_pages = m_page_size != 0 && (m_size % m_page_size) == 0;
    if (!whole_pages || !vma::do_set_access(m_cache, m_size, vma::READ | vma::WRITE))
    {
        vma::do_free(m_cache, m_size);
        m_cache = nullptr;
        throw emu_fatalerror("drc_cache: Error marking cache read/write");
    }

    if (m_base < m_cache + m_size &&
        vma::do_set_access(m_base, m_size - std::size_t(m_base - m_cache), vma::READ | vma::WRITE | vma::EXECUTE))
    {
        osd_printf_verbose("drc_cache: RWX pages supported\n");
        m_rwx = true;
    }
    else
    {
        osd_printf_verbose("drc_cache: Using W^X mode\n");
    }
}

drc_cache::~drc_cache()
{
    m_oob_list.clear();
    m_oob_free.clear();
    if (m_cache)
        vma::do_free(m_cache, m_size);
}

void *drc_cache::alloc_near(std::size_t bytes)
{
    if (bytes < MAX_PERMANENT_ALLOC)
    {
        free_link *&head = m_near_free[size_class(bytes)];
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

void *drc_cache::alloc(std::size_t bytes)
{
    if (bytes < MAX_PERMANENT_ALLOC)
    {
        free_link *&head = m_free[size_class(bytes)];
        if (head)
        {
            free_link *const block = head;
            head = block->m_next;
            return block;
        }
    }
    if (bytes > std::size_t(m_end - m_top))
        return nullptr;
    u8 *const end = round_down(m_end - bytes, CACHE_ALIGNMENT);
    u8 *const limit = round_down(end, m_page_size);
    if (end < m_top || limit < m_top)
        return nullptr;
    m_end = end;
    m_limit = limit;
    return end;
}

void *drc_cache::alloc_temporary(std::size_t bytes)
{
    if (bytes > std::size_t(m_limit - m_top))
        return nullptr;
    make_writable();
    u8 *const result = m_top;
    m_top = round_up(m_top + bytes, CACHE_ALIGNMENT);
    if (m_top > m_limit)
        m_top = m_limit;
    return result;
}

void drc_cache::dealloc(void *memory, std::size_t bytes)
{
    if (!memory || bytes >= MAX_PERMANENT_ALLOC)
        return;
    free_lists &lists = (static_cast<u8 *>(memory) < m_base) ? m_near_free : m_free;
    auto *const block = static_cast<free_link *>(memory);
    free_link *&head = lists[size_class(bytes)];
    block->m_next = head;
    head = block;
}

void drc_cache::flush()
{
    // requests of a generation that was abandoned would patch code that is gone
    m_oob_free.splice(m_oob_free.begin(), m_oob_list);
    m_codegen = nullptr;
    m_top = m_base;
    make_writable();
}

void drc_cache::codegen_init()
{
    make_writable();
}

u8 **drc_cache::begin_codegen(std::size_t reserve_bytes)
{
    if (reserve_bytes > std::size_t(m_limit - m_top))
        return nullptr;
    make_writable();
    m_codegen = m_top;
    return &m_top;
}

u8 *drc_cache::end_codegen()
{
    while (!m_oob_list.empty())
    {
        oob_handler const &request = m_oob_list.front();
        request.m_callback(&m_top, request.m_param1, request.m_param2);
        m_oob_free.splice(m_oob_free.begin(), m_oob_list, m_oob_list.begin());
    }
    u8 *const result = m_codegen ? m_codegen : m_top;
    if (m_top > result)
        osd::invalidate_instruction_cache(result, std::size_t(m_top - result));
    m_codegen = nullptr;
    m_top = round_up(m_top, CACHE_ALIGNMENT);
    return result;
}

void drc_cache::codegen_complete()
{
    make_executable();
}

void drc_cache::request_oob_codegen(oob_func callback, void *param1, void *param2)
{
    if (m_oob_free.empty())
        m_oob_list.emplace_back();
    else
        m_oob_list.splice(m_oob_list.end(), m_oob_free, m_oob_free.begin());
    oob_handler &request = m_oob_list.back();
    request.m_callback = callback;
    request.m_param1 = param1;
    request.m_param2 = param2;
}

void drc_cache::make_writable()
{
    if (!m_executable)
        return;
    if (!m_rwx && m_page_size != 0 && (m_writable_extent % m_page_size) == 0 && m_writable_extent <= m_size)
        vma::do_set_access(m_cache, m_writable_extent, vma::READ | vma::WRITE);
    m_executable = false;
}

void drc_cache::make_executable()
{
    if (m_executable)
        return;
    if (!m_rwx && m_page_size != 0)
    {
        std::size_t const offset = std::size_t(m_base - m_cache);
        std::size_t const length = std::size_t(round_up(m_top, m_page_size) - m_base);
        if ((offset % m_page_size) == 0 && (length % m_page_size) == 0 && offset + length <= m_size && length != 0)
            vma::do_set_access(m_cache + offset, length, vma::READ | vma::EXECUTE);
    }
    m_executable = true;
}
