// Taking file names apart without touching the file system.
//
// Every result is a view into the argument, so nothing is allocated; a result that finds nothing
// is an empty view with no data pointer. Folders are cut at util::is_directory_separator.
#ifndef ZELK_LIB_UTIL_FILENAME_H
#define ZELK_LIB_UTIL_FILENAME_H

#include <string_view>

// What follows the last folder separator (the whole name when there is none); empty when the
// name ends in a separator. Stripping the extension cuts at the last period unless that period
// opens the base, so ".hidden" stays whole.
std::string_view core_filename_extract_base(std::string_view name, bool strip_extension = false);

// From the last period to the end, with or without the period. The search does not stop at
// folder separators: the extension of "dir.d/file" is ".d/file".
std::string_view core_filename_extract_extension(std::string_view name, bool strip_period = false);

// True when the name ends with the ending, letters compared without case; every name ends with
// the empty ending.
bool core_filename_ends_with(std::string_view name, std::string_view ending);

#endif
