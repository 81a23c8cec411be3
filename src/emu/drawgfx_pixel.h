// The pixel rules that the drawing library's loops inline: which source pixels are drawn, and
// what the priority forms do with the destination and the priority byte. Private to emu/drawgfx.
#ifndef ZELK_EMU_DRAWGFX_PIXEL_H
#define ZELK_EMU_DRAWGFX_PIXEL_H

#include "lib/util/coretypes.h"

namespace drawgfx_pixel
{

// Pixel rules. drawn() says whether a source pixel is drawn at all; the priority forms then
// decide what happens to the destination and the priority byte.
struct rule_opaque
{
    template <typename P> static constexpr bool drawn(P) noexcept { return true; }
};
struct rule_pen
{
    u32 pen;
    template <typename P> constexpr bool drawn(P s) const noexcept { return u32(s) != pen; }
};
struct rule_alpha
{
    static constexpr bool drawn(u32 s) noexcept { return (s >> 24) != 0; }
};

template <typename Rule> struct op_plain
{
    static constexpr bool uses_priority = false;
    Rule rule;
    template <typename P> void operator()(P &d, P s, u8 *) const noexcept
    {
        if (rule.drawn(s))
            d = s;
    }
};
template <typename Rule> struct op_prio
{
    static constexpr bool uses_priority = true;
    Rule rule;
    u32 pmask; // bit 31 already set
    template <typename P> void operator()(P &d, P s, u8 *p) const noexcept
    {
        if (rule.drawn(s))
        {
            if (((pmask >> (*p & 0x1f)) & 1) == 0)
                d = s;
            *p = 31;
        }
    }
};
template <typename Rule> struct op_primask
{
    static constexpr bool uses_priority = true;
    Rule rule;
    u8 pcode;
    u8 pkeep;
    template <typename P> void operator()(P &d, P s, u8 *p) const noexcept
    {
        if (rule.drawn(s))
        {
            d = s;
            *p = u8((*p & pkeep) | pcode);
        }
    }
};

template <typename Op> inline constexpr bool is_plain_opaque = false;
template <> inline constexpr bool is_plain_opaque<op_plain<rule_opaque>> = true;

} // namespace drawgfx_pixel

#endif
