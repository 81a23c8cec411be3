// The DIB reader over a stream held in memory: the whole-file path with its header check, and
// the bare-bitmap path of icons with the directory height taken from the input's first byte.
// A success must give a bitmap of the header's size; every outcome is a result code.
#include "fuzzsupport.h"

#include "lib/util/ioprocs.h"
#include "lib/util/msdib.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    zelk::fuzz::capture().clear();
    util::random_read::ptr stream = util::ram_read(data, size);
    if (!stream)
        zelk::fuzz::contract_broken("ram_read refused the input");
    (void)util::msdib_verify_header(*stream);

    bitmap_argb32 bitmap;
    stream->seek(0, SEEK_SET);
    if (util::msdib_read_bitmap(*stream, bitmap) == util::msdib_error::none && !bitmap.valid())
        zelk::fuzz::contract_broken("msdib_read_bitmap succeeded without a bitmap");

    if (size > 1)
    {
        util::random_read::ptr icon = util::ram_read(data + 1, size - 1);
        bitmap_argb32 image;
        if (util::msdib_read_bitmap_data(*icon, image, std::uint32_t(size - 1), data[0]) == util::msdib_error::none &&
            (!image.valid() || (data[0] && image.height() != data[0])))
            zelk::fuzz::contract_broken("msdib_read_bitmap_data succeeded with another height");
    }
    return 0;
}
