// Helpers of the media image layer: comma-separated extension lists, the base-2 logarithm of a
// power-of-two size, and the CCITT CRC-16 of disk image formats.
#ifndef ZELK_FORMATS_IMAGEUTL_H
#define ZELK_FORMATS_IMAGEUTL_H

#include "lib/util/coretypes.h"
#include "lib/util/hashing.h"

#include <cstddef>

// Whether `ext` (a leading "." skipped) is one of the comma-separated entries of `extensions`,
// letter case ignored; never for an extension that holds a comma.
bool image_find_extension(char const *extensions, char const *ext);

// Appends each entry of `extensions` that the list in `buffer` does not hold yet (letter case
// ignored), comma-separated and in order; the text never passes buffer_size - 1 characters.
void image_specify_extension(char *buffer, std::size_t buffer_size, char const *extensions);

// k for 2^k, -1 for 0 and for other positive values, 0 for negative ones.
int compute_log2(int value) noexcept;

// Most significant bit first, polynomial 0x1021: the table the core's CRC-16 creator uses.
inline constexpr auto const &ccitt_crc16_table = util::crc16_creator::s_table;

// The caller gives the start value (0xFFFF for CRC-16/CCITT-FALSE).
u16 ccitt_crc16(u16 crc, void const *data, std::size_t length) noexcept;
constexpr u16 ccitt_crc16_one(u16 crc, u8 data) noexcept
{
    return u16((crc << 8) ^ ccitt_crc16_table[((crc >> 8) ^ data) & 0xff]);
}

#endif
