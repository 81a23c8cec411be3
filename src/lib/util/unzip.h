// Archives: one interface over the members of ZIP and 7-Zip archives (ROM sets, samples,
// software), the "archive" error category, and the ZIP reader's entry points.
//
// An archive has a current member, chosen by iteration or search; the accessors describe it and
// decompress() extracts it whole. Archives opened by file name go to their format's cache of
// closed archives when released, so opening the same name again soon after costs no file access.
// An archive object is used by one thread at a time; the caches may be used from any thread.
#ifndef ZELK_LIB_UTIL_UNZIP_H
#define ZELK_LIB_UTIL_UNZIP_H

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace util
{

class random_read;

class archive_file
{
public:
    // Conditions of the "archive" category.
    enum class error : int
    {
        NONE = 0,
        BAD_SIGNATURE,
        DECOMPRESSION_ERROR,
        FILE_TRUNCATED,
        FILE_CORRUPT, // no reader reports it; kept for the message table
        UNSUPPORTED_FEATURE,
        BUFFER_TOO_SMALL
    };

    using ptr = std::unique_ptr<archive_file>;

    // Both forms first reset `result` (an archive it held goes to its cache) and fill it only on
    // success. By name, a cached copy is reused while the file on disk keeps its size and
    // modification time. From a stream, the archive takes the stream only once it exists (a
    // failure to allocate leaves the stream with the caller), never uses the cache and has an
    // empty name.
    static std::error_condition open_zip(std::string_view filename, ptr &result) noexcept;
    static std::error_condition open_zip(std::unique_ptr<random_read> &&file, ptr &result) noexcept;
    static std::error_condition open_7z(std::string_view filename, ptr &result) noexcept;
    static std::error_condition open_7z(std::unique_ptr<random_read> &&file, ptr &result) noexcept;

    // Destroys every cached closed archive, ZIP then 7-Zip.
    static void cache_clear() noexcept;

    virtual ~archive_file() = default;

    // Each returns 0 or more when a member was found (it becomes the current member), -1 when
    // nothing (further) matches. All but next_file start from the first member. Names compare
    // case-insensitively over their whole length; with `partialpath` a name also matches the tail
    // of a member path that follows a "/".
    virtual int first_file() noexcept = 0;
    virtual int next_file() noexcept = 0;
    virtual int search(std::uint32_t crc) noexcept = 0;
    virtual int search(std::string_view filename, bool partialpath) noexcept = 0;
    virtual int search(std::uint32_t crc, std::string_view filename, bool partialpath) noexcept = 0;

    virtual bool current_is_directory() const noexcept = 0;
    // UTF-8 (or the archive's raw bytes), "/" between folders, no trailing "/".
    virtual std::string const &current_name() const noexcept = 0;
    virtual std::uint64_t current_uncompressed_length() const noexcept = 0;
    virtual std::chrono::system_clock::time_point current_last_modified() const noexcept = 0;
    // As the archive records it.
    virtual std::uint32_t current_crc() const noexcept = 0;

    // Extracts the whole current member into `buffer`, which must hold at least
    // current_uncompressed_length() bytes; the data is checked against its CRC-32.
    virtual std::error_condition decompress(void *buffer, std::size_t length) noexcept = 0;
};

std::error_category const &archive_category() noexcept;

inline std::error_condition make_error_condition(archive_file::error err) noexcept
{
    return std::error_condition(int(err), archive_category());
}

namespace detail
{

// The names in the ZIP cache's slots, most recently closed first; empty for an empty slot.
std::array<std::string, 8> zip_file_cache_names();

} // namespace detail

} // namespace util

template <> struct std::is_error_condition_enum<util::archive_file::error> : std::true_type
{
};

#endif
