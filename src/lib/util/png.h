// PNG images and MNG movie streams.
//
// The reader takes a whole PNG stream into a png_info: the chunks are checked (CRC-32, lengths),
// all IDAT data is inflated as one zlib stream and unfiltered in place, one pass or the seven
// Adam7 passes one after another. expand_buffer_8bit widens 1/2/4-bit samples, copy_to_bitmap
// turns any colour type into ARGB. A failed read leaves the object empty. The writers make
// palette, RGB or RGBA images from IND16, RGB32 and ARGB32 bitmaps with one IDAT chunk, whose
// length is patched afterwards, so they need a random_write. Errors are png_category() codes or
// generic ones; a stream's own errors pass through unchanged.
#ifndef ZELK_UTIL_PNG_H
#define ZELK_UTIL_PNG_H

#include "bitmap.h"
#include "ioprocs.h"
#include "palette.h"

#include <cstdint>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace util
{

enum class png_error : int
{
    none,
    unknown_filter,
    bad_signature,
    decompress_error,
    file_truncated,
    file_corrupt,
    unknown_chunk,
    compress_error,
    unsupported_format
};

std::error_category const &png_category() noexcept;

inline std::error_condition make_error_condition(png_error e) noexcept
{
    return std::error_condition(int(e), png_category());
}

// Buffers from calloc, so image bytes no stream reaches read as zero.
struct png_free_deleter
{
    void operator()(void *p) const noexcept { std::free(p); }
};
using png_buffer = std::unique_ptr<std::uint8_t[], png_free_deleter>;

class png_info
{
public:
    using text_list = std::list<std::pair<std::string, std::string>>;

    png_info() noexcept = default;
    png_info(png_info const &) = delete;
    png_info &operator=(png_info const &) = delete;

    std::error_condition read_file(read_stream &fp) noexcept;
    std::error_condition copy_to_bitmap(bitmap_argb32 &bitmap, bool &hasalpha) noexcept;
    std::error_condition expand_buffer_8bit() noexcept;
    std::error_condition add_text(std::string_view keyword, std::string_view text) noexcept;
    void free_data() noexcept;
    void reset() noexcept;

    static std::error_condition verify_header(read_stream &fp) noexcept;

    png_buffer image;
    std::uint32_t width = 0, height = 0;
    std::uint32_t pixels_per_unit_x = 0, pixels_per_unit_y = 0;
    double gamma = 0.0;
    std::uint32_t resolution_unit = 0;
    std::uint8_t bit_depth = 0;
    std::uint8_t color_type = 0;
    std::uint8_t compression_method = 0;
    std::uint8_t filter_method = 0;
    std::uint8_t interlace_method = 0;

    png_buffer palette;
    std::uint32_t palette_entries = 0;

    png_buffer transparency;
    std::uint32_t transparency_length = 0;

    text_list texts;
};

std::error_condition png_read_bitmap(read_stream &fp, bitmap_argb32 &bitmap) noexcept;

std::error_condition png_write_bitmap(random_write &fp, png_info *info, bitmap_t const &bitmap, int palette_length,
                                      rgb_t const *palette) noexcept;

std::error_condition mng_capture_start(random_write &fp, bitmap_t const &bitmap, unsigned rate) noexcept;
std::error_condition mng_capture_frame(random_write &fp, png_info &info, bitmap_t const &bitmap, int palette_length,
                                       rgb_t const *palette) noexcept;
std::error_condition mng_capture_stop(random_write &fp) noexcept;

} // namespace util

namespace std
{
template <> struct is_error_condition_enum<util::png_error> : public std::true_type
{
};
} // namespace std

#endif
