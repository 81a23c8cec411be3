/*
 * Converts packed decimal nibble by nibble with plain arithmetic, and leaves the CRC to
 * libdeflate.
 */
#include "coreutil.h"

#include <libdeflate.h>

int bcd_adjust(int value)
{
    if ((value & 0x0f) > 0x09)
        value += 0x06;
    // Runs second because the low digit may carry into this one: 0x9A becomes 0xA0, then 0x100.
    if ((value & 0xf0) > 0x90)
        value += 0x60;
    return value;
}

std::uint32_t dec_2_bcd(std::uint32_t value)
{
    std::uint32_t result = 0;
    // Stops before a shift of 32, which would be undefined.
    for (int shift = 0; shift < 32 && value != 0; shift += 4)
    {
        result |= (value % 10) << shift;
        value /= 10;
    }
    return result;
}

std::uint32_t bcd_2_dec(std::uint32_t value)
{
    std::uint32_t result = 0;
    std::uint32_t scale = 1;
    for (; value != 0; value >>= 4, scale *= 10)
        result += (value & 0x0f) * scale;
    return result;
}

std::uint32_t core_crc32(std::uint32_t crc, std::uint8_t const *buf, std::uint32_t len)
{
    // The CRC-32 creator's computation: zlib's value, continued from the given CRC.
    if (len == 0)
        return crc;
    return std::uint32_t(::libdeflate_crc32(crc, buf, len));
}
