// Digest values and the incremental calculators that produce them: SHA-1, CRC-32, a 16-bit
// CRC and a 16-bit byte sum, plus an MD5 value type (MD5 values are only stored and compared).
//
// Text forms are lower-case hexadecimal. from_string reads exactly the digit count of its type
// and ignores anything after it.
#ifndef ZELK_LIB_UTIL_HASHING_H
#define ZELK_LIB_UTIL_HASHING_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace util
{

// SHA-1 digest in its standard byte order.
struct sha1_t
{
    bool operator==(sha1_t const &rhs) const { return std::memcmp(m_raw, rhs.m_raw, sizeof(m_raw)) == 0; }
    bool operator<(sha1_t const &rhs) const { return std::memcmp(m_raw, rhs.m_raw, sizeof(m_raw)) < 0; }

    // On a bad character the bytes completed before the bad pair are kept, the rest are zero.
    bool from_string(std::string_view string);
    std::string as_string() const;

    std::uint8_t m_raw[20];
    static sha1_t const null;
};

struct md5_t
{
    bool operator==(md5_t const &rhs) const { return std::memcmp(m_raw, rhs.m_raw, sizeof(m_raw)) == 0; }
    bool operator<(md5_t const &rhs) const { return std::memcmp(m_raw, rhs.m_raw, sizeof(m_raw)) < 0; }

    bool from_string(std::string_view string);
    std::string as_string() const;

    std::uint8_t m_raw[16];
    static md5_t const null;
};

struct crc32_t
{
    constexpr crc32_t(std::uint32_t crc = 0) : m_raw(crc) {}
    constexpr operator std::uint32_t() const { return m_raw; }
    constexpr bool operator==(crc32_t const &rhs) const { return m_raw == rhs.m_raw; }
    constexpr bool operator==(std::uint32_t rhs) const { return m_raw == rhs; }

    // On a bad character the digits accepted before it are kept, shifted in from the right.
    bool from_string(std::string_view string);
    std::string as_string() const;

    std::uint32_t m_raw;
    static crc32_t const null;
};

struct crc16_t
{
    constexpr crc16_t(std::uint16_t crc = 0) : m_raw(crc) {}
    constexpr operator std::uint16_t() const { return m_raw; }
    constexpr bool operator==(crc16_t const &rhs) const { return m_raw == rhs.m_raw; }
    constexpr bool operator==(std::uint16_t rhs) const { return m_raw == rhs; }

    bool from_string(std::string_view string);
    std::string as_string() const;

    std::uint16_t m_raw;
    static crc16_t const null;
};

struct sum16_t
{
    constexpr sum16_t(std::uint16_t sum = 0) : m_raw(sum) {}
    constexpr operator std::uint16_t() const { return m_raw; }
    constexpr bool operator==(sum16_t const &rhs) const { return m_raw == rhs.m_raw; }
    constexpr bool operator==(std::uint16_t rhs) const { return m_raw == rhs; }

    bool from_string(std::string_view string);
    std::string as_string() const;

    std::uint16_t m_raw;
    static sum16_t const null;
};

// SHA-1 (FIPS 180-4). finish() feeds its padding through append(), so the creator must be reset
// before it is used again.
//
// The block compression has two implementations with identical results: one on the processor's
// SHA extensions and a portable one. Creators use the extensions when the processor has them;
// the choice is made once, on first use.
class sha1_creator
{
public:
    enum class path
    {
        portable,
        sha_ni
    };

    // True when this build and this processor can run the SHA-extension path.
    static bool sha_ni_available();
    // The path that default-constructed creators use.
    static path default_path();

    sha1_creator() : sha1_creator(default_path()) {}
    // A creator bound to one path (tests and measurements); sha_ni falls back to the portable
    // path where it is not available, never to an illegal instruction.
    explicit sha1_creator(path which);

    void reset();
    void append(void const *data, std::uint32_t length);
    sha1_t finish();

    path which_path() const;

private:
    using block_function = void (*)(std::uint32_t state[5], std::uint8_t const *blocks, std::size_t count);

    block_function m_compress;
    std::uint64_t m_count; // bits fed so far
    std::uint32_t m_state[5];
    std::uint8_t m_buffer[64];
};

// CRC-32 of ISO 3309 / ITU-T V.42 (zip, PNG): the value of zlib's crc32, through libdeflate.
class crc32_creator
{
public:
    crc32_creator() { reset(); }

    void reset() { m_accum = 0; }
    void append(void const *data, std::uint32_t length);
    crc32_t finish() const { return crc32_t(m_accum); }

private:
    std::uint32_t m_accum;
};

// CRC-16/IBM-3740: polynomial 0x1021, most significant bit first, initial 0xFFFF, no reflection,
// no final XOR.
class crc16_creator
{
public:
    crc16_creator() { reset(); }

    void reset() { m_accum = 0xffff; }
    void append(void const *data, std::uint32_t length);
    crc16_t finish() const { return crc16_t(m_accum); }

    // Entry i: the register after shifting byte i, placed in the high byte, through eight steps.
    static constexpr std::array<std::uint16_t, 256> s_table = []
    {
        std::array<std::uint16_t, 256> table{};
        for (unsigned i = 0; i < 256; ++i)
        {
            unsigned reg = i << 8;
            for (int bit = 0; bit < 8; ++bit)
                reg = (reg & 0x8000) ? ((reg << 1) ^ 0x1021) : (reg << 1);
            table[i] = std::uint16_t(reg);
        }
        return table;
    }();

private:
    std::uint16_t m_accum;
};

// Sum of all bytes modulo 65536.
class sum16_creator
{
public:
    sum16_creator() { reset(); }

    void reset() { m_accum = 0; }
    void append(void const *data, std::uint32_t length);
    sum16_t finish() const { return sum16_t(m_accum); }

private:
    std::uint16_t m_accum;
};

namespace detail
{

// The two SHA-1 block compressions: count whole 64-byte blocks are folded into state.
void sha1_compress_portable(std::uint32_t state[5], std::uint8_t const *blocks, std::size_t count);
#if defined(__x86_64__) || defined(__i386__)
#define ZELK_SHA1_HAVE_SHA_NI 1
void sha1_compress_sha_ni(std::uint32_t state[5], std::uint8_t const *blocks, std::size_t count);
bool cpu_has_sha_ni();
// CRC-16 of whole 16-byte blocks folded with carry-less multiplies; the accumulator in and out.
std::uint16_t crc16_clmul(std::uint16_t accum, std::uint8_t const *blocks, std::size_t count);
bool cpu_has_clmul();
#endif

} // namespace detail

} // namespace util

#endif
