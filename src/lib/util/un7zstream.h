// The 7-Zip reader's input: the container reader's seekable stream over the archive file.
#ifndef ZELK_LIB_UTIL_UN7ZSTREAM_H
#define ZELK_LIB_UTIL_UN7ZSTREAM_H

#include "ioprocs.h"

#include <lzma/Types.h>

#include <cstdint>
#include <memory>

namespace util
{

// Reads go to read_at at the stream's own position; seeks may go beyond the end but not before
// the start. Failures are reported on the error channel with the "un7z: " prefix.
// The entry points are the base's, and get the address of that base.
struct CFileInStream : ISeekInStream
{
    std::unique_ptr<random_read> file; // null while the archive is cached
    std::uint64_t position = 0;
    std::uint64_t length = 0; // 0 while not known

    CFileInStream() noexcept;

    static SRes read(void *p, void *buffer, std::size_t *size) noexcept;
    static SRes seek(void *p, Int64 *pos, ESzSeek origin) noexcept;
};

} // namespace util

#endif
