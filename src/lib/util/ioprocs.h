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
#include <memory>
#include <system_error>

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

} // namespace util

#endif
