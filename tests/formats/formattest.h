// Shared by the image format tests: byte builders for hand-made files, loading and saving through
// a format in memory, and the fixture script.
#ifndef ZELK_TESTS_FORMATS_FORMATTEST_H
#define ZELK_TESTS_FORMATS_FORMATTEST_H

#include "formats/flopimg.h"
#include "lib/util/ioprocs.h"

#include "tests/support/testsupport.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::test
{

using bytes = std::vector<u8>;

// Appends little- and big-endian values and texts to a file being built.
struct byte_writer
{
    bytes b;

    byte_writer &u8v(unsigned v)
    {
        b.push_back(u8(v));
        return *this;
    }
    byte_writer &le16(unsigned v) { return u8v(v).u8v(v >> 8); }
    byte_writer &le32(u32 v) { return le16(v & 0xffff).le16(v >> 16); }
    byte_writer &be16(unsigned v) { return u8v(v >> 8).u8v(v); }
    byte_writer &be32(u32 v) { return be16(v >> 16).be16(v & 0xffff); }
    byte_writer &text(std::string_view t)
    {
        b.insert(b.end(), t.begin(), t.end());
        return *this;
    }
    byte_writer &fill(std::size_t n, u8 v = 0)
    {
        b.insert(b.end(), n, v);
        return *this;
    }
    byte_writer &append(bytes const &more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    std::size_t size() const { return b.size(); }
    void put_le32(std::size_t at, u32 v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + i] = u8(v >> (8 * i));
    }
};

inline u32 le32_at(bytes const &b, std::size_t at)
{
    return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24;
}
inline void put_le32_at(bytes &b, std::size_t at, u32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = u8(v >> (8 * i));
}

// A writable stream that owns its bytes, for images that take their stream over; `peek` sees them.
class owned_bytes_stream : public util::random_read_write
{
public:
    explicit owned_bytes_stream(bytes data) : m_data(std::move(data)), m_inner(util::vector_read_write(m_data)) {}
    bytes const &peek() const noexcept { return m_data; }

    std::error_condition read(void *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        return m_inner->read(buffer, length, actual);
    }
    std::error_condition read_at(std::uint64_t offset, void *buffer, std::size_t length,
                                 std::size_t &actual) noexcept override
    {
        return m_inner->read_at(offset, buffer, length, actual);
    }
    std::error_condition write(void const *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        return m_inner->write(buffer, length, actual);
    }
    std::error_condition write_at(std::uint64_t offset, void const *buffer, std::size_t length,
                                  std::size_t &actual) noexcept override
    {
        return m_inner->write_at(offset, buffer, length, actual);
    }
    std::error_condition seek(std::int64_t offset, int whence) noexcept override
    {
        return m_inner->seek(offset, whence);
    }
    std::error_condition tell(std::uint64_t &result) noexcept override { return m_inner->tell(result); }
    std::error_condition length(std::uint64_t &result) noexcept override { return m_inner->length(result); }
    std::error_condition finalize() noexcept override { return m_inner->finalize(); }
    std::error_condition flush() noexcept override { return m_inner->flush(); }

private:
    bytes m_data;
    util::random_read_write::ptr m_inner;
};

// The stream and a view of it that stays valid while the stream lives.
inline util::random_read_write::ptr owned_stream(bytes data, owned_bytes_stream **view = nullptr)
{
    auto stream = std::make_unique<owned_bytes_stream>(std::move(data));
    if (view)
        *view = stream.get();
    return stream;
}

inline int identify_bytes(floppy_image_format_t const &format, bytes const &data, u32 form_factor = 0,
                          std::vector<u32> const &variants = {})
{
    return format.identify(*util::ram_read(data.data(), data.size()), form_factor, variants);
}

// The drive's view of a file: reads past its end come back as 0xFF.
inline bool load_bytes(floppy_image_format_t const &format, bytes const &data, floppy_image &image, u32 form_factor = 0,
                       std::vector<u32> const &variants = {})
{
    return format.load(*util::ram_read(data.data(), data.size(), 0xff), form_factor, variants, &image);
}

inline bytes save_bytes(floppy_image_format_t const &format, floppy_image &image, bool *ok = nullptr)
{
    bytes out;
    bool const saved = format.save(*util::vector_read_write(out), {}, &image);
    if (ok)
        *ok = saved;
    return out;
}

inline bytes file_bytes(std::string const &path)
{
    std::string const text = read_file(path);
    return bytes(text.begin(), text.end());
}

inline void write_bytes(std::string const &path, bytes const &data)
{
    write_file(path, std::string_view(reinterpret_cast<char const *>(data.data()), data.size()));
}

// Every transition in the middle of one of n equal cells: the track has n cells.
inline bool track_of_cells(floppy_image &image, int track, int head, u64 n)
{
    std::vector<u32> const &cells = image.get_buffer(track, head);
    if (cells.empty())
        return false;
    for (u32 p : cells)
        if ((((u64(p) * 2 * n) + floppy_image::REVOLUTION / 2) / floppy_image::REVOLUTION) % 2 == 0)
            return false;
    return true;
}

// Sector `n` of a list, empty when the list does not reach it.
inline bytes sector_at(floppy_image_format_t::sector_list const &sectors, std::size_t n)
{
    return n < sectors.size() ? sectors[n] : bytes();
}

// tests/formats/make_fixtures.py <kind> <arguments>; fails the test when the script fails.
inline void make_fixture(std::string const &kind, std::string const &arguments)
{
    command_result const r = run_command(shell_quote(ZELK_PYTHON3) + " " +
                                         shell_quote(std::string(ZELK_SOURCE_DIR) + "/tests/formats/make_fixtures.py") +
                                         " " + kind + " " + arguments + " 2>&1");
    ASSERT_EQ(0, r.status) << r.out;
}

} // namespace zelk::test

#endif
