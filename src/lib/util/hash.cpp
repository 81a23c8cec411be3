#include "hash.h"

#include "ioprocs.h"

#include <algorithm>
#include <cstring>

namespace util
{

namespace
{

char ascii_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool is_upper_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool wants(char const *types, char type)
{
    return !types || std::strchr(types, type);
}

} // namespace

class hash_collection::hash_creator
{
public:
    explicit hash_creator(char const *types) : m_do_crc32(wants(types, HASH_CRC)), m_do_sha1(wants(types, HASH_SHA1)) {}

    void append(void const *data, std::uint32_t length)
    {
        if (m_do_crc32 && m_do_sha1)
        {
            // SHA-1's rounds are one long dependency chain that leaves most of the core idle. Fed
            // both in short steps, the CRC's carry-less multiplies run in those gaps instead of
            // after the digest, and each step is fetched once for the two.
            constexpr std::uint32_t step = 128;
            auto const *bytes = static_cast<std::uint8_t const *>(data);
            while (length > 0)
            {
                std::uint32_t const part = std::min(length, step);
                m_sha1.append(bytes, part);
                m_crc32.append(bytes, part);
                bytes += part;
                length -= part;
            }
            return;
        }
        if (m_do_crc32)
            m_crc32.append(data, length);
        if (m_do_sha1)
            m_sha1.append(data, length);
    }

    bool const m_do_crc32;
    bool const m_do_sha1;
    crc32_creator m_crc32;
    sha1_creator m_sha1;
};

bool hash_collection::operator==(hash_collection const &rhs) const
{
    bool const both_crc32 = m_has_crc32 && rhs.m_has_crc32;
    bool const both_sha1 = m_has_sha1 && rhs.m_has_sha1;
    if (both_crc32 && m_crc32 != rhs.m_crc32)
        return false;
    if (both_sha1 && m_sha1 != rhs.m_sha1)
        return false;
    return both_crc32 || both_sha1;
}

std::string hash_collection::hash_types() const
{
    std::string result;
    if (m_has_crc32)
        result += HASH_CRC;
    if (m_has_sha1)
        result += HASH_SHA1;
    return result;
}

void hash_collection::reset()
{
    m_flags.clear();
    m_has_crc32 = false;
    m_has_sha1 = false;
}

bool hash_collection::add_from_string(char type, std::string_view string)
{
    switch (type)
    {
    case HASH_CRC:
        return m_has_crc32 = m_crc32.from_string(string);
    case HASH_SHA1:
        return m_has_sha1 = m_sha1.from_string(string);
    default:
        return false;
    }
}

bool hash_collection::remove(char type)
{
    bool was = false;
    switch (type)
    {
    case HASH_CRC:
        was = m_has_crc32;
        m_has_crc32 = false;
        break;
    case HASH_SHA1:
        was = m_has_sha1;
        m_has_sha1 = false;
        break;
    }
    return was;
}

void hash_collection::add_flag(char flag)
{
    if (!this->flag(flag))
        m_flags += flag;
}

std::string hash_collection::internal_string() const
{
    std::string result;
    if (m_has_crc32)
        result.append(1, HASH_CRC).append(m_crc32.as_string());
    if (m_has_sha1)
        result.append(1, HASH_SHA1).append(m_sha1.as_string());
    result += m_flags;
    return result;
}

std::string hash_collection::macro_string() const
{
    std::string result;
    if (m_has_crc32)
        result.append("CRC(").append(m_crc32.as_string()).append(") ");
    if (m_has_sha1)
        result.append("SHA1(").append(m_sha1.as_string()).append(") ");
    if (flag(FLAG_NO_DUMP))
        result.append("NO_DUMP ");
    if (flag(FLAG_BAD_DUMP))
        result.append("BAD_DUMP ");
    if (!result.empty())
        result.pop_back();
    return result;
}

std::string hash_collection::attribute_string() const
{
    std::string result;
    if (m_has_crc32)
        result.append("crc=\"").append(m_crc32.as_string()).append("\" ");
    if (m_has_sha1)
        result.append("sha1=\"").append(m_sha1.as_string()).append("\" ");
    // One status attribute at most: a second one would make the element ill-formed XML, and
    // having no good dump at all says more than the known dump being bad.
    if (flag(FLAG_NO_DUMP))
        result.append("status=\"nodump\"");
    else if (flag(FLAG_BAD_DUMP))
        result.append("status=\"baddump\"");
    if (!result.empty() && result.back() == ' ')
        result.pop_back();
    return result;
}

bool hash_collection::from_internal_string(std::string_view string)
{
    reset();

    // A fault anywhere makes the whole text malformed, even when a good hash follows it.
    bool errors = false;
    int skip_digits = 0;
    for (std::size_t i = 0; i < string.size(); ++i)
    {
        char const c = string[i];
        char const uc = ascii_upper(c);
        if (uc >= 'G' && uc <= 'Z')
        {
            skip_digits = 0;
            if (uc == HASH_CRC)
            {
                m_has_crc32 = true;
                if (!m_crc32.from_string(string.substr(i + 1)))
                    errors = true;
                skip_digits = 8;
            }
            else if (uc == HASH_SHA1)
            {
                m_has_sha1 = true;
                if (!m_sha1.from_string(string.substr(i + 1)))
                    errors = true;
                skip_digits = 40;
            }
            else
            {
                errors = true;
            }
        }
        else if (is_upper_hex_digit(uc))
        {
            if (skip_digits > 0)
                --skip_digits;
            else
                errors = true;
        }
        else if (skip_digits > 0)
        {
            // a hash cut short
            errors = true;
        }
        else
        {
            m_flags += c;
        }
    }
    return !errors;
}

void hash_collection::store(hash_creator &creator)
{
    if (creator.m_do_crc32)
        add_crc(creator.m_crc32.finish());
    if (creator.m_do_sha1)
        add_sha1(creator.m_sha1.finish());
}

void hash_collection::compute(void const *data, std::uint32_t length, char const *types)
{
    hash_creator creator(types);
    creator.append(data, length);
    store(creator);
}

std::error_condition hash_collection::compute(random_read &stream, std::uint64_t offset, std::uint64_t length,
                                              std::uint64_t &actual, char const *types)
{
    // Each chunk is hashed as soon as it arrives, while it is in the first-level cache; the
    // stream's next bytes are meanwhile fetched ahead by the processor.
    constexpr std::size_t chunk_size = 2048;
    std::uint8_t buffer[chunk_size];

    hash_creator creator(types);
    actual = 0;
    while (length > 0)
    {
        std::size_t const chunk = std::size_t(std::min<std::uint64_t>(length, chunk_size));
        std::size_t count = 0;
        std::error_condition const err = stream.read_at(offset, buffer, chunk, count);
        if (err)
            return err;
        if (count == 0)
            break;
        // A stream may deliver short counts before its end; go on from what arrived, never
        // taking more than was asked for.
        count = std::min(count, chunk);
        offset += count;
        length -= count;
        actual += count;
        creator.append(buffer, std::uint32_t(count));
    }
    store(creator);
    return std::error_condition();
}

} // namespace util
