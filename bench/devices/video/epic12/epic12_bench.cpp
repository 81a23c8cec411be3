// The draw members on 256 rows of 256 pixels against memcpy of the same rows; the emulation
// thread's pre-pass of a 1 MiB upload against memcpy of 1 MiB; and a frame's list, its pre-pass
// and worker time apart.
#include "devices/video/epic12/epic12.h"

#include "tests/devices/video/epic12/epic12_rig.h"

#include "bench/support/benchsupport.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{

using zelk::test::EPIC12_RAM;
using zelk::test::epic12_rig;
using zelk::test::list_builder;

// The draw cases work inside one shared frame buffer and call the blitter's draw functions
// directly, so neither a command list nor the worker thread is involved. The upload and frame
// cases instead build a list in the rig's RAM, point the device at it and start it with the
// execute register. That write returns once the list is queued, and sync() then waits for the
// worker to finish it. Each list must be complete before the next execute write, or the wait for
// it would be counted as part of the pre-pass.
constexpr int ROWS = 256;
constexpr int COLS = 256;
// Source and destination are 1024 apart both ways, so the 256 x 256 blocks cannot overlap, as
// memcpy requires, and drawing never alters the source pixels.
constexpr int SRC_X = 0, SRC_Y = 0, DST_X = 1024, DST_Y = 1024;

// One frame buffer for every draw case: random channels, every other pixel transparent.
bitmap_rgb32 &frame_buffer()
{
    static std::unique_ptr<bitmap_rgb32> const bitmap = []
    {
        auto b = std::make_unique<bitmap_rgb32>(epic12_device::FB_WIDTH, epic12_device::FB_HEIGHT);
        // A fixed seed gives the same pixels on every run, which keeps timings of the
        // pixel-dependent cases comparable.
        std::mt19937 rng(1);
        for (int y = 0; y < 2048; y++)
            for (int x = 0; x < 2048; x++)
                b->pix(y)[x] = (rng() & 0x00f8f8f8) | ((x & 1) ? 0x20000000 : 0);
        return b;
    }();
    return *bitmap;
}

void count(benchmark::State &state)
{
    // One iteration is 65,536 pixels or 262,144 bytes, the same for the reference and the draw
    // cases.
    state.SetItemsProcessed(state.iterations() * ROWS * COLS);
    state.SetBytesProcessed(state.iterations() * ROWS * COLS * 4);
}

void BM_Memcpy_Rows(benchmark::State &state)
{
    bitmap_rgb32 &fb = frame_buffer();
    for (auto _ : state)
    {
        for (int y = 0; y < ROWS; y++)
            std::memcpy(fb.pix(DST_Y + y, DST_X), fb.pix(SRC_Y + y, SRC_X), COLS * 4);
        benchmark::ClobberMemory();
    }
    count(state);
}
BENCHMARK(BM_Memcpy_Rows);

// The draw function is a template argument, so each case calls a function fixed at compile time
// and not through a run-time pointer.
template <epic12_device::blitfunction Member> void draw_case(benchmark::State &state)
{
    bitmap_rgb32 &fb = frame_buffer();
    rectangle const clip(0, epic12_device::FB_WIDTH - 1, 0, epic12_device::FB_HEIGHT - 1);
    epic12_device::clr_t const tint{40, 24, 36, 0};
    for (auto _ : state)
    {
        Member(&fb, &clip, fb.pix(0), SRC_X, SRC_Y, DST_X, DST_Y, COLS, ROWS, false, 20, 12, &tint);
        benchmark::ClobberMemory();
    }
    count(state);
}

void BM_Simple_Opaque(benchmark::State &s)
{
    draw_case<&epic12_device::draw_sprite_f0_ti0_tr0_simple>(s);
}
void BM_Simple_Flipped(benchmark::State &s)
{
    draw_case<&epic12_device::draw_sprite_f1_ti0_tr0_simple>(s);
}
void BM_Simple_Transparent(benchmark::State &s)
{
    draw_case<&epic12_device::draw_sprite_f0_ti0_tr1_simple>(s);
}
void BM_Plain_Tinted(benchmark::State &s)
{
    draw_case<&epic12_device::draw_sprite_f0_ti1_tr0_plain>(s);
}
void BM_Blend_Alpha(benchmark::State &s)
{
    draw_case<&epic12_device::draw_sprite_f0_ti0_tr0_s0_d4>(s);
}
void BM_Blend_Additive(benchmark::State &s)
{
    draw_case<&epic12_device::draw_sprite_f0_ti0_tr0_s3_d3>(s);
}
void BM_Blend_Heaviest(benchmark::State &s)
{
    draw_case<&epic12_device::draw_sprite_f1_ti1_tr1_s2_d1>(s);
}
BENCHMARK(BM_Simple_Opaque);
BENCHMARK(BM_Simple_Flipped);
BENCHMARK(BM_Simple_Transparent);
BENCHMARK(BM_Plain_Tinted);
BENCHMARK(BM_Blend_Alpha);
BENCHMARK(BM_Blend_Additive);
BENCHMARK(BM_Blend_Heaviest);

// The opaque copy is to run at half memcpy's rate or better; the others are reported only.
ZELK_BENCH_RATIO("BM_Simple_Opaque", "BM_Memcpy_Rows", 2.0);
// A limit of 0 reports the ratio without holding it to a target.
ZELK_BENCH_RATIO("BM_Simple_Flipped", "BM_Memcpy_Rows", 0);
ZELK_BENCH_RATIO("BM_Simple_Transparent", "BM_Memcpy_Rows", 0);
ZELK_BENCH_RATIO("BM_Plain_Tinted", "BM_Memcpy_Rows", 0);
ZELK_BENCH_RATIO("BM_Blend_Alpha", "BM_Memcpy_Rows", 0);
ZELK_BENCH_RATIO("BM_Blend_Additive", "BM_Memcpy_Rows", 0);
ZELK_BENCH_RATIO("BM_Blend_Heaviest", "BM_Memcpy_Rows", 0);

// Waits for the pending list the way the screen does.
void sync(epic12_device &blitter)
{
    // One pixel is enough, as the call is made for its wait and not for the picture; a full screen
    // would add copying to the time.
    bitmap_rgb32 screen(1, 1);
    blitter.draw_screen(screen, rectangle(0, 0, 0, 0));
}

constexpr std::size_t MIB = 1 << 20;

void BM_Memcpy_1MiB(benchmark::State &state)
{
    std::vector<u8> from(MIB, 1), to(MIB);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), MIB);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * MIB);
}
BENCHMARK(BM_Memcpy_1MiB);

// The execute write of a list holding one upload of 1 MiB of colour words: the pre-pass alone.
void BM_Prepass_Upload_1MiB(benchmark::State &state)
{
    epic12_rig rig;
    // 1024 x 512 colour words of 2 bytes are exactly 1 MiB.
    list_builder(rig.program(), EPIC12_RAM).fill(0, 0, 1024, 512, 0x8000).end();
    rig.reg_w(epic12_device::REG_GFX_ADDR, EPIC12_RAM);
    for (auto _ : state)
    {
        state.PauseTiming();
        // Lets the previous upload finish while the timer is stopped, so that the execute write
        // finds the blitter idle.
        sync(rig.blitter());
        state.ResumeTiming();
        rig.reg_w(epic12_device::REG_EXEC, 1);
    }
    // The last iteration leaves a list in flight, which has to complete before the rig goes away.
    sync(rig.blitter());
    state.SetBytesProcessed(state.iterations() * MIB);
}
BENCHMARK(BM_Prepass_Upload_1MiB)->Unit(benchmark::kMicrosecond);
ZELK_BENCH_RATIO("BM_Prepass_Upload_1MiB", "BM_Memcpy_1MiB", 0);

// A frame: one 320 x 240 upload and 300 blended 32 x 32 sprites, from the execute write until
// the list completes.
void BM_Frame_List(benchmark::State &state)
{
    epic12_rig rig;
    list_builder l(rig.program(), EPIC12_RAM);
    // The upload covers x 0 to 319 and y 1024 to 1263, and the random sources below stay inside
    // it: 287 + 31 = 318 and 1231 + 31 = 1262 are the furthest pixels read.
    l.fill(0, 1024, 320, 240, 0x8421).clip(1);
    std::mt19937 rng(3);
    for (int i = 0; i < 300; i++)
    {
        list_builder::draw_cmd d;
        // Two random modes from 0 to 6 go into bits 4 to 6 and bits 0 to 2, so 3 and 5 make
        // 0x0335. The frame thus mixes many of the blend functions.
        d.attr = u16(0x0300 | ((rng() % 7) << 4) | (rng() % 7));
        d.sa = u8(rng());
        d.da = u8(rng());
        d.src_x = u16(rng() % 288);
        d.src_y = u16(1024 + rng() % 208);
        d.dst_x = u16(rng() % 300);
        d.dst_y = u16(rng() % 220);
        d.w = d.h = 32;
        l.draw(d);
    }
    l.end();
    rig.reg_w(epic12_device::REG_GFX_ADDR, EPIC12_RAM);
    double prepass = 0, total = 0;
    for (auto _ : state)
    {
        auto const start = std::chrono::steady_clock::now();
        rig.reg_w(epic12_device::REG_EXEC, 1);
        auto const queued = std::chrono::steady_clock::now();
        sync(rig.blitter());
        auto const done = std::chrono::steady_clock::now();
        // The pre-pass ends when the execute write returns, and the total when sync() does. If
        // those come after 50 and 850 microseconds, the worker is credited with the 800 between
        // them.
        prepass += std::chrono::duration<double, std::micro>(queued - start).count();
        total += std::chrono::duration<double, std::micro>(done - start).count();
    }
    double const n = double(state.iterations());
    state.counters["prepass_us"] = prepass / n;
    state.counters["worker_us"] = (total - prepass) / n;
}
BENCHMARK(BM_Frame_List)->Unit(benchmark::kMicrosecond);

} // namespace
