/*
 * Checks that the fill wrappers pad short reads with a filler byte and fill the gap when a write
 * lands past the end of the target. Each test builds an in-memory store, hands it to a factory
 * function or, in the last test, a wrapper template, drives the wrapper and compares the count,
 * the buffer and the stored bytes. The store logs its write_at calls but not plain writes, so the
 * log shows how a gap was cut into blocks. Fault settings act on the next call, so tests arrange
 * them first.
 */
#include "lib/util/ioprocsfill.h"
#include "lib/util/ioprocsfilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{

// A growable store that records every write_at and can be told to misbehave, standing in for
// the files that floppy and cassette images are written to.
class recording_store : public util::random_read_write
{
public:
    struct call
    {
        std::uint64_t offset;
        std::size_t length;
        bool operator==(call const &) const = default;
    };

    explicit recording_store(std::string data = {}, int *destroyed = nullptr)
        : m_data(std::move(data)), m_destroyed(destroyed)
    {
    }
    ~recording_store() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }

    std::string m_data;
    std::uint64_t m_pos = 0;
    std::vector<call> m_write_ats;
    std::size_t m_short_by = 0;      // write_at takes this many bytes fewer than asked
    std::error_condition m_fail;     // returned by write_at and read (with a partial count)
    std::error_condition m_fail_len; // returned by length

    std::error_condition read(void *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        std::error_condition const err = read_at(m_pos, buffer, length, actual);
        m_pos += actual;
        return err;
    }
    std::error_condition read_at(std::uint64_t offset, void *buffer, std::size_t length,
                                 std::size_t &actual) noexcept override
    {
        // Testing the offset first keeps the unsigned subtraction from wrapping. With 14 bytes
        // stored, offset 12 and length 6 give 2; offset 14 or more gives 0.
        actual = offset < m_data.size() ? std::min<std::size_t>(length, m_data.size() - offset) : 0;
        if (m_fail)
            actual = std::min<std::size_t>(actual, 2);
        // The offset is clamped too, so the source pointer stays within the string even when
        // nothing is copied.
        std::memcpy(buffer, m_data.data() + std::min<std::size_t>(offset, m_data.size()), actual);
        return m_fail;
    }
    std::error_condition finalize() noexcept override { return {}; }
    std::error_condition flush() noexcept override { return {}; }
    // Goes straight to put, so it is neither logged nor subject to m_fail and m_short_by. In a
    // sequential write through a wrapper, logged calls are therefore filler blocks, and injected
    // faults hit only the extending step.
    std::error_condition write(void const *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        std::error_condition const err = put(m_pos, buffer, length, actual);
        m_pos += actual;
        return err;
    }
    std::error_condition write_at(std::uint64_t offset, void const *buffer, std::size_t length,
                                  std::size_t &actual) noexcept override
    {
        m_write_ats.push_back({offset, length});
        if (m_fail)
        {
            actual = 0;
            return m_fail;
        }
        // The inner min stops the subtraction from wrapping when m_short_by exceeds the length. A
        // short write still returns success, so the caller can notice it only from actual.
        return put(offset, buffer, length - std::min(length, m_short_by), actual);
    }
    std::error_condition seek(std::int64_t offset, int whence) noexcept override
    {
        if (whence != 0 || offset < 0)
            return std::errc::invalid_argument;
        m_pos = std::uint64_t(offset);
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
        return m_fail_len;
    }

private:
    // Overwrites in place and grows the string as needed without touching m_pos. Writing 2 bytes
    // at offset 6 of a 4-byte store makes it 8 long, with '?' at 4 and 5.
    std::error_condition put(std::uint64_t offset, void const *buffer, std::size_t length, std::size_t &actual)
    {
        if (m_data.size() < offset + length)
            m_data.resize(offset + length, '?'); // a hole the wrapper failed to fill shows up as '?'
        std::memcpy(m_data.data() + offset, buffer, length);
        actual = length;
        return {};
    }

    int *m_destroyed;
};

using call = recording_store::call;

TEST(IoProcsFill, ShortReadsAreFilledAndStillReportTheTrueCount)
{
    recording_store store("abcdefghijklmn");
    store.m_pos = 10; // four bytes left
    // The cast picks the interface to wrap. Passing a reference only borrows the store, so the
    // store has to outlive the wrapper.
    auto sequential = util::read_stream_fill(static_cast<util::read_stream &>(store), 0xA5);
    ASSERT_TRUE(sequential);
    char buffer[10];
    std::size_t actual = 99;
    ASSERT_FALSE(sequential->read(buffer, sizeof(buffer), actual));
    EXPECT_EQ(actual, 4u);
    EXPECT_EQ(std::string(buffer, 10), "klmn" + std::string(6, '\xA5'));

    // read_at fills the same way and leaves the position alone
    auto random = util::random_read_fill(static_cast<util::random_read &>(store), 'x');
    store.m_pos = 3;
    ASSERT_FALSE(random->read_at(12, buffer, 6, actual));
    EXPECT_EQ(actual, 2u);
    EXPECT_EQ(std::string(buffer, 6), "mnxxxx");
    std::uint64_t pos = 0;
    ASSERT_FALSE(random->tell(pos));
    EXPECT_EQ(pos, 3u);

    // a full read is untouched
    ASSERT_FALSE(random->read(buffer, 4, actual));
    EXPECT_EQ(std::string(buffer, actual), "defg");
}

TEST(IoProcsFill, ReadsAreFilledOnErrorTooWithTheErrorPassedOn)
{
    recording_store store("abcdef");
    store.m_fail = std::errc::io_error; // delivers two bytes, then fails
    auto random = util::random_read_fill(static_cast<util::random_read &>(store), '-');
    char buffer[6];
    std::size_t actual = 99;
    // read starts at 0 and gets the two bytes the store allows, leaving 6 - 2 = 4 to pad. read_at
    // below uses its own offset 3, not the advanced position 2.
    EXPECT_EQ(random->read(buffer, sizeof(buffer), actual), std::errc::io_error);
    EXPECT_EQ(actual, 2u);
    EXPECT_EQ(std::string(buffer, 6), "ab----");
    EXPECT_EQ(random->read_at(3, buffer, sizeof(buffer), actual), std::errc::io_error);
    EXPECT_EQ(actual, 2u);
    EXPECT_EQ(std::string(buffer, 6), "de----");
}

TEST(IoProcsFill, WriteAtBeyondTheEndExtendsInBlocksOfAtMost1024)
{
    recording_store store(std::string(100, 'o'));
    auto filled = util::random_write_fill(static_cast<util::random_write &>(store), 0xEE);
    std::size_t actual = 99;
    ASSERT_FALSE(filled->write_at(3100, "DATA", 4, actual));
    EXPECT_EQ(actual, 4u);
    // The gap runs from 100 to 3100: 3000 = 1024 + 1024 + 952, each block starting where the last
    // ended, and the data follows as a call of its own.
    EXPECT_EQ(store.m_write_ats, (std::vector<call>{{100, 1024}, {1124, 1024}, {2148, 952}, {3100, 4}}));
    EXPECT_EQ(store.m_data, std::string(100, 'o') + std::string(3000, '\xEE') + "DATA");

    // at or before the end: the data only
    store.m_write_ats.clear();
    // The store is now 3104 bytes long, so this offset is exactly the end and leaves no gap.
    ASSERT_FALSE(filled->write_at(3104, "xy", 2, actual));
    ASSERT_FALSE(filled->write_at(0, "z", 1, actual));
    EXPECT_EQ(store.m_write_ats, (std::vector<call>{{3104, 2}, {0, 1}}));
    EXPECT_EQ(store.m_data.size(), 3106u);
}

TEST(IoProcsFill, SequentialWriteBeyondTheEndFillsUpToThePosition)
{
    recording_store store("0123456789");
    auto filled = util::random_write_fill(static_cast<util::random_write &>(store), '.');
    ASSERT_FALSE(filled->seek(2060, 0));
    std::size_t actual = 99;
    ASSERT_FALSE(filled->write("end", 3, actual));
    EXPECT_EQ(actual, 3u);
    // From 10 to 2060 there are 2050 = 1024 + 1024 + 2 bytes to fill. The filler goes out by
    // write_at, which leaves the position at 2060 for the data that follows.
    EXPECT_EQ(store.m_write_ats, (std::vector<call>{{10, 1024}, {1034, 1024}, {2058, 2}}));
    EXPECT_EQ(store.m_data, "0123456789" + std::string(2050, '.') + "end");
    std::uint64_t pos = 0;
    ASSERT_FALSE(filled->tell(pos));
    EXPECT_EQ(pos, 2063u);

    // inside the data nothing is filled
    store.m_write_ats.clear();
    ASSERT_FALSE(filled->seek(1, 0));
    ASSERT_FALSE(filled->write("!", 1, actual));
    EXPECT_TRUE(store.m_write_ats.empty());
    EXPECT_EQ(store.m_data.substr(0, 3), "0!2");
}

TEST(IoProcsFill, FailuresWhileExtendingGiveCountZero)
{
    struct fault
    {
        char const *what;
        void (*arrange)(recording_store &);
        std::errc expected;
    };
    // The captureless lambdas convert to plain function pointers. The store reports a partial
    // write as success, so the io_error expected there has to come from the wrapper; the other two
    // errors are passed through.
    fault const faults[] = {
        {"target refuses the block", [](recording_store &s) { s.m_fail = std::errc::no_space_on_device; },
         std::errc::no_space_on_device},
        {"target takes part of the block", [](recording_store &s) { s.m_short_by = 1; }, std::errc::io_error},
        {"length unknown", [](recording_store &s) { s.m_fail_len = std::errc::not_supported; },
         std::errc::not_supported},
    };
    for (fault const &f : faults)
    {
        SCOPED_TRACE(f.what);
        // The offset reaches the wrapper as an argument in one pass and through the store's own
        // position in the other. Both leave a gap of 500 - 3 = 497 bytes, a single block.
        for (bool sequential : {false, true})
        {
            recording_store store("abc");
            f.arrange(store);
            auto filled = util::random_write_fill(static_cast<util::random_write &>(store), 0);
            std::size_t actual = 99;
            std::error_condition err;
            if (sequential)
            {
                store.m_pos = 500;
                err = filled->write("data", 4, actual);
            }
            else
            {
                err = filled->write_at(500, "data", 4, actual);
            }
            EXPECT_EQ(err, f.expected);
            EXPECT_EQ(actual, 0u);
            // the data itself was never written
            EXPECT_EQ(store.m_data.find("data"), std::string::npos);
        }
    }
}

TEST(IoProcsFill, ReadWriteFillPadsBothWaysWithOneFiller)
{
    recording_store store("abcd");
    auto both = util::random_read_write_fill(static_cast<util::random_read_write &>(store), '#');
    std::size_t actual = 0;
    // The 4-byte store gets two fillers, then the data, and is 8 long. The read at 4 thus finds 4
    // bytes and pads 8, and the write at 10 fills 8 and 9.
    ASSERT_FALSE(both->write_at(6, "gh", 2, actual));
    EXPECT_EQ(store.m_data, "abcd##gh");
    char buffer[12];
    ASSERT_FALSE(both->read_at(4, buffer, sizeof(buffer), actual));
    EXPECT_EQ(actual, 4u);
    EXPECT_EQ(std::string(buffer, sizeof(buffer)), "##gh########");
    ASSERT_FALSE(both->seek(10, 0));
    ASSERT_FALSE(both->write("k", 1, actual));
    EXPECT_EQ(store.m_data, "abcd##gh##k");
    ASSERT_FALSE(both->flush());
    ASSERT_FALSE(both->finalize());
}

TEST(IoProcsFill, OwningFormsTakeTheTargetAndDestroyIt)
{
    // The counter changes only in the store's destructor, so it shows that an owning wrapper keeps
    // its target until the wrapper itself goes.
    int destroyed = 0;
    {
        util::random_read_write::ptr target(new recording_store("xy", &destroyed));
        auto both = util::random_read_write_fill(std::move(target), 0);
        ASSERT_TRUE(both);
        EXPECT_FALSE(target);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);

    // a pointer of the derived type goes in without being converted first
    {
        std::unique_ptr<recording_store> target(new recording_store("xy", &destroyed));
        auto reader = util::read_stream_fill(std::move(target), 0);
        auto writer = util::random_write_fill(std::unique_ptr<recording_store>(new recording_store("", &destroyed)), 0);
        ASSERT_TRUE(reader && writer);
        EXPECT_FALSE(target);
    }
    // One from the first block, plus the moved target and the temporary, each destroyed with its
    // wrapper.
    EXPECT_EQ(destroyed, 3);

    // borrowing leaves the target with the caller
    {
        recording_store store("xy", &destroyed);
        {
            auto reader = util::random_read_fill(static_cast<util::random_read &>(store), 0);
        }
        EXPECT_EQ(destroyed, 3);
    }

    EXPECT_FALSE(util::read_stream_fill(util::read_stream::ptr(), 0));
    EXPECT_FALSE(util::random_read_fill(util::random_read::ptr(), 0));
    EXPECT_FALSE(util::random_write_fill(util::random_write::ptr(), 0));
    EXPECT_FALSE(util::random_read_write_fill(util::random_read_write::ptr(), 0));
}

// Stream classes of their own can be padded directly by instantiating the templates.
TEST(IoProcsFill, TemplatesWrapAStreamClassDirectly)
{
    using padded = util::random_write_fill_wrapper<util::random_read_fill_wrapper<recording_store, 0x11>, 0x11, 4>;
    // The wrappers build on the class they wrap, so the store's own members stay reachable. The
    // inner layer pads reads and the outer one fills before writes, in blocks of at most 4 as its
    // last argument says.
    padded store("ab");
    EXPECT_EQ(store.get_filler(), 0x11);
    store.set_filler('=');
    std::size_t actual = 0;
    ASSERT_FALSE(store.write_at(11, "!", 1, actual));
    // The gap from 2 to 11 is 9 = 4 + 4 + 1. set_filler reached both layers: '=' fills the gap
    // here and pads the read below.
    EXPECT_EQ(store.m_write_ats, (std::vector<call>{{2, 4}, {6, 4}, {10, 1}, {11, 1}}));
    char buffer[4];
    ASSERT_FALSE(store.read_at(10, buffer, sizeof(buffer), actual));
    EXPECT_EQ(std::string(buffer, 4), "=!==");
}

} // namespace
