// The text, counter, segment-display and rectangle components.
#include "layoutcomp.h"

#include "emu/machine.h"
#include "rendconv.h"
#include "render.h"
#include "rendfont.h"
#include "rendutil.h"

#include "lib/util/xmlfile.h"

#include <algorithm>
#include <cstdio>

namespace
{

// The digit canvas: 250 wide plus room for the slant, 40 more rows for a comma tail.
constexpr s32 CANVAS_WIDTH = 290;
constexpr s32 CANVAS_HEIGHT = 400;
constexpr s32 CANVAS_HEIGHT_SC = 440;
constexpr int SEGMENT_WIDTH = 40;
constexpr int SKEW_WIDTH = 40;
constexpr u32 PEN_LIT = 0xffffffff;
constexpr u32 PEN_UNLIT = 0x20ffffff;

// A counter's digits never need more than this; a hostile "digits" must not size the text.
constexpr int MAX_COUNTER_DIGITS = 256;

rgb_t pen(int state, int bit) noexcept
{
    return rgb_t(((state >> bit) & 1) ? PEN_LIT : PEN_UNLIT);
}

// Truncates rather than rounds: 0.5 gives 127. Values outside 0 to 1 are held to 0 or 255, so
// callers may cast the result to a byte.
u32 channel(float value) noexcept
{
    return u32(std::clamp(render_trunc_int(value * 255.0f), 0, 255));
}

using comp = layout_element::component;

// The fourteen segments shared by led14seg and led14segsc, in table order.
void draw_14seg_table(bitmap_argb32 &canvas, int state)
{
    constexpr int s = SEGMENT_WIDTH;
    // Bits 0 to 5 run clockwise round the rim from the top bar, 6 and 7 are the left and right
    // halves of the middle bar, 8 and 9 the centre verticals, 10 to 13 the diagonals.
    comp::draw_segment_horizontal(canvas, 26, 224, 20, s, pen(state, 0));
    comp::draw_segment_vertical(canvas, 26, 187, 230, s, pen(state, 1));
    comp::draw_segment_vertical(canvas, 213, 374, 230, s, pen(state, 2));
    comp::draw_segment_horizontal(canvas, 26, 224, 380, s, pen(state, 3));
    comp::draw_segment_vertical(canvas, 213, 374, 20, s, pen(state, 4));
    comp::draw_segment_vertical(canvas, 26, 187, 20, s, pen(state, 5));
    // Each half is bevelled at its outer end only (caps 1 is the left end, 2 the right). The
    // halves stop at column 120 and restart at 129, which leaves a gap of eight columns in the
    // middle.
    comp::draw_segment_horizontal_caps(canvas, 26, 121, 200, s, 1, pen(state, 6));
    comp::draw_segment_horizontal_caps(canvas, 129, 224, 200, s, 2, pen(state, 7));
    comp::draw_segment_vertical_caps(canvas, 53, 167, 125, s, 0, pen(state, 8));
    comp::draw_segment_vertical_caps(canvas, 233, 347, 125, s, 0, pen(state, 9));
    comp::draw_segment_diagonal_1(canvas, 48, 97, 233, 347, s, pen(state, 10));
    comp::draw_segment_diagonal_2(canvas, 48, 97, 53, 167, s, pen(state, 11));
    comp::draw_segment_diagonal_1(canvas, 153, 202, 53, 167, s, pen(state, 12));
    comp::draw_segment_diagonal_2(canvas, 153, 202, 233, 347, s, pen(state, 13));
}

void draw_16seg_table(bitmap_argb32 &canvas, int state)
{
    constexpr int s = SEGMENT_WIDTH;
    // The same clockwise rim as in draw_14seg_table, but top and bottom bars are split, so the rim
    // takes bits 0 to 7 and the parts from the middle bar on sit two bits higher. The bottom's
    // right half (4) comes before its left (5).
    comp::draw_segment_horizontal_caps(canvas, 26, 121, 20, s, 1, pen(state, 0));
    comp::draw_segment_horizontal_caps(canvas, 129, 224, 20, s, 2, pen(state, 1));
    comp::draw_segment_vertical(canvas, 26, 187, 230, s, pen(state, 2));
    comp::draw_segment_vertical(canvas, 213, 374, 230, s, pen(state, 3));
    comp::draw_segment_horizontal_caps(canvas, 129, 224, 380, s, 2, pen(state, 4));
    comp::draw_segment_horizontal_caps(canvas, 26, 121, 380, s, 1, pen(state, 5));
    comp::draw_segment_vertical(canvas, 213, 374, 20, s, pen(state, 6));
    comp::draw_segment_vertical(canvas, 26, 187, 20, s, pen(state, 7));
    comp::draw_segment_horizontal_caps(canvas, 26, 121, 200, s, 1, pen(state, 8));
    comp::draw_segment_horizontal_caps(canvas, 129, 224, 200, s, 2, pen(state, 9));
    comp::draw_segment_vertical_caps(canvas, 53, 167, 125, s, 0, pen(state, 10));
    comp::draw_segment_vertical_caps(canvas, 233, 347, 125, s, 0, pen(state, 11));
    comp::draw_segment_diagonal_1(canvas, 48, 97, 233, 347, s, pen(state, 12));
    comp::draw_segment_diagonal_2(canvas, 48, 97, 53, 167, s, pen(state, 13));
    comp::draw_segment_diagonal_1(canvas, 153, 202, 53, 167, s, pen(state, 14));
    comp::draw_segment_diagonal_2(canvas, 153, 202, 233, 347, s, pen(state, 15));
}

// After the skew, unslanted: the comma tail, then the point over it.
void draw_tail_and_point(bitmap_argb32 &canvas, int state, int tailbit, int pointbit)
{
    // The tail's rows run to 459 and the taller canvas has 440, so plot cuts the lower left tip:
    // at column 230 rows 430 to 459 are asked for and 430 to 439 drawn.
    comp::draw_segment_diagonal_1(canvas, 230, 290, 360, 460, SEGMENT_WIDTH / 2, pen(state, tailbit));
    // Pixels are overwritten, not blended, so the point has to come second to stay whole where the
    // two overlap, even when it is unlit.
    comp::draw_segment_decimal(canvas, 270, 380, SEGMENT_WIDTH, pen(state, pointbit));
}

} // namespace

//**************************************************************************
//  Text and counters
//**************************************************************************

layout_element::text_component::text_component(environment &env, util::xml::data_node const &compnode)
    : component(env, compnode), m_string(env.get_attribute_string(compnode, "string", "")),
      m_textalign(env.get_attribute_int(compnode, "align", 0))
{
}

void layout_element::text_component::draw_aligned(running_machine &machine, bitmap_argb32 &dest,
                                                  rectangle const &bounds, int state)
{
    std::unique_ptr<render_font> const font = machine.render().font_alloc("default");
    draw_text(*font, dest, bounds, m_string, m_textalign, color(state));
}

layout_element::simplecounter_component::simplecounter_component(environment &env, util::xml::data_node const &compnode)
    : component(env, compnode), m_digits(env.get_attribute_int(compnode, "digits", 2)),
      m_textalign(env.get_attribute_int(compnode, "align", 0)),
      m_maxstate(env.get_attribute_int(compnode, "maxstate", 999))
{
}

// A positive digit count pads with zeros: 3 digits show 7 as "007" and -7 as "-07". A negative one
// acts as snprintf's left-justify flag and pads on the right with spaces. Longer numbers are not
// cut, so 2 digits show 1234 in full.
std::string layout_element::simplecounter_component::text(int state) const
{
    int const digits = std::clamp(m_digits, -MAX_COUNTER_DIGITS, MAX_COUNTER_DIGITS);
    char buffer[MAX_COUNTER_DIGITS + 16];
    int const length = std::snprintf(buffer, sizeof(buffer), "%0*d", digits, state);
    // snprintf returns a negative value on failure, which becomes an empty string here, and
    // otherwise the length it wanted to write, which may exceed what the buffer holds.
    return std::string(buffer, std::size_t(std::clamp(length, 0, int(sizeof(buffer)) - 1)));
}

void layout_element::simplecounter_component::draw_aligned(running_machine &machine, bitmap_argb32 &dest,
                                                           rectangle const &bounds, int state)
{
    std::unique_ptr<render_font> const font = machine.render().font_alloc("default");
    draw_text(*font, dest, bounds, text(state), m_textalign, color(state));
}

//**************************************************************************
//  Segment displays
//**************************************************************************

void layout_element::segment_component::draw_aligned(running_machine &, bitmap_argb32 &dest, rectangle const &bounds,
                                                     int state)
{
    // The canvas of the state, tinted and resampled into the rectangle.
    bitmap_argb32 canvas(CANVAS_WIDTH, m_tall ? CANVAS_HEIGHT_SC : CANVAS_HEIGHT);
    if (!canvas.valid())
        return;
    canvas.fill(0);
    draw_canvas(canvas, state);
    // A window onto dest, not a copy: the resampler writes straight into the rectangle.
    bitmap_argb32 view(dest, bounds);
    render_resample_argb_bitmap_hq(view, canvas, color(state), false);
}

layout_element::led7seg_component::led7seg_component(environment &env, util::xml::data_node const &compnode)
    : segment_component(env, compnode, false), m_invert(env.get_attribute_int(compnode, "invert", 0))
{
}

// Bits 0 to 5 run clockwise from the top bar, 6 is the middle bar, 7 the point: state 0x06 lights
// the two right verticals and so shows a 1. With invert set, the point is flipped along with the
// segments.
void layout_element::led7seg_component::draw_canvas(bitmap_argb32 &canvas, int state) const
{
    // Inverting swaps the pens: the same as drawing the complemented state.
    if (m_invert)
        state = ~state;
    constexpr int s = SEGMENT_WIDTH;
    draw_segment_horizontal(canvas, 26, 224, 20, s, pen(state, 0));
    draw_segment_vertical(canvas, 26, 187, 230, s, pen(state, 1));
    draw_segment_vertical(canvas, 213, 374, 230, s, pen(state, 2));
    draw_segment_horizontal(canvas, 26, 224, 380, s, pen(state, 3));
    draw_segment_vertical(canvas, 213, 374, 20, s, pen(state, 4));
    draw_segment_vertical(canvas, 26, 187, 20, s, pen(state, 5));
    draw_segment_horizontal(canvas, 26, 224, 200, s, pen(state, 6));
    apply_skew(canvas, SKEW_WIDTH);
    // The point fills columns 250 to 289, the strip into which the skew moves the digit, so
    // drawing it earlier would let the shifted rows overwrite part of it.
    draw_segment_decimal(canvas, 270, 380, s, pen(state, 7));
}

void layout_element::led14seg_component::draw_canvas(bitmap_argb32 &canvas, int state) const
{
    draw_14seg_table(canvas, state);
    apply_skew(canvas, SKEW_WIDTH);
}

void layout_element::led14segsc_component::draw_canvas(bitmap_argb32 &canvas, int state) const
{
    draw_14seg_table(canvas, state);
    apply_skew(canvas, SKEW_WIDTH);
    // The low 14 bits read as in led14seg; the point is bit 14 and the tail bit 15, hence a
    // maxstate of 0xffff.
    draw_tail_and_point(canvas, state, 15, 14);
}

void layout_element::led16seg_component::draw_canvas(bitmap_argb32 &canvas, int state) const
{
    draw_16seg_table(canvas, state);
    apply_skew(canvas, SKEW_WIDTH);
}

void layout_element::led16segsc_component::draw_canvas(bitmap_argb32 &canvas, int state) const
{
    draw_16seg_table(canvas, state);
    apply_skew(canvas, SKEW_WIDTH);
    draw_tail_and_point(canvas, state, 17, 16);
}

//**************************************************************************
//  Rectangles
//**************************************************************************

void layout_element::rect_component::draw_aligned(running_machine &, bitmap_argb32 &dest, rectangle const &bounds,
                                                  int state)
{
    render_color const c = color(state);
    if (c.a >= 1.0f)
    {
        rgb_t const value(0xff, u8(channel(c.r)), u8(channel(c.g)), u8(channel(c.b)));
        dest.fill(value, bounds);
        return;
    }

    // Translucent: over-blend with integer weights. An alpha below 1/255 (or none) draws nothing,
    // as the weights would be 0 over a transparent pixel.
    u32 const a = channel(c.a);
    // Written as a negated test so that a NaN alpha also returns. Past this point a is at least 1,
    // so f below cannot be 0 and the divisions are defined.
    if (!(c.a > 0.0f) || !a)
        return;
    // 65025 is 255 * 255: one factor brings the colour to byte scale, the other matches the 255 in
    // f. The sums below stay within 65025 * 255, which fits u32.
    u32 const pr = u32(std::clamp(render_trunc_int(c.r * 65025.0f), 0, 65025)) * a;
    u32 const pg = u32(std::clamp(render_trunc_int(c.g * 65025.0f), 0, 65025)) * a;
    u32 const pb = u32(std::clamp(render_trunc_int(c.b * 65025.0f), 0, 65025)) * a;
    u32 const inv = 255 - a;
    for (s32 y = bounds.min_y; y <= bounds.max_y; ++y)
    {
        u32 *const row = dest.pix(y);
        for (s32 x = bounds.min_x; x <= bounds.max_x; ++x)
        {
            rgb_t const d(row[x]);
            u32 const da = d.a();
            // This is 255 times the resulting alpha. Red at a = 127 over opaque black gives f =
            // 65025 and a red of 127; over a fully transparent pixel f = 127 * 255, so the red
            // stays 255 and the alpha is 127.
            u32 const f = a * 255 + da * inv;
            u32 const r = (pr + d.r() * da * inv) / f;
            u32 const g = (pg + d.g() * da * inv) / f;
            u32 const b = (pb + d.b() * da * inv) / f;
            row[x] = rgb_t(u8(f / 255), u8(r), u8(g), u8(b));
        }
    }
}
