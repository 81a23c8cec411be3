// The render system's per-frame paths against a vector of primitives, the resampler against
// pixman, and the JPEG loader against libjpeg-turbo decoding the same bytes.
#include "emu/render/render.h"
#include "emu/render/rendutil.h"

#include "emu/machine.h"

#include "bench/support/benchsupport.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include "lib/util/ioprocs.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <pixman.h>

using zelk::test::test_machine;

namespace
{

// Gives the list and the vector benchmark the same quads: each is 8 wide and starts one unit to
// the right of the one before, so i = 3 spans 3 to 11.
void fill_primitive(render_primitive &prim, int i)
{
    prim.bounds = {float(i), 0.0f, float(i + 8), 8.0f};
    prim.full_bounds = prim.bounds;
    prim.color = {1.0f, 1.0f, 1.0f, 1.0f};
    prim.flags = PRIMFLAG_TYPE_QUAD;
}

void BM_PrimList_Frame(benchmark::State &state)
{
    render_primitive_list list;
    int refs[4];
    for (auto _ : state)
    {
        // Drops the previous frame first, so the list never holds more than one frame's 64
        // primitives.
        list.release_all();
        for (int i = 0; i < 64; ++i)
        {
            render_primitive *const prim = list.alloc(render_primitive::QUAD);
            fill_primitive(*prim, i);
            list.append_or_return(prim, false);
        }
        // Only the addresses matter here, four distinct ones; the integers are never read.
        for (int &ref : refs)
            list.add_reference(&ref);
        benchmark::DoNotOptimize(list.first());
    }
}
BENCHMARK(BM_PrimList_Frame);

void BM_PrimVector_Frame(benchmark::State &state)
{
    std::vector<render_primitive> list;
    for (auto _ : state)
    {
        // clear keeps the vector's capacity, so once the first frame has grown it, later frames
        // push without allocating.
        list.clear();
        for (int i = 0; i < 64; ++i)
        {
            render_primitive prim;
            prim.type = render_primitive::QUAD;
            fill_primitive(prim, i);
            list.push_back(prim);
        }
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_PrimVector_Frame);

void BM_Container_Frame(benchmark::State &state)
{
    test_machine m(driver_rigplain);
    render_container &container = m.machine().render().ui_container();
    for (auto _ : state)
    {
        container.empty();
        // The same geometry as fill_primitive, here with a null texture pointer.
        for (int i = 0; i < 64; ++i)
            container.add_quad(float(i), 0.0f, float(i + 8), 8.0f, rgb_t(0xffffffff), nullptr, PRIMFLAG_TYPE_QUAD);
        benchmark::DoNotOptimize(container.items().first());
    }
    container.empty();
}
BENCHMARK(BM_Container_Frame);

ZELK_BENCH_RATIO("BM_PrimList_Frame", "BM_PrimVector_Frame", 1.5);
ZELK_BENCH_RATIO("BM_Container_Frame", "BM_PrimVector_Frame", 1.5);

// Every texel of the direct path: a pointer computation and one reference check.
void BM_Texture_Direct(benchmark::State &state)
{
    test_machine m(driver_rigplain);
    render_manager &render = m.machine().render();
    bitmap_rgb32 bitmap(384, 240);
    render_texture *const texture = render.texture_alloc();
    // Rectangle bounds are inclusive, so this selects 384 by 224 pixels and skips the first 16
    // rows. The 1152 by 672 requested below is exactly three times that in both directions.
    texture->set_bitmap(bitmap, rectangle(0, 383, 16, 239), TEXFORMAT_RGB32);
    render_primitive_list list;
    render_texinfo info;
    for (auto _ : state)
    {
        texture->get_scaled(1152, 672, info, list);
        benchmark::DoNotOptimize(info.base);
    }
    // Freed while the bitmap still exists; the machine, declared first, is destroyed only after
    // the bitmap.
    render.texture_free(texture);
}
BENCHMARK(BM_Texture_Direct);

// Fills the bitmap with opaque pixels that vary in both directions. At x = 10, y = 3 red is 73,
// green is 10 ^ 3 = 9 and blue is 9, which gives 0xff490909.
void pattern(bitmap_argb32 &bitmap)
{
    for (s32 y = 0; y < bitmap.height(); ++y)
        for (s32 x = 0; x < bitmap.width(); ++x)
            bitmap.pix(y)[x] = u32(0xff000000u | ((x * 7 + y) & 0xff) << 16 | ((x ^ y) & 0xff) << 8 | ((y * 3) & 0xff));
}

render_color const white{1.0f, 1.0f, 1.0f, 1.0f};

// Enlarges four times along each axis, so every source pixel accounts for sixteen destination
// pixels.
void BM_Resample_Bilinear_4x(benchmark::State &state)
{
    bitmap_argb32 source(320, 240), dest(1280, 960);
    pattern(source);
    for (auto _ : state)
        render_resample_argb_bitmap_hq(dest, source, white);
    benchmark::DoNotOptimize(dest.pix(0));
}
BENCHMARK(BM_Resample_Bilinear_4x)->Unit(benchmark::kMillisecond);

// Pixman uses the bitmap's memory in place, so the bitmap must outlive the image. The stride is in
// bytes, hence rowpixels times 4, and it comes from rowpixels because a row may be longer than the
// visible width.
pixman_image_t *wrap(bitmap_argb32 &bitmap)
{
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, bitmap.width(), bitmap.height(), bitmap.pix(0),
                                    bitmap.rowpixels() * 4);
}

void BM_Pixman_Bilinear_4x(benchmark::State &state)
{
    bitmap_argb32 source(320, 240), dest(1280, 960);
    pattern(source);
    pixman_image_t *const src = wrap(source);
    pixman_image_t *const dst = wrap(dest);
    pixman_transform_t transform;
    // A pixman transform maps destination to source coordinates, so enlarging four times takes a
    // scale of 0.25: destination column 1280 maps to source column 320.
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(0.25), pixman_double_to_fixed(0.25));
    pixman_image_set_transform(src, &transform);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, 1280, 960);
    // Releases the image objects only; the pixels belong to the bitmaps.
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
BENCHMARK(BM_Pixman_Bilinear_4x)->Unit(benchmark::kMillisecond);

// Each destination pixel covers a block of 4 by 4 source pixels, so this takes the shrinking path.
void BM_Resample_Area_Quarter(benchmark::State &state)
{
    bitmap_argb32 source(1920, 1080), dest(480, 270);
    pattern(source);
    for (auto _ : state)
        render_resample_argb_bitmap_hq(dest, source, white);
    benchmark::DoNotOptimize(dest.pix(0));
}
BENCHMARK(BM_Resample_Area_Quarter)->Unit(benchmark::kMillisecond);

void BM_Pixman_Box_Quarter(benchmark::State &state)
{
    bitmap_argb32 source(1920, 1080), dest(480, 270);
    pattern(source);
    pixman_image_t *const src = wrap(source);
    pixman_image_t *const dst = wrap(dest);
    pixman_transform_t transform;
    // The inverse of the shrink, for the same reason as above: one destination step is four source
    // steps.
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(4.0), pixman_double_to_fixed(4.0));
    pixman_image_set_transform(src, &transform);
    int count = 0;
    // Builds box kernels for the scale of 4 on each axis and writes the length of the parameter
    // array to count, which pixman_image_set_filter needs.
    pixman_fixed_t *const params = pixman_filter_create_separable_convolution(
        &count, pixman_double_to_fixed(4.0), pixman_double_to_fixed(4.0), PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX,
        PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 1, 1);
    pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, count);
    // Pixman has made its own copy of the parameters, so the array can be freed before
    // compositing.
    std::free(params);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, 480, 270);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
BENCHMARK(BM_Pixman_Box_Quarter)->Unit(benchmark::kMillisecond);

ZELK_BENCH_RATIO("BM_Resample_Bilinear_4x", "BM_Pixman_Bilinear_4x", 2.0);
ZELK_BENCH_RATIO("BM_Resample_Area_Quarter", "BM_Pixman_Box_Quarter", 1.0);

// A 1920 by 1080 baseline RGB file, made once with libjpeg.
std::vector<unsigned char> const &jpeg_1080p()
{
    static std::vector<unsigned char> const file = []
    {
        bitmap_argb32 picture(1920, 1080);
        pattern(picture);
        jpeg_compress_struct cinfo;
        jpeg_error_mgr jerr;
        // The standard error manager ends the process on a fatal error, which is why no call below
        // checks for failure.
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_compress(&cinfo);
        // A null buffer with size 0 makes jpeg_mem_dest allocate the output and enlarge it as
        // needed; the caller then has to free it.
        unsigned char *out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&cinfo, &out, &size);
        cinfo.image_width = 1920;
        cinfo.image_height = 1080;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        // The defaults depend on in_color_space, so that is set first. They also install a default
        // quality, so jpeg_set_quality has to come after.
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 90, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        std::vector<unsigned char> row(1920 * 3);
        // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
        while (cinfo.next_scanline < cinfo.image_height)
        {
            u32 const *const src = picture.pix(s32(cinfo.next_scanline));
            for (int x = 0; x < 1920; ++x)
            {
                // Repacks each 32-bit pixel as three bytes in red, green, blue order and drops the
                // alpha.
                row[x * 3] = rgb_t(src[x]).r();
                row[x * 3 + 1] = rgb_t(src[x]).g();
                row[x * 3 + 2] = rgb_t(src[x]).b();
            }
            JSAMPROW rows[1] = {row.data()};
            jpeg_write_scanlines(&cinfo, rows, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        // out and size are final only after jpeg_finish_compress, so the copy is made here and the
        // library's buffer freed afterwards.
        std::vector<unsigned char> result(out, out + size);
        std::free(out);
        return result;
    }();
    return file;
}

void BM_LoadJPEG_1080p(benchmark::State &state)
{
    auto const &file = jpeg_1080p();
    bitmap_argb32 bitmap;
    for (auto _ : state)
    {
        // Loading consumes the stream, so each iteration opens a new one over the same bytes.
        auto stream = util::ram_read(file.data(), file.size());
        render_load_jpeg(bitmap, *stream);
        benchmark::DoNotOptimize(bitmap.pix(0));
    }
}
BENCHMARK(BM_LoadJPEG_1080p)->Unit(benchmark::kMillisecond);

// The reference sets up and tears down a decompressor in every iteration, as each file load needs
// its own, but reuses one pixel buffer allocated outside the loop.
void BM_Libjpeg_1080p(benchmark::State &state)
{
    auto const &file = jpeg_1080p();
    std::vector<unsigned char> pixels(1920 * 1080 * 4);
    for (auto _ : state)
    {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr jerr;
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), file.size());
        jpeg_read_header(&cinfo, TRUE);
        // Set after jpeg_read_header, which picks a default, and before decompression starts. This
        // libjpeg-turbo extension writes four bytes per pixel, the size of an ARGB bitmap's
        // pixels.
        cinfo.out_color_space = JCS_EXT_BGRX;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height)
        {
            // Points at the row about to be decoded: row 2 starts at byte 2 * 1920 * 4 = 15360.
            // jpeg_read_scanlines advances output_scanline.
            JSAMPROW rows[1] = {pixels.data() + std::size_t(cinfo.output_scanline) * 1920 * 4};
            jpeg_read_scanlines(&cinfo, rows, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_Libjpeg_1080p)->Unit(benchmark::kMillisecond);

ZELK_BENCH_RATIO("BM_LoadJPEG_1080p", "BM_Libjpeg_1080p", 1.15);

} // namespace
