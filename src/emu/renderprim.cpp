/*
 * Recycles primitives and reference records between live lists and free pools, so a list refilled
 * after release_all() allocates only when a pool runs dry. A primitive from alloc() is in neither
 * list until append_or_return() files it. References are also kept in a sorted vector, which makes
 * the duplicate check a binary search.
 */
#include "renderprim.h"

#include <algorithm>
#include <functional>

// The index is a bit set: 1 flips X, 2 flips Y and 4 swaps the axes, so entry 5 is swap with flip
// X.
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
    // A pooled primitive still carries its former contents.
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
    m_sorted_refs.clear();
}

void render_primitive_list::add_reference(void const *refptr)
{
    // std::less orders unrelated pointers, which the built-in < does not promise.
    auto const at = std::lower_bound(m_sorted_refs.begin(), m_sorted_refs.end(), refptr, std::less<void const *>());
    if (at != m_sorted_refs.end() && *at == refptr)
        return;
    m_sorted_refs.insert(at, refptr);
    reference *ref = m_reference_pool.detach_head();
    if (!ref)
        ref = new reference;
    ref->m_refptr = refptr;
    m_reflist.append(*ref);
}

bool render_primitive_list::has_reference(void const *refptr) const noexcept
{
    return std::binary_search(m_sorted_refs.begin(), m_sorted_refs.end(), refptr, std::less<void const *>());
}
