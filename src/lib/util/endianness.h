// Byte order of multi-byte units in memory and on buses.
#ifndef ZELK_LIB_UTIL_ENDIANNESS_H
#define ZELK_LIB_UTIL_ENDIANNESS_H

#include "coretypes.h"

namespace util
{

enum class endianness : u8
{
    little = 0,
    big = 1,
    native = little // x86-64
};

// "little" or "big", as messages spell them.
constexpr char const *endian_name(endianness order) noexcept
{
    return order == endianness::little ? "little" : "big";
}

} // namespace util

using endianness_t = util::endianness;

#endif
