// The drawing library's whole-bitmap operations against plain row copies of the same bytes.
// The copies with targets: the opaque 320 x 240 copy and the CV1000 screen update (one
// scrolled copy of the 8192 x 4096 frame buffer into the 320 x 240 clip of a 512 x 512 screen,
// split into four tiles). The others are reported beside the same row copy, without a target.
#include "bench/support/benchsupport.h"
#include "emu/drawgfx.h"

#include <cstring>
#include <vector>

namespace
{

constexpr s32 WIDTH = 320;
constexpr s32 HEIGHT = 240;

template <typename BitmapT> void fill_pattern(BitmapT &bitmap, bool half_transparent = false)
{
    for (s32 y = 0; y < bitmap.height(); ++y)
        for (s32 x = 0; x < bitmap.width(); ++x)
            *bitmap.pix(y, x) =
                half_transparent && ((x ^ y) & 1) ? 0 : typename BitmapT::pixel_t(0xff000000u | (y * 977 + x));
}

// 240 rows of 1,280 bytes, one memcpy each.
void BM_row_memcpy(benchmark::State &state)
{
    bitmap_rgb32 src(WIDTH, HEIGHT), dest(WIDTH, HEIGHT);
    fill_pattern(src);
    for (auto _ : state)
    {
        for (s32 y = 0; y < HEIGHT; ++y)
            std::memcpy(dest.pix(y), src.pix(y), WIDTH * sizeof(u32));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_row_memcpy);

void BM_copybitmap(benchmark::State &state)
{
    bitmap_rgb32 src(WIDTH, HEIGHT), dest(WIDTH, HEIGHT);
    fill_pattern(src);
    for (auto _ : state)
    {
        copybitmap(dest, src, 0, 0, 0, 0, dest.cliprect());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_copybitmap);

void BM_copybitmap_flipx(benchmark::State &state)
{
    bitmap_rgb32 src(WIDTH, HEIGHT), dest(WIDTH, HEIGHT);
    fill_pattern(src);
    for (auto _ : state)
    {
        copybitmap(dest, src, 1, 0, 0, 0, dest.cliprect());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_copybitmap_flipx);

void BM_copybitmap_trans_half(benchmark::State &state)
{
    bitmap_rgb32 src(WIDTH, HEIGHT), dest(WIDTH, HEIGHT);
    fill_pattern(src, true);
    for (auto _ : state)
    {
        copybitmap_trans(dest, src, 0, 0, 0, 0, dest.cliprect(), 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_copybitmap_trans_half);

void BM_prio_copybitmap(benchmark::State &state)
{
    bitmap_rgb32 src(WIDTH, HEIGHT), dest(WIDTH, HEIGHT);
    bitmap_ind8 pri(WIDTH, HEIGHT);
    fill_pattern(src);
    for (auto _ : state)
    {
        pri.fill(0);
        prio_copybitmap(dest, src, 0, 0, 0, 0, dest.cliprect(), pri, 0x0000fff0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_prio_copybitmap);

void BM_primask_copybitmap(benchmark::State &state)
{
    bitmap_rgb32 src(WIDTH, HEIGHT), dest(WIDTH, HEIGHT);
    bitmap_ind8 pri(WIDTH, HEIGHT);
    fill_pattern(src);
    for (auto _ : state)
    {
        primask_copybitmap(dest, src, 0, 0, 0, 0, dest.cliprect(), pri, 0x04, 0xf0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_primask_copybitmap);

void BM_copyrozbitmap_identity(benchmark::State &state)
{
    bitmap_rgb32 src(512, 256), dest(WIDTH, HEIGHT);
    fill_pattern(src);
    for (auto _ : state)
    {
        copyrozbitmap(dest, dest.cliprect(), src, 0, 0, 0x10000, 0, 0, 0x10000, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_copyrozbitmap_identity);

void BM_draw_scanline16_pens(benchmark::State &state)
{
    bitmap_rgb32 dest(WIDTH, HEIGHT);
    std::vector<u16> line(WIDTH);
    std::vector<pen_t> pens(65536);
    for (std::size_t i = 0; i < pens.size(); ++i)
        pens[i] = pen_t(0xff000000u | (i * 2654435761u >> 8));
    for (s32 x = 0; x < WIDTH; ++x)
        line[x] = u16(x * 213);
    for (auto _ : state)
    {
        for (s32 y = 0; y < HEIGHT; ++y)
            draw_scanline16(dest, 0, y, WIDTH, line.data(), pens.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_draw_scanline16_pens);

// The CV1000 screen update: 307,200 bytes of a frame buffer through four tiles.
void BM_copyscrollbitmap_cv1000(benchmark::State &state)
{
    bitmap_rgb32 frame(8192, 4096), screen(512, 512);
    for (s32 y = 0; y < 4096; y += 64)
        std::memset(frame.pix(y), y, 8192 * sizeof(u32));
    rectangle const clip(0, 319, 0, 239);
    // the picture's origin inside the clip: both tile seams cross it
    s32 const rowscroll = 8192 - 8000 + 100, colscroll = 4096 - 4000 + 100;
    s32 const row = rowscroll - 8192, col = colscroll - 4096;
    for (auto _ : state)
    {
        copyscrollbitmap(screen, frame, 1, &row, 1, &col, clip);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_copyscrollbitmap_cv1000);

// The same bytes as row copies from the same frame buffer rows.
void BM_cv1000_row_memcpy(benchmark::State &state)
{
    bitmap_rgb32 frame(8192, 4096), screen(512, 512);
    for (s32 y = 0; y < 4096; y += 64)
        std::memset(frame.pix(y), y, 8192 * sizeof(u32));
    for (auto _ : state)
    {
        for (s32 y = 0; y < 240; ++y)
            std::memcpy(screen.pix(y), frame.pix((y + 3900) % 4096, 7800), 320 * sizeof(u32));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_cv1000_row_memcpy);

} // namespace

ZELK_BENCH_RATIO("BM_copybitmap", "BM_row_memcpy", 1.2);
ZELK_BENCH_RATIO("BM_copyscrollbitmap_cv1000", "BM_cv1000_row_memcpy", 1.5);
