// Tilemap drawing. With a target: a fully cached 512 x 512 map drawn opaque into a 320 x 240
// indexed bitmap with palette offset 0 and the no-op priority, against row copies of 240 rows
// of 640 bytes. Reported without a target: the same map scrolled by 37 x 11 pixels, drawn
// masked through a transparent pen, and drawn rotated by draw_roz.
#include "bench/support/benchsupport.h"
#include "emu/digfx.h"
#include "emu/machine.h"
#include "emu/tilemap.h"

#include "tests/support/periphdevices.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <cstring>
#include <vector>

using namespace zelk::test;

namespace
{

// The decoder gets an empty list: the tiles' pixels come from the rig's own array through the tile
// callback.
gfx_decode_entry const no_gfx[]{GFXDECODE_END};

// A started machine with a palette, a decoder and one 64 x 64 map of 8 x 8 tiles.
struct tilemap_rig
{
    // Members are built in this order and destroyed in reverse, so the pixels that the tile
    // callback points into outlive the machine.
    std::vector<u8> pixels = make_pixels();
    rig_configuration rig{
        [](machine_config &config, rig_state &)
        {
            dynamic_cast<test_palette_device &>(*config.device_add("pal", TEST_PALETTE, 0)).set_entries(4096);
            auto &gfx = dynamic_cast<gfxdecode_device &>(*config.device_add("gfx", GFXDECODE, 0));
            gfx.set_info(no_gfx);
            gfx.set_palette("pal");
        }};
    test_machine machine{driver_rigplain};
    tilemap_t *tmap = nullptr;

    tilemap_rig()
    {
        // Two passes: all devices finish resolve_pre_map before the first resolve_post_map, and
        // only then are they started and the tilemap made.
        for (device_t &device : device_enumerator(machine.machine().root_device()))
            device.resolve_pre_map();
        for (device_t &device : device_enumerator(machine.machine().root_device()))
            device.resolve_post_map();
        machine.start_all_devices();
        tmap = &machine.machine().tilemap().create(machine.device<gfxdecode_device>("gfx"),
                                                   tilemap_get_info_delegate(
                                                       machine.root(),
                                                       [this](tilemap_t &, tile_data &tile, u32 index)
                                                       {
                                                           // A tile is 64 bytes, one per pixel. Map index 17
                                                           // takes tile 1 at offset 64 and colour set 17 % 7 =
                                                           // 3, pen base 48. The highest pen is 96 + 15 = 111,
                                                           // well inside the 4096 palette entries.
                                                           tile.pixels = pixels.data() + (index % 16) * 64;
                                                           tile.pen_base = (index % 7) * 16;
                                                       },
                                                       "bench_info"),
                                                   MAPPER_ROWS, 8, 8, 64, 64);
    }

    static std::vector<u8> make_pixels()
    {
        std::vector<u8> p(16 * 64);
        // 7 and 16 share no factor, so each run of 16 pixels holds the values 0 to 15 once each:
        // 0, 7, 14, 5 and so on. Each 64-pixel tile therefore has four pixels of value 0, the ones
        // left out when pen 0 is transparent.
        for (std::size_t i = 0; i < p.size(); ++i)
            p[i] = u8((i * 7) % 16);
        return p;
    }
};

tilemap_rig &rig()
{
    static tilemap_rig r;
    return r;
}

void BM_tilemap_row_memcpy(benchmark::State &state)
{
    std::vector<u16> src(512 * 512, 3);
    bitmap_ind16 dest(320, 240);
    for (auto _ : state)
    {
        // Source rows are 512 pixels apart, as in the map, and 640 bytes are the 320 u16 pixels of
        // one bitmap row.
        for (int y = 0; y < 240; ++y)
            std::memcpy(dest.pix(y), src.data() + y * 512, 640);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_tilemap_row_memcpy);

template <typename Draw> void draw_loop(benchmark::State &state, Draw &&draw, u32 transparent_pen = 0x100)
{
    // The tilemap is shared, so pen and scroll are set anew for each benchmark; BM_draw_scrolled
    // leaves 37 and 11 behind. pixmap_update comes after the pen and before the loop, so that the
    // draws start from a filled cache.
    tilemap_t &tmap = *rig().tmap;
    tmap.set_transparent_pen(transparent_pen); // 0x100: wholly opaque
    tmap.set_scrollx(0, 0);
    tmap.set_scrolly(0, 0);
    tmap.pixmap_update();
    for (auto _ : state)
    {
        draw(tmap);
        benchmark::ClobberMemory();
    }
}

void BM_draw_opaque(benchmark::State &state)
{
    bitmap_ind16 dest(320, 240);
    bitmap_ind8 prio(320, 240);
    rectangle const clip = dest.cliprect();
    draw_loop(state, [&](tilemap_t &tmap) { tmap.draw(dest, prio, clip, clip, 0); });
}
BENCHMARK(BM_draw_opaque);

void BM_draw_scrolled(benchmark::State &state)
{
    bitmap_ind16 dest(320, 240);
    bitmap_ind8 prio(320, 240);
    rectangle const clip = dest.cliprect();
    // draw_loop zeroes the scroll before its loop, so it has to be set inside the callback. 37 and
    // 11 are not multiples of 8, so the screen's edges cut through tiles.
    draw_loop(state,
              [&](tilemap_t &tmap)
              {
                  tmap.set_scrollx(0, 37);
                  tmap.set_scrolly(0, 11);
                  tmap.draw(dest, prio, clip, clip, 0);
              });
}
BENCHMARK(BM_draw_scrolled);

void BM_draw_masked(benchmark::State &state)
{
    bitmap_ind16 dest(320, 240);
    bitmap_ind8 prio(320, 240);
    rectangle const clip = dest.cliprect();
    draw_loop(
        state, [&](tilemap_t &tmap) { tmap.draw(dest, prio, clip, clip, 0, 1, 0xff); }, 0);
}
BENCHMARK(BM_draw_masked);

void BM_draw_roz_rotated(benchmark::State &state)
{
    bitmap_ind16 dest(320, 240);
    bitmap_ind8 prio(320, 240);
    rectangle const clip = dest.cliprect();
    // The steps 0xf000, 0x2000, -0x2000, 0xf000 form a rotation with equal scaling on both axes;
    // the angle's tangent is 0x2000 / 0xf000, about 0.13, or 7.6 degrees.
    draw_loop(state, [&](tilemap_t &tmap)
              { tmap.draw_roz(dest, prio, clip, clip, 0x100000, 0x80000, 0xf000, 0x2000, -0x2000, 0xf000, true, 0); });
}
BENCHMARK(BM_draw_roz_rotated);

} // namespace

ZELK_BENCH_RATIO("BM_draw_opaque", "BM_tilemap_row_memcpy", 1.3);
// A target of 0 means the pair is reported and not judged.
ZELK_BENCH_RATIO("BM_draw_scrolled", "BM_draw_opaque", 0);
ZELK_BENCH_RATIO("BM_draw_masked", "BM_draw_opaque", 0);
ZELK_BENCH_RATIO("BM_draw_roz_rotated", "BM_draw_opaque", 0);
