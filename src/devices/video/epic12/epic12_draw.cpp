// The draw family: one window-and-walk template, one per-pixel operation per kind of member, the
// 520 named members over them and the eight dispatch tables. This is the blitter's hot path:
// the per-pixel loop decides nothing but the flag test of transparent members, and every
// channel operation is a table lookup.
#include "epic12.h"

#include <cstdint>
#include <cstring>

namespace
{

// Bit 29 marks a pixel as present. Members with R set skip source pixels where it is clear, and
// each operation writes the source's bit to the destination, so a drawn area can later serve as a
// transparent source itself.
constexpr u32 FLAG = 0x20000000;
// Rows are reached by multiplication from src_pixels, so the source must be one contiguous block
// with exactly this many pixels per row.
constexpr std::size_t SRC_PITCH = epic12_device::FB_WIDTH;

using epic12_device_clr = epic12_device::clr_t;

// The part of the destination rectangle inside the clip, in sprite coordinates.
struct draw_window
{
    // Offsets from the sprite's first row and column, with the ends exclusive. They stay relative
    // to the unclipped sprite so that mirrored reads can still count from its far edge.
    int rows_start, rows_end, cols_start, cols_end;
};

// The clip steps in their order; false when nothing is drawn.
inline bool clip_draw(rectangle const &clip, int src_x, int dst_x, int dst_y, int dimx, int dimy,
                      draw_window &w) noexcept
{
    w.rows_end = dimy;
    // The comparison also fires when the sprite ends exactly on max_y, harmlessly. With dst_y 10
    // and dimy 4, max_y 13 gives 4 rows again, while max_y 12 gives 3, rows 10 to 12.
    if (clip.max_y < dst_y + dimy)
        w.rows_end = clip.max_y - dst_y + 1;
    // A source span past column 8191 drops the whole draw.
    if (((src_x + dimx - 1) & 0x1fff) < (src_x & 0x1fff))
        return false;
    w.cols_end = dimx;
    if (clip.max_x < dst_x + dimx)
        w.cols_end = clip.max_x - dst_x + 1;
    // A sprite wholly outside the clip needs no test of its own: its start then reaches or passes
    // its end, and the final comparison returns false.
    w.rows_start = dst_y < clip.min_y ? clip.min_y - dst_y : 0;
    w.cols_start = dst_x < clip.min_x ? clip.min_x - dst_x : 0;
    return w.rows_start < w.rows_end && w.cols_start < w.cols_end;
}

// Rows top to bottom, columns left to right, each pixel read, combined and written before the
// next: source and destination share the frame buffer. Mirroring uses the unclipped size.
template <bool F, bool R, typename Op>
inline void walk(bitmap_rgb32 *bitmap, rectangle const *clip, u32 *src_pixels, int src_x, int src_y, int dst_x,
                 int dst_y, int dimx, int dimy, bool flipy, Op const &op) noexcept
{
    draw_window w;
    if (!clip_draw(*clip, src_x, dst_x, dst_y, dimx, dimy, w))
        return;
    for (int y = w.rows_start; y < w.rows_end; y++)
    {
        // Source rows wrap at 4096 while columns are dropped on wrapping. With flipy, src_y 4094
        // and dimy 4, the first row read is 4097 & 0xfff = 1 and the last is 4094. Destination
        // rows are not masked, so the caller's clip must lie inside the bitmap.
        int const src_row = (flipy ? src_y + dimy - 1 - y : src_y + y) & 0xfff;
        u32 const *const src = src_pixels + std::size_t(src_row) * SRC_PITCH;
        u32 *const dst = bitmap->pix(dst_y + y);
        for (int x = w.cols_start; x < w.cols_end; x++)
        {
            // Mirroring counts back from the full width even when the left side is clipped: with
            // dimx 8 and cols_start 2, the first pixel read is src_x + 5. The column needs no mask
            // because clip_draw has refused spans that wrap.
            u32 const s = F ? src[src_x + dimx - 1 - x] : src[src_x + x];
            if constexpr (R)
                if (!(s & FLAG))
                    continue;
            op(s, dst[dst_x + x]);
        }
    }
}

// Channel c of a pixel, 0-31. The mask keeps a loaded frame buffer with stray bits inside the
// tables.
inline unsigned channel(u32 pixel, int shift) noexcept
{
    // Channels sit at bits 19, 11 and 3, five bits each: 0x00f80000 shifted by 19 gives 31.
    return (pixel >> shift) & 0x1f;
}

// Picks the source's contribution at compile time. Modes 0 to 2 scale tc by the source alpha, by
// itself or by the destination, 4 to 6 do the same through the reverse table, and 3 leaves it
// unscaled. The last branch would also take 7 as 6, so mode 7 has to be turned into 3 before it
// gets here.
template <int S> inline unsigned source_term(unsigned tc, unsigned dc, unsigned sa) noexcept
{
    auto const &mul = epic12_device::colrtable;
    auto const &rev = epic12_device::colrtable_rev;
    if constexpr (S == 0)
        return mul[sa][tc];
    else if constexpr (S == 1)
        return mul[tc][tc];
    else if constexpr (S == 2)
        return mul[dc][tc];
    else if constexpr (S == 3)
        return tc;
    else if constexpr (S == 4)
        return rev[sa][tc];
    else if constexpr (S == 5)
        return rev[tc][tc];
    else
        return rev[dc][tc];
}

// Mirrors source_term for the destination channel, with da in place of sa. Modes 1 and 5 use the
// tinted source channel tc, not the raw one, so tint also affects how much of the destination
// survives.
template <int D> inline unsigned dest_term(unsigned tc, unsigned dc, unsigned da) noexcept
{
    auto const &mul = epic12_device::colrtable;
    auto const &rev = epic12_device::colrtable_rev;
    if constexpr (D == 0)
        return mul[da][dc];
    else if constexpr (D == 1)
        return mul[tc][dc];
    else if constexpr (D == 2)
        return mul[dc][dc];
    else if constexpr (D == 3)
        return dc;
    else if constexpr (D == 4)
        return rev[da][dc];
    else if constexpr (D == 5)
        return rev[tc][dc];
    else
        return rev[dc][dc];
}

// Tints the source first, then scales both sides, then adds them through colrtable_add. The sum is
// shifted without a mask, so that table must hold 0-31 or bits would spill above the channel.
// Untinted members skip the tint lookup entirely.
template <bool T, int S, int D>
inline unsigned blend_channel(u32 s, u32 d, int shift, unsigned tint, unsigned sa, unsigned da) noexcept
{
    unsigned const sc = channel(s, shift);
    unsigned const dc = channel(d, shift);
    unsigned const tc = T ? epic12_device::colrtable[sc][tint] : sc;
    return u32(epic12_device::colrtable_add[source_term<S>(tc, dc, sa)][dest_term<D>(tc, dc, da)]) << shift;
}

// The arguments as the members rely on them: alphas 0-31, tints 0-63.
struct draw_params
{
    unsigned sa, da, tr, tg, tb;
    // Masking once here, outside the pixel loop, is what lets the lookups go without bounds
    // checks. Tints need six bits because 32 is the neutral value and larger ones are accepted.
    draw_params(u8 s_alpha, u8 d_alpha, epic12_device_clr const *tint) noexcept
        : sa(s_alpha & 0x1fu), da(d_alpha & 0x1fu), tr(tint->r & 0x3fu), tg(tint->g & 0x3fu), tb(tint->b & 0x3fu)
    {
    }
};

template <bool F, bool T, bool R, int S, int D> void draw_blend(EPIC12_DRAW_PARAMS) noexcept
{
    draw_params const p(s_alpha, d_alpha, tint);
    // By value: the stores through d must not make the loop reload the parameters.
    walk<F, R>(bitmap, clip, src_pixels, src_x, src_y, dst_x, dst_y, dimx, dimy, flipy,
               [p](u32 s, u32 &d)
               {
                   // The old pixel is read once before the store, since all three channels need it
                   // and the result goes to the same place.
                   u32 const dv = d;
                   d = blend_channel<T, S, D>(s, dv, 19, p.tr, p.sa, p.da) |
                       blend_channel<T, S, D>(s, dv, 11, p.tg, p.sa, p.da) |
                       blend_channel<T, S, D>(s, dv, 3, p.tb, p.sa, p.da) | (s & FLAG);
               });
}

// Tint without blending: the destination is never read, and the alphas go unused. The pixel is
// rebuilt from its three channels and the flag, so other source bits are lost, unlike in
// draw_simple.
template <bool F, bool R> void draw_plain(EPIC12_DRAW_PARAMS) noexcept
{
    draw_params const p(s_alpha, d_alpha, tint);
    walk<F, R>(bitmap, clip, src_pixels, src_x, src_y, dst_x, dst_y, dimx, dimy, flipy,
               [p](u32 s, u32 &d)
               {
                   auto const &mul = epic12_device::colrtable;
                   d = (u32(mul[channel(s, 19)][p.tr]) << 19) | (u32(mul[channel(s, 11)][p.tg]) << 11) |
                       (u32(mul[channel(s, 3)][p.tb]) << 3) | (s & FLAG);
               });
}

// Copies pixels unchanged, including bits outside the channels. Only the unmirrored, opaque case
// can move whole rows; the others need the per-pixel walk to reverse the order or test the flag.
template <bool F, bool R> void draw_simple(EPIC12_DRAW_PARAMS) noexcept
{
    (void)s_alpha;
    (void)d_alpha;
    (void)tint;
    if constexpr (!F && !R)
    {
        // Whole rows at once where that equals the strict order: a forward copy whose
        // destination does not start inside the source span after its first pixel.
        draw_window w;
        if (!clip_draw(*clip, src_x, dst_x, dst_y, dimx, dimy, w))
            return;
        std::size_t const count = std::size_t(w.cols_end - w.cols_start);
        for (int y = w.rows_start; y < w.rows_end; y++)
        {
            int const src_row = (flipy ? src_y + dimy - 1 - y : src_y + y) & 0xfff;
            u32 const *const src = src_pixels + std::size_t(src_row) * SRC_PITCH + src_x + w.cols_start;
            u32 *const dst = bitmap->pix(dst_y + y) + (dst_x + w.cols_start);
            auto const s = std::uintptr_t(src), d = std::uintptr_t(dst);
            // Inside the span the two copies differ. With the destination one pixel after the
            // source, the row a b c d turns into a a a a in strict order, because each write feeds
            // the next read, whereas memmove would keep the old values and give a a b c.
            if (d <= s || d >= s + count * sizeof(u32))
                std::memmove(dst, src, count * sizeof(u32));
            else
                for (std::size_t x = 0; x < count; x++)
                    dst[x] = src[x];
        }
    }
    else
        walk<F, R>(bitmap, clip, src_pixels, src_x, src_y, dst_x, dst_y, dimx, dimy, flipy,
                   [](u32 s, u32 &d) { d = s; });
}

// The named member of each combination, for forwarders and tables.
template <int F, int T, int R, int S, int D> struct named_member;
// Token pasting needs literal digits, but the forwarders compute their modes as constant
// expressions. These specialisations bridge the two, turning computed template arguments back into
// a member's address.
#define EPIC12_NAMED(F, T, R, S, D)                                                                                    \
    template <> struct named_member<F, T, R, S, D>                                                                     \
    {                                                                                                                  \
        static constexpr epic12_device::blitfunction get() noexcept                                                    \
        {                                                                                                              \
            return &epic12_device::draw_sprite_f##F##_ti##T##_tr##R##_s##S##_d##D;                                     \
        }                                                                                                              \
    };
EPIC12_DRAW_ALL(EPIC12_NAMED)
#undef EPIC12_NAMED

} // namespace

// Must list the names and order declared by EPIC12_DRAW_PARAMS, since members, forwarders and
// templates all pass their arguments on through it.
#define EPIC12_DRAW_ARGS bitmap, clip, src_pixels, src_x, src_y, dst_x, dst_y, dimx, dimy, flipy, s_alpha, d_alpha, tint

// A member with mode 7 forwards to the one with mode 3.
#define EPIC12_DEFINE_BLEND(F, T, R, S, D)                                                                             \
    void epic12_device::draw_sprite_f##F##_ti##T##_tr##R##_s##S##_d##D(EPIC12_DRAW_PARAMS)                             \
    {                                                                                                                  \
        if constexpr (S == 7 || D == 7)                                                                                \
            named_member<F, T, R, (S == 7 ? 3 : S), (D == 7 ? 3 : D)>::get()(EPIC12_DRAW_ARGS);                        \
        else                                                                                                           \
            draw_blend<F, T, R, S, D>(EPIC12_DRAW_ARGS);                                                               \
    }
EPIC12_DRAW_ALL(EPIC12_DEFINE_BLEND)
#undef EPIC12_DEFINE_BLEND

void epic12_device::draw_sprite_f0_ti1_tr0_plain(EPIC12_DRAW_PARAMS)
{
    draw_plain<false, false>(EPIC12_DRAW_ARGS);
}
void epic12_device::draw_sprite_f0_ti1_tr1_plain(EPIC12_DRAW_PARAMS)
{
    draw_plain<false, true>(EPIC12_DRAW_ARGS);
}
void epic12_device::draw_sprite_f1_ti1_tr0_plain(EPIC12_DRAW_PARAMS)
{
    draw_plain<true, false>(EPIC12_DRAW_ARGS);
}
void epic12_device::draw_sprite_f1_ti1_tr1_plain(EPIC12_DRAW_PARAMS)
{
    draw_plain<true, true>(EPIC12_DRAW_ARGS);
}
void epic12_device::draw_sprite_f0_ti0_tr0_simple(EPIC12_DRAW_PARAMS)
{
    draw_simple<false, false>(EPIC12_DRAW_ARGS);
}
void epic12_device::draw_sprite_f0_ti0_tr1_simple(EPIC12_DRAW_PARAMS)
{
    draw_simple<false, true>(EPIC12_DRAW_ARGS);
}
void epic12_device::draw_sprite_f1_ti0_tr0_simple(EPIC12_DRAW_PARAMS)
{
    draw_simple<true, false>(EPIC12_DRAW_ARGS);
}
void epic12_device::draw_sprite_f1_ti0_tr1_simple(EPIC12_DRAW_PARAMS)
{
    draw_simple<true, true>(EPIC12_DRAW_ARGS);
}

#define EPIC12_ENTRY(F, T, R, S, D) &epic12_device::draw_sprite_f##F##_ti##T##_tr##R##_s##S##_d##D,
// select_draw indexes these tables with d * 8 + s, so entries must run through all source modes
// before the destination mode advances.
epic12_device::blitfunction const epic12_device::f0_ti0_tr0_blit_funcs[64] = {EPIC12_DRAW_TABLE(EPIC12_ENTRY, 0, 0, 0)};
epic12_device::blitfunction const epic12_device::f0_ti0_tr1_blit_funcs[64] = {EPIC12_DRAW_TABLE(EPIC12_ENTRY, 0, 0, 1)};
epic12_device::blitfunction const epic12_device::f1_ti0_tr0_blit_funcs[64] = {EPIC12_DRAW_TABLE(EPIC12_ENTRY, 1, 0, 0)};
epic12_device::blitfunction const epic12_device::f1_ti0_tr1_blit_funcs[64] = {EPIC12_DRAW_TABLE(EPIC12_ENTRY, 1, 0, 1)};
epic12_device::blitfunction const epic12_device::f0_ti1_tr0_blit_funcs[64] = {EPIC12_DRAW_TABLE(EPIC12_ENTRY, 0, 1, 0)};
epic12_device::blitfunction const epic12_device::f0_ti1_tr1_blit_funcs[64] = {EPIC12_DRAW_TABLE(EPIC12_ENTRY, 0, 1, 1)};
epic12_device::blitfunction const epic12_device::f1_ti1_tr0_blit_funcs[64] = {EPIC12_DRAW_TABLE(EPIC12_ENTRY, 1, 1, 0)};
epic12_device::blitfunction const epic12_device::f1_ti1_tr1_blit_funcs[64] = {EPIC12_DRAW_TABLE(EPIC12_ENTRY, 1, 1, 1)};
#undef EPIC12_ENTRY

// Chooses one member per draw so that the pixel loop need not look at the mode bits. For word0
// 0x0b24 with a neutral tint, flip, blend and transparency are set, s is 2 and d is 4, giving
// entry 34 of f1_ti0_tr1_blit_funcs. Vertical flip is not decoded here; it reaches the member as
// an argument.
epic12_device::blitfunction epic12_device::select_draw(u16 word0, u8 s_alpha, u8 d_alpha, clr_t const &tint) noexcept
{
    bool const flipx = word0 & 0x0800;
    bool const blend = word0 & 0x0200;
    bool const trans = word0 & 0x0100;
    unsigned const s = (word0 >> 4) & 7;
    unsigned const d = word0 & 7;
    bool const neutral = tint.r == 32 && tint.g == 32 && tint.b == 32;
    // Full source alpha with a reversed full destination alpha is treated as no blending, which
    // saves reading the destination. Both alphas must be exactly 31.
    bool const plain_modes = s == 0 && s_alpha == 31 && d == 4 && d_alpha == 31;

    if (!blend || plain_modes)
    {
        static constexpr blitfunction simple[2][2] = {{&draw_sprite_f0_ti0_tr0_simple, &draw_sprite_f0_ti0_tr1_simple},
                                                      {&draw_sprite_f1_ti0_tr0_simple, &draw_sprite_f1_ti0_tr1_simple}};
        static constexpr blitfunction plain[2][2] = {{&draw_sprite_f0_ti1_tr0_plain, &draw_sprite_f0_ti1_tr1_plain},
                                                     {&draw_sprite_f1_ti1_tr0_plain, &draw_sprite_f1_ti1_tr1_plain}};
        return neutral ? simple[flipx][trans] : plain[flipx][trans];
    }
    static constexpr blitfunction const *tables[2][2][2] = {
        {{f0_ti0_tr0_blit_funcs, f0_ti0_tr1_blit_funcs}, {f1_ti0_tr0_blit_funcs, f1_ti0_tr1_blit_funcs}},
        {{f0_ti1_tr0_blit_funcs, f0_ti1_tr1_blit_funcs}, {f1_ti1_tr0_blit_funcs, f1_ti1_tr1_blit_funcs}}};
    // A neutral tint selects the ti0 half, which leaves out one lookup per channel.
    return tables[!neutral][flipx][trans][d * 8 + s];
}
