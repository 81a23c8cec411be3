/*
 * Exercises the zlib filters in both directions: zlib_write compresses what is written to it into
 * a target stream, and zlib_read inflates what it reads from a source. Streams are judged by
 * Python's zlib module as well as by round trips, so a mistake made alike on both sides would
 * still show. The sink and source keep their bytes in strings, and the sink can refuse or shorten
 * writes to reach the failure paths. Compressed output waits in the filter's buffer until that
 * fills or the stream is flushed or ended, which is why many tests choose their data sizes with
 * care.
 */
#include "lib/util/ioprocsfilter.h"

#include "tests/support/archivesupport.h"
#include "lib/util/corefile.h"
#include "lib/osdcore/osdfile.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{

using zelk::test::read_file;
using zelk::test::run_command;
using zelk::test::shell_quote;
using zelk::test::write_file;

// Mixed compressibility: runs of text between stretches of noise, so that deflate makes both
// matches and literals and the output spans several buffers.
std::string sample_data(std::size_t size, std::uint32_t seed = 1)
{
    // Repeatable for a given size and seed. A longer sample begins with the shorter one of the
    // same seed, because the size only decides where the generator stops.
    std::string data;
    data.reserve(size);
    std::uint32_t state = seed;
    while (data.size() < size)
    {
        // Unsigned 32-bit arithmetic wraps, which this generator relies on. The top bit picks text
        // or noise, and noise takes the top byte, since the low bits of such a generator repeat
        // after short periods.
        state = state * 1664525u + 1013904223u;
        if (state & 0x80000000u)
            data += "the quick brown fox jumps over the lazy dog ";
        else
            for (int i = 0; i < 48; ++i)
            {
                state = state * 1664525u + 1013904223u;
                data += char(state >> 24);
            }
    }
    data.resize(size);
    return data;
}

// A write target that can refuse writes, take them in part, and count flushes.
class string_sink : public util::write_stream
{
public:
    explicit string_sink(int *destroyed = nullptr) : m_destroyed(destroyed) {}
    ~string_sink() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }

    std::string m_data;
    int m_writes = 0;
    // Stays 0 for a sink that does not fail, as m_writes is already at least 1 when compared. The
    // fault strikes once: the refused write is counted, so a retry has the next number and passes.
    int m_fail_on = 0;                                                // this write (counted from 1) fails
    std::size_t m_max_take = std::numeric_limits<std::size_t>::max(); // most bytes taken by one write
    int m_flushes = 0;
    int m_finalizes = 0;
    std::error_condition m_flush_result;

    std::error_condition finalize() noexcept override
    {
        ++m_finalizes;
        return {};
    }
    std::error_condition flush() noexcept override
    {
        ++m_flushes;
        return m_flush_result;
    }
    std::error_condition write(void const *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        actual = 0;
        if (++m_writes == m_fail_on)
            return std::errc::no_space_on_device;
        // A cap of 0 gives success with nothing taken, the case that could make a caller loop for
        // ever.
        actual = std::min(length, m_max_take);
        m_data.append(static_cast<char const *>(buffer), actual);
        return {};
    }

private:
    int *m_destroyed;
};

// A random-access source over a string.
class string_source : public util::random_read
{
public:
    explicit string_source(std::string data, int *destroyed = nullptr) : m_data(std::move(data)), m_destroyed(destroyed)
    {
    }
    ~string_source() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }

    std::string m_data;
    std::uint64_t m_pos = 0;

    std::error_condition read(void *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        read_at(m_pos, buffer, length, actual);
        m_pos += actual;
        return {};
    }
    std::error_condition read_at(std::uint64_t offset, void *buffer, std::size_t length,
                                 std::size_t &actual) noexcept override
    {
        actual = offset < m_data.size() ? std::min<std::size_t>(length, m_data.size() - offset) : 0;
        if (actual)
            std::memcpy(buffer, m_data.data() + offset, actual);
        return {};
    }
    std::error_condition seek(std::int64_t offset, int whence) noexcept override
    {
        // whence 0, 1 and 2 count from the start, the position and the end. Other values fall to
        // base 0 here and are refused by the next test, as is a result before the start; one past
        // the end is allowed.
        std::int64_t const base = whence == 1 ? std::int64_t(m_pos) : whence == 2 ? std::int64_t(m_data.size()) : 0;
        if (whence < 0 || whence > 2 || base + offset < 0)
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
    int *m_destroyed;
};

// Compresses through zlib_write, in writes of `chunk` bytes, and finalises.
std::string deflate_with_filter(std::string const &data, int level, std::size_t chunk = 1 << 20,
                                std::size_t buffer_size = 16384)
{
    // Declared before the writer, so it is destroyed after it: the filter's destructor may still
    // write to its target.
    string_sink sink;
    auto writer = util::zlib_write(sink, level, buffer_size);
    EXPECT_TRUE(writer);
    // The second condition lets empty data in for one write of 0 bytes, which is what starts a
    // stream; the break below then ends the loop. Otherwise finalize would have nothing to end and
    // the result would be no bytes at all.
    for (std::size_t done = 0; done < data.size() || done == 0;)
    {
        std::size_t const n = std::min(chunk, data.size() - done);
        std::size_t actual = 99;
        EXPECT_FALSE(writer->write(data.data() + done, n, actual));
        EXPECT_EQ(actual, n);
        done += n;
        if (!n)
            break;
    }
    EXPECT_FALSE(writer->finalize());
    return sink.m_data;
}

// Inflates through zlib_read in requests of `request` bytes until a short read.
std::error_condition inflate_with_filter(util::read_stream &reader, std::string &out, std::size_t request)
{
    // request must be above 0, since a read of 0 bytes is never short and the loop would not end
    // without an error.
    std::vector<char> buffer(request);
    while (true)
    {
        std::size_t actual = 0;
        std::error_condition const err = reader.read(buffer.data(), request, actual);
        // Appended before the error is looked at, so bytes delivered along with a failure are kept
        // for the caller to check.
        out.append(buffer.data(), actual);
        // If the data is an exact multiple of request, one more read returning 0 ends the loop:
        // 300000 bytes in requests of 1000 take 301 reads.
        if (err || actual < request)
            return err;
    }
}

// Compresses with zlib itself, for inputs the filter is not there to make.
std::string deflate_directly(std::string const &data, int window_bits)
{
    return zelk::test::zlib_deflate(data, 6, window_bits, 8);
}

// Debian's python3 and its zlib module judge the streams (scripts/install-deps installs it).
std::string python(std::string const &script_path, std::string const &args)
{
    // args goes into the command as it is, so callers quote it themselves. A failed run is
    // recorded, but the output is still returned for the comparison.
    auto const result = run_command(shell_quote(ZELK_PYTHON3) + " " + shell_quote(script_path) + " " + args);
    EXPECT_EQ(result.status, 0) << "python3 failed on " << script_path;
    return result.out;
}

// Gives a scratch directory to the tests that pass files to Python; the others need none and use
// plain TEST.
class ZlibStreamTest : public zelk::test::TempDirTest
{
};

TEST_F(ZlibStreamTest, WrittenStreamsInflateWithPython)
{
    std::size_t const sizes[] = {0, 1, 16383, 16384, 16385, 1 << 20};
    int cases = 0;
    for (std::size_t size : sizes)
    {
        std::string const data = sample_data(size, unsigned(size));
        write_file(tmp("data_" + std::to_string(size)), data);
        for (int level = 0; level <= 9; ++level)
        {
            // odd write sizes for some levels, so writes straddle the output buffer
            std::size_t const chunk = (level & 1) ? 7919 : (1 << 20);
            // The name carries level and size, and the script takes the part after '_' to find the
            // data file to compare with. At 16384 bytes an odd level writes 7919 + 7919 + 546.
            write_file(tmp(std::to_string(level) + "_" + std::to_string(size) + ".z"),
                       deflate_with_filter(data, level, chunk));
            ++cases;
        }
    }
    write_file(tmp("judge.py"), R"(import glob, os, sys, zlib
bad = []
names = sorted(glob.glob(os.path.join(sys.argv[1], '*.z')))
for name in names:
    size = os.path.basename(name)[:-2].split('_')[1]
    expected = open(os.path.join(sys.argv[1], 'data_' + size), 'rb').read()
    try:
        if zlib.decompress(open(name, 'rb').read()) != expected:
            bad.append(name + ' differs')
    except zlib.error as e:
        bad.append(name + ': ' + str(e))
print(len(names), 'checked;', ' '.join(bad) or 'all equal')
)");
    // 6 sizes times 10 levels make 60. Comparing the count as well fails the test if the script
    // found fewer files.
    EXPECT_EQ(python(tmp("judge.py"), shell_quote(m_tmp.str())), std::to_string(cases) + " checked; all equal\n");
}

TEST_F(ZlibStreamTest, PythonStreamsReadBack)
{
    std::string const data = sample_data(300000, 7);
    write_file(tmp("data"), data);
    write_file(tmp("make.py"), R"(import sys, zlib
data = open(sys.argv[1] + '/data', 'rb').read()
for level in range(10):
    open(sys.argv[1] + '/%d.z' % level, 'wb').write(zlib.compress(data, level))
)");
    python(tmp("make.py"), shell_quote(m_tmp.str()));
    for (int level = 0; level <= 9; ++level)
    {
        std::string const compressed = read_file(tmp(std::to_string(level) + ".z"));
        ASSERT_FALSE(compressed.empty()) << "python3 made no stream at level " << level;
        struct shape
        {
            std::size_t buffer_size, request;
        };
        // Buffer 5 forces a refill every few bytes. The requests end in different ways: 1 << 20 is
        // short at once, 1000 and the full size divide the data evenly and need a last empty read,
        // and 65536 gives four full reads and one of 37856.
        for (shape const s : {shape{16384, 1 << 20}, shape{16384, 1000}, shape{5, 65536}, shape{8192, data.size()}})
        {
            SCOPED_TRACE(testing::Message()
                         << "level " << level << " buffer " << s.buffer_size << " request " << s.request);
            string_source source(compressed);
            for (bool random : {false, true})
            {
                source.m_pos = 0;
                // string_source fits both overloads, so the casts decide whether the filter sees a
                // seekable source or a plain stream.
                auto reader = random ? util::zlib_read(static_cast<util::random_read &>(source), s.buffer_size)
                                     : util::zlib_read(static_cast<util::read_stream &>(source), s.buffer_size);
                std::string out;
                EXPECT_FALSE(inflate_with_filter(*reader, out, s.request));
                EXPECT_TRUE(out == data);
            }
        }
    }
}

TEST_F(ZlibStreamTest, EachFinalizeEndsOneStream)
{
    std::string const first = sample_data(40000, 3), second = sample_data(20000, 4);
    string_sink sink;
    auto writer = util::zlib_write(sink, 6, 16384);
    std::size_t actual = 0;
    ASSERT_FALSE(writer->write(first.data(), first.size(), actual));
    ASSERT_FALSE(writer->finalize());
    // After a finalize the next write starts a fresh stream, so the sink ends up with two complete
    // ones back to back.
    ASSERT_FALSE(writer->write(second.data(), second.size(), actual));
    ASSERT_FALSE(writer->finalize());
    EXPECT_EQ(sink.m_finalizes, 0); // the target is never finalised by the filter
    EXPECT_EQ(sink.m_flushes, 0);

    write_file(tmp("first"), first);
    write_file(tmp("second"), second);
    write_file(tmp("two.z"), sink.m_data);
    // A decompressor stops at the end of its stream and leaves the rest in unused_data, which here
    // has to be exactly the second stream; the final 0 says nothing follows that.
    write_file(tmp("judge.py"), R"(import sys, zlib
d = sys.argv[1]
one = zlib.decompressobj()
a = one.decompress(open(d + '/two.z', 'rb').read())
two = zlib.decompressobj()
b = two.decompress(one.unused_data)
print(one.eof, a == open(d + '/first', 'rb').read(), two.eof, b == open(d + '/second', 'rb').read(), len(two.unused_data))
)");
    EXPECT_EQ(python(tmp("judge.py"), shell_quote(m_tmp.str())), "True True True True 0\n");
}

TEST_F(ZlibStreamTest, EmptyStreams)
{
    // never written: nothing reaches the target
    {
        string_sink sink;
        auto writer = util::zlib_write(sink, 6, 16384);
        ASSERT_FALSE(writer->finalize());
        writer.reset();
        EXPECT_TRUE(sink.m_data.empty());
        EXPECT_EQ(sink.m_writes, 0);
    }
    // a write of 0 bytes starts a stream: finalising gives a complete, empty one
    string_sink sink;
    auto writer = util::zlib_write(sink, 6, 16384);
    std::size_t actual = 99;
    ASSERT_FALSE(writer->write("", 0, actual));
    EXPECT_EQ(actual, 0u);
    // Starting the stream does not yet reach the target; its bytes go out at finalize.
    EXPECT_TRUE(sink.m_data.empty());
    ASSERT_FALSE(writer->finalize());
    write_file(tmp("empty.z"), sink.m_data);
    write_file(tmp("judge.py"), "import sys, zlib\nprint(repr(zlib.decompress(open(sys.argv[1], 'rb').read())))\n");
    EXPECT_EQ(python(tmp("judge.py"), shell_quote(tmp("empty.z"))), "b''\n");

    // and reads back as nothing
    string_source source(sink.m_data);
    auto reader = util::zlib_read(static_cast<util::random_read &>(source), 16384);
    char buffer[4];
    ASSERT_FALSE(reader->read(buffer, sizeof(buffer), actual));
    EXPECT_EQ(actual, 0u);
}

TEST(ZlibStream, ReadingPastTheEndGivesTheWholeDataThenNothing)
{
    std::string const data = sample_data(50000, 9);
    for (bool random : {false, true})
    {
        string_source source(deflate_with_filter(data, 6));
        auto reader = random ? util::zlib_read(static_cast<util::random_read &>(source), 16384)
                             : util::zlib_read(static_cast<util::read_stream &>(source), 16384);
        // 1000 bytes more than the data, so a single read both delivers it and meets the end of
        // the stream.
        std::vector<char> buffer(data.size() + 1000);
        std::size_t actual = 0;
        ASSERT_FALSE(reader->read(buffer.data(), buffer.size(), actual));
        ASSERT_EQ(actual, data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer.begin()));
        for (int again = 0; again < 2; ++again)
        {
            actual = 99;
            EXPECT_FALSE(reader->read(buffer.data(), buffer.size(), actual));
            EXPECT_EQ(actual, 0u);
        }
        // a read of nothing is success too
        EXPECT_FALSE(reader->read(buffer.data(), 0, actual));
        EXPECT_EQ(actual, 0u);
    }
}

TEST(ZlibStream, RandomSourceIsLeftJustAfterTheCompressedData)
{
    std::string const data = sample_data(6000, 5);
    std::string const compressed = deflate_with_filter(data, 9);
    std::size_t const csize = compressed.size();
    // the end of the stream at every kind of place in the buffer, exactly at its end included
    for (std::size_t buffer_size : {std::size_t(1), std::size_t(7), csize, csize + 3, std::size_t(16384)})
    {
        SCOPED_TRACE(testing::Message() << "buffer " << buffer_size);
        // The filter may read trailer bytes into its buffer along with the stream. A full buffer
        // of csize + 3 holds 3 of them and one of 16384 holds the 7, while csize ends exactly with
        // the stream. The position checked below shows that the surplus was given back.
        string_source source(compressed + "TRAILER");
        auto reader = util::zlib_read(static_cast<util::random_read &>(source), buffer_size);
        std::string out;
        EXPECT_FALSE(inflate_with_filter(*reader, out, 4096));
        EXPECT_TRUE(out == data);
        std::uint64_t pos = 0;
        ASSERT_FALSE(source.tell(pos));
        EXPECT_EQ(pos, csize);
        char tail[16];
        std::size_t actual = 0;
        ASSERT_FALSE(source.read(tail, sizeof(tail), actual));
        EXPECT_EQ(std::string(tail, actual), "TRAILER");
    }
}

TEST(ZlibStream, BadDataIsRefused)
{
    std::string const data = sample_data(20000, 11);
    std::string const good = deflate_with_filter(data, 6);
    struct damage
    {
        char const *what;
        std::string bytes;
    };
    auto flipped = [&](std::size_t at)
    {
        std::string s = good;
        s[at] = char(s[at] ^ 0x55);
        return s;
    };
    // zlib takes window bits of -15 as raw deflate and 31 = 15 + 16 as gzip, so neither input has
    // the zlib header the reader wants. The last byte of a zlib stream belongs to its Adler-32
    // checksum.
    damage const cases[] = {
        {"raw deflate, no zlib header", deflate_directly(data, -15)},
        {"gzip framing", deflate_directly(data, 31)},
        {"header byte flipped", flipped(0)},
        {"data byte flipped", flipped(good.size() / 2)},
        {"checksum byte flipped", flipped(good.size() - 1)},
    };
    for (damage const &d : cases)
    {
        SCOPED_TRACE(d.what);
        for (bool random : {false, true})
        {
            string_source source(d.bytes);
            auto reader = random ? util::zlib_read(static_cast<util::random_read &>(source), 16384)
                                 : util::zlib_read(static_cast<util::read_stream &>(source), 16384);
            std::string out;
            EXPECT_EQ(inflate_with_filter(*reader, out, 1 << 20), std::errc::invalid_argument);
            // How much comes out depends on where the damage is noticed: a bad header yields
            // nothing, while a bad checksum shows only after the data has been inflated. Hence
            // only an upper bound.
            EXPECT_LE(out.size(), data.size());
        }
    }
}

TEST(ZlibStream, CutStreamsAreAnError)
{
    std::string const data = sample_data(100000, 13);
    std::string const good = deflate_with_filter(data, 6);
    // The cuts fall before, inside and just after the two-byte zlib header, in the data, right
    // before the four-byte checksum, and inside it.
    for (std::size_t cut :
         {std::size_t(0), std::size_t(1), std::size_t(2), good.size() / 3, good.size() - 4, good.size() - 1})
    {
        SCOPED_TRACE(testing::Message() << "cut to " << cut << " of " << good.size());
        for (std::size_t buffer_size : {std::size_t(16384), std::size_t(100)})
        {
            string_source source(good.substr(0, cut));
            auto reader = util::zlib_read(static_cast<util::read_stream &>(source), buffer_size);
            std::string out;
            // A source that ends early gives io_error, unlike damaged bytes, which give
            // invalid_argument. An empty source counts as cut, not as an empty stream.
            EXPECT_EQ(inflate_with_filter(*reader, out, 1 << 20), std::errc::io_error);
            // what was inflated before the cut is reported, and right
            EXPECT_LE(out.size(), data.size());
            EXPECT_TRUE(data.compare(0, out.size(), out) == 0);
            if (cut >= good.size() - 4)
            {
                EXPECT_EQ(out.size(), data.size()); // only the checksum is missing
            }
        }
    }
}

TEST(ZlibStream, BufferSizeZeroIsRefusedAndOwnersKeepTheirStreams)
{
    int destroyed = 0;
    string_source borrowed("");
    string_sink sink;
    EXPECT_FALSE(util::zlib_read(static_cast<util::read_stream &>(borrowed), 0));
    EXPECT_FALSE(util::zlib_read(static_cast<util::random_read &>(borrowed), 0));
    EXPECT_FALSE(util::zlib_write(sink, 6, 0));

    util::random_read::ptr source(new string_source("", &destroyed));
    // std::move only offers the pointer. The filter takes it once it accepts the arguments, so
    // after a refusal the caller still owns the stream.
    EXPECT_FALSE(util::zlib_read(std::move(source), 0));
    EXPECT_TRUE(source);
    util::read_stream::ptr sequential(new string_source("", &destroyed));
    EXPECT_FALSE(util::zlib_read(std::move(sequential), 0));
    EXPECT_TRUE(sequential);
    // a pointer of the derived type is handed back, not destroyed in a converted temporary
    std::unique_ptr<string_source> derived(new string_source("", &destroyed));
    EXPECT_FALSE(util::zlib_read(std::move(derived), 0));
    ASSERT_TRUE(derived);
    std::unique_ptr<string_sink> target(new string_sink(&destroyed));
    EXPECT_FALSE(util::zlib_write(std::move(target), 6, 0));
    ASSERT_TRUE(target);
    EXPECT_EQ(destroyed, 0);

    EXPECT_FALSE(util::zlib_read(util::read_stream::ptr(), 16384));
    EXPECT_FALSE(util::zlib_read(util::random_read::ptr(), 16384));
    EXPECT_FALSE(util::zlib_write(util::write_stream::ptr(), 6, 16384));

    // owning filters take the stream and destroy it with themselves
    std::string const compressed = deflate_with_filter("owned", 6);
    derived->m_data = compressed;
    auto reader = util::zlib_read(std::move(derived), 16384);
    ASSERT_TRUE(reader);
    EXPECT_FALSE(derived);
    std::string out;
    EXPECT_FALSE(inflate_with_filter(*reader, out, 100));
    EXPECT_EQ(out, "owned");
    reader.reset();
    EXPECT_EQ(destroyed, 1);
    auto writer = util::zlib_write(std::move(target), 6, 16384);
    ASSERT_TRUE(writer);
    EXPECT_FALSE(target);
    writer.reset();
    EXPECT_EQ(destroyed, 2);
}

TEST_F(ZlibStreamTest, FailedFinalizeCanBeResumed)
{
    std::string const first = sample_data(3000, 21), second = sample_data(2000, 22);
    write_file(tmp("first"), first);
    write_file(tmp("second"), second);
    // Handles one or two streams: with nothing after the first it prints one verdict, otherwise
    // one for each.
    write_file(tmp("judge.py"), R"(import sys, zlib
d = sys.argv[1]
one = zlib.decompressobj()
a = one.decompress(open(d + '/out.z', 'rb').read())
ok = one.eof and a == open(d + '/first', 'rb').read()
if one.unused_data:
    two = zlib.decompressobj()
    b = two.decompress(one.unused_data)
    print(ok, two.eof and b == open(d + '/second', 'rb').read() and not two.unused_data)
else:
    print(ok)
)");

    // the end of the stream was made, but the target refused it: finalising again passes it on
    {
        string_sink sink;
        // The 3000 bytes fit in the filter's buffer once compressed, so the first write to the
        // sink comes from finalize, and that is the one refused.
        sink.m_fail_on = 1;
        auto writer = util::zlib_write(sink, 6, 16384);
        std::size_t actual = 0;
        ASSERT_FALSE(writer->write(first.data(), first.size(), actual));
        EXPECT_EQ(writer->finalize(), std::errc::no_space_on_device);
        EXPECT_TRUE(sink.m_data.empty());
        ASSERT_FALSE(writer->finalize());
        write_file(tmp("out.z"), sink.m_data);
        EXPECT_EQ(python(tmp("judge.py"), shell_quote(m_tmp.str())), "True\n");
    }
    // or a write passes it on and begins the next stream
    {
        string_sink sink;
        sink.m_fail_on = 1;
        auto writer = util::zlib_write(sink, 6, 16384);
        std::size_t actual = 0;
        ASSERT_FALSE(writer->write(first.data(), first.size(), actual));
        EXPECT_EQ(writer->finalize(), std::errc::no_space_on_device);
        // The held end of the first stream has to go out ahead of the new data, or the two streams
        // would be mixed up; actual counts only the new input.
        ASSERT_FALSE(writer->write(second.data(), second.size(), actual));
        EXPECT_EQ(actual, second.size());
        ASSERT_FALSE(writer->finalize());
        write_file(tmp("out.z"), sink.m_data);
        EXPECT_EQ(python(tmp("judge.py"), shell_quote(m_tmp.str())), "True True\n");
    }
}

TEST(ZlibStream, TargetsThatTakeLittleOrNothing)
{
    std::string const data = sample_data(100000, 31);
    std::string const reference = deflate_with_filter(data, 6, 1 << 20, 4096);

    // a target taking a few bytes at a time gets the same bytes in the end
    string_sink partial;
    // One full 4096-byte buffer needs at least five writes of this size, so the filter has to keep
    // offering the rest.
    partial.m_max_take = 1000;
    {
        auto writer = util::zlib_write(partial, 6, 4096);
        std::size_t actual = 0;
        ASSERT_FALSE(writer->write(data.data(), data.size(), actual));
        EXPECT_EQ(actual, data.size());
        ASSERT_FALSE(writer->finalize());
    }
    EXPECT_TRUE(partial.m_data == reference);

    // one taking nothing without an error is a failure, not a hang
    for (bool at_finalize : {false, true})
    {
        string_sink stuck;
        stuck.m_max_take = 0;
        auto writer = util::zlib_write(stuck, 6, 4096);
        std::size_t actual = 0;
        // 10 bytes stay in the buffer, so the write succeeds and finalize meets the stuck target.
        // 100000 bytes overflow the buffer, and the write itself has to report it.
        std::size_t const n = at_finalize ? 10 : data.size();
        std::error_condition err = writer->write(data.data(), n, actual);
        if (at_finalize)
        {
            ASSERT_FALSE(err);
            err = writer->finalize();
        }
        EXPECT_EQ(err, std::errc::io_error);
        EXPECT_LE(actual, n);
    }

    // a refusal in the middle of a write reports the input taken before it
    string_sink refusing;
    // The first buffer is accepted and the second refused, so some input counts as taken but not
    // the whole.
    refusing.m_fail_on = 2;
    auto writer = util::zlib_write(refusing, 6, 4096);
    std::size_t actual = 0;
    EXPECT_EQ(writer->write(data.data(), data.size(), actual), std::errc::no_space_on_device);
    EXPECT_GT(actual, 0u);
    EXPECT_LT(actual, data.size());
}

TEST(ZlibStream, FlushPassesPendingOutputAndFlushesTheTarget)
{
    std::string const data = sample_data(100000, 41);
    string_sink sink;
    auto writer = util::zlib_write(sink, 6, 16384);
    std::size_t actual = 0;
    ASSERT_FALSE(writer->write(data.data(), data.size(), actual));
    // while writing, output goes on only in whole buffers
    EXPECT_EQ(sink.m_data.size() % 16384, 0u);
    std::size_t const before = sink.m_data.size();
    // Unlike write, flush sends a partly filled buffer and then flushes the target, without ending
    // the stream.
    ASSERT_FALSE(writer->flush());
    EXPECT_EQ(sink.m_flushes, 1);
    EXPECT_GT(sink.m_data.size(), before);

    // the write's error wins over the flush's result; the flush still happens
    ASSERT_FALSE(writer->write(data.data(), 60000, actual));
    // Computed after the write above, which may itself have reached the sink; the next sink write
    // is the one flush makes.
    sink.m_fail_on = sink.m_writes + 1;
    sink.m_flush_result = std::errc::io_error;
    EXPECT_EQ(writer->flush(), std::errc::no_space_on_device);
    EXPECT_EQ(sink.m_flushes, 2);
    // The fault was used up, so the pending output now passes and the target's own flush error is
    // what remains.
    EXPECT_EQ(writer->flush(), std::errc::io_error);
    sink.m_flush_result.clear();

    ASSERT_FALSE(writer->finalize());
    string_source source(sink.m_data);
    auto reader = util::zlib_read(static_cast<util::random_read &>(source), 16384);
    std::string out;
    EXPECT_FALSE(inflate_with_filter(*reader, out, 1 << 20));
    // The output refused during the second flush was kept and sent later, so the stream is whole.
    EXPECT_TRUE(out == data + data.substr(0, 60000));
}

TEST(ZlibStream, DestructionFinishesTheStream)
{
    std::string const data = sample_data(70000, 51);
    string_sink sink;
    {
        // The end of the block destroys the writer without a finalize, so its destructor has to
        // end the stream and pass on the tail while sink still exists.
        auto writer = util::zlib_write(sink, 1, 16384);
        std::size_t actual = 0;
        ASSERT_FALSE(writer->write(data.data(), data.size(), actual));
    }
    string_source source(sink.m_data);
    auto reader = util::zlib_read(static_cast<util::random_read &>(source), 16384);
    std::string out;
    EXPECT_FALSE(inflate_with_filter(*reader, out, 1 << 20));
    EXPECT_TRUE(out == data);

    // a target failing in the destructor is dropped silently, without leaking zlib's state
    string_sink refusing;
    refusing.m_fail_on = 1;
    {
        auto writer = util::zlib_write(refusing, 6, 16384);
        std::size_t actual = 0;
        // 1000 bytes stay buffered, so the refused write can only be the destructor's, which has
        // no way to return the error.
        ASSERT_FALSE(writer->write(data.data(), 1000, actual));
    }
    EXPECT_TRUE(refusing.m_data.empty());
}

TEST(ZlibStream, BadLevelFailsTheFirstWrite)
{
    string_sink sink;
    // zlib levels go up to 9. The factory does not check the level, so a filter is still created
    // and the refusal surfaces when the first write tries to start the stream.
    auto writer = util::zlib_write(sink, 10, 16384);
    ASSERT_TRUE(writer);
    std::size_t actual = 99;
    EXPECT_EQ(writer->write("abc", 3, actual), std::errc::invalid_argument);
    EXPECT_EQ(actual, 0u);
    EXPECT_FALSE(writer->finalize()); // never initialised: nothing to end
    EXPECT_TRUE(sink.m_data.empty());
}

// Save states and recordings write through core files; the host adapter sits below them.
TEST(ZlibStream, FinalizeOntoAFullDeviceReportsNoSpace)
{
    // Linux's /dev/full can be opened for writing but fails each write with a no-space error. 5000
    // bytes fit in the 16384-byte buffer, so the failure waits for finalize.
    std::string const data = sample_data(5000, 61);
    for (bool const core : {false, true})
    {
        SCOPED_TRACE(core ? "core file" : "host file adapter");
        util::write_stream::ptr writer;
        if (core)
        {
            util::core_file::ptr file;
            ASSERT_FALSE(util::core_file::open("/dev/full", OPEN_FLAG_WRITE, file));
            writer = util::zlib_write(std::move(file), 6, 16384);
        }
        else
        {
            osd_file::ptr file;
            std::uint64_t size = 0;
            ASSERT_FALSE(osd_file::open("/dev/full", OPEN_FLAG_WRITE, file, size));
            writer = util::zlib_write(util::osd_file_read_write(std::move(file)), 6, 16384);
        }
        ASSERT_TRUE(writer);
        std::size_t actual = 0;
        ASSERT_FALSE(writer->write(data.data(), data.size(), actual)); // still within the buffer
        EXPECT_EQ(actual, data.size());
        EXPECT_EQ(writer->finalize(), std::errc::no_space_on_device);
    }
}

} // namespace
