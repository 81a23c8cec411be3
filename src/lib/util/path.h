// The one test for a folder separator that all path code shares, and the one way names are
// matched in another letter case.
//
// Host paths on Linux separate folders with "/" only; "\" and ":" are ordinary characters in
// file names, so a drive prefix or a Windows-style path is just a name here.
#ifndef ZELK_LIB_UTIL_PATH_H
#define ZELK_LIB_UTIL_PATH_H

#include <string>
#include <string_view>
#include <vector>

namespace util
{

constexpr bool is_directory_separator(char c) noexcept
{
    return c == '/';
}

// Whether two names are equal with ASCII case folded.
bool same_name_folded(std::string_view a, std::string_view b) noexcept;

// The names in a folder ("" is the current one) as listed, without "." and ".."; empty when it
// cannot be listed.
std::vector<std::string> list_folder_names(std::string const &folder);

// Among the names equal to `name` with ASCII case folded, the first in byte order, or null.
std::string const *first_folded_match(std::vector<std::string> const &names, std::string_view name);

// A file named as written when it exists, else the entry of its folder that matches its last
// component with ASCII case folded; empty when there is none. The folder is used as written.
std::string resolve_file_case(std::string const &path);

} // namespace util

#endif
