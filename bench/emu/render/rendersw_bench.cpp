// The software renderer's inner loops against pixman (and a row copy) drawing the same pictures
// into the same 1920 x 1080 x8r8g8b8 buffer; pixels per second are reported.
#include "bench/support/benchsupport.h"
#include "emu/render/rendersw.h"

#include <pixman.h>

#include <cstring>
#include <vector>

namespace
{

// Draws one primitive at a time, over and over, into a full-size buffer and times it beside a
// pixman call or row copy of the same size. The source pictures are computed from pixel positions,
// so both sides read identical bytes. On the renderer's side a quad is described, then handed to
// run(), which puts it in a list and draws that list in the timed loop. The pixman side works on
// an image wrapped around the same kind of buffer. Both report pixels as items, which makes the
// rates comparable.
constexpr int W = 1920, H = 1080;

struct target
{
    // Declared before the image, which is built on this vector's memory: members are initialized
    // in order, and the vector must not be resized while the image exists. The starting colour is
    // the one the fills use, 0.2, 0.4, 0.6 in eight bits.
    std::vector<u32> pixels = std::vector<u32>(std::size_t(W) * H, 0x00336699);
    pixman_image_t *image = pixman_image_create_bits(PIXMAN_x8r8g8b8, W, H, pixels.data(), W * 4);
    ~target() { pixman_image_unref(image); }
};

struct source
{
    int width, height;
    std::vector<u32> pixels;
    pixman_image_t *image;
    // With alpha on, the pixel at x = 10, y = 4 gets a = 70 + 12 = 82 and c = 9770 + 524 = 0x2836.
    // Scaling by 82 / 255 turns green 40 into 12 and blue 54 into 17, so 0x52000c11 is stored.
    // Without alpha a is 255 and the colour is unchanged.
    source(int w, int h, bool alpha) : width(w), height(h), pixels(std::size_t(w) * h)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                u32 const a = alpha ? u32((x * 7 + y * 3) & 0xff) : 0xff;
                u32 const c = u32(x * 977 + y * 131) & 0xffffff;
                // Premultiplied for pixman; the renderer reads the same bytes as straight alpha.
                u32 const r = ((c >> 16) & 0xff) * a / 255, g = ((c >> 8) & 0xff) * a / 255, b = (c & 0xff) * a / 255;
                pixels[std::size_t(y) * w + x] = (a << 24) | (r << 16) | (g << 8) | b;
            }
        image = pixman_image_create_bits(alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, w, h, pixels.data(), w * 4);
    }
    ~source() { pixman_image_unref(image); }
};

render_primitive quad(float x1, float y1, render_color color, u32 flags)
{
    render_primitive p;
    p.type = render_primitive::QUAD;
    p.bounds = {0, 0, x1, y1};
    p.color = color;
    p.flags = flags;
    p.texcoords = oriented_texcoords[0];
    return p;
}

render_primitive textured(source &src, float x1, float y1, u32 format, u32 blend)
{
    render_primitive p = quad(x1, y1, {1, 1, 1, 1}, PRIMFLAG_TEXFORMAT(format) | PRIMFLAG_BLENDMODE(blend));
    // The primitive just points at the source's pixels, so the source has to outlive the run that
    // draws it.
    p.texture.base = src.pixels.data();
    p.texture.rowpixels = u32(src.width);
    p.texture.width = u32(src.width);
    p.texture.height = u32(src.height);
    return p;
}

template <typename R> void run(benchmark::State &state, render_primitive const &prim, double pixels)
{
    target dst;
    render_primitive_list list;
    render_primitive *const p = list.alloc(prim.type);
    *p = prim;
    // The assignment above copied the whole node, link included, so the link is cleared before the
    // node joins the list.
    p->m_next = nullptr;
    list.append_or_return(p, false);
    for (auto _ : state)
    {
        // The last argument is the row pitch in pixels, W, where pixman is given W * 4 bytes for
        // the same buffer.
        R::draw_primitive_list(list, dst.pixels.data(), W, H, W);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(s64(state.iterations() * pixels));
    list.release_all();
}

void BM_Fill_Opaque(benchmark::State &state)
{
    run<software_renderer_nearest>(state, quad(W, H, {1, 0.2f, 0.4f, 0.6f}, 0), double(W) * H);
}
BENCHMARK(BM_Fill_Opaque);

void BM_Pixman_Fill_Src(benchmark::State &state)
{
    target dst;
    // The quad's 0.2, 0.4, 0.6 in 16 bits: 0.2 * 65535 = 13107 = 0x3333. Here alpha comes last,
    // while the quad's colour has it first.
    pixman_color_t const color{0x3333, 0x6666, 0x9999, 0xffff};
    pixman_rectangle16_t const rect{0, 0, W, H};
    for (auto _ : state)
    {
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, dst.image, &color, 1, &rect);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(s64(state.iterations()) * W * H);
}
BENCHMARK(BM_Pixman_Fill_Src);
ZELK_BENCH_RATIO("BM_Fill_Opaque", "BM_Pixman_Fill_Src", 1.2);

void BM_Fill_Alpha(benchmark::State &state)
{
    run<software_renderer_nearest>(state, quad(W, H, {0.5f, 0.2f, 0.4f, 0.6f}, PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA)),
                                   double(W) * H);
}
BENCHMARK(BM_Fill_Alpha);

void BM_Pixman_Over_Solid(benchmark::State &state)
{
    target dst;
    // pixman wants colours already multiplied by alpha, so each channel is half of the opaque
    // fill's: 0x3333 / 2 gives 0x1999. The renderer's quad states the same colour unmultiplied,
    // with alpha 0.5.
    pixman_color_t const color{0x1999, 0x3333, 0x4ccc, 0x8000};
    pixman_image_t *const solid = pixman_image_create_solid_fill(&color);
    for (auto _ : state)
    {
        pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, dst.image, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(solid);
    state.SetItemsProcessed(s64(state.iterations()) * W * H);
}
BENCHMARK(BM_Pixman_Over_Solid);
ZELK_BENCH_RATIO("BM_Fill_Alpha", "BM_Pixman_Over_Solid", 2.0);

void BM_Quad_RGB32_1to1(benchmark::State &state)
{
    source src(W, H, false);
    run<software_renderer_nearest>(state, textured(src, W, H, TEXFORMAT_RGB32, BLENDMODE_NONE), double(W) * H);
}
BENCHMARK(BM_Quad_RGB32_1to1);

void BM_Row_Memcpy(benchmark::State &state)
{
    source src(W, H, false);
    target dst;
    for (auto _ : state)
    {
        for (int y = 0; y < H; ++y)
            std::memcpy(&dst.pixels[std::size_t(y) * W], &src.pixels[std::size_t(y) * W], W * 4);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(s64(state.iterations()) * W * H);
}
BENCHMARK(BM_Row_Memcpy);
ZELK_BENCH_RATIO("BM_Quad_RGB32_1to1", "BM_Row_Memcpy", 2.0);

// The CV1000 picture at x4.
void BM_Quad_RGB32_Nearest_4x(benchmark::State &state)
{
    source src(320, 240, false);
    run<software_renderer_nearest>(state, textured(src, 1280, 960, TEXFORMAT_RGB32, BLENDMODE_NONE), 1280.0 * 960);
}
BENCHMARK(BM_Quad_RGB32_Nearest_4x);

void BM_Quad_RGB32_Bilinear_4x(benchmark::State &state)
{
    source src(320, 240, false);
    run<software_renderer_bilinear>(state, textured(src, 1280, 960, TEXFORMAT_RGB32, BLENDMODE_NONE), 1280.0 * 960);
}
BENCHMARK(BM_Quad_RGB32_Bilinear_4x);

void pixman_scaled(benchmark::State &state, pixman_filter_t filter, bool pad)
{
    source src(320, 240, false);
    target dst;
    pixman_transform_t transform;
    // The transform maps destination to source, so enlarging four times needs a scale of 0.25: the
    // centre of column 1279 lands at 1279.5 * 0.25 = 319.875, in the last source column.
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(0.25), pixman_double_to_fixed(0.25));
    pixman_image_set_transform(src.image, &transform);
    pixman_image_set_filter(src.image, filter, nullptr, 0);
    // Bilinear sampling reaches past the border: column 0 lands at 0.125, between the centres of
    // source columns -1 and 0. Padding repeats the edge pixel there, where pixman would otherwise
    // blend in transparent black. Nearest sampling stays inside the picture and needs none.
    if (pad)
        pixman_image_set_repeat(src.image, PIXMAN_REPEAT_PAD);
    for (auto _ : state)
    {
        pixman_image_composite32(PIXMAN_OP_SRC, src.image, nullptr, dst.image, 0, 0, 0, 0, 0, 0, 1280, 960);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(s64(state.iterations()) * 1280 * 960);
}

void BM_Pixman_Src_Nearest_4x(benchmark::State &state)
{
    pixman_scaled(state, PIXMAN_FILTER_NEAREST, false);
}
BENCHMARK(BM_Pixman_Src_Nearest_4x);
void BM_Pixman_Src_Bilinear_4x(benchmark::State &state)
{
    pixman_scaled(state, PIXMAN_FILTER_BILINEAR, true);
}
BENCHMARK(BM_Pixman_Src_Bilinear_4x);
ZELK_BENCH_RATIO("BM_Quad_RGB32_Nearest_4x", "BM_Pixman_Src_Nearest_4x", 1.5);
ZELK_BENCH_RATIO("BM_Quad_RGB32_Bilinear_4x", "BM_Pixman_Src_Bilinear_4x", 3.0);

void BM_Quad_ARGB32_Alpha_1to1(benchmark::State &state)
{
    source src(W, H, true);
    run<software_renderer_nearest>(state, textured(src, W, H, TEXFORMAT_ARGB32, BLENDMODE_ALPHA), double(W) * H);
}
BENCHMARK(BM_Quad_ARGB32_Alpha_1to1);

void BM_Pixman_Over_ARGB32(benchmark::State &state)
{
    source src(W, H, true);
    target dst;
    for (auto _ : state)
    {
        pixman_image_composite32(PIXMAN_OP_OVER, src.image, nullptr, dst.image, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(s64(state.iterations()) * W * H);
}
BENCHMARK(BM_Pixman_Over_ARGB32);
ZELK_BENCH_RATIO("BM_Quad_ARGB32_Alpha_1to1", "BM_Pixman_Over_ARGB32", 2.0);

} // namespace
