// The software renderer: draws a primitive list into a buffer of 32-bit pixels (red in bits
// 16-23, green 8-15, blue 0-7; the top byte carries no colour), for snapshots, movies and the
// software window renderer. Everything is static. Lines add with saturation; untextured quads
// replace or blend; textured quads go to one drawer chosen once per quad by format, blend mode,
// wrap and filter, so no inner loop branches on them and nothing is allocated while drawing.
//
// Primitives come from layouts and scripts: every float-to-int conversion saturates (NaN gives
// 0), pixel rectangles are clamped to the buffer, texel reads are clamped or wrapped into the
// texture, and the walks use wrapping 32-bit arithmetic. Nothing is written outside the buffer
// and nothing is read outside a texture.
#ifndef ZELK_EMU_RENDER_RENDERSW_H
#define ZELK_EMU_RENDER_RENDERSW_H

#include "lib/util/coretypes.h"

#include "emu/emucore.h"
#include "rendconv.h"
#include "renderprim.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Turns a list of primitives into writes on a buffer whose pitch counts pixels, not bytes.
// draw_primitive_list sends lines and untextured quads to their own routines. For a textured quad
// the flags pick a drawer, and compute_setup turns the bounds and texture coordinates into a
// clamped rectangle with 16.16 texel steps. The drawer hands a fetcher and a blending functor to
// walk, which reads one texel per pixel and lets the functor combine it with the destination. The
// set-up must succeed before a drawer runs, because the fetch helpers need a texture of non-zero
// size.
template <typename PixelType, int SrcShiftR, int SrcShiftG, int SrcShiftB, int DstShiftR, int DstShiftG, int DstShiftB,
          bool NoDestRead = false, bool BilinearFilter = false>
class software_renderer
{
public:
    // Texture positions and steps are 16.16 texels, so 0x10000 is one texel. The pixel rectangle
    // is half open: end_x and end_y are not drawn.
    struct quad_setup_data
    {
        s32 du_per_x = 0, dv_per_x = 0;
        s32 du_per_y = 0, dv_per_y = 0;
        s32 start_u = 0, start_v = 0;
        s32 start_x = 0, start_y = 0;
        s32 end_x = 0, end_y = 0;
    };

    // The caller holds the list's lock.
    static void draw_primitive_list(render_primitive_list const &list, PixelType *dstdata, s32 width, s32 height,
                                    u32 pitch)
    {
        for (render_primitive const *prim = list.first(); prim; prim = prim->next())
        {
            // An unknown type throws in the middle of the list, so the primitives before it are
            // already in the buffer.
            switch (prim->type)
            {
            case render_primitive::LINE:
                draw_line(*prim, dstdata, width, height, pitch);
                break;
            case render_primitive::QUAD:
                if (!prim->texture.base)
                    fill_untextured_quad(*prim, dstdata, width, height, pitch);
                else
                    setup_and_draw_textured_quad(*prim, dstdata, width, height, pitch);
                break;
            default:
                throw emu_fatalerror("Unexpected render_primitive type");
            }
        }
    }

    // 1/cos(atan(i / 2048)) in 4.28.
    static std::array<s32, 2049> const &cosine_table()
    {
        // A function-local static is built on the first call, and the language makes that
        // initialisation happen once even when several threads arrive together.
        static std::array<s32, 2049> const s_cosine_table = []
        {
            std::array<s32, 2049> table{};
            // This is 1.0 in 4.28. The far end, index 2048, is the 45 degree case: 1.41421 x 2^28
            // = 379625062, which still fits an s32.
            table[0] = 268435456;
            for (int i = 1; i <= 2048; ++i)
                table[i] = s32(1.0 / std::cos(std::atan(double(i) / 2048.0)) * double(1 << 28) + 0.5);
            return table;
        }();
        return s_cosine_table;
    }

    // Draws in 16.16 fixed point, by one of two methods. Without the antialias flag it is a
    // one-pixel integer line and the width is ignored; with it, a strip of the given width is laid
    // down column by column (or row by row when the line is steep), with partial weights at its
    // two edges.
    static void draw_line(render_primitive const &prim, PixelType *dstdata, s32 width, s32 height, u32 pitch)
    {
        // Lines only add light, so alpha is multiplied into the colour here and there is no weight
        // for the destination.
        float const a = prim.color.a;
        u32 const cr = line_channel(prim.color.r * 255.0f * a);
        u32 const cg = line_channel(prim.color.g * 255.0f * a);
        u32 const cb = line_channel(prim.color.b * 255.0f * a);

        // The values are widened to s64 so that the differences and products below cannot
        // overflow, even for end points at the limits of a saturated s32.
        s64 const X0 = render_trunc_int(prim.bounds.x0 * 65536.0f);
        s64 const Y0 = render_trunc_int(prim.bounds.y0 * 65536.0f);
        s64 const X1 = render_trunc_int(prim.bounds.x1 * 65536.0f);
        s64 const Y1 = render_trunc_int(prim.bounds.y1 * 65536.0f);

        // Scale runs from 0 to 256, where 256 adds the whole channel: a pixel channel of 200 plus
        // 100 at scale 128 gives 250, and at scale 256 it stops at 255. The lambda does no bounds
        // check, so callers test x and y first. It clears the pixel's top byte.
        auto const add = [&](s64 x, s64 y, u32 scale)
        {
            PixelType &pix = dstdata[std::size_t(y) * pitch + std::size_t(x)];
            u32 const r = std::min<u32>(((pix >> DstShiftR) & 0xff) + ((cr * scale) >> 8), 255);
            u32 const g = std::min<u32>(((pix >> DstShiftG) & 0xff) + ((cg * scale) >> 8), 255);
            u32 const b = std::min<u32>(((pix >> DstShiftB) & 0xff) + ((cb * scale) >> 8), 255);
            pix = PixelType((r << DstShiftR) | (g << DstShiftG) | (b << DstShiftB));
        };

        if (!(prim.flags & PRIMFLAG_ANTIALIAS_MASK))
        {
            // Adding half a pixel before the shift rounds to the nearest pixel: 2.5 is 0x28000,
            // plus 0x8000 is 0x30000, so pixel 3.
            s64 const px0 = (X0 + 0x8000) >> 16, py0 = (Y0 + 0x8000) >> 16;
            s64 const px1 = (X1 + 0x8000) >> 16, py1 = (Y1 + 0x8000) >> 16;
            s64 const ddx = px0 > px1 ? px0 - px1 : px1 - px0;
            s64 const ddy = py0 > py1 ? py0 - py1 : py1 - py0;
            s64 const sx = px0 <= px1 ? 1 : -1, sy = py0 <= py1 ? 1 : -1;
            s64 x = px0, y = py0;
            auto const plot = [&]
            {
                // Clipping is done per pixel, not on the end points, so the visible part of a line
                // keeps the same steps as the whole line would have.
                if (x >= 0 && x < width && y >= 0 && y < height)
                    add(x, y, 256);
            };
            if (ddx >= ddy)
            {
                // The error starts at half the major length, which centres the minor steps. From
                // (0,0) to (4,2) it starts at 2 and the pixels are (0,0), (1,0), (2,1), (3,1),
                // (4,2).
                s64 err = ddx >> 1;
                for (;;)
                {
                    plot();
                    // The test comes after the plot, so the last pixel is included and a line of
                    // zero length still draws one dot.
                    if (x == px1)
                        break;
                    x += sx;
                    err -= ddy;
                    if (err < 0)
                    {
                        y += sy;
                        err += ddx;
                    }
                }
            }
            else
            {
                s64 err = ddy >> 1;
                for (;;)
                {
                    plot();
                    if (y == py1)
                        break;
                    y += sy;
                    err -= ddx;
                    if (err < 0)
                    {
                        x += sx;
                        err += ddy;
                    }
                }
            }
            return;
        }

        std::array<s32, 2049> const &table = cosine_table();
        s64 Wt = render_trunc_int(prim.width * 65536.0f);
        // Strips are at least one pixel wide. The coverage sums below rely on it: it keeps T at
        // 0x10000 or more, and so D at 0 or more.
        if (Wt < 0x10000)
            Wt = 0x10000;
        s64 const dx = X0 > X1 ? X0 - X1 : X1 - X0;
        s64 const dy = Y0 > Y1 ? Y0 - Y1 : Y1 - Y0;
        // Walking along the longer axis keeps the slope within one pixel per step, which in turn
        // keeps the index into the cosine table within 2048.
        bool const xmajor = dx >= dy;
        // Major axis a, minor axis b.
        s64 const A0 = xmajor ? X0 : Y0, A1 = xmajor ? X1 : Y1;
        s64 const B0 = xmajor ? Y0 : X0, B1 = xmajor ? Y1 : X1;
        s64 const da = xmajor ? dx : dy;
        s64 const alimit = xmajor ? width : height, blimit = xmajor ? height : width;
        s64 const step = A0 <= A1 ? 1 : -1;
        // Minor-axis movement per major step, in 16.16. When B0 and B1 differ, da is at least as
        // large as their distance and so not zero; the equal case, which includes a single point,
        // skips the division.
        s64 const m = (B0 == B1) ? 0 : ((B1 - B0) * 65536) / da;
        s64 const mabs = m < 0 ? -m : m;
        // Thickness measured along the minor axis, which is the width divided by the cosine of the
        // angle. A one-pixel line at 45 degrees has mabs = 65536, so index 2048, and T = 92681,
        // about 1.414 pixels.
        s64 const T = (s64(table[std::size_t(std::min<s64>(mabs >> 5, 2048))]) * Wt) >> 28;
        // B is the strip's lower-numbered edge, half the thickness before the centre line.
        s64 B = B0 - (T >> 1);
        auto const put = [&](s64 a, s64 b, u32 scale)
        {
            if (xmajor)
                add(a, b, scale);
            else
                add(b, a, scale);
        };
        s64 const alast = A1 >> 16;
        for (s64 a = A0 >> 16;; a += step)
        {
            // Steps outside the buffer draw nothing but still advance B below, so the strip enters
            // the buffer at the right place.
            if (a >= 0 && a < alimit)
            {
                s64 const b = B >> 16;
                // The first pixel is covered from B to its far side, so its weight falls as the
                // fraction of B grows. With B = 5.25 pixel 5 gets 255 - 64 = 191.
                if (b >= 0 && b < blimit)
                    put(a, b, u32(255 - ((B >> 8) & 0xff)));
                // What is left of the thickness after the first pixel: its whole part n is the
                // count of full pixels, its fraction the weight of the last one. For T = 2.0 and B
                // = 5.25, D is 0x14000, so pixel 6 is full and pixel 7 gets 64.
                s64 const D = T + (B & 0xffff) - 0x10000;
                s64 const n = D >> 16;
                // The range of k is clipped before the loop, so a very wide strip costs no more
                // than the pixels that are visible.
                s64 const kfirst = std::max<s64>(1, -b), klast = std::min<s64>(n, blimit - 1 - b);
                for (s64 k = kfirst; k <= klast; ++k)
                    put(a, b + k, 256);
                if (b + n + 1 >= 0 && b + n + 1 < blimit)
                    put(a, b + n + 1, u32((D >> 8) & 0xff));
            }
            B += m;
            if (a == alast)
                break;
        }
    }

    static void fill_untextured_quad(render_primitive const &prim, PixelType *dstdata, s32 width, s32 height, u32 pitch)
    {
        // Clamping to 0..width and 0..height lets both ends equal the size, which suits the
        // half-open loops below.
        s32 const x0 = std::clamp(render_round_int(prim.bounds.x0), 0, width);
        s32 const y0 = std::clamp(render_round_int(prim.bounds.y0), 0, height);
        s32 const x1 = std::clamp(render_round_int(prim.bounds.x1), 0, width);
        s32 const y1 = std::clamp(render_round_int(prim.bounds.y1), 0, height);
        // Also catches reversed bounds and quads that lie wholly outside the buffer, since both of
        // their edges clamp to the same side.
        if (x0 >= x1 || y0 >= y1)
            return;
        float const a = prim.color.a;
        // Opaque case: the destination is not read. BLENDMODE_NONE ignores alpha altogether.
        if (PRIMFLAG_GET_BLENDMODE(prim.flags) == BLENDMODE_NONE || a >= 1.0f)
        {
            // The scale is 256 with a cap at 255, so 0.5 gives 128 and 1.0 gives 255.
            u32 const r = clamp255(prim.color.r * 256.0f);
            u32 const g = clamp255(prim.color.g * 256.0f);
            u32 const b = clamp255(prim.color.b * 256.0f);
            PixelType const pix = PixelType((r << DstShiftR) | (g << DstShiftG) | (b << DstShiftB));
            for (s32 y = y0; y < y1; ++y)
                fill_row(dstdata + std::size_t(y) * pitch + x0, x1 - x0, pix);
            return;
        }
        // Written as a negated comparison so that a NaN alpha, which also fails the test for 1.0
        // above, draws nothing.
        if (!(a >= 0.0001f))
            return;
        // Colour times alpha, raised by another 256 to match the destination's product with inv.
        // Red 1.0 at alpha 0.5 over 200 gives (200 x 128 + 128 x 256) >> 8 = 228.
        u32 const r = clamp255(prim.color.r * 256.0f * a) * 256;
        u32 const g = clamp255(prim.color.g * 256.0f * a) * 256;
        u32 const b = clamp255(prim.color.b * 256.0f * a) * 256;
        u32 const inv = clamp256((1.0f - a) * 256.0f);
        for (s32 y = y0; y < y1; ++y)
        {
            PixelType *dest = dstdata + std::size_t(y) * pitch + x0;
            s32 x = x0;
#if defined(__SSE2__)
            if constexpr (native_layout)
            {
                // (d x inv + c x 256) >> 8 is (d x inv) >> 8 + c, and d x inv stays below 2^16: 16-bit
                // products, then a saturating byte add.
                __m128i const zero = _mm_setzero_si128();
                // inv is at most 256 and a channel at most 255, so the product is at most 65280.
                // The low 16 bits kept by the multiply are therefore the whole result.
                __m128i const winv = _mm_set1_epi16(short(inv));
                __m128i const colour = _mm_set1_epi32(int(((r >> 8) << 16) | ((g >> 8) << 8) | (b >> 8)));
                __m128i const rgb = _mm_set1_epi32(0x00ffffff);
                // Four pixels at a time with unaligned loads, as a row may start at any pixel. x
                // and dest move together, so the scalar loop below picks up the remaining pixels
                // of the row.
                for (; x + 4 <= x1; x += 4, dest += 4)
                {
                    __m128i const d = _mm_loadu_si128(reinterpret_cast<__m128i const *>(dest));
                    __m128i const lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), winv), 8);
                    __m128i const hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), winv), 8);
                    // The mask clears the top byte, as the scalar code does. The sum has to
                    // saturate because a colour channel above 1.0 can bring the total past 255.
                    __m128i const out = _mm_adds_epu8(_mm_and_si128(_mm_packus_epi16(lo, hi), rgb), colour);
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(dest), out);
                }
            }
#endif
            for (; x < x1; ++x, ++dest)
            {
                // Handles the end of a row after the SSE2 loop, or the whole row where that loop
                // is not compiled in.
                u32 const pix = *dest;
                u32 const dr = std::min<u32>((((pix >> DstShiftR) & 0xff) * inv + r) >> 8, 255);
                u32 const dg = std::min<u32>((((pix >> DstShiftG) & 0xff) * inv + g) >> 8, 255);
                u32 const db = std::min<u32>((((pix >> DstShiftB) & 0xff) * inv + b) >> 8, 255);
                *dest = PixelType((dr << DstShiftR) | (dg << DstShiftG) | (db << DstShiftB));
            }
        }
    }

    // n counts pixels and must not be negative, since it is converted to an unsigned size; the
    // caller has already rejected empty rectangles. wchar_t has four bytes on Linux but two on
    // Windows, where the size test selects the other branch for 32-bit pixels.
    static void fill_row(PixelType *dest, s32 n, PixelType pix) noexcept
    {
        // The C library's wide fill is the fastest store loop at hand.
        if constexpr (sizeof(PixelType) == sizeof(wchar_t))
            std::wmemset(reinterpret_cast<wchar_t *>(dest), wchar_t(pix), std::size_t(n));
        else
            std::fill_n(dest, n, pix);
    }

    static void setup_and_draw_textured_quad(render_primitive const &prim, PixelType *dstdata, s32 width, s32 height,
                                             u32 pitch)
    {
        // The drawer is chosen before the set-up, so an unsupported format and blend pair throws
        // even when the quad would draw nothing.
        drawer const draw = choose_drawer(prim.flags);
        quad_setup_data setup;
        if (!compute_setup(prim, width, height, setup))
            return;
        draw(prim, dstdata, pitch, setup);
    }

    // The set-up of a textured quad; false when it draws nothing.
    static bool compute_setup(render_primitive const &prim, s32 width, s32 height, quad_setup_data &setup)
    {
        render_bounds const &bnd = prim.bounds;
        setup.start_x = std::clamp(render_round_int(bnd.x0), 0, width);
        setup.start_y = std::clamp(render_round_int(bnd.y0), 0, height);
        setup.end_x = std::clamp(render_round_int(bnd.x1), 0, width);
        setup.end_y = std::clamp(render_round_int(bnd.y1), 0, height);
        // A texture size of zero has to stop here: the clamping helpers compute size - 1 and the
        // wrapping helper divides by size. A non-empty rounded rectangle also implies x1 > x0 and
        // y1 > y0, so the divisions below have a non-zero divisor.
        if (setup.start_x >= setup.end_x || setup.start_y >= setup.end_y || prim.texture.width == 0 ||
            prim.texture.height == 0)
            return false;

        float const wu = float(prim.texture.width) * 65536.0f;
        float const hv = float(prim.texture.height) * 65536.0f;
        render_quad_texuv const &tc = prim.texcoords;
        // Change of texel position per pixel. A texture 256 wide with u from 0 to 1 across 512
        // pixels gives 256 x 65536 / 512 = 32768, half a texel per pixel. The steps come from the
        // top-left, top-right and bottom-left corners; the mapping is linear, so the fourth corner
        // is not consulted.
        setup.du_per_x = render_round_int(((tc.tr.u - tc.tl.u) / (bnd.x1 - bnd.x0)) * wu);
        setup.dv_per_x = render_round_int(((tc.tr.v - tc.tl.v) / (bnd.x1 - bnd.x0)) * hv);
        setup.du_per_y = render_round_int(((tc.bl.u - tc.tl.u) / (bnd.y1 - bnd.y0)) * wu);
        setup.dv_per_y = render_round_int(((tc.bl.v - tc.tl.v) / (bnd.y1 - bnd.y0)) * hv);
        // Half a step in both directions moves the sample from the pixel's corner to its centre.
        // With the 32768 step above and no vertical change, u starts at 16384, a quarter of a
        // texel. The sum is made in 64 bits because two saturated steps can exceed an s32.
        s64 u = s64(render_round_int(tc.tl.u * wu)) + (s64(setup.du_per_x) + setup.du_per_y) / 2;
        s64 v = s64(render_round_int(tc.tl.v * hv)) + (s64(setup.dv_per_x) + setup.dv_per_y) / 2;
        // Texel centres lie at one half, so the filter needs the position moved back by half a
        // texel. After that the whole part names the left or upper neighbour and the fraction is
        // the weight of the other one. The start may become negative, which the pair helpers
        // handle.
        if constexpr (BilinearFilter)
        {
            u -= 0x8000;
            v -= 0x8000;
        }
        // Keeps the low 32 bits, in line with the wrapping arithmetic of the walk.
        setup.start_u = s32(u32(u64(u)));
        setup.start_v = s32(u32(u64(v)));
        return true;
    }

private:
    // Destination pixels laid out as the 32-bit texels: the SSE2 loops rely on it.
    static constexpr bool native_layout = sizeof(PixelType) == 4 && DstShiftR == 16 && DstShiftG == 8 && DstShiftB == 0;

    using drawer = void (*)(render_primitive const &, PixelType *, u32, quad_setup_data const &);

    // The colour as integers from 0 to 256, where 256 stands for one, so that full strength
    // changes nothing: (200 x 256) >> 8 = 200.
    struct factors
    {
        u32 sr, sg, sb, sa; // channel x 256
        u32 tr, tg, tb;     // channel x 256 x alpha
        u32 inv;            // (1 - alpha) x 256
    };

    // Saturating conversions: 0 below 0 (and for NaN), the top above it.
    static u32 clamp256(float f) noexcept
    {
        if (!(f >= 0.0f))
            return 0;
        if (f > 256.0f)
            return 256;
        return u32(f);
    }
    static u32 clamp255(float f) noexcept
    {
        if (!(f >= 0.0f))
            return 0;
        if (f > 255.0f)
            return 255;
        return u32(f);
    }
    static u32 line_channel(float f) noexcept
    {
        return u32(std::clamp(render_trunc_int(f), 0, 255));
    }

    // The products with alpha are formed as floats and clamped afterwards, so tr is not always sr
    // x sa / 256. Red 2.0 at alpha 0.5 gives sr = 256 and sa = 128, but tr = 256.
    static factors quad_factors(render_color const &c) noexcept
    {
        return {clamp256(c.r * 256.0f),       clamp256(c.g * 256.0f),         clamp256(c.b * 256.0f),
                clamp256(c.a * 256.0f),       clamp256(c.r * 256.0f * c.a),   clamp256(c.g * 256.0f * c.a),
                clamp256(c.b * 256.0f * c.a), clamp256((1.0f - c.a) * 256.0f)};
    }

    static u32 ch(u32 pix, int shift) noexcept
    {
        return (pix >> shift) & 0xff;
    }
    static PixelType dest_pixel(u32 r, u32 g, u32 b) noexcept
    {
        // The channels must already be 255 or less, or they would spill into their neighbours. The
        // top byte comes out as 0.
        return PixelType((r << DstShiftR) | (g << DstShiftG) | (b << DstShiftB));
    }

    // A source texel: the colour (channels at the destination's places) and the alpha.
    struct texel
    {
        u32 s;
        u32 a;
    };

#if defined(__SSE2__)
    // Two neighbouring texels as one channel's pair of 16-bit samples in each 32-bit lane.
    static __m128i sample_pair(u32 left, u32 right) noexcept
    {
        // Interleaving the bytes puts left and right of one channel side by side, and the second
        // unpack widens them to words. In each 32-bit lane the left sample is the low word and the
        // right one the high word, which is the order weights() uses.
        return _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(left)), _mm_cvtsi32_si128(int(right))),
                                 _mm_setzero_si128());
    }
    // The weights 256 - f and f of a pair.
    static __m128i weights(u32 f) noexcept
    {
        return _mm_set1_epi32(int((f << 16) | (256 - f)));
    }
    // Weighs the pairs across, then the two rows, in all four channels. With 100 and 200 in both
    // rows and fu = 128, each row sums to 38400, halved to 19200; the vertical weights add up to
    // 256, and 19200 x 256 >> 15 = 150.
    static u32 bilinear_sse2(__m128i top, __m128i bottom, u32 fu, __m128i wv) noexcept
    {
        __m128i const wu = weights(fu);
        // A row sum can reach 255 x 256 = 65280, too large for the signed 16-bit inputs of the
        // next multiply-add. Halving brings it to 32640 at most, and the final shift is 15 instead
        // of 16 to make up for it.
        __m128i const htop = _mm_srli_epi32(_mm_madd_epi16(top, wu), 1);
        __m128i const hbottom = _mm_srli_epi32(_mm_madd_epi16(bottom, wu), 1);
        __m128i const sum = _mm_srli_epi32(_mm_madd_epi16(_mm_or_si128(htop, _mm_slli_epi32(hbottom, 16)), wv), 15);
        // The sums are at most 255 by now, so neither pack saturates and this is plain narrowing
        // back to bytes.
        __m128i const words = _mm_packs_epi32(sum, sum);
        return u32(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
    }
#endif

    // The first digit of a texel's name is its row, the second its column; fu and fv are the
    // weights, 0 to 255, of the right column and the lower row.
    static u32 bilinear(u32 t00, u32 t01, u32 t10, u32 t11, u32 fu, u32 fv) noexcept
    {
#if defined(__SSE2__)
        // The same sums, four channels at once: each 32-bit lane holds one channel's pair of 16-bit
        // samples, and a multiply-add weighs the pair.
        return bilinear_sse2(sample_pair(t00, t01), sample_pair(t10, t11), fu, weights(fv));
#else
        u32 result = 0;
        for (int shift = 0; shift < 32; shift += 8)
        {
            // The halving loses the same low bit as the SSE2 path, so both builds produce the same
            // pixels. Keep the two in step when changing either.
            u32 const top = ((t01 >> shift) & 0xff) * fu + ((t00 >> shift) & 0xff) * (256 - fu);
            u32 const bottom = ((t11 >> shift) & 0xff) * fu + ((t10 >> shift) & 0xff) * (256 - fu);
            result |= ((((top >> 1) * (256 - fv)) + ((bottom >> 1) * fv)) >> 15) << shift;
        }
        return result;
#endif
    }

    // Takes a 16.16 position and does the shift itself, unlike wrap_coord, which expects a whole
    // texel number. size must be at least 1.
    static s32 clamp_coord(s32 cur, u32 size) noexcept
    {
        if (cur < 0)
            return 0;
        return std::min<s32>(cur >> 16, s32(size - 1));
    }
    // The remainder of a negative number is zero or negative in C++, so the size is added back: -1
    // in a texture of 8 gives 7.
    static s32 wrap_coord(s32 coord, u32 size) noexcept
    {
        s64 const r = s64(coord) % s64(size);
        return s32(r < 0 ? r + s64(size) : r);
    }
    // The clamping edge rule of the filter: two neighbours, equal at the edges.
    static void clamp_pair(s32 cur, u32 size, s32 &c0, s32 &c1) noexcept
    {
        // For a size of 4, position 2.5 gives texels 2 and 3, while 3.2 gives 3 and 3. Equal
        // neighbours make the weight irrelevant, so callers can pass the fraction without looking
        // at the edges.
        if (cur < 0)
            c0 = c1 = 0;
        else if (s64(cur >> 16) + 1 < s64(size))
        {
            c0 = cur >> 16;
            c1 = c0 + 1;
        }
        else
            c0 = c1 = s32(size - 1);
    }
    static void wrap_pair(s32 cur, u32 size, s32 &c0, s32 &c1) noexcept
    {
        // The right neighbour of the last texel is texel 0, so a tiled texture is filtered across
        // its seam: for a size of 4, position 3.5 gives 3 and 0.
        c0 = wrap_coord(cur >> 16, size);
        c1 = wrap_coord(c0 + 1, size);
    }

    template <typename T> static T const *texrow(render_texinfo const &tex, s32 row) noexcept
    {
        // rowpixels counts texels of type T, not bytes. The row must already be clamped or
        // wrapped.
        return static_cast<T const *>(tex.base) + std::size_t(row) * tex.rowpixels;
    }

    // 32-bit texels, clamped or wrapped, nearest or filtered, before any palette.
    template <bool Wrap> static u32 fetch32(render_texinfo const &tex, s32 curu, s32 curv) noexcept
    {
        if constexpr (!BilinearFilter)
        {
            s32 const u = Wrap ? wrap_coord(curu >> 16, tex.width) : clamp_coord(curu, tex.width);
            s32 const v = Wrap ? wrap_coord(curv >> 16, tex.height) : clamp_coord(curv, tex.height);
            return texrow<u32>(tex, v)[u];
        }
        else
        {
            s32 u0, u1, v0, v1;
            if constexpr (Wrap)
            {
                wrap_pair(curu, tex.width, u0, u1);
                wrap_pair(curv, tex.height, v0, v1);
            }
            else
            {
                clamp_pair(curu, tex.width, u0, u1);
                clamp_pair(curv, tex.height, v0, v1);
            }
            u32 const *const r0 = texrow<u32>(tex, v0);
            u32 const *const r1 = texrow<u32>(tex, v1);
            // Bits 8 to 15 of a 16.16 position are the upper eight bits of its fraction, which is
            // the precision of the filter's weights.
            return bilinear(r0[u0], r0[u1], r1[u0], r1[u1], u32(curu >> 8) & 0xff, u32(curv >> 8) & 0xff);
        }
    }

    // The palette is applied after filtering, as a separate curve for each channel: each of the
    // three bytes indexes the table, and the low byte of the entry replaces it. The table
    // therefore needs 256 entries. Alpha bypasses it.
    template <bool Wrap, bool Palette> static texel fetch_rgb32(render_texinfo const &tex, s32 curu, s32 curv) noexcept
    {
        u32 const raw = fetch32<Wrap>(tex, curu, curv);
        if constexpr (Palette)
        {
            rgb_t const *const pal = tex.palette;
            u32 const r = u32(pal[ch(raw, 16)]) & 0xff, g = u32(pal[ch(raw, 8)]) & 0xff,
                      b = u32(pal[ch(raw, 0)]) & 0xff;
            return {(r << 16) | (g << 8) | b, raw >> 24};
        }
        else
        {
            // The raw value keeps its top byte in s, so a plain copy carries it into the
            // destination.
            return {raw, raw >> 24};
        }
    }

    // Here texels are indices, so the order is the reverse of fetch_rgb32: colours are looked up
    // first and then filtered, as a mix of two indices would name an unrelated entry. The palette
    // must not be null; both drawers that use this check it.
    static texel fetch_palette16(render_texinfo const &tex, s32 curu, s32 curv) noexcept
    {
        rgb_t const *const pal = tex.palette;
        // A palette of known length is never read past its end.
        u32 const top = tex.palette_length ? tex.palette_length - 1 : 0xffff;
        // With a length of 256 an index of 300 reads entry 255. A length of 0 sets the limit to
        // 0xffff, which no 16-bit index exceeds.
        auto const look = [&](s32 u, s32 v) { return u32(pal[std::min<u32>(texrow<u16>(tex, v)[u], top)]); };
        u32 value;
        if constexpr (!BilinearFilter)
        {
            value = look(clamp_coord(curu, tex.width), clamp_coord(curv, tex.height));
        }
        else
        {
            s32 u0, u1, v0, v1;
            clamp_pair(curu, tex.width, u0, u1);
            clamp_pair(curv, tex.height, v0, v1);
            value = bilinear(look(u0, v0), look(u1, v0), look(u0, v1), look(u1, v1), u32(curu >> 8) & 0xff,
                             u32(curv >> 8) & 0xff);
        }
        return {value, value >> 24};
    }

    static u32 yuv_to_rgb(u32 y, u32 cb, u32 cr) noexcept
    {
        // Signed arithmetic with eight fraction bits; the sums may be negative or too large before
        // conv limits them. For y = 16 and both chroma values at 128 the three sums are 128,
        // giving 0; for y = 235 they are 65390, giving 255.
        s32 const base = 298 * s32(y) - 56992;
        auto const conv = [](s32 v) -> u32 { return v < 0 ? 0 : v >= 65536 ? 255 : u32(v >> 8); };
        u32 const r = conv(base + 409 * s32(cr));
        u32 const g = conv(base + 91776 - 100 * s32(cb) - 208 * s32(cr));
        u32 const b = conv(base + 516 * s32(cb) - 13696);
        return 0xff000000 | (r << 16) | (g << 8) | b;
    }

    static texel fetch_yuy16(render_texinfo const &tex, s32 curu, s32 curv) noexcept
    {
        // A row of odd width ends in half a pair, so reads one or more columns past the end are
        // pulled back to the last one. With width 5, column 4 has its partner at 5, which reads
        // column 4 again.
        s32 const last = s32(tex.width - 1);
        auto const at = [last](u16 const *row, s32 col) { return u32(row[std::min(col, last)]); };
        u32 value;
        if constexpr (!BilinearFilter)
        {
            s32 const u = clamp_coord(curu, tex.width);
            u16 const *const row = texrow<u16>(tex, clamp_coord(curv, tex.height));
            // Each texel has its own luma in the high byte, while the low byte holds Cb in even
            // columns and Cr in odd ones. Clearing the low bit finds the even column, and both
            // columns of the pair share that chroma.
            s32 const p = u & ~1;
            value = yuv_to_rgb(at(row, u) >> 8, at(row, p) & 0xff, at(row, p + 1) & 0xff);
        }
        else
        {
            s32 p;
            bool f;
            if (curu < 0)
            {
                p = 0;
                f = false;
            }
            else if (s64(curu >> 16) + 1 < s64(tex.width))
            {
                // p is the even column of the pair that holds the left neighbour, and f says that
                // a right neighbour exists.
                p = (curu >> 16) & ~1;
                f = true;
            }
            else
            {
                p = last & ~1;
                f = false;
            }
            s32 v0, v1;
            clamp_pair(curv, tex.height, v0, v1);
            bool const odd = (curu >> 16) & 1;
            auto const samples = [&](u16 const *row, u32 &left, u32 &right)
            {
                // Luma goes into bits 0-7, Cb into 8-15 and Cr into 16-23, so a sample looks like
                // a 32-bit texel and bilinear() can weigh the three values in one call.
                u32 const cbcr = ((at(row, p) & 0xff) << 8) | ((at(row, p + 1) & 0xff) << 16);
                if (!odd)
                {
                    left = (at(row, p) >> 8) | cbcr;
                    // From an even column the right neighbour is in the same pair, so it has its
                    // own luma but the same chroma.
                    right = (at(row, f ? p + 1 : p) >> 8) | cbcr;
                }
                else
                {
                    left = (at(row, p + 1) >> 8) | cbcr;
                    // From an odd column the right neighbour opens the next pair and brings its
                    // own chroma. For column 3, p is 2: the left sample takes luma from 3 and
                    // chroma from 2 and 3, the right one luma from 4 and chroma from 4 and 5.
                    right =
                        f ? ((at(row, p + 2) >> 8) | ((at(row, p + 2) & 0xff) << 8) | ((at(row, p + 3) & 0xff) << 16))
                          : left;
                }
            };
            u32 t00, t01, t10, t11;
            samples(texrow<u16>(tex, v0), t00, t01);
            samples(texrow<u16>(tex, v1), t10, t11);
            u32 const yuv = bilinear(t00, t01, t10, t11, u32(curu >> 8) & 0xff, u32(curv >> 8) & 0xff);
            // Converting after the filter costs one conversion per pixel instead of four.
            value = yuv_to_rgb(yuv & 0xff, (yuv >> 8) & 0xff, (yuv >> 16) & 0xff);
        }
        return {value, 0xff};
    }

    // A fetch function as a type, so that each drawer's loop inlines it.
    template <texel (*F)(render_texinfo const &, s32, s32)> struct fetcher
    {
        texel operator()(render_texinfo const &tex, s32 u, s32 v) const noexcept { return F(tex, u, v); }
    };

    // One row of clamped 32-bit texels at a fixed v whose u stays within 32 bits, with the clamps
    // and the row look-up hoisted out of the pixel loop; false leaves the row to the general walk.
    template <typename Op>
    static bool clamped_row(render_texinfo const &tex, quad_setup_data const &setup, s32 curu, s32 curv,
                            PixelType *dest, Op &op)
    {
        s64 const n = s64(setup.end_x) - setup.start_x;
        s64 const du = setup.du_per_x;
        // u is linear along the row and starts inside 32 bits, so checking the last pixel covers
        // the ones between. The refusal comes before the first write, which lets walk draw the row
        // from its beginning.
        s64 const ulast = s64(curu) + (n - 1) * du;
        if (ulast < INT32_MIN || ulast > INT32_MAX)
            return false;
        s32 const last = s32(tex.width - 1);
        if constexpr (!BilinearFilter)
        {
            u32 const *const row = texrow<u32>(tex, clamp_coord(curv, tex.height));
            auto const put = [&op](PixelType &d, u32 raw) { op(d, texel{raw, raw >> 24}); };
            // At exactly one texel per pixel the fraction stays the same along the row, so the
            // texel number rises by one each time and the row splits into three runs.
            if (du == 0x10000)
            {
                // Texel k0 + i for pixel i, clamped at both ends.
                s64 const k0 = s64(curu >> 16);
                // lead counts the pixels before the texture, and mid is where it ends. With k0 =
                // -2, five texels and n = 10, lead is 2 and mid is 7: pixels 0-1 repeat texel 0,
                // 2-6 take texels 0-4, and 7-9 repeat texel 4.
                s64 const lead = std::clamp<s64>(-k0, 0, n);
                s64 const mid = std::clamp<s64>(s64(last) + 1 - k0, lead, n);
                s64 i = 0;
                for (; i < lead; ++i)
                    put(dest[i], row[0]);
                // Functors with a span method take the middle run in one call; the lambdas have
                // none and go through the loop below. Setting i to mid keeps that loop from
                // drawing the run twice.
                if constexpr (requires { op.span(dest, row, n); })
                {
                    op.span(dest + i, row + (k0 + i), mid - i);
                    i = mid;
                }
                for (; i < mid; ++i)
                    put(dest[i], row[k0 + i]);
                for (; i < n; ++i)
                    put(dest[i], row[last]);
            }
            else
            {
                // Stepped as unsigned because the increment after the last pixel may pass the
                // 32-bit range, which would be undefined for a signed value. The values used for
                // pixels have been checked above.
                u32 u = u32(curu);
                for (s64 i = 0; i < n; ++i, u += u32(du))
                    put(dest[i], row[std::clamp(s32(u) >> 16, 0, last)]);
            }
        }
        else
        {
            s32 v0, v1;
            clamp_pair(curv, tex.height, v0, v1);
            u32 const *const r0 = texrow<u32>(tex, v0);
            u32 const *const r1 = texrow<u32>(tex, v1);
            u32 const fv = u32(curv >> 8) & 0xff;
#if defined(__SSE2__)
            // Magnified pixels share their texels: the pairs are unpacked once per texel column.
            __m128i const wv = weights(fv);
            // No real key is negative, so the first pixel loads its texels.
            s32 key = -1;
            __m128i top = _mm_setzero_si128(), bottom = top;
            for (s64 i = 0; i < n; ++i)
            {
                s32 const u = s32(u32(curu) + u32(i) * u32(du));
                s32 const u0 = std::clamp(u >> 16, 0, last);
                // For a negative u, u0 has been clamped to 0 and both samples must be texel 0, so
                // the sign is tested as well. This gives the same result as clamp_pair.
                s32 const u1 = (u >= 0 && u0 < last) ? u0 + 1 : u0;
                // The low bit tells whether the right neighbour is a different texel, so the last
                // column alone does not match a pair: u0 = 3 gives 7 with texel 4 beside it and 6
                // without.
                s32 const k = u0 * 2 + (u1 - u0);
                if (k != key)
                {
                    key = k;
                    top = sample_pair(r0[u0], r0[u1]);
                    bottom = sample_pair(r1[u0], r1[u1]);
                }
                u32 const raw = bilinear_sse2(top, bottom, u32(u >> 8) & 0xff, wv);
                op(dest[i], texel{raw, raw >> 24});
            }
#else
            for (s64 i = 0; i < n; ++i)
            {
                // The same positions and neighbours as the SSE2 loop, without caching the unpacked
                // pairs.
                s32 const u = s32(u32(curu) + u32(i) * u32(du));
                s32 const u0 = std::clamp(u >> 16, 0, last);
                s32 const u1 = (u >= 0 && u0 < last) ? u0 + 1 : u0;
                u32 const raw = bilinear(r0[u0], r0[u1], r1[u0], r1[u1], u32(u >> 8) & 0xff, fv);
                op(dest[i], texel{raw, raw >> 24});
            }
#endif
        }
        return true;
    }

    // The pixel walk: op(destination pixel, texel) for each pixel of the rectangle.
    template <typename Fetch, typename Op>
    static void walk(render_primitive const &prim, PixelType *dstdata, u32 pitch, quad_setup_data const &setup,
                     Fetch fetch, Op op)
    {
        render_texinfo const &tex = prim.texture;
        // Only the clamped, palette-free 32-bit fetch matches what clamped_row does; for other
        // fetchers the shortcut is compiled out.
        constexpr bool rows = std::is_same_v<Fetch, fetcher<&fetch_rgb32<false, false>>>;
        for (s32 y = setup.start_y; y < setup.end_y; ++y)
        {
            u32 const dy = u32(y - setup.start_y);
            // Row starts are computed from the set-up, not carried over from the previous row, so
            // a row taken by the shortcut leaves nothing to update.
            u32 curu = u32(setup.start_u) + dy * u32(setup.du_per_y);
            u32 curv = u32(setup.start_v) + dy * u32(setup.dv_per_y);
            PixelType *dest = dstdata + std::size_t(y) * pitch + setup.start_x;
            // The shortcut needs v to be constant along the row. If u would leave the 32-bit
            // range, clamped_row returns false and the loop below draws the row with wrapping
            // steps.
            if constexpr (rows)
                if (setup.dv_per_x == 0 && clamped_row(tex, setup, s32(curu), s32(curv), dest, op))
                    continue;
            for (s32 x = setup.start_x; x < setup.end_x; ++x, ++dest)
            {
                op(*dest, fetch(tex, s32(curu), s32(curv)));
                curu += u32(setup.du_per_x);
                curv += u32(setup.dv_per_x);
            }
        }
    }

    // Every texel as it is: a run of them is a copy.
    struct plain_replace
    {
        // Copies the texel's top byte too, whereas the blending functors build the pixel with
        // dest_pixel and leave that byte 0.
        void operator()(PixelType &d, texel t) const noexcept { d = PixelType(t.s); }
        void span(PixelType *d, u32 const *s, s64 n) const noexcept
        {
            // The copy requires that the texture and the destination do not overlap.
            if constexpr (std::is_same_v<PixelType, u32>)
                std::memcpy(d, s, std::size_t(n) * sizeof(u32));
            else
                for (s64 i = 0; i < n; ++i)
                    d[i] = PixelType(s[i]);
        }
    };

    // Replacing drawers: translucent, plain or tinted, chosen once per quad.
    template <typename Fetch>
    static void draw_replace(render_primitive const &prim, PixelType *dstdata, u32 pitch, quad_setup_data const &setup,
                             Fetch fetch)
    {
        // Texel alpha plays no part here; translucency comes from the primitive's colour alone.
        render_color const &c = prim.color;
        factors const f = quad_factors(c);
        // The negated tests send a NaN alpha into this branch and out through the return.
        if (!(c.a >= 1.0f))
        {
            if (!(c.a >= 0.0001f))
                return;
            walk(prim, dstdata, pitch, setup, fetch,
                 [&f](PixelType &d, texel t)
                 {
                     // The limit matters for colours above 1.0: with red 2.0 and alpha 0.5, tr is
                     // 256 and inv is 128, so 255 over 255 gives (65280 + 32640) >> 8 = 382, cut
                     // to 255.
                     u32 const r = std::min<u32>((ch(t.s, 16) * f.tr + ch(d, DstShiftR) * f.inv) >> 8, 255);
                     u32 const g = std::min<u32>((ch(t.s, 8) * f.tg + ch(d, DstShiftG) * f.inv) >> 8, 255);
                     u32 const b = std::min<u32>((ch(t.s, 0) * f.tb + ch(d, DstShiftB) * f.inv) >> 8, 255);
                     d = dest_pixel(r, g, b);
                 });
        }
        else if (c.r >= 1.0f && c.g >= 1.0f && c.b >= 1.0f)
        {
            walk(prim, dstdata, pitch, setup, fetch, plain_replace{});
        }
        else
        {
            // Alpha is at least 1 here, so the destination is not read and the tint is one
            // multiply per channel. Factors stop at 256, so the result cannot exceed 255.
            walk(prim, dstdata, pitch, setup, fetch,
                 [&f](PixelType &d, texel t)
                 { d = dest_pixel((ch(t.s, 16) * f.sr) >> 8, (ch(t.s, 8) * f.sg) >> 8, (ch(t.s, 0) * f.sb) >> 8); });
        }
    }

    static bool plain(render_color const &c) noexcept
    {
        // Values above 1 count as 1, which agrees with the factors being capped at 256.
        return c.r >= 1.0f && c.g >= 1.0f && c.b >= 1.0f && c.a >= 1.0f;
    }

    static u32 sat(u32 v) noexcept
    {
        return std::min<u32>(v, 255);
    }

    // Adds the source scaled by (s_c x s_a) >> 16, or whole in the plain case.
    template <typename Fetch>
    static void draw_add(render_primitive const &prim, PixelType *dstdata, u32 pitch, quad_setup_data const &setup,
                         Fetch fetch)
    {
        // The texel's own alpha is not used; draw_argb_add is the version that applies it.
        factors const f = quad_factors(prim.color);
        if (plain(prim.color))
            walk(prim, dstdata, pitch, setup, fetch,
                 [](PixelType &d, texel t)
                 {
                     d = dest_pixel(sat(ch(d, DstShiftR) + ch(t.s, 16)), sat(ch(d, DstShiftG) + ch(t.s, 8)),
                                    sat(ch(d, DstShiftB) + ch(t.s, 0)));
                 });
        else
            walk(prim, dstdata, pitch, setup, fetch,
                 [&f](PixelType &d, texel t)
                 {
                     // The product is at most 255 x 256 x 256, well within 32 bits. A texel
                     // channel of 200 with sr and sa both 128 adds 200 x 128 x 128 >> 16 = 50.
                     d = dest_pixel(sat(ch(d, DstShiftR) + ((ch(t.s, 16) * f.sr * f.sa) >> 16)),
                                    sat(ch(d, DstShiftG) + ((ch(t.s, 8) * f.sg * f.sa) >> 16)),
                                    sat(ch(d, DstShiftB) + ((ch(t.s, 0) * f.sb * f.sa) >> 16)));
                 });
    }

    static void draw_quad_palette16_none(render_primitive const &prim, PixelType *dstdata, u32 pitch,
                                         quad_setup_data const &setup)
    {
        // Without a palette the indices have no colours, so nothing is drawn.
        if (prim.texture.palette)
            draw_replace(prim, dstdata, pitch, setup, fetcher<&fetch_palette16>{});
    }

    static void draw_quad_palette16_add(render_primitive const &prim, PixelType *dstdata, u32 pitch,
                                        quad_setup_data const &setup)
    {
        if (!prim.texture.palette)
            return;
        factors const f = quad_factors(prim.color);
        if (plain(prim.color))
            walk(prim, dstdata, pitch, setup, fetcher<&fetch_palette16>{},
                 [](PixelType &d, texel t)
                 {
                     // Adding black would leave the colour alone but clear the top byte, so black
                     // texels are skipped and those pixels stay exactly as they were.
                     if (t.s & 0xffffff)
                         d = dest_pixel(sat(ch(d, DstShiftR) + ch(t.s, 16)), sat(ch(d, DstShiftG) + ch(t.s, 8)),
                                        sat(ch(d, DstShiftB) + ch(t.s, 0)));
                 });
        else
            walk(prim, dstdata, pitch, setup, fetcher<&fetch_palette16>{},
                 [&f](PixelType &d, texel t)
                 {
                     // Uses the factors with alpha already multiplied in, not sr and sa in turn as
                     // draw_add does. The two can differ for colours above 1.0, because the clamp
                     // falls at another point.
                     if (t.s & 0xffffff)
                         d = dest_pixel(sat(ch(d, DstShiftR) + ((ch(t.s, 16) * f.tr) >> 8)),
                                        sat(ch(d, DstShiftG) + ((ch(t.s, 8) * f.tg) >> 8)),
                                        sat(ch(d, DstShiftB) + ((ch(t.s, 0) * f.tb) >> 8)));
                 });
    }

    static void draw_quad_yuy16_none(render_primitive const &prim, PixelType *dstdata, u32 pitch,
                                     quad_setup_data const &setup)
    {
        draw_replace(prim, dstdata, pitch, setup, fetcher<&fetch_yuy16>{});
    }

    static void draw_quad_yuy16_add(render_primitive const &prim, PixelType *dstdata, u32 pitch,
                                    quad_setup_data const &setup)
    {
        draw_add(prim, dstdata, pitch, setup, fetcher<&fetch_yuy16>{});
    }

    // Also serves RGB32 under BLENDMODE_ALPHA, where the texel's top byte is not used as alpha.
    template <bool Wrap>
    static void draw_quad_rgb32(render_primitive const &prim, PixelType *dstdata, u32 pitch,
                                quad_setup_data const &setup)
    {
        if (prim.texture.palette)
            draw_replace(prim, dstdata, pitch, setup, fetcher<&fetch_rgb32<Wrap, true>>{});
        else
            draw_replace(prim, dstdata, pitch, setup, fetcher<&fetch_rgb32<Wrap, false>>{});
    }

    template <bool Wrap, bool Palette>
    static void draw_multiply(render_primitive const &prim, PixelType *dstdata, u32 pitch, quad_setup_data const &setup)
    {
        factors const f = quad_factors(prim.color);
        if (plain(prim.color))
            walk(prim, dstdata, pitch, setup, fetcher<&fetch_rgb32<Wrap, Palette>>{},
                 [](PixelType &d, texel t)
                 {
                     // The shift divides by 256, not 255, so white times white is 255 x 255 >> 8 =
                     // 254.
                     d = dest_pixel((ch(d, DstShiftR) * ch(t.s, 16)) >> 8, (ch(d, DstShiftG) * ch(t.s, 8)) >> 8,
                                    (ch(d, DstShiftB) * ch(t.s, 0)) >> 8);
                 });
        else
            walk(prim, dstdata, pitch, setup, fetcher<&fetch_rgb32<Wrap, Palette>>{},
                 [&f](PixelType &d, texel t)
                 {
                     // Alpha is part of tr, tg and tb, so it scales the product instead of mixing
                     // it with the old pixel: at 0.5 the result is half as bright. The largest
                     // product, 256 x 255 x 255, fits in 32 bits.
                     d = dest_pixel((f.tr * ch(d, DstShiftR) * ch(t.s, 16)) >> 16,
                                    (f.tg * ch(d, DstShiftG) * ch(t.s, 8)) >> 16,
                                    (f.tb * ch(d, DstShiftB) * ch(t.s, 0)) >> 16);
                 });
    }

    template <bool Wrap>
    static void draw_quad_rgb32_multiply(render_primitive const &prim, PixelType *dstdata, u32 pitch,
                                         quad_setup_data const &setup)
    {
        if (prim.texture.palette)
            draw_multiply<Wrap, true>(prim, dstdata, pitch, setup);
        else
            draw_multiply<Wrap, false>(prim, dstdata, pitch, setup);
    }

    template <bool Wrap>
    static void draw_quad_rgb32_add(render_primitive const &prim, PixelType *dstdata, u32 pitch,
                                    quad_setup_data const &setup)
    {
        if (prim.texture.palette)
            draw_add(prim, dstdata, pitch, setup, fetcher<&fetch_rgb32<Wrap, true>>{});
        else
            draw_add(prim, dstdata, pitch, setup, fetcher<&fetch_rgb32<Wrap, false>>{});
    }

    // Straight-alpha blending at full colour; a clear texel keeps the pixel as it is, top byte and all.
    struct alpha_over
    {
        void operator()(PixelType &d, texel t) const noexcept
        {
            if (t.a == 0)
                return;
            // The weights add up to 256, so the sum needs no limit. Alpha 128 with 200 over 100
            // gives (25600 + 12800) >> 8 = 150; alpha 255 still leaves the old pixel a weight of 1
            // and gives 199.
            u32 const ia = 256 - t.a;
            d = dest_pixel((ch(t.s, 16) * t.a + ch(d, DstShiftR) * ia) >> 8,
                           (ch(t.s, 8) * t.a + ch(d, DstShiftG) * ia) >> 8,
                           (ch(t.s, 0) * t.a + ch(d, DstShiftB) * ia) >> 8);
        }
        // n pixels over n texels in sequence.
        void span(PixelType *d, u32 const *s, s64 n) const noexcept
        {
            // Must give the same pixels as calling the operator on each one, since clamped_row
            // uses it in place of that loop.
            s64 i = 0;
#if defined(__SSE2__)
            if constexpr (native_layout)
            {
                // Each channel's sum stays below 2^16 (the weights add up to 256): 16-bit lanes.
                __m128i const zero = _mm_setzero_si128();
                __m128i const w256 = _mm_set1_epi16(256);
                __m128i const rgb = _mm_set1_epi32(0x00ffffff);
                auto const mix = [&](__m128i src, __m128i dst)
                {
                    // Copies the alpha word of each of the two pixels into all four of that
                    // pixel's words, so one multiply weighs a whole pixel.
                    __m128i const a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xff), 0xff);
                    __m128i const sum =
                        _mm_add_epi16(_mm_mullo_epi16(src, a), _mm_mullo_epi16(dst, _mm_sub_epi16(w256, a)));
                    return _mm_srli_epi16(sum, 8);
                };
                for (; i + 4 <= n; i += 4)
                {
                    __m128i const src = _mm_loadu_si128(reinterpret_cast<__m128i const *>(s + i));
                    __m128i const dst = _mm_loadu_si128(reinterpret_cast<__m128i const *>(d + i));
                    __m128i const lo = mix(_mm_unpacklo_epi8(src, zero), _mm_unpacklo_epi8(dst, zero));
                    __m128i const hi = mix(_mm_unpackhi_epi8(src, zero), _mm_unpackhi_epi8(dst, zero));
                    // Clears the top byte, which was blended along with the colours, to match
                    // dest_pixel.
                    __m128i const blended = _mm_and_si128(_mm_packus_epi16(lo, hi), rgb);
                    // Builds a mask that is all ones where the texel's alpha is 0. The next line
                    // keeps the old pixel there, top byte included, which is the vector form of
                    // the operator's early return.
                    __m128i const clear = _mm_cmpeq_epi32(_mm_srli_epi32(src, 24), zero);
                    __m128i const out = _mm_or_si128(_mm_and_si128(clear, dst), _mm_andnot_si128(clear, blended));
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), out);
                }
            }
#endif
            for (; i < n; ++i)
                (*this)(d[i], texel{s[i], s[i] >> 24});
        }
    };

    template <bool Wrap, bool Palette>
    static void draw_alpha(render_primitive const &prim, PixelType *dstdata, u32 pitch, quad_setup_data const &setup)
    {
        factors const f = quad_factors(prim.color);
        if (plain(prim.color))
            walk(prim, dstdata, pitch, setup, fetcher<&fetch_rgb32<Wrap, Palette>>{}, alpha_over{});
        else
            walk(prim, dstdata, pitch, setup, fetcher<&fetch_rgb32<Wrap, Palette>>{},
                 [&f](PixelType &d, texel t)
                 {
                     // Combined alpha as a 16-bit fraction, at most 256 x 255 = 65280. At zero the
                     // pixel is left untouched.
                     u32 const F = f.sa * t.a;
                     if (F == 0)
                         return;
                     // Raised by 256 so that both terms are fractions of 2^24. The two weights add
                     // up to at most 2^24, so the sum is at most 255 x 2^24 = 4278190080 and just
                     // fits in 32 unsigned bits; one more bit of precision would overflow.
                     u32 const inv = (65536 - F) * 256;
                     d = dest_pixel(sat((f.sr * F * ch(t.s, 16) + ch(d, DstShiftR) * inv) >> 24),
                                    sat((f.sg * F * ch(t.s, 8) + ch(d, DstShiftG) * inv) >> 24),
                                    sat((f.sb * F * ch(t.s, 0) + ch(d, DstShiftB) * inv) >> 24));
                 });
    }

    template <bool Wrap>
    static void draw_quad_argb32_alpha(render_primitive const &prim, PixelType *dstdata, u32 pitch,
                                       quad_setup_data const &setup)
    {
        if (prim.texture.palette)
            draw_alpha<Wrap, true>(prim, dstdata, pitch, setup);
        else
            draw_alpha<Wrap, false>(prim, dstdata, pitch, setup);
    }

    template <bool Wrap, bool Palette>
    static void draw_argb_add(render_primitive const &prim, PixelType *dstdata, u32 pitch, quad_setup_data const &setup)
    {
        factors const f = quad_factors(prim.color);
        if (plain(prim.color))
            walk(prim, dstdata, pitch, setup, fetcher<&fetch_rgb32<Wrap, Palette>>{},
                 [](PixelType &d, texel t)
                 {
                     // A clear texel adds nothing, and returning early also keeps the pixel's top
                     // byte.
                     if (t.a == 0)
                         return;
                     d = dest_pixel(sat(ch(d, DstShiftR) + ((ch(t.s, 16) * t.a) >> 8)),
                                    sat(ch(d, DstShiftG) + ((ch(t.s, 8) * t.a) >> 8)),
                                    sat(ch(d, DstShiftB) + ((ch(t.s, 0) * t.a) >> 8)));
                 });
        else
            walk(prim, dstdata, pitch, setup, fetcher<&fetch_rgb32<Wrap, Palette>>{},
                 [&f](PixelType &d, texel t)
                 {
                     u32 const F = f.sa * t.a;
                     if (F == 0)
                         return;
                     // The largest product is 255 x 256 x 65280 = 4261478400, which fits in 32
                     // unsigned bits but not in signed ones.
                     d = dest_pixel(sat(ch(d, DstShiftR) + ((ch(t.s, 16) * f.sr * F) >> 24)),
                                    sat(ch(d, DstShiftG) + ((ch(t.s, 8) * f.sg * F) >> 24)),
                                    sat(ch(d, DstShiftB) + ((ch(t.s, 0) * f.sb * F) >> 24)));
                 });
    }

    template <bool Wrap>
    static void draw_quad_argb32_add(render_primitive const &prim, PixelType *dstdata, u32 pitch,
                                     quad_setup_data const &setup)
    {
        if (prim.texture.palette)
            draw_argb_add<Wrap, true>(prim, dstdata, pitch, setup);
        else
            draw_argb_add<Wrap, false>(prim, dstdata, pitch, setup);
    }

    template <bool Wrap> static drawer choose32(u32 format, u32 blend)
    {
        switch (blend)
        {
        case BLENDMODE_NONE:
            return &draw_quad_rgb32<Wrap>;
        case BLENDMODE_ALPHA:
            // RGB32 texels have no usable alpha, so alpha blending falls back to the replacing
            // drawer, which still honours the alpha of the primitive's colour.
            return format == TEXFORMAT_ARGB32 ? &draw_quad_argb32_alpha<Wrap> : &draw_quad_rgb32<Wrap>;
        case BLENDMODE_RGB_MULTIPLY:
            return &draw_quad_rgb32_multiply<Wrap>;
        // Takes the remaining values, which choose_drawer has limited to BLENDMODE_ADD and below.
        default:
            return format == TEXFORMAT_ARGB32 ? &draw_quad_argb32_add<Wrap> : &draw_quad_rgb32_add<Wrap>;
        }
    }

    // Maps the flags to one function pointer. Combinations without a drawer break out of the
    // switch and reach the throw at the end.
    static drawer choose_drawer(u32 flags)
    {
        u32 const format = PRIMFLAG_GET_TEXFORMAT(flags);
        u32 const blend = PRIMFLAG_GET_BLENDMODE(flags);
        if (blend <= BLENDMODE_ADD)
        {
            switch (format)
            {
            case TEXFORMAT_PALETTE16:
                // Palette and YUY16 textures have no multiplying drawer. Their alpha mode shares
                // the replacing one, where translucency comes from the primitive's colour.
                if (blend != BLENDMODE_RGB_MULTIPLY)
                    return blend == BLENDMODE_ADD ? &draw_quad_palette16_add : &draw_quad_palette16_none;
                break;
            case TEXFORMAT_YUY16:
                if (blend != BLENDMODE_RGB_MULTIPLY)
                    return blend == BLENDMODE_ADD ? &draw_quad_yuy16_add : &draw_quad_yuy16_none;
                break;
            case TEXFORMAT_RGB32:
            case TEXFORMAT_ARGB32:
                // The wrap flag is honoured for the 32-bit formats only; the palette and YUY16
                // fetchers clamp.
                return (flags & PRIMFLAG_TEXWRAP_MASK) ? choose32<true>(format, blend) : choose32<false>(format, blend);
            default:
                break;
            }
        }
        throw emu_fatalerror("Unknown texformat(%d)/blendmode(%d) combo\n", format, blend);
    }
};

// The two instances of the system.
using software_renderer_bilinear = software_renderer<unsigned int, 0, 0, 0, 16, 8, 0, false, true>;
using software_renderer_nearest = software_renderer<unsigned int, 0, 0, 0, 16, 8, 0, false, false>;
// Stops each includer from instantiating the class again; the code is generated once, in
// rendersw.cpp. The argument lists here, there and in the aliases above have to stay the same.
extern template class software_renderer<unsigned int, 0, 0, 0, 16, 8, 0, false, true>;
extern template class software_renderer<unsigned int, 0, 0, 0, 16, 8, 0, false, false>;

#endif
