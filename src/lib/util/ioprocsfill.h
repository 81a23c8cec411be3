// Fill wrappers: make a stream behave as if it were padded with a filler byte. A read that
// comes back short has the rest of the caller's buffer set to the filler; a write that starts
// beyond the end first extends the stream with filler bytes.
//
// These are templates over the class they wrap, so that stream classes of their own (the
// adapters, the filters) can be padded without another layer of forwarding. The wrapped class
// supplies the real operations; the wrappers call them through qualified names.
#ifndef ZELK_LIB_UTIL_IOPROCSFILL_H
#define ZELK_LIB_UTIL_IOPROCSFILL_H

#include "ioprocs.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace util
{

// Holds the filler byte. Wrappers derive from it virtually, so one object with a read side and a
// write side has one filler.
template <std::uint8_t DefaultFiller> class fill_wrapper_base
{
public:
    std::uint8_t get_filler() const noexcept { return m_filler; }
    void set_filler(std::uint8_t filler) noexcept { m_filler = filler; }

protected:
    fill_wrapper_base() noexcept = default;

private:
    std::uint8_t m_filler = DefaultFiller;
};

namespace detail
{

// Sets bytes [actual, length) of a buffer to the filler.
inline void fill_tail(void *buffer, std::size_t length, std::size_t actual, std::uint8_t filler) noexcept
{
    if (actual < length)
        std::memset(static_cast<std::uint8_t *>(buffer) + actual, filler, length - actual);
}

} // namespace detail

// The fill happens whatever the result: a caller needing a full block ignores the count, one
// needing the true amount still has it.
template <typename Base, std::uint8_t DefaultFiller>
class read_stream_fill_wrapper : public Base, public virtual fill_wrapper_base<DefaultFiller>
{
public:
    using Base::Base;

    std::error_condition read(void *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        std::error_condition const err = Base::read(buffer, length, actual);
        detail::fill_tail(buffer, length, actual, this->get_filler());
        return err;
    }
};

template <typename Base, std::uint8_t DefaultFiller>
class random_read_fill_wrapper : public read_stream_fill_wrapper<Base, DefaultFiller>
{
public:
    using read_stream_fill_wrapper<Base, DefaultFiller>::read_stream_fill_wrapper;

    std::error_condition read_at(std::uint64_t offset, void *buffer, std::size_t length,
                                 std::size_t &actual) noexcept override
    {
        std::error_condition const err = Base::read_at(offset, buffer, length, actual);
        detail::fill_tail(buffer, length, actual, this->get_filler());
        return err;
    }
};

// Extends the target through one block of filler bytes on the stack, so a gap of any size costs
// no heap allocation.
template <typename Base, std::uint8_t DefaultFiller, std::size_t FillBlock>
class random_write_fill_wrapper : public Base, public virtual fill_wrapper_base<DefaultFiller>
{
public:
    static_assert(FillBlock > 0);

    using Base::Base;

    std::error_condition write(void const *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        actual = 0;
        std::uint64_t position, end;
        std::error_condition err = Base::tell(position);
        if (!err)
            err = Base::length(end);
        if (!err && end < position)
            err = extend(end, position);
        if (err)
            return err;
        return Base::write(buffer, length, actual);
    }

    std::error_condition write_at(std::uint64_t offset, void const *buffer, std::size_t length,
                                  std::size_t &actual) noexcept override
    {
        actual = 0;
        std::uint64_t end;
        std::error_condition err = Base::length(end);
        if (!err && end < offset)
            err = extend(end, offset);
        if (err)
            return err;
        return Base::write_at(offset, buffer, length, actual);
    }

private:
    // Writes filler bytes over [from, to). A block the target takes only in part is an error:
    // the gap would otherwise be left with a hole of unknown content.
    std::error_condition extend(std::uint64_t from, std::uint64_t to) noexcept
    {
        std::uint8_t block[FillBlock];
        std::memset(block, this->get_filler(), std::size_t(std::min<std::uint64_t>(to - from, FillBlock)));
        while (from < to)
        {
            std::size_t const chunk = std::size_t(std::min<std::uint64_t>(to - from, FillBlock));
            std::size_t written = 0;
            std::error_condition const err = Base::write_at(from, block, chunk, written);
            if (err)
                return err;
            if (written != chunk)
                return std::errc::io_error;
            from += chunk;
        }
        return {};
    }
};

} // namespace util

#endif
