// The system browser: which systems are available, the custom filter saved for it, and the
// ranking of every system against the search text.
#ifndef ZELK_FRONTEND_UI_SELGAME_H
#define ZELK_FRONTEND_UI_SELGAME_H

#include "selmenu.h"
#include "systemlist.h"

#include "lib/util/lrucache.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class driver_enumerator;
class game_driver;

namespace ui
{

class menu_select_game : public menu_select_launch
{
public:
    // A search lists at most this many systems.
    static constexpr std::size_t MAX_SEARCH_RESULTS = 200;

    menu_select_game(zelk_ui_manager &mui, render_container &container);
    ~menu_select_game() override;

    // Makes a new browser the only menu, kept up over the paused machine.
    static void force_game_select(zelk_ui_manager &mui, render_container &container);

    std::string const &search_text() const noexcept { return m_search; }
    // The header's lines above the list.
    void make_topbox_text(std::string &line0, std::string &line1, std::string &line2) const override;

protected:
    using search_entry = std::pair<double, std::reference_wrapper<ui_system_info const>>;

    void populate() override;
    void handle(event const *ev) override;
    void handle_event(event const *ev);
    void recompute_metrics(u32 width, u32 height, float aspect) override;
    bool custom_ui_cancel() override;
    void inkey_export() override;
    bool accept_search() const override;
    void menu_activated() override;
    float draw_left_panel(float x1, float y1, float x2, float y2) override;
    void get_selection(ui_software_info const *&software, ui_system_info const *&system) const override;
    std::string make_software_description(ui_software_info const &software,
                                          ui_system_info const *system) const override;
    void filter_selected() override;
    void menu_deactivated() override;
    render_texture *get_icon_texture(int linenum, void *selectedref) override;

    // The system under the selection: null on an extra entry or with nothing listed, and in
    // favourites mode.
    ui_system_info const *selected_system();
    // Whether the list shows the favourites (the Favorites filter is current).
    bool showing_favorites() const noexcept { return m_showing_favorites; }
    // The system list's record of a driver; null for a driver the list does not hold.
    ui_system_info const *system_record(game_driver const &driver) const;
    // Audits the system's ROMs and launches it, or explains in the error box what is missing.
    void inkey_select(ui_system_info const &system);
    // The same for a favourite: a system favourite as a system, a software favourite after its
    // system's and its own audit, with the software browser to come back to.
    void inkey_select_favorite(ui_software_info const &entry);
    // Opens the configuration of the remembered item's system.
    void configure_remembered();
    // Whether the system opens the software browser: a software list with at least one item.
    static bool has_software(driver_enumerator &enumerator);
    void restore_last_filter();
    // Adds the system to the favourites or takes it out, with a pop-up saying which.
    void toggle_favorite(ui_system_info const &system);
    // Steps the information view within the views the plug-in offers.
    void change_info_pane(int delta);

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
    std::vector<std::reference_wrapper<ui_system_info const>> m_display_list;
    bool m_showing_favorites = false;
};

} // namespace ui

#endif
