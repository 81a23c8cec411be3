/*
 * Builds filters that pad a stream with a filler byte, inflate a zlib stream as it is read, or
 * deflate data as it is written. Each filter is layered over filter_base, which holds the target
 * stream either owned or borrowed; the padding filters add proxies that supply the plain
 * operations for the fill wrappers to call. The zlib filters share a lazily allocated buffer that
 * always holds the compressed side, while the caller's memory is used directly for the plain side.
 * The factories at the end pick the owning or borrowing form and return an empty pointer when a
 * filter cannot be built.
 */
#include "ioprocsfilter.h"

#include "ioprocsfill.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace util
{

namespace
{

// zlib counts in 32-bit unsigned values.
constexpr std::size_t zlib_max_count = std::numeric_limits<uInt>::max();

// The stream a filter passes its operations to, owned or borrowed.
template <typename Stream> class filter_base
{
public:
    // Dereferences the pointer at once, so it must not be null; the owning factories check this
    // before they construct anything.
    explicit filter_base(std::unique_ptr<Stream> &&target) noexcept : m_owned(std::move(target)), m_target(*m_owned) {}
    // m_owned stays empty here, so destroying the filter leaves the target alone. The target must
    // outlive the filter.
    explicit filter_base(Stream &target) noexcept : m_target(target) {}

protected:
    Stream &target() const noexcept { return m_target; }

private:
    // Declared before m_target because members are initialised in declaration order: the owning
    // constructor binds m_target to *m_owned, which must already hold the pointer.
    std::unique_ptr<Stream> m_owned;
    Stream &m_target;
};

// Proxies: each forwards its operations to the target unchanged.

template <typename Base> class read_stream_proxy : public virtual read_stream, public Base
{
public:
    using Base::Base;

    // The explicit this-> is required: target() comes from a base that depends on a template
    // parameter, where an unqualified name is not looked up.
    std::error_condition read(void *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        return this->target().read(buffer, length, actual);
    }
};

// No position is kept here, so the filter and its target share one. A seek on a borrowed target
// made elsewhere also moves the filter.
template <typename Base> class random_access_proxy : public virtual random_access, public Base
{
public:
    using Base::Base;

    std::error_condition seek(std::int64_t offset, int whence) noexcept override
    {
        return this->target().seek(offset, whence);
    }
    std::error_condition tell(std::uint64_t &result) noexcept override { return this->target().tell(result); }
    std::error_condition length(std::uint64_t &result) noexcept override { return this->target().length(result); }
};

// Adds only read_at. Base has to bring the random_access side with it, which is why the aliases
// below put random_access_proxy underneath; virtual inheritance lets those overrides satisfy
// random_read.
template <typename Base> class random_read_proxy : public virtual random_read, public read_stream_proxy<Base>
{
public:
    using read_stream_proxy<Base>::read_stream_proxy;

    std::error_condition read_at(std::uint64_t offset, void *buffer, std::size_t length,
                                 std::size_t &actual) noexcept override
    {
        return this->target().read_at(offset, buffer, length, actual);
    }
};

template <typename Base> class write_stream_proxy : public virtual write_stream, public Base
{
public:
    using Base::Base;

    std::error_condition finalize() noexcept override { return this->target().finalize(); }
    std::error_condition flush() noexcept override { return this->target().flush(); }
    std::error_condition write(void const *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        return this->target().write(buffer, length, actual);
    }
};

template <typename Base> class random_write_proxy : public virtual random_write, public write_stream_proxy<Base>
{
public:
    using write_stream_proxy<Base>::write_stream_proxy;

    std::error_condition write_at(std::uint64_t offset, void const *buffer, std::size_t length,
                                  std::size_t &actual) noexcept override
    {
        return this->target().write_at(offset, buffer, length, actual);
    }
};

// Stacks the write proxy on the read proxy over a single filter_base, so both directions reach the
// same target and position.
template <typename Base>
class random_read_write_proxy : public random_read_write, public random_write_proxy<random_read_proxy<Base>>
{
public:
    using random_write_proxy<random_read_proxy<Base>>::random_write_proxy;
};

// The objects the fill factories make.
using read_stream_filler = read_stream_fill_wrapper<read_stream_proxy<filter_base<read_stream>>, 0>;
using random_read_filler =
    random_read_fill_wrapper<random_read_proxy<random_access_proxy<filter_base<random_read>>>, 0>;
using random_write_filler =
    random_write_fill_wrapper<random_write_proxy<random_access_proxy<filter_base<random_write>>>, 0, 1024>;
using random_read_write_filler = random_write_fill_wrapper<
    random_read_fill_wrapper<random_read_write_proxy<random_access_proxy<filter_base<random_read_write>>>, 0>, 0, 1024>;

// The construction of every filter: non-throwing allocation, the caller's pointer taken only
// once the object exists.
template <typename Result, typename Object, typename Stream, typename... Params>
std::unique_ptr<Result> make_owning(std::unique_ptr<Stream> &&stream, Params &&...params) noexcept
{
    // A null pointer has to be refused here, as filter_base would dereference it.
    if (!stream)
        return nullptr;
    return std::unique_ptr<Result>(new (std::nothrow) Object(std::move(stream), std::forward<Params>(params)...));
}

// Params are forwarded after the stream, so a filter's constructor must take its target first.
template <typename Result, typename Object, typename Stream, typename... Params>
std::unique_ptr<Result> make_borrowing(Stream &stream, Params &&...params) noexcept
{
    return std::unique_ptr<Result>(new (std::nothrow) Object(stream, std::forward<Params>(params)...));
}

// Source is deduced as an lvalue reference for a borrowed stream and as a plain unique_ptr for an
// owned one, and that alone selects the branch. The filler is set after construction because the
// wrappers only inherit the constructors of filter_base, which know nothing of it.
template <typename Result, typename Object, typename Source>
std::unique_ptr<Result> make_filler(Source &&stream, std::uint8_t filler) noexcept
{
    std::unique_ptr<Result> result;
    if constexpr (std::is_lvalue_reference_v<Source>)
    {
        auto *const object = new (std::nothrow) Object(stream);
        if (object)
            object->set_filler(filler);
        result.reset(object);
    }
    else
    {
        if (!stream)
            return nullptr;
        // std::move is only a cast: if the allocation fails the constructor never runs, and the
        // caller still has its stream.
        auto *const object = new (std::nothrow) Object(std::move(stream));
        if (object)
            object->set_filler(filler);
        result.reset(object);
    }
    return result;
}

// zlib results as conditions. Z_ERRNO carries the C library's failure.
std::error_condition convert_zlib_result(int result) noexcept
{
    switch (result)
    {
    case Z_OK:
    // The end of the stream counts as success, so code that must notice it has to test for
    // Z_STREAM_END before converting.
    case Z_STREAM_END:
        return {};
    case Z_ERRNO:
        return errno ? std::error_condition(errno, std::generic_category()) : std::error_condition();
    case Z_MEM_ERROR:
        return std::errc::not_enough_memory;
    // zlib gives this when a call could make no progress for want of input or output space. It
    // does not damage the stream.
    case Z_BUF_ERROR:
        return std::errc::operation_would_block;
    case Z_NEED_DICT:
    case Z_STREAM_ERROR:
    case Z_DATA_ERROR:
    case Z_VERSION_ERROR:
        return std::errc::invalid_argument;
    default:
        return std::errc::io_error;
    }
}

// The zlib stream record and its buffer, allocated on first use so that building a filter does
// no more than allocate the object.
class zlib_data
{
protected:
    // The cap keeps the later casts of the buffer size to uInt from losing bits. The size must not
    // be 0, which the factories ensure.
    explicit zlib_data(std::size_t buffer_size) noexcept : m_buffer_size(std::min(buffer_size, zlib_max_count))
    {
        m_stream.next_in = nullptr;
        m_stream.avail_in = 0;
        m_stream.next_out = nullptr;
        m_stream.avail_out = 0;
        m_stream.zalloc = Z_NULL;
        m_stream.zfree = Z_NULL;
        m_stream.opaque = Z_NULL;
    }

    // Does nothing when the buffer exists, so a filter that starts again reuses it, and one whose
    // allocation failed can try again on the next call.
    bool allocate_buffer() noexcept
    {
        if (!m_buffer)
            m_buffer.reset(new (std::nothrow) Bytef[m_buffer_size]);
        return bool(m_buffer);
    }

    // zlib reads these three fields in its init calls; null functions select its own allocator.
    // They are set again before each init because zlib stores its defaults in them.
    void prepare_init() noexcept
    {
        m_stream.zalloc = Z_NULL;
        m_stream.zfree = Z_NULL;
        m_stream.opaque = Z_NULL;
    }

    z_stream m_stream;
    std::unique_ptr<Bytef[]> m_buffer;
    std::size_t const m_buffer_size;
};

// The buffer holds compressed input read from the source.
class inflate_data : protected zlib_data
{
protected:
    using zlib_data::zlib_data;

    // True only while zlib holds state for m_stream, which is what decides whether the destructor
    // must release it.
    bool m_initialized = false;
    bool m_ended = false; // inflate has reported the end of the zlib stream
    // Output space given to the latest inflate call. Subtracting what is left in avail_out gives
    // the bytes produced.
    std::size_t m_output_offered = 0;
};

// The buffer holds compressed output waiting for the target: bytes [m_written, buffer size -
// avail_out) have not been accepted yet.
class deflate_data : protected zlib_data
{
protected:
    deflate_data(int level, std::size_t buffer_size) noexcept : zlib_data(buffer_size), m_level(level) {}

    int const m_level;
    bool m_initialized = false;
    bool m_finished = false; // deflate has produced the end of the stream, maybe not all passed on
    // Bytes at the start of the buffer already taken by the target. It returns to 0 only when the
    // whole buffer is started over.
    std::size_t m_written = 0;
    std::size_t m_input_offered = 0;
};

// Stream decides what happens to input read past the end of the zlib stream. A random_read source
// is moved back over it, so other data can follow in the same source; a plain read_stream source
// cannot be moved, so the surplus stays in the buffer. The filter decodes one zlib stream and does
// not start another.
template <typename Stream>
class zlib_read_filter final : public read_stream, private filter_base<Stream>, private inflate_data
{
public:
    template <typename Source>
    zlib_read_filter(Source &&source, std::size_t buffer_size) noexcept
        : filter_base<Stream>(std::forward<Source>(source)), inflate_data(buffer_size)
    {
    }

    ~zlib_read_filter() override
    {
        if (m_initialized)
            inflateEnd(&m_stream);
    }

    // Alternates between refilling the input buffer and inflating straight into the caller's
    // memory until the request is met or the stream ends. On an error, `actual` still counts the
    // bytes inflated before it. Reads after the end succeed with a count of 0.
    std::error_condition read(void *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        actual = 0;
        if (!m_initialized)
        {
            if (std::error_condition const err = initialize(); err)
                return err;
        }

        auto *const dest = static_cast<Bytef *>(buffer);
        while (actual < length)
        {
            bool short_read = false;
            if (!m_stream.avail_in)
            {
                m_stream.next_in = m_buffer.get();
                std::size_t got = 0;
                std::error_condition const err = this->target().read(m_buffer.get(), m_buffer_size, got);
                // Recorded before the error is looked at, so bytes that arrived along with an
                // error remain for the next read. The minimum keeps avail_in within the buffer
                // whatever count the source reports.
                m_stream.avail_in = uInt(std::min(got, m_buffer_size));
                if (err)
                    return err;
                // A short count means the source has ended, but the bytes just read must be
                // inflated before that can be judged, so it is only noted here.
                short_read = got < m_buffer_size;
                if (!m_stream.avail_in)
                    return m_ended ? std::error_condition() : std::errc::io_error;
            }

            // avail_out is 32 bits wide, so a larger request takes several passes. With a 32-bit
            // uInt, a 5,000,000,000-byte read offers 4,294,967,295 bytes at first and at most
            // 705,032,705 afterwards.
            m_output_offered = std::min(length - actual, zlib_max_count);
            m_stream.next_out = dest + actual;
            m_stream.avail_out = uInt(m_output_offered);
            int const zerr = inflate(&m_stream, Z_SYNC_FLUSH);
            if (!m_stream.avail_in)
                m_stream.next_in = m_buffer.get();
            // For example, 1000 bytes offered with 400 left in avail_out adds 600.
            actual += m_output_offered - m_stream.avail_out;

            if (zerr == Z_STREAM_END)
            {
                m_ended = true;
                // With no surplus, a random_read source falls through to the tests below. If the
                // request is still unmet and the last block was full, the loop reads another
                // block, inflate reports the end again without output, and that whole block is
                // given back.
                if constexpr (std::is_same_v<Stream, random_read>)
                {
                    if (m_stream.avail_in)
                        return give_back_input();
                }
                else
                {
                    // Any surplus stays in avail_in. A later read hands it to inflate, which
                    // reports the end again and produces nothing.
                    return {};
                }
            }
            else if (std::error_condition const err = convert_zlib_result(zerr); err)
            {
                return err;
            }
            // The source ended: either the zlib stream is complete or it was cut short.
            if (short_read && actual < length)
                return m_ended ? std::error_condition() : std::errc::io_error;
        }
        return {};
    }

private:
    std::error_condition initialize() noexcept
    {
        // The buffer may be left from an earlier attempt in which inflateInit failed; only the
        // zlib set-up is then repeated.
        if (!m_buffer)
        {
            if (!allocate_buffer())
            {
                m_stream.next_in = nullptr;
                m_stream.avail_in = 0;
                return std::errc::not_enough_memory;
            }
            m_stream.next_in = m_buffer.get();
            m_stream.avail_in = 0;
        }
        prepare_init();
        if (std::error_condition const err = convert_zlib_result(inflateInit(&m_stream)); err)
            return err;
        m_initialized = true;
        return {};
    }

    // Seeks the source back over the input read beyond the end of the zlib stream.
    std::error_condition give_back_input() noexcept
    {
        // If a 4096-byte block was read and the stream ended 96 bytes before its end, the source
        // is moved by -96 from its position. avail_in is cleared so that those bytes are not used
        // from the buffer as well as read again.
        std::int64_t const unused = std::int64_t(m_stream.avail_in);
        m_stream.avail_in = 0;
        m_stream.next_in = m_buffer.get();
        return this->target().seek(-unused, 1);
    }
};

// Compressed bytes collect in the buffer and go to the target when it fills, or on flush or
// finalize. The target may take them in pieces. finalize ends the current zlib stream, and a later
// write begins a new one behind it.
class zlib_write_filter final : public write_stream, private filter_base<write_stream>, private deflate_data
{
public:
    template <typename Target>
    zlib_write_filter(Target &&target, int level, std::size_t buffer_size) noexcept
        : filter_base<write_stream>(std::forward<Target>(target)), deflate_data(level, buffer_size)
    {
    }

    // Errors cannot be reported from here; callers that need their data call finalize first.
    ~zlib_write_filter() override
    {
        // The target is still alive here, even when owned, because the bases are destroyed after
        // this body. If finalize fails before releasing the zlib state, m_initialized is still set
        // and the state is released here.
        if (m_initialized)
        {
            (void)finalize();
            if (m_initialized)
                deflateEnd(&m_stream);
        }
    }

    // Alternates between finishing the stream in zlib and passing the output on, until zlib has
    // reported the end and nothing is pending. A target error leaves the state in place, so
    // calling again resumes with the bytes not yet taken. If write was never called there is no
    // stream to end and nothing is written, but even a write of length 0 starts one.
    std::error_condition finalize() noexcept override
    {
        if (!m_initialized)
            return {};
        while (true)
        {
            // deflate is called only with output space available and before the end has been
            // reported; otherwise the buffer has to be drained first.
            if (m_finished || !m_stream.avail_out)
            {
                if (m_finished && !pending())
                    break;
                if (std::error_condition const err = write_pending(); err)
                    return err;
            }
            else
            {
                int const zerr = deflate(&m_stream, Z_FINISH);
                if (zerr == Z_STREAM_END)
                    m_finished = true;
                else if (std::error_condition const err = convert_zlib_result(zerr); err)
                    return err;
            }
        }
        // Cleared before deflateEnd so that the state is not released twice. The buffer is kept
        // for a stream begun by a later write.
        m_initialized = false;
        m_finished = false;
        return convert_zlib_result(deflateEnd(&m_stream));
    }

    // zlib is not asked for what it holds back, so what the target has after this is not a
    // complete zlib stream.
    std::error_condition flush() noexcept override
    {
        std::error_condition written;
        // m_initialized must be tested first: before the first write avail_out is 0, which
        // pending() would take for a full buffer although none has been allocated.
        if (m_initialized && pending())
            written = write_pending();
        // The target is flushed even when passing the data on failed; the earlier error is the one
        // returned.
        std::error_condition const flushed = target().flush();
        return written ? written : flushed;
    }

    // Starts a zlib stream if none is open, then feeds the data to deflate in pieces that fit its
    // 32-bit count, draining the buffer whenever it fills. Success means that zlib has taken the
    // data, not that the target has it: zlib and the buffer may both hold some back.
    std::error_condition write(void const *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        actual = 0;
        if (!m_initialized)
        {
            if (!allocate_buffer())
                return std::errc::not_enough_memory;
            prepare_init();
            // The level is not checked when the filter is built, so one that zlib rejects appears
            // here as std::errc::invalid_argument.
            int const zerr = deflateInit(&m_stream, m_level);
            reset_output();
            if (std::error_condition const err = convert_zlib_result(zerr); err)
                return err;
            m_initialized = true;
        }
        else if (m_finished)
        {
            // A finalise that failed after the end of the stream was made: pass the rest of
            // that stream on, then begin another.
            while (pending())
            {
                if (std::error_condition const err = write_pending(); err)
                    return err;
            }
            reset_output();
            m_finished = false;
            if (std::error_condition const err = convert_zlib_result(deflateReset(&m_stream)); err)
                return err;
        }

        auto const *const source = static_cast<Bytef const *>(buffer);
        while (actual < length)
        {
            m_input_offered = std::min(length - actual, zlib_max_count);
            m_stream.next_in = source + actual;
            m_stream.avail_in = uInt(m_input_offered);
            do
            {
                // An earlier write may have failed with the buffer full. deflate is then skipped
                // until the loop below has made room.
                if (m_stream.avail_out)
                {
                    int const zerr = deflate(&m_stream, Z_NO_FLUSH);
                    if (std::error_condition const err = convert_zlib_result(zerr); err)
                    {
                        actual += m_input_offered - m_stream.avail_in;
                        return err;
                    }
                }
                // Repeats because the target may take only part of the buffer. Space becomes
                // available only when all of it has been taken and reset_output runs.
                while (!m_stream.avail_out)
                {
                    if (std::error_condition const err = write_pending(); err)
                    {
                        actual += m_input_offered - m_stream.avail_in;
                        return err;
                    }
                }
            } while (m_stream.avail_in);
            actual += m_input_offered;
        }
        return {};
    }

private:
    // With a 4096-byte buffer and 1096 left in avail_out, 3000 bytes have been produced; if
    // m_written is 1000, 2000 are still pending.
    std::size_t pending() const noexcept { return m_buffer_size - m_stream.avail_out - m_written; }

    void reset_output() noexcept
    {
        m_stream.next_out = m_buffer.get();
        m_stream.avail_out = uInt(m_buffer_size);
        m_written = 0;
    }

    // One write of the pending output; the buffer starts over once all of it has been taken. A
    // target that takes nothing without reporting an error would make the callers loop forever.
    std::error_condition write_pending() noexcept
    {
        std::size_t accepted = 0;
        std::error_condition const err = target().write(m_buffer.get() + m_written, pending(), accepted);
        // Counted before the error is checked, so bytes accepted by a failing write are not sent
        // twice. The minimum keeps m_written from passing the end of the output.
        m_written += std::min(accepted, pending());
        if (!pending())
            reset_output();
        if (err)
            return err;
        if (!accepted)
            return std::errc::io_error;
        return {};
    }
};

template <typename Stream, typename Source>
read_stream::ptr make_zlib_read(Source &&source, std::size_t buffer_size) noexcept
{
    // An empty buffer could never receive input, and every read would look like the end of the
    // source. The refusal comes before the stream is moved from, so the caller keeps it.
    if (!buffer_size)
        return nullptr;
    if constexpr (std::is_lvalue_reference_v<Source>)
        return make_borrowing<read_stream, zlib_read_filter<Stream>>(source, buffer_size);
    else
        return make_owning<read_stream, zlib_read_filter<Stream>>(std::move(source), buffer_size);
}

} // namespace

read_stream::ptr read_stream_fill(read_stream::ptr &&stream, std::uint8_t filler) noexcept
{
    return make_filler<read_stream, read_stream_filler>(std::move(stream), filler);
}

// In this and the other forms taking a reference, the stream is borrowed and must outlive the
// returned filter.
read_stream::ptr read_stream_fill(read_stream &stream, std::uint8_t filler) noexcept
{
    return make_filler<read_stream, read_stream_filler>(stream, filler);
}

random_read::ptr random_read_fill(random_read::ptr &&stream, std::uint8_t filler) noexcept
{
    return make_filler<random_read, random_read_filler>(std::move(stream), filler);
}

random_read::ptr random_read_fill(random_read &stream, std::uint8_t filler) noexcept
{
    return make_filler<random_read, random_read_filler>(stream, filler);
}

// Every write first asks the target for its length to find a gap, so a target that cannot tell it,
// such as a host file adapter, makes each write fail with std::errc::not_supported.
random_write::ptr random_write_fill(random_write::ptr &&stream, std::uint8_t filler) noexcept
{
    return make_filler<random_write, random_write_filler>(std::move(stream), filler);
}

random_write::ptr random_write_fill(random_write &stream, std::uint8_t filler) noexcept
{
    return make_filler<random_write, random_write_filler>(stream, filler);
}

random_read_write::ptr random_read_write_fill(random_read_write::ptr &&stream, std::uint8_t filler) noexcept
{
    return make_filler<random_read_write, random_read_write_filler>(std::move(stream), filler);
}

random_read_write::ptr random_read_write_fill(random_read_write &stream, std::uint8_t filler) noexcept
{
    return make_filler<random_read_write, random_read_write_filler>(stream, filler);
}

read_stream::ptr zlib_read(read_stream::ptr &&stream, std::size_t buffer_size) noexcept
{
    return make_zlib_read<read_stream>(std::move(stream), buffer_size);
}

// Chosen by the static type of the argument: the same object passed as a plain read_stream would
// not be moved back to the end of the zlib data.
read_stream::ptr zlib_read(random_read::ptr &&stream, std::size_t buffer_size) noexcept
{
    return make_zlib_read<random_read>(std::move(stream), buffer_size);
}

read_stream::ptr zlib_read(read_stream &stream, std::size_t buffer_size) noexcept
{
    return make_zlib_read<read_stream>(stream, buffer_size);
}

read_stream::ptr zlib_read(random_read &stream, std::size_t buffer_size) noexcept
{
    return make_zlib_read<random_read>(stream, buffer_size);
}

// Errors in the last of the data can be seen only by calling finalize before the filter is
// destroyed.
write_stream::ptr zlib_write(write_stream::ptr &&stream, int level, std::size_t buffer_size) noexcept
{
    if (!buffer_size)
        return nullptr;
    return make_owning<write_stream, zlib_write_filter>(std::move(stream), level, buffer_size);
}

write_stream::ptr zlib_write(write_stream &stream, int level, std::size_t buffer_size) noexcept
{
    if (!buffer_size)
        return nullptr;
    return make_borrowing<write_stream, zlib_write_filter>(stream, level, buffer_size);
}

} // namespace util
