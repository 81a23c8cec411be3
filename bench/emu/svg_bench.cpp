// SVG screens: render of an unchanged state into 640 x 480 (nothing lit, and 8 keys lit)
// against a memcpy of the bitmap, render of a changing state (blits of cached images) against
// one rasterisation, and rebuilding the cache for 64 keys (reported without a target).
#include "bench/support/benchsupport.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"
#include "emu/screensvg.h"
#include "tests/support/screensystems.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// 16 keys of overlapping circles over a background, 64 x 48 px.
std::string document()
{
    std::string text =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="48"><rect width="64" height="48" fill="#203040"/>)";
    // Keys k0 to k15 sit on a 4 x 4 grid 16 x 12 apart, less than the circles' diameter of 18, so
    // neighbours overlap; key 5 is centred at 20, 18. The fill is 100000 + k * 37111 in decimal,
    // at most 656665, so it keeps six digits and stays a valid hex colour.
    for (int k = 0; k < 16; ++k)
        text += "<circle id=\"k" + std::to_string(k) + "\" cx=\"" + std::to_string(4 + (k % 4) * 16) + "\" cy=\"" +
                std::to_string(6 + (k / 4) * 12) + "\" r=\"9\" fill=\"#" + std::to_string(100000 + k * 37111) +
                "\" fill-opacity=\"0.7\"/>";
    return text + "</svg>";
}

// 64 keys on an 8 x 8 grid of rounded squares, each touching its neighbours, 64 x 48 px.
std::string grid_document()
{
    std::string text =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="48"><rect width="64" height="48" fill="#203040"/>)";
    // Each rectangle is 9 x 7 on a pitch of 8 x 6, so it overlaps the next one by one unit. Key 9
    // starts at 8, 6, and the last fill, 673993, still has six digits.
    for (int k = 0; k < 64; ++k)
        text += "<rect id=\"g" + std::to_string(k) + "\" x=\"" + std::to_string((k % 8) * 8) + "\" y=\"" +
                std::to_string((k / 8) * 6) + "\" width=\"9\" height=\"7\" rx=\"2\" fill=\"#" +
                std::to_string(100000 + k * 9111) + "\" fill-opacity=\"0.8\"/>";
    return text + "</svg>";
}

struct svg_rig
{
    // The machine is declared before the renderer and so destroyed after it: the renderer is built
    // on this machine's screen and memory region.
    screen_machine rig{screen_system::RASTER384};
    std::unique_ptr<screen_device::svg_renderer> renderer;
    explicit svg_rig(std::string const &text = document())
    {
        memory_region &r = *rig.machine().memory().region_alloc("benchsvg", u32(text.size()), 1, endianness_t::little);
        std::memcpy(r.base(), text.data(), text.size());
        renderer = std::make_unique<screen_device::svg_renderer>(rig.screen(), r);
    }
};

// Built on the first call, which comes before the caller's timed loop. The benchmarks that use it
// share one renderer, so outputs set by one carry over to the next.
svg_rig &rig()
{
    static svg_rig r;
    return r;
}

void BM_svg_bitmap_memcpy(benchmark::State &state)
{
    bitmap_rgb32 src(640, 480), dest(640, 480);
    for (auto _ : state)
    {
        std::memcpy(dest.pix(0), src.pix(0), 640 * 480 * 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_svg_bitmap_memcpy);

void render_with(benchmark::State &state, int lit)
{
    auto &r = *rig().renderer;
    // All 16 keys are set, lit or not, because the shared renderer may still hold the outputs of
    // an earlier run.
    for (int k = 0; k < 16; ++k)
        r.output_change(("k" + std::to_string(k)).c_str(), k < lit ? 1 : 0);
    bitmap_rgb32 bitmap(640, 480);
    screen_device &screen = rig().rig.screen();
    for (auto _ : state)
    {
        r.render(screen, bitmap, bitmap.cliprect());
        benchmark::ClobberMemory();
    }
}
void BM_svg_render_dark(benchmark::State &state)
{
    render_with(state, 0);
}
BENCHMARK(BM_svg_render_dark);
void BM_svg_render_8_lit(benchmark::State &state)
{
    render_with(state, 8);
}
BENCHMARK(BM_svg_render_8_lit);

// A new state every frame.
void BM_svg_render_changing(benchmark::State &state)
{
    auto &r = *rig().renderer;
    bitmap_rgb32 bitmap(640, 480);
    screen_device &screen = rig().rig.screen();
    int k = 0;
    for (auto _ : state)
    {
        // Each frame lights one key and puts out the one before it; (k + 15) % 16 is k - 1, with 0
        // wrapping to 15. If k0 to k7 are still lit from an earlier run they go out one by one,
        // and from the ninth frame on a single key is lit.
        r.output_change(("k" + std::to_string(k)).c_str(), 1);
        r.output_change(("k" + std::to_string((k + 15) % 16)).c_str(), 0);
        k = (k + 1) % 16;
        r.render(screen, bitmap, bitmap.cliprect());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_svg_render_changing);

void BM_svg_rasterize(benchmark::State &state)
{
    auto image = util::svg_image::parse(document());
    std::vector<u8> rgba(640 * 480 * 4);
    util::svg_rasterizer const raster;
    for (auto _ : state)
    {
        // Scale 10 takes the 64 x 48 document to 640 x 480; the last argument is the row pitch,
        // 2560 bytes. Parsing stays outside the loop.
        raster.rasterize(*image, 10.0f, rgba.data(), 640, 480, 640 * 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_svg_rasterize);

void BM_svg_rebuild_cache_64_keys(benchmark::State &state)
{
    static svg_rig grid(grid_document());
    auto &r = *grid.renderer;
    bitmap_rgb32 bitmap(640, 480);
    screen_device &screen = grid.rig.screen();
    // rebuild_cache gets no bitmap, so this untimed render is what first shows the renderer the
    // 640 x 480 size.
    r.render(screen, bitmap, bitmap.cliprect());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(r.rebuild_cache(screen));
        benchmark::ClobberMemory();
    }
    state.counters["entries"] = double(r.keyed_bitmaps().size());
}
BENCHMARK(BM_svg_rebuild_cache_64_keys)->Unit(benchmark::kMillisecond);

} // namespace

ZELK_BENCH_RATIO("BM_svg_render_dark", "BM_svg_bitmap_memcpy", 1.2);
ZELK_BENCH_RATIO("BM_svg_render_8_lit", "BM_svg_bitmap_memcpy", 2.0);
ZELK_BENCH_RATIO("BM_svg_render_changing", "BM_svg_rasterize", 0.05);
