// Base64 text (RFC 4648 alphabet, "=" padding).
#ifndef ZELK_LIB_UTIL_BASE64_H
#define ZELK_LIB_UTIL_BASE64_H

#include <cstddef>
#include <string>

namespace util
{

std::string base64_encode(void const *data, std::size_t length);

} // namespace util

#endif
