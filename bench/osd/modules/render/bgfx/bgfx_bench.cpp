// The bgfx renderer's CPU paths, each beside a reference doing the same work in the same run:
// - the atlas packer placing 300 textures from 8 x 8 to 128 x 128 into 1024 x 1024 packs, against
//   stb_rect_pack on the same rectangles (a new target for what one pack leaves over, as ours
//   opens a new pack);
// - a 640 x 480 yuy16 picture converted to BGRA, against libyuv's YUY2ToARGB over the same
//   bytes (libyuv reads them in YUY2 order; the work per pixel is the same);
// - a 640 x 480 rgb32 picture through the container's 768-entry palette, against a copy and
//   libyuv's ARGBColorTable;
// - a 20-pass chain read from its parsed document with its effect loaded, against RapidJSON's
//   parse of the same text. No GL context: the interface records and draws nothing.
#include "bench/support/benchsupport.h"

#include "osd/modules/render/bgfx/bgfxutil.h"
#include "osd/modules/render/bgfx/chain.h"
#include "osd/modules/render/bgfx/chainmanager.h"
#include "osd/modules/render/bgfx/chainreader.h"
#include "osd/modules/render/bgfx/effectmanager.h"
#include "osd/modules/render/bgfx/rectpacker.h"
#include "osd/modules/render/bgfx/shadermanager.h"
#include "osd/modules/render/bgfx/statereader.h"
#include "osd/modules/render/bgfx/targetmanager.h"
#include "osd/modules/render/bgfx/texturemanager.h"

#include "osd/modules/osdopts.h"
#include "osd/modules/render/renderer.h"

#include "tests/support/screensystems.h"

#include <libyuv.h>
#include <stb_rect_pack.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Side of a square pack, and also the number of nodes handed to stb_rect_pack. That library wants
// at least one node per unit of target width; with fewer it rounds widths up and packs more
// loosely.
constexpr int PACK_SIZE = 1024;
constexpr int PACK_CANDIDATES = 300;
// Keep the width even: in a yuy16 picture two neighbouring pixels share their colour samples.
constexpr int PICTURE_WIDTH = 640;
constexpr int PICTURE_HEIGHT = 480;
constexpr int CHAIN_PASSES = 20;

// Sides spread evenly on a log scale from 8 to 128, so the set needs about one and a half packs.
std::vector<rectangle_packer::packable_rectangle> const &pack_candidates()
{
    static std::vector<rectangle_packer::packable_rectangle> const candidates = []
    {
        // The fixed seed gives both packing cases one and the same set. The static local builds it
        // on the first call, and later calls return a reference to that vector.
        std::mt19937 random(68);
        std::uniform_real_distribution<double> exponent(3.0, 7.0);
        std::vector<rectangle_packer::packable_rectangle> result;
        for (int i = 0; i < PACK_CANDIDATES; ++i)
        {
            // Drawing the exponent evenly from 3 up to 7 makes small and large sides equally
            // common per doubling: an exponent of 5.5 gives 45.25, cut to 45. Width is drawn
            // before height because the declarators run in order.
            int const width = int(std::exp2(exponent(random))), height = int(std::exp2(exponent(random)));
            result.emplace_back(std::uint32_t(i + 1), 32u, width, height, width, nullptr, nullptr);
        }
        return result;
    }();
    return candidates;
}

// The packer and its output vector live across iterations, so storage they keep is reused rather
// than charged to each round. The count and the pack number read after the loop describe the last
// iteration.
void BM_rectangle_packer(benchmark::State &state)
{
    std::vector<rectangle_packer::packable_rectangle> const &candidates = pack_candidates();
    rectangle_packer packer;
    std::vector<std::vector<rectangle_packer::packed_rectangle>> packs;
    std::size_t placed = 0;
    for (auto _ : state)
    {
        if (!packer.pack(candidates, packs, PACK_SIZE))
        {
            state.SkipWithError("a candidate did not fit");
            return;
        }
        // Reset each round, otherwise the total would grow with the iterations and the check after
        // the loop could pass with candidates missing.
        placed = 0;
        for (auto const &pack : packs)
            placed += pack.size();
        benchmark::DoNotOptimize(packs.data());
    }
    if (placed < candidates.size())
        state.SkipWithError("not every candidate was placed");
    state.counters["packs"] = double(packs.size());
}
BENCHMARK(BM_rectangle_packer)->Unit(benchmark::kMicrosecond);

// Repeats stb_rect_pack on fresh targets until nothing is left over. Preparing the rectangles and
// copying them is part of the measured time.
void BM_reference_stb_rect_pack(benchmark::State &state)
{
    std::vector<rectangle_packer::packable_rectangle> const &candidates = pack_candidates();
    std::vector<stbrp_rect> rects(candidates.size());
    std::vector<stbrp_node> nodes(PACK_SIZE);
    int targets = 0;
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < candidates.size(); ++i)
        {
            // Packing writes positions and was_packed into the rectangles, so they are cleared and
            // filled again every iteration; a stale was_packed would be mistaken for a placed
            // rectangle.
            rects[i] = {};
            rects[i].id = int(i);
            rects[i].w = candidates[i].m_width;
            rects[i].h = candidates[i].m_height;
        }
        // What one target leaves over goes into the next, until every rectangle is placed.
        std::vector<stbrp_rect> left(rects);
        targets = 0;
        // The limit of one target per candidate ends the loop if a rectangle can never fit. Where
        // each fits an empty target, each round places at least one, so 300 rounds are enough.
        while (!left.empty() && targets < PACK_CANDIDATES)
        {
            stbrp_context context;
            // Starts an empty target on the same node array. The context points into that array,
            // so it must outlive the packing call.
            stbrp_init_target(&context, PACK_SIZE, PACK_SIZE, nodes.data(), int(nodes.size()));
            stbrp_pack_rects(&context, left.data(), int(left.size()));
            ++targets;
            // The overall result of the packing call is not needed, since was_packed tells it for
            // each rectangle. With 300 rectangles of which 200 were placed, the next target would
            // start with 100.
            std::erase_if(left, [](stbrp_rect const &rect) { return rect.was_packed != 0; });
        }
        benchmark::DoNotOptimize(left.data());
        if (!left.empty())
        {
            state.SkipWithError("stb_rect_pack left rectangles out");
            return;
        }
    }
    state.counters["packs"] = double(targets);
}
BENCHMARK(BM_reference_stb_rect_pack)->Unit(benchmark::kMicrosecond);

// A picture of varied pixels, the same every run.
std::vector<std::uint32_t> const &picture_words()
{
    static std::vector<std::uint32_t> const words = []
    {
        // Shared by the yuy16 and rgb32 cases. The buffer holds 640 * 480 = 307,200 words of four
        // bytes; yuy16 takes two bytes a pixel and so reads just the first half. The top byte is
        // random too, so alpha is not constant in the source.
        std::mt19937 random(1968);
        std::vector<std::uint32_t> result(std::size_t(PICTURE_WIDTH) * PICTURE_HEIGHT);
        for (std::uint32_t &word : result)
            word = std::uint32_t(random());
        return result;
    }();
    return words;
}

// A conversion's memory block goes back to the interface at the next frame, outside the time.
void release_blocks(benchmark::State &state)
{
    // Call this once after each conversion and after the last use of its memory->data. Without a
    // frame in between, the blocks of all iterations would pile up.
    state.PauseTiming();
    bgfx::frame(false);
    state.ResumeTiming();
}

// The result arrives in a memory block obtained inside the timed call, while the libyuv reference
// writes to one buffer allocated beforehand, so this side also carries the cost of getting its
// block.
void BM_bgra32_from_yuy16(benchmark::State &state)
{
    void const *const base = picture_words().data();
    for (auto _ : state)
    {
        bgfx::Memory const *const memory =
            bgfx_util::zelk_texture_data_to_bgra32(64, PICTURE_WIDTH, PICTURE_HEIGHT, PICTURE_WIDTH, nullptr, base);
        benchmark::DoNotOptimize(memory->data);
        release_blocks(state);
    }
    // Counts source bytes, 614,400 a picture, as the libyuv case does, so the two throughput
    // figures can be compared. The cast keeps the product in 64 bits.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * PICTURE_WIDTH * PICTURE_HEIGHT * 2);
}
BENCHMARK(BM_bgra32_from_yuy16)->Unit(benchmark::kMicrosecond);

void BM_reference_libyuv_YUY2ToARGB(benchmark::State &state)
{
    auto const *const source = reinterpret_cast<std::uint8_t const *>(picture_words().data());
    std::vector<std::uint8_t> out(std::size_t(PICTURE_WIDTH) * PICTURE_HEIGHT * 4);
    for (auto _ : state)
    {
        // libyuv takes its strides in bytes: 640 * 2 = 1280 for the source and 640 * 4 = 2560 for
        // the output. It returns nonzero when it refuses the arguments.
        if (libyuv::YUY2ToARGB(source, PICTURE_WIDTH * 2, out.data(), PICTURE_WIDTH * 4, PICTURE_WIDTH,
                               PICTURE_HEIGHT) != 0)
        {
            state.SkipWithError("YUY2ToARGB failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * PICTURE_WIDTH * PICTURE_HEIGHT * 2);
}
BENCHMARK(BM_reference_libyuv_YUY2ToARGB)->Unit(benchmark::kMicrosecond);

// The container's palette: one table each for red, green and blue, a brightness-like curve.
std::vector<rgb_t> const &container_palette()
{
    static std::vector<rgb_t> const palette = []
    {
        std::vector<rgb_t> result(768);
        for (int i = 0; i < 256; ++i)
        {
            // Integer arithmetic with a cap: 100 becomes 125, 204 becomes 255, and 205 would give
            // 256 and is held at 255, so the curve is flat from 204 on. Without the cap the cast
            // would wrap to small values.
            std::uint8_t const v = std::uint8_t(std::min(255, i * 5 / 4));
            // Red sits at 0 to 255, green at 256 to 511 and blue at 512 to 767. Each entry has
            // just its own channel set, so the entries for one pixel can be combined without
            // disturbing each other.
            result[i] = rgb_t(v, 0, 0);
            result[256 + i] = rgb_t(0, v, 0);
            result[512 + i] = rgb_t(0, 0, v);
        }
        return result;
    }();
    return palette;
}

void BM_bgra32_from_rgb32_palette(benchmark::State &state)
{
    void const *const base = picture_words().data();
    rgb_t const *const palette = container_palette().data();
    for (auto _ : state)
    {
        bgfx::Memory const *const memory = bgfx_util::zelk_texture_data_to_bgra32(32, PICTURE_WIDTH, PICTURE_HEIGHT,
                                                                                  PICTURE_WIDTH, palette, base, 768);
        benchmark::DoNotOptimize(memory->data);
        release_blocks(state);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * PICTURE_WIDTH * PICTURE_HEIGHT * 4);
}
BENCHMARK(BM_bgra32_from_rgb32_palette)->Unit(benchmark::kMicrosecond);

// Builds the same mapping as the container palette in libyuv's interleaved layout, once and
// outside the timed loop.
void BM_reference_libyuv_ARGBColorTable(benchmark::State &state)
{
    std::vector<std::uint32_t> const &source = picture_words();
    std::vector<rgb_t> const &palette = container_palette();
    // libyuv's table: four bytes a value, in B, G, R, A order.
    std::vector<std::uint8_t> table(256 * 4);
    for (int i = 0; i < 256; ++i)
    {
        // The first byte of a libyuv entry is blue, so it comes from the third palette table: for
        // value 100, byte 400 is the blue of entry 612, which is 125.
        table[i * 4 + 0] = palette[512 + i].b();
        table[i * 4 + 1] = palette[256 + i].g();
        table[i * 4 + 2] = palette[i].r();
        // Maps every source alpha to opaque, whatever the random top byte was.
        table[i * 4 + 3] = 0xff;
    }
    std::vector<std::uint32_t> out(source.size());
    for (auto _ : state)
    {
        // ARGBColorTable works in place, so each iteration needs the untouched picture again;
        // otherwise the curve would be applied repeatedly, taking 100 to 125, then 156, then 195.
        // The copy is timed on purpose as part of the work, since the other case also leaves its
        // source intact.
        std::memcpy(out.data(), source.data(), source.size() * 4);
        if (libyuv::ARGBColorTable(reinterpret_cast<std::uint8_t *>(out.data()), PICTURE_WIDTH * 4, table.data(), 0, 0,
                                   PICTURE_WIDTH, PICTURE_HEIGHT) != 0)
        {
            state.SkipWithError("ARGBColorTable failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * PICTURE_WIDTH * PICTURE_HEIGHT * 4);
}
BENCHMARK(BM_reference_libyuv_ARGBColorTable)->Unit(benchmark::kMicrosecond);

// Twenty bilinear passes between two guest-sized targets, the last into "output".
std::string const &chain_text()
{
    static std::string const text = []
    {
        std::string result = R"({"name": "twenty", "author": "bench", "targets": [)"
                             R"({"name": "a", "mode": "guest", "bilinear": true},)"
                             R"({"name": "b", "mode": "guest", "bilinear": true}], "passes": [)";
        // Pass 0 reads the screen and writes "a", pass 1 reads "a" and writes "b", pass 2 reads
        // "b" and writes "a", and so on. A pass therefore never reads the target it writes.
        for (int i = 0; i < CHAIN_PASSES; ++i)
        {
            std::string const input = i == 0  ? R"("texture": "screen")"
                                      : i % 2 ? R"("target": "a")"
                                              : R"("target": "b")";
            // The last pass breaks the alternation: pass 19 is odd and would write "b", but goes
            // to "output" instead.
            std::string const output = i == CHAIN_PASSES - 1 ? "output" : i % 2 ? "b" : "a";
            result += (i ? "," : "") + std::string(R"({"effect": "bilinear", "name": "pass )") + std::to_string(i) +
                      R"(", "input": [{"sampler": "s_tex", )" + input + R"(}], "output": ")" + output + R"("})";
        }
        return result + "]}";
    }();
    return text;
}

// Satisfies the chain manager's need for a notifier; a change of sliders has no one to tell here.
struct quiet_notifier : slider_dirty_notifier
{
    void set_sliders_dirty() override {}
};

// Times building a chain from an already parsed document, and also destroying it, since the chain
// is freed at the end of each iteration. The managers are declared in order of dependence, so they
// are destroyed in reverse: the chain manager goes first and the machine last.
void BM_chain_reader(benchmark::State &state)
{
    screen_machine machine(screen_system::EMPTY,
                           with_options([](emu_options &options)
                                        { options.set_value("bgfx_path", ZELK_BGFX_DATA, OPTION_PRIORITY_CMDLINE); }));
    // An unchecked downcast: it holds only while the test machine is created with osd_options.
    auto &options = static_cast<osd_options &>(machine.machine().options());
    texture_manager textures;
    target_manager targets(textures);
    shader_manager shaders;
    effect_manager effects(shaders);
    quiet_notifier notifier;
    chain_manager chains(machine.machine(), options, textures, targets, effects, 0, notifier);
    bgfx_json_document document;
    document.Parse<BGFX_JSON_PARSE_FLAGS>(chain_text().c_str());
    // Loading the effect here keeps that work out of the first iteration. If the text does not
    // parse, the effect is not tried.
    if (document.HasParseError() || !effects.get_or_load_effect(options, "bilinear"))
    {
        state.SkipWithError("the chain's text or effect is broken");
        return;
    }
    for (auto _ : state)
    {
        std::unique_ptr<bgfx_chain> chain(chain_reader::read_from_value(document, "twenty: ", chains, 0));
        if (!chain)
        {
            state.SkipWithError("the chain did not load");
            return;
        }
        benchmark::DoNotOptimize(chain.get());
    }
}
BENCHMARK(BM_chain_reader)->Unit(benchmark::kMicrosecond);

// Each iteration starts with a new document, so its allocations and their release are measured, as
// the chain's are in the other case. The flags match those used there.
void BM_reference_rapidjson_parse(benchmark::State &state)
{
    std::string const &text = chain_text();
    for (auto _ : state)
    {
        bgfx_json_document document;
        document.Parse<BGFX_JSON_PARSE_FLAGS>(text.c_str());
        if (document.HasParseError())
        {
            state.SkipWithError("the chain's text does not parse");
            return;
        }
        benchmark::DoNotOptimize(&document);
    }
}
BENCHMARK(BM_reference_rapidjson_parse)->Unit(benchmark::kMicrosecond);

} // namespace

// The strings must equal the names the benchmarks are reported under. These cases use neither
// manual nor real time, so the names carry no suffix; renaming a case or changing its timing mode
// means changing them here too.
ZELK_BENCH_RATIO("BM_rectangle_packer", "BM_reference_stb_rect_pack", 1.5);
ZELK_BENCH_RATIO("BM_bgra32_from_yuy16", "BM_reference_libyuv_YUY2ToARGB", 2.0);
ZELK_BENCH_RATIO("BM_bgra32_from_rgb32_palette", "BM_reference_libyuv_ARGBColorTable", 1.5);
ZELK_BENCH_RATIO("BM_chain_reader", "BM_reference_rapidjson_parse", 2.0);
