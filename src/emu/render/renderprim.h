// Render primitives and the pooled, lockable lists that carry them to the host renderers.
//
// A target builds one primitive list per frame and a renderer draws it, possibly on another
// thread, each under the list's recursive lock. Besides its primitives a list records every
// bitmap their texels point into, so a texture about to replace or free a bitmap can release
// each list still referring to it. Records are pooled first-in first-out and never freed while
// the list lives: a frame's primitives and references go back in two constant-time splices.
#ifndef ZELK_EMU_RENDER_RENDERPRIM_H
#define ZELK_EMU_RENDER_RENDERPRIM_H

#include "lib/util/coretypes.h"

#include "lib/util/palette.h"
#include "emu/simple_list.h"

#include <mutex>
#include <optional>
#include <vector>

class render_container;

enum texture_format : u32
{
    TEXFORMAT_UNDEFINED = 0,
    TEXFORMAT_PALETTE16 = 1,
    TEXFORMAT_RGB32 = 2,
    TEXFORMAT_ARGB32 = 3,
    TEXFORMAT_YUY16 = 4
};

constexpr u32 BLENDMODE_NONE = 0;
constexpr u32 BLENDMODE_ALPHA = 1;
constexpr u32 BLENDMODE_RGB_MULTIPLY = 2;
constexpr u32 BLENDMODE_ADD = 3;

// The primitive flags word.
constexpr u32 PRIMFLAG_TEXORIENT_SHIFT = 0;
constexpr u32 PRIMFLAG_TEXORIENT_MASK = 0x0000000f;
constexpr u32 PRIMFLAG_TEXFORMAT_SHIFT = 4;
constexpr u32 PRIMFLAG_TEXFORMAT_MASK = 0x000000f0;
constexpr u32 PRIMFLAG_BLENDMODE_SHIFT = 8;
constexpr u32 PRIMFLAG_BLENDMODE_MASK = 0x00000f00;
constexpr u32 PRIMFLAG_ANTIALIAS_SHIFT = 12;
constexpr u32 PRIMFLAG_ANTIALIAS_MASK = 0x00001000;
constexpr u32 PRIMFLAG_ANTIALIAS = 0x00001000;
constexpr u32 PRIMFLAG_SCREENTEX_SHIFT = 13;
constexpr u32 PRIMFLAG_SCREENTEX_MASK = 0x00002000;
constexpr u32 PRIMFLAG_SCREENTEX = 0x00002000;
constexpr u32 PRIMFLAG_TEXWRAP_SHIFT = 14;
constexpr u32 PRIMFLAG_TEXWRAP_MASK = 0x00004000;
constexpr u32 PRIMFLAG_TEXWRAP = 0x00004000;
constexpr u32 PRIMFLAG_TEXSHADE_SHIFT = 15;
constexpr u32 PRIMFLAG_TEXSHADE_MASK = 0x00008000;
constexpr u32 PRIMFLAG_TEXSHADE = 0x00008000;
constexpr u32 PRIMFLAG_VECTOR_SHIFT = 17;
constexpr u32 PRIMFLAG_VECTOR_MASK = 0x00020000;
constexpr u32 PRIMFLAG_VECTOR = 0x00020000;
constexpr u32 PRIMFLAG_VECTORBUF_SHIFT = 18;
constexpr u32 PRIMFLAG_VECTORBUF_MASK = 0x00040000;
constexpr u32 PRIMFLAG_VECTORBUF = 0x00040000;
constexpr u32 PRIMFLAG_TYPE_SHIFT = 19;
constexpr u32 PRIMFLAG_TYPE_MASK = 0x00080000;
constexpr u32 PRIMFLAG_TYPE_QUAD = 0x00080000;
constexpr u32 PRIMFLAG_PACKABLE_SHIFT = 21;
constexpr u32 PRIMFLAG_PACKABLE = 0x00200000;

constexpr u32 PRIMFLAG_TEXORIENT(u32 x) noexcept
{
    return x << PRIMFLAG_TEXORIENT_SHIFT;
}
constexpr u32 PRIMFLAG_GET_TEXORIENT(u32 x) noexcept
{
    return (x & PRIMFLAG_TEXORIENT_MASK) >> PRIMFLAG_TEXORIENT_SHIFT;
}
constexpr u32 PRIMFLAG_TEXFORMAT(u32 x) noexcept
{
    return x << PRIMFLAG_TEXFORMAT_SHIFT;
}
constexpr u32 PRIMFLAG_GET_TEXFORMAT(u32 x) noexcept
{
    return (x & PRIMFLAG_TEXFORMAT_MASK) >> PRIMFLAG_TEXFORMAT_SHIFT;
}
constexpr u32 PRIMFLAG_BLENDMODE(u32 x) noexcept
{
    return x << PRIMFLAG_BLENDMODE_SHIFT;
}
constexpr u32 PRIMFLAG_GET_BLENDMODE(u32 x) noexcept
{
    return (x & PRIMFLAG_BLENDMODE_MASK) >> PRIMFLAG_BLENDMODE_SHIFT;
}

struct render_bounds
{
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;

    // Grows this rectangle to the union of both.
    render_bounds &operator|=(render_bounds const &other) noexcept
    {
        x0 = (other.x0 < x0) ? other.x0 : x0;
        y0 = (other.y0 < y0) ? other.y0 : y0;
        x1 = (other.x1 > x1) ? other.x1 : x1;
        y1 = (other.y1 > y1) ? other.y1 : y1;
        return *this;
    }

    float width() const noexcept { return x1 - x0; }
    float height() const noexcept { return y1 - y0; }
    // Unguarded: a zero height gives infinity, or NaN with a zero width.
    float aspect() const noexcept { return width() / height(); }
    // All four edges are inclusive; an inverted rectangle includes nothing.
    bool includes(float x, float y) const noexcept { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    render_bounds &set_xy(float left, float top, float right, float bottom) noexcept
    {
        x0 = left;
        y0 = top;
        x1 = right;
        y1 = bottom;
        return *this;
    }
    render_bounds &set_wh(float left, float top, float w, float h) noexcept
    {
        return set_xy(left, top, left + w, top + h);
    }
};

struct render_color
{
    float a = 0.0f, r = 0.0f, g = 0.0f, b = 0.0f;

    // Each 8-bit channel times the single-precision 1/255.
    static render_color from_rgb(rgb_t argb) noexcept
    {
        constexpr float scale = 1.0f / 255.0f;
        return {float(argb.a()) * scale, float(argb.r()) * scale, float(argb.g()) * scale, float(argb.b()) * scale};
    }

    render_color &set(float alpha, float red, float green, float blue) noexcept
    {
        a = alpha;
        r = red;
        g = green;
        b = blue;
        return *this;
    }
};

struct render_texuv
{
    float u = 0.0f, v = 0.0f;
};

struct render_quad_texuv
{
    render_texuv tl, tr, bl, br;
};

struct render_texinfo
{
    void *base = nullptr;           // first texel of the source rectangle; null when untextured
    u32 rowpixels = 0;              // row pitch in texels
    u32 width = 0, height = 0;      // in texels
    u32 seqid = 0;                  // changes whenever the texels may have changed
    u64 unique_id = ~u64(0);        // the texture's id
    u64 old_id = ~u64(0);           // its previous id, passed once; all ones otherwise
    rgb_t const *palette = nullptr; // colour lookup to apply, or null
    u32 palette_length = 0;
    u32 serial = 0; // changes only when the texture's owner hands it new texels or none
};

// Texture coordinates of a whole quad for each of the eight texture orientations.
extern render_quad_texuv const oriented_texcoords[8];

struct render_primitive
{
    enum primitive_type : u32
    {
        INVALID = 0,
        LINE = 1,
        QUAD = 2
    };

    // Zeroes everything up to the texture coordinates; the container and the link stay.
    void reset() noexcept
    {
        type = INVALID;
        bounds = render_bounds{0, 0, 0, 0};
        full_bounds = render_bounds{0, 0, 0, 0};
        color = render_color{0, 0, 0, 0};
        flags = 0;
        width = 0.0f;
        texture = render_texinfo{nullptr, 0, 0, 0, 0, 0, 0, nullptr, 0, 0};
        texcoords = render_quad_texuv{};
    }
    render_primitive *next() const noexcept { return m_next; }

    primitive_type type = INVALID;
    render_bounds bounds;      // after clipping; a line's two end points
    render_bounds full_bounds; // before clipping
    render_color color;
    u32 flags = 0;
    float width = 0.0f;     // lines only
    render_texinfo texture; // quads only
    render_quad_texuv texcoords;
    render_container *container = nullptr;
    render_primitive *m_next = nullptr;
};

class render_primitive_list
{
public:
    // A bitmap whose pixels a primitive of the list uses; not owned.
    struct reference
    {
        reference *next() const noexcept { return m_next; }
        reference *m_next = nullptr;
        void const *m_refptr = nullptr;
    };

    render_primitive_list() = default;
    render_primitive_list(render_primitive_list const &) = delete;
    render_primitive_list &operator=(render_primitive_list const &) = delete;

    render_primitive *first() const noexcept { return m_primlist.first(); }

    // Recursive; a failure to lock raises std::system_error.
    void acquire_lock() { m_lock.lock(); }
    void release_lock() { m_lock.unlock(); }

    // A reset primitive of that type from the pool, or a new one.
    render_primitive *alloc(render_primitive::primitive_type type);
    // Appends the primitive, or returns it to the pool when it was clipped away.
    void append_or_return(render_primitive *prim, bool clipped) noexcept;
    // Links the primitive in after prev, at the head when prev is null.
    void insert_after(render_primitive *prim, render_primitive *prev) noexcept { m_primlist.insert_after(*prim, prev); }
    // Releases everything to the pools; the caller holds the lock.
    void release_all() noexcept;

    void add_reference(void const *refptr);
    bool has_reference(void const *refptr) const noexcept;

    // A digest of everything a renderer that draws only this list reads from it: two lists of
    // one digest draw the same picture. A palette can change in place, so a list with a
    // palettized texture has none. The caller holds the lock.
    std::optional<u64> digest() const noexcept;

    // For tests and statistics.
    int count() const noexcept { return m_primlist.count(); }
    int reference_count() const noexcept { return m_reflist.count(); }
    int primitive_pool_count() const noexcept { return m_primitive_pool.count(); }
    int reference_pool_count() const noexcept { return m_reference_pool.count(); }
    render_primitive *primitive_pool_first() const noexcept { return m_primitive_pool.first(); }

private:
    simple_list<render_primitive> m_primlist;
    simple_list<reference> m_reflist;
    simple_list<render_primitive> m_primitive_pool;
    simple_list<reference> m_reference_pool;
    // The referenced bitmaps again, in an open-addressed table (a power of two, at most half
    // full, null for free) for the look-up; its storage is kept across frames.
    std::vector<void const *> m_ref_table;
    std::size_t m_ref_table_used = 0;
    bool m_null_ref = false; // null has no slot of its own
    std::size_t reference_slot(void const *refptr) const noexcept;
    std::recursive_mutex m_lock;
};

// Holds a list's lock for the scope, however it ends.
class render_list_lock
{
public:
    explicit render_list_lock(render_primitive_list &list) : m_list(list) { m_list.acquire_lock(); }
    ~render_list_lock() { m_list.release_lock(); }
    render_list_lock(render_list_lock const &) = delete;
    render_list_lock &operator=(render_list_lock const &) = delete;

private:
    render_primitive_list &m_list;
};

#endif
