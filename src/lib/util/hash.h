// The identity of one dumped file: its CRC-32 and SHA-1, each known or not, and dump-status
// flags ("!" no good dump is known, "^" the known dump is bad).
//
// Three text forms: the internal one of ROM definitions ("R" and 8 digits, "S" and 40 digits,
// then the flags), the macro one of listings ("CRC(...) SHA1(...) BAD_DUMP") and the attribute
// one of XML elements (crc="..." sha1="..." status="baddump").
#ifndef ZELK_LIB_UTIL_HASH_H
#define ZELK_LIB_UTIL_HASH_H

#include "hashing.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace util
{

class random_read;

class hash_collection
{
public:
    // Type letters: G to Z, the letters that cannot be hexadecimal digits.
    static constexpr char HASH_CRC = 'R';
    static constexpr char HASH_SHA1 = 'S';

    // Type lists for compute(); a letter may appear anywhere in a list.
    static constexpr char HASH_TYPES_CRC[] = "R";
    static constexpr char HASH_TYPES_CRC_SHA1[] = "RS";
    static constexpr char HASH_TYPES_ALL[] = "RS";

    static constexpr char FLAG_NO_DUMP = '!';
    static constexpr char FLAG_BAD_DUMP = '^';

    hash_collection() = default;

    void copyfrom(hash_collection const &src) { *this = src; }

    // True when both hold at least one type in common and no common type differs; flags are
    // never compared.
    bool operator==(hash_collection const &rhs) const;

    // "R" when the CRC-32 is present, then "S" when the SHA-1 is.
    std::string hash_types() const;

    void reset();
    // The type is marked present exactly when the text parses.
    bool add_from_string(char type, std::string_view string);
    // Returns whether the type was present.
    bool remove(char type);

    bool flag(char flag) const { return m_flags.find(flag) != std::string::npos; }
    void add_flag(char flag);
    bool crc(std::uint32_t &result) const
    {
        result = m_crc32;
        return m_has_crc32;
    }
    void add_crc(std::uint32_t crc)
    {
        m_crc32 = crc;
        m_has_crc32 = true;
    }
    bool sha1(sha1_t &result) const
    {
        result = m_sha1;
        return m_has_sha1;
    }
    void add_sha1(sha1_t const &sha1)
    {
        m_sha1 = sha1;
        m_has_sha1 = true;
    }

    std::string internal_string() const;
    std::string macro_string() const;
    std::string attribute_string() const;

    // Replaces the collection by the one the text describes. On false the collection holds what
    // was read up to the fault: a hash whose digits failed stays marked present.
    bool from_internal_string(std::string_view string);

    // A null type list means every type. Types not requested keep their values; flags are kept.
    void compute(void const *data, std::uint32_t length, char const *types);
    // Hashes up to length bytes from offset, read in chunks of 2,048 bytes, stopping early where
    // the stream ends; actual receives the bytes hashed. On a read error the collection is left
    // as it was and the error is returned.
    std::error_condition compute(random_read &stream, std::uint64_t offset, std::uint64_t length, std::uint64_t &actual,
                                 char const *types);

private:
    // Calculators of the requested types.
    class hash_creator;

    void store(hash_creator &creator);

    std::string m_flags;
    bool m_has_crc32 = false;
    crc32_t m_crc32;
    bool m_has_sha1 = false;
    sha1_t m_sha1{};
};

} // namespace util

#endif
