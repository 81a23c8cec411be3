// Tile drawing of graphics elements. With a target: 300 opaque 16 x 16 tiles covering a
// 320 x 240 indexed bitmap, against row copies of the same 300 x 16 rows of 32 bytes. Reported
// beside the opaque case without a target: half-transparent transpen, zoom_transpen at 1.5,
// prio_transpen and alpha; and decoding 4,096 8 x 8 tiles of 4 bits.
#include "bench/support/benchsupport.h"
#include "emu/dipalette.h"
#include "emu/drawgfx.h"
#include "emu/machine.h"

#include "tests/support/periphdevices.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace zelk::test;

namespace
{

// 20 x 16 is 320 and 15 x 16 is 240, so the 300 tiles cover the screen exactly. Changing one of
// these means changing the bitmap sizes below.
constexpr int TILES_X = 20, TILES_Y = 15, TILE = 16;

// 64 raw 16 x 16 tiles of 16-pen pixels; every other pixel pen 0 when half transparent.
struct tile_set
{
    // Declared before the element, so it is built first and destroyed last. The element is given a
    // pointer into it, so the vector must not be resized afterwards.
    std::vector<u8> pixels;
    gfx_element element;

    tile_set(device_palette_interface *palette, bool half_transparent)
        : pixels(64 * TILE * TILE), element(palette, layout(), nullptr, 0, 16, 0)
    {
        // Opaque tiles cycle through pens 1 to 15 and never contain pen 0: i = 14 gives 15 and i =
        // 15 gives 1 again. In half-transparent tiles every odd pixel is 0, which makes alternate
        // columns transparent because the tile width is even.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = half_transparent && (i & 1) ? 0 : u8(1 + i % 15);
        // The two strides are in bits, at a byte a pixel: 128 from line to line and 2,048 from
        // tile to tile. This call also sets the real count of 64 tiles.
        element.set_raw_layout(pixels.data(), TILE, TILE, 64, TILE * 8, TILE * TILE * 8);
    }

    // A starting layout only, with no source data behind it; set_raw_layout then supplies the
    // pixels. Four planes give the 16 pens. It is static because the member initializer calls it
    // before the object is complete.
    static gfx_layout layout()
    {
        gfx_layout l{};
        l.tile_width = l.tile_height = TILE;
        l.tile_count = 1;
        l.plane_count = 4;
        return l;
    }
};

// A started palette, for the modes that read colours.
struct palette_rig
{
    rig_configuration rig{[](machine_config &config, rig_state &) {
        dynamic_cast<test_palette_device &>(*config.device_add("pal", TEST_PALETTE, 0)).set_entries(4096);
    }};
    test_machine machine{driver_rigplain};
    palette_rig()
    {
        // Two separate passes: every device finishes its step before the map before any device
        // begins the one after it, and both come before the devices start.
        for (device_t &device : device_enumerator(machine.machine().root_device()))
            device.resolve_pre_map();
        for (device_t &device : device_enumerator(machine.machine().root_device()))
            device.resolve_post_map();
        machine.start_all_devices();
    }
    device_palette_interface &palette() { return machine.device<test_palette_device>("pal"); }
};

// Built on first use and shared by the two cases that need colours. They call it during setup, so
// starting the machine is not timed.
palette_rig &rig()
{
    static palette_rig r;
    return r;
}

// Calls draw once for each tile position, with codes 0 to 299 row by row. The callback is a
// template parameter, so it can be inlined and adds no indirect call to either side of a
// comparison.
template <typename Draw> void draw_screen(benchmark::State &state, Draw &&draw)
{
    for (auto _ : state)
    {
        for (int ty = 0; ty < TILES_Y; ++ty)
            for (int tx = 0; tx < TILES_X; ++tx)
                draw(u32(ty * TILES_X + tx), tx * TILE, ty * TILE);
        benchmark::ClobberMemory();
    }
}

void BM_tile_row_memcpy(benchmark::State &state)
{
    std::vector<u16> src(64 * TILE * TILE, 7);
    bitmap_ind16 dest(320, 240);
    draw_screen(state,
                [&](u32 code, s32 x, s32 y)
                {
                    // Only 64 tiles exist, so the codes wrap: 299 uses tile 43. Like the elements'
                    // data, the source is therefore reused rather than read straight through.
                    u16 const *tile = src.data() + (code % 64) * TILE * TILE;
                    for (int r = 0; r < TILE; ++r)
                        std::memcpy(dest.pix(y + r, x), tile + r * TILE, TILE * sizeof(u16));
                });
}
BENCHMARK(BM_tile_row_memcpy);

void BM_opaque(benchmark::State &state)
{
    tile_set tiles(nullptr, false);
    bitmap_ind16 dest(320, 240);
    rectangle const clip = dest.cliprect();
    draw_screen(state, [&](u32 code, s32 x, s32 y) { tiles.element.opaque(dest, clip, code, 1, 0, 0, x, y); });
}
BENCHMARK(BM_opaque);

void BM_transpen_half(benchmark::State &state)
{
    tile_set tiles(nullptr, true);
    bitmap_ind16 dest(320, 240);
    rectangle const clip = dest.cliprect();
    draw_screen(state, [&](u32 code, s32 x, s32 y) { tiles.element.transpen(dest, clip, code, 1, 0, 0, x, y, 0); });
}
BENCHMARK(BM_transpen_half);

void BM_zoom_transpen_1_5(benchmark::State &state)
{
    tile_set tiles(nullptr, true);
    // Larger than the clip, which still limits drawing to 320 x 240.
    bitmap_ind16 dest(512, 384);
    rectangle const clip(0, 319, 0, 239);
    // 0x18000 is 1.5 in 16.16 fixed point, so a tile covers 24 x 24 pixels while the positions
    // stay 16 apart. Neighbours overlap by 8, and the last column, from 304 to 327, is cut at 319.
    draw_screen(state, [&](u32 code, s32 x, s32 y)
                { tiles.element.zoom_transpen(dest, clip, code, 1, 0, 0, x, y, 0x18000, 0x18000, 0); });
}
BENCHMARK(BM_zoom_transpen_1_5);

void BM_prio_transpen(benchmark::State &state)
{
    tile_set tiles(nullptr, true);
    bitmap_ind16 dest(320, 240);
    bitmap_ind8 pri(320, 240);
    pri.fill(1);
    rectangle const clip = dest.cliprect();
    draw_screen(state, [&](u32 code, s32 x, s32 y)
                { tiles.element.prio_transpen(dest, clip, code, 1, 0, 0, x, y, pri, 0x4, 0); });
}
BENCHMARK(BM_prio_transpen);

void BM_opaque_rgb32(benchmark::State &state)
{
    // The destination holds colours instead of indices, so the element needs a palette here,
    // unlike the indexed cases that pass null.
    tile_set tiles(&rig().palette(), false);
    bitmap_rgb32 dest(320, 240);
    rectangle const clip = dest.cliprect();
    draw_screen(state, [&](u32 code, s32 x, s32 y) { tiles.element.opaque(dest, clip, code, 1, 0, 0, x, y); });
}
BENCHMARK(BM_opaque_rgb32);

void BM_alpha(benchmark::State &state)
{
    tile_set tiles(&rig().palette(), false);
    bitmap_rgb32 dest(320, 240);
    rectangle const clip = dest.cliprect();
    // Pen 0 is the transparent one, but these tiles have none, so every pixel is blended, at 128
    // of 255 or about half.
    draw_screen(state, [&](u32 code, s32 x, s32 y) { tiles.element.alpha(dest, clip, code, 1, 0, 0, x, y, 0, 128); });
}
BENCHMARK(BM_alpha);

// 4,096 planar 8 x 8 tiles of 4 bits, each marked again and decoded.
void BM_decode_4096(benchmark::State &state)
{
    gfx_layout l{};
    l.tile_width = l.tile_height = 8;
    l.tile_count = 4096;
    l.plane_count = 4;
    // The planes are the four neighbouring bits of one pixel.
    for (int p = 0; p < 4; ++p)
        l.plane_bits[p] = p;
    for (int i = 0; i < 8; ++i)
    {
        // Pixels are 4 bits apart and rows 32 bits, or 4 bytes. Column 3 of row 2 starts at bit 12
        // + 64 = 76, in byte 9 of the tile.
        l.column_bits[i] = i * 4;
        l.row_bits[i] = i * 32;
    }
    // 8 rows of 32 bits make 32 bytes a tile, which is where the size of the source below comes
    // from.
    l.tile_bits = 256;
    std::vector<u8> source(4096 * 32);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = u8(i * 37);
    gfx_element g(nullptr, l, source.data(), 0, 1, 0);
    for (auto _ : state)
    {
        // Setting the same source again marks the tiles for decoding. Without it, iterations after
        // the first would only fetch pixels already decoded.
        g.set_source(source.data());
        for (u32 code = 0; code < 4096; ++code)
            benchmark::DoNotOptimize(g.pixel_data(code));
    }
}
BENCHMARK(BM_decode_4096);

} // namespace

ZELK_BENCH_RATIO("BM_opaque", "BM_tile_row_memcpy", 2.0);
// The 0 means no target: the ratio is only reported.
ZELK_BENCH_RATIO("BM_transpen_half", "BM_opaque", 0);
ZELK_BENCH_RATIO("BM_zoom_transpen_1_5", "BM_opaque", 0);
ZELK_BENCH_RATIO("BM_prio_transpen", "BM_opaque", 0);
// Measured against the rgb32 opaque case, which has the same bitmap format and palette, so the
// difference is the blending.
ZELK_BENCH_RATIO("BM_alpha", "BM_opaque_rgb32", 0);
