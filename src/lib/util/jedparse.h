// JEDEC fuse maps (".jed" dumps of programmable logic): the text form read into a map, and the
// compact binary form (big-endian fuse count, then the fuses, least significant bit first) that
// system definitions hash. Counts above the map's 65,536 fuses are refused, never stored.
#ifndef ZELK_LIB_UTIL_JEDPARSE_H
#define ZELK_LIB_UTIL_JEDPARSE_H

#include "ioprocs.h"

#include <cstddef>
#include <cstdint>

constexpr int JED_OK = 0;
constexpr int JED_INVALID_DATA = 1;
constexpr int JED_BAD_TRANSMISSION_CHECKSUM = 2;
constexpr int JED_BAD_FUSE_CHECKSUM = 3;

constexpr std::uint32_t JED_MAX_FUSES = 65536;

struct jed_data
{
    std::uint32_t fuse_count = 0;
    std::uint8_t fuse_map[JED_MAX_FUSES / 8] = {}; // fuse n: bit n % 8 of byte n / 8
};

// The text form into data (cleared first); a JED_ result code.
int jed_parse(util::random_read &src, jed_data *data);

// The text form, each piece copied into result only when it fits there whole; gives the full
// size (a length of 0 only measures). A count above the map's capacity is taken as 65,536.
std::size_t jed_output(jed_data const *data, void *result, std::size_t length);

// The binary form into data (cleared first): JED_OK, or JED_INVALID_DATA for a short read or a
// count outside 1 to 65,536.
int jedbin_parse(util::read_stream &src, jed_data *data);

// The size of the binary form; written only when length is at least that. A count above the
// map's capacity is taken as 65,536.
std::size_t jedbin_output(jed_data const *data, void *result, std::size_t length);

#endif
