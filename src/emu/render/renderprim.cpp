/*
 * Manages the lifecycle of a frame's primitives and bitmap references: records leave a pool, join
 * the live list, and return together in release_all. Each distinct reference is held twice, in a
 * list that supplies the pooled records and in a hash table that answers has_reference, so the two
 * must change together. The digest walks the live primitives in draw order and reads neither
 * references nor pools.
 */
#include "renderprim.h"

#include <algorithm>
#include <bit>
#include <cstdint>

// Rows are indexed by orientation bits: 1 flips X, 2 flips Y, 4 swaps. Row n + 4 is row n with u
// and v exchanged: row 1 starts {1, 0}, so row 5 starts {0, 1}.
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
    // A recycled record still carries its last use. The reset leaves its container alone, so a
    // stale one survives until the caller sets it.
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
    // The table keeps its size, so clearing costs a pass over every slot; a frame without non-null
    // references skips it.
    if (m_ref_table_used)
        std::fill(m_ref_table.begin(), m_ref_table.end(), nullptr);
    m_ref_table_used = 0;
    m_null_ref = false;
}

std::size_t render_primitive_list::reference_slot(void const *refptr) const noexcept
{
    std::size_t const mask = m_ref_table.size() - 1;
    // Aligned addresses end in zero bits, and so do the low bits of their products; taking the
    // slot from bit 32 upwards avoids clustering.
    std::size_t at = std::size_t((u64(reinterpret_cast<std::uintptr_t>(refptr)) * 0x9e3779b97f4a7c15ULL) >> 32) & mask;
    // Ends at the pointer's own slot or the first free one. The table must be non-empty, and the
    // half-full limit guarantees a free slot to stop at.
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
        // The first insertion allocates 64 slots; the 33rd distinct pointer finds 2 * 33 > 64 and
        // doubles them to 128. The mask changes with the size, so every entry must be placed
        // again.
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
    // The empty test comes first because reference_slot would index a table with no slots.
    return !m_ref_table.empty() && m_ref_table[reference_slot(refptr)] != nullptr;
}

namespace
{
// One step of a 64-bit multiply-rotate mix.
class digest_mix
{
public:
    void add(u64 value) noexcept
    {
        // Each step folds in the previous state, so the order of values counts, and so does the
        // order of primitives.
        m_state = std::rotl((m_state ^ value) * 0x9e3779b97f4a7c15u, 29) * 0xbf58476d1ce4e5b9u;
    }
    // Compares floats by bit pattern: 0.0 and -0.0 mix differently although they are equal.
    void add(float value) noexcept { add(u64(std::bit_cast<u32>(value))); }
    void add(void const *pointer) noexcept { add(u64(reinterpret_cast<std::uintptr_t>(pointer))); }
    void add(render_bounds const &b) noexcept
    {
        add(b.x0);
        add(b.y0);
        add(b.x1);
        add(b.y1);
    }
    u64 value() const noexcept { return m_state ^ (m_state >> 31); }

private:
    u64 m_state = 0x243f6a8885a308d3u;
};
} // namespace

std::optional<u64> render_primitive_list::digest() const noexcept
{
    digest_mix mix;
    for (render_primitive const *prim = m_primlist.first(); prim; prim = prim->next())
    {
        render_texinfo const &tex = prim->texture;
        if (tex.palette)
            return std::nullopt;
        mix.add(u64(prim->type));
        mix.add(prim->bounds);
        mix.add(prim->full_bounds);
        mix.add(prim->color.a);
        mix.add(prim->color.r);
        mix.add(prim->color.g);
        mix.add(prim->color.b);
        mix.add(u64(prim->flags));
        mix.add(prim->width);
        mix.add(tex.base);
        // Not the sequence number: a direct hand-out gets a new one every time.
        mix.add(u64(tex.rowpixels) << 32 | tex.serial);
        // Widening before the shift keeps both 32-bit halves intact; shifting a u32 by 32 would be
        // undefined.
        mix.add(u64(tex.width) << 32 | tex.height);
        mix.add(tex.unique_id);
        mix.add(tex.old_id);
        for (render_texuv const &uv : {prim->texcoords.tl, prim->texcoords.tr, prim->texcoords.bl, prim->texcoords.br})
        {
            mix.add(uv.u);
            mix.add(uv.v);
        }
    }
    return mix.value();
}
