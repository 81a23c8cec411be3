/*
 * Checks the util stream interfaces and the adapters that put them over memory blocks, a caller's
 * vector, stdio streams and host files. The first tests use byte_store, a small in-memory object
 * that implements the whole hierarchy, to check casts, the shared position and destruction through
 * a base pointer. The adapter tests then compare the returned error, the count in actual, the
 * position from tell and the bytes left behind. Where short writes, failures or a record of the
 * requests are needed, scripted_host_file takes the place of a real host file.
 */
#include "lib/util/ioprocs.h"

#include "lib/osdcore/osdfile.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace
{

// g++ 12 guesses that every stream in this file might be this one and, inlining its read_at and
// write_at into the adapter tests' calls with offsets past 2^63, warns about code that never runs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"

// A minimal growable byte store offering every interface, to check that the hierarchy joins
// into one object whichever interface a caller holds.
class byte_store final : public util::random_read_write
{
public:
    // Keeps a reference to the caller's counter, so the counter must outlive the store.
    explicit byte_store(int &destroyed) : m_destroyed(destroyed) {}
    ~byte_store() override { ++m_destroyed; }

    // Reads through read_at at m_pos and then advances by the bytes delivered, so a read at the
    // end succeeds with 0 and does not move.
    std::error_condition read(void *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        read_at(m_pos, buffer, length, actual);
        m_pos += actual;
        return {};
    }
    std::error_condition read_at(std::uint64_t offset, void *buffer, std::size_t length,
                                 std::size_t &actual) noexcept override
    {
        // Comparing offset with the size first keeps the subtraction from wrapping. With 5 bytes
        // held, offset 3 and length 8 give 2; offset 9 gives 0.
        actual = offset < m_data.size() ? std::min<std::size_t>(length, m_data.size() - offset) : 0;
        // An empty vector may have a null data(), which must not reach memcpy.
        if (actual)
            std::memcpy(buffer, m_data.data() + offset, actual);
        return {};
    }
    std::error_condition finalize() noexcept override { return {}; }
    std::error_condition flush() noexcept override { return {}; }
    // The counterpart of read: write_at does the copying, and m_pos then moves past the written
    // bytes.
    std::error_condition write(void const *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        write_at(m_pos, buffer, length, actual);
        m_pos += actual;
        return {};
    }
    std::error_condition write_at(std::uint64_t offset, void const *buffer, std::size_t length,
                                  std::size_t &actual) noexcept override
    {
        // A write past the end grows the store, and resize fills the gap with zeros. The data
        // pointer is taken afterwards because growing may move the bytes.
        if (m_data.size() < offset + length)
            m_data.resize(offset + length);
        std::memcpy(m_data.data() + offset, buffer, length);
        actual = length;
        return {};
    }
    // Takes whence 0, 1 and 2 for the start, the current position and the end. A different whence
    // or a target below zero is refused before m_pos is assigned, so a failed seek changes
    // nothing.
    std::error_condition seek(std::int64_t offset, int whence) noexcept override
    {
        std::int64_t base;
        switch (whence)
        {
        case 0:
            base = 0;
            break;
        case 1:
            base = std::int64_t(m_pos);
            break;
        case 2:
            base = std::int64_t(m_data.size());
            break;
        default:
            return std::errc::invalid_argument;
        }
        if (base + offset < 0)
            return std::errc::invalid_argument;
        m_pos = std::uint64_t(base + offset);
        return {};
    }
    std::error_condition tell(std::uint64_t &result) noexcept override
    {
        result = m_pos;
        return {};
    }
    std::error_condition length(std::uint64_t &result) noexcept override
    {
        result = m_data.size();
        return {};
    }

private:
    int &m_destroyed;
    std::vector<char> m_data;
    // May lie beyond the end of m_data; reads there give nothing, and a write fills the gap.
    std::uint64_t m_pos = 0;
};

#pragma GCC diagnostic pop

static_assert(std::is_abstract_v<util::read_stream> && std::is_abstract_v<util::write_stream> &&
              std::is_abstract_v<util::random_access> && std::is_abstract_v<util::read_write_stream> &&
              std::is_abstract_v<util::random_read> && std::is_abstract_v<util::random_write> &&
              std::is_abstract_v<util::random_read_write>);
// The unique_ptr aliases delete through these bases, which is defined only with a virtual
// destructor.
static_assert(std::has_virtual_destructor_v<util::read_stream> && std::has_virtual_destructor_v<util::write_stream> &&
              std::has_virtual_destructor_v<util::random_access>);
// One copy of each basic interface: the conversions are unambiguous.
static_assert(std::is_convertible_v<util::random_read_write *, util::read_stream *> &&
              std::is_convertible_v<util::random_read_write *, util::write_stream *> &&
              std::is_convertible_v<util::random_read_write *, util::random_access *> &&
              std::is_convertible_v<util::random_read_write *, util::read_write_stream *>);
// The aliases use the default deleter, so a plain new expression can fill them and ownership can
// move from a derived interface to a base one.
static_assert(std::is_same_v<util::read_stream::ptr, std::unique_ptr<util::read_stream>> &&
              std::is_same_v<util::write_stream::ptr, std::unique_ptr<util::write_stream>> &&
              std::is_same_v<util::random_read_write::ptr, std::unique_ptr<util::random_read_write>>);
// No operation throws.
static_assert(noexcept(std::declval<util::random_read_write &>().seek(0, 0)) &&noexcept(
    std::declval<util::random_read_write &>().finalize()));

// Reaches each basic interface by two different routes and compares addresses. Were a base
// duplicated, the routes would end at different subobjects, each with its own identity.
TEST(IoProcs, EveryPathReachesTheSameBasicInterface)
{
    int destroyed = 0;
    byte_store store(destroyed);
    util::random_read_write &rw = store;
    util::random_read &rr = rw;
    util::random_write &rwr = rw;
    util::read_write_stream &rws = rw;

    EXPECT_EQ(static_cast<util::read_stream *>(&rr), static_cast<util::read_stream *>(&rws));
    EXPECT_EQ(static_cast<util::write_stream *>(&rwr), static_cast<util::write_stream *>(&rws));
    EXPECT_EQ(static_cast<util::random_access *>(&rr), static_cast<util::random_access *>(&rwr));
}

// Writes through one interface, asks for the position through a second and reads through a third;
// the results agree only if all three share one state.
TEST(IoProcs, OneObjectBehindEveryInterface)
{
    int destroyed = 0;
    byte_store store(destroyed);
    util::write_stream &out = store;
    util::random_access &pos = store;
    util::random_read &in = store;

    // Starting at 99 reveals a call that returns without setting the count.
    std::size_t actual = 99;
    // An error_condition converts to true when it holds an error, so ASSERT_FALSE means success
    // throughout these tests.
    ASSERT_FALSE(out.write("hello", 5, actual));
    EXPECT_EQ(actual, 5u);
    std::uint64_t value = 0;
    ASSERT_FALSE(pos.tell(value));
    EXPECT_EQ(value, 5u);

    // read_at leaves the position that write moved, as every interface sees it
    char buffer[8] = {};
    ASSERT_FALSE(in.read_at(1, buffer, 3, actual));
    EXPECT_EQ(std::string(buffer, actual), "ell");
    ASSERT_FALSE(pos.tell(value));
    EXPECT_EQ(value, 5u);

    // A whence of 3 is unknown and must leave the position alone; the next seek then goes to 5 - 2
    // = 3, from where the read finds "lo".
    EXPECT_EQ(pos.seek(0, 3), std::errc::invalid_argument);
    ASSERT_FALSE(pos.seek(-2, 2));
    ASSERT_FALSE(static_cast<util::read_stream &>(store).read(buffer, sizeof(buffer), actual));
    EXPECT_EQ(std::string(buffer, actual), "lo");
}

// Each block drops its object through a different static type, and the counter shows whether the
// destructor of byte_store itself ran.
TEST(IoProcs, DeletingThroughAnyInterfaceDestroysTheWholeObject)
{
    int destroyed = 0;
    {
        util::read_stream::ptr reader(new byte_store(destroyed));
    }
    {
        util::write_stream::ptr writer(new byte_store(destroyed));
    }
    {
        std::unique_ptr<util::random_access> access(new byte_store(destroyed));
    }
    {
        util::random_read_write::ptr both(new byte_store(destroyed));
        // The converting move hands over the same object, so this block adds one destruction, not
        // two.
        util::random_read::ptr moved(std::move(both));
    }
    EXPECT_EQ(destroyed, 4);
}

} // namespace

// Adapters over memory blocks, stdio streams and host files.
namespace
{

using zelk::test::read_file;
using zelk::test::run_command;
using zelk::test::shell_quote;
using zelk::test::write_file;

// Collects a stream up to its end, taking a short read as the end. 600 bytes arrive as 256, 256
// and 88; exactly 256 bytes need a second read that returns 0.
std::string read_all(util::read_stream &stream)
{
    std::string out;
    char buffer[256];
    std::size_t actual = 0;
    do
    {
        EXPECT_FALSE(stream.read(buffer, sizeof(buffer), actual));
        out.append(buffer, actual);
    } while (actual == sizeof(buffer));
    return out;
}

std::uint64_t position_of(util::random_access &stream)
{
    // Preset to 2^64 - 1 so that a tell that writes nothing does not pass for position 0.
    std::uint64_t pos = ~std::uint64_t(0);
    EXPECT_FALSE(stream.tell(pos));
    return pos;
}

TEST(RamAdapter, NullBlocks)
{
    // The unary plus turns each lambda into a plain function pointer. Without it the four closures
    // would have different types and could not share one initializer list.
    for (auto make : {+[](void const *d, std::size_t n) { return util::ram_read(d, n); },
                      +[](void const *d, std::size_t n) { return util::ram_read_copy(d, n); },
                      +[](void const *d, std::size_t n) { return util::ram_read(d, n, 0xFF); },
                      +[](void const *d, std::size_t n) { return util::ram_read_copy(d, n, 0xFF); }})
    {
        // A null block with a length yields no stream, while a null block of length 0 is a valid
        // empty stream.
        EXPECT_FALSE(make(nullptr, 5));
        auto empty = make(nullptr, 0);
        ASSERT_TRUE(empty);
        char buffer[4] = {1, 2, 3, 4};
        std::size_t actual = 99;
        EXPECT_FALSE(empty->read(buffer, sizeof(buffer), actual));
        // Holds for the variants with a filler as well: padding is never counted in actual.
        EXPECT_EQ(actual, 0u);
        std::uint64_t length = 99;
        EXPECT_FALSE(empty->length(length));
        EXPECT_EQ(length, 0u);
    }
}

// The stream writes straight into the caller's vector, so the test inspects bytes between calls
// without flushing.
TEST(VectorAdapter, WritesGrowTheCallersVector)
{
    std::vector<std::uint8_t> bytes = {'a', 'b'};
    auto stream = util::vector_read_write(bytes);
    ASSERT_TRUE(stream);
    std::size_t actual = 0;
    // A write beyond the end grows the vector, the gap zero-filled; the position follows writes.
    ASSERT_FALSE(stream->write_at(4, "xy", 2, actual));
    EXPECT_EQ(actual, 2u);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>({'a', 'b', 0, 0, 'x', 'y'}));
    // The earlier write_at left the position at 0, so this write replaces "ab" and ends at 2.
    ASSERT_FALSE(stream->write("AB", 2, actual));
    EXPECT_EQ(position_of(*stream), 2u);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>({'A', 'B', 0, 0, 'x', 'y'}));
    std::uint64_t length = 0;
    ASSERT_FALSE(stream->length(length));
    EXPECT_EQ(length, 6u);
    ASSERT_FALSE(stream->seek(-1, SEEK_END));
    char buffer[8];
    ASSERT_FALSE(stream->read(buffer, 8, actual));
    EXPECT_EQ(std::string(buffer, actual), "y");
    // Offset 2^64 - 2 plus 2 bytes wraps to 0 in 64 bits. The sum has to be recognised as out of
    // range, or the request would look like one that fits.
    EXPECT_TRUE(stream->write_at(std::numeric_limits<std::uint64_t>::max() - 1, "xy", 2, actual));
    EXPECT_EQ(actual, 0u);
    EXPECT_EQ(bytes.size(), 6u) << "a refused write changes nothing";
}

// Runs the same block through both kinds of stream, changing it after they are made to tell them
// apart.
TEST(RamAdapter, ReadsBorrowedAndCopiedBlocks)
{
    char block[] = "0123456789";
    auto borrowed = util::ram_read(block, 10);
    auto copied = util::ram_read_copy(block, 10);
    block[0] = 'X'; // the copy does not see it, the borrowed block does
    char buffer[16];
    std::size_t actual = 0;
    ASSERT_FALSE(copied->read(buffer, 4, actual));
    EXPECT_EQ(std::string(buffer, actual), "0123");
    ASSERT_FALSE(borrowed->read(buffer, 4, actual));
    EXPECT_EQ(std::string(buffer, actual), "X123");

    // read_at leaves the position; reads stop at the end; a read of nothing moves nothing
    ASSERT_FALSE(copied->read_at(8, buffer, 16, actual));
    EXPECT_EQ(std::string(buffer, actual), "89");
    EXPECT_EQ(position_of(*copied), 4u);
    ASSERT_FALSE(copied->read(buffer, 0, actual));
    EXPECT_EQ(actual, 0u);
    EXPECT_EQ(position_of(*copied), 4u);
    // From position 4 there are 6 bytes left, so a request for 16 returns 6; the next one returns
    // 0, still without an error.
    ASSERT_FALSE(copied->read(buffer, 16, actual));
    EXPECT_EQ(std::string(buffer, actual), "456789");
    ASSERT_FALSE(copied->read(buffer, 16, actual));
    EXPECT_EQ(actual, 0u);
    ASSERT_FALSE(copied->read_at(1000, buffer, 16, actual));
    EXPECT_EQ(actual, 0u);
}

TEST(RamAdapter, FillerPadsShortReads)
{
    unsigned char const block[4] = {1, 2, 3, 4};
    // The elements of an initializer list are const and a unique_ptr cannot be copied, hence the
    // loop by reference.
    for (auto &stream : {util::ram_read(block, 4, 0xFF), util::ram_read_copy(block, 4, 0xFF)})
    {
        unsigned char buffer[8];
        std::size_t actual = 0;
        ASSERT_FALSE(stream->read_at(2, buffer, 8, actual));
        // Two real bytes exist from offset 2, and the count says so although all 8 bytes of the
        // buffer are filled.
        EXPECT_EQ(actual, 2u);
        EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 8),
                  (std::vector<unsigned char>{3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
        // The sequential read pads in the same way: one byte is left at position 3, and two
        // fillers follow it.
        ASSERT_FALSE(stream->seek(3, 0));
        ASSERT_FALSE(stream->read(buffer, 3, actual));
        EXPECT_EQ(actual, 1u);
        EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 3), (std::vector<unsigned char>{4, 0xFF, 0xFF}));
    }
}

// Seeks that the memory and host-file adapters share; the host file cannot seek from its end.
struct seek_step
{
    std::int64_t offset;
    int whence;
    // When false, the seek must return invalid_argument and position repeats the value from before
    // it.
    bool accepted;
    std::uint64_t position; // afterwards
};

constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();

// The rows form a chain: each starts where the previous one ended, and the first expects a stream
// at 0. Two seeks by int64_max reach 2^64 - 2, one more step reaches the last position, and the
// next is refused. The final row steps back by 2^63 to land on int64_max.
seek_step const g_common_seeks[] = {
    {-1, 1, false, 0},
    {-1, 0, false, 0},
    {2, 0, true, 2},
    {-2, 1, true, 0},
    {3, 3, false, 0},
    {-3, 4, false, 0},
    {100, 0, true, 100}, // beyond the end is allowed
    {int64_max, 0, true, std::uint64_t(int64_max)},
    {int64_max, 1, true, ~std::uint64_t(0) - 1},
    {1, 1, true, ~std::uint64_t(0)},
    {1, 1, false, ~std::uint64_t(0)}, // would pass 2^64 - 1
    {-int64_max - 1, 1, true, std::uint64_t(int64_max)},
};

// Applies the steps in order to one stream and checks the position after refused seeks too, so a
// seek that fails but still moves is caught. The caller must bring the stream to the position that
// the first row assumes.
void run_seeks(util::random_access &stream, seek_step const *begin, seek_step const *end)
{
    for (seek_step const *s = begin; s != end; ++s)
    {
        SCOPED_TRACE(testing::Message() << "seek(" << s->offset << ", " << s->whence << ")");
        std::error_condition const err = stream.seek(s->offset, s->whence);
        if (s->accepted)
            EXPECT_FALSE(err);
        else
            EXPECT_EQ(err, std::errc::invalid_argument);
        EXPECT_EQ(position_of(stream), s->position);
    }
}

TEST(RamAdapter, Seeks)
{
    auto stream = util::ram_read("abcd", 4);
    run_seeks(*stream, std::begin(g_common_seeks), std::end(g_common_seeks));
    // These rows start with a seek from the end, so the far position left by the common rows does
    // not matter. With 4 bytes, -5 would land at -1 and is refused, leaving 3.
    seek_step const from_end[] = {{-1, 2, true, 3}, {-5, 2, false, 3}, {6, 2, true, 10}};
    run_seeks(*stream, std::begin(from_end), std::end(from_end));
    char c;
    std::size_t actual = 99;
    EXPECT_FALSE(stream->read(&c, 1, actual)); // past the end: nothing, and success
    EXPECT_EQ(actual, 0u);
}

class StdioAdapter : public zelk::test::TempDirTest
{
protected:
    // Creates the file with the given contents and then opens it. The default mode keeps those
    // contents, while "wb" empties the file. The caller receives the open stream and passes it to
    // an adapter or closes it.
    std::FILE *open(std::string const &name, std::string const &contents, char const *mode = "r+b")
    {
        write_file(tmp(name), contents);
        std::FILE *const file = std::fopen(tmp(name).c_str(), mode);
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed open is
        // recorded and null is returned.
        EXPECT_TRUE(file);
        return file;
    }
};

// C requires a flush or a reposition between output and input on one stream, and a reposition
// between input and output unless the read met the end of file. Callers here switch direction
// freely, so the adapter has to do this without losing its position.
TEST_F(StdioAdapter, DirectionChangesKeepThePosition)
{
    auto stream = util::stdio_read_write(open("f", "0123456789"));
    std::size_t actual = 0;
    ASSERT_FALSE(stream->write("ab", 2, actual));
    char buffer[16];
    // reading right after writing gets the bytes after the written ones
    ASSERT_FALSE(stream->read(buffer, 3, actual));
    EXPECT_EQ(std::string(buffer, actual), "234");
    // writing right after a read that stopped early writes where tell says
    EXPECT_EQ(position_of(*stream), 5u);
    // Replaces "56", so the file now holds "ab234XY789" and the position is 7.
    ASSERT_FALSE(stream->write("XY", 2, actual));
    EXPECT_EQ(position_of(*stream), 7u);
    ASSERT_FALSE(stream->read(buffer, 16, actual));
    EXPECT_EQ(std::string(buffer, actual), "789");
    // after reading to the end, a write appends
    ASSERT_FALSE(stream->write("!", 1, actual));
    // read_at and write_at leave the position wherever it was
    ASSERT_FALSE(stream->seek(4, 0));
    ASSERT_FALSE(stream->write_at(0, "A", 1, actual));
    // Offset 9 holds the last original byte, followed by the "!" that was appended at 10.
    ASSERT_FALSE(stream->read_at(9, buffer, 16, actual));
    EXPECT_EQ(std::string(buffer, actual), "9!");
    EXPECT_EQ(position_of(*stream), 4u);
    ASSERT_FALSE(stream->read(buffer, 1, actual));
    EXPECT_EQ(std::string(buffer, actual), "4");
    std::uint64_t length = 0;
    ASSERT_FALSE(stream->length(length));
    EXPECT_EQ(length, 11u);
    EXPECT_EQ(position_of(*stream), 5u);
    // Destroying the adapter closes the stream, which writes out what stdio still buffers before
    // the file is read back.
    stream.reset();
    EXPECT_EQ(read_file(tmp("f")), "Ab234XY789!");
}

TEST_F(StdioAdapter, FillerPadsTheFileFromItsEnd)
{
    ZELK_REQUIRE_TOOL("od");
    // A filler of zero still selects the padding behaviour; it does not mean that there is none.
    auto stream = util::stdio_read_write(open("f", "0123456789"), 0x00);
    ASSERT_FALSE(stream->seek(3, 0));
    std::size_t actual = 0;
    // The file ends at 10, so 90 filler bytes go in first, and "DATA" then occupies 100 to 103.
    ASSERT_FALSE(stream->write_at(100, "DATA", 4, actual));
    EXPECT_EQ(actual, 4u);
    EXPECT_EQ(position_of(*stream), 3u);
    // The od command opens the file by itself and sees only what has left the stdio buffer.
    ASSERT_FALSE(stream->flush());
    // Decimal offsets match the loop below, and -v stops od from folding repeated rows into an
    // asterisk.
    auto const od = run_command("od -A d -t x1 -v " + shell_quote(tmp("f")));
    std::string expected = "0000000 30 31 32 33 34 35 36 37 38 39 00 00 00 00 00 00\n";
    for (int line = 16; line < 96; line += 16)
        expected += (line < 100 ? "00000" : "0000") + std::to_string(line) +
                    " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n";
    // The last row begins with the four fillers at 96 to 99; the closing offset is the file's
    // length, 104.
    expected += "0000096 00 00 00 00 44 41 54 41\n0000104\n";
    EXPECT_EQ(od.out, expected);

    // a read past the end is padded too
    unsigned char buffer[6];
    ASSERT_FALSE(stream->read_at(101, buffer, 6, actual));
    EXPECT_EQ(actual, 3u);
    // Explicit lengths are needed because the padding consists of NUL characters, which would end
    // a C string.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 6), std::string("ATA\0\0\0", 6));
}

TEST_F(StdioAdapter, FillerSequentialWriteBeyondTheEnd)
{
    auto stream = util::stdio_read_write(open("f", "abc"), 'z');
    // The seek alone adds nothing to the file. The write that follows pads bytes 3 to 1999, which
    // is 1997 fillers, and puts "END" after them.
    ASSERT_FALSE(stream->seek(2000, 0));
    std::size_t actual = 0;
    ASSERT_FALSE(stream->write("END", 3, actual));
    EXPECT_EQ(position_of(*stream), 2003u);
    // inside the file nothing is padded
    ASSERT_FALSE(stream->seek(1, 0));
    ASSERT_FALSE(stream->write("B", 1, actual));
    char buffer[4];
    // Position 2 still holds the original "c", and the first filler comes directly after it.
    ASSERT_FALSE(stream->read(buffer, 2, actual));
    EXPECT_EQ(std::string(buffer, actual), "cz");
    ASSERT_FALSE(stream->write_at(1, "_", 1, actual)); // before the end: no padding either
    stream.reset();
    EXPECT_EQ(read_file(tmp("f")), "a_c" + std::string(1997, 'z') + "END");
}

TEST_F(StdioAdapter, OffsetsBeyond2GiB)
{
    // Just above the largest signed 32-bit value, so an offset passing through a 32-bit long would
    // not survive.
    std::uint64_t const far = (std::uint64_t(1) << 31) + 5;
    write_file(tmp("sparse"), "");
    // Extending with truncate leaves a hole that reads as zeros, so the large file needs hardly
    // any disk space.
    ASSERT_EQ(::truncate(tmp("sparse").c_str(), off_t(far + 11)), 0);
    for (bool filler : {false, true})
    {
        SCOPED_TRACE(filler ? "with filler" : "plain");
        std::FILE *const file = std::fopen(tmp("sparse").c_str(), "r+b");
        ASSERT_TRUE(file);
        auto stream = filler ? util::stdio_read_write(file, 0) : util::stdio_read_write(file);
        ASSERT_FALSE(stream->seek(7, 0));
        std::size_t actual = 0;
        ASSERT_FALSE(stream->write_at(far, "HELLO", 5, actual));
        char buffer[5] = {};
        ASSERT_FALSE(stream->read_at(far, buffer, 5, actual));
        EXPECT_EQ(std::string(buffer, actual), "HELLO");
        EXPECT_EQ(position_of(*stream), 7u);
        ASSERT_FALSE(stream->seek(std::int64_t(1) << 31, 0));
        EXPECT_EQ(position_of(*stream), std::uint64_t(1) << 31);
        // Reads the five bytes at 2^31 to 2^31 + 4, which end directly before "HELLO" and are
        // therefore still zero.
        ASSERT_FALSE(stream->read(buffer, 5, actual));
        EXPECT_EQ(std::string(buffer, actual), std::string("\0\0\0\0\0", 5));
        std::uint64_t length = 0;
        ASSERT_FALSE(stream->length(length));
        EXPECT_EQ(length, far + 11);
        // only what off_t cannot hold is refused
        std::uint64_t const huge = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1;
        // 2^63 is the first offset that a signed 64-bit off_t cannot represent.
        EXPECT_EQ(stream->read_at(huge, buffer, 1, actual), std::errc::invalid_argument);
        EXPECT_EQ(stream->write_at(huge, buffer, 1, actual), std::errc::invalid_argument);
        EXPECT_EQ(actual, 0u);
    }
}

TEST_F(StdioAdapter, FailuresAreReportedAndTheAdapterStaysUsable)
{
    // flush onto a full device
    std::FILE *const full = std::fopen("/dev/full", "w");
    ASSERT_TRUE(full);
    auto stream = util::stdio_read_write(full);
    std::size_t actual = 0;
    ASSERT_FALSE(stream->write("x", 1, actual)); // buffered by stdio
    // Every write to /dev/full fails with ENOSPC. The byte sat in the stdio buffer, so the error
    // appears at the flush and not at the write.
    EXPECT_EQ(stream->flush(), std::errc::no_space_on_device);
    stream.reset();

    // reading a stream opened for writing only
    auto writeonly = util::stdio_read_write(open("w", "", "wb"));
    char buffer[4];
    actual = 99;
    // The stream was opened with "wb", so reading fails with EBADF and must also reset actual from
    // 99 to 0.
    EXPECT_EQ(writeonly->read(buffer, sizeof(buffer), actual), std::errc::bad_file_descriptor);
    EXPECT_EQ(actual, 0u);
    // The refused read must not leave an error state behind that makes this write or the flush
    // fail.
    ASSERT_FALSE(writeonly->write("ok", 2, actual));
    ASSERT_FALSE(writeonly->flush());
    EXPECT_EQ(read_file(tmp("w")), "ok");

    EXPECT_EQ(writeonly->seek(0, 3), std::errc::invalid_argument);
    EXPECT_EQ(writeonly->seek(-1, 0), std::errc::invalid_argument);
    // Both refused seeks leave the position after the two bytes of "ok".
    EXPECT_EQ(position_of(*writeonly), 2u);
}

TEST_F(StdioAdapter, ClosingAndNullStreams)
{
    std::FILE *const kept = open("a", "abc", "rb");
    {
        auto stream = util::stdio_read_noclose(kept);
        EXPECT_EQ(read_all(*stream), "abc");
    }
    // fclose succeeds only because the noclose adapter left the stream open; closing it stays the
    // caller's duty.
    EXPECT_EQ(std::fclose(kept), 0); // still open after the adapter went

    std::FILE *const closed = open("b", "abc", "rb");
    // The descriptor number is saved now because the FILE may not be used once the adapter has
    // closed it.
    int const fd = ::fileno(closed);
    {
        auto stream = util::stdio_read(closed, 'x');
        char buffer[5];
        std::size_t actual = 0;
        ASSERT_FALSE(stream->read(buffer, 5, actual));
        EXPECT_EQ(std::string(buffer, 5), "abcxx");
    }
    // F_GETFD returns -1 for a descriptor that is not open, which shows that the adapter closed
    // the file.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1); // closed with the adapter

    // Each factory answers a null stream with a null pointer, with or without a filler, so callers
    // test the result instead of catching an error.
    EXPECT_FALSE(util::stdio_read(nullptr));
    EXPECT_FALSE(util::stdio_read(nullptr, 0));
    EXPECT_FALSE(util::stdio_read_noclose(nullptr));
    EXPECT_FALSE(util::stdio_read_noclose(nullptr, 0));
    EXPECT_FALSE(util::stdio_read_write(nullptr));
    EXPECT_FALSE(util::stdio_read_write(nullptr, 0));
    EXPECT_FALSE(util::stdio_read_write_noclose(nullptr));
    EXPECT_FALSE(util::stdio_read_write_noclose(nullptr, 0));
}

// A host file that records its writes and takes what it is told to.
class scripted_host_file : public osd_file
{
public:
    // The counter is optional; tests that do not look at ownership pass none.
    explicit scripted_host_file(int *destroyed = nullptr) : m_destroyed(destroyed) {}
    ~scripted_host_file() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }

    // Offset and length of each request as the adapter made it, including requests that then fail.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> m_writes;
    std::vector<std::uint32_t> m_takes; // bytes taken by successive writes; all when exhausted
    // While this holds an error, each write is recorded and then fails without setting actual.
    std::error_condition m_result;

    // Fails with io_error every time, so a test can tell a refusal by the adapter, which reports
    // invalid_argument, from a request that reached the host.
    std::error_condition read(void *, std::uint64_t, std::uint32_t, std::uint32_t &) noexcept override
    {
        return std::errc::io_error;
    }
    std::error_condition write(void const *, std::uint64_t offset, std::uint32_t length,
                               std::uint32_t &actual) noexcept override
    {
        m_writes.emplace_back(offset, length);
        if (m_result)
            return m_result;
        // The number of recorded writes serves as the index into m_takes, so clearing m_writes
        // restarts the script. With takes of {1000, 0}, the first request takes up to 1000 bytes,
        // the second none, and later ones everything.
        std::size_t const n = m_writes.size() - 1;
        actual = n < m_takes.size() ? std::min(m_takes[n], length) : length;
        return {};
    }
    std::error_condition truncate(std::uint64_t) noexcept override { return {}; }
    std::error_condition flush() noexcept override { return std::errc::io_error; }

private:
    int *m_destroyed;
};

class HostFileAdapter : public zelk::test::TempDirTest
{
};

// Covers a real file end to end: the adapter keeps its own position while each host call is given
// an offset.
TEST_F(HostFileAdapter, ReadsAndWritesAtItsOwnPosition)
{
    osd_file::ptr file;
    std::uint64_t size = 0;
    ASSERT_FALSE(osd_file::open(tmp("f"), OPEN_FLAG_READ | OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file, size));
    auto stream = util::osd_file_read_write(std::move(file));
    ASSERT_TRUE(stream);
    // The moved-from pointer is empty: the adapter now owns the host file.
    EXPECT_FALSE(file);
    std::size_t actual = 0;
    ASSERT_FALSE(stream->write("hello world", 11, actual));
    EXPECT_EQ(actual, 11u);
    EXPECT_EQ(position_of(*stream), 11u);
    char buffer[16];
    ASSERT_FALSE(stream->read_at(6, buffer, 16, actual));
    EXPECT_EQ(std::string(buffer, actual), "world");
    ASSERT_FALSE(stream->write_at(0, "J", 1, actual));
    EXPECT_EQ(position_of(*stream), 11u);
    ASSERT_FALSE(stream->read(buffer, 16, actual));
    EXPECT_EQ(actual, 0u);
    // From 11 back to 6, the start of "world"; the write_at at 0 did not disturb the position.
    ASSERT_FALSE(stream->seek(-5, 1));
    ASSERT_FALSE(stream->read(buffer, 16, actual));
    EXPECT_EQ(std::string(buffer, actual), "world");
    ASSERT_FALSE(stream->flush());
    ASSERT_FALSE(stream->finalize());

    // reading the same file through a borrowed host file
    osd_file::ptr again;
    ASSERT_FALSE(osd_file::open(tmp("f"), OPEN_FLAG_READ, again, size));
    {
        // Passing a reference borrows the host file, which must outlive the adapter and is still
        // owned by again.
        auto reader = util::osd_file_read(*again);
        EXPECT_EQ(read_all(*reader), "Jello world");
    }
    ASSERT_TRUE(again);
}

// This host interface offers no length, so length is not supported and a seek from the end has no
// base to start from.
TEST(HostFileAdapterRefusals, LengthSeekFromEndAndHugeReads)
{
    scripted_host_file host;
    auto stream = util::osd_file_read_write(host);
    std::uint64_t length = 0;
    EXPECT_EQ(stream->length(length), std::errc::not_supported);
    // Leaves the stream at int64_max, so the next seek sets a known position before the refusal is
    // checked.
    run_seeks(*stream, std::begin(g_common_seeks), std::end(g_common_seeks));
    ASSERT_FALSE(stream->seek(3, 0));
    EXPECT_EQ(stream->seek(0, 2), std::errc::invalid_argument);
    EXPECT_EQ(position_of(*stream), 3u);
    // refused before the host is asked, so the buffer is never touched
    char buffer[1];
    std::size_t actual = 99;
    // 2^32 is one more than the host's 32-bit length can express. The scripted host would have
    // answered io_error, so invalid_argument proves that it was not called.
    EXPECT_EQ(stream->read(buffer, std::size_t(1) << 32, actual), std::errc::invalid_argument);
    EXPECT_EQ(actual, 0u);
    actual = 99;
    EXPECT_EQ(stream->read_at(0, buffer, std::size_t(1) << 32, actual), std::errc::invalid_argument);
    EXPECT_EQ(actual, 0u);
    // host failures pass through with nothing counted
    actual = 99;
    EXPECT_EQ(stream->read(buffer, 1, actual), std::errc::io_error);
    EXPECT_EQ(actual, 0u);
    EXPECT_EQ(stream->flush(), std::errc::io_error);
}

// The host takes at most a 32-bit length per call, so larger writes must be split, and the loop
// doing so has to end when the host stops taking bytes.
TEST(HostFileAdapterWrites, ChunkedAtTheHostLimitAndEndedByAStall)
{
    // a block larger than 4 GiB, reserved but never touched: the host here does not read it
    std::size_t const size = (std::size_t(1) << 32) + 10;
    // The mapping reserves address space without committing memory for it. That is enough because
    // scripted_host_file ignores the data pointer.
    void *const block = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    {
        scripted_host_file host;
        auto stream = util::osd_file_read_write(host);
        ASSERT_FALSE(stream->seek(100, 0));
        std::size_t actual = 0;
        ASSERT_FALSE(stream->write(block, size, actual));
        EXPECT_EQ(actual, size);
        // The first request has the largest 32-bit length. That leaves 2^32 + 10 - (2^32 - 1) = 11
        // bytes, at offset 100 + 0xFFFFFFFF = 0x100000063.
        EXPECT_EQ(host.m_writes,
                  (std::vector<std::pair<std::uint64_t, std::uint32_t>>{{100, 0xFFFFFFFFu}, {0x100000063u, 11}}));
        EXPECT_EQ(position_of(*stream), 100 + size);
    }
    {
        // a host taking part, then nothing without an error
        scripted_host_file host;
        host.m_takes = {1000, 0};
        auto stream = util::osd_file_read_write(host);
        std::size_t actual = 0;
        // After 1000 bytes the adapter asks for the other 4000 at 1005 and gets none. It reports
        // this as an error instead of asking forever, and actual still tells how much was written.
        EXPECT_EQ(stream->write_at(5, block, 5000, actual), std::errc::io_error);
        EXPECT_EQ(actual, 1000u);
        EXPECT_EQ(host.m_writes, (std::vector<std::pair<std::uint64_t, std::uint32_t>>{{5, 5000}, {1005, 4000}}));
        EXPECT_EQ(position_of(*stream), 0u);
        // Emptying the record also makes the next write use the first entry of m_takes again.
        host.m_writes.clear();
        host.m_takes = {1000, 0};
        EXPECT_EQ(stream->write(block, 5000, actual), std::errc::io_error);
        EXPECT_EQ(actual, 1000u);
        // A sequential write that fails partway still advances by the bytes taken, so the position
        // matches what the host received.
        EXPECT_EQ(position_of(*stream), 1000u);
        // and a failing host stops at once
        host.m_result = std::errc::no_space_on_device;
        EXPECT_EQ(stream->write(block, 10, actual), std::errc::no_space_on_device);
        EXPECT_EQ(actual, 0u);
    }
    ::munmap(block, size);
}

// Counts destructor calls to tell the owning factories, which take an osd_file::ptr, from the
// borrowing ones, which take a reference.
TEST(HostFileAdapterOwnership, OwnedFilesGoWithTheAdapter)
{
    int destroyed = 0;
    {
        osd_file::ptr owned(new scripted_host_file(&destroyed));
        auto stream = util::osd_file_read(std::move(owned));
        ASSERT_TRUE(stream);
        EXPECT_FALSE(owned);
        osd_file::ptr other(new scripted_host_file(&destroyed));
        auto both = util::osd_file_read_write(std::move(other));
        EXPECT_FALSE(other);
    }
    EXPECT_EQ(destroyed, 2);
    {
        scripted_host_file borrowed(&destroyed);
        {
            auto stream = util::osd_file_read(borrowed);
        }
        // The adapter is gone but the borrowed file is not: the count rises only when the
        // enclosing block ends.
        EXPECT_EQ(destroyed, 2);
    }
    // An empty pointer gives no adapter, in line with the stdio factories.
    EXPECT_FALSE(util::osd_file_read(osd_file::ptr()));
    EXPECT_FALSE(util::osd_file_read_write(osd_file::ptr()));
}

} // namespace
