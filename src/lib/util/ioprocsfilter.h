// Filters: streams that wrap another stream and change what passes through it. The fill
// filters pad short reads and writes past the end with a filler byte; the zlib filters inflate
// data read from a source or deflate data written to a target, in the zlib format.
//
// A filter either owns its target (made from an owning pointer, destroyed with the filter) or
// borrows it (made from a reference, which must outlive the filter). The owning forms take the
// caller's pointer only when they succeed; every factory returns an empty pointer on failure and
// never throws.
#ifndef ZELK_LIB_UTIL_IOPROCSFILTER_H
#define ZELK_LIB_UTIL_IOPROCSFILTER_H

#include "ioprocs.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace util
{

// Reads that come back short have the rest of the buffer set to the filler (the true count is
// still reported); random writes first extend the target from its end with filler bytes, in
// blocks of at most 1,024 bytes.
read_stream::ptr read_stream_fill(read_stream::ptr &&stream, std::uint8_t filler) noexcept;
read_stream::ptr read_stream_fill(read_stream &stream, std::uint8_t filler) noexcept;
random_read::ptr random_read_fill(random_read::ptr &&stream, std::uint8_t filler) noexcept;
random_read::ptr random_read_fill(random_read &stream, std::uint8_t filler) noexcept;
random_write::ptr random_write_fill(random_write::ptr &&stream, std::uint8_t filler) noexcept;
random_write::ptr random_write_fill(random_write &stream, std::uint8_t filler) noexcept;
random_read_write::ptr random_read_write_fill(random_read_write::ptr &&stream, std::uint8_t filler) noexcept;
random_read_write::ptr random_read_write_fill(random_read_write &stream, std::uint8_t filler) noexcept;

// Inflates a zlib stream read from `stream`, which is read through `buffer_size` bytes at a
// time. Over a random_read source, the source is left just after the compressed data once its
// end is reached, so a caller can go on reading what follows. A source that ends before the
// compressed data does gives std::errc::io_error; corrupt data gives invalid_argument. A buffer
// size of 0 gives an empty pointer.
read_stream::ptr zlib_read(read_stream::ptr &&stream, std::size_t buffer_size) noexcept;
read_stream::ptr zlib_read(random_read::ptr &&stream, std::size_t buffer_size) noexcept;
read_stream::ptr zlib_read(read_stream &stream, std::size_t buffer_size) noexcept;
read_stream::ptr zlib_read(random_read &stream, std::size_t buffer_size) noexcept;

// Deflates what is written into a zlib stream on `stream` at `level` (0 to 9), collecting
// `buffer_size` bytes of output before passing them on. finalize() ends the zlib stream (the
// target is neither flushed nor finalised); a later write begins another one. Destroying the
// filter finalises it but cannot report errors: a caller that needs its data calls finalize().
write_stream::ptr zlib_write(write_stream::ptr &&stream, int level, std::size_t buffer_size) noexcept;
write_stream::ptr zlib_write(write_stream &stream, int level, std::size_t buffer_size) noexcept;

namespace detail
{

// Passes an owning pointer of a derived type to a factory that takes the base's owning pointer,
// and gives it back when the factory declines it. A plain conversion would move the object into
// a temporary that destroys it when the factory fails.
template <typename Base, typename T, typename Factory>
auto pass_owned(std::unique_ptr<T> &stream, Factory &&factory) noexcept
{
    T *const object = stream.get();
    std::unique_ptr<Base> base(stream.release());
    auto result = factory(std::move(base));
    if (base)
    {
        (void)base.release();
        stream.reset(object);
    }
    return result;
}

template <typename T, typename Base>
concept strictly_derived = std::derived_from<T, Base> && !std::same_as<T, Base>;

} // namespace detail

// Owning forms for pointers to more derived types (a core file, say), keeping the rule that the
// caller's pointer is taken only on success.
template <detail::strictly_derived<read_stream> T>
read_stream::ptr read_stream_fill(std::unique_ptr<T> &&stream, std::uint8_t filler) noexcept
{
    return detail::pass_owned<read_stream>(stream, [filler](read_stream::ptr &&s)
                                           { return read_stream_fill(std::move(s), filler); });
}

template <detail::strictly_derived<random_read> T>
random_read::ptr random_read_fill(std::unique_ptr<T> &&stream, std::uint8_t filler) noexcept
{
    return detail::pass_owned<random_read>(stream, [filler](random_read::ptr &&s)
                                           { return random_read_fill(std::move(s), filler); });
}

template <detail::strictly_derived<random_write> T>
random_write::ptr random_write_fill(std::unique_ptr<T> &&stream, std::uint8_t filler) noexcept
{
    return detail::pass_owned<random_write>(stream, [filler](random_write::ptr &&s)
                                            { return random_write_fill(std::move(s), filler); });
}

template <detail::strictly_derived<random_read_write> T>
random_read_write::ptr random_read_write_fill(std::unique_ptr<T> &&stream, std::uint8_t filler) noexcept
{
    return detail::pass_owned<random_read_write>(stream, [filler](random_read_write::ptr &&s)
                                                 { return random_read_write_fill(std::move(s), filler); });
}

// Anything that offers random reads takes the flavour that gives back unused input.
template <detail::strictly_derived<read_stream> T>
read_stream::ptr zlib_read(std::unique_ptr<T> &&stream, std::size_t buffer_size) noexcept
{
    if constexpr (std::derived_from<T, random_read>)
        return detail::pass_owned<random_read>(stream, [buffer_size](random_read::ptr &&s)
                                               { return zlib_read(std::move(s), buffer_size); });
    else
        return detail::pass_owned<read_stream>(stream, [buffer_size](read_stream::ptr &&s)
                                               { return zlib_read(std::move(s), buffer_size); });
}

template <detail::strictly_derived<write_stream> T>
write_stream::ptr zlib_write(std::unique_ptr<T> &&stream, int level, std::size_t buffer_size) noexcept
{
    return detail::pass_owned<write_stream>(stream, [level, buffer_size](write_stream::ptr &&s)
                                            { return zlib_write(std::move(s), level, buffer_size); });
}

} // namespace util

#endif
