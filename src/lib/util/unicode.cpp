/*
 * Converts text between UTF-8, UTF-16, UTF-32 and the host's wide strings, classifies code points,
 * and normalises through utf8proc. The single-character functions report bad input by a negative
 * count and leave the choice to the caller, while the whole-string decoders here put U+FFFD in its
 * place and go on. UTF-8 decoding shares one template, whose Scalar flag decides whether
 * surrogates and values above U+10FFFF are refused. String conversions compute the size of their
 * result first and then fill it, so the length functions and the loops that write must agree
 * exactly. No state is kept between calls.
 */
#include "unicode.h"

#include "lib/osdcore/strconv.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The wide conversions store one code point per wchar_t, and the SSE2 loop loads four of them as
// 16 bytes.
static_assert(sizeof(wchar_t) == 4, "the host's wide text is expected to be UTF-32");

namespace
{

constexpr char32_t replacement_char = 0xFFFD;

constexpr bool is_continuation(unsigned char b) noexcept
{
    return (b & 0xC0) == 0x80;
}

constexpr char16_t swap_unit(char16_t u) noexcept
{
    // The operands are promoted to int, so the cast is what drops the excess bits: 0x1234 gives
    // 0x123412, cut to 0x3412.
    return char16_t((u >> 8) | (u << 8));
}

// Decodes one multi-byte sequence (first byte 0x80 or above) from at most n > 0 bytes; returns its
// length, or 0 when it is malformed. Scalar also refuses surrogates and values above U+10FFFF.
// Without Checked the caller guarantees four readable bytes, which spares the bulk loop a test
// per byte. It branches on the length rather than computing it: runs of one script keep the
// predictor right, and a predicted length lets the processor run ahead of the loads.
template <bool Scalar, bool Checked = true>
inline int decode_multibyte(unsigned char const *p, std::size_t n, char32_t &value) noexcept
{
    unsigned const b = p[0];
    // 0x80 to 0xBF are continuation bytes and cannot start a sequence.
    if (b < 0xC0)
        return 0;
    if (b < 0xE0)
    {
        if (b < 0xC2 || (Checked && n < 2) || !is_continuation(p[1]))
            return 0; // C0 and C1 can only start overlong forms
        // C3 A9 gives 3 << 6 | 0x29 = 0xE9.
        value = char32_t(b & 0x1F) << 6 | (p[1] & 0x3F);
        return 2;
    }
    if (b < 0xF0)
    {
        // The tests run left to right, so with Checked the count is tested before the bytes are
        // read.
        if ((Checked && n < 3) || !is_continuation(p[1]) || !is_continuation(p[2]))
            return 0;
        // E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
        char32_t const v = char32_t(b & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        // Below 0x800 a shorter form exists, so E0 80 AF, which would give 0x2F, is refused. The
        // mask 0xF800 picks out 0xD800 to 0xDFFF in one test.
        if (v < 0x800 || (Scalar && (v & 0xF800) == 0xD800))
            return 0;
        value = v;
        return 3;
    }
    if (b < 0xF8)
    {
        if ((Checked && n < 4) || !is_continuation(p[1]) || !is_continuation(p[2]) || !is_continuation(p[3]))
            return 0;
        char32_t const v =
            char32_t(b & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
        // F0 90 80 80 gives 0x10000, the lowest value that needs four bytes. F4 90 80 80 gives
        // 0x110000, which only Scalar refuses.
        if (v < 0x10000 || (Scalar && v > 0x10FFFF))
            return 0;
        value = v;
        return 4;
    }
    // The longer forms start at 0x200000, so none of them can be a scalar value; FE and FF start
    // no form at all.
    if (Scalar || b >= 0xFE)
        return 0;

    // Five- and six-byte forms: values of 22 to 31 bits.
    int const length = b < 0xFC ? 5 : 6;
    // Tested even without Checked, because that promise covers only four bytes.
    if (n < std::size_t(length))
        return 0;
    char32_t v = b & (b < 0xFC ? 0x03 : 0x01);
    for (int i = 1; i < length; ++i)
    {
        if (!is_continuation(p[i]))
            return 0;
        v = v << 6 | (p[i] & 0x3F);
    }
    // Four bytes carry 21 bits and five carry 26, so anything below 2^21 or 2^26 respectively
    // would have fitted a shorter form.
    if (v < (length == 5 ? 0x200000u : 0x4000000u))
        return 0;
    value = v;
    return length;
}

// Needs eight readable bytes at any alignment. The mask is the same for each byte, so the host's
// byte order does not matter.
inline bool all_ascii(unsigned char const *p) noexcept
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof(word));
    return (word & 0x8080808080808080u) == 0;
}

// Code points in valid UTF-8: one per byte that is not a continuation byte. Malformed text only
// yields more (each stray continuation byte becomes a U+FFFD of its own), never fewer.
std::size_t estimate_code_points(unsigned char const *p, std::size_t n) noexcept
{
    std::size_t continuations = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        std::uint64_t word;
        std::memcpy(&word, p + i, sizeof(word));
        // The shift brings bit 6 of each byte up to bit 7, leaving a mark where bit 7 is set and
        // bit 6 clear. Bits that cross into the next byte land in its bit 0 and are masked away.
        std::uint64_t const marks = (word & ~(word << 1)) & 0x8080808080808080u; // 10xxxxxx
        // Each byte is now 0 or 1, and the multiplication adds all eight into the top byte; the
        // sum is at most 8 and cannot overflow.
        continuations += std::size_t(((marks >> 7) * 0x0101010101010101u) >> 56);
    }
    for (; i < n; ++i)
        continuations += (p[i] & 0xC0) == 0x80;
    // The six bytes E2 82 AC 75 72 6F hold two continuation bytes, which leaves 4 code points.
    return n - continuations;
}

// Decodes UTF-8 into out until the input ends or out holds capacity code points; one U+FFFD for
// each byte that starts no acceptable sequence. Returns the code points stored and advances p.
template <bool Scalar, typename Char>
std::size_t decode_utf8(unsigned char const *&p, unsigned char const *end, Char *out, std::size_t capacity) noexcept
{
    std::size_t count = 0;
    while (p != end && count != capacity)
    {
        std::size_t const left = std::size_t(end - p);
        if (*p < 0x80)
        {
            // Takes eight bytes at once only with eight left to read and eight places free;
            // otherwise ASCII goes one at a time.
            if (left >= 8 && capacity - count >= 8 && all_ascii(p))
            {
                for (int i = 0; i < 8; ++i)
                    out[count + i] = Char(p[i]);
                p += 8;
                count += 8;
            }
            else
            {
                out[count++] = Char(*p++);
            }
            continue;
        }
        char32_t value;
        // With four bytes left the unchecked decoder may read ahead freely; the last three or
        // fewer go through the checked one.
        int const length =
            left >= 4 ? decode_multibyte<Scalar, false>(p, left, value) : decode_multibyte<Scalar>(p, left, value);
        // value is set only when length is not 0. A bad sequence costs one byte, and decoding
        // resumes right after it: E2 82 41 gives U+FFFD, U+FFFD and "A".
        out[count++] = Char(length ? value : replacement_char);
        p += length ? length : 1;
    }
    return count;
}

// Decodes a whole string into dst, sized exactly.
template <bool Scalar, typename String> void decode_utf8_string(String &dst, std::string_view src)
{
    auto const *p = reinterpret_cast<unsigned char const *>(src.data());
    auto const *const end = p + src.size();
    // A sequence takes in continuation bytes after its first byte, so each other byte yields a
    // code point of its own. The result is therefore never shorter than the estimate, and for
    // valid text it fills dst exactly.
    dst.resize(estimate_code_points(p, src.size()));
    std::size_t count = decode_utf8<Scalar>(p, end, dst.data(), dst.size());
    if (p != end)
    {
        // Malformed text: each byte left yields at most one code point.
        dst.resize(count + std::size_t(end - p));
        count += decode_utf8<Scalar>(p, end, dst.data() + count, dst.size() - count);
        dst.resize(count);
    }
}

// Bytes of the UTF-8 form of a wide value, U+FFFD (three bytes) standing in for what is not a
// scalar value. Branch-free: it runs over whole strings to size their destination.
inline std::size_t utf8_length(std::uint32_t c) noexcept
{
    // The subtraction wraps below 0x10000, so the last test holds only for 0x10000 to 0x10FFFF.
    // 0x41 gives 1, 0x20AC 3 and 0x1F600 4, while 0x110000 gives 3, the length of its replacement.
    return 1 + std::size_t(c >= 0x80) + std::size_t(c >= 0x800) + std::size_t(c - 0x10000 <= 0xFFFFF);
}

// Bytes of the UTF-8 form of a whole wide string; four values at a time where SSE2 is there.
std::size_t utf8_length(std::wstring_view src) noexcept
{
    std::size_t length = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // SSE2 compares signed: flipping the top bit orders unsigned values as signed ones.
    __m128i const bias = _mm_set1_epi32(INT32_MIN);
    __m128i const above_7f = _mm_set1_epi32(0x7F ^ INT32_MIN);
    __m128i const above_7ff = _mm_set1_epi32(0x7FF ^ INT32_MIN);
    __m128i const above_ffff = _mm_set1_epi32(0xFFFF ^ INT32_MIN);
    __m128i const above_10ffff = _mm_set1_epi32(0x10FFFF ^ INT32_MIN);
    while (i + 4 <= src.size())
    {
        // Masks are -1 where true; chunks of 1024 groups keep the lane sums small.
        __m128i sum = _mm_setzero_si128();
        // Rounded down to whole groups of four; a group adds at most 3 to a lane, so a chunk stays
        // within 3072.
        std::size_t const stop = std::min(src.size() & ~std::size_t(3), i + 4 * 1024);
        for (; i < stop; i += 4)
        {
            __m128i v;
            std::memcpy(&v, src.data() + i, sizeof(v));
            v = _mm_xor_si128(v, bias);
            // The andnot keeps lanes above 0xFFFF that are not also above 0x10FFFF; larger values
            // count as three bytes, like U+FFFD.
            __m128i const astral = _mm_andnot_si128(_mm_cmpgt_epi32(v, above_10ffff), _mm_cmpgt_epi32(v, above_ffff));
            sum = _mm_add_epi32(sum, _mm_cmpgt_epi32(v, above_7f));
            sum = _mm_add_epi32(sum, _mm_cmpgt_epi32(v, above_7ff));
            sum = _mm_add_epi32(sum, astral);
        }
        alignas(16) std::int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(lanes), sum);
        // The masks summed to negative counts, hence the change of sign.
        for (std::int32_t const lane : lanes)
            length += std::size_t(-std::int64_t(lane));
    }
    // The lanes hold only the bytes beyond the first, so one is added per value here. A group of
    // U+0061, U+00E9, U+20AC and U+1F600 gives 4 + 3 + 2 + 1 = 10. The values after the last group
    // count their own first byte.
    length += i;
#endif
    for (; i < src.size(); ++i)
        length += utf8_length(std::uint32_t(src[i]));
    return length;
}

// Checks neither the value nor the room, so the caller must have done both. U+1F600 becomes F0 9F
// 98 80. Returns the place after the last byte.
inline char *encode_utf8(char *out, std::uint32_t c) noexcept
{
    if (c < 0x80)
    {
        *out++ = char(c);
    }
    else if (c < 0x800)
    {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    else
    {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace

bool uchar_isvalid(char32_t uchar) noexcept
{
    return uchar <= 0x10FFFF && (uchar < 0xD800 || uchar > 0xDFFF);
}

bool uchar_is_printable(char32_t uchar) noexcept
{
    if (uchar < 0x20 || (uchar >= 0x7F && uchar <= 0x9F))
        return false;
    if (uchar >= 0xFDD0 && uchar <= 0xFDDF)
        return false;
    // Refuses the last two code points of each plane: 0x1FFFF & 0xFFFE is 0xFFFE, just as for
    // 0xFFFF.
    return (uchar & 0xFFFE) != 0xFFFE;
}

// ASCII digits only; digits of other scripts give false.
bool uchar_is_digit(char32_t uchar) noexcept
{
    return uchar >= U'0' && uchar <= U'9';
}

int uchar_from_utf8(char32_t *uchar, std::string_view utf8char) noexcept
{
    return uchar_from_utf8(uchar, utf8char.data(), utf8char.size());
}

// Returns the bytes used, 0 when there is no input and -1 for a malformed sequence; *uchar is
// written only on success. Surrogates and values of up to 31 bits are accepted, so a caller that
// needs a scalar value must also ask uchar_isvalid.
int uchar_from_utf8(char32_t *uchar, char const *utf8char, std::size_t count) noexcept
{
    if (!utf8char || count == 0)
        return 0;
    auto const *const p = reinterpret_cast<unsigned char const *>(utf8char);
    if (*p < 0x80)
    {
        *uchar = *p;
        return 1;
    }
    char32_t value;
    int const length = decode_multibyte<false>(p, count, value);
    if (length == 0)
        return -1;
    *uchar = value;
    return length;
}

// Returns the units used, 0 when there is no input and -1 for a surrogate without its partner: a
// low one first, or a high one at the end or before anything but a low one. D83D DE00 gives
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
int uchar_from_utf16(char32_t *uchar, char16_t const *utf16char, std::size_t count) noexcept
{
    if (!utf16char || count == 0)
        return 0;
    char16_t const u = utf16char[0];
    if (u < 0xD800 || u > 0xDFFF)
    {
        *uchar = u;
        return 1;
    }
    if (u <= 0xDBFF && count >= 2)
    {
        char16_t const v = utf16char[1];
        if (v >= 0xDC00 && v <= 0xDFFF)
        {
            *uchar = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(v) - 0xDC00);
            return 2;
        }
    }
    return -1;
}

int uchar_from_utf16f(char32_t *uchar, char16_t const *utf16char, std::size_t count) noexcept
{
    if (!utf16char || count == 0)
        return 0;
    // At most two units matter, so swapping them into a local copy is enough. With one unit the
    // count passed on is 1, and the zero beside it is not looked at.
    char16_t swapped[2] = {swap_unit(utf16char[0]), 0};
    if (count >= 2)
        swapped[1] = swap_unit(utf16char[1]);
    return uchar_from_utf16(uchar, swapped, count >= 2 ? 2 : 1);
}

// Uses the wider rule of uchar_from_utf8, so the result can hold surrogates and values above
// U+10FFFF; only malformed bytes become U+FFFD.
std::u32string ustr_from_utf8(std::string_view utf8str)
{
    std::u32string result;
    decode_utf8_string<false>(result, utf8str);
    return result;
}

// Gives -1 both for a value that is not a scalar one and for too little room, and writes nothing
// in either case. No terminator is added.
int utf8_from_uchar(char *utf8string, std::size_t count, char32_t uchar) noexcept
{
    if (!uchar_isvalid(uchar))
        return -1;
    std::size_t const length = utf8_length(uchar);
    if (count < length)
        return -1;
    encode_utf8(utf8string, uchar);
    return int(length);
}

std::string utf8_from_uchar(char32_t uchar)
{
    char buffer[4];
    int const length = utf8_from_uchar(buffer, sizeof(buffer), uchar);
    // An invalid value gives an empty string, whereas U+0000 gives a string of one zero byte.
    return length < 0 ? std::string() : std::string(buffer, std::size_t(length));
}

int utf16_from_uchar(char16_t *utf16string, std::size_t count, char32_t uchar) noexcept
{
    if (!uchar_isvalid(uchar))
        return -1;
    if (uchar < 0x10000)
    {
        if (count < 1)
            return -1;
        utf16string[0] = char16_t(uchar);
        return 1;
    }
    if (count < 2)
        return -1;
    // For 0x1F600, 0xF600 >> 10 is 0x3D and gives D83D. Taking off 0x10000 does not change the low
    // ten bits, so the second unit masks the value itself: 0x200 gives DE00.
    utf16string[0] = char16_t(0xD800 | ((uchar - 0x10000) >> 10));
    utf16string[1] = char16_t(0xDC00 | (uchar & 0x3FF));
    return 2;
}

int utf16f_from_uchar(char16_t *utf16string, std::size_t count, char32_t uchar) noexcept
{
    // Encoded into a local pair first, so the room is checked against the real length before the
    // caller's memory is touched.
    char16_t units[2];
    int const length = utf16_from_uchar(units, 2, uchar);
    if (length < 0 || count < std::size_t(length))
        return -1;
    for (int i = 0; i < length; ++i)
        utf16string[i] = swap_unit(units[i]);
    return length;
}

std::wstring wstring_from_utf8(std::string_view utf8string)
{
    return osd::text::to_wstring(utf8string);
}

std::string utf8_from_wstring(std::wstring_view string)
{
    return osd::text::from_wstring(string);
}

namespace
{

// The library's option words; their values are fixed by its interface.
static_assert(UTF8PROC_NULLTERM == 1 && UTF8PROC_STABLE == 2 && UTF8PROC_COMPAT == 4 && UTF8PROC_COMPOSE == 8 &&
              UTF8PROC_DECOMPOSE == 16 && UTF8PROC_CASEFOLD == 0x400);

// With nullterm the text runs to its first zero byte and length is ignored; otherwise exactly
// length bytes are taken. A form outside the four listed throws false.
std::string normalize(char const *s, std::size_t length, bool nullterm, unicode_normalization_form form, bool fold)
{
    int options;
    switch (form)
    {
    case unicode_normalization_form::C:
        options = UTF8PROC_STABLE | UTF8PROC_COMPOSE;
        break;
    case unicode_normalization_form::D:
        options = UTF8PROC_STABLE | UTF8PROC_DECOMPOSE;
        break;
    case unicode_normalization_form::KC:
        options = UTF8PROC_STABLE | UTF8PROC_COMPAT | UTF8PROC_COMPOSE;
        break;
    case unicode_normalization_form::KD:
        options = UTF8PROC_STABLE | UTF8PROC_COMPAT | UTF8PROC_DECOMPOSE;
        break;
    default:
        throw false;
    }
    if (fold)
        options |= UTF8PROC_CASEFOLD;
    if (nullterm)
    {
        options |= UTF8PROC_NULLTERM;
        length = 0;
    }

    utf8proc_uint8_t *buffer = nullptr;
    // A null s is replaced by an empty string, since the library would read through the pointer in
    // the nullterm case.
    utf8proc_ssize_t const size = utf8proc_map(reinterpret_cast<utf8proc_uint8_t const *>(s ? s : ""),
                                               utf8proc_ssize_t(length), &buffer, utf8proc_option_t(options));
    // utf8proc_map allocates the result with malloc. The owner frees it on each way out, also when
    // building the string throws.
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> const owner(buffer, &std::free);
    // A negative size is an error code, for example for malformed UTF-8, so a failure and an empty
    // result both come back as an empty string.
    if (!buffer || size <= 0)
        return std::string();
    return std::string(reinterpret_cast<char const *>(buffer), std::size_t(size));
}

} // namespace

std::string normalize_unicode(char const *s, unicode_normalization_form normalization_form, bool fold_case)
{
    return normalize(s, 0, true, normalization_form, fold_case);
}

// The length goes along, so zero bytes inside the view do not end the text, unlike in the pointer
// version.
std::string normalize_unicode(std::string_view s, unicode_normalization_form normalization_form, bool fold_case)
{
    return normalize(s.data(), s.size(), false, normalization_form, fold_case);
}

// Maps one code point to one, so mappings that lengthen the text cannot be expressed here.
char32_t uchar_toupper(char32_t ch) noexcept
{
    return char32_t(utf8proc_toupper(utf8proc_int32_t(ch)));
}

char32_t uchar_tolower(char32_t ch) noexcept
{
    return char32_t(utf8proc_tolower(utf8proc_int32_t(ch)));
}

// The pointer must lie after the start of a character, because there is no lower bound to stop at.
// From the end of 61 E2 82 AC it steps over AC and 82 and stops at E2.
char const *utf8_previous_char(char const *utf8string) noexcept
{
    do
        --utf8string;
    while (is_continuation(static_cast<unsigned char>(*utf8string)));
    return utf8string;
}

bool utf8_is_valid_string(char const *utf8string) noexcept
{
    std::size_t remaining = std::strlen(utf8string);
    while (remaining > 0)
    {
        char32_t uchar = 0;
        int const length = uchar_from_utf8(&uchar, utf8string, remaining);
        // The scalar test is needed on top of the decoding: ED A0 80 decodes to 0xD800 without
        // complaint. An empty string never gets here and counts as valid.
        if (length <= 0 || uchar == 0 || !uchar_isvalid(uchar))
            return false;
        utf8string += length;
        remaining -= std::size_t(length);
    }
    return true;
}

namespace util
{

// Refuses surrogates and values above U+10FFFF, unlike ustr_from_utf8: each byte of such a
// sequence becomes its own U+FFFD, so ED A0 80 gives three.
void wide_from_utf8(std::wstring &dst, std::string_view src)
{
    decode_utf8_string<true>(dst, src);
}

void utf8_from_wide(std::string &dst, std::wstring_view src)
{
    // The loop below writes without checking the room, so each of its branches must write just the
    // bytes that utf8_length counted.
    dst.resize(utf8_length(src));
    char *out = dst.data();
    for (wchar_t const c : src)
    {
        // One chain of tests per character: ASCII takes the first.
        std::uint32_t const v = std::uint32_t(c);
        if (v < 0x80)
        {
            *out++ = char(v);
        }
        else if (v < 0x800)
        {
            out[0] = char(0xC0 | (v >> 6));
            out[1] = char(0x80 | (v & 0x3F));
            out += 2;
        }
        else if (v < 0x10000 || v > 0x10FFFF)
        {
            // Surrogates and values above U+10FFFF are written as EF BF BD, three bytes, as
            // counted.
            std::uint32_t const w = (v > 0x10FFFF || (v & 0xF800) == 0xD800) ? std::uint32_t(replacement_char) : v;
            out[0] = char(0xE0 | (w >> 12));
            out[1] = char(0x80 | ((w >> 6) & 0x3F));
            out[2] = char(0x80 | (w & 0x3F));
            out += 3;
        }
        else
        {
            out[0] = char(0xF0 | (v >> 18));
            out[1] = char(0x80 | ((v >> 12) & 0x3F));
            out[2] = char(0x80 | ((v >> 6) & 0x3F));
            out[3] = char(0x80 | (v & 0x3F));
            out += 4;
        }
    }
}

} // namespace util
