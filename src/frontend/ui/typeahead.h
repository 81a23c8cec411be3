// Type-ahead in the media choosers: editing the search text one typed character at a time and
// finding the row whose name shares the longest prefix with it.
#ifndef ZELK_FRONTEND_UI_TYPEAHEAD_H
#define ZELK_FRONTEND_UI_TYPEAHEAD_H

#include "menu.h"

#include <cstddef>
#include <functional>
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

// A menu with a type-ahead search over its entries: typed and pasted characters that the filter
// takes extend the search, backspace shortens it, and a first cancel clears it instead of closing.
class typeahead_menu : public menu
{
public:
    using menu::menu;

    std::string const &search() const noexcept { return m_search; }

protected:
    bool custom_ui_cancel() override { return !m_search.empty(); }

    // Applies the event to the search; true when the search changed by typing, deleting or pasting.
    bool edit_search(event const &ev, std::function<bool(char32_t)> const &filter);

    // Shows the search, then moves to the first entry sharing the longest prefix with it, scrolled
    // to the middle; the selection stays while the current entry's key begins with the search.
    template <typename Entry, typename Entries, typename Key>
    void update_search_among(Entry const *current, Entries &entries, Key const &key)
    {
        show_search();
        if ((current && begins_with_search(key(*current), m_search)) || m_search.empty())
            return;
        Entry const *best = nullptr;
        std::size_t best_score = 0;
        for (Entry const &entry : entries)
        {
            std::size_t const score = prefix_score(key(entry), m_search);
            if (score > best_score)
            {
                best = &entry;
                best_score = score;
            }
        }
        if (best && best != current)
        {
            set_selection(const_cast<Entry *>(best));
            m_first_shown = selected_index() - shown_lines() / 2;
        }
    }

    void clear_search() noexcept { m_search.clear(); }

private:
    void show_search();

    std::string m_search;
};

} // namespace ui

#endif
