// Stream interfaces: every byte source and sink (disk and memory files, stdio streams, host
// files, archive members, filters) is reached through these, so a consumer asks only for the
// narrowest one it needs.
//
// All operations report failure through the returned condition (default-constructed means
// success) and never throw. Every transfer stores the bytes really moved in `actual`, on every
// path; a short count with success means the data ended. Seek origins are those of stdio:
// 0 from the start, 1 from the position, 2 from the end; any other is refused with
// std::errc::invalid_argument.
//
// The three basic interfaces are joined by virtual inheritance, so an object offering several
// of them holds one copy of each, and deleting it through any interface destroys all of it.
#ifndef ZELK_LIB_UTIL_IOPROCS_H
#define ZELK_LIB_UTIL_IOPROCS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

class osd_file;

namespace util
{

class read_stream
{
public:
    using ptr = std::unique_ptr<read_stream>;

    virtual ~read_stream() = default;

    // Reads up to `length` bytes at the position and advances it by the count read.
    virtual std::error_condition read(void *buffer, std::size_t length, std::size_t &actual) noexcept = 0;
};

class write_stream
{
public:
    using ptr = std::unique_ptr<write_stream>;

    virtual ~write_stream() = default;

    // No more data follows: transforming streams write their trailer here.
    virtual std::error_condition finalize() noexcept = 0;
    // Hands buffered data on to the next layer.
    virtual std::error_condition flush() noexcept = 0;
    // Writes `length` bytes at the position and advances it by the count written.
    virtual std::error_condition write(void const *buffer, std::size_t length, std::size_t &actual) noexcept = 0;
};

class random_access
{
public:
    virtual ~random_access() = default;

    virtual std::error_condition seek(std::int64_t offset, int whence) noexcept = 0;
    virtual std::error_condition tell(std::uint64_t &result) noexcept = 0;
    // std::errc::not_supported when the length cannot be known.
    virtual std::error_condition length(std::uint64_t &result) noexcept = 0;
};

class read_write_stream : public virtual read_stream, public virtual write_stream
{
public:
    using ptr = std::unique_ptr<read_write_stream>;
};

class random_read : public virtual read_stream, public virtual random_access
{
public:
    using ptr = std::unique_ptr<random_read>;

    // Like read, at an explicit offset; the position is left as it was.
    virtual std::error_condition read_at(std::uint64_t offset, void *buffer, std::size_t length,
                                         std::size_t &actual) noexcept = 0;
};

class random_write : public virtual write_stream, public virtual random_access
{
public:
    using ptr = std::unique_ptr<random_write>;

    // Like write, at an explicit offset; the position is left as it was.
    virtual std::error_condition write_at(std::uint64_t offset, void const *buffer, std::size_t length,
                                          std::size_t &actual) noexcept = 0;
};

class random_read_write : public read_write_stream, public virtual random_read, public virtual random_write
{
public:
    using ptr = std::unique_ptr<random_read_write>;
};

// Reads until the buffer is full or the stream ends; `actual` is what arrived. Only a read error
// is an error: a short count means the stream ended.
std::error_condition read_fully(read_stream &stream, void *buffer, std::size_t length, std::size_t &actual) noexcept;

// Adapters: memory blocks, stdio streams and host files seen through the interfaces above
// (ioprocs.cpp). Each gives an empty pointer for a null source or a failed allocation. The forms
// with a filler byte pad short reads with it, and the stdio read/write form also pads the file
// with it when a write starts beyond the end.

// A borrowed block, which must stay alive and unchanged while the stream exists. A null block of
// size 0 is a valid empty stream.
random_read::ptr ram_read(void const *data, std::size_t size) noexcept;
random_read::ptr ram_read(void const *data, std::size_t size, std::uint8_t filler) noexcept;
// A private copy of the block.
random_read::ptr ram_read_copy(void const *data, std::size_t size) noexcept;
random_read::ptr ram_read_copy(void const *data, std::size_t size, std::uint8_t filler) noexcept;

// A growable block: the caller's vector, which must outlive the stream. Writing past the end
// grows it (a gap before the written bytes is zero-filled).
random_read_write::ptr vector_read_write(std::vector<std::uint8_t> &data) noexcept;

// The stream is closed with the adapter; the _noclose forms leave it open, and it must outlive
// the adapter.
random_read::ptr stdio_read(std::FILE *file) noexcept;
random_read::ptr stdio_read(std::FILE *file, std::uint8_t filler) noexcept;
random_read::ptr stdio_read_noclose(std::FILE *file) noexcept;
random_read::ptr stdio_read_noclose(std::FILE *file, std::uint8_t filler) noexcept;
random_read_write::ptr stdio_read_write(std::FILE *file) noexcept;
random_read_write::ptr stdio_read_write(std::FILE *file, std::uint8_t filler) noexcept;
random_read_write::ptr stdio_read_write_noclose(std::FILE *file) noexcept;
random_read_write::ptr stdio_read_write_noclose(std::FILE *file, std::uint8_t filler) noexcept;

// Host files, owned (taken from the pointer only on success) or borrowed. The adapter keeps its
// own position; it cannot know the length (std::errc::not_supported), so seeking from the end
// is refused.
random_read::ptr osd_file_read(std::unique_ptr<osd_file> &&file) noexcept;
random_read::ptr osd_file_read(osd_file &file) noexcept;
random_read_write::ptr osd_file_read_write(std::unique_ptr<osd_file> &&file) noexcept;
random_read_write::ptr osd_file_read_write(osd_file &file) noexcept;

} // namespace util

#endif
