// SHA-1 block compression on the x86 SHA extensions. Only the functions below are compiled for
// those instructions; the rest of the program runs on any x86-64, and sha1_creator calls into
// this file only after CPUID has confirmed the extensions.
#include "hashing.h"

#if defined(ZELK_SHA1_HAVE_SHA_NI)

#include <cpuid.h>
#include <immintrin.h>

#include <utility>

#define ZELK_SHA_NI_TARGET __attribute__((target("sha,ssse3,sse4.1")))

namespace util::detail
{

namespace
{

struct sha1_lanes
{
    __m128i abcd;
    __m128i e[2];   // alternate between the rounds' E input and the saved A of four rounds back
    __m128i msg[4]; // message schedule, four words per vector, W[t] in the highest lane
};

// Four rounds (group G of 20). The schedule for group G + 1 .. G + 3 is advanced on the way:
// sha1msg1 for G + 3, the W[t-8] term for G + 2 and sha1msg2 for G + 1.
template <int G>
ZELK_SHA_NI_TARGET __attribute__((always_inline)) inline void sha1_group(sha1_lanes &s, std::uint8_t const *block,
                                                                         __m128i swap)
{
    constexpr int k = G % 4;
    __m128i &e = s.e[G % 2];
    if constexpr (G < 4)
        s.msg[k] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const *>(block + 16 * G)), swap);
    if constexpr (G == 0)
        e = _mm_add_epi32(e, s.msg[0]);
    else
        e = _mm_sha1nexte_epu32(e, s.msg[k]);
    s.e[(G + 1) % 2] = s.abcd;
    if constexpr (G >= 3 && G <= 18)
        s.msg[(k + 1) % 4] = _mm_sha1msg2_epu32(s.msg[(k + 1) % 4], s.msg[k]);
    s.abcd = _mm_sha1rnds4_epu32(s.abcd, e, G / 5);
    if constexpr (G >= 1 && G <= 16)
        s.msg[(k + 3) % 4] = _mm_sha1msg1_epu32(s.msg[(k + 3) % 4], s.msg[k]);
    if constexpr (G >= 2 && G <= 17)
        s.msg[(k + 2) % 4] = _mm_xor_si128(s.msg[(k + 2) % 4], s.msg[k]);
}

template <int... G>
ZELK_SHA_NI_TARGET __attribute__((always_inline)) inline void
sha1_groups(sha1_lanes &s, std::uint8_t const *block, __m128i swap, std::integer_sequence<int, G...>)
{
    (sha1_group<G>(s, block, swap), ...);
}

} // namespace

ZELK_SHA_NI_TARGET void sha1_compress_sha_ni(std::uint32_t state[5], std::uint8_t const *blocks, std::size_t count)
{
    // Reverses all sixteen bytes: big-endian words, first word in the highest lane.
    __m128i const swap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);

    sha1_lanes s;
    s.abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i const *>(state)), 0x1b);
    s.e[0] = _mm_set_epi32(int(state[4]), 0, 0, 0);
    s.e[1] = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i)
        s.msg[i] = _mm_setzero_si128();

    for (; count > 0; --count, blocks += 64)
    {
        __m128i const abcd_saved = s.abcd;
        __m128i const e_saved = s.e[0];
        sha1_groups(s, blocks, swap, std::make_integer_sequence<int, 20>());
        s.e[0] = _mm_sha1nexte_epu32(s.e[0], e_saved);
        s.abcd = _mm_add_epi32(s.abcd, abcd_saved);
    }

    _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_shuffle_epi32(s.abcd, 0x1b));
    state[4] = std::uint32_t(_mm_extract_epi32(s.e[0], 3));
}

bool cpu_has_sha_ni()
{
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    bool const ssse3 = (ecx >> 9) & 1;
    bool const sse41 = (ecx >> 19) & 1;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    bool const sha = (ebx >> 29) & 1;
    return ssse3 && sse41 && sha;
}

} // namespace util::detail

#endif
