// Colours and shared colour tables.
//
// An rgb_t is one 0xAARRGGBB word. A palette_t holds C raw entry colours and the adjusted
// colours that consumers use: G groups of C entries each, every entry passed through the
// gamma map, scaled by the group, entry and global contrasts and offset by the group and
// global brightnesses, followed by a fixed black and a fixed white entry. Every setter
// recomputes only what it can affect, and a palette_client learns which adjusted colours
// really changed since it last asked. A palette is shared by counted reference (ref/deref,
// a plain counter: one thread only) between its owner, bitmaps and clients.
#ifndef ZELK_LIB_UTIL_PALETTE_H
#define ZELK_LIB_UTIL_PALETTE_H

#include "coretypes.h"

#include <vector>

// A pen: an index into a palette, or a colour, by destination.
using pen_t = u32;

class rgb_t
{
public:
    constexpr rgb_t() noexcept = default;
    constexpr rgb_t(u32 raw) noexcept : m_data(raw) {}
    constexpr rgb_t(u8 r, u8 g, u8 b) noexcept : m_data(0xff000000u | u32(r) << 16 | u32(g) << 8 | b) {}
    constexpr rgb_t(u8 a, u8 r, u8 g, u8 b) noexcept : m_data(u32(a) << 24 | u32(r) << 16 | u32(g) << 8 | b) {}

    constexpr operator u32() const noexcept { return m_data; }

    constexpr u8 a() const noexcept { return u8(m_data >> 24); }
    constexpr u8 r() const noexcept { return u8(m_data >> 16); }
    constexpr u8 g() const noexcept { return u8(m_data >> 8); }
    constexpr u8 b() const noexcept { return u8(m_data); }

    constexpr rgb_t &set_a(u8 a) noexcept { return set_byte(24, a); }
    constexpr rgb_t &set_r(u8 r) noexcept { return set_byte(16, r); }
    constexpr rgb_t &set_g(u8 g) noexcept { return set_byte(8, g); }
    constexpr rgb_t &set_b(u8 b) noexcept { return set_byte(0, b); }

    // 0RRRRRGGGGGBBBBB from the top five bits of each component.
    constexpr u16 as_rgb15() const noexcept { return u16((r() >> 3) << 10 | (g() >> 3) << 5 | (b() >> 3)); }

    constexpr bool operator==(rgb_t const &) const noexcept = default;

    static constexpr rgb_t black() noexcept { return rgb_t(0, 0, 0); }
    static constexpr rgb_t white() noexcept { return rgb_t(0xff, 0xff, 0xff); }

private:
    constexpr rgb_t &set_byte(int shift, u8 value) noexcept
    {
        m_data = (m_data & ~(0xffu << shift)) | u32(value) << shift;
        return *this;
    }

    u32 m_data = 0;
};

// Widens a value of 1 to 8 bits to 8 bits by repeating its bits from the top.
constexpr u8 pal_bits(unsigned bits, u32 value) noexcept
{
    value &= (1u << bits) - 1;
    switch (bits)
    {
    case 1:
        return u8(value * 0xff);
    case 2:
        return u8(value * 0x55);
    case 3:
        return u8((value << 5) | (value << 2) | (value >> 1));
    case 4:
        return u8(value * 0x11);
    case 5:
        return u8((value << 3) | (value >> 2));
    case 6:
        return u8((value << 2) | (value >> 4));
    case 7:
        return u8((value << 1) | (value >> 6));
    default:
        return u8(value);
    }
}
template <unsigned Bits> constexpr u8 pal_bits(u32 value) noexcept
{
    static_assert(Bits >= 1 && Bits <= 8);
    return pal_bits(Bits, value);
}

class palette_t;

// A consumer's view of which adjusted colours changed. Two states alternate: the live one
// collects marks while the caller works through the list the other one returned.
class palette_client
{
public:
    class dirty_state
    {
    public:
        dirty_state() = default;

        // Everything up to count is dirty; a size of 0 reports nothing.
        void resize(u32 count);
        void mark_dirty(u32 index) noexcept
        {
            m_dirty[index / 32] |= 1u << (index % 32);
            if (index < m_mindirty)
                m_mindirty = index;
            if (index > m_maxdirty)
                m_maxdirty = index;
        }
        u32 const *dirty_list(u32 &mindirty, u32 &maxdirty) const noexcept;
        void reset() noexcept;
        bool empty() const noexcept { return m_dirty.empty(); }

    private:
        std::vector<u32> m_dirty;
        u32 m_mindirty = 0;
        u32 m_maxdirty = 0;
    };

    explicit palette_client(palette_t &palette);
    ~palette_client();

    palette_client(palette_client const &) = delete;
    palette_client &operator=(palette_client const &) = delete;

    palette_t &palette() const noexcept { return *m_palette; }
    palette_client *next() const noexcept { return m_next; }

    // The bit words of the indexes that changed since the previous call, and their range, or
    // null when nothing did. The words stay intact until the next call.
    u32 const *dirty_list(u32 &mindirty, u32 &maxdirty);

private:
    friend class palette_t;

    void mark_dirty(u32 index) noexcept { m_live->mark_dirty(index); }

    palette_t *m_palette; // counted reference
    palette_client *m_next = nullptr;
    dirty_state *m_live;
    dirty_state *m_previous;
    dirty_state m_dirty[2];
};

class palette_t
{
public:
    // A new palette holding one reference, which the caller owns.
    static palette_t *alloc(u32 numcolors, u32 numgroups = 1);

    palette_t(palette_t const &) = delete;
    palette_t &operator=(palette_t const &) = delete;

    void ref() noexcept { ++m_refcount; }
    // Destroys the palette when the last reference goes.
    void deref() noexcept;
    s32 refcount() const noexcept { return m_refcount; }

    u32 entry_count() const noexcept { return m_numcolors; }
    u32 group_count() const noexcept { return m_numgroups; }
    u32 num_colors() const noexcept { return m_numcolors; }
    u32 num_groups() const noexcept { return m_numgroups; }
    u32 max_index() const noexcept { return m_numcolors * m_numgroups + 2; }
    u32 black_entry() const noexcept { return m_numcolors * m_numgroups; }
    u32 white_entry() const noexcept { return m_numcolors * m_numgroups + 1; }

    // Raw (unadjusted) values; past the count, opaque black and 1.0.
    rgb_t entry_color(u32 index) const noexcept
    {
        return index < m_numcolors ? m_entry_color[index] : rgb_t(0xff000000u);
    }
    float entry_contrast(u32 index) const noexcept { return index < m_numcolors ? m_entry_contrast[index] : 1.0f; }
    rgb_t entry_adjusted_color(u32 index) const noexcept { return m_adjusted_color[index]; }
    rgb_t const *adjusted_colors() const noexcept { return m_adjusted_color.data(); }
    u32 const *adjusted_rgb15() const noexcept { return m_adjusted_rgb15.data(); }

    // Brightness is kept as (b - 1) * 256, the offset it adds to each component.
    float brightness() const noexcept { return m_brightness; }
    float contrast() const noexcept { return m_contrast; }
    float gamma() const noexcept { return m_gamma; }
    u8 const *gamma_map() const noexcept { return m_gamma_map; }
    float group_brightness(u32 group) const noexcept { return m_group_bright[group]; }
    float group_contrast(u32 group) const noexcept { return m_group_contrast[group]; }
    palette_client *first_client() const noexcept { return m_client_list; }

    void set_brightness(float brightness);
    void set_contrast(float contrast);
    void set_gamma(float gamma);

    void entry_set_color(u32 index, rgb_t rgb);
    void entry_set_red_level(u32 index, u8 level);
    void entry_set_green_level(u32 index, u8 level);
    void entry_set_blue_level(u32 index, u8 level);
    void entry_set_contrast(u32 index, float contrast);

    void group_set_brightness(u32 group, float brightness);
    void group_set_contrast(u32 group, float contrast);

    // Spreads the luminance of the raw entries start..end over lum_min..lum_max (a negative
    // bound is taken from the entries). A range of one luminance is left as it is.
    void normalize_range(u32 start, u32 end, int lum_min = -1, int lum_max = -1);

    void update_adjusted_color(u32 group, u32 index);

private:
    friend class palette_client;

    palette_t(u32 numcolors, u32 numgroups);
    ~palette_t() = default;

    rgb_t adjust(rgb_t raw, float contrast, float offset) const noexcept;
    void store_adjusted(u32 target, rgb_t adjusted) noexcept;
    void update_entry_in_every_group(u32 index);
    void update_group(u32 group);
    void update_everything();
    void set_entry_byte(u32 index, int shift, u8 level);

    s32 m_refcount = 1;
    u32 m_numcolors;
    u32 m_numgroups;
    float m_brightness = 0.0f;
    float m_contrast = 1.0f;
    float m_gamma = 1.0f;
    u8 m_gamma_map[256];
    std::vector<rgb_t> m_entry_color;
    std::vector<float> m_entry_contrast;
    std::vector<rgb_t> m_adjusted_color;
    std::vector<u32> m_adjusted_rgb15;
    std::vector<float> m_group_bright;
    std::vector<float> m_group_contrast;
    palette_client *m_client_list = nullptr;
};

#endif
