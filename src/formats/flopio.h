// Byte access for the image formats. Files come from users and archives: every offset, length
// and count taken from one is checked against the stream's length before anything is sized by
// it, and a read counts only when every byte asked for arrived (the drive's reader pads short
// reads with 0xFF, which never stands in for bytes a format relies on).
#ifndef ZELK_FORMATS_FLOPIO_H
#define ZELK_FORMATS_FLOPIO_H

#include "lib/util/coretypes.h"
#include "flopimg.h"
#include "lib/util/ioprocs.h"

#include <cstddef>
#include <vector>

namespace flopio
{

// False when the stream cannot tell its length.
inline bool length(util::random_read &io, u64 &size) noexcept
{
    return !io.length(size);
}

// True only when all `length` bytes arrived.
inline bool read(util::random_read &io, u64 offset, void *buffer, std::size_t length) noexcept
{
    std::size_t actual = 0;
    return !io.read_at(offset, buffer, length, actual) && actual == length;
}

// What arrives of `length` bytes at `offset` (the rest of the buffer is left as it was).
inline std::size_t read_some(util::random_read &io, u64 offset, void *buffer, std::size_t length) noexcept
{
    std::size_t actual = 0;
    if (io.read_at(offset, buffer, length, actual))
        return 0;
    return actual;
}

inline bool write(util::random_write &io, u64 offset, void const *buffer, std::size_t length) noexcept
{
    std::size_t actual = 0;
    return !io.write_at(offset, buffer, length, actual) && actual == length;
}

// The whole stream, when its length is known and at most `limit`.
inline bool read_all(util::random_read &io, std::vector<u8> &data, u64 limit = u64(1) << 31)
{
    u64 size = 0;
    if (!length(io, size) || size > limit)
        return false;
    data.resize(std::size_t(size));
    return size == 0 || read(io, 0, data.data(), data.size());
}

// Bounded multi-byte values; the caller has checked the range.
constexpr u16 le16(u8 const *p) noexcept
{
    return u16(p[0] | (p[1] << 8));
}
constexpr u32 le32(u8 const *p) noexcept
{
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}
constexpr u16 be16(u8 const *p) noexcept
{
    return u16((p[0] << 8) | p[1]);
}
constexpr u32 be32(u8 const *p) noexcept
{
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]);
}
inline void put_le16(u8 *p, u16 v) noexcept
{
    p[0] = u8(v);
    p[1] = u8(v >> 8);
}
inline void put_le32(u8 *p, u32 v) noexcept
{
    p[0] = u8(v);
    p[1] = u8(v >> 8);
    p[2] = u8(v >> 16);
    p[3] = u8(v >> 24);
}

// Whether [offset, offset + count) lies inside a block of `size` bytes, in 64 bits.
constexpr bool fits(u64 offset, u64 count, u64 size) noexcept
{
    return offset <= size && count <= size - offset;
}

// Whether a whole track lies inside the image's maximal geometry.
inline bool in_geometry(floppy_image const &image, int track, int head) noexcept
{
    int tracks = 0, heads = 0;
    image.get_maximal_geometry(tracks, heads);
    return track >= 0 && head >= 0 && track < tracks && head < heads;
}

} // namespace flopio

#endif
