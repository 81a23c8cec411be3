#include "renderprim.h"

#include <algorithm>
#include <cstdint>

render_quad_texuv const oriented_texcoords[8] = {
    {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, // none
    {{1, 0}, {0, 0}, {1, 1}, {0, 1}}, // flip X
    {{0, 1}, {1, 1}, {0, 0}, {1, 0}}, // flip Y
    {{1, 1}, {0, 1}, {1, 0}, {0, 0}}, // flip X and Y
    {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, // swap
    {{0, 1}, {0, 0}, {1, 1}, {1, 0}}, // swap, flip X
    {{1, 0}, {1, 1}, {0, 0}, {0, 1}}, // swap, flip Y
    {{1, 1}, {1, 0}, {0, 1}, {0, 0}}  // swap, flip X and Y
};

render_primitive *render_primitive_list::alloc(render_primitive::primitive_type type)
{
    render_primitive *result = m_primitive_pool.detach_head();
    if (!result)
        result = new render_primitive;
    result->reset();
    result->type = type;
    return result;
}

void render_primitive_list::append_or_return(render_primitive *prim, bool clipped) noexcept
{
    (clipped ? m_primitive_pool : m_primlist).append(*prim);
}

void render_primitive_list::release_all() noexcept
{
    m_primitive_pool.splice_all(m_primlist);
    m_reference_pool.splice_all(m_reflist);
    if (m_ref_table_used)
        std::fill(m_ref_table.begin(), m_ref_table.end(), nullptr);
    m_ref_table_used = 0;
    m_null_ref = false;
}

std::size_t render_primitive_list::reference_slot(void const *refptr) const noexcept
{
    std::size_t const mask = m_ref_table.size() - 1;
    std::size_t at = std::size_t((u64(reinterpret_cast<std::uintptr_t>(refptr)) * 0x9e3779b97f4a7c15ULL) >> 32) & mask;
    while (m_ref_table[at] && m_ref_table[at] != refptr)
        at = (at + 1) & mask;
    return at;
}

void render_primitive_list::add_reference(void const *refptr)
{
    if (!refptr && m_null_ref)
        return;
    if (!refptr)
        m_null_ref = true;
    else if (2 * (m_ref_table_used + 1) > m_ref_table.size())
    {
        std::vector<void const *> old(std::max<std::size_t>(64, 2 * m_ref_table.size()), nullptr);
        old.swap(m_ref_table);
        for (void const *entry : old)
            if (entry)
                m_ref_table[reference_slot(entry)] = entry;
    }
    if (refptr)
    {
        std::size_t const slot = reference_slot(refptr);
        if (m_ref_table[slot])
            return;
        m_ref_table[slot] = refptr;
        ++m_ref_table_used;
    }
    reference *ref = m_reference_pool.detach_head();
    if (!ref)
        ref = new reference;
    ref->m_refptr = refptr;
    m_reflist.append(*ref);
}

bool render_primitive_list::has_reference(void const *refptr) const noexcept
{
    if (!refptr)
        return m_null_ref;
    return !m_ref_table.empty() && m_ref_table[reference_slot(refptr)] != nullptr;
}
