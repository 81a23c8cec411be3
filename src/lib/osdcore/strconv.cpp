#include "strconv.h"

#include "lib/util/unicode.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>

#include <iconv.h>
#include <langinfo.h>

namespace
{

constexpr char32_t replacement_char = 0xFFFD;
constexpr char replacement_utf8[] = "\xEF\xBF\xBD";

// The locale's codeset; "" when it cannot be told.
char const *codeset() noexcept
{
    char const *const name = ::nl_langinfo(CODESET);
    return name ? name : "";
}

// UTF-8 and ASCII locales convert by a validated copy. ASCII counts as UTF-8 so that UTF-8 text
// reads unchanged in the C/POSIX locale (LANG unset in CI and containers).
bool codeset_is_utf8(char const *name) noexcept
{
    // ASCII letters and digits only, case-insensitively: "UTF-8", "utf8", "ANSI_X3.4-1968".
    char key[16];
    std::size_t length = 0;
    for (char const *p = name; *p; ++p)
    {
        char c = *p;
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        else if (!(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9'))
            continue;
        if (length == sizeof(key))
            return false;
        key[length++] = c;
    }
    std::string_view const k(key, length);
    return k.empty() || k == "utf8" || k == "ansix341968" || k == "ascii" || k == "usascii";
}

// The same test for the current locale. Text files decode a character at a time through
// osd_uchar_from_osdchar, so each thread remembers the answer for the codeset name it saw last.
// The name's address identifies it: glibc never releases the data of a locale that setlocale
// installed, so an address is not reused for another name.
bool current_codeset_is_utf8() noexcept
{
    thread_local char const *last_name = nullptr;
    thread_local bool last_utf8 = false;

    char const *const name = codeset();
    if (name != last_name)
    {
        last_utf8 = codeset_is_utf8(name);
        last_name = name;
    }
    return last_utf8;
}

// Closes the descriptor on every path.
class converter
{
public:
    converter(char const *to, char const *from) noexcept : m_cd(::iconv_open(to, from)) {}
    ~converter()
    {
        if (ok())
            ::iconv_close(m_cd);
    }
    converter(converter const &) = delete;
    converter &operator=(converter const &) = delete;

    bool ok() const noexcept { return m_cd != iconv_t(-1); }
    iconv_t get() const noexcept { return m_cd; }

private:
    iconv_t m_cd;
};

std::string validated_copy(std::string_view src)
{
    std::wstring wide;
    util::wide_from_utf8(wide, src);
    std::string result;
    util::utf8_from_wide(result, wide);
    return result;
}

// Runs iconv over the whole input. On a unit it cannot convert (EILSEQ) or a cut-short tail
// (EINVAL), on_error appends the substitute and returns how many input bytes to skip.
template <typename OnError>
void run_iconv(iconv_t cd, char const *input, std::size_t length, std::string &out, OnError on_error)
{
    char *in = const_cast<char *>(input); // iconv's interface is not const-correct; it only reads
    std::size_t in_left = length;
    char buffer[4096];
    while (in_left)
    {
        char *o = buffer;
        std::size_t o_left = sizeof(buffer);
        std::size_t const r = ::iconv(cd, &in, &in_left, &o, &o_left);
        int const error = errno;
        out.append(buffer, std::size_t(o - buffer));
        if (r != std::size_t(-1) || error == E2BIG)
            continue;
        if (error != EILSEQ && error != EINVAL)
            break;
        std::size_t const skip = std::min(in_left, on_error(out));
        in += skip;
        in_left -= skip;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }

    // Return to the initial shift state.
    std::size_t r;
    do
    {
        char *o = buffer;
        std::size_t o_left = sizeof(buffer);
        r = ::iconv(cd, nullptr, nullptr, &o, &o_left);
        out.append(buffer, std::size_t(o - buffer));
    } while (r == std::size_t(-1) && errno == E2BIG);
}

std::string to_codeset(std::string_view src, char const *name)
{
    std::wstring wide;
    util::wide_from_utf8(wide, src);
    std::string result;
    converter const cd(name, "WCHAR_T");
    if (!cd.ok())
    {
        // Without a converter only ASCII is known to survive.
        result.reserve(wide.size());
        for (wchar_t const c : wide)
            result += (c >= 0 && c < 0x80) ? char(c) : '?';
        return result;
    }
    result.reserve(wide.size());
    run_iconv(cd.get(), reinterpret_cast<char const *>(wide.data()), wide.size() * sizeof(wchar_t), result,
              [](std::string &out)
              {
                  out += '?';
                  return sizeof(wchar_t);
              });
    return result;
}

std::string from_codeset(std::string_view src, char const *name)
{
    std::string result;
    converter const cd("UTF-8", name);
    if (!cd.ok())
    {
        for (char const c : src)
        {
            if (static_cast<unsigned char>(c) < 0x80)
                result += c;
            else
                result += replacement_utf8;
        }
        return result;
    }
    result.reserve(src.size());
    run_iconv(cd.get(), src.data(), src.size(), result,
              [](std::string &out)
              {
                  out += replacement_utf8;
                  return std::size_t(1);
              });
    return result;
}

// Whether the bytes are the start of a well-formed UTF-8 sequence that is merely cut short.
bool utf8_cut_short(unsigned char const *p, std::size_t count) noexcept
{
    unsigned const b = p[0];
    std::size_t length;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF)
        length = 2;
    else if (b >= 0xE0 && b <= 0xEF)
    {
        length = 3;
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
    }
    else if (b >= 0xF0 && b <= 0xF4)
    {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    }
    else
        return false;
    if (count >= length)
        return false;
    for (std::size_t i = 1; i < count; ++i)
    {
        unsigned const c = p[i];
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF))
            return false;
    }
    return true;
}

inline std::size_t measure(char const *s) noexcept
{
    return s ? std::strlen(s) : 0;
}
inline std::size_t measure(wchar_t const *s) noexcept
{
    return s ? std::wcslen(s) : 0;
}

} // namespace

namespace osd::text
{

std::string &to_astring(std::string &dst, std::string_view src)
{
    char const *const name = codeset();
    std::string result = codeset_is_utf8(name) ? validated_copy(src) : to_codeset(src, name);
    dst = std::move(result);
    return dst;
}

std::string &to_astring(std::string &dst, char const *src)
{
    return to_astring(dst, std::string_view(src ? src : "", measure(src)));
}

std::string to_astring(std::string_view src)
{
    std::string result;
    return std::move(to_astring(result, src));
}

std::string to_astring(char const *src)
{
    std::string result;
    return std::move(to_astring(result, src));
}

std::string &from_astring(std::string &dst, std::string_view src)
{
    char const *const name = codeset();
    std::string result = codeset_is_utf8(name) ? validated_copy(src) : from_codeset(src, name);
    dst = std::move(result);
    return dst;
}

std::string &from_astring(std::string &dst, char const *src)
{
    return from_astring(dst, std::string_view(src ? src : "", measure(src)));
}

std::string from_astring(std::string_view src)
{
    std::string result;
    return std::move(from_astring(result, src));
}

std::string from_astring(char const *src)
{
    std::string result;
    return std::move(from_astring(result, src));
}

std::wstring &to_wstring(std::wstring &dst, std::string_view src)
{
    util::wide_from_utf8(dst, src);
    return dst;
}

std::wstring &to_wstring(std::wstring &dst, char const *src)
{
    return to_wstring(dst, std::string_view(src ? src : "", measure(src)));
}

std::wstring to_wstring(std::string_view src)
{
    std::wstring result;
    util::wide_from_utf8(result, src);
    return result;
}

std::wstring to_wstring(char const *src)
{
    std::wstring result;
    return std::move(to_wstring(result, src));
}

std::string &from_wstring(std::string &dst, std::wstring_view src)
{
    util::utf8_from_wide(dst, src);
    return dst;
}

std::string &from_wstring(std::string &dst, wchar_t const *src)
{
    return from_wstring(dst, std::wstring_view(src ? src : L"", measure(src)));
}

std::string from_wstring(std::wstring_view src)
{
    std::string result;
    util::utf8_from_wide(result, src);
    return result;
}

std::string from_wstring(wchar_t const *src)
{
    std::string result;
    return std::move(from_wstring(result, src));
}

} // namespace osd::text

int osd_uchar_from_osdchar(char32_t *uchar, char const *osdchar, std::size_t count)
{
    if (!osdchar || count == 0)
        return 0;

    if (current_codeset_is_utf8())
    {
        char32_t value = 0;
        int const length = uchar_from_utf8(&value, osdchar, count);
        if (length > 0 && uchar_isvalid(value))
        {
            *uchar = value;
            return length;
        }
        *uchar = replacement_char;
        return utf8_cut_short(reinterpret_cast<unsigned char const *>(osdchar), count) ? int(count) : 1;
    }

    std::mbstate_t state{};
    wchar_t wide = 0;
    std::size_t const length = std::mbrtowc(&wide, osdchar, count, &state);
    if (length == std::size_t(-2))
    {
        // Cut short: mbrtowc consumed all count bytes, which are fewer than MB_LEN_MAX.
        *uchar = replacement_char;
        return int(std::min<std::size_t>(count, INT_MAX));
    }
    if (length == std::size_t(-1))
    {
        *uchar = replacement_char;
        return 1;
    }
    if (length == 0)
    {
        *uchar = 0;
        return 1;
    }
    *uchar = uchar_isvalid(char32_t(wide)) ? char32_t(wide) : replacement_char;
    return int(length);
}
