#include "jedparse.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace
{

constexpr char STX = 0x02;
constexpr char ETX = 0x03;

bool is_blank(char c) { return c == '\n' || c == '\r' || c == ' '; }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
unsigned hex_value(char c) { return c <= '9' ? unsigned(c - '0') : unsigned(c - 'A' + 10); }

// One byte at a time, through a block buffer; false once the input ends or fails.
class byte_reader
{
public:
    explicit byte_reader(util::random_read &src) : m_src(src) {}

    bool next(char &c)
    {
        if (m_pos == m_len)
        {
            if (m_failed)
                return false;
            std::size_t actual = 0;
            if (m_src.read(m_buffer, sizeof(m_buffer), actual) || actual == 0)
            {
                m_failed = true;
                if (actual == 0)
                    return false;
            }
            m_pos = 0;
            m_len = actual;
        }
        c = m_buffer[m_pos++];
        return true;
    }

private:
    util::random_read &m_src;
    char m_buffer[4096];
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
    bool m_failed = false;
};

// A decimal number; saturates far above any fuse count.
std::uint64_t read_decimal(std::string_view text, std::size_t &pos)
{
    std::uint64_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
    {
        value = std::min<std::uint64_t>(value * 10 + unsigned(text[pos] - '0'), std::uint64_t(1) << 40);
        ++pos;
    }
    return value;
}

void skip_blanks(std::string_view text, std::size_t &pos)
{
    while (pos < text.size() && is_blank(text[pos]))
        ++pos;
}

void set_fuse(jed_data &data, std::uint32_t fuse, bool state)
{
    std::uint8_t const bit = std::uint8_t(1u << (fuse & 7));
    if (state)
        data.fuse_map[fuse / 8] |= bit;
    else
        data.fuse_map[fuse / 8] &= std::uint8_t(~bit);
}

std::uint16_t fuse_checksum(jed_data const &data)
{
    std::uint16_t sum = 0;
    for (std::uint32_t i = 0; i < (data.fuse_count + 7) / 8; ++i)
        sum = std::uint16_t(sum + data.fuse_map[i]);
    return sum;
}

} // namespace

int jed_parse(util::random_read &src, jed_data *data)
{
    *data = jed_data();
    byte_reader in(src);

    char c;
    do
    {
        if (!in.next(c))
            return JED_INVALID_DATA;
    } while (c != STX);

    // The transmission, summed; the fields are what follows the first "*".
    std::uint16_t checksum = STX;
    bool have_fields = false;
    std::string fields;
    for (;;)
    {
        if (!in.next(c))
            return JED_INVALID_DATA;
        checksum = std::uint16_t(checksum + (std::uint8_t(c) & 0x7f));
        if (c == ETX)
            break;
        if (have_fields)
            fields += c;
        else if (c == '*')
            have_fields = true;
    }

    char digits[4];
    int got = 0;
    while (got < 4 && in.next(digits[got]))
        ++got;
    if (got == 4 && std::all_of(digits, digits + 4, is_hex))
    {
        unsigned value = 0;
        for (char const d : digits)
            value = value * 16 + hex_value(d);
        if (value != 0 && value != checksum)
            return JED_BAD_TRANSMISSION_CHECKSUM;
    }

    if (!have_fields)
        return JED_INVALID_DATA;

    std::string_view const text(fields);
    std::uint64_t qf = 0;
    std::uint64_t count = 0;
    unsigned expected_checksum = 0;
    std::size_t pos = 0;
    for (;;)
    {
        skip_blanks(text, pos);
        if (pos >= text.size())
            break;
        std::size_t const end = text.find('*', pos);
        if (end == std::string_view::npos)
            return JED_INVALID_DATA;
        std::string_view const field = text.substr(pos, end - pos);
        pos = end + 1;
        if (field.empty())
            continue;

        switch (field[0])
        {
        case 'Q':
            if (field.size() > 1 && field[1] == 'F')
            {
                std::size_t at = 2;
                skip_blanks(field, at);
                qf = read_decimal(field, at);
                if (qf > JED_MAX_FUSES)
                    return JED_INVALID_DATA;
                count = qf;
            }
            break;

        case 'F':
            std::memset(data->fuse_map, (field.size() > 1 && field[1] == '0') ? 0x00 : 0xff, sizeof(data->fuse_map));
            break;

        case 'L':
        {
            std::size_t at = 1;
            skip_blanks(field, at);
            std::uint64_t fuse = read_decimal(field, at);
            for (; at < field.size(); ++at)
            {
                if (field[at] != '0' && field[at] != '1')
                    continue;
                if (fuse >= JED_MAX_FUSES)
                    return JED_INVALID_DATA;
                set_fuse(*data, std::uint32_t(fuse), field[at] == '1');
                ++fuse;
                count = std::max(count, fuse);
            }
            break;
        }

        case 'C':
            if (field.size() >= 5 && std::all_of(field.begin() + 1, field.begin() + 5, is_hex))
            {
                unsigned value = 0;
                for (std::size_t at = 1; at < field.size() && is_hex(field[at]); ++at)
                    value = (value * 16 + hex_value(field[at])) & 0xffff;
                expected_checksum = value;
            }
            break;

        default:
            break;
        }
    }

    data->fuse_count = std::uint32_t(qf ? qf : count);

    // Nothing at or above the count survives.
    std::uint32_t const n = data->fuse_count;
    if (n % 8)
        data->fuse_map[n / 8] &= std::uint8_t((1u << (n % 8)) - 1);
    std::memset(data->fuse_map + (n + 7) / 8, 0, sizeof(data->fuse_map) - (n + 7) / 8);

    if (expected_checksum != 0 && expected_checksum != fuse_checksum(*data))
        return JED_BAD_FUSE_CHECKSUM;
    return JED_OK;
}

std::size_t jedbin_output(jed_data const *data, void *result, std::size_t length)
{
    std::uint32_t const count = std::min(data->fuse_count, JED_MAX_FUSES);
    std::size_t const bytes = (std::size_t(count) + 7) / 8;
    std::size_t const size = 4 + bytes;
    if (result && length >= size)
    {
        auto *const out = static_cast<std::uint8_t *>(result);
        out[0] = std::uint8_t(data->fuse_count >> 24);
        out[1] = std::uint8_t(data->fuse_count >> 16);
        out[2] = std::uint8_t(data->fuse_count >> 8);
        out[3] = std::uint8_t(data->fuse_count);
        std::memcpy(out + 4, data->fuse_map, bytes);
    }
    return size;
}
