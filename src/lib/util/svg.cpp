/*
 * Loads SVG text through librsvg and turns it into straight-alpha pixels through cairo. An image
 * keeps its source text beside the parsed handle, because changing the stylesheet means parsing
 * that text again. Its size is worked out once, at construction, and both the bounds query and the
 * rasteriser build their viewport from it. The two public rasterise calls share one drawing
 * routine and differ only in how they clear a row and store a pixel.
 */
#include "svg.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace util
{

// librsvg checks every size and depth of the document itself; nothing here sizes anything
// from the document except the caller's own bitmap.
struct svg_image::handle
{
    RsvgHandle *rsvg = nullptr;
    // The handle owns one reference, so each early return in load() releases the document by
    // itself.
    ~handle()
    {
        if (rsvg)
            g_object_unref(rsvg);
    }
};

std::unique_ptr<svg_image::handle> svg_image::load(std::string_view text, std::string_view css)
{
    auto h = std::make_unique<handle>();
    h->rsvg = rsvg_handle_new_with_flags(RSVG_HANDLE_FLAGS_NONE);
    if (!h->rsvg)
        return nullptr;
    // Absolute units resolve against this: 1in becomes 72 pixels.
    rsvg_handle_set_dpi(h->rsvg, 72.0);
    GError *error = nullptr;
    // From memory and with no base file: nothing outside the text is ever opened.
    GInputStream *const stream = g_memory_input_stream_new_from_data(text.data(), gssize(text.size()), nullptr);
    // The stream borrows the caller's bytes without copying them; the synchronous read finishes
    // with them before load() returns.
    gboolean const ok = rsvg_handle_read_stream_sync(h->rsvg, stream, nullptr, &error);
    g_object_unref(stream);
    if (!ok)
    {
        g_clear_error(&error);
        return nullptr;
    }
    // librsvg takes a stylesheet once the document is loaded, and cascades it again.
    if (!css.empty() &&
        !rsvg_handle_set_stylesheet(h->rsvg, reinterpret_cast<guint8 const *>(css.data()), css.size(), &error))
    {
        g_clear_error(&error);
        return nullptr;
    }
    return h;
}

std::unique_ptr<svg_image> svg_image::parse(std::string_view text)
{
    if (text.empty())
        return nullptr;
    // The view may not outlive this call, and set_stylesheet() needs the text later, so the image
    // owns a copy.
    std::string kept(text);
    auto h = load(kept, {});
    if (!h)
        return nullptr;
    return std::unique_ptr<svg_image>(new svg_image(std::move(kept), std::move(h)));
}

svg_image::svg_image(std::string text, std::unique_ptr<handle> h) : m_text(std::move(text)), m_handle(std::move(h))
{
    // h2 is the height; the name h is taken by the parameter, which has already been moved from.
    double w = 0.0, h2 = 0.0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(m_handle->rsvg, &w, &h2))
    {
        m_width = float(w);
        m_height = float(h2);
        return;
    }
    gboolean has_width = FALSE, has_height = FALSE, has_viewbox = FALSE;
    RsvgLength width{}, height{};
    RsvgRectangle viewbox{};
    rsvg_handle_get_intrinsic_dimensions(m_handle->rsvg, &has_width, &width, &has_height, &height, &has_viewbox,
                                         &viewbox);
    // Without a viewBox both sizes stay 0, which draw() treats as an empty drawing and
    // element_bounds() answers with none.
    if (has_viewbox)
    {
        m_width = float(viewbox.width);
        m_height = float(viewbox.height);
    }
}

svg_image::~svg_image() = default;

std::optional<svg_bounds> svg_image::element_bounds(std::string_view id) const
{
    // The negated comparisons reject NaN as well as zero and negative sizes.
    if (id.empty() || !(m_width > 0.0f) || !(m_height > 0.0f) || !std::isfinite(m_width) || !std::isfinite(m_height))
        return std::nullopt;
    std::string const target = "#" + std::string(id);
    RsvgRectangle const viewport{0.0, 0.0, m_width, m_height};
    RsvgRectangle ink{}, logical{};
    GError *error = nullptr;
    if (!rsvg_handle_get_geometry_for_layer(m_handle->rsvg, target.c_str(), &viewport, &ink, &logical, &error))
    {
        g_clear_error(&error);
        return std::nullopt;
    }
    // Converts origin and size to two corners: x 10 with width 5 gives x0 10 and x1 15.
    return svg_bounds{float(ink.x), float(ink.y), float(ink.x + ink.width), float(ink.y + ink.height)};
}

bool svg_image::set_stylesheet(std::string_view css)
{
    // A fresh load of the kept text, so that no earlier stylesheet stays behind.
    auto h = load(m_text, css);
    if (!h)
        return false;
    // Swapped in only after a successful load, so a refusal leaves the old document usable. The
    // width and height from construction are kept.
    m_handle = std::move(h);
    return true;
}

template <typename Clear, typename Store>
bool svg_rasterizer::draw(svg_image const &image, float scale, u32 width, u32 height, Clear clear, Store store) const
{
    // Runs before any check, so the early returns below still leave the caller's rows cleared.
    for (u32 y = 0; y < height; ++y)
        clear(y);
    // A bitmap with no pixels counts as success; a bad scale or a side beyond cairo's 32767 limit
    // for image surfaces is a failure.
    if (width == 0 || height == 0 || width > 32767 || height > 32767 || !std::isfinite(scale) || !(scale > 0.0f))
        return width == 0 || height == 0;
    float const w = image.width() * scale, h = image.height() * scale;
    if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0.0f) || !(h > 0.0f))
        return true; // an empty drawing

    cairo_surface_t *const surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t *const cr = cairo_create(surface);
    // The viewport follows the scaled image, not the bitmap: a 100 x 50 image at scale 2 fills 200
    // x 100, so a bitmap 150 wide cuts off the right 50 columns.
    RsvgRectangle const viewport{0.0, 0.0, double(w), double(h)};
    GError *error = nullptr;
    gboolean const ok = rsvg_handle_render_document(image.m_handle->rsvg, cr, &viewport, &error);
    g_clear_error(&error);
    cairo_destroy(cr);
    // Cairo requires a flush before its pixel memory is read directly.
    cairo_surface_flush(surface);

    // Premultiplied native-endian ARGB words made straight.
    u8 const *const data = cairo_image_surface_get_data(surface);
    int const pitch = cairo_image_surface_get_stride(surface);
    for (u32 y = 0; y < height; ++y)
    {
        u32 const *const src = reinterpret_cast<u32 const *>(data + std::size_t(y) * pitch);
        for (u32 x = 0; x < width; ++x)
        {
            u32 const p = src[x];
            u32 const a = p >> 24;
            // The target is already zero here, and the division below needs a nonzero alpha.
            if (a == 0)
                continue;
            // Adding a / 2 rounds to nearest: alpha 128 with stored colour 64 gives (16320 + 64) /
            // 128 = 128. The cap keeps a colour above its alpha from wrapping in a byte.
            auto const straight = [a](u32 c) { return u8(std::min<u32>(255, (c * 255 + a / 2) / a)); };
            store(x, y, u8(a), straight((p >> 16) & 0xff), straight((p >> 8) & 0xff), straight(p & 0xff));
        }
    }
    cairo_surface_destroy(surface);
    return ok != FALSE;
}

// Only width * 4 bytes of each row are written, so padding up to stride keeps its contents.
bool svg_rasterizer::rasterize(svg_image const &image, float scale, u8 *rgba, u32 width, u32 height, u32 stride) const
{
    return draw(
        image, scale, width, height,
        [&](u32 y) { std::memset(rgba + std::size_t(y) * stride, 0, std::size_t(width) * 4); },
        [&](u32 x, u32 y, u8 a, u8 r, u8 g, u8 b)
        {
            u8 *const dst = rgba + std::size_t(y) * stride + std::size_t(x) * 4;
            dst[0] = r;
            dst[1] = g;
            dst[2] = b;
            dst[3] = a;
        });
}

bool svg_rasterizer::rasterize_argb(svg_image const &image, float scale, u32 *argb, u32 width, u32 height,
                                    u32 rowpixels) const
{
    return draw(
        image, scale, width, height, [&](u32 y) { std::fill_n(argb + std::size_t(y) * rowpixels, width, 0u); },
        [&](u32 x, u32 y, u8 a, u8 r, u8 g, u8 b)
        { argb[std::size_t(y) * rowpixels + x] = (u32(a) << 24) | (u32(r) << 16) | (u32(g) << 8) | b; });
}

} // namespace util
