// The system browser: which systems are available, the custom filter saved for it, and the
// ranking of every system against the search text.
#ifndef ZELK_FRONTEND_UI_SELGAME_H
#define ZELK_FRONTEND_UI_SELGAME_H

#include "selmenu.h"
#include "systemlist.h"

#include "lrucache.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class game_driver;

namespace ui
{

class menu_select_game : public menu_select_launch
{
public:
    // The search text a ranking uses is cut to this many bytes.
    static constexpr std::size_t MAX_SEARCH_BYTES = 255;

protected:
    using search_entry = std::pair<double, std::reference_wrapper<ui_system_info const>>;

    menu_select_game(zelk_ui_manager &mui, render_container &container);

    // Marks availability from the available-systems file; false, with nothing marked, when the
    // file is missing or of another version.
    bool load_available_machines();
    // Marks availability from the names in the ROM folders (and, unless "hide_romless", from
    // the ROMs a system needs).
    void build_available_list();
    // Replaces the stored custom filter with the one saved in the custom filter file.
    void load_custom_filters();
    // Ranks every system against the search text into m_search_list, best first.
    void populate_search();
    // Scores each entry against the key with the keys that the readiness bits allow, then sorts
    // best first keeping the order of equals.
    static void rank(std::vector<search_entry> &list, std::u32string_view key, unsigned fields);

    system_list &m_system_list;
    util::lru_cache_map<game_driver const *, texture_and_bitmap> m_icon_cache;
    std::string m_icon_paths;
    std::vector<search_entry> m_search_list;
    unsigned m_searched_fields = system_list::AVAIL_NONE;
};

} // namespace ui

#endif
