// Fills of a 320 x 240 clip inside bitmaps with slop, and a palette's global brightness over
// 65,536 entries with one client, each against the plain loop over the same data.
#include "bench/support/benchsupport.h"
#include "lib/util/bitmap.h"
#include "lib/util/palette.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

constexpr s32 WIDTH = 320;
constexpr s32 HEIGHT = 240;
// With slop a row in memory is longer than the visible part, so the references work row by row and
// touch WIDTH pixels in each.
constexpr s32 SLOP = 16;

void BM_fill_ind8(benchmark::State &state)
{
    bitmap_ind8 bitmap(WIDTH, HEIGHT, SLOP, SLOP);
    u8 value = 0;
    for (auto _ : state)
    {
        // The value changes on each pass, so a fill does not merely rewrite what is there; as a u8
        // it wraps from 255 to 0.
        bitmap.fill(++value);
        // Makes the compiler treat the pixels as read, so the fill cannot be dropped as a dead
        // store.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_fill_ind8);

void BM_memset_rows(benchmark::State &state)
{
    bitmap_ind8 bitmap(WIDTH, HEIGHT, SLOP, SLOP);
    u8 value = 0;
    for (auto _ : state)
    {
        ++value;
        // memset fits because an ind8 pixel is one byte; the 32-bit reference needs fill_n, as
        // memset can only repeat a single byte.
        for (s32 y = 0; y < HEIGHT; ++y)
            std::memset(bitmap.pix(y), value, WIDTH);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memset_rows);

void BM_fill_rgb32(benchmark::State &state)
{
    bitmap_rgb32 bitmap(WIDTH, HEIGHT, SLOP, SLOP);
    u32 value = 0;
    for (auto _ : state)
    {
        bitmap.fill(++value);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_fill_rgb32);

void BM_fill_n_rows(benchmark::State &state)
{
    bitmap_rgb32 bitmap(WIDTH, HEIGHT, SLOP, SLOP);
    u32 value = 0;
    for (auto _ : state)
    {
        ++value;
        for (s32 y = 0; y < HEIGHT; ++y)
            std::fill_n(bitmap.pix(y), WIDTH, value);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_fill_n_rows);

// Alternating brightness, so every call recomputes all 65,536 entries.
void BM_set_brightness(benchmark::State &state)
{
    palette_t *const palette = palette_t::alloc(65536, 1);
    // Red and green together spell out the index, so no two entries have the same colour.
    for (u32 i = 0; i < 65536; ++i)
        palette->entry_set_color(i, rgb_t(u8(i), u8(i >> 8), u8(i * 7)));
    {
        // The inner scope ends the client's life before the palette it refers to is given up by
        // deref.
        palette_client client(*palette);
        bool bright = false;
        u32 lo, hi;
        for (auto _ : state)
        {
            palette->set_brightness((bright = !bright) ? 0.75f : 1.0f);
            // Fetching the client's dirty list is part of the measured work, as the plain loop has
            // no such step.
            benchmark::DoNotOptimize(client.dirty_list(lo, hi));
        }
    }
    palette->deref();
}
BENCHMARK(BM_set_brightness);

// The same single-precision arithmetic into a plain array: three contrasts multiplied per entry,
// a multiply and an add per component, limited.
void BM_plain_brightness(benchmark::State &state)
{
    std::vector<u32> raw(65536), adjusted(65536);
    std::vector<float> entry_contrast(65536, 1.0f);
    float group_contrast = 1.0f, global_contrast = 1.0f;
    // Hides from the compiler that both contrasts are 1, so the multiplications stay in the loop.
    benchmark::DoNotOptimize(group_contrast);
    benchmark::DoNotOptimize(global_contrast);
    for (u32 i = 0; i < 65536; ++i)
        raw[i] = rgb_t(u8(i), u8(i >> 8), u8(i * 7));
    bool bright = false;
    // The negated test sends NaN to 0 along with zero and negatives. The range is checked before
    // the cast because converting a float that does not fit is undefined; values between are
    // truncated, 254.9 to 254.
    auto const limit = [](float v) -> u32 { return !(v > 0.0f) ? 0 : v >= 255.0f ? 255 : u32(v); };
    for (auto _ : state)
    {
        // A brightness of 0.75 gives (0.75 - 1) x 256 = -64 and 1.0 gives 0, so a component of 100
        // becomes 36 and one of 50 is limited to 0.
        float const offset = (((bright = !bright) ? 0.75f : 1.0f) - 1.0f) * 256.0f;
        for (u32 i = 0; i < 65536; ++i)
        {
            float const contrast = group_contrast * entry_contrast[i] * global_contrast;
            u32 const c = raw[i];
            // The top byte passes through unchanged. limit returns at most 255, so the shifted
            // components cannot spill into each other.
            adjusted[i] = (c & 0xff000000u) | limit(float((c >> 16) & 0xff) * contrast + offset) << 16 |
                          limit(float((c >> 8) & 0xff) * contrast + offset) << 8 |
                          limit(float(c & 0xff) * contrast + offset);
        }
        benchmark::DoNotOptimize(adjusted.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_plain_brightness);

} // namespace

ZELK_BENCH_RATIO("BM_fill_ind8", "BM_memset_rows", 1.1);
ZELK_BENCH_RATIO("BM_fill_rgb32", "BM_fill_n_rows", 1.1);
ZELK_BENCH_RATIO("BM_set_brightness", "BM_plain_brightness", 3.0);
