// SVG documents and their rasteriser, over librsvg and cairo (no header of theirs leaks here).
//
// A document comes from the user's files: it is parsed from memory with no base file, so no
// href to a file or URL is ever followed (only data: URLs), and librsvg's own limits on size
// and nesting stand. Lengths are at 72 dpi, so "px" and "pt" are the same. Everything runs on
// the caller's thread; an image is not shared between threads.
#ifndef ZELK_LIB_UTIL_SVG_H
#define ZELK_LIB_UTIL_SVG_H

#include "coretypes.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace util
{

struct svg_bounds
{
    float x0, y0, x1, y1;
};

class svg_image
{
public:
    // Null when librsvg refuses the text.
    static std::unique_ptr<svg_image> parse(std::string_view text);
    ~svg_image();
    svg_image(svg_image const &) = delete;
    svg_image &operator=(svg_image const &) = delete;

    // Intrinsic size in pixels, else the viewBox size, else 0.
    float width() const noexcept { return m_width; }
    float height() const noexcept { return m_height; }

    // The ink rectangle, in image pixels with every transform applied, of the element with that
    // id and its contents; none when no element has it or librsvg cannot measure it.
    std::optional<svg_bounds> element_bounds(std::string_view id) const;

    // A user-origin stylesheet for the rasterisations that follow. False, keeping the previous
    // document, when librsvg refuses it.
    bool set_stylesheet(std::string_view css);

private:
    struct handle;
    friend class svg_rasterizer;

    svg_image(std::string text, std::unique_ptr<handle> h);
    static std::unique_ptr<handle> load(std::string_view text, std::string_view css);

    std::string m_text;
    std::unique_ptr<handle> m_handle;
    float m_width = 0.0f;
    float m_height = 0.0f;
};

// Shared by the callers that draw SVG images; it keeps no state between calls.
class svg_rasterizer
{
public:
    // The document scaled from the origin into width x height straight RGBA bytes (alpha 0 gives
    // 0, 0, 0, 0), rows stride bytes apart. False, with the pixels cleared, when it cannot draw.
    bool rasterize(svg_image const &image, float scale, u8 *rgba, u32 width, u32 height, u32 stride) const;
    // The same as straight ARGB words (alpha in the top byte), rows rowpixels words apart.
    bool rasterize_argb(svg_image const &image, float scale, u32 *argb, u32 width, u32 height, u32 rowpixels) const;

private:
    // Clears each row, then hands every inked pixel to store(x, y, a, r, g, b), straight.
    template <typename Clear, typename Store>
    bool draw(svg_image const &image, float scale, u32 width, u32 height, Clear clear, Store store) const;
};

} // namespace util

#endif
