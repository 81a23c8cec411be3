/*
 * Converts fuse maps between a jed_data structure and two serial forms, JEDEC text and a small
 * binary layout. Both parsers reset the caller's structure first and report the outcome as a
 * status code. The text parser collects the transmission up to its end marker, checks the sum sent
 * after it, and only then splits the text into fields and applies them in order. Both writers
 * return the size the whole output needs, whether or not it fitted, so a call with a null buffer
 * can measure before a second call fills it.
 */
#include "jedparse.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace
{

constexpr char STX = 0x02;
constexpr char ETX = 0x03;

bool is_blank(char c)
{
    return c == '\n' || c == '\r' || c == ' ';
}
// Upper case only: a checksum with lower-case digits is treated as absent, not as wrong.
bool is_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}
// Only meaningful for characters that pass is_hex, for example 'C' gives 12.
unsigned hex_value(char c)
{
    return c <= '9' ? unsigned(c - '0') : unsigned(c - 'A' + 10);
}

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
                // Bytes that arrive along with an error are still handed out; the flag then stops
                // the next refill. With no bytes, position and length stay equal, so later calls
                // keep returning false.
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
        // Capping at 2^40 on each digit keeps value * 10 + 9 well inside 64 bits, so a long digit
        // run cannot wrap round to a small number that would pass the JED_MAX_FUSES checks.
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

// Fuses are packed lowest bit first: fuse 10 is bit 2 of byte 1. There is no range check, so
// callers keep the number below JED_MAX_FUSES.
void set_fuse(jed_data &data, std::uint32_t fuse, bool state)
{
    std::uint8_t const bit = std::uint8_t(1u << (fuse & 7));
    if (state)
        data.fuse_map[fuse / 8] |= bit;
    else
        data.fuse_map[fuse / 8] &= std::uint8_t(~bit);
}

// A count set by hand above the map's capacity is taken as the capacity.
std::uint32_t stored_count(jed_data const &data)
{
    return std::min(data.fuse_count, JED_MAX_FUSES);
}

// The 16-bit sum of the map's bytes, the bits at and above the count taken as 0.
std::uint16_t fuse_checksum(jed_data const &data)
{
    std::uint32_t const count = stored_count(data);
    std::uint16_t sum = 0;
    for (std::uint32_t i = 0; i < count / 8; ++i)
        sum = std::uint16_t(sum + data.fuse_map[i]);
    // A count of 12 adds byte 0 whole and byte 1 masked with 0x0f.
    if (count % 8)
        sum = std::uint16_t(sum + (data.fuse_map[count / 8] & ((1u << (count % 8)) - 1)));
    return sum;
}

bool fuse(jed_data const &data, std::uint32_t n)
{
    return (data.fuse_map[n / 8] >> (n % 8)) & 1;
}

// Text pieces copied only when they fit whole; the size counts them all.
class piece_writer
{
public:
    piece_writer(void *result, std::size_t length) noexcept : m_out(static_cast<char *>(result)), m_length(length) {}

    void put(std::string_view piece)
    {
        if (m_out && m_size + piece.size() <= m_length)
        {
            std::memcpy(m_out + m_size, piece.data(), piece.size());
            m_written = m_size + piece.size();
        }
        // The size grows even when a piece is left out. It then exceeds the length, so no later,
        // shorter piece can slip in after a gap.
        m_size += piece.size();
    }
    std::size_t size() const noexcept { return m_size; }
    // The 16-bit sum of (byte AND 0x7F) over what reached the buffer.
    std::uint16_t written_sum() const noexcept
    {
        unsigned sum = 0;
        for (std::size_t i = 0; i < m_written; ++i)
            sum += unsigned(m_out[i]) & 0x7f;
        return std::uint16_t(sum);
    }

private:
    char *m_out;
    std::size_t m_length;
    std::size_t m_size = 0;
    std::size_t m_written = 0; // bytes in the buffer, always a prefix of whole pieces
};

} // namespace

// On JED_BAD_FUSE_CHECKSUM the structure holds the complete parsed map and count; on the other
// failures the count is still 0.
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
        // Added before the end test because the sum covers the ETX byte as well, just as it starts
        // from STX.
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
    // Input that ends before four characters is accepted and simply goes unchecked.
    while (got < 4 && in.next(digits[got]))
        ++got;
    if (got == 4 && std::all_of(digits, digits + 4, is_hex))
    {
        unsigned value = 0;
        for (char const d : digits)
            value = value * 16 + hex_value(d);
        // A transmitted sum of 0000 means that no checksum was given.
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
        // Each field must be closed by "*", so text left dangling before ETX is rejected.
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
                // Bounding the count here also keeps the final clearing of the map, which is
                // indexed by it, within range.
                if (qf > JED_MAX_FUSES)
                    return JED_INVALID_DATA;
                count = qf;
            }
            break;

        case 'F':
            // This overwrites the whole map, including fuses set by earlier L fields, so the
            // default has to come before them.
            std::memset(data->fuse_map, (field.size() > 1 && field[1] == '0') ? 0x00 : 0xff, sizeof(data->fuse_map));
            break;

        case 'L':
        {
            std::size_t at = 1;
            skip_blanks(field, at);
            std::uint64_t fuse = read_decimal(field, at);
            // The blank after the number separates it from the states: "L0010 101" sets fuse 10,
            // clears 11, sets 12 and raises the count to 13. Other characters between states are
            // skipped, so a list may span lines.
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
                // Longer digit runs keep their last 16 bits: C12345 gives 0x2345. The comparison
                // waits until the map is final, since fields after this one may still change it.
                for (std::size_t at = 1; at < field.size() && is_hex(field[at]); ++at)
                    value = (value * 16 + hex_value(field[at])) & 0xffff;
                expected_checksum = value;
            }
            break;

        default:
            break;
        }
    }

    // A nonzero QF wins even when L fields reached past it; without one, the highest fuse listed
    // sets the count.
    data->fuse_count = std::uint32_t(qf ? qf : count);

    // Nothing at or above the count survives.
    std::uint32_t const n = data->fuse_count;
    // With a count of 10, byte 1 is masked with 0x03 and clearing starts at byte 2. This must
    // precede the checksum test and removes the ones a default of 1 left above the count.
    if (n % 8)
        data->fuse_map[n / 8] &= std::uint8_t((1u << (n % 8)) - 1);
    std::memset(data->fuse_map + (n + 7) / 8, 0, sizeof(data->fuse_map) - (n + 7) / 8);

    if (expected_checksum != 0 && expected_checksum != fuse_checksum(*data))
        return JED_BAD_FUSE_CHECKSUM;
    return JED_OK;
}

std::size_t jed_output(jed_data const *data, void *result, std::size_t length)
{
    std::uint32_t const count = stored_count(*data);
    piece_writer out(result, length);
    char line[32];
    out.put("\x02JEDEC file generated by ZELK*\n");
    std::snprintf(line, sizeof(line), "QF%u*\n", count);
    out.put(line);

    // The default state is the more common of all-clear and all-set whole bytes; a tie is 0.
    std::uint32_t ones = 0, zeros = 0;
    for (std::uint32_t i = 0; i < count / 8; ++i)
    {
        ones += data->fuse_map[i] == 0xff;
        zeros += data->fuse_map[i] == 0x00;
    }
    // Only decides how many L lines can be dropped; the fuses described are the same either way.
    bool const defstate = ones > zeros;
    std::snprintf(line, sizeof(line), "F%d*\n", defstate ? 1 : 0);
    out.put(line);

    std::uint8_t const defbyte = defstate ? 0xff : 0x00;
    std::string states;
    // Each line covers up to 32 fuses, and a group that matches the default is omitted because the
    // F field already implies it. With a count of 40, the second group lists fuses 32 to 39.
    for (std::uint32_t group = 0; group < count; group += 32)
    {
        // The group's 4 bytes as stored (bits above the count included) against the default.
        if (std::all_of(data->fuse_map + group / 8, data->fuse_map + group / 8 + 4,
                        [defbyte](std::uint8_t b) { return b == defbyte; }))
            continue;
        std::uint32_t const end = std::min(group + 32, count);
        std::snprintf(line, sizeof(line), "L%05u ", group);
        states.assign(line);
        for (std::uint32_t n = group; n < end; ++n)
            states.push_back(fuse(*data, n) ? '1' : '0');
        states += "*\n";
        // Passed as one piece, so a short buffer never ends in the middle of a line.
        out.put(states);
    }

    std::snprintf(line, sizeof(line), "C%04X*\n", unsigned(fuse_checksum(*data)));
    out.put(line);
    // The 3 stands for the ETX byte, which is part of the sum but not yet in the buffer. When
    // earlier text did not fit the sum is incomplete, but this piece is then dropped too, and its
    // fixed width keeps the returned size right.
    std::snprintf(line, sizeof(line), "\x03%04X", unsigned(std::uint16_t(out.written_sum() + 3)));
    out.put(line);
    return out.size();
}

// The layout is a 4-byte count, most significant byte first, followed by the packed map.
int jedbin_parse(util::read_stream &src, jed_data *data)
{
    *data = jed_data();
    auto const read_all = [&src](void *buffer, std::size_t length)
    {
        std::size_t actual = 0;
        // A short read without an error also counts as failure.
        return !util::read_fully(src, buffer, length, actual) && actual == length;
    };
    std::uint8_t header[4];
    if (!read_all(header, sizeof(header)))
        return JED_INVALID_DATA;
    std::uint32_t const count =
        std::uint32_t(header[0]) << 24 | std::uint32_t(header[1]) << 16 | std::uint32_t(header[2]) << 8 | header[3];
    // Checked before the map is read, because the count decides how many bytes go into the fixed
    // array.
    if (count == 0 || count > JED_MAX_FUSES)
        return JED_INVALID_DATA;
    data->fuse_count = count;
    if (!read_all(data->fuse_map, (count + 7) / 8))
        return JED_INVALID_DATA;
    return JED_OK;
}

// Writes everything or nothing. A count of 300 gives the header 00 00 01 2C and 38 map bytes, 42
// in total.
std::size_t jedbin_output(jed_data const *data, void *result, std::size_t length)
{
    std::uint32_t const count = stored_count(*data);
    std::size_t const bytes = (std::size_t(count) + 7) / 8;
    std::size_t const size = 4 + bytes;
    if (result && length >= size)
    {
        auto *const out = static_cast<std::uint8_t *>(result);
        out[0] = std::uint8_t(count >> 24);
        out[1] = std::uint8_t(count >> 16);
        out[2] = std::uint8_t(count >> 8);
        out[3] = std::uint8_t(count);
        std::memcpy(out + 4, data->fuse_map, bytes);
    }
    return size;
}
