/*
 * Gives memory blocks, byte vectors, stdio streams and host files one common interface for
 * sequential and positioned access. The factory functions at the end check their arguments, build
 * an adapter without throwing, and return null when an argument is unusable or memory runs out.
 * Memory and host-file adapters keep a position of their own, which read, write and seek move and
 * the _at forms leave alone. Stdio adapters use the stream's position instead, so their _at forms
 * and length move it and put it back, and they track the direction of last use to obey C's rule on
 * mixing reads and writes. Failures come back as error conditions, not exceptions.
 */
#include "ioprocs.h"

#include "ioprocsfill.h"
#include "lib/osdcore/osdfile.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

namespace util
{

namespace
{

// Moves `position` to `base` + `offset`, refusing anything below 0 or beyond 2^64 - 1.
std::error_condition offset_position(std::uint64_t &position, std::uint64_t base, std::int64_t offset) noexcept
{
    if (offset < 0)
    {
        // Adding 1 before negating keeps the lowest int64 value in range: -2^63 becomes 2^63 - 1,
        // and the final unsigned + 1 gives 2^63. Negating it directly would overflow.
        std::uint64_t const back = std::uint64_t(-(offset + 1)) + 1;
        if (back > base)
            return std::errc::invalid_argument;
        position = base - back;
    }
    else
    {
        // Compared by subtraction, because base + offset could wrap and then look small. The
        // position is written only after the check, so a refused seek leaves it where it was.
        if (std::numeric_limits<std::uint64_t>::max() - base < std::uint64_t(offset))
            return std::errc::invalid_argument;
        position = base + std::uint64_t(offset);
    }
    return {};
}

// A seek over a position the adapter keeps itself; from the end only where the length is known.
std::error_condition seek_position(std::uint64_t &position, std::int64_t offset, int whence,
                                   std::optional<std::uint64_t> length) noexcept
{
    // The result is not limited to the length: a position past the end is legal. Reads there
    // deliver nothing from the block, and a vector write there grows the vector.
    switch (whence)
    {
    case SEEK_SET:
        if (offset < 0)
            return std::errc::invalid_argument;
        position = std::uint64_t(offset);
        return {};
    case SEEK_CUR:
        // The position is passed both by reference as the target and by value as the base, so the
        // base stays fixed while the target is written.
        return offset_position(position, position, offset);
    case SEEK_END:
        if (!length)
            return std::errc::invalid_argument;
        return offset_position(position, *length, offset);
    default:
        return std::errc::invalid_argument;
    }
}

//-------------------------------------------------
//  memory blocks
//-------------------------------------------------

// The bytes of a block from an offset, as many as it holds of them.
std::size_t copy_block_out(std::uint8_t const *data, std::uint64_t size, std::uint64_t offset, void *buffer,
                           std::size_t length) noexcept
{
    // Testing the offset first keeps size - offset from wrapping below. A zero length returns
    // before memcpy, which may not be given null pointers even for no bytes.
    if (!length || offset >= size)
        return 0;
    // The minimum is taken in 64 bits and is at most length, so the cast loses nothing. With size
    // 10, offset 8 and length 5 it gives 2.
    std::size_t const count = std::size_t(std::min<std::uint64_t>(length, size - offset));
    std::memcpy(buffer, data + offset, count);
    return count;
}

// Blocks from std::malloc must go back through std::free, so the default deleter would be wrong
// here.
struct free_deleter
{
    void operator()(void *block) const noexcept { std::free(block); }
};

using malloc_block = std::unique_ptr<void, free_deleter>;

// Reads a fixed block that is either borrowed or owned through m_copy. A borrowed block must
// outlive the adapter.
class ram_read_adapter : public virtual random_read
{
public:
    // `copy`, when given, is the block itself and is released with the adapter.
    ram_read_adapter(void const *data, std::size_t size, malloc_block &&copy = malloc_block()) noexcept
        : m_copy(std::move(copy)), m_data(static_cast<std::uint8_t const *>(data)), m_length(size)
    {
    }

    std::error_condition seek(std::int64_t offset, int whence) noexcept override
    {
        return seek_position(m_position, offset, whence, m_length);
    }

    std::error_condition tell(std::uint64_t &result) noexcept override
    {
        result = m_position;
        return {};
    }

    std::error_condition length(std::uint64_t &result) noexcept override
    {
        result = m_length;
        return {};
    }

    // Reaching the end is no error: the call succeeds with a smaller count, 0 once the position is
    // at or past the length.
    std::error_condition read(void *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        actual = copy_out(m_position, buffer, length);
        m_position += actual;
        return {};
    }

    std::error_condition read_at(std::uint64_t offset, void *buffer, std::size_t length,
                                 std::size_t &actual) noexcept override
    {
        actual = copy_out(offset, buffer, length);
        return {};
    }

private:
    std::size_t copy_out(std::uint64_t offset, void *buffer, std::size_t length) const noexcept
    {
        return copy_block_out(m_data, m_length, offset, buffer, length);
    }

    // Held only for its destructor; it is empty for a borrowed block. Reads go through m_data,
    // which points at the same memory when the block is owned.
    malloc_block m_copy;
    std::uint8_t const *const m_data;
    std::uint64_t m_position = 0;
    std::uint64_t const m_length;
};

using ram_read_filler = random_read_fill_wrapper<ram_read_adapter, 0>;

// Reads and writes a vector belonging to the caller, which must outlive the adapter. Its size is
// asked for on each call, so changes the caller makes in between are seen.
class vector_read_write_adapter : public random_read_write
{
public:
    explicit vector_read_write_adapter(std::vector<std::uint8_t> &data) noexcept : m_data(data) {}

    std::error_condition seek(std::int64_t offset, int whence) noexcept override
    {
        return seek_position(m_position, offset, whence, m_data.size());
    }

    std::error_condition tell(std::uint64_t &result) noexcept override
    {
        result = m_position;
        return {};
    }

    std::error_condition length(std::uint64_t &result) noexcept override
    {
        result = m_data.size();
        return {};
    }

    std::error_condition read(void *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        actual = copy_out(m_position, buffer, length);
        m_position += actual;
        return {};
    }

    std::error_condition read_at(std::uint64_t offset, void *buffer, std::size_t length,
                                 std::size_t &actual) noexcept override
    {
        actual = copy_out(offset, buffer, length);
        return {};
    }

    std::error_condition finalize() noexcept override { return {}; }
    std::error_condition flush() noexcept override { return {}; }

    std::error_condition write(void const *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        std::error_condition const err = copy_in(m_position, buffer, length, actual);
        // copy_in sets the count to 0 before anything can fail, so a failed write leaves the
        // position unmoved.
        m_position += actual;
        return err;
    }

    std::error_condition write_at(std::uint64_t offset, void const *buffer, std::size_t length,
                                  std::size_t &actual) noexcept override
    {
        return copy_in(offset, buffer, length, actual);
    }

private:
    std::size_t copy_out(std::uint64_t offset, void *buffer, std::size_t length) const noexcept
    {
        return copy_block_out(m_data.data(), m_data.size(), offset, buffer, length);
    }

    // Shared by write and write_at: all of the bytes are stored or none. A write beyond the end
    // grows the vector, and resize sets the gap to zero: with 4 bytes held, 2 bytes written at
    // offset 6 make the size 8, with bytes 4 and 5 zero.
    std::error_condition copy_in(std::uint64_t offset, void const *buffer, std::size_t length,
                                 std::size_t &actual) noexcept
    {
        actual = 0;
        // Returns before the resize, so an empty write far past the end does not grow the vector.
        if (!length)
            return {};
        // The offset is checked alone first, so that the subtraction cannot wrap. After both
        // checks offset + length is at most max_size() and fits a size_t.
        if (offset > m_data.max_size() || length > m_data.max_size() - offset)
            return std::errc::file_too_large;
        // The function is noexcept, so an exception leaving resize would end the program; both
        // kinds are turned into error conditions here.
        try
        {
            if (offset + length > m_data.size())
                m_data.resize(std::size_t(offset + length));
        }
        catch (std::bad_alloc const &)
        {
            return std::errc::not_enough_memory;
        }
        catch (std::length_error const &)
        {
            return std::errc::file_too_large;
        }
        std::memcpy(m_data.data() + offset, buffer, length);
        actual = length;
        return {};
    }

    std::vector<std::uint8_t> &m_data;
    std::uint64_t m_position = 0;
};

//-------------------------------------------------
//  stdio streams
//-------------------------------------------------

static_assert(sizeof(off_t) == 8, "the stdio adapters rely on 64-bit file offsets");

// Larger offsets must be refused before the cast to off_t, where they would turn negative.
constexpr std::uint64_t max_stdio_offset = std::uint64_t(std::numeric_limits<off_t>::max());
// Filler goes out in blocks of this size from a stack buffer, so a gap of 2500 bytes takes writes
// of 1024, 1024 and 452.
constexpr std::size_t stdio_fill_block = 1024;

// A failed C library call with errno left at 0 is still a failure.
std::error_condition errno_error() noexcept
{
    // Meaningful only straight after the failed call, since later library calls may change errno.
    // Callers that must clean up take the error first.
    int const err = errno;
    return err ? std::error_condition(err, std::generic_category()) : std::errc::io_error;
}

// Lets one unique_ptr type serve both owned and borrowed streams: with close false the stream is
// simply let go.
struct stdio_closer
{
    bool close;
    void operator()(std::FILE *file) const noexcept
    {
        if (close)
            std::fclose(file);
    }
};

// An update stream may not switch from writing to reading without a flush or repositioning, nor
// from reading to writing without repositioning (unless the read reached end-of-file). The two
// flags record the direction of last use; both start set, since the stream's history is unknown.
class stdio_adapter_base : public virtual random_access
{
public:
    stdio_adapter_base(std::FILE *file, bool close) noexcept : m_file(file, stdio_closer{close}) {}

    std::error_condition seek(std::int64_t offset, int whence) noexcept override
    {
        // Other values are refused here because a C library may accept further ones as extensions.
        if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
            return std::errc::invalid_argument;
        // The direction flags are left as they are. A flag that stays set costs at most a needless
        // flush or repositioning, whereas one wrongly cleared would break the rule on switching.
        if (::fseeko(file(), off_t(offset), whence))
            return errno_error();
        return {};
    }

    std::error_condition tell(std::uint64_t &result) noexcept override
    {
        off_t const position = ::ftello(file());
        if (position < 0)
            return errno_error();
        result = std::uint64_t(position);
        return {};
    }

    std::error_condition length(std::uint64_t &result) noexcept override
    {
        // The end is found by seeking to it, so the stream really moves for a moment. The result
        // is written once the end is known, even if moving back then fails.
        return keeping_position(
            [&]
            {
                off_t end = 0;
                std::error_condition const err = seek_end(end);
                if (!err)
                    result = std::uint64_t(end);
                return err;
            });
    }

protected:
    std::FILE *file() const noexcept { return m_file.get(); }

    // Call this only after the stream has been repositioned successfully; from then on either a
    // read or a write may come next.
    void clear_directions() noexcept { m_reading = m_writing = false; }

    // Runs `operation` and puts the stream back where it was; the first failure met wins.
    template <typename Operation> std::error_condition keeping_position(Operation &&operation) noexcept
    {
        std::fpos_t saved;
        // Comes before the operation, so a stream that cannot report its position fails here with
        // nothing moved.
        if (std::fgetpos(file(), &saved))
            return errno_error();
        std::error_condition err = operation();
        // The position is restored even when the operation failed. The flags are cleared only if
        // that worked, since only a real repositioning permits a change of direction.
        if (!std::fsetpos(file(), &saved))
            clear_directions();
        else if (!err)
            err = errno_error();
        return err;
    }

    // Runs `transfer` at `offset`, having set `actual` to 0, and puts the stream back where it was.
    template <typename Transfer>
    std::error_condition transfer_at(std::uint64_t offset, std::size_t &actual, Transfer &&transfer) noexcept
    {
        actual = 0;
        if (offset > max_stdio_offset)
            return std::errc::invalid_argument;
        return keeping_position(
            [&]
            {
                // This seek also counts as the repositioning needed between reading and writing,
                // which is why the transfers run from here may clear the opposite flag without a
                // flush.
                if (::fseeko(file(), off_t(offset), SEEK_SET))
                    return errno_error();
                return transfer();
            });
    }

    // Moves to the end of the stream and tells where that is.
    std::error_condition seek_end(off_t &end) noexcept
    {
        // Seeking first writes out what the stream has buffered, so the end includes data not yet
        // flushed.
        if (::fseeko(file(), 0, SEEK_END))
            return errno_error();
        clear_directions();
        end = ::ftello(file());
        if (end < 0)
            return errno_error();
        return {};
    }

    // Hands what is buffered for writing to the file.
    std::error_condition flush_writes() noexcept
    {
        // Cleared first so that a value left by an earlier call is not reported as the cause of
        // this failure.
        errno = 0;
        if (std::fflush(file()))
        {
            std::error_condition const err = errno_error();
            // The stream's error indicator would otherwise stay set and make a later short read
            // look like a failure. m_writing stays set too, so the next read tries the flush
            // again.
            std::clearerr(file());
            return err;
        }
        m_writing = false;
        return {};
    }

    // fread at the stream's position, keeping the direction flags.
    std::error_condition transfer_in(void *buffer, std::size_t length, std::size_t &actual) noexcept
    {
        errno = 0;
        actual = std::fread(buffer, 1, length, file());
        // Set before the outcome is known, because a failed read still leaves the stream in
        // reading direction.
        m_reading = true;
        if (actual < length)
        {
            // fread gives a short count both for an error and at the end of the file; only ferror
            // tells them apart. The end counts as success with fewer bytes.
            if (std::ferror(file()))
            {
                std::error_condition const err = errno_error();
                std::clearerr(file());
                return err;
            }
            // C allows a write straight after a read that met end-of-file, so no repositioning is
            // needed in that case.
            if (std::feof(file()))
                m_reading = false;
        }
        return {};
    }

    // fwrite at the stream's position, keeping the direction flags.
    std::error_condition transfer_out(void const *buffer, std::size_t length, std::size_t &actual) noexcept
    {
        errno = 0;
        actual = std::fwrite(buffer, 1, length, file());
        m_writing = true;
        // Unlike a short read, a short write is always an error. The count still tells how many
        // bytes the stream took.
        if (actual < length)
        {
            std::error_condition const err = errno_error();
            std::clearerr(file());
            return err;
        }
        return {};
    }

    // True means that the stream may have been used in this direction since it was last flushed or
    // repositioned, so the opposite transfer must prepare the switch first.
    bool m_reading = true;
    bool m_writing = true;

private:
    std::unique_ptr<std::FILE, stdio_closer> m_file;
};

// Reads at the stream's own position. Although it offers no writing, it checks m_writing, because
// the stream may have been written before it was handed over and the read-write adapter inherits
// this read.
class stdio_read_adapter : public stdio_adapter_base, public virtual random_read
{
public:
    using stdio_adapter_base::stdio_adapter_base;

    std::error_condition read(void *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        actual = 0;
        if (m_writing)
        {
            if (std::error_condition const err = flush_writes(); err)
                return err;
        }
        return transfer_in(buffer, length, actual);
    }

    // Needs no flush_writes: the seek in transfer_at already completes the switch from writing.
    std::error_condition read_at(std::uint64_t offset, void *buffer, std::size_t length,
                                 std::size_t &actual) noexcept override
    {
        return transfer_at(offset, actual,
                           [&]
                           {
                               m_writing = false;
                               return transfer_in(buffer, length, actual);
                           });
    }
};

// Adds writing to the reading adapter. Both halves share one stream and one pair of flags, so
// reads and writes may be mixed in any order.
class stdio_read_write_adapter : public stdio_read_adapter, public random_read_write
{
public:
    // Out of line: inlined into a new-expression under the sanitizers, g++ 12 mistakes the
    // virtual base's part of the object for a whole one and warns of an access past its end.
    [[gnu::noinline]] stdio_read_write_adapter(std::FILE *file, bool close) noexcept : stdio_read_adapter(file, close)
    {
    }

    std::error_condition finalize() noexcept override { return {}; }

    // Passes the stream's buffered bytes to the system; until then a write that reported success
    // may exist only in the stream's buffer.
    std::error_condition flush() noexcept override { return flush_writes(); }

    std::error_condition write(void const *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        actual = 0;
        if (m_reading)
        {
            // Moving by 0 bytes keeps the position but counts as the repositioning that C demands
            // between a read and a write.
            if (::fseeko(file(), 0, SEEK_CUR))
                return errno_error();
            m_reading = false;
        }
        return transfer_out(buffer, length, actual);
    }

    std::error_condition write_at(std::uint64_t offset, void const *buffer, std::size_t length,
                                  std::size_t &actual) noexcept override
    {
        return transfer_at(offset, actual,
                           [&]
                           {
                               m_reading = false;
                               return transfer_out(buffer, length, actual);
                           });
    }
};

// Pads reads, and pads the file from its end when a write starts beyond it.
class stdio_read_write_filler : public random_read_fill_wrapper<stdio_read_write_adapter, 0>
{
public:
    using random_read_fill_wrapper<stdio_read_write_adapter, 0>::random_read_fill_wrapper;

    // Finds the end before writing and fills any gap up to the old position. With 100 bytes in the
    // file and the position at 150, 50 filler bytes are written first and the data then lands at
    // 150. A gap is filled even when length is 0.
    std::error_condition write(void const *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        actual = 0;
        off_t const position = ::ftello(file());
        if (position < 0)
            return errno_error();
        if (::fseeko(file(), 0, SEEK_END))
        {
            // Taken before the stream is moved back, since that call may overwrite errno.
            std::error_condition const err = errno_error();
            if (!::fseeko(file(), position, SEEK_SET))
                clear_directions();
            return err;
        }
        clear_directions();
        off_t const end = ::ftello(file());
        if (end < 0)
        {
            std::error_condition const err = errno_error();
            ::fseeko(file(), position, SEEK_SET);
            return err;
        }
        // The stream now stands at the end. Padding from there brings it exactly to the wanted
        // position, so only a position before the end needs a seek back; when the two are equal
        // nothing has to move.
        if (end < position)
        {
            if (std::error_condition const err = pad(std::uint64_t(position - end)); err)
            {
                // Returns to the position from before the call, although filler already written
                // stays in the file. Only m_writing needs clearing, as the seek to the end cleared
                // m_reading and padding does not set it.
                if (!::fseeko(file(), position, SEEK_SET))
                    m_writing = false;
                return err;
            }
        }
        else if (end > position)
        {
            if (::fseeko(file(), position, SEEK_SET))
                return errno_error();
        }
        // No check of m_reading is needed, because clear_directions has run after the seek to the
        // end and nothing has been read since.
        return transfer_out(buffer, length, actual);
    }

    std::error_condition write_at(std::uint64_t offset, void const *buffer, std::size_t length,
                                  std::size_t &actual) noexcept override
    {
        actual = 0;
        if (offset > max_stdio_offset)
            return std::errc::invalid_argument;
        // Works like write but leaves the moves back, after success and failure alike, to
        // keeping_position.
        return keeping_position(
            [&]
            {
                off_t end = 0;
                if (std::error_condition const err = seek_end(end); err)
                    return err;
                // Skipped when the offset is the end itself, where seek_end has already put the
                // stream.
                if (std::uint64_t(end) > offset && ::fseeko(file(), off_t(offset), SEEK_SET))
                    return errno_error();
                if (std::uint64_t(end) < offset)
                {
                    if (std::error_condition const err = pad(offset - std::uint64_t(end)); err)
                        return err;
                }
                return transfer_out(buffer, length, actual);
            });
    }

private:
    // Writes `count` filler bytes at the stream's position.
    std::error_condition pad(std::uint64_t count) noexcept
    {
        std::uint8_t block[stdio_fill_block];
        // Only as much of the block is set as will be used: all of it for a long gap, the first
        // count bytes for a short one. Later chunks reuse it and are never longer than the first.
        std::memset(block, get_filler(), std::size_t(std::min<std::uint64_t>(count, stdio_fill_block)));
        while (count)
        {
            std::size_t const chunk = std::size_t(std::min<std::uint64_t>(count, stdio_fill_block));
            std::size_t written;
            if (std::error_condition const err = transfer_out(block, chunk, written); err)
                return err;
            // Subtracting the whole chunk is right because transfer_out reports any short write as
            // an error.
            count -= chunk;
        }
        return {};
    }
};

//-------------------------------------------------
//  host files
//-------------------------------------------------

constexpr std::size_t max_host_transfer = std::numeric_limits<std::uint32_t>::max();

// Host files have no position: every transfer names its offset, so the adapter keeps its own.
class osd_file_adapter_base : public virtual random_access
{
public:
    // Takes ownership of a file that must not be null, since it is dereferenced at once; the
    // factories test for that.
    explicit osd_file_adapter_base(std::unique_ptr<osd_file> &&file) noexcept
        : m_owned(std::move(file)), m_file(*m_owned)
    {
    }
    // Borrows the file: m_owned stays empty and the file must outlive the adapter.
    explicit osd_file_adapter_base(osd_file &file) noexcept : m_file(file) {}

    // The length is unknown, so there is no end to seek from.
    std::error_condition seek(std::int64_t offset, int whence) noexcept override
    {
        return seek_position(m_position, offset, whence, std::nullopt);
    }

    std::error_condition tell(std::uint64_t &result) noexcept override
    {
        result = m_position;
        return {};
    }

    std::error_condition length(std::uint64_t &) noexcept override { return std::errc::not_supported; }

protected:
    osd_file &file() const noexcept { return m_file; }

    // Makes a single host read and passes a short count on as it is; read_fully is the way to
    // insist on more. Lengths that do not fit the host's 32-bit count are refused, not split up.
    // After a failure the count is 0.
    std::error_condition read_host(std::uint64_t offset, void *buffer, std::size_t length, std::size_t &actual) noexcept
    {
        actual = 0;
        if (length > max_host_transfer)
            return std::errc::invalid_argument;
        std::uint32_t count = 0;
        std::error_condition const err = m_file.read(buffer, offset, std::uint32_t(length), count);
        if (!err)
            actual = count;
        return err;
    }

    // Chunks of at most 2^32 - 1 bytes. A host write that takes nothing and reports success
    // would otherwise repeat forever.
    std::error_condition write_host(std::uint64_t offset, void const *buffer, std::size_t length,
                                    std::size_t &actual) noexcept
    {
        actual = 0;
        auto const *const source = static_cast<std::uint8_t const *>(buffer);
        while (actual < length)
        {
            // A write of 5368709120 bytes (5 GiB) goes out as 4294967295 bytes and then
            // 1073741825.
            std::uint32_t const chunk = std::uint32_t(std::min(length - actual, max_host_transfer));
            std::uint32_t written = 0;
            // When a later chunk fails, actual keeps the bytes of the chunks before it, so the
            // caller can tell how far the write came.
            if (std::error_condition const err = m_file.write(source + actual, offset + actual, chunk, written); err)
                return err;
            if (!written)
                return std::errc::io_error;
            // A host may take less than asked, and the loop goes on from there. The minimum keeps
            // actual from passing length, whatever count the host reports.
            actual += std::min(written, chunk);
        }
        return {};
    }

    std::uint64_t m_position = 0;

private:
    // Must stay declared before m_file: members are initialized in this order, and the owning
    // constructor binds m_file to what m_owned points at.
    std::unique_ptr<osd_file> m_owned;
    osd_file &m_file;
};

class osd_file_read_adapter : public osd_file_adapter_base, public virtual random_read
{
public:
    using osd_file_adapter_base::osd_file_adapter_base;

    std::error_condition read(void *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        std::error_condition const err = read_host(m_position, buffer, length, actual);
        // The count is 0 after a failure, so the position stays and the read can be repeated.
        m_position += actual;
        return err;
    }

    std::error_condition read_at(std::uint64_t offset, void *buffer, std::size_t length,
                                 std::size_t &actual) noexcept override
    {
        return read_host(offset, buffer, length, actual);
    }
};

// Adds writing at the same m_position that reads use, so sequential reads and writes follow on
// from each other.
class osd_file_read_write_adapter : public osd_file_read_adapter, public random_read_write
{
public:
    // Out of line for the reason given at stdio_read_write_adapter.
    [[gnu::noinline]] explicit osd_file_read_write_adapter(std::unique_ptr<osd_file> &&file) noexcept
        : osd_file_read_adapter(std::move(file))
    {
    }
    [[gnu::noinline]] explicit osd_file_read_write_adapter(osd_file &file) noexcept : osd_file_read_adapter(file) {}

    std::error_condition finalize() noexcept override { return {}; }
    std::error_condition flush() noexcept override { return file().flush(); }

    std::error_condition write(void const *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        std::error_condition const err = write_host(m_position, buffer, length, actual);
        // Advances after errors too, by the bytes that were written before the failure, so that
        // position and file agree.
        m_position += actual;
        return err;
    }

    std::error_condition write_at(std::uint64_t offset, void const *buffer, std::size_t length,
                                  std::size_t &actual) noexcept override
    {
        return write_host(offset, buffer, length, actual);
    }
};

//-------------------------------------------------
//  construction
//-------------------------------------------------

template <typename Result, typename Object, typename... Params>
std::unique_ptr<Result> make(Params &&...params) noexcept
{
    // When the allocation yields null the constructor does not run, so arguments passed as rvalues
    // are not moved from and stay with the caller.
    return std::unique_ptr<Result>(new (std::nothrow) Object(std::forward<Params>(params)...));
}

template <typename Result, typename Object, typename... Params>
std::unique_ptr<Result> make_filled(std::uint8_t filler, Params &&...params) noexcept
{
    // Kept as a pointer to Object until the filler is set, because set_filler is called on the
    // concrete type and not through Result.
    auto *const object = new (std::nothrow) Object(std::forward<Params>(params)...);
    if (object)
        object->set_filler(filler);
    return std::unique_ptr<Result>(object);
}

// A private copy of a block; false when it cannot be made. Nothing is allocated for size 0.
bool copy_block(void const *data, std::size_t size, malloc_block &copy) noexcept
{
    // std::malloc(0) may return null, which would be mistaken for lack of memory.
    if (!size)
        return true;
    copy.reset(std::malloc(size));
    if (!copy)
        return false;
    std::memcpy(copy.get(), data, size);
    return true;
}

} // namespace

// A null pointer is accepted together with size 0 and gives an adapter of length 0. The block is
// not copied, so it must stay valid as long as the adapter.
random_read::ptr ram_read(void const *data, std::size_t size) noexcept
{
    if (!data && size)
        return nullptr;
    return make<random_read, ram_read_adapter>(data, size);
}

random_read::ptr ram_read(void const *data, std::size_t size, std::uint8_t filler) noexcept
{
    if (!data && size)
        return nullptr;
    return make_filled<random_read, ram_read_filler>(filler, data, size);
}

random_read::ptr ram_read_copy(void const *data, std::size_t size) noexcept
{
    malloc_block copy;
    if ((!data && size) || !copy_block(data, size, copy))
        return nullptr;
    // The address stays the same when ownership moves into the adapter. If the adapter cannot be
    // allocated, copy still owns the block and frees it on return.
    void const *const block = copy.get();
    return make<random_read, ram_read_adapter>(block, size, std::move(copy));
}

random_read::ptr ram_read_copy(void const *data, std::size_t size, std::uint8_t filler) noexcept
{
    malloc_block copy;
    if ((!data && size) || !copy_block(data, size, copy))
        return nullptr;
    void const *const block = copy.get();
    return make_filled<random_read, ram_read_filler>(filler, block, size, std::move(copy));
}

random_read_write::ptr vector_read_write(std::vector<std::uint8_t> &data) noexcept
{
    return make<random_read_write, vector_read_write_adapter>(data);
}

// The adapter closes the stream when it is destroyed. When null is returned no adapter took the
// stream, so it stays open and remains the caller's to close.
random_read::ptr stdio_read(std::FILE *file) noexcept
{
    return file ? make<random_read, stdio_read_adapter>(file, true) : nullptr;
}

random_read::ptr stdio_read(std::FILE *file, std::uint8_t filler) noexcept
{
    return file ? make_filled<random_read, random_read_fill_wrapper<stdio_read_adapter, 0>>(filler, file, true)
                : nullptr;
}

// The caller keeps the stream and must not close it while the adapter lives.
random_read::ptr stdio_read_noclose(std::FILE *file) noexcept
{
    return file ? make<random_read, stdio_read_adapter>(file, false) : nullptr;
}

random_read::ptr stdio_read_noclose(std::FILE *file, std::uint8_t filler) noexcept
{
    return file ? make_filled<random_read, random_read_fill_wrapper<stdio_read_adapter, 0>>(filler, file, false)
                : nullptr;
}

random_read_write::ptr stdio_read_write(std::FILE *file) noexcept
{
    return file ? make<random_read_write, stdio_read_write_adapter>(file, true) : nullptr;
}

// Uses its own filler class, not just the read wrapper, so that writes beyond the end are padded
// with the filler as well.
random_read_write::ptr stdio_read_write(std::FILE *file, std::uint8_t filler) noexcept
{
    return file ? make_filled<random_read_write, stdio_read_write_filler>(filler, file, true) : nullptr;
}

random_read_write::ptr stdio_read_write_noclose(std::FILE *file) noexcept
{
    return file ? make<random_read_write, stdio_read_write_adapter>(file, false) : nullptr;
}

random_read_write::ptr stdio_read_write_noclose(std::FILE *file, std::uint8_t filler) noexcept
{
    return file ? make_filled<random_read_write, stdio_read_write_filler>(filler, file, false) : nullptr;
}

// The file leaves the caller's pointer only when an adapter is really built; after a null return
// the caller still holds it.
random_read::ptr osd_file_read(std::unique_ptr<osd_file> &&file) noexcept
{
    return file ? make<random_read, osd_file_read_adapter>(std::move(file)) : nullptr;
}

random_read::ptr osd_file_read(osd_file &file) noexcept
{
    return make<random_read, osd_file_read_adapter>(file);
}

random_read_write::ptr osd_file_read_write(std::unique_ptr<osd_file> &&file) noexcept
{
    return file ? make<random_read_write, osd_file_read_write_adapter>(std::move(file)) : nullptr;
}

random_read_write::ptr osd_file_read_write(osd_file &file) noexcept
{
    return make<random_read_write, osd_file_read_write_adapter>(file);
}

// Repeats short reads until the buffer is full or a read delivers nothing, which is taken as the
// end. If 10 bytes are wanted and the reads give 4, 4 and 0, the result is success with actual 8,
// so callers must compare the count. After an error actual holds the bytes read before it.
std::error_condition read_fully(read_stream &stream, void *buffer, std::size_t length, std::size_t &actual) noexcept
{
    actual = 0;
    while (actual < length)
    {
        std::size_t got = 0;
        if (std::error_condition const err =
                stream.read(static_cast<std::uint8_t *>(buffer) + actual, length - actual, got))
            return err;
        if (!got)
            break;
        actual += got;
    }
    return {};
}

} // namespace util
