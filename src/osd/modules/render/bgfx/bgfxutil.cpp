#include "bgfxutil.h"

#include "bx.h"

#include <algorithm>
#include <cstring>

namespace
{

// The second word of an odd yuy16 row's last pair: Y 16, chroma 128.
constexpr std::uint16_t YUY_PAD = 0x1080;

std::uint8_t clamp_byte(int value)
{
    return std::uint8_t(std::clamp(value, 0, 255));
}

std::uint32_t yuv_to_argb(int y, int cb, int cr)
{
    int const c = 298 * (y - 16);
    int const r = (c + 409 * (cr - 128) + 128) >> 8;
    int const g = (c - 100 * (cb - 128) - 208 * (cr - 128) + 128) >> 8;
    int const b = (c + 516 * (cb - 128) + 128) >> 8;
    return 0xff000000u | std::uint32_t(clamp_byte(r)) << 16 | std::uint32_t(clamp_byte(g)) << 8 | clamp_byte(b);
}

std::uint32_t swap_red_blue(std::uint32_t value)
{
    return (value & 0xff00ff00u) | (value & 0xffu) << 16 | ((value >> 16) & 0xffu);
}

} // namespace

bool bgfx_util::is_relative_name(std::string const &name)
{
    if (!name.empty() && name.front() == '/')
        return false;
    std::size_t start = 0;
    while (start <= name.size())
    {
        std::size_t const end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

std::uint16_t bgfx_util::texture_width(std::uint32_t rowpixels, int width_mul_factor, int width_div_factor)
{
    if (width_div_factor <= 0)
        width_div_factor = 1;
    std::uint64_t const width = (std::uint64_t(rowpixels) * std::uint64_t(std::max(width_mul_factor, 0)) +
                                 std::uint64_t(width_div_factor) - 1) /
                                std::uint64_t(width_div_factor);
    return std::uint16_t(std::min<std::uint64_t>(width, 0xffff));
}

bgfx::Memory const *bgfx_util::zelk_texture_data_to_bgfx_texture_data(bgfx::TextureFormat::Enum &dst_format,
                                                                      std::uint32_t src_format, int width, int height,
                                                                      rgb_t const *, void const *base,
                                                                      std::uint16_t &out_pitch, int &width_div_factor,
                                                                      int &width_mul_factor)
{
    if (width < 0 || height < 0 || (!base && width && height))
        return nullptr;
    bgfx::TextureFormat::Enum format;
    int div = 1, mul = 1;
    std::uint32_t source_bpp;
    switch (src_format)
    {
    case 16:
        format = bgfx::TextureFormat::R8;
        mul = 2;
        source_bpp = 2;
        break;
    case 32:
    case 48:
        format = bgfx::TextureFormat::BGRA8;
        source_bpp = 4;
        break;
    case 64:
        format = bgfx::TextureFormat::BGRA8;
        div = 2;
        source_bpp = 2;
        break;
    default:
        return nullptr;
    }
    std::uint16_t const texels = texture_width(std::uint32_t(width), mul, div);
    bgfx::TextureInfo info;
    bgfx::calcTextureSize(info, texels, std::uint16_t(std::min(height, 0xffff)), 1, false, false, 1, format);
    std::size_t const source_row = std::size_t(width) * source_bpp;
    std::size_t const texture_row = std::size_t(info.storageSize) / std::max<std::size_t>(info.height, 1);
    bgfx::Memory const *memory;
    if (texture_row == source_row)
        memory = bgfx::copy(base, info.storageSize);
    else
    {
        // An odd yuy16 row: each row gets the missing half word of its last pair.
        memory = bgfx::alloc(info.storageSize);
        auto const *source = static_cast<std::uint8_t const *>(base);
        for (int y = 0; y < info.height; ++y)
        {
            std::uint8_t *const row = memory->data + std::size_t(y) * texture_row;
            std::memcpy(row, source + std::size_t(y) * source_row, std::min(source_row, texture_row));
            for (std::size_t at = source_row; at + 1 < texture_row; at += 2)
                std::memcpy(row + at, &YUY_PAD, 2);
        }
    }
    dst_format = format;
    out_pitch = std::uint16_t(std::min<std::size_t>(texture_row, 0xffff));
    width_div_factor = div;
    width_mul_factor = mul;
    return memory;
}

bgfx::Memory const *bgfx_util::zelk_texture_data_to_bgra32(std::uint32_t src_format, int width, int height,
                                                           int rowpixels, rgb_t const *palette, void const *base,
                                                           std::uint32_t palette_length)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    rowpixels = std::max(rowpixels, width);
    std::size_t const size = std::size_t(height) * std::size_t(rowpixels) * 4;
    bgfx::Memory const *const memory = bgfx::alloc(std::uint32_t(std::min<std::size_t>(size, 0xffffffffu)));
    if (!base || std::size_t(memory->size) < size)
        return memory;
    auto *const out = reinterpret_cast<std::uint32_t *>(memory->data);
    auto const entry = [palette, palette_length](std::uint32_t index) -> std::uint32_t
    { return index < palette_length ? std::uint32_t(palette[index]) : 0xff000000u; };
    for (int y = 0; y < height; ++y)
    {
        std::uint32_t *const dst = out + std::size_t(y) * width;
        switch (src_format)
        {
        case 16:
        {
            auto const *src = static_cast<std::uint16_t const *>(base) + std::size_t(y) * rowpixels;
            for (int x = 0; x < width; ++x)
                dst[x] = palette ? (entry(src[x]) | 0xff000000u)
                                 : 0xff000000u | (src[x] & 0xffu) * 0x010101u; // no palette: grey
            break;
        }
        case 32:
        case 48:
        {
            auto const *src = static_cast<std::uint32_t const *>(base) + std::size_t(y) * rowpixels;
            for (int x = 0; x < width; ++x)
            {
                std::uint32_t const pixel = src[x];
                if (!palette)
                    dst[x] = src_format == 32 ? pixel | 0xff000000u : pixel;
                else
                {
                    std::uint32_t const v =
                        entry((pixel >> 16) & 0xff) | entry(256 + ((pixel >> 8) & 0xff)) | entry(512 + (pixel & 0xff));
                    dst[x] = src_format == 32 ? swap_red_blue(v) | 0xff000000u
                                              : swap_red_blue((v & 0x00ffffffu) | (pixel & 0xff000000u));
                }
            }
            break;
        }
        case 64:
        {
            auto const *src = static_cast<std::uint16_t const *>(base) + std::size_t(y) * rowpixels;
            auto const luma = [&](std::uint16_t word) -> int
            { return palette ? int(entry(word >> 8) & 0xff) : int(word >> 8); };
            int x = 0;
            for (; x + 1 < width; x += 2)
            {
                int const cb = src[x] & 0xff, cr = src[x + 1] & 0xff;
                dst[x] = yuv_to_argb(luma(src[x]), cb, cr);
                dst[x + 1] = yuv_to_argb(luma(src[x + 1]), cb, cr);
            }
            // The last, unpaired pixel of an odd row: its own word, neutral Cr.
            if (x < width)
                dst[x] = yuv_to_argb(luma(src[x]), src[x] & 0xff, 128);
            break;
        }
        default:
            return memory;
        }
    }
    return memory;
}

std::uint64_t bgfx_util::get_blend_state(std::uint32_t blend)
{
    switch (blend)
    {
    case 1:
        return 0x6565000;
    case 2:
        return 0x1719000;
    case 3:
        return 0x2525000;
    default:
        return 0;
    }
}

bool bgfx_util::read_file(std::string const &path, std::vector<char> &data)
{
    bx::FileReader reader;
    if (!reader.open(path))
        return false;
    std::int64_t const size = reader.seek(0, bx::Whence::End);
    reader.seek(0, bx::Whence::Begin);
    if (size < 0 || size >= 0x7fffffff)
        return false;
    data.assign(std::size_t(size) + 1, '\0');
    reader.read(data.data(), std::int32_t(size));
    return true;
}
