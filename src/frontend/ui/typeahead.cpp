#include "typeahead.h"

#include "unicode.h"

#include <cctype>

namespace ui
{

bool erase_last_char(std::string &text)
{
    if (text.empty())
        return false;
    char const *const end = text.c_str() + text.size();
    text.resize(std::size_t(utf8_previous_char(end) - text.c_str()));
    return true;
}

bool append_char(std::string &text, char32_t ch)
{
    char encoded[6];
    int const size = utf8_from_uchar(encoded, sizeof(encoded), ch);
    if (size <= 0)
        return false;
    text.append(encoded, std::size_t(size));
    return true;
}

std::size_t prefix_score(std::string_view name, std::string_view search) noexcept
{
    std::size_t k = 0;
    while (k < search.size() && k < name.size() &&
           std::tolower(static_cast<unsigned char>(name[k])) == std::tolower(static_cast<unsigned char>(search[k])))
        ++k;
    return k;
}

} // namespace ui
