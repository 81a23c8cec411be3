/*
 * Converts digests to and from hexadecimal text and computes SHA-1, CRC-32, CRC-16 and byte sums
 * over data that may arrive in pieces. The text functions rest on two template pairs, one for byte
 * arrays and one for integer words. A SHA-1 creator gathers input into 64-byte blocks, hands whole
 * ones to the compression chosen at construction, and finish() pads through the same append(). The
 * CRC and sum creators carry just an accumulator between calls, so the way input is split does not
 * change their results.
 */
#include "hashing.h"

#include "corestr.h"

#include <libdeflate.h>

namespace util
{

namespace
{

char const s_hex_digits[] = "0123456789abcdef";

template <std::size_t N> bool bytes_from_string(std::uint8_t (&raw)[N], std::string_view string)
{
    // Clearing first leaves all zeros when the text is too short; the length test also keeps the
    // paired reads below in bounds.
    std::memset(raw, 0, N);
    if (string.size() < 2 * N)
        return false;
    for (std::size_t i = 0; i < N; ++i)
    {
        int const hi = hex_digit_value(string[2 * i]);
        int const lo = hex_digit_value(string[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        raw[i] = std::uint8_t((hi << 4) | lo);
    }
    return true;
}

template <std::size_t N> std::string bytes_as_string(std::uint8_t const (&raw)[N])
{
    std::string result(2 * N, '0');
    for (std::size_t i = 0; i < N; ++i)
    {
        result[2 * i] = s_hex_digits[raw[i] >> 4];
        result[2 * i + 1] = s_hex_digits[raw[i] & 0x0f];
    }
    return result;
}

template <typename T> bool word_from_string(T &raw, std::string_view string)
{
    constexpr std::size_t digits = 2 * sizeof(T);
    raw = 0;
    if (string.size() < digits)
        return false;
    for (std::size_t i = 0; i < digits; ++i)
    {
        int const value = hex_digit_value(string[i]);
        if (value < 0)
            return false;
        // Digits enter at the low end: for a 16-bit word "1a2b" gives 0x1, 0x1a, 0x1a2, 0x1a2b. On
        // a bad digit, as in "1aX2", 0x1a stays and the result is false.
        raw = T((raw << 4) | unsigned(value));
    }
    return true;
}

template <typename T> std::string word_as_string(T raw)
{
    // The highest digit comes first: with four digits the shifts are 12, 8, 4 and 0, so leading
    // zeros are kept and 0x2b gives "002b".
    constexpr std::size_t digits = 2 * sizeof(T);
    std::string result(digits, '0');
    for (std::size_t i = 0; i < digits; ++i)
        result[i] = s_hex_digits[(raw >> (4 * (digits - 1 - i))) & 0x0f];
    return result;
}

// Needs bits from 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit
// value.
inline std::uint32_t rotl(std::uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

inline std::uint32_t load_be32(std::uint8_t const *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

} // namespace

sha1_t const sha1_t::null = {};
md5_t const md5_t::null = {};
crc32_t const crc32_t::null;
crc16_t const crc16_t::null;
sum16_t const sum16_t::null;

bool sha1_t::from_string(std::string_view string)
{
    return bytes_from_string(m_raw, string);
}

std::string sha1_t::as_string() const
{
    return bytes_as_string(m_raw);
}

bool md5_t::from_string(std::string_view string)
{
    return bytes_from_string(m_raw, string);
}

std::string md5_t::as_string() const
{
    return bytes_as_string(m_raw);
}

bool crc32_t::from_string(std::string_view string)
{
    return word_from_string(m_raw, string);
}

std::string crc32_t::as_string() const
{
    return word_as_string(m_raw);
}

bool crc16_t::from_string(std::string_view string)
{
    return word_from_string(m_raw, string);
}

std::string crc16_t::as_string() const
{
    return word_as_string(m_raw);
}

bool sum16_t::from_string(std::string_view string)
{
    return word_from_string(m_raw, string);
}

std::string sum16_t::as_string() const
{
    return word_as_string(m_raw);
}

//-------------------------------------------------
//  SHA-1
//-------------------------------------------------

namespace detail
{

void sha1_compress_portable(std::uint32_t state[5], std::uint8_t const *blocks, std::size_t count)
{
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (; count > 0; --count, blocks += 64)
    {
        // Sixteen-word window of the message schedule.
        std::uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = load_be32(blocks + 4 * i);

        std::uint32_t const a0 = a, b0 = b, c0 = c, d0 = d, e0 = e;
        auto round = [&](int t, std::uint32_t f, std::uint32_t k)
        {
            std::uint32_t word;
            if (t < 16)
            {
                word = w[t];
            }
            else
            {
                // Past round 15 the slot w[t & 15] still holds the word of 16 rounds ago, so it is
                // read as the fourth term before the new word replaces it. At t = 16 the terms are
                // slots 13, 8, 2 and 0.
                word = rotl(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
                w[t & 15] = word;
            }
            // Uses the old a and e, so it must be formed before the registers shift; f was already
            // computed from the old b, c and d at the call.
            std::uint32_t const temp = rotl(a, 5) + f + e + k + word;
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = temp;
        };
        for (int t = 0; t < 20; ++t)
            round(t, d ^ (b & (c ^ d)), 0x5a827999);
        for (int t = 20; t < 40; ++t)
            round(t, b ^ c ^ d, 0x6ed9eba1);
        for (int t = 40; t < 60; ++t)
            round(t, (b & c) | (d & (b | c)), 0x8f1bbcdc);
        for (int t = 60; t < 80; ++t)
            round(t, b ^ c ^ d, 0xca62c1d6);

        // Adding the values the block started from chains it to the blocks before it.
        a += a0;
        b += b0;
        c += c0;
        d += d0;
        e += e0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
    state[4] = e;
}

} // namespace detail

bool sha1_creator::sha_ni_available()
{
#if defined(ZELK_SHA1_HAVE_SHA_NI)
    static bool const available = detail::cpu_has_sha_ni();
    return available;
#else
    return false;
#endif
}

sha1_creator::path sha1_creator::default_path()
{
    return sha_ni_available() ? path::sha_ni : path::portable;
}

sha1_creator::sha1_creator(path which) : m_compress(&detail::sha1_compress_portable)
{
#if defined(ZELK_SHA1_HAVE_SHA_NI)
    if (which == path::sha_ni && sha_ni_available())
        m_compress = &detail::sha1_compress_sha_ni;
#else
    (void)which;
#endif
    reset();
}

sha1_creator::path sha1_creator::which_path() const
{
    return (m_compress == &detail::sha1_compress_portable) ? path::portable : path::sha_ni;
}

void sha1_creator::reset()
{
    // A zero count marks m_buffer as empty, so its old bytes need no clearing.
    m_count = 0;
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    m_state[4] = 0xc3d2e1f0;
}

void sha1_creator::append(void const *data, std::uint32_t length)
{
    if (length == 0)
        return;
    auto src = static_cast<std::uint8_t const *>(data);
    // m_count is in bits; its byte count modulo 64 is how many bytes wait in m_buffer, so no
    // separate fill index is kept.
    std::size_t const waiting = (m_count >> 3) & 63;
    // Widened before the shift: a length of 512 MiB or more would lose its top bits in 32.
    m_count += std::uint64_t(length) << 3;

    std::size_t remaining = length;
    std::size_t fill = waiting;
    // With 60 bytes waiting and 100 new ones, 4 complete the buffered block, 64 are compressed
    // straight from the source and 32 are left at the buffer's start.
    if (waiting + remaining >= 64)
    {
        if (waiting != 0)
        {
            std::size_t const part = 64 - waiting;
            std::memcpy(m_buffer + waiting, src, part);
            m_compress(m_state, m_buffer, 1);
            src += part;
            remaining -= part;
        }
        std::size_t const blocks = remaining / 64;
        if (blocks != 0)
        {
            m_compress(m_state, src, blocks);
            src += blocks * 64;
            remaining -= blocks * 64;
        }
        fill = 0;
    }
    if (remaining != 0)
        std::memcpy(m_buffer + fill, src, remaining);
}

sha1_t sha1_creator::finish()
{
    // Saved before padding, because the appends below add to m_count and the message length must
    // exclude them.
    std::uint64_t const bits = m_count;
    std::size_t const waiting = (bits >> 3) & 63;

    // 0x80, then zeros up to 56 modulo 64, then the bit count big-endian.
    std::uint8_t padding[64] = {0x80};
    // The pad is 1 to 64 bytes: 55 waiting need 1, but 56 need 64, since the eight length bytes no
    // longer fit in that block.
    append(padding, std::uint32_t((waiting < 56) ? (56 - waiting) : (120 - waiting)));
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = std::uint8_t(bits >> (56 - 8 * i));
    // These eight bytes complete a block, so the last compression happens here and m_state is
    // final.
    append(length, sizeof(length));

    sha1_t result;
    for (int i = 0; i < 5; ++i)
    {
        result.m_raw[4 * i + 0] = std::uint8_t(m_state[i] >> 24);
        result.m_raw[4 * i + 1] = std::uint8_t(m_state[i] >> 16);
        result.m_raw[4 * i + 2] = std::uint8_t(m_state[i] >> 8);
        result.m_raw[4 * i + 3] = std::uint8_t(m_state[i]);
    }
    return result;
}

//-------------------------------------------------
//  CRC-32, CRC-16 and the byte sum
//-------------------------------------------------

void crc32_creator::append(void const *data, std::uint32_t length)
{
    // The CRC of zlib's crc32 (pre- and post-inverted, continued from the accumulator), folded
    // with carry-less multiplies where the processor has them: several times zlib's speed, and
    // every ROM and archive member is checked through here.
    if (length != 0)
        m_accum = std::uint32_t(::libdeflate_crc32(m_accum, data, length));
}

void crc16_creator::append(void const *data, std::uint32_t length)
{
    auto src = static_cast<std::uint8_t const *>(data);
    std::uint16_t accum = m_accum;
#if defined(ZELK_SHA1_HAVE_SHA_NI)
    // Long runs fold 16 bytes at a time with carry-less multiplies (every CHD hunk is checked
    // through here); the tail goes byte by byte.
    static bool const clmul = detail::cpu_has_clmul();
    // 64 bytes are the four blocks crc16_clmul needs before it folds. A length of 70 gives it 4
    // blocks and leaves 6 bytes to the table.
    if (clmul && length >= 64)
    {
        std::size_t const blocks = length / 16;
        accum = detail::crc16_clmul(accum, src, blocks);
        src += blocks * 16;
        length -= std::uint32_t(blocks * 16);
    }
#endif
    // The register's high byte joins the next data byte as the table index, so one lookup does
    // eight bit steps while the low byte moves up.
    for (std::uint32_t i = 0; i < length; ++i)
        accum = std::uint16_t((accum << 8) ^ s_table[(accum >> 8) ^ src[i]]);
    m_accum = accum;
}

void sum16_creator::append(void const *data, std::uint32_t length)
{
    auto src = static_cast<std::uint8_t const *>(data);
    std::uint16_t accum = m_accum;
    for (std::uint32_t i = 0; i < length; ++i)
        accum = std::uint16_t(accum + src[i]);
    m_accum = accum;
}

} // namespace util
