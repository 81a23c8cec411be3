// Artwork image loading over a stream held in memory: detection, the PNG, JPEG and DIB loaders,
// and the PNG alpha mode over a fixed bitmap. Detection must leave the stream at its start; a
// failed load must leave no pixels; the alpha mode must not touch red, green or blue.
#include "fuzzsupport.h"

#include "emu/render/rendutil.h"

#include "lib/util/ioprocs.h"

#include <cstdint>
#include <cstdio>

namespace
{

constexpr u32 rgb_of(s32 x, s32 y) noexcept
{
    return u32(x * 37 + y * 11) & 0x00ffffffu;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    zelk::fuzz::capture().clear();
    util::random_read::ptr stream = util::ram_read(data, size);
    if (!stream)
        zelk::fuzz::contract_broken("ram_read refused the input");

    stream->seek(0, SEEK_END);
    render_detect_image(*stream);
    std::uint64_t position = ~std::uint64_t(0);
    if (stream->tell(position) || position != 0)
        zelk::fuzz::contract_broken("detection left the stream away from its start");

    bitmap_argb32 bitmap;
    auto const check = [&bitmap](bool failed, char const *what)
    {
        if (failed && (bitmap.valid() || bitmap.width() || bitmap.height()))
            zelk::fuzz::contract_broken(what);
    };

    std::size_t errors = zelk::fuzz::error_count();
    stream->seek(0, SEEK_SET);
    render_load_png(bitmap, *stream);
    check(zelk::fuzz::error_count() != errors, "a failed PNG load left pixels");

    errors = zelk::fuzz::error_count();
    stream->seek(0, SEEK_SET);
    render_load_jpeg(bitmap, *stream);
    check(zelk::fuzz::error_count() != errors, "a failed JPEG load left pixels");

    errors = zelk::fuzz::error_count();
    stream->seek(0, SEEK_SET);
    render_load_msdib(bitmap, *stream);
    check(zelk::fuzz::error_count() != errors, "a failed DIB load left pixels");

    // The alpha mode over a bitmap of the size the input's IHDR names, when it is small.
    s32 width = 16, height = 16;
    if (size >= 24)
    {
        std::uint32_t const w = std::uint32_t(data[16]) << 24 | data[17] << 16 | data[18] << 8 | data[19];
        std::uint32_t const h = std::uint32_t(data[20]) << 24 | data[21] << 16 | data[22] << 8 | data[23];
        if (w && h && w <= 256 && h <= 256)
        {
            width = s32(w);
            height = s32(h);
        }
    }
    bitmap_argb32 mask(width, height);
    for (s32 y = 0; y < height; ++y)
        for (s32 x = 0; x < width; ++x)
            mask.pix(y)[x] = 0xff000000u | rgb_of(x, y);
    stream->seek(0, SEEK_SET);
    render_load_png(mask, *stream, true);
    for (s32 y = 0; y < height; ++y)
        for (s32 x = 0; x < width; ++x)
            if ((mask.pix(y)[x] & 0x00ffffffu) != rgb_of(x, y))
                zelk::fuzz::contract_broken("the alpha mode changed red, green or blue");
    return 0;
}
