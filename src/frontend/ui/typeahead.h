// Type-ahead in the media choosers: editing the search text one typed character at a time and
// finding the row whose name shares the longest prefix with it.
#ifndef ZELK_FRONTEND_UI_TYPEAHEAD_H
#define ZELK_FRONTEND_UI_TYPEAHEAD_H

#include "menu.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ui
{

// Removes the last UTF-8 character; false when the text was empty.
bool erase_last_char(std::string &text);

// Appends the character encoded as UTF-8; false when it cannot be encoded.
bool append_char(std::string &text, char32_t ch);

// The number of leading bytes that agree ignoring letter case, at most the search's length.
std::size_t prefix_score(std::string_view name, std::string_view search) noexcept;

// True when the name begins with all of the search text, ignoring letter case.
inline bool begins_with_search(std::string_view name, std::string_view search) noexcept
{
    return prefix_score(name, search) == search.size();
}

// Scrolls a menu so that its selected row stands in the middle of the shown lines.
class typeahead_menu : public menu
{
public:
    using menu::menu;

protected:
    void centre_selection() noexcept { m_first_shown = selected_index() - shown_lines() / 2; }
};

} // namespace ui

#endif
