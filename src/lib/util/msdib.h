// Windows device-independent bitmaps: BMP files and the bare bitmaps of icon files, with their
// 1-bit AND masks, read into ARGB. Indexed depths take their palette; 16, 24 and 32 bits take
// the default or the header's channel masks. Diagnostics go to the verbose channel; callers act
// on the result code and reset the bitmap on failure (it keeps the rows read before a failure).
#ifndef ZELK_UTIL_MSDIB_H
#define ZELK_UTIL_MSDIB_H

#include "bitmap.h"
#include "ioprocs.h"

#include <cstdint>

namespace util
{

enum class msdib_error : int
{
    none,
    out_of_memory,
    seek_failed,
    bad_signature,
    file_truncated,
    invalid_data,
    unsupported_format
};

msdib_error msdib_verify_header(random_read &read) noexcept;
msdib_error msdib_read_bitmap(random_read &read, bitmap_argb32 &bitmap) noexcept;
msdib_error msdib_read_bitmap_data(random_read &read, bitmap_argb32 &bitmap, std::uint32_t length,
                                   std::uint32_t dirheight = 0) noexcept;

} // namespace util

#endif
