// CRC-16 (polynomial 0x1021, most significant bit first) folded 64 bytes at a time with
// carry-less multiplies. Only the functions below are compiled for those instructions; the
// caller checks CPUID first.
//
// The message is a polynomial M with its first bit highest. Four 128-bit accumulators each take
// every fourth block: X' = hi(X) * (x^(512+64) mod P) + lo(X) * (x^512 mod P) + D keeps X
// congruent to its blocks modulo P. At the end the accumulators fold into one X congruent to M,
// and the CRC of M is the CRC of X's 16 bytes, byte by byte from 0: both are M * x^16 mod P.
#include "hashing.h"

#if defined(ZELK_SHA1_HAVE_SHA_NI)

#include <cpuid.h>
#include <immintrin.h>

#define ZELK_CLMUL_TARGET __attribute__((target("pclmul,ssse3,sse4.1")))

namespace util::detail
{

namespace
{

constexpr std::uint32_t POLY = 0x11021;

// x^n mod P, for the fold constants.
constexpr std::uint64_t x_power_mod(unsigned n) noexcept
{
    std::uint32_t value = 1;
    for (unsigned i = 0; i < n; ++i)
    {
        value <<= 1;
        if (value & 0x10000)
            value ^= POLY;
    }
    return value;
}

std::uint16_t crc16_bytes(std::uint16_t accum, std::uint8_t const *data, std::size_t length) noexcept
{
    for (std::size_t i = 0; i < length; ++i)
    {
        accum ^= std::uint16_t(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            accum = std::uint16_t((accum & 0x8000) ? (accum << 1) ^ 0x1021 : accum << 1);
    }
    return accum;
}

ZELK_CLMUL_TARGET inline __m128i load_block(std::uint8_t const *data, __m128i reverse) noexcept
{
    // Byte 0 of the block becomes the highest byte of the vector.
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const *>(data)), reverse);
}

// X * x^k mod-P-equivalent in 128 bits: hi(X) * (x^(k+64) mod P) + lo(X) * (x^k mod P).
ZELK_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i constants) noexcept
{
    __m128i const hi = _mm_clmulepi64_si128(x, constants, 0x11);
    __m128i const lo = _mm_clmulepi64_si128(x, constants, 0x00);
    return _mm_xor_si128(hi, lo);
}

ZELK_CLMUL_TARGET inline __m128i fold_constants(unsigned k) noexcept
{
    return _mm_set_epi64x(std::int64_t(x_power_mod(k + 64)), std::int64_t(x_power_mod(k)));
}

} // namespace

bool cpu_has_clmul()
{
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    bool const pclmul = (ecx >> 1) & 1;
    bool const ssse3 = (ecx >> 9) & 1;
    bool const sse41 = (ecx >> 19) & 1;
    return pclmul && ssse3 && sse41;
}

ZELK_CLMUL_TARGET std::uint16_t crc16_clmul(std::uint16_t accum, std::uint8_t const *blocks, std::size_t count)
{
    if (count < 4)
        return crc16_bytes(accum, blocks, count * 16);

    __m128i const reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    static __m128i const k512 = fold_constants(512);
    static __m128i const k384 = fold_constants(384);
    static __m128i const k256 = fold_constants(256);
    static __m128i const k128 = fold_constants(128);

    // The running CRC enters as the message's first 16 bits.
    __m128i x0 =
        _mm_xor_si128(load_block(blocks, reverse), _mm_set_epi64x(std::int64_t(std::uint64_t(accum) << 48), 0));
    __m128i x1 = load_block(blocks + 16, reverse);
    __m128i x2 = load_block(blocks + 32, reverse);
    __m128i x3 = load_block(blocks + 48, reverse);
    std::size_t done = 4;
    for (; done + 4 <= count; done += 4)
    {
        std::uint8_t const *const next = blocks + done * 16;
        x0 = _mm_xor_si128(fold(x0, k512), load_block(next, reverse));
        x1 = _mm_xor_si128(fold(x1, k512), load_block(next + 16, reverse));
        x2 = _mm_xor_si128(fold(x2, k512), load_block(next + 32, reverse));
        x3 = _mm_xor_si128(fold(x3, k512), load_block(next + 48, reverse));
    }
    __m128i x = _mm_xor_si128(_mm_xor_si128(fold(x0, k384), fold(x1, k256)), _mm_xor_si128(fold(x2, k128), x3));
    for (; done < count; ++done)
        x = _mm_xor_si128(fold(x, k128), load_block(blocks + done * 16, reverse));

    alignas(16) std::uint8_t bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(bytes), _mm_shuffle_epi8(x, reverse));
    return crc16_bytes(0, bytes, 16);
}

} // namespace util::detail

#endif
