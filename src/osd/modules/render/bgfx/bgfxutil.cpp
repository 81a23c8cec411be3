/*
 * Converts emulated textures into bgfx memory and holds small helpers for names, blend states and
 * files. One path, zelk_texture_data_to_bgfx_texture_data, keeps the source's bytes and describes
 * them as a bgfx format, with texture_width giving the texel count. The other,
 * zelk_texture_data_to_bgra32, works out each pixel on the CPU, applying the palette if there is
 * one. Its yuy16 rows go through yuy16_row_to_bgra32, which does as much as it can with vectors
 * and leaves the rest to the scalar loop; all versions must give the same pixels.
 */
#include "bgfxutil.h"

#include "osd/modules/render/bgfxgl/bx.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{

// The second word of an odd yuy16 row's last pair: Y 16, chroma 128.
constexpr std::uint16_t YUY_PAD = 0x1080;

std::uint8_t clamp_byte(int value)
{
    return std::uint8_t(std::clamp(value, 0, 255));
}

// Fixed-point conversion with 8 fraction bits; the 128 added before each shift rounds to nearest.
// With neutral chroma (128, 128), y 16 gives 128 >> 8 = 0, black, and y 235 gives (298 * 219 +
// 128) >> 8 = 255, white. Luma outside 16 to 235 overshoots: y 255 gives 278 and y 0 gives -19,
// hence the clamp.
std::uint32_t yuv_to_argb(int y, int cb, int cr)
{
    int const c = 298 * (y - 16);
    int const r = (c + 409 * (cr - 128) + 128) >> 8;
    int const g = (c - 100 * (cb - 128) - 208 * (cr - 128) + 128) >> 8;
    int const b = (c + 516 * (cb - 128) + 128) >> 8;
    return 0xff000000u | std::uint32_t(clamp_byte(r)) << 16 | std::uint32_t(clamp_byte(g)) << 8 | clamp_byte(b);
}

// Exchanges bits 0-7 with bits 16-23 and leaves the other two bytes alone: 0xff112233 becomes
// 0xff332211.
std::uint32_t swap_red_blue(std::uint32_t value)
{
    return (value & 0xff00ff00u) | (value & 0xffu) << 16 | ((value >> 16) & 0xffu);
}

#if defined(__x86_64__)
// The vector row of bgfx_util::yuy16_row_to_bgra32 sixteen pixels at a time: the lanes are
// two independent groups of eight, put back in order on the way out. Returns the pixels done.
// One channel of eight pixels a lane: a sum a pair, shared by both of its pixels.
__attribute__((target("avx2"))) inline __m256i yuy16_channel_avx2(__m256i chroma, __m256i luma_lo, __m256i luma_hi,
                                                                  __m256i factors)
{
    // Each 32-bit element of chroma holds Cb in its low half and Cr in its high half, so madd
    // yields Cb * low factor + Cr * high factor for a pair. Unpacking the sums with themselves
    // turns s0, s1 into s0, s0, s1, s1, one for each pixel's luma.
    __m256i const pairs = _mm256_madd_epi16(chroma, factors);
    __m256i const lo = _mm256_srai_epi32(_mm256_add_epi32(luma_lo, _mm256_unpacklo_epi32(pairs, pairs)), 8);
    __m256i const hi = _mm256_srai_epi32(_mm256_add_epi32(luma_hi, _mm256_unpackhi_epi32(pairs, pairs)), 8);
    return _mm256_packs_epi32(lo, hi);
}

// Call only when has_avx2 is true. Only whole groups of sixteen are done: a width of 21 returns
// 16, and the caller converts the other 5.
__attribute__((target("avx2"))) int yuy16_row_to_bgra32_avx2(std::uint32_t *dst, std::uint16_t const *src, int width)
{
    // Luma is interleaved with the constant 1 below, so a single madd gives 298 * (y - 16) + 1 *
    // 128, with the rounding term already in it.
    __m256i const luma_k = _mm256_set1_epi32(298 | 128 << 16);
    __m256i const red_k = _mm256_set1_epi32(0 | 409 << 16);
    // 0xff9c is -100 as a signed 16-bit half. Written as plain -100 its sign bits would fill the
    // upper half and wipe out the -208.
    __m256i const green_k = _mm256_set1_epi32(0xff9c | -208 * 65536);
    __m256i const blue_k = _mm256_set1_epi32(516);
    __m256i const low_bytes = _mm256_set1_epi16(0xff);
    __m256i const sixteen = _mm256_set1_epi16(16);
    __m256i const mid = _mm256_set1_epi16(128);
    __m256i const one = _mm256_set1_epi16(1);
    __m256i const alpha = _mm256_set1_epi16(255);
    int x = 0;
    for (; x + 16 <= width; x += 16)
    {
        __m256i const words = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(src + x));
        // A source word has luma in its high byte and chroma in its low byte, Cb in even words and
        // Cr in odd ones.
        __m256i const luma = _mm256_sub_epi16(_mm256_srli_epi16(words, 8), sixteen);
        __m256i const chroma = _mm256_sub_epi16(_mm256_and_si256(words, low_bytes), mid);
        __m256i const luma_lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(luma, one), luma_k);
        __m256i const luma_hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(luma, one), luma_k);
        // In each lane the low eight bytes are now blue and the high eight green. The unsigned
        // saturation here does the work of clamp_byte.
        __m256i const blue_green = _mm256_packus_epi16(yuy16_channel_avx2(chroma, luma_lo, luma_hi, blue_k),
                                                       yuy16_channel_avx2(chroma, luma_lo, luma_hi, green_k));
        __m256i const red_alpha = _mm256_packus_epi16(yuy16_channel_avx2(chroma, luma_lo, luma_hi, red_k), alpha);
        // Shifting by 8 bytes brings green down beside blue, giving b, g, b, g; merged with r, a
        // pairs this makes b, g, r, a in memory, which reads as 0xAARRGGBB on this little-endian
        // CPU.
        __m256i const bg = _mm256_unpacklo_epi8(blue_green, _mm256_srli_si256(blue_green, 8));
        __m256i const ra = _mm256_unpacklo_epi8(red_alpha, _mm256_srli_si256(red_alpha, 8));
        __m256i const first = _mm256_unpacklo_epi16(bg, ra), second = _mm256_unpackhi_epi16(bg, ra);
        // The unpacks work within lanes, so first holds pixels 0-3 and 8-11 and second holds 4-7
        // and 12-15. Selector 0x20 joins the low lanes into pixels 0-7, and 0x31 the high lanes
        // into 8-15.
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + x), _mm256_permute2x128_si256(first, second, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + x + 8), _mm256_permute2x128_si256(first, second, 0x31));
    }
    return x;
}

// Asked once at start-up; running the AVX2 row on a CPU without it would stop the program with an
// illegal instruction.
bool const has_avx2 = __builtin_cpu_supports("avx2");
#endif

} // namespace

// Refuses a leading slash and any path part that is exactly "..". So "a/../b" fails, while
// "a..b/c" and the empty name pass. It looks at the text alone and doesn't consult the file
// system.
bool bgfx_util::is_relative_name(std::string const &name)
{
    if (!name.empty() && name.front() == '/')
        return false;
    std::size_t start = 0;
    while (start <= name.size())
    {
        // For the last part find returns npos, which min turns into the end of the name.
        std::size_t const end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// Scales by mul / div and rounds up, so a half-filled last texel still counts: 321 pixels with div
// 2 give (321 + 1) / 2 = 161. A div of 0 or less counts as 1 and a negative mul as 0. The result
// stops at 65535, as the 16-bit cast would otherwise wrap.
std::uint16_t bgfx_util::texture_width(std::uint32_t rowpixels, int width_mul_factor, int width_div_factor)
{
    if (width_div_factor <= 0)
        width_div_factor = 1;
    std::uint64_t const width = (std::uint64_t(rowpixels) * std::uint64_t(std::max(width_mul_factor, 0)) +
                                 std::uint64_t(width_div_factor) - 1) /
                                std::uint64_t(width_div_factor);
    return std::uint16_t(std::min<std::uint64_t>(width, 0xffff));
}

// Returns null for negative sizes, missing pixels or a format outside the switch, and then leaves
// the output arguments untouched. The palette is not applied here. The two factors tell the caller
// how texels relate to pixels: 320 pixels of format 16 become 640 one-byte texels, and 320 of
// format 64 become 160 four-byte ones.
bgfx::Memory const *bgfx_util::zelk_texture_data_to_bgfx_texture_data(bgfx::TextureFormat::Enum &dst_format,
                                                                      std::uint32_t src_format, int width, int height,
                                                                      rgb_t const *, void const *base,
                                                                      std::uint16_t &out_pitch, int &width_div_factor,
                                                                      int &width_mul_factor)
{
    if (width < 0 || height < 0 || (!base && width && height))
        return nullptr;
    bgfx::TextureFormat::Enum format;
    int div = 1, mul = 1;
    std::uint32_t source_bpp;
    switch (src_format)
    {
    case 16:
        format = bgfx::TextureFormat::R8;
        mul = 2;
        source_bpp = 2;
        break;
    case 32:
    case 48:
        format = bgfx::TextureFormat::BGRA8;
        source_bpp = 4;
        break;
    case 64:
        format = bgfx::TextureFormat::BGRA8;
        div = 2;
        source_bpp = 2;
        break;
    default:
        return nullptr;
    }
    std::uint16_t const texels = texture_width(std::uint32_t(width), mul, div);
    bgfx::TextureInfo info;
    bgfx::calcTextureSize(info, texels, std::uint16_t(std::min(height, 0xffff)), 1, false, false, 1, format);
    std::size_t const source_row = std::size_t(width) * source_bpp;
    std::size_t const texture_row = std::size_t(info.storageSize) / std::max<std::size_t>(info.height, 1);
    bgfx::Memory const *memory;
    // Equal row lengths allow one copy of the whole block. An odd format 64 row differs: 321
    // pixels are 642 bytes, but 161 texels need 644.
    if (texture_row == source_row)
        memory = bgfx::copy(base, info.storageSize);
    else
    {
        // An odd yuy16 row: each row gets the missing half word of its last pair.
        memory = bgfx::alloc(info.storageSize);
        auto const *source = static_cast<std::uint8_t const *>(base);
        for (int y = 0; y < info.height; ++y)
        {
            std::uint8_t *const row = memory->data + std::size_t(y) * texture_row;
            // The shorter length counts, since a row cut at 65535 texels is smaller than its
            // source.
            std::memcpy(row, source + std::size_t(y) * source_row, std::min(source_row, texture_row));
            for (std::size_t at = source_row; at + 1 < texture_row; at += 2)
                std::memcpy(row + at, &YUY_PAD, 2);
        }
    }
    dst_format = format;
    out_pitch = std::uint16_t(std::min<std::size_t>(texture_row, 0xffff));
    width_div_factor = div;
    width_mul_factor = mul;
    return memory;
}

// Source rows are rowpixels apart and output rows width apart, so the pixels lie packed from the
// start of the block. Negative sizes count as 0, and a rowpixels below width is raised to width.
bgfx::Memory const *bgfx_util::zelk_texture_data_to_bgra32(std::uint32_t src_format, int width, int height,
                                                           int rowpixels, rgb_t const *palette, void const *base,
                                                           std::uint32_t palette_length)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    rowpixels = std::max(rowpixels, width);
    std::size_t const size = std::size_t(height) * std::size_t(rowpixels) * 4;
    bgfx::Memory const *const memory = bgfx::alloc(std::uint32_t(std::min<std::size_t>(size, 0xffffffffu)));
    // Without source pixels, or when the size doesn't fit in 32 bits, the block goes back without
    // being filled.
    if (!base || std::size_t(memory->size) < size)
        return memory;
    auto *const out = reinterpret_cast<std::uint32_t *>(memory->data);
    // Called only where palette is not null. An index past the palette gives opaque black instead
    // of a read beyond its end.
    auto const entry = [palette, palette_length](std::uint32_t index) -> std::uint32_t
    { return index < palette_length ? std::uint32_t(palette[index]) : 0xff000000u; };
    std::uint16_t luma_table[256];
    std::vector<std::uint16_t> luma_row;
    for (int y = 0; y < height; ++y)
    {
        std::uint32_t *const dst = out + std::size_t(y) * width;
        switch (src_format)
        {
        case 16:
        {
            auto const *src = static_cast<std::uint16_t const *>(base) + std::size_t(y) * rowpixels;
            for (int x = 0; x < width; ++x)
                dst[x] = palette ? (entry(src[x]) | 0xff000000u)
                                 : 0xff000000u | (src[x] & 0xffu) * 0x010101u; // no palette: grey
            break;
        }
        case 32:
        case 48:
        {
            auto const *src = static_cast<std::uint32_t const *>(base) + std::size_t(y) * rowpixels;
            for (int x = 0; x < width; ++x)
            {
                std::uint32_t const pixel = src[x];
                if (!palette)
                    dst[x] = src_format == 32 ? pixel | 0xff000000u : pixel;
                else
                {
                    // The palette is three tables in a row, for bits 16-23, 8-15 and 0-7: pixel
                    // 0x00102030 reads entries 16, 288 and 560. The results are ORed, so bits an
                    // entry sets outside its own channel would mix into the others.
                    std::uint32_t const v =
                        entry((pixel >> 16) & 0xff) | entry(256 + ((pixel >> 8) & 0xff)) | entry(512 + (pixel & 0xff));
                    // Format 32 is made opaque, while format 48 keeps the pixel's own alpha, put
                    // in before the swap because that leaves the top byte alone.
                    dst[x] = src_format == 32 ? swap_red_blue(v) | 0xff000000u
                                              : swap_red_blue((v & 0x00ffffffu) | (pixel & 0xff000000u));
                }
            }
            break;
        }
        case 64:
        {
            auto const *src = static_cast<std::uint16_t const *>(base) + std::size_t(y) * rowpixels;
            if (palette)
            {
                // Luma through the palette first, chroma as it is.
                if (luma_row.empty())
                {
                    // The table is built with the first row and reused for the others. An entry's
                    // lowest byte becomes the new luma: if entry 0x20 is 0xff404040, the word
                    // 0x2080 turns into 0x4080.
                    for (std::uint32_t i = 0; i < 256; ++i)
                        luma_table[i] = std::uint16_t((entry(i) & 0xff) << 8);
                    luma_row.resize(std::size_t(width));
                }
                for (int x = 0; x < width; ++x)
                    luma_row[std::size_t(x)] = std::uint16_t(luma_table[src[x] >> 8] | (src[x] & 0xff));
                src = luma_row.data();
            }
            yuy16_row_to_bgra32(dst, src, width);
            break;
        }
        default:
            // An unknown format ends the work at the first row, with nothing written.
            return memory;
        }
    }
    return memory;
}

// The reference for the vector versions. Both pixels of a pair share Cb from the first word and Cr
// from the second: 0x1080, 0xeb80 has chroma 128, 128 and lumas 16 and 235, giving black and
// white.
void bgfx_util::yuy16_row_to_bgra32_scalar(std::uint32_t *dst, std::uint16_t const *src, int width)
{
    int x = 0;
    for (; x + 1 < width; x += 2)
    {
        int const cb = src[x] & 0xff, cr = src[x + 1] & 0xff;
        dst[x] = yuv_to_argb(src[x] >> 8, cb, cr);
        dst[x + 1] = yuv_to_argb(src[x + 1] >> 8, cb, cr);
    }
    // The last, unpaired pixel of an odd row: its own word, neutral Cr.
    if (x < width)
        dst[x] = yuv_to_argb(src[x] >> 8, src[x] & 0xff, 128);
}

// Each stage takes up where the last one stopped: with AVX2, a width of 29 is done as 16, 8 and 5
// pixels. The vector steps are even, so no Cb, Cr pair is ever split between stages. With widest
// false the AVX2 stage is left out, and the pixels come out the same.
void bgfx_util::yuy16_row_to_bgra32(std::uint32_t *dst, std::uint16_t const *src, int width, bool widest)
{
#if defined(__x86_64__)
    int x = widest && has_avx2 ? yuy16_row_to_bgra32_avx2(dst, src, width) : 0;
    // Eight pixels (four pairs) at a time in 32-bit sums, the same arithmetic as the scalar
    // loop: each sum is shifted arithmetically, saturated to 16 bits and then to 0..255.
    __m128i const luma_k = _mm_set1_epi32(298 | 128 << 16);        // 298 * (y - 16) + 128
    __m128i const red_k = _mm_set1_epi32(0 | 409 << 16);           // 409 * (cr - 128)
    __m128i const green_k = _mm_set1_epi32(0xff9c | -208 * 65536); // -100 * (cb - 128) - 208 * (cr - 128)
    __m128i const blue_k = _mm_set1_epi32(516);                    // 516 * (cb - 128)
    __m128i const low_bytes = _mm_set1_epi16(0xff);
    __m128i const sixteen = _mm_set1_epi16(16);
    __m128i const mid = _mm_set1_epi16(128);
    __m128i const one = _mm_set1_epi16(1);
    __m128i const alpha = _mm_set1_epi16(255);
    for (; x + 8 <= width; x += 8)
    {
        __m128i const words = _mm_loadu_si128(reinterpret_cast<__m128i const *>(src + x));
        __m128i const luma = _mm_sub_epi16(_mm_srli_epi16(words, 8), sixteen);
        __m128i const chroma = _mm_sub_epi16(_mm_and_si128(words, low_bytes), mid);
        __m128i const luma_lo = _mm_madd_epi16(_mm_unpacklo_epi16(luma, one), luma_k);
        __m128i const luma_hi = _mm_madd_epi16(_mm_unpackhi_epi16(luma, one), luma_k);
        auto const channel = [&](__m128i factors)
        {
            // One sum a pair, shared by both of its pixels.
            __m128i const pairs = _mm_madd_epi16(chroma, factors);
            __m128i const lo = _mm_srai_epi32(_mm_add_epi32(luma_lo, _mm_unpacklo_epi32(pairs, pairs)), 8);
            __m128i const hi = _mm_srai_epi32(_mm_add_epi32(luma_hi, _mm_unpackhi_epi32(pairs, pairs)), 8);
            return _mm_packs_epi32(lo, hi);
        };
        __m128i const blue_green = _mm_packus_epi16(channel(blue_k), channel(green_k));
        __m128i const red_alpha = _mm_packus_epi16(channel(red_k), alpha);
        __m128i const bg = _mm_unpacklo_epi8(blue_green, _mm_srli_si128(blue_green, 8));
        __m128i const ra = _mm_unpacklo_epi8(red_alpha, _mm_srli_si128(red_alpha, 8));
        // With a single lane the halves are already in order, pixels 0-3 and then 4-7, so no
        // permute is needed.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x), _mm_unpacklo_epi16(bg, ra));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x + 4), _mm_unpackhi_epi16(bg, ra));
    }
    yuy16_row_to_bgra32_scalar(dst + x, src + x, width - x);
#else
    (void)widest;
    yuy16_row_to_bgra32_scalar(dst, src, width);
#endif
}

// Modes other than 1, 2 and 3 give 0, which adds no blend bits to the state.
std::uint64_t bgfx_util::get_blend_state(std::uint32_t blend)
{
    switch (blend)
    {
    case 1:
        return 0x6565000;
    case 2:
        return 0x1719000;
    case 3:
        return 0x2525000;
    default:
        return 0;
    }
}

// The buffer is one byte longer than the file and ends in a zero, so text can be used as a C
// string: a 3-byte file gives 4 bytes. Callers that need the file's length must subtract one. When
// false is returned, data is as it was.
bool bgfx_util::read_file(std::string const &path, std::vector<char> &data)
{
    bx::FileReader reader;
    if (!reader.open(path))
        return false;
    std::int64_t const size = reader.seek(0, bx::Whence::End);
    reader.seek(0, bx::Whence::Begin);
    // The bound keeps both the size and the size plus one within 32 signed bits, so the cast for
    // read loses nothing.
    if (size < 0 || size >= 0x7fffffff)
        return false;
    data.assign(std::size_t(size) + 1, '\0');
    reader.read(data.data(), std::int32_t(size));
    return true;
}
