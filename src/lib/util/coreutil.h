// Packed binary-coded decimal helpers and a CRC-32 that continues from an earlier value.
//
// Packed BCD holds one decimal digit per nibble, the least significant digit lowest; a 32-bit
// word holds eight digits.
#ifndef ZELK_LIB_UTIL_COREUTIL_H
#define ZELK_LIB_UTIL_COREUTIL_H

#include <cstdint>

// Decimal adjustment of the two low digits, as after adding two packed BCD bytes: a carry out of
// the second digit stays in bit 8 and above.
int bcd_adjust(int value);

// Packed BCD of a number; only the eight low decimal digits fit, so larger numbers give the BCD
// of value mod 100,000,000.
std::uint32_t dec_2_bcd(std::uint32_t value);

// Binary value of a packed BCD word. Nibbles above 9 are not refused: each counts with its own
// value (0x1A gives 20).
std::uint32_t bcd_2_dec(std::uint32_t value);

// CRC-32 (zip, PNG) of the bytes, continued from crc; start from 0.
std::uint32_t core_crc32(std::uint32_t crc, std::uint8_t const *buf, std::uint32_t len);

#endif
