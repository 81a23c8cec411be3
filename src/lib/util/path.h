// The one test for a folder separator that all path code shares.
//
// Host paths on Linux separate folders with "/" only; "\" and ":" are ordinary characters in
// file names, so a drive prefix or a Windows-style path is just a name here.
#ifndef ZELK_LIB_UTIL_PATH_H
#define ZELK_LIB_UTIL_PATH_H

namespace util
{

constexpr bool is_directory_separator(char c) noexcept
{
    return c == '/';
}

} // namespace util

#endif
