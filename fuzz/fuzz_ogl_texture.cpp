// The OpenGL renderer's texture preparation without GL: texture descriptions decoded from the
// bytes (sizes, row lengths, formats and flags, palette lengths, prescales, maxima, facilities)
// go through the kind and size choice, then the converter writes into a buffer of exactly the
// chosen image size with guard words after it, which must stay untouched. The source and the
// palette are exactly as large as the description says.
#include "fuzzsupport.h"

#include "osd/modules/render/drawogl.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

constexpr std::uint32_t GUARD_VALUE = 0xA5A5A5A5;
constexpr std::size_t GUARD_WORDS = 64;

struct reader
{
    std::uint8_t const *data;
    std::size_t size;
    std::size_t pos = 0;

    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    std::uint32_t word() { return std::uint32_t(byte()) | std::uint32_t(byte()) << 8; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    reader in{data, size};
    zelk::fuzz::capture().clear();

    std::uint32_t const width = in.word() % 300;
    std::uint32_t const height = in.word() % 200;
    std::uint32_t const rowpixels = width + in.byte() % 16;
    std::uint32_t const flags = std::uint32_t(in.word()) | (std::uint32_t(in.byte()) << 16);
    std::uint32_t const palette_length = in.word() % 0x400;
    bool const with_palette = in.byte() & 1;
    ogl_texture_caps caps;
    caps.max_texture_width = 16 << (in.byte() % 10);
    caps.max_texture_height = 16 << (in.byte() % 10);
    std::uint8_t const facilities = in.byte();
    caps.pow2_only = facilities & 1;
    caps.use_texture_rect = facilities & 2;
    caps.use_glsl = facilities & 4;
    caps.use_pbo = facilities & 8;
    caps.window_prescale = 1 + in.byte() % 8;

    // 32-bit texels whatever the format: 16-bit formats read half of them.
    std::vector<std::uint32_t> source(std::size_t(rowpixels) * height);
    for (std::uint32_t &texel : source)
        texel = in.byte() * 0x01010101u ^ in.byte() << 8;
    std::vector<rgb_t> palette(palette_length);
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = rgb_t(std::uint32_t(i * 0x9e3779b9u));

    render_texinfo texinfo;
    texinfo.base = source.empty() ? nullptr : source.data();
    texinfo.rowpixels = rowpixels;
    texinfo.width = width;
    texinfo.height = height;
    texinfo.palette = with_palette ? palette.data() : nullptr;
    texinfo.palette_length = with_palette ? palette_length : 0;

    ogl_texture_info texture;
    texture.flags = flags;
    texture.texinfo = texinfo;
    texture.x_prescale = texture.y_prescale = (flags & PRIMFLAG_SCREENTEX) ? caps.window_prescale : 1;
    texture.format = ogl_texture_format(texinfo, flags);
    ogl_texture_compute_size_type(caps, texinfo, texture, flags);
    if (texture.raw_width < 0 || texture.raw_height < 0 || texture.create_width < texture.raw_width ||
        texture.create_height < texture.raw_height)
        zelk::fuzz::contract_broken("image sizes out of their storage");
    if (!texinfo.base || width == 0 || height == 0)
        return 0;

    std::size_t const pixels = std::size_t(texture.raw_width) * std::size_t(texture.raw_height);
    std::vector<std::uint32_t> image(pixels + GUARD_WORDS, GUARD_VALUE);
    ogl_texture_convert(texture, texinfo, flags, image.data());
    for (std::size_t i = pixels; i < image.size(); ++i)
        if (image[i] != GUARD_VALUE)
            zelk::fuzz::contract_broken("converter wrote past its image");
    (void)ogl_texture_compute_hash(texinfo, flags);
    return 0;
}
