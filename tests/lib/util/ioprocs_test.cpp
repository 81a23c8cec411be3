#include "ioprocs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace
{

// A minimal growable byte store offering every interface, to check that the hierarchy joins
// into one object whichever interface a caller holds.
class byte_store final : public util::random_read_write
{
public:
    explicit byte_store(int &destroyed) : m_destroyed(destroyed) {}
    ~byte_store() override { ++m_destroyed; }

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
    std::error_condition finalize() noexcept override { return {}; }
    std::error_condition flush() noexcept override { return {}; }
    std::error_condition write(void const *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        write_at(m_pos, buffer, length, actual);
        m_pos += actual;
        return {};
    }
    std::error_condition write_at(std::uint64_t offset, void const *buffer, std::size_t length,
                                  std::size_t &actual) noexcept override
    {
        if (m_data.size() < offset + length)
            m_data.resize(offset + length);
        std::memcpy(m_data.data() + offset, buffer, length);
        actual = length;
        return {};
    }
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
    std::uint64_t m_pos = 0;
};

static_assert(std::is_abstract_v<util::read_stream> && std::is_abstract_v<util::write_stream> &&
              std::is_abstract_v<util::random_access> && std::is_abstract_v<util::read_write_stream> &&
              std::is_abstract_v<util::random_read> && std::is_abstract_v<util::random_write> &&
              std::is_abstract_v<util::random_read_write>);
static_assert(std::has_virtual_destructor_v<util::read_stream> && std::has_virtual_destructor_v<util::write_stream> &&
              std::has_virtual_destructor_v<util::random_access>);
// One copy of each basic interface: the conversions are unambiguous.
static_assert(std::is_convertible_v<util::random_read_write *, util::read_stream *> &&
              std::is_convertible_v<util::random_read_write *, util::write_stream *> &&
              std::is_convertible_v<util::random_read_write *, util::random_access *> &&
              std::is_convertible_v<util::random_read_write *, util::read_write_stream *>);
static_assert(std::is_same_v<util::read_stream::ptr, std::unique_ptr<util::read_stream>> &&
              std::is_same_v<util::write_stream::ptr, std::unique_ptr<util::write_stream>> &&
              std::is_same_v<util::random_read_write::ptr, std::unique_ptr<util::random_read_write>>);
// No operation throws.
static_assert(noexcept(std::declval<util::random_read_write &>().seek(0, 0)) &&noexcept(
    std::declval<util::random_read_write &>().finalize()));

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

TEST(IoProcs, OneObjectBehindEveryInterface)
{
    int destroyed = 0;
    byte_store store(destroyed);
    util::write_stream &out = store;
    util::random_access &pos = store;
    util::random_read &in = store;

    std::size_t actual = 99;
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

    EXPECT_EQ(pos.seek(0, 3), std::errc::invalid_argument);
    ASSERT_FALSE(pos.seek(-2, 2));
    ASSERT_FALSE(static_cast<util::read_stream &>(store).read(buffer, sizeof(buffer), actual));
    EXPECT_EQ(std::string(buffer, actual), "lo");
}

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
        util::random_read::ptr moved(std::move(both));
    }
    EXPECT_EQ(destroyed, 4);
}

} // namespace
