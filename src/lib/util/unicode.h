// Unicode helpers: moving text between UTF-8, UTF-16 (either byte order), UTF-32 code points and
// the host's wide strings; classifying, case-mapping and normalising code points.
//
// Decoders are permissive about values (surrogates, values above U+10FFFF in the long UTF-8 forms)
// but strict about form (overlong, bad continuation, truncated). Each returns the units consumed,
// or -1 for a malformed sequence with nothing stored; empty input gives 0. Encoders accept only
// Unicode scalar values, return the units written or -1 with nothing written, and never write a
// terminating NUL.
#ifndef ZELK_LIB_UTIL_UNICODE_H
#define ZELK_LIB_UTIL_UNICODE_H

#include <cstddef>
#include <string>
#include <string_view>

enum class unicode_normalization_form
{
    C,  // canonical composition
    D,  // canonical decomposition
    KC, // compatibility composition
    KD  // compatibility decomposition
};

// Classification.
bool uchar_isvalid(char32_t uchar) noexcept;      // a Unicode scalar value
bool uchar_is_printable(char32_t uchar) noexcept; // not a control character or a noncharacter
bool uchar_is_digit(char32_t uchar) noexcept;     // U+0030 to U+0039

// Decoding one character.
int uchar_from_utf8(char32_t *uchar, std::string_view utf8char) noexcept;
int uchar_from_utf8(char32_t *uchar, char const *utf8char, std::size_t count) noexcept;
int uchar_from_utf16(char32_t *uchar, char16_t const *utf16char, std::size_t count) noexcept;
// The same for UTF-16 stored in the byte order opposite to the host's.
int uchar_from_utf16f(char32_t *uchar, char16_t const *utf16char, std::size_t count) noexcept;

// Decodes a whole string; each byte that starts no well-formed sequence becomes one U+FFFD.
std::u32string ustr_from_utf8(std::string_view utf8str);

// Encoding one code point.
int utf8_from_uchar(char *utf8string, std::size_t count, char32_t uchar) noexcept;
std::string utf8_from_uchar(char32_t uchar); // empty when uchar is not a scalar value
int utf16_from_uchar(char16_t *utf16string, std::size_t count, char32_t uchar) noexcept;
int utf16f_from_uchar(char16_t *utf16string, std::size_t count, char32_t uchar) noexcept;

// The host's wide strings, through its own text conversion.
std::wstring wstring_from_utf8(std::string_view utf8string);
std::string utf8_from_wstring(std::wstring_view string);

// Normalises UTF-8 text, optionally folding case; empty for malformed input. A form outside the
// enumeration throws the bool false.
std::string normalize_unicode(char const *s, unicode_normalization_form normalization_form, bool fold_case = false);
std::string normalize_unicode(std::string_view s, unicode_normalization_form normalization_form,
                              bool fold_case = false);

// Simple one-to-one case mappings; code points without one come back unchanged.
char32_t uchar_toupper(char32_t ch) noexcept;
char32_t uchar_tolower(char32_t ch) noexcept;

// Start of the character before the position; the caller guarantees that one precedes it.
char const *utf8_previous_char(char const *utf8string) noexcept;

// True when the NUL-terminated text is well-formed UTF-8 of scalar values other than U+0000.
bool utf8_is_valid_string(char const *utf8string) noexcept;

namespace util
{

// Bulk coders under the host's wide-text conversion (wchar_t holds UTF-32 on this host). Every
// byte that starts no well-formed sequence of a scalar value becomes one U+FFFD, and so does
// every wide value that is not a scalar value. The destination is sized exactly.
void wide_from_utf8(std::wstring &dst, std::string_view src);
void utf8_from_wide(std::string &dst, std::wstring_view src);

} // namespace util

#endif
