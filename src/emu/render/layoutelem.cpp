// Layout elements, their texture slots, the component base and the component registry.
#include "layoutelem.h"

#include "layoutcomp.h"

#include "emu/machine.h"
#include "rendconv.h"
#include "render.h"
#include "rendfont.h"

#include "lib/util/strformat.h"
#include "lib/util/unicode.h"
#include "lib/util/xmlfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

using emu::render::detail::layout_syntax_error;

namespace
{

template <typename T>
layout_element::component_ptr make_component(layout_element::environment &env, util::xml::data_node const &node)
{
    return std::make_unique<T>(env, node);
}

// Spreads the highest set bit to every lower bit; a negative value becomes all ones.
constexpr s32 splat(s32 x) noexcept
{
    // After the five steps the run of ones from the top bit down is 2, 4, 8, 16, then 32 long at
    // most: 0x120 becomes 0x1ff. The shift copies the sign bit, hence all ones for a negative
    // value.
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    return x;
}

bool finite(render_bounds const &b) noexcept
{
    return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1);
}

} // namespace

// Sorted by name, for the search below.
layout_element::component_maker const layout_element::s_make_component[11] = {
    {"disk", &make_component<disk_component>},         {"image", &make_component<image_component>},
    {"led14seg", &make_component<led14seg_component>}, {"led14segsc", &make_component<led14segsc_component>},
    {"led16seg", &make_component<led16seg_component>}, {"led16segsc", &make_component<led16segsc_component>},
    {"led7seg", &make_component<led7seg_component>},   {"rect", &make_component<rect_component>},
    {"reel", &make_component<reel_component>},         {"simplecounter", &make_component<simplecounter_component>},
    {"text", &make_component<text_component>},
};

// A binary search, so a new entry must go in byte order ("led16segsc" comes before "led7seg" as
// '1' sorts below '7') or it may not be found. Returns nullptr for an unknown name.
layout_element::make_component_func layout_element::find_component_maker(std::string_view name) noexcept
{
    auto const begin = std::begin(s_make_component);
    auto const end = std::end(s_make_component);
    auto const found =
        std::lower_bound(begin, end, name, [](component_maker const &m, std::string_view n) { return m.name < n; });
    return (found != end && found->name == name) ? found->make : nullptr;
}

//**************************************************************************
//  Elements
//**************************************************************************

layout_element::layout_element(environment &env, util::xml::data_node const &elemnode) : m_machine(env.machine())
{
    env.count_object();
    m_defstate = env.get_attribute_int(elemnode, "defstate", -1);

    render_bounds bounds;
    for (util::xml::data_node const *child = elemnode.get_first_child(); child; child = child->get_next())
    {
        env.count_step();
        char const *const name = child->get_name() ? child->get_name() : "";
        make_component_func const make = find_component_maker(name);
        if (!make)
            throw layout_syntax_error(util::string_format("unknown element component %s", name));
        m_complist.push_back(make(env, *child));
        component const &comp = *m_complist.back();
        if (m_complist.size() == 1)
            bounds = comp.overall_bounds();
        else
            bounds |= comp.overall_bounds();
        // Collects the state bits that matter to at least one component. statewrap returns a solid
        // run of ones from bit 0, so the union is one too, which fold_state depends on.
        m_statemask |= comp.statewrap();
        m_foldhigh = true;
    }

    if (!m_complist.empty())
    {
        // Extents in double: two finite bounds can be further apart than a float holds. An
        // element of zero extent keeps its scale on that axis.
        double const width = double(bounds.x1) - double(bounds.x0);
        double const height = double(bounds.y1) - double(bounds.y0);
        float const xscale = (width != 0.0) ? float(1.0 / width) : 1.0f;
        float const yscale = (height != 0.0) ? float(1.0 / height) : 1.0f;
        // Maps the union of the components onto the unit square: with x from 10 to 30 the scale is
        // 0.05, and a component from 15 to 25 ends up at 0.25 to 0.75.
        for (component_ptr const &comp : m_complist)
            comp->normalize_bounds(bounds.x0, bounds.y0, xscale, yscale);
    }
}

layout_element::~layout_element() = default;

// Lets many states share one index. Bits above the mask count only as zero or nonzero, so they
// shrink to the one bit just above it: with mask 0xff both 0x123 and 0x523 give 0x123, while 0x23
// stays apart. A mask of all ones leaves nothing to fold.
u32 layout_element::fold_state(int state) const noexcept
{
    u32 const s = u32(state);
    u32 index = s & m_statemask;
    if (m_foldhigh && (s & ~m_statemask))
        index |= ~m_statemask & ((m_statemask << 1) | 1u);
    return index;
}

render_texture *layout_element::state_texture(int state)
{
    u32 const index = fold_state(state);
    if (index < m_lowtex.size() && m_lowtex[index])
        return m_lowtex[index];
    // The slot is created on first use. Its address goes to the renderer as the callback
    // parameter, so m_elemtex must keep entries in place while their textures live.
    texture &slot = m_elemtex.try_emplace(index).first->second;
    if (!slot.m_texture)
    {
        slot.m_element = this;
        slot.m_state = int(index);
        slot.m_texture = machine().render().texture_alloc(element_scale, &slot);
    }
    // Caps the direct table at 4096 pointers; higher indices go through m_elemtex on each call.
    if (index < 4096)
    {
        if (m_lowtex.size() <= index)
            m_lowtex.resize(index + 1, nullptr);
        m_lowtex[index] = slot.m_texture;
    }
    return slot.m_texture;
}

void layout_element::preload()
{
    for (component_ptr const &comp : m_complist)
        comp->preload(machine());
}

void layout_element::draw_folded(bitmap_argb32 &dest, int index) const
{
    for (component_ptr const &comp : m_complist)
    {
        // A component without a state test has mask 0 and value 0 and so matches whatever the
        // index. Components draw in document order, later ones over earlier ones.
        if ((index & comp->statemask()) == comp->stateval())
            comp->draw(machine(), dest, index);
    }
}

// Callback that fills a texture at the size of dest. The source bitmap and rectangle are ignored,
// since the element is drawn anew rather than scaled from a picture.
void layout_element::element_scale(bitmap_argb32 &dest, bitmap_argb32 &, rectangle const &, void *param)
{
    texture const &slot = *static_cast<texture const *>(param);
    slot.m_element->draw_folded(dest, slot.m_state);
}

layout_element::texture::texture(texture &&that) noexcept
    : m_element(std::exchange(that.m_element, nullptr)), m_texture(std::exchange(that.m_texture, nullptr)),
      m_state(std::exchange(that.m_state, 0))
{
}

// Swaps, so the texture held before is freed when that is destroyed.
layout_element::texture &layout_element::texture::operator=(texture &&that) noexcept
{
    std::swap(m_element, that.m_element);
    std::swap(m_texture, that.m_texture);
    std::swap(m_state, that.m_state);
    return *this;
}

layout_element::texture::~texture()
{
    if (m_element)
        m_element->machine().render().texture_free(m_texture);
}

//**************************************************************************
//  Component base
//**************************************************************************

layout_element::component::component(environment &env, util::xml::data_node const &compnode)
{
    std::string const *const state = environment::attribute(compnode, "state");
    // A component with a non-empty state compares the full state by default; one without gets mask
    // 0 and is drawn in any state. Expanding first makes a state whose variables come out empty
    // count as absent.
    int const defmask = (state && !env.expand(*state).empty()) ? ~0 : 0;
    m_statemask = env.get_attribute_int(compnode, "statemask", defmask);
    // With a statemask but no state, the value defaults to the mask, so the masked bits must all
    // be set. The final and drops bits that could not match: state 0x13 under mask 0x0f is 3.
    m_stateval = env.get_attribute_int(compnode, "state", m_statemask) & m_statemask;

    for (util::xml::data_node const *child = compnode.get_first_child(); child; child = child->get_next())
    {
        env.count_step();
        char const *const name = child->get_name();
        if (!name)
            continue;
        if (!std::strcmp(name, "bounds"))
        {
            if (!emu::render::detail::add_bounds_step(env, m_bounds, *child))
                throw layout_syntax_error(
                    util::string_format("%s component has duplicate bounds for state", compnode.get_name()));
        }
        else if (!std::strcmp(name, "color"))
        {
            if (!emu::render::detail::add_color_step(env, m_color, *child))
                throw layout_syntax_error(
                    util::string_format("%s component has duplicate color for state", compnode.get_name()));
        }
    }
    emu::render::detail::set_bounds_deltas(m_bounds);
    emu::render::detail::set_color_deltas(m_color);
}

layout_element::component::~component() = default;

// Finds how many low state bits this component needs kept apart, as a solid run of ones. Starts
// from the state test, then widens for what the picture itself depends on.
u32 layout_element::component::statewrap() const
{
    u32 const unfolded = u32(splat(m_statemask));
    // The run that suffices if higher bits are folded into one. Above it the mask is all ones and
    // the value all zeros, so the test asks only whether those bits are zero: with mask ~0 and
    // state 5 the run is 7, and states 13 and 21 both fold to 13 and fail to match.
    u32 const folded = u32(splat(~m_statemask | splat(m_stateval)));
    u32 mask = std::min(unfolded, folded);

    int max = maxstate();
    // A single step looks the same in all states; with several, the states up to the last step can
    // differ. This relies on the step with the highest state being at the back.
    if (m_bounds.size() > 1)
        max = std::max(max, m_bounds.back().state);
    if (m_color.size() > 1)
        max = std::max(max, m_color.back().state);
    // A max of -1 means that nothing beyond the test depends on the state; splatting it would
    // claim all 32 bits. A maxstate of 999 adds 0x3ff.
    if (max >= 0)
        mask |= u32(splat(max));
    return mask;
}

// Covers all steps, so a component that moves with the state stays inside the box the element is
// normalised to. m_bounds must not be empty.
render_bounds layout_element::component::overall_bounds() const
{
    render_bounds result = m_bounds.front().bounds;
    for (auto const &step : m_bounds)
        result |= step.bounds;
    return result;
}

render_bounds layout_element::component::bounds(int state) const
{
    return emu::render::detail::interpolate_bounds(m_bounds, state);
}

render_color layout_element::component::color(int state) const
{
    return emu::render::detail::interpolate_color(m_color, state);
}

void layout_element::component::normalize_bounds(float xoffs, float yoffs, float xscale, float yscale)
{
    bounds_vector const original = m_bounds;
    emu::render::detail::normalize_bounds(m_bounds, 0.0f, 0.0f, xoffs, yoffs, xscale, yscale);
    if (std::all_of(m_bounds.begin(), m_bounds.end(), [](auto const &s) { return finite(s.bounds); }))
        return;

    // A difference too wide for a float: the same map in double.
    m_bounds = original;
    // Subtracting in double avoids the overflow: from -3e38 to 3e38 is 6e38, beyond the float
    // limit of about 3.4e38, yet the scaled result is within 0 to 1.
    for (auto &step : m_bounds)
    {
        render_bounds &b = step.bounds;
        b.x0 = float((double(b.x0) - xoffs) * xscale);
        b.x1 = float((double(b.x1) - xoffs) * xscale);
        b.y0 = float((double(b.y0) - yoffs) * yscale);
        b.y1 = float((double(b.y1) - yoffs) * yscale);
    }
    // The deltas held here belong to the bounds before scaling, so they are computed again.
    emu::render::detail::set_bounds_deltas(m_bounds);
}

void layout_element::component::preload(running_machine &) {}

int layout_element::component::maxstate() const
{
    return -1;
}

rectangle layout_element::component::pixel_rect(render_bounds const &b, s32 width, s32 height) noexcept
{
    float const w = float(width);
    float const h = float(height);
    // Both ends are inclusive. At width 100, 0.25 to 0.75 gives pixels 25 to 74, and a neighbour
    // starting at 0.75 begins at 75, with no gap or overlap. The floor matters below zero: an x1 *
    // w of 0.2 gives -1 and an empty rectangle, where truncating would give 0.
    rectangle r(render_trunc_int(b.x0 * w + 0.5f), render_trunc_int(std::floor(b.x1 * w - 0.5f)),
                render_trunc_int(b.y0 * h + 0.5f), render_trunc_int(std::floor(b.y1 * h - 0.5f)));
    // Bounds lie in the unit square; rounding never reaches past the bitmap.
    r.min_x = std::max(r.min_x, 0);
    r.min_y = std::max(r.min_y, 0);
    r.max_x = std::min(r.max_x, width - 1);
    r.max_y = std::min(r.max_y, height - 1);
    return r;
}

void layout_element::component::draw(running_machine &machine, bitmap_argb32 &dest, int state)
{
    rectangle const r = pixel_rect(bounds(state), dest.width(), dest.height());
    if (r.max_y >= r.min_y && r.max_x >= r.min_x)
        draw_aligned(machine, dest, r, state);
}

void layout_element::component::draw_aligned(running_machine &, bitmap_argb32 &, rectangle const &, int) {}

//**************************************************************************
//  Text
//**************************************************************************

void layout_element::component::draw_text(render_font &font, bitmap_argb32 &dest, rectangle const &bounds,
                                          std::string_view str, int align, render_color const &color)
{
    u32 const r = u32(render_trunc_int(color.r * 255.0f)) & 0xff;
    u32 const g = u32(render_trunc_int(color.g * 255.0f)) & 0xff;
    u32 const b = u32(render_trunc_int(color.b * 255.0f)) & 0xff;
    u32 const a = u32(render_trunc_int(color.a * 255.0f)) & 0xff;

    // Squeezed until strictly narrower than the rectangle, never stretched.
    float const height = float(bounds.max_y - bounds.min_y + 1);
    int const bw = bounds.max_x - bounds.min_x + 1;
    // A string's width is linear in the aspect: measured once, whatever its length.
    float const unsqueezed = font.string_width(height, 1.0f, str);
    float aspect = 1.0f;
    int width;
    // Each pass takes off a tenth: 120 pixels in a rectangle of 100 go to 108, then 97. With bw at
    // least 1 the loop ends, as the truncated width reaches 0 at the latest.
    for (;;)
    {
        width = render_trunc_int(unsqueezed * aspect);
        if (width < bw)
            break;
        aspect *= 0.9f;
    }

    s32 curx;
    // 1 is left, 2 right, other values centre: a 97 pixel line in columns 0 to 99 starts at 0, 2
    // or 1.
    if (align == 1)
        curx = bounds.min_x;
    else if (align == 2)
        curx = bounds.max_x - width;
    else
        curx = bounds.min_x + ((bw - width) >> 1);

    bitmap_argb32 scratch(dest.width(), dest.height());
    if (!scratch.valid())
        return;

    while (!str.empty())
    {
        char32_t ch;
        int const count = uchar_from_utf8(&ch, str);
        // Invalid UTF-8 ends the text; the characters before it are already drawn.
        if (count == -1)
            break;

        rectangle chbounds;
        font.get_scaled_bitmap_and_bounds(scratch, height, aspect, ch, chbounds);
        // A glyph larger than the scratch bitmap is not drawn (the font leaves the bitmap alone).
        s32 const gw = chbounds.max_x - chbounds.min_x + 1;
        s32 const gh = chbounds.max_y - chbounds.min_y + 1;
        if (gw > 0 && gh > 0 && gw <= scratch.width() && gh <= scratch.height())
        {
            for (s32 y = 0; y < gh; ++y)
            {
                s32 const desty = bounds.min_y + y;
                if (desty > bounds.max_y)
                    break;
                u32 const *const src = scratch.pix(y);
                u32 *const d = dest.pix(desty);
                for (s32 x = 0; x < gw; ++x)
                {
                    s64 const destx = s64(curx) + x + chbounds.min_x;
                    if (destx < bounds.min_x || destx > bounds.max_x)
                        continue;
                    u32 const s = rgb_t(src[x]).a();
                    if (!s)
                        continue;
                    // Using s + 1 lets full coverage keep the colour's own alpha: a = 255 and s =
                    // 255 give 255. The weights ta and 256 - ta add up to 256, so the blended
                    // values stay within a byte.
                    u32 const ta = (a * (s + 1)) >> 8;
                    rgb_t const dpix(d[destx]);
                    u32 const nr = (r * ta + dpix.r() * (256 - ta)) >> 8;
                    u32 const ng = (g * ta + dpix.g() * (256 - ta)) >> 8;
                    u32 const nb = (b * ta + dpix.b() * (256 - ta)) >> 8;
                    d[destx] = rgb_t(0xff, u8(nr), u8(ng), u8(nb));
                }
            }
        }

        curx = render_trunc_int(float(curx) + font.char_width(height, aspect, ch));
        str.remove_prefix(std::size_t(count));
    }
}

//**************************************************************************
//  Segment primitives (clipped to the bitmap)
//**************************************************************************

namespace
{

inline void plot(bitmap_argb32 &dest, s32 x, s32 y, rgb_t color) noexcept
{
    if (x >= 0 && y >= 0 && x < dest.width() && y < dest.height())
        *dest.pix(y, x) = color;
}

} // namespace

void layout_element::component::draw_segment_horizontal_caps(bitmap_argb32 &dest, int minx, int maxx, int midy,
                                                             int width, int caps, rgb_t color)
{
    for (int i = 0; i < width / 2; ++i)
    {
        // The inset grows by one per row away from the centre line, which bevels the end at 45
        // degrees, but is at least an eighth of the width, which blunts the tip. For 26 to 224 at
        // width 40 the centre row spans 31 to 218 and the outermost 45 to 204.
        int const t = std::max(i, width >> 3);
        for (int x = minx + ((caps & 1) ? t : 0); x < maxx - ((caps & 2) ? t : 0); ++x)
        {
            plot(dest, x, midy - i, color);
            plot(dest, x, midy + i, color);
        }
    }
}

void layout_element::component::draw_segment_horizontal(bitmap_argb32 &dest, int minx, int maxx, int midy, int width,
                                                        rgb_t color)
{
    draw_segment_horizontal_caps(dest, minx, maxx, midy, width, 3, color);
}

void layout_element::component::draw_segment_vertical_caps(bitmap_argb32 &dest, int miny, int maxy, int midx, int width,
                                                           int caps, rgb_t color)
{
    for (int i = 0; i < width / 2; ++i)
    {
        int const t = std::max(i, width >> 3);
        for (int y = miny + ((caps & 1) ? t : 0); y < maxy - ((caps & 2) ? t : 0); ++y)
        {
            plot(dest, midx - i, y, color);
            plot(dest, midx + i, y, color);
        }
    }
}

void layout_element::component::draw_segment_vertical(bitmap_argb32 &dest, int miny, int maxy, int midx, int width,
                                                      rgb_t color)
{
    draw_segment_vertical_caps(dest, miny, maxy, midx, width, 3, color);
}

void layout_element::component::draw_segment_diagonal_1(bitmap_argb32 &dest, int minx, int maxx, int miny, int maxy,
                                                        int width, rgb_t color)
{
    int const w = int(double(width) * 1.5);
    // w is the vertical thickness, so the bar can climb only what is left of the height: for 48 to
    // 97 by 233 to 347 at width 40 that is 54 rows in 49 columns. Column 48 covers rows 287 to
    // 346, column 96 rows 235 to 294. maxx must differ from minx.
    float const ratio = float(maxy - miny - w) / float(maxx - minx);
    for (int x = minx; x < maxx; ++x)
    {
        if (x < 0 || x >= dest.width())
            continue;
        int const step = render_trunc_int(float(x - minx) * ratio);
        for (int y = maxy - w - step; y < maxy - step; ++y)
            plot(dest, x, y, color);
    }
}

// The mirror image of draw_segment_diagonal_1: starts at miny and moves down to the right.
void layout_element::component::draw_segment_diagonal_2(bitmap_argb32 &dest, int minx, int maxx, int miny, int maxy,
                                                        int width, rgb_t color)
{
    int const w = int(double(width) * 1.5);
    float const ratio = float(maxy - miny - w) / float(maxx - minx);
    for (int x = minx; x < maxx; ++x)
    {
        if (x < 0 || x >= dest.width())
            continue;
        int const step = render_trunc_int(float(x - minx) * ratio);
        for (int y = miny + step; y < miny + step + w; ++y)
            plot(dest, x, y, color);
    }
}

void layout_element::component::draw_segment_decimal(bitmap_argb32 &dest, int midx, int midy, int width, rgb_t color)
{
    int const r = width / 2;
    float const q = 1.0f / float(r * r);
    for (int y = 0; y <= r; ++y)
    {
        // Circle equation per row: at radius 20, y = 12 gives v = 0.64 and half = 16. The width
        // must be at least 2, as r would otherwise be 0 and q infinite.
        float const v = 1.0f - float(y * y) * q;
        int const half = render_trunc_int(float(std::sqrt(double(v)) * r) + 0.5f);
        for (int x = midx - half; x < midx + half; ++x)
        {
            plot(dest, x, midy - y, color);
            plot(dest, x, midy + y, color);
        }
    }
}

void layout_element::component::apply_skew(bitmap_argb32 &dest, int skewwidth)
{
    s32 const height = dest.height();
    s32 const width = dest.width();
    if (skewwidth <= 0 || skewwidth >= width)
        return;
    for (s32 y = 0; y < height; ++y)
    {
        u32 *const row = dest.pix(y);
        // Falls from the full skew at the top to 0 at the bottom: with 40 over 400 rows, row 0
        // moves 40, row 200 moves 20 and row 399 stays.
        int const offs = skewwidth * (height - y) / height;
        // Right to left, since source and target overlap: the other way would copy pixels already
        // moved. Starting at width - skewwidth - 1 keeps x + offs inside the row; columns beyond
        // that are not moved, so they should be empty beforehand.
        for (int x = width - skewwidth - 1; x >= 0; --x)
            row[x + offs] = row[x];
        std::fill(row, row + offs, 0u);
    }
}
