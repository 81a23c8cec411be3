// Text conversion between the system's UTF-8 and the host's other encodings: wide text
// (wchar_t, UTF-32 on Linux) and narrow text in the locale's codeset (the "ANSI" code page).
//
// Every conversion sizes its destination exactly. Malformed input is replaced, never reported:
// each byte that starts no well-formed UTF-8 sequence of a Unicode scalar value becomes U+FFFD,
// and so does each wide value that is not a scalar value; characters that the locale's codeset
// cannot hold become "?". The C/POSIX locale's ASCII counts as UTF-8. A null C string converts
// as an empty one.
#ifndef ZELK_LIB_OSDCORE_STRCONV_H
#define ZELK_LIB_OSDCORE_STRCONV_H

#include <cstddef>
#include <string>
#include <string_view>

namespace osd::text
{

// UTF-8 to the locale's codeset.
std::string &to_astring(std::string &dst, std::string_view src);
std::string &to_astring(std::string &dst, char const *src);
std::string to_astring(std::string_view src);
std::string to_astring(char const *src);

// The locale's codeset to UTF-8.
std::string &from_astring(std::string &dst, std::string_view src);
std::string &from_astring(std::string &dst, char const *src);
std::string from_astring(std::string_view src);
std::string from_astring(char const *src);

// UTF-8 to wide text.
std::wstring &to_wstring(std::wstring &dst, std::string_view src);
std::wstring &to_wstring(std::wstring &dst, char const *src);
std::wstring to_wstring(std::string_view src);
std::wstring to_wstring(char const *src);

// Wide text to UTF-8.
std::string &from_wstring(std::string &dst, std::wstring_view src);
std::string &from_wstring(std::string &dst, wchar_t const *src);
std::string from_wstring(std::wstring_view src);
std::string from_wstring(wchar_t const *src);

} // namespace osd::text

// Decodes one character of the locale's codeset from at most count bytes and returns the bytes
// used. Only Unicode scalar values result: a byte that cannot convert gives U+FFFD and 1, a
// character cut short by count gives U+FFFD and count. Empty input gives 0 and stores nothing.
int osd_uchar_from_osdchar(char32_t *uchar, char const *osdchar, std::size_t count);

#endif
