/*
 * Scales and tints ARGB bitmaps, clips lines and rectangles, turns lines into quads, and loads or
 * recognises PNG, DIB and JPEG pictures. Resampling turns the tint into integer factors, then
 * either averages source areas or interpolates between neighbouring pixels, and both ways end in
 * the same blend over the destination. The loaders read a stream into a bitmap and report trouble
 * through the log and an empty or unchanged bitmap, not through an error code. The JPEG part plugs
 * its own error handler and data source into the library, and format detection reuses both. The
 * public functions share no mutable state.
 */
#include "rendutil.h"

#include "lib/util/msdib.h"
#include "lib/util/png.h"

#include "lib/osdcore/osdoutput.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include <emmintrin.h>

#include <jpeglib.h>
// after jpeglib.h, which it needs
#include <jerror.h>

//**************************************************************************
//  Resampling
//**************************************************************************

namespace
{

// Colour factors in which 256 stands for 1.0, truncated from single-precision products. Values
// outside 0..256 are limited first so that no conversion leaves the integer range.
u32 colour_factor(float value) noexcept
{
    // Written as a negated comparison so that NaN also gives 0; a plain value <= 0 test would let
    // NaN through to the integer conversion.
    if (!(value > 0.0f))
        return 0;
    // An input of 128.9 becomes 128, and anything above 65536 becomes 65536.
    return u32(std::min(value, 65536.0f));
}

// Tint multipliers as made by colour_factor. The colour ones already include the tint's alpha, so
// the blend only has to scale the old pixel by 256 - a.
struct resample_factors
{
    u32 a, r, g, b;
};

// Adds the part of the old pixel that shows through, then packs the channels. The Translucent form
// needs f.a <= 256, or keep would wrap around. With f.a = f.r = 128, a source red of 200 arrives
// here as 100, an old red of 100 adds (100 * 128) >> 8 = 50, and the result is 150.
template <bool Translucent>
inline u32 finish_pixel(u32 a, u32 r, u32 g, u32 b, resample_factors const &f, u32 previous) noexcept
{
    if constexpr (Translucent)
    {
        u32 const keep = 256 - f.a;
        a += (rgb_t(previous).a() * keep) >> 8;
        r += (rgb_t(previous).r() * keep) >> 8;
        g += (rgb_t(previous).g() * keep) >> 8;
        b += (rgb_t(previous).b() * keep) >> 8;
    }
    // Each channel keeps its low eight bits, so a sum above 255 wraps instead of saturating. The
    // masking in resample_bilinear matches this, and the two must change together.
    return (u32(u8(a)) << 24) | (u32(u8(r)) << 16) | (u32(u8(g)) << 8) | u32(u8(b));
}

// Every source pixel an area covers, weighted by the part of it that is covered.
template <bool Translucent>
void resample_area(bitmap_argb32 &dest, bitmap_argb32 const &source, resample_factors const &f, u64 dx, u64 dy)
{
    // The chunk weights of one destination pixel add up to exactly this product, so dividing by it
    // gives a true average. The steps were rounded down by the caller, which keeps the last area
    // inside the source.
    u64 const area = dx * dy;
    for (s32 y = 0; y < dest.height(); ++y)
    {
        u32 *const out = dest.pix(y);
        u64 const starty = u64(y) * dy;
        for (s32 x = 0; x < dest.width(); ++x)
        {
            u64 const startx = u64(x) * dx;
            u64 suma = 0, sumr = 0, sumg = 0, sumb = 0;
            for (u64 cury = starty, ycount = dy; ycount;)
            {
                // Goes up to the next source pixel boundary or to the end of the area, whichever
                // comes first. With 3 source pixels for 2 destination pixels the step is 6144; the
                // second area starts at 6144, takes 2048 (half) of pixel 1 and then 4096 (all) of
                // pixel 2. The horizontal loop works the same way.
                u64 const ychunk = std::min<u64>(0x1000 - (cury & 0xfff), ycount);
                u32 const *const row = source.pix(s32(cury >> 12));
                for (u64 curx = startx, xcount = dx; xcount;)
                {
                    u64 const xchunk = std::min<u64>(0x1000 - (curx & 0xfff), xcount);
                    u64 const factor = xchunk * ychunk;
                    u32 const pix = row[curx >> 12];
                    suma += factor * (pix >> 24);
                    sumr += factor * ((pix >> 16) & 0xff);
                    sumg += factor * ((pix >> 8) & 0xff);
                    sumb += factor * (pix & 0xff);
                    curx += xchunk;
                    xcount -= xchunk;
                }
                cury += ychunk;
                ycount -= ychunk;
            }
            // A zero step (more than 4096 destination pixels per source pixel) covers nothing.
            u64 const divisor = area ? area : 1;
            u64 const keep = area ? 1 : 0;
            // The average, 0 to 255, is taken before the tint is applied, so the factor works on a
            // whole channel value and its 8 fraction bits are shifted out afterwards.
            u32 const a = u32((((suma / divisor) * keep) * f.a) >> 8);
            u32 const r = u32((((sumr / divisor) * keep) * f.r) >> 8);
            u32 const g = u32((((sumg / divisor) * keep) * f.g) >> 8);
            u32 const b = u32((((sumb / divisor) * keep) * f.b) >> 8);
            out[x] = finish_pixel<Translucent>(a, r, g, b, f, out[x]);
        }
    }
}

// One axis of the bilinear sampling: the two source pixels around a destination pixel and their
// weights, 0 for a pixel outside the source.
struct bilinear_tap
{
    s32 index0, index1;
    u32 weight0, weight1;
};

// Works out the taps for one axis, so the per-pixel loops need no range checks. A tap outside the
// source gets index 0 and weight 0: the load stays valid and adds nothing. The weights add up to
// 4096 inside the picture and to less at its border, where the result fades towards zero in all
// channels, alpha included.
std::vector<bilinear_tap> bilinear_taps(s32 count, u64 step, s32 sourcesize)
{
    std::vector<bilinear_tap> taps(std::size_t(std::max(count, 0)));
    s64 const limit = s64(sourcesize) << 12;
    for (s32 i = 0; i < count; ++i)
    {
        // Takes the centre of the destination pixel and steps back half a source pixel, so that
        // whole numbers fall on source pixel centres. Enlarging 2 pixels to 4 gives a step of
        // 2048: for i = 0 pos is -1024, so only pixel 0 counts, with weight 3072; for i = 1 pos is
        // 1024, giving pixel 0 weight 3072 and pixel 1 weight 1024.
        s64 const pos = s64(u64(i) * step + step / 2) - 0x800;
        // Masking a negative pos still gives the distance from the next lower whole pixel, as the
        // value is two's complement: -1024 gives 3072.
        u32 const frac = u32(pos & 0xfff);
        s64 const next = pos + 0x1000;
        bool const in0 = pos >= 0 && pos < limit;
        bool const in1 = next >= 0 && next < limit;
        taps[std::size_t(i)] = {in0 ? s32(pos >> 12) : 0, in1 ? s32(next >> 12) : 0, in0 ? 0x1000 - frac : 0,
                                in1 ? frac : 0};
    }
    return taps;
}

// The low 32 bits of four 32-bit products (SSE2 multiplies two lanes at a time).
inline __m128i mul32(__m128i a, __m128i b) noexcept
{
    // Multiplies lanes 0 and 2; the shifted operands below do lanes 1 and 3. The shuffles collect
    // the low half of each 64-bit product and the unpack puts the four back in lane order.
    __m128i const even = _mm_mul_epu32(a, b);
    __m128i const odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// Separable: each source row is interpolated across once into a row of per-channel sums
// (c0 wx0 + c1 wx1, at most 2^20), kept while consecutive destination rows use it; the vertical
// step then gives exactly the four-weight sum of the bilinear formula, below 2^32.
class bilinear_rows
{
public:
    // Keeps references to both arguments, so the source and the taps must outlive the object. Each
    // buffered row has four sums for every destination column.
    bilinear_rows(bitmap_argb32 const &source, std::vector<bilinear_tap> const &xtaps)
        : m_source(source), m_xtaps(xtaps)
    {
        for (auto &row : m_rows)
            row.assign(xtaps.size() * 4, 0);
    }

    // The rows for two source lines; a slot is only replaced when the other line does not hold it.
    std::pair<u32 const *, u32 const *> get(s32 first, s32 second)
    {
        // The second lookup is told which slot the first one took, so it cannot overwrite it. The
        // returned pointers hold good until the next call, which may refill either slot. Both are
        // the same pointer when the two lines are equal.
        int const a = slot_for(first, -1);
        int const b = slot_for(second, a);
        return {m_rows[a].data(), m_rows[b].data()};
    }

private:
    // Returns the slot that holds a line, interpolating the line into a slot if neither has it. A
    // keep of 0 or 1 protects that slot, and -1 protects none.
    int slot_for(s32 line, int keep)
    {
        for (int i = 0; i < 2; ++i)
            if (m_line[i] == line)
                return i;
        // An unprotected miss fills slot 0 first and after that the slot that was not filled last.
        // Going from lines (0, 1) to (1, 2) finds 1 in its slot and replaces only 0, so an
        // enlargement computes each new line once as it moves down.
        int const slot = keep == 0 ? 1 : keep == 1 ? 0 : (m_line[0] == -1 ? 0 : m_next);
        m_next = 1 - slot;
        m_line[slot] = line;
        u32 const *const src = m_source.pix(line);
        u32 *const out = m_rows[slot].data();
        // Channels and weights interleaved in 16-bit pairs: one multiply-add gives c0 w0 + c1 w1.
        __m128i const zero = _mm_setzero_si128();
        for (std::size_t x = 0; x < m_xtaps.size(); ++x)
        {
            // The first unpack pairs the bytes of both pixels as b0 b1 g0 g1 r0 r1 a0 a1, and the
            // second widens them to 16 bits. The weight for the first pixel therefore has to be in
            // the low half of each 32-bit lane. A weight of at most 4096 fits the signed 16-bit
            // input of the multiply-add.
            bilinear_tap const &t = m_xtaps[x];
            __m128i const pixels = _mm_unpacklo_epi8(
                _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(src[t.index0])), _mm_cvtsi32_si128(int(src[t.index1]))), zero);
            __m128i const weights = _mm_set1_epi32(int(t.weight1 << 16 | t.weight0));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x * 4), _mm_madd_epi16(pixels, weights));
        }
        return slot;
    }

    // Row cache: m_line names the source line in each slot, with -1 for an empty one, which no tap
    // index can equal because those are 0 or more. m_next is the slot to replace when neither is
    // protected.
    bitmap_argb32 const &m_source;
    std::vector<bilinear_tap> const &m_xtaps;
    std::vector<u32> m_rows[2];
    s32 m_line[2] = {-1, -1};
    int m_next = 0;
};

// Used when neither axis shrinks. The horizontal pass comes from the row cache, and this function
// adds the vertical weights, the tint and the blend, one pixel of four lanes at a time.
template <bool Translucent>
void resample_bilinear(bitmap_argb32 &dest, bitmap_argb32 const &source, resample_factors const &f, u64 dx, u64 dy)
{
    std::vector<bilinear_tap> const xtaps = bilinear_taps(dest.width(), dx, source.width());
    std::vector<bilinear_tap> const ytaps = bilinear_taps(dest.height(), dy, source.height());
    bilinear_rows rows(source, xtaps);
    // Four channels side by side, blue first as in the pixel, in SSE2 (the x86-64 baseline).
    __m128i const factor = _mm_set_epi32(int(f.a), int(f.r), int(f.g), int(f.b));
    // A factor of 256 followed by a shift of 8 changes nothing, so an untinted opaque copy can
    // skip that multiplication. The choice is made once per row through the tag type, not per
    // pixel.
    bool const white = f.a == 256 && f.r == 256 && f.g == 256 && f.b == 256;
    // Limiting alpha to 256 keeps this from going below zero. An old channel times keep is at most
    // 255 * 256 = 65280, which fits an unsigned 16-bit lane, hence the logical shift further down.
    __m128i const keep = _mm_set1_epi16(short(256 - std::min<u32>(f.a, 256)));
    __m128i const zero = _mm_setzero_si128();
    __m128i const low_byte = _mm_set1_epi32(0xff);
    for (s32 y = 0; y < dest.height(); ++y)
    {
        bilinear_tap const &ty = ytaps[std::size_t(y)];
        auto const taps = rows.get(ty.index0, ty.index1);
        auto const h0 = taps.first, h1 = taps.second; // named apart: lambdas cannot capture bindings in clang 14
        __m128i const w0 = _mm_set1_epi32(int(ty.weight0)), w1 = _mm_set1_epi32(int(ty.weight1));
        u32 *const out = dest.pix(y);
        auto const row = [&](auto white_tag)
        {
            for (s32 x = 0; x < dest.width(); ++x)
            {
                __m128i const a = _mm_loadu_si128(reinterpret_cast<__m128i const *>(h0 + x * 4));
                __m128i const b = _mm_loadu_si128(reinterpret_cast<__m128i const *>(h1 + x * 4));
                // Both passes have 12 fraction bits, so 24 are dropped. The largest sum is 255 *
                // 4096 * 4096 = 4278190080, which needs all 32 bits; a signed shift would be wrong
                // here.
                __m128i v = _mm_srli_epi32(_mm_add_epi32(mul32(a, w0), mul32(b, w1)), 24);
                if constexpr (!decltype(white_tag)::value)
                    v = _mm_srli_epi32(mul32(v, factor), 8);
                if constexpr (Translucent)
                {
                    __m128i const previous = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(out[x])), zero);
                    __m128i const kept = _mm_srli_epi16(_mm_mullo_epi16(previous, keep), 8);
                    v = _mm_add_epi32(v, _mm_unpacklo_epi16(kept, zero));
                }
                // Masking comes before packing because the pack instructions saturate. Without it
                // a channel sum above 255 would become 255 here but wrap in finish_pixel.
                v = _mm_and_si128(v, low_byte);
                v = _mm_packs_epi32(v, v);
                out[x] = u32(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
            }
        };
        if (white)
            row(std::true_type{});
        else
            row(std::false_type{});
    }
}

} // namespace

// Stretches the source over the whole destination and multiplies it by the tint. The blend depends
// on the tint's alpha alone, not on the alpha of the source pixels: with an alpha of 1.0 the
// destination is replaced without being read. Empty or unallocated bitmaps leave the destination
// as it was.
void render_resample_argb_bitmap_hq(bitmap_argb32 &dest, bitmap_argb32 const &source, render_color const &color,
                                    bool force)
{
    if (dest.width() <= 0 || dest.height() <= 0 || source.width() <= 0 || source.height() <= 0 || !dest.valid() ||
        !source.valid())
        return;

    // 12-bit fixed point; in 64 bits, so that wide sources do not overflow.
    u64 const dx = (u64(source.width()) << 12) / u64(dest.width());
    // 0x1000 is one source pixel per destination pixel. Halving 200 lines to 100 gives 0x2000.
    u64 const dy = (u64(source.height()) << 12) / u64(dest.height());

    resample_factors const f{colour_factor(color.a * 256.0f), colour_factor(color.r * color.a * 256.0f),
                             colour_factor(color.g * color.a * 256.0f), colour_factor(color.b * color.a * 256.0f)};
    // This must stay in step with the keep arithmetic: only the translucent versions compute 256 -
    // f.a, and here f.a is known to be below 256.
    bool const translucent = f.a < 256;

    // Shrinking on either axis needs the averaging version, since two taps per axis would skip
    // source pixels. The force flag selects it for enlargements too.
    if (dx > 0x1000 || dy > 0x1000 || force)
        (translucent ? resample_area<true> : resample_area<false>)(dest, source, f, dx, dy);
    else
        (translucent ? resample_bilinear<true> : resample_bilinear<false>)(dest, source, f, dx, dy);
}

//**************************************************************************
//  Geometry
//**************************************************************************

bool render_clip_line(render_bounds &bounds, render_bounds const &clip)
{
    // One bit for each side of the clip area that a point lies beyond. Points exactly on an edge
    // count as inside.
    auto const outcode = [&clip](float x, float y) noexcept
    { return (y > clip.y1 ? 1 : 0) | (y < clip.y0 ? 2 : 0) | (x > clip.x1 ? 4 : 0) | (x < clip.x0 ? 8 : 0); };
    // Cohen-Sutherland clipping. The bounds are the two end points of a line, in any order, not an
    // ordered rectangle. Returns true when nothing is left to draw, in which case an end may
    // already have been moved, and false when the line, shortened if needed, is inside.
    while (true)
    {
        int const code0 = outcode(bounds.x0, bounds.y0);
        int const code1 = outcode(bounds.x1, bounds.y1);
        if ((code0 | code1) == 0)
            return false;
        if (code0 & code1)
            return true;

        // Takes one outside end and moves it to one edge per pass. From (0,0)-(10,10) clipped to
        // 0..5, the second end has code 5; the y1 edge comes first and gives x = 0 + 10 * 5 / 10 =
        // 5, so (5,5) is inside on the next pass.
        int const code = code0 ? code0 : code1;
        float x = 0.0f, y = 0.0f;
        if (code & 1)
        {
            // The divisor cannot be zero: this bit is set for one end and not for the other, or
            // the shared-side test above would have returned, so the two y values differ. The same
            // holds for the other three cases.
            x = bounds.x0 + (bounds.x1 - bounds.x0) * (clip.y1 - bounds.y0) / (bounds.y1 - bounds.y0);
            // The edge value is copied rather than interpolated, so rounding cannot leave the
            // point just outside and set the same bit again.
            y = clip.y1;
        }
        else if (code & 2)
        {
            x = bounds.x0 + (bounds.x1 - bounds.x0) * (clip.y0 - bounds.y0) / (bounds.y1 - bounds.y0);
            y = clip.y0;
        }
        else if (code & 4)
        {
            y = bounds.y0 + (bounds.y1 - bounds.y0) * (clip.x1 - bounds.x0) / (bounds.x1 - bounds.x0);
            x = clip.x1;
        }
        else
        {
            y = bounds.y0 + (bounds.y1 - bounds.y0) * (clip.x0 - bounds.x0) / (bounds.x1 - bounds.x0);
            x = clip.x0;
        }

        if (code == code0)
        {
            bounds.x0 = x;
            bounds.y0 = y;
        }
        else
        {
            bounds.x1 = x;
            bounds.y1 = y;
        }
    }
}

// Cuts an ordered rectangle (x0 <= x1, y0 <= y1) to the clip area and moves the texture corners by
// the same share, so the picture is cropped and not squeezed. Returns true if the rectangle lies
// wholly outside, with nothing changed. A rectangle that only touches an edge is kept. The texture
// corners may be null.
bool render_clip_quad(render_bounds &bounds, render_bounds const &clip, render_quad_texuv *texcoords)
{
    if (bounds.y1 < clip.y0 || bounds.y0 > clip.y1 || bounds.x1 < clip.x0 || bounds.x0 > clip.x1)
        return true;

    auto const toward = [](render_texuv &moved, render_texuv const &other, float f) noexcept
    {
        moved.u += (other.u - moved.u) * f;
        moved.v += (other.v - moved.v) * f;
    };
    auto const back = [](render_texuv &moved, render_texuv const &other, float f) noexcept
    {
        moved.u -= (moved.u - other.u) * f;
        moved.v -= (moved.v - other.v) * f;
    };

    if (bounds.y0 < clip.y0)
    {
        // The share of the height that is cut off; it has to be computed before y0 is overwritten.
        float const f = (clip.y0 - bounds.y0) / (bounds.y1 - bounds.y0);
        bounds.y0 = clip.y0;
        if (texcoords)
        {
            toward(texcoords->tl, texcoords->bl, f);
            toward(texcoords->tr, texcoords->br, f);
        }
    }
    if (bounds.y1 > clip.y1)
    {
        // Measured on the rectangle as already cut at the top, which agrees with the top corners
        // moved above. For y 0..10 cut to 2..8 and v 0..1, the first share is 0.2 and the top v
        // becomes 0.2; this share is 2 / 8 = 0.25 and the bottom v becomes 1 - 0.8 * 0.25 = 0.8.
        float const f = (bounds.y1 - clip.y1) / (bounds.y1 - bounds.y0);
        bounds.y1 = clip.y1;
        if (texcoords)
        {
            back(texcoords->bl, texcoords->tl, f);
            back(texcoords->br, texcoords->tr, f);
        }
    }
    if (bounds.x0 < clip.x0)
    {
        float const f = (clip.x0 - bounds.x0) / (bounds.x1 - bounds.x0);
        bounds.x0 = clip.x0;
        if (texcoords)
        {
            toward(texcoords->tl, texcoords->tr, f);
            toward(texcoords->bl, texcoords->br, f);
        }
    }
    if (bounds.x1 > clip.x1)
    {
        float const f = (bounds.x1 - clip.x1) / (bounds.x1 - bounds.x0);
        bounds.x1 = clip.x1;
        if (texcoords)
        {
            back(texcoords->tr, texcoords->tl, f);
            back(texcoords->br, texcoords->bl, f);
        }
    }
    return false;
}

// Returns one pair of corner points for the start of the line and one for its end. Each pair lies
// half the width to either side, at right angles to the line. A line from (0,0) to (10,0) with
// width 2 gives (0,1),(0,-1) and (10,1),(10,-1).
std::pair<render_bounds, render_bounds> render_line_to_quad(render_bounds const &bounds, float width,
                                                            float length_extension)
{
    float const hw = width * 0.5f;
    float const dx = bounds.x1 - bounds.x0;
    float const dy = bounds.y1 - bounds.y0;
    render_bounds line = bounds;
    float a, b;
    if (dx == 0.0f && dy == 0.0f)
    {
        // A line without length has no direction to divide by. A 45 degree one is made up instead:
        // 0.7071 is the sine and cosine of that angle, and the four corners form a square with
        // sides of the given width, standing on its point. The length extension is not applied.
        float const h = hw * 0.70710677f;
        line.x0 -= h;
        line.y0 -= h;
        line.x1 += h;
        line.y1 += h;
        a = h;
        b = h;
    }
    else
    {
        float const len = std::sqrt(dx * dx + dy * dy);
        if (length_extension > 0.0f)
        {
            // Half of the extension goes to each end, along the line's unit vector.
            float const half = length_extension * 0.5f;
            float const ux = dx / len * half, uy = dy / len * half;
            line.x0 -= ux;
            line.y0 -= uy;
            line.x1 += ux;
            line.y1 += uy;
        }
        // The vector (-a, b) is the line's direction turned by a right angle and scaled to half
        // the width. It uses the original dx and dy, which lengthening does not turn.
        a = dy * (hw / len);
        b = dx * (hw / len);
    }
    return {render_bounds{line.x0 - a, line.y0 + b, line.x0 + a, line.y0 - b},
            render_bounds{line.x1 - a, line.y1 + b, line.x1 + a, line.y1 - b}};
}

//**************************************************************************
//  PNG
//**************************************************************************

namespace
{

// Adam7 interlacing for the seven passes. A pass has (size + bias) >> shift columns or rows, and
// its first one lies at (1 << shift) - 1 - bias. For a width of 10, pass 0 has (10 + 7) >> 3 = 2
// columns, at 0 and 8, and pass 1 has (10 + 3) >> 3 = 1, at 4.
constexpr int ADAM7_X_SHIFT[7] = {3, 3, 2, 2, 1, 1, 0};
constexpr int ADAM7_Y_SHIFT[7] = {3, 3, 3, 2, 2, 1, 1};
constexpr int ADAM7_X_BIAS[7] = {7, 3, 3, 1, 1, 0, 0};
constexpr int ADAM7_Y_BIAS[7] = {7, 7, 3, 3, 1, 1, 0};
// Samples per pixel, indexed by PNG colour type. The zeros mark 1 and 5, which are not valid
// types, and lead to a refusal.
constexpr int PNG_SAMPLES[7] = {1, 0, 3, 1, 2, 0, 4};

constexpr unsigned brightness(unsigned r, unsigned g, unsigned b) noexcept
{
    // The weights add up to 1000, so the result stays within 0..255 and white gives exactly 255.
    return (r * 222 + g * 707 + b * 71) / 1000;
}

// The PNG's brightness as the alpha of a bitmap of its size. The image buffer holds each pass's
// rows packed, and reserves one byte per row of every pass for its filter byte (the layout of
// util::png_info), so the passes lie at those offsets and everything read lies inside it.
bool copy_png_alpha_to_bitmap(bitmap_argb32 &bitmap, util::png_info const &png)
{
    // Every refusal comes before the first write, so the bitmap is then unchanged. The false
    // returned is the same as for a picture that is opaque throughout.
    if (png.width != u32(bitmap.width()) || png.height != u32(bitmap.height()))
        return false;
    if (png.bit_depth > 8)
    {
        osd_printf_error("Unsupported bit depth %d (8 bit max)\n", png.bit_depth);
        return false;
    }
    if (png.color_type > 6 || !PNG_SAMPLES[png.color_type] || png.bit_depth != 8 ||
        (!png.image && png.width && png.height))
        return false;

    unsigned const samples = unsigned(PNG_SAMPLES[png.color_type]);
    bool const interlaced = png.interlace_method != 0;
    u8 accumalpha = 0xff;
    u64 offset = 0;
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass)
    {
        int const xs = interlaced ? ADAM7_X_SHIFT[pass] : 0, ys = interlaced ? ADAM7_Y_SHIFT[pass] : 0;
        int const xb = interlaced ? ADAM7_X_BIAS[pass] : 0, yb = interlaced ? ADAM7_Y_BIAS[pass] : 0;
        u32 const width = u32((u64(png.width) + xb) >> xs);
        u32 const height = u32((u64(png.height) + yb) >> ys);
        u64 const rowbytes = u64(width) * samples;
        for (u32 y = 0; y < height; ++y)
        {
            // Rows of a pass follow each other without gaps; the bytes reserved for filters are
            // stepped over only at the end of the pass.
            u8 const *src = png.image.get() + offset + u64(y) * rowbytes;
            u32 *const dest = bitmap.pix(s32((y << ys) + (1u << ys) - 1 - u32(yb)));
            for (u32 x = 0; x < width; ++x, src += samples)
            {
                unsigned alpha;
                switch (png.color_type)
                {
                case 3:
                    // A palette index beyond the entries gives 0 instead of reading past the
                    // palette.
                    alpha = *src < png.palette_entries ? brightness(png.palette[*src * 3], png.palette[*src * 3 + 1],
                                                                    png.palette[*src * 3 + 2])
                                                       : 0;
                    break;
                case 2:
                case 6:
                    alpha = brightness(src[0], src[1], src[2]);
                    break;
                default: // grey, with or without its alpha
                    alpha = src[0];
                    break;
                }
                u32 &pixel = dest[(x << xs) + (1u << xs) - 1 - u32(xb)];
                // Only the alpha byte is replaced, so the colours loaded earlier survive.
                pixel = (pixel & 0x00ffffffu) | (u32(alpha) << 24);
                // The AND over all values stays 0xff only if each of them was 0xff, which is how
                // one pixel that is not fully opaque makes the result true.
                accumalpha &= u8(alpha);
            }
        }
        offset += u64(height) * (rowbytes + 1);
    }
    return accumalpha != 0xff;
}

} // namespace

// Returns whether the picture has transparency; failures also return false. With load_as_alpha the
// bitmap must already hold a picture of the same size, which is why it is not reset, and a failure
// leaves it alone. Otherwise a failure leaves it empty.
bool render_load_png(bitmap_argb32 &bitmap, util::random_read &file, bool load_as_alpha)
{
    if (!load_as_alpha)
        bitmap.reset();

    util::png_info png;
    if (png.read_file(file))
    {
        osd_printf_error("Error reading PNG file\n");
        return false;
    }
    // Brings low bit depths up to 8 bits, which the alpha copy requires.
    if (png.expand_buffer_8bit())
    {
        osd_printf_error("Error upsampling PNG bitmap\n");
        return false;
    }
    if (load_as_alpha)
        return copy_png_alpha_to_bitmap(bitmap, png);

    bool hasalpha = false;
    if (png.copy_to_bitmap(bitmap, hasalpha))
    {
        bitmap.reset();
        osd_printf_error("Error copying PNG bitmap to ZELK bitmap\n");
        return false;
    }
    return hasalpha;
}

//**************************************************************************
//  Microsoft DIB
//**************************************************************************

void render_load_msdib(bitmap_argb32 &bitmap, util::random_read &file)
{
    // The bitmap is emptied before and after a failed read, so callers can take an empty bitmap as
    // the sign of failure.
    bitmap.reset();
    if (util::msdib_read_bitmap(file, bitmap) != util::msdib_error::none)
    {
        osd_printf_error("Error reading Microsoft DIB file\n");
        bitmap.reset();
    }
}

//**************************************************************************
//  JPEG
//
//  The library reports errors through a non-local return. The functions that set the return
//  point hold only trivially destructible locals, free what they allocated themselves on both
//  paths, and no C++ exception crosses the library.
//**************************************************************************

namespace
{

constexpr long JPEG_MEMORY_LIMIT = 0x8000000;
constexpr std::size_t JPEG_BUFFER_SIZE = 4096;
// Room for 8192 x 8192 pixels exactly, which take 256 MiB at four bytes each.
constexpr u64 JPEG_MAX_PIXELS = u64(1) << 26;

// The library sees only pub, and the handlers cast its address back to this type, so pub has to
// stay the first member.
struct jpeg_setjmp_error_mgr
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool quiet;
};

// Data source over a caller's stream. As with the error manager, pub must come first because the
// callbacks cast from it.
struct jpeg_corefile_source
{
    jpeg_source_mgr pub;
    util::random_read *infile;
    JOCTET buffer[JPEG_BUFFER_SIZE];
    boolean start_of_file;
};

// The library requires that its error exit does not return. The jump goes to the setjmp point,
// which must have been set before any library call that can fail, and whose function must still be
// running.
[[noreturn]] void jpeg_error_jump(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<jpeg_setjmp_error_mgr *>(cinfo->err)->jump, 1);
}

// Warnings (a premature end, corrupt data) go to the verbose channel.
void jpeg_output_message(j_common_ptr cinfo)
{
    if (reinterpret_cast<jpeg_setjmp_error_mgr *>(cinfo->err)->quiet)
        return;
    char buffer[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, buffer);
    osd_printf_verbose("%s\n", static_cast<char const *>(buffer));
}

void source_init(j_decompress_ptr cinfo)
{
    reinterpret_cast<jpeg_corefile_source *>(cinfo->src)->start_of_file = TRUE;
}

// Refills the buffer from the stream. A read error counts as the end of the data. An empty stream
// is a fatal error, but after some data an end-of-image marker is made up, so a cut-off picture is
// finished with what has arrived. Returning TRUE each time means decoding is never suspended.
boolean source_fill(j_decompress_ptr cinfo)
{
    auto *const src = reinterpret_cast<jpeg_corefile_source *>(cinfo->src);
    std::size_t nbytes = 0;
    if (util::read_fully(*src->infile, src->buffer, JPEG_BUFFER_SIZE, nbytes))
        nbytes = 0;
    if (nbytes == 0)
    {
        if (src->start_of_file)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = JOCTET(0xff);
        src->buffer[1] = JOCTET(JPEG_EOI);
        nbytes = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = nbytes;
    src->start_of_file = FALSE;
    return TRUE;
}

void source_skip(j_decompress_ptr cinfo, long num_bytes)
{
    auto *const src = reinterpret_cast<jpeg_corefile_source *>(cinfo->src);
    if (num_bytes <= 0)
        return;
    std::size_t n = std::size_t(num_bytes);
    // With 100 bytes buffered, a skip of 5000 uses those up, then a full refill of 4096, and moves
    // 804 bytes into the next one. Past the end of the stream the made-up marker still supplies
    // two bytes per refill, so the loop ends.
    while (n > src->pub.bytes_in_buffer)
    {
        n -= src->pub.bytes_in_buffer;
        source_fill(cinfo);
    }
    src->pub.next_input_byte += n;
    src->pub.bytes_in_buffer -= n;
}

// Nothing to release: the source record belongs to the library's memory pool and the stream to the
// caller.
void source_term(j_decompress_ptr) {}

// Must run before jpeg_create_decompress, which can already raise errors. The standard setup fills
// in the whole table, so the two replacements have to follow it.
void jpeg_install(jpeg_decompress_struct &cinfo, jpeg_setjmp_error_mgr &jerr, bool quiet)
{
    jerr.quiet = quiet;
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = jpeg_error_jump;
    jerr.pub.output_message = jpeg_output_message;
}

// After jpeg_create_decompress: the memory limit and our own source over the stream.
void jpeg_attach(jpeg_decompress_struct &cinfo, util::random_read &file)
{
    // The permanent pool lives until the decompressor is destroyed, so the source record needs no
    // separate release on the normal or the error path.
    cinfo.mem->max_memory_to_use = JPEG_MEMORY_LIMIT;
    auto *const src = static_cast<jpeg_corefile_source *>((*cinfo.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, sizeof(jpeg_corefile_source)));
    src->pub.init_source = source_init;
    src->pub.fill_input_buffer = source_fill;
    src->pub.skip_input_data = source_skip;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = source_term;
    src->pub.next_input_byte = nullptr;
    // An empty buffer makes the library call source_fill for its first byte.
    src->pub.bytes_in_buffer = 0;
    src->infile = &file;
    src->start_of_file = TRUE;
    cinfo.src = &src->pub;
}

void print_jpeg_error(jpeg_decompress_struct &cinfo)
{
    char message[1024];
    (*cinfo.err->format_message)(reinterpret_cast<j_common_ptr>(&cinfo), message);
    osd_printf_error("JPEG error reading data from file: %s\n", static_cast<char const *>(message));
}

} // namespace

void render_load_jpeg(bitmap_argb32 &bitmap, util::random_read &file)
{
    bitmap.reset();

    // Zeroed so that destroying it is valid even if creation fails before setting anything up.
    jpeg_decompress_struct cinfo{};
    jpeg_setjmp_error_mgr jerr{};
    jpeg_install(cinfo, jerr, false);
    // Volatile because it is assigned after setjmp and read after a longjmp; an ordinary local
    // would have an indeterminate value there.
    JSAMPLE *volatile row = nullptr;

    // Library errors raised further down land here. The row buffer may still be null, which free
    // accepts.
    if (setjmp(jerr.jump))
    {
        print_jpeg_error(cinfo);
        bitmap.reset();
        jpeg_destroy_decompress(&cinfo);
        std::free(row);
        return;
    }

    jpeg_create_decompress(&cinfo);
    jpeg_attach(cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    // Makes the output size and component count known before decoding starts; both the size limit
    // and the choice of the direct path rely on them.
    jpeg_calc_output_dimensions(&cinfo);

    // Refused before anything the size of the picture is allocated.
    u64 const pixels = u64(cinfo.output_width) * cinfo.output_height;
    if (pixels > JPEG_MAX_PIXELS)
    {
        osd_printf_error("Cannot read JPEG data from file.\n");
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    bitmap.allocate(s32(cinfo.output_width), s32(cinfo.output_height));
    if (pixels && !bitmap.valid())
    {
        osd_printf_error("Cannot read JPEG data from file.\n");
        jpeg_destroy_decompress(&cinfo);
        return;
    }

    // Colour pictures decode straight into the bitmap's rows as B, G, R, A bytes, which is the
    // little-endian form of our ARGB pixels; grey and anything else go through the row buffer.
    static_assert(std::endian::native == std::endian::little, "B, G, R, A bytes are an ARGB pixel");
    // The BGRA output, a libjpeg-turbo extension, sets the alpha byte to 0xff, so the rows need no
    // further work. The format has to be chosen before decompression starts.
    bool const direct = cinfo.out_color_space == JCS_RGB && cinfo.output_components == 3;
    if (direct)
        cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    if (!direct)
    {
        // Computed after the start, when the number of output components is final. At least one
        // byte is requested so that a null result can only mean failure.
        std::size_t const rowbytes = std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components);
        row = static_cast<JSAMPLE *>(std::malloc(rowbytes ? rowbytes : 1));
        if (!row)
        {
            osd_printf_error("Cannot read JPEG data from file.\n");
            bitmap.reset();
            jpeg_destroy_decompress(&cinfo);
            return;
        }
    }

    // Reading a line advances output_scanline, so the row number is taken first.
    while (cinfo.output_scanline < cinfo.output_height)
    {
        s32 const y = s32(cinfo.output_scanline);
        u32 *const dest = bitmap.pix(y);
        JSAMPROW rows[1] = {direct ? reinterpret_cast<JSAMPROW>(dest) : row};
        jpeg_read_scanlines(&cinfo, rows, 1);
        JSAMPLE const *const src = row;
        if (direct)
        {
            continue;
        }
        else if (cinfo.output_components == 1)
        {
            for (JDIMENSION x = 0; x < cinfo.output_width; ++x)
                dest[x] = rgb_t(0xff, src[x], src[x], src[x]);
        }
        else
        {
            osd_printf_error("Cannot read JPEG data from file.\n");
            bitmap.reset();
            break;
        }
    }

    // With lines left unread the library raises its error here, through the return point.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::free(row);
}

//**************************************************************************
//  Detection
//**************************************************************************

namespace
{

// Recognises a JPEG by letting the library parse the whole header, quietly and without decoding
// pixels. Any library error means no. The stream is left wherever reading stopped.
bool is_jpeg(util::random_read &file)
{
    jpeg_decompress_struct cinfo{};
    jpeg_setjmp_error_mgr jerr{};
    jpeg_install(cinfo, jerr, true);
    if (setjmp(jerr.jump))
    {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_attach(cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

// Tries the formats in turn. Each probe moves the stream, so it is rewound after each one, both
// for the next probe and for the caller's loader. The first probe reads from the current position,
// so the stream should be passed in at its start.
detected_image_format render_detect_image(util::random_read &file)
{
    bool const png = !util::png_info::verify_header(file);
    file.seek(0, SEEK_SET);
    if (png)
        return detected_image_format::PNG;

    bool const jpeg = is_jpeg(file);
    file.seek(0, SEEK_SET);
    if (jpeg)
        return detected_image_format::JPEG;

    bool const dib = util::msdib_verify_header(file) == util::msdib_error::none;
    file.seek(0, SEEK_SET);
    return dib ? detected_image_format::MSDIB : detected_image_format::INVALID;
}
