// The 7-Zip reader: util::archive_file over 7z archives (opened with archive_file::open_7z),
// with its own cache of closed archives.
//
// Members are found by index order; searches return the member's index. A solid block decoded
// for one member stays in memory, also while the archive sits in the cache, so members of one
// block read in turn are decoded once.
#ifndef ZELK_LIB_UTIL_UN7Z_H
#define ZELK_LIB_UTIL_UN7Z_H

#include <array>
#include <string>

namespace util
{

// Destroys every cached closed 7z archive (archive_file::cache_clear empties both caches).
void m7z_file_cache_clear() noexcept;

namespace detail
{

// The names in the 7z cache's slots, most recently closed first; empty for an empty slot.
std::array<std::string, 8> m7z_file_cache_names();

} // namespace detail

} // namespace util

#endif
