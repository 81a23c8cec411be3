/*
 * Pads a short frame with zeros and appends its CRC-32; the buffer must have room for both.
 */
#include "framecomplete.h"

#include "lib/util/hashing.h"

#include <cstring>

int complete_frame(u8 *frame, int length) noexcept
{
    if (length < NETDEV_MIN_FRAME)
    {
        std::memset(frame + length, 0, std::size_t(NETDEV_MIN_FRAME - length));
        length = NETDEV_MIN_FRAME;
    }
    util::crc32_creator crc;
    crc.append(frame, u32(length));
    u32 const fcs = crc.finish();
    // Low byte first: 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < NETDEV_FCS_BYTES; ++i)
        frame[length + i] = u8(fcs >> (8 * i));
    return length + NETDEV_FCS_BYTES;
}
