/*
 * Edits the search text of a type-ahead menu and scores names against it. edit_search routes each
 * event to the helpers that add or remove one UTF-8 character, and its result tells the caller
 * whether the text changed by such an edit.
 */
#include "typeahead.h"

#include "utils.h"

#include "emu/ioport.h"
#include "lib/util/strformat.h"
#include "lib/util/unicode.h"

#include <cctype>
#include <limits>

namespace ui
{

bool erase_last_char(std::string &text)
{
    if (text.empty())
        return false;
    char const *const end = text.c_str() + text.size();
    // Stepping back from the end finds where the last character starts, so a multi-byte one goes
    // whole; empty text has nothing to step back over.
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
    // "Pac-Man" against "pacm" scores 3, as '-' differs from 'm'.
    while (k < search.size() && k < name.size() &&
           std::tolower(static_cast<unsigned char>(name[k])) == std::tolower(static_cast<unsigned char>(search[k])))
        ++k;
    return k;
}

bool typeahead_menu::edit_search(event const &ev, std::function<bool(char32_t)> const &filter)
{
    switch (ev.key)
    {
    case IPT_SPECIAL:
        if (ev.character == 8 || ev.character == 127)
            return erase_last_char(m_search);
        // Control codes are rejected before the filter sees them.
        return ev.character > 31 && filter(ev.character) && append_char(m_search, ev.character);
    case IPT_UI_PASTE:
        return paste_text(m_search, std::numeric_limits<std::size_t>::max(), filter);
    case IPT_UI_CANCEL:
        // Reached only while there is a search: the base closes the menu otherwise.
        if (!m_search.empty())
        {
            m_search.clear();
            show_search();
        }
        return false;
    default:
        return false;
    }
}

void typeahead_menu::show_search()
{
    ui().popup_time_string(5, util::string_format("%s", m_search));
}

} // namespace ui
