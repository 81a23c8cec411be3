/*
 * Keeps a table of adjusted colours in step with the raw colours and settings, and records for
 * each client which of them moved. A setter returns early on an unchanged value, otherwise stores
 * it and reruns the narrowest update: one entry across the groups, one group, or the whole table.
 * Those updates end in store_adjusted, which writes a colour with its 15-bit form and marks the
 * index in each client on the palette's linked list. A client joins that list and takes a
 * reference when built, and reads its marks by swapping two dirty states.
 */
#include "palette.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace
{

// Limits in float before truncating: identical to truncate-then-limit for finite values, and
// defined for NaN (0) and the infinities, which sliders and loaded states can produce.
inline u8 limit_component(float value) noexcept
{
    // Written as a negated test so that NaN, for which the comparison is false, leaves here;
    // converting it to u8 below would be undefined.
    if (!(value > 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255;
    return u8(value);
}

} // namespace

//-------------------------------------------------
//  dirty states and clients
//-------------------------------------------------

void palette_client::dirty_state::resize(u32 count)
{
    m_dirty.assign((std::size_t(count) + 31) / 32, ~u32(0));
    // A partial last word keeps bits just for indexes that exist: a count of 40 takes two words
    // and leaves 0xff in the second.
    if (count % 32 != 0)
        m_dirty.back() &= (1u << (count % 32)) - 1;
    if (count == 0)
    {
        // n - 1 would wrap to the largest index: report nothing instead
        m_mindirty = 1;
        m_maxdirty = 0;
        return;
    }
    m_mindirty = 0;
    m_maxdirty = count - 1;
}

u32 const *palette_client::dirty_state::dirty_list(u32 &mindirty, u32 &maxdirty) const noexcept
{
    mindirty = m_mindirty;
    maxdirty = m_maxdirty;
    return m_maxdirty < m_mindirty ? nullptr : m_dirty.data();
}

void palette_client::dirty_state::reset() noexcept
{
    if (m_maxdirty >= m_mindirty)
        std::fill(m_dirty.begin() + m_mindirty / 32, m_dirty.begin() + m_maxdirty / 32 + 1, 0u);
    m_maxdirty = 0;
    // An empty range has its minimum above its maximum: with two words it becomes 63 and 0, and
    // the first mark_dirty then brings both ends to its index.
    m_mindirty = u32(m_dirty.size() * 32) - 1;
}

// Both states start fully dirty, so the first dirty_list call reports the whole table; its swap
// and reset clear the second state before that one collects marks. The fixed black and white
// entries lie past count and are never marked.
palette_client::palette_client(palette_t &palette) : m_palette(&palette), m_live(&m_dirty[0]), m_previous(&m_dirty[1])
{
    palette.ref();
    u32 const count = palette.m_numcolors * palette.m_numgroups;
    m_dirty[0].resize(count);
    m_dirty[1].resize(count);
    m_next = palette.m_client_list;
    palette.m_client_list = this;
}

palette_client::~palette_client()
{
    // Walks the links instead of the clients, so removing the head needs no separate case. It has
    // to come before the deref below, which may delete the palette that holds the list head.
    for (palette_client **link = &m_palette->m_client_list; *link != nullptr; link = &(*link)->m_next)
    {
        if (*link == this)
        {
            *link = m_next;
            break;
        }
    }
    m_palette->deref();
}

u32 const *palette_client::dirty_list(u32 &mindirty, u32 &maxdirty)
{
    u32 const *const words = m_live->dirty_list(mindirty, maxdirty);
    if (words == nullptr || m_live->empty())
        return nullptr;
    // Later marks go to the other state, so the words returned here stay as they are. The state
    // cleared now is the one handed out last time, which is why those words last only until this
    // point.
    std::swap(m_live, m_previous);
    m_live->reset();
    return words;
}

//-------------------------------------------------
//  palette objects
//-------------------------------------------------

palette_t *palette_t::alloc(u32 numcolors, u32 numgroups)
{
    return new palette_t(numcolors, numgroups);
}

// The starting tables already agree with the default settings without an update: gamma is the
// identity, contrasts are 1 and offsets 0, so black adjusts to black, and 0 is its 15-bit form.
palette_t::palette_t(u32 numcolors, u32 numgroups)
    : m_numcolors(numcolors), m_numgroups(numgroups), m_entry_color(numcolors, rgb_t::black()),
      m_entry_contrast(numcolors, 1.0f), m_adjusted_color(std::size_t(numcolors) * numgroups + 2, rgb_t::black()),
      m_adjusted_rgb15(std::size_t(numcolors) * numgroups + 2, 0), m_group_bright(numgroups, 0.0f),
      m_group_contrast(numgroups, 1.0f)
{
    for (int i = 0; i < 256; ++i)
        m_gamma_map[i] = u8(i);
    m_adjusted_color.back() = rgb_t::white();
    m_adjusted_rgb15.back() = rgb_t::white().as_rgb15();
}

void palette_t::deref() noexcept
{
    if (m_refcount-- <= 1)
        delete this;
}

// The adjusted colour of a raw one: k = group contrast x entry contrast x global contrast,
// o = group brightness + global brightness, each component gamma[c] x k + o, limited.
inline rgb_t palette_t::adjust(rgb_t raw, float contrast, float offset) const noexcept
{
    auto const component = [&](u8 c)
    {
        float const scaled = float(m_gamma_map[c]) * contrast;
        return limit_component(scaled + offset);
    };
    // Alpha bypasses gamma and scaling. With an identity gamma, a contrast of 1.5 and an offset of
    // -20, a component of 100 becomes 130 and one of 200 is limited to 255.
    return rgb_t(raw.a(), component(raw.r()), component(raw.g()), component(raw.b()));
}

inline void palette_t::store_adjusted(u32 target, rgb_t adjusted) noexcept
{
    // A setting can change without moving this colour, such as the contrast of a black entry with
    // no brightness offset; clients aren't told then.
    if (m_adjusted_color[target] == adjusted)
        return;
    m_adjusted_color[target] = adjusted;
    m_adjusted_rgb15[target] = adjusted.as_rgb15();
    for (palette_client *client = m_client_list; client != nullptr; client = client->m_next)
        client->mark_dirty(target);
}

void palette_t::update_adjusted_color(u32 group, u32 index)
{
    assert(group < m_numgroups && index < m_numcolors);
    float const contrast = m_group_contrast[group] * m_entry_contrast[index] * m_contrast;
    store_adjusted(group * m_numcolors + index,
                   adjust(m_entry_color[index], contrast, m_group_bright[group] + m_brightness));
}

void palette_t::update_entry_in_every_group(u32 index)
{
    for (u32 group = 0; group < m_numgroups; ++group)
        update_adjusted_color(group, index);
}

void palette_t::update_group(u32 group)
{
    // the same arithmetic as update_adjusted_color, in the same order, with the group's
    // values read once
    float const group_contrast = m_group_contrast[group];
    float const offset = m_group_bright[group] + m_brightness;
    u32 const base = group * m_numcolors;
    for (u32 index = 0; index < m_numcolors; ++index)
    {
        float const contrast = group_contrast * m_entry_contrast[index] * m_contrast;
        store_adjusted(base + index, adjust(m_entry_color[index], contrast, offset));
    }
}

void palette_t::update_everything()
{
    for (u32 group = 0; group < m_numgroups; ++group)
        update_group(group);
}

void palette_t::set_brightness(float brightness)
{
    float const stored = (brightness - 1.0f) * 256.0f;
    if (m_brightness == stored)
        return;
    m_brightness = stored;
    update_everything();
}

void palette_t::set_contrast(float contrast)
{
    if (m_contrast == contrast)
        return;
    m_contrast = contrast;
    update_everything();
}

void palette_t::set_gamma(float gamma)
{
    if (m_gamma == gamma)
        return;
    m_gamma = gamma;
    for (int i = 0; i < 256; ++i)
    {
        float const exponent = 1.0f / gamma;
        // Takes i as a fraction of 255, raises it to 1 / gamma and truncates the result: with a
        // gamma of 2, 64 becomes 127.
        float const base = float(i) * 0.003921569f;
        float const power = float(std::pow(double(base), double(exponent)));
        m_gamma_map[i] = limit_component(power * 255.0f);
    }
    update_everything();
}

void palette_t::entry_set_color(u32 index, rgb_t rgb)
{
    assert(index < m_numcolors);
    if (m_entry_color[index] == rgb)
        return;
    m_entry_color[index] = rgb;
    update_entry_in_every_group(index);
}

void palette_t::set_entry_byte(u32 index, int shift, u8 level)
{
    assert(index < m_numcolors);
    u32 const old = m_entry_color[index];
    // Compares and replaces just the addressed byte: level 0x80 at shift 8 turns 0xff102030 into
    // 0xff108030.
    if (u8(old >> shift) == level)
        return;
    m_entry_color[index] = rgb_t((old & ~(0xffu << shift)) | u32(level) << shift);
    update_entry_in_every_group(index);
}

void palette_t::entry_set_red_level(u32 index, u8 level)
{
    set_entry_byte(index, 16, level);
}
void palette_t::entry_set_green_level(u32 index, u8 level)
{
    set_entry_byte(index, 8, level);
}
void palette_t::entry_set_blue_level(u32 index, u8 level)
{
    set_entry_byte(index, 0, level);
}

void palette_t::entry_set_contrast(u32 index, float contrast)
{
    assert(index < m_numcolors);
    if (m_entry_contrast[index] == contrast)
        return;
    m_entry_contrast[index] = contrast;
    update_entry_in_every_group(index);
}

void palette_t::group_set_brightness(u32 group, float brightness)
{
    assert(group < m_numgroups);
    float const stored = (brightness - 1.0f) * 256.0f;
    if (m_group_bright[group] == stored)
        return;
    m_group_bright[group] = stored;
    update_group(group);
}

void palette_t::group_set_contrast(u32 group, float contrast)
{
    assert(group < m_numgroups);
    if (m_group_contrast[group] == contrast)
        return;
    m_group_contrast[group] = contrast;
    update_group(group);
}

void palette_t::normalize_range(u32 start, u32 end, int lum_min, int lum_max)
{
    if (m_numcolors == 0)
        return;
    end = std::min(end, m_numcolors - 1);
    if (start > end)
        return;

    // luminance in thousandths of a component step
    auto const luminance = [](rgb_t c) { return s64(299) * c.r() + s64(587) * c.g() + s64(114) * c.b(); };
    // The extremes start reversed at the limits: the weights add up to 1000, so white is 255000.
    // They are gathered in full before the second loop rewrites the colours they come from.
    s64 ymin = 255000, ymax = 0;
    for (u32 i = start; i <= end; ++i)
    {
        s64 const y = luminance(m_entry_color[i]);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
    s64 const tmin = lum_min < 0 ? (ymin + 500) / 1000 : lum_min;
    s64 const tmax = lum_max < 0 ? (ymax + 500) / 1000 : lum_max;
    if (ymax == ymin)
        return; // one luminance: nothing to spread, and the scale would divide by zero

    auto const limit = [](s64 v) { return u8(std::clamp<s64>(v, 0, 255)); };
    for (u32 i = start; i <= end; ++i)
    {
        rgb_t const c = m_entry_color[i];
        s64 const y = luminance(c);
        s64 const t = tmin + (y - ymin) * (tmax - tmin + 1) / (ymax - ymin);
        s64 const l = y / 1000;
        // Takes the blue and red differences from the old luminance and adds them back around the
        // new one, which keeps the tint. A grey has both differences at 0 and becomes the plain
        // grey t; strong colours can leave 0 to 255 and are limited.
        s64 const u = (s64(c.b()) - l) * 492 / 1000;
        s64 const v = (s64(c.r()) - l) * 877 / 1000;
        rgb_t const adjusted(limit(t + v * 1140 / 1000), limit(t - u * 395 / 1000 - v * 581 / 1000),
                             limit(t + u * 2032 / 1000));
        if (adjusted != c)
        {
            m_entry_color[i] = adjusted;
            update_entry_in_every_group(i);
        }
    }
}
