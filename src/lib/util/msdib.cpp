// DIB reading. Hostile input: every size (rows, palette, masks, the length checks) is computed
// in 64 bits from fields checked first, so no width, height or colour count wraps; the length
// given by the caller bounds what is read, and an image above 2^26 pixels is refused before the
// bitmap is allocated.
#include "msdib.h"

#include "lib/osdcore/osdoutput.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace util
{

namespace
{

constexpr std::uint64_t MAX_PIXELS = std::uint64_t(1) << 26;

// The header fields in host order. A 12-byte core header is converted to the 40-byte form, so size
// then reads 40. The masks come from the stream when the header is long enough to hold them, or
// are set to defaults for uncompressed 16, 24 and 32 bit pixels.
struct bitmap_headers
{
    std::uint32_t size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bpp = 0;
    std::uint32_t comp = 0;
    std::uint32_t rawsize = 0;
    std::int32_t hres = 0;
    std::int32_t vres = 0;
    std::uint32_t colors = 0;
    std::uint32_t important = 0;
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    std::uint32_t alpha = 0;
};

// The header together with the layout derived from it: how many palette bytes follow the header
// and how many bytes each stored row takes.
struct header_info
{
    bitmap_headers header;
    std::uint64_t palette_entries = 0;
    std::uint64_t palette_bytes = 0;
    std::uint64_t row_bytes = 0;
    std::uint32_t entry_size = 4;
    std::uint32_t stored_size = 0; // the header's size in the stream: 12 for a core header
    // Whether pixels are palette indices. With bit masks it stays false, even at 8 bits per pixel
    // or fewer.
    bool indexed = false;
};

std::uint16_t le16(std::uint8_t const *p) noexcept
{
    return std::uint16_t(p[0] | p[1] << 8);
}
std::uint32_t le32(std::uint8_t const *p) noexcept
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Reads exactly `length` bytes; a failure or a short read is file_truncated.
bool read_exact(random_read &read, void *buffer, std::size_t length) noexcept
{
    std::size_t actual = 0;
    return !read_fully(read, buffer, length, actual) && actual == length;
}

msdib_error read_file_header(random_read &read, std::uint32_t &filelen) noexcept
{
    std::uint8_t header[14];
    if (!read_exact(read, header, sizeof(header)))
        return msdib_error::file_truncated;
    if (header[0] != 'B' || header[1] != 'M')
        return msdib_error::bad_signature;
    filelen = le32(header + 2);
    std::uint32_t const offbits = le32(header + 10);
    // The smallest file holding both headers has 14 + 12 = 26 bytes. Callers rely on this when
    // they subtract 14 from the length, which therefore cannot wrap.
    if (filelen <= 25 || offbits <= 25 || offbits > filelen)
        return msdib_error::invalid_data;
    return msdib_error::none;
}

// Fills info and leaves the stream just after the header as stored, where the palette or the
// pixels begin. The length is what remains of the file from the start of this header.
msdib_error dib_read_bitmap_header(random_read &read, header_info &info, std::uint32_t length) noexcept
{
    info = header_info();
    bitmap_headers &h = info.header;
    // Zeroed so that fields beyond a short header, such as the masks of a 40-byte one, read as 0.
    std::uint8_t buffer[56] = {};
    if (!read_exact(read, buffer, 4))
        return msdib_error::file_truncated;
    h.size = le32(buffer);
    if (h.size > length)
        return msdib_error::invalid_data;

    if (h.size == 12)
    {
        if (!read_exact(read, buffer + 4, 8))
            return msdib_error::file_truncated;
        // Kept apart from size, which is about to be overwritten, because the length checks must
        // count the bytes really stored. The compression and colour count stay 0, so an 8-bit
        // image here gets 256 palette entries of 3 bytes, 768 in all.
        info.stored_size = 12;
        h.size = 40;
        h.width = std::int16_t(le16(buffer + 4));
        h.height = std::int16_t(le16(buffer + 6));
        h.planes = le16(buffer + 8);
        h.bpp = le16(buffer + 10);
        info.entry_size = 3;
    }
    else if (h.size == 40 || h.size == 52 || h.size == 56 || h.size == 108 || h.size >= 124)
    {
        info.stored_size = h.size;
        // No field past byte 56 is used. Of a 124-byte header 56 bytes are read and the other 68
        // skipped, so the stream still ends up behind the whole header.
        std::uint32_t const have = std::min<std::uint32_t>(h.size, 56);
        if (!read_exact(read, buffer + 4, have - 4))
            return msdib_error::file_truncated;
        if (h.size > have && read.seek(std::int64_t(h.size - have), SEEK_CUR))
            return msdib_error::seek_failed;
        h.width = std::int32_t(le32(buffer + 4));
        h.height = std::int32_t(le32(buffer + 8));
        h.planes = le16(buffer + 12);
        h.bpp = le16(buffer + 14);
        h.comp = le32(buffer + 16);
        h.rawsize = le32(buffer + 20);
        h.hres = std::int32_t(le32(buffer + 24));
        h.vres = std::int32_t(le32(buffer + 28));
        h.colors = le32(buffer + 32);
        h.important = le32(buffer + 36);
        h.red = le32(buffer + 40);
        h.green = le32(buffer + 44);
        h.blue = le32(buffer + 48);
        h.alpha = le32(buffer + 52);
    }
    else
    {
        return msdib_error::unsupported_format;
    }

    // Limiting the depths here keeps the later shifts by bpp and the bpp / 8 byte steps
    // meaningful.
    switch (h.bpp)
    {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return msdib_error::unsupported_format;
    }
    if (h.planes != 1)
        return msdib_error::unsupported_format;
    // A negative height is legal and means that the rows are stored top to bottom.
    if (h.width < 1 || h.height == 0)
        return msdib_error::invalid_data;

    if (h.comp == 3)
    {
        // The three colour masks occupy bytes 40 to 51, so a shorter header cannot contain them.
        if (h.size < 52)
        {
            osd_printf_verbose("DIB image data specifies bit masks but is too small (size %u)\n", h.size);
            return msdib_error::invalid_data;
        }
        // Pixels with masks do not use the colour table, but its bytes come before the pixels and
        // have to be skipped.
        info.palette_entries = h.colors;
    }
    else if (h.comp != 0)
    {
        return msdib_error::unsupported_format;
    }
    else if (h.bpp <= 8)
    {
        info.indexed = true;
        // Too many colours are reported but accepted; the reader keeps the entries a pixel can
        // name and skips the rest.
        if ((1u << h.bpp) < h.colors)
        {
            osd_printf_verbose("DIB image data has oversized palette with %u entries for %u bits per pixel\n", h.colors,
                               unsigned(h.bpp));
        }
        // A colour count of 0 means a full palette: at 4 bits per pixel 0 gives 16 entries, while
        // 10 gives 10. One-bit images have two whatever the header says.
        info.palette_entries = h.bpp == 1 ? 2 : (h.colors ? h.colors : (1u << h.bpp));
    }
    else if (h.bpp == 16)
    {
        // Five bits for each colour, with the top bit of the pixel unused.
        h.red = 0x7c00;
        h.green = 0x03e0;
        h.blue = 0x001f;
        h.alpha = 0;
    }
    else
    {
        h.red = 0xff0000;
        h.green = 0x00ff00;
        h.blue = 0x0000ff;
        h.alpha = 0;
    }
    info.palette_bytes = info.palette_entries * info.entry_size;
    // Rows are padded to whole 32-bit words. Five pixels of 24 bits make 120 bits, which rounds up
    // to 4 words, or 16 bytes.
    info.row_bytes = ((std::uint64_t(h.bpp) * std::uint32_t(h.width) + 31) / 32) * 4;
    return msdib_error::none;
}

// Where a colour channel sits in a pixel: its lowest bit and its number of bits. A width of 0
// means that the channel is absent.
struct channel
{
    unsigned shift = 0;
    unsigned width = 0;
};

// The top run of 1 bits of each mask; false when a mask has further bits below its run.
bool analyse_mask(std::uint32_t mask, channel &ch) noexcept
{
    ch = channel();
    // An empty mask is valid and leaves the width at 0. It must return here, as the search below
    // needs a set bit to stop at.
    if (!mask)
        return true;
    int top = 31;
    while (!(mask >> top & 1))
        --top;
    // Extends the run downwards while the next lower bit is set. For 0x03e0 top is 9 and bottom is
    // 5, giving shift 5 and width 5.
    int bottom = top;
    while (bottom > 0 && (mask >> (bottom - 1) & 1))
        --bottom;
    ch.shift = unsigned(bottom);
    ch.width = unsigned(top - bottom + 1);
    return !(mask & ((std::uint32_t(1) << bottom) - 1));
}

// Extracts a channel and stretches it to 8 bits by repeating its bits, so that full scale becomes
// 255. For 5 bits, 31 is shifted to 0xf8, then 0xf8 >> 5 fills the low bits to give 0xff; 16
// becomes 0x84. The width must be at most 8, or the left shift count would wrap.
std::uint8_t channel_value(std::uint32_t v, channel const &ch) noexcept
{
    if (!ch.width)
        return 0;
    unsigned value = ((v >> ch.shift) & ((1u << ch.width) - 1)) << (8 - ch.width);
    for (unsigned shift = ch.width; shift < 8; shift *= 2)
        value |= value >> shift;
    return std::uint8_t(value);
}

} // anonymous namespace

// Judges the headers against the file length they state, without reading palette or pixels. The
// stream is left after the DIB header.
msdib_error msdib_verify_header(random_read &read) noexcept
{
    std::uint32_t filelen = 0;
    if (msdib_error err = read_file_header(read, filelen); err != msdib_error::none)
        return err;
    header_info info;
    if (msdib_error err = dib_read_bitmap_header(read, info, filelen - 14); err != msdib_error::none)
        return err;
    // Widened before abs, because the lowest 32-bit height has no positive 32-bit counterpart.
    std::uint64_t const height = std::uint64_t(std::abs(std::int64_t(info.header.height)));
    if (filelen < height * info.row_bytes + info.palette_bytes + info.stored_size + 14)
        return msdib_error::file_truncated;
    return msdib_error::none;
}

msdib_error msdib_read_bitmap(random_read &read, bitmap_argb32 &bitmap) noexcept
{
    std::uint32_t filelen = 0;
    if (msdib_error err = read_file_header(read, filelen); err != msdib_error::none)
        return err;
    // The length now counts from the DIB header. A directory height of 0 says that no AND mask is
    // expected.
    return msdib_read_bitmap_data(read, bitmap, filelen - 14, 0);
}

// Works strictly forward through the stream: header, palette or masks, colour rows, then AND mask
// rows. A non-zero dirheight is the height to expect, which the header may state doubled when a
// mask follows. A read failing among the rows returns with the bitmap allocated but filled just in
// part.
msdib_error msdib_read_bitmap_data(random_read &read, bitmap_argb32 &bitmap, std::uint32_t length,
                                   std::uint32_t dirheight) noexcept
{
    if (length < 12)
        return msdib_error::file_truncated;
    header_info info;
    if (msdib_error err = dib_read_bitmap_header(read, info, length); err != msdib_error::none)
        return err;
    bitmap_headers &h = info.header;

    bool const topdown = h.height < 0;
    std::int64_t height = std::abs(std::int64_t(h.height));
    // With a directory height of 32, a header height of 64 means 32 colour rows followed by 32
    // mask rows.
    bool const masked_and = dirheight && height == 2 * std::int64_t(dirheight);
    if (masked_and)
    {
        height /= 2;
    }
    else if (dirheight && height != dirheight)
    {
        osd_printf_verbose("DIB image data height %d doesn't match directory height %u with or without AND mask\n",
                           h.height, dirheight);
        return msdib_error::unsupported_format;
    }
    std::uint64_t const width = std::uint32_t(h.width);
    // The mask has one bit per pixel and the same padding to words: 48 pixels take 8 bytes.
    std::uint64_t const mask_row_bytes = masked_and ? ((width + 31) / 32) * 4 : 0;
    // the header as stored: a core header counts 12 bytes, not the 40 of its converted form
    if (length < info.stored_size + info.palette_bytes + (info.row_bytes + mask_row_bytes) * std::uint64_t(height))
        return msdib_error::file_truncated;
    // Both factors are at least 1, so passing this also bounds each of them and makes the
    // narrowing to s32 below lossless.
    if (width * std::uint64_t(height) > MAX_PIXELS)
        return msdib_error::unsupported_format;

    std::vector<std::uint32_t> palette;
    std::array<channel, 4> channels{}; // red, green, blue, alpha
    try
    {
        if (info.indexed)
        {
            // Only the entries a pixel can name are kept; the rest (a header may claim 2^32 - 1)
            // are read through a small buffer, so memory never follows a claimed count.
            std::size_t const colours = std::size_t(std::min<std::uint64_t>(info.palette_entries, 1u << h.bpp));
            std::vector<std::uint8_t> raw(colours * info.entry_size);
            if (!read_exact(read, raw.data(), raw.size()))
                return msdib_error::file_truncated;
            std::uint8_t skipped[4096];
            // The difference cannot go negative, since colours is at most palette_entries. An
            // 8-bit image claiming 300 four-byte entries keeps 1,024 bytes and skips 176.
            for (std::uint64_t left = info.palette_bytes - raw.size(); left;)
            {
                std::size_t const chunk = std::size_t(std::min<std::uint64_t>(left, sizeof(skipped)));
                if (!read_exact(read, skipped, chunk))
                    return msdib_error::file_truncated;
                left -= chunk;
            }
            palette.resize(colours);
            for (std::size_t i = 0; i < colours; ++i)
            {
                std::uint8_t const *const entry = &raw[i * info.entry_size];
                // Entries are stored blue, green, red. A fourth byte, if present, is ignored and
                // the colour made opaque.
                palette[i] = 0xff000000u | std::uint32_t(entry[2]) << 16 | std::uint32_t(entry[1]) << 8 | entry[0];
            }
        }
    }
    catch (std::bad_alloc const &)
    {
        return msdib_error::out_of_memory;
    }
    if (!info.indexed)
    {
        if (info.palette_bytes && read.seek(std::int64_t(info.palette_bytes), SEEK_CUR))
            return msdib_error::seek_failed;
        std::uint32_t const masks[4] = {h.red, h.green, h.blue, h.alpha};
        for (int i = 0; i < 4; ++i)
        {
            if (!analyse_mask(masks[i], channels[i]))
            {
                osd_printf_verbose("DIB image data specifies non-contiguous channel masks 0x%x | 0x%x | 0x%x | 0x%x\n",
                                   h.red, h.green, h.blue, h.alpha);
                break;
            }
        }
        // Rejects masks naming bits that the pixel lacks, such as 0x10000 at 16 bits. The 32-bit
        // depth is left out because shifting a 32-bit value by 32 is undefined.
        if (h.bpp < 32)
        {
            for (std::uint32_t mask : masks)
                if (mask >> h.bpp)
                    return msdib_error::invalid_data;
        }
        for (auto &ch : channels)
        {
            // Keeps the top 8 bits of a wider channel, as channel_value requires: 10 bits at shift
            // 20 become 8 bits at shift 22.
            if (ch.width > 8)
            {
                ch.shift += ch.width - 8;
                ch.width = 8;
            }
        }
    }

    std::unique_ptr<std::uint8_t[]> row(new (std::nothrow)
                                            std::uint8_t[std::size_t(std::max(info.row_bytes, mask_row_bytes))]);
    if (!row)
        return msdib_error::out_of_memory;
    // This function is noexcept, so an escaping bad_alloc would end the program. It is swallowed
    // here and the valid() test reports the failure instead.
    try
    {
        bitmap.allocate(s32(width), s32(height));
    }
    catch (std::bad_alloc const &)
    {
    }
    if (!bitmap.valid())
        return msdib_error::out_of_memory;

    unsigned const bpp = h.bpp;
    for (std::int64_t i = 0; i < height; ++i)
    {
        // Rows normally come bottom first, so the first one read lands at height - 1.
        s32 const y = s32(topdown ? i : height - 1 - i);
        if (!read_exact(read, row.get(), std::size_t(info.row_bytes)))
            return msdib_error::file_truncated;
        std::uint32_t *const dest = bitmap.pix(y);
        std::uint8_t const *src = row.get();
        for (std::uint64_t x = 0; x < width; ++x)
        {
            std::uint32_t v;
            if (bpp <= 8)
            {
                // Pixels are packed from the high bits down. At 2 bits per pixel, x = 5 starts at
                // bit 10: byte 1, shifted right by 8 - 2 - 2 = 4.
                std::uint64_t const bit = x * bpp;
                v = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
            }
            else
            {
                std::uint8_t const *const p = src + x * (bpp / 8);
                v = p[0] | std::uint32_t(p[1]) << 8;
                if (bpp >= 24)
                    v |= std::uint32_t(p[2]) << 16;
                if (bpp == 32)
                    v |= std::uint32_t(p[3]) << 24;
            }
            if (info.indexed)
            {
                // A palette may be shorter than the depth allows: with 10 entries at 4 bits, index
                // 12 has no colour and becomes transparent black.
                if (v < palette.size())
                {
                    dest[x] = palette[v];
                }
                else
                {
                    dest[x] = 0;
                    osd_printf_verbose("DIB image data has out-of-range color %u at (%d, %d) with %u palette entries\n",
                                       v, int(x), int(y), unsigned(palette.size()));
                }
            }
            else
            {
                // Without an alpha mask the pixel is opaque; channel_value would give 0 for the
                // absent channel and hide the image.
                std::uint32_t const alpha = channels[3].width ? channel_value(v, channels[3]) : 0xff;
                dest[x] = alpha << 24 | std::uint32_t(channel_value(v, channels[0])) << 16 |
                          std::uint32_t(channel_value(v, channels[1])) << 8 | channel_value(v, channels[2]);
            }
        }
    }

    if (masked_and)
    {
        for (std::int64_t i = 0; i < height; ++i)
        {
            s32 const y = s32(topdown ? i : height - 1 - i);
            if (!read_exact(read, row.get(), std::size_t(mask_row_bytes)))
                return msdib_error::file_truncated;
            std::uint32_t *const dest = bitmap.pix(y);
            // A set mask bit clears the alpha and keeps the colour; a clear bit leaves the pixel
            // as decoded.
            for (std::uint64_t x = 0; x < width; ++x)
                if (row[x / 8] >> (7 - x % 8) & 1)
                    dest[x] &= 0x00ffffffu;
        }
    }
    return msdib_error::none;
}

} // namespace util
