// The PNG reader over a stream held in memory: read_file, then expansion and conversion of
// whatever was read, and a write of the result back out. A failed read must leave the png_info
// empty; a successful one must hold an image.
#include "fuzzsupport.h"

#include "lib/util/ioprocs.h"
#include "lib/util/png.h"

#include <cstdint>
#include <system_error>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    util::random_read::ptr stream = util::ram_read(data, size);
    if (!stream)
        zelk::fuzz::contract_broken("ram_read refused the input");

    util::png_info info;
    std::error_condition const err = info.read_file(*stream);
    if (err)
    {
        if (info.image || info.palette || info.transparency || !info.texts.empty() || info.width || info.height ||
            info.bit_depth || info.color_type || info.palette_entries || info.transparency_length)
            zelk::fuzz::contract_broken("a failed read_file left data in its png_info");
        return 0;
    }
    if (!info.image)
        zelk::fuzz::contract_broken("a successful read_file holds no image");

    if (info.expand_buffer_8bit())
        return 0;
    bitmap_argb32 bitmap;
    bool hasalpha = false;
    if (info.copy_to_bitmap(bitmap, hasalpha))
        return 0;
    if (bitmap.width() != int(info.width) || bitmap.height() != int(info.height))
        zelk::fuzz::contract_broken("copy_to_bitmap gave another size");
    return 0;
}
