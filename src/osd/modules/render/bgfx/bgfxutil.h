// The render system's texture data as bgfx texture data, and its blend modes as bgfx state.
// The upload form copies the data as it is (palette indices and YUY pairs reach the shaders
// unconverted); the BGRA form converts every pixel. Neither reads past height rows of
// rowpixels source pixels, and palette look-ups stay within the palette's length.
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_BGFXUTIL_H
#define ZELK_OSD_MODULES_RENDER_BGFX_BGFXUTIL_H

#include "osd/modules/render/bgfxgl/bgfx.h"

#include "lib/util/palette.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

class bgfx_util
{
public:
    // Codes: the primitive flags masked with 0xf0 (16 palette16, 32 rgb32, 48 argb32, 64 yuy16).
    // Null, with the outputs unchanged, for any other code. width is the source row length.
    static bgfx::Memory const *zelk_texture_data_to_bgfx_texture_data(bgfx::TextureFormat::Enum &dst_format,
                                                                      std::uint32_t src_format, int width, int height,
                                                                      rgb_t const *palette, void const *base,
                                                                      std::uint16_t &out_pitch, int &width_div_factor,
                                                                      int &width_mul_factor);
    // height x rowpixels x 4 bytes, rows packed width pixels each, as 0xAARRGGBB words.
    static bgfx::Memory const *
    zelk_texture_data_to_bgra32(std::uint32_t src_format, int width, int height, int rowpixels, rgb_t const *palette,
                                void const *base,
                                std::uint32_t palette_length = std::numeric_limits<std::uint32_t>::max());
    // One yuy16 row (Cb or Cr in each word's low byte, Y in its high byte) as 0xAARRGGBB words;
    // the scalar form is what the vector forms must equal, and the fallback without them.
    // widest false keeps to SSE2 where the processor has AVX2.
    static void yuy16_row_to_bgra32(std::uint32_t *dst, std::uint16_t const *src, int width, bool widest = true);
    static void yuy16_row_to_bgra32_scalar(std::uint32_t *dst, std::uint16_t const *src, int width);
    static std::uint64_t get_blend_state(std::uint32_t blend);
    // The bgfx texture width of a source row: rowpixels x mul / div, rounded up so that an odd
    // yuy16 row keeps its last pixel.
    static std::uint16_t texture_width(std::uint32_t rowpixels, int width_mul_factor, int width_div_factor);
    // Whether a name from a chain or effect file stays below the folder it is joined to: not
    // absolute, no ".." component.
    static bool is_relative_name(std::string const &name);
    // The whole file with one zero byte after it; false when it does not open or is 2 GiB or
    // more. A short read leaves zeros after what was read.
    static bool read_file(std::string const &path, std::vector<char> &data);
};

#endif
