// The software browser of one system: the software it can mount, in browser order, with the
// filter data and search keys the browser lists, filters and searches by.
#ifndef ZELK_FRONTEND_UI_SELSOFT_H
#define ZELK_FRONTEND_UI_SELSOFT_H

#include "selmenu.h"
#include "swlistinfo.h"
#include "systemlist.h"
#include "utils.h"

#include "lib/util/lrucache.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class emu_options;
class machine_config;
class software_list_device;

namespace ui
{

class menu_select_software : public menu_select_launch
{
public:
    // One record and its search keys; the penalty is the best distance of the last search.
    struct search_item
    {
        explicit search_item(ui_software_info const &record);

        std::reference_wrapper<ui_software_info const> entry;
        std::u32string search_shortname;
        std::u32string search_longname;
        std::vector<std::u32string> search_alttitles;
        double penalty = 1.0;
    };

    // Everything the browser shows of one system, built once and kept while a browser of the
    // system may open again. The records never move once built; the search items are complete
    // once the search thread has been joined.
    class machine_data
    {
    public:
        using icon_cache = util::lru_cache_map<ui_software_info const *, texture_and_bitmap>;

        explicit machine_data(menu_select_software &menu);
        ~machine_data();
        machine_data(machine_data const &) = delete;
        machine_data &operator=(machine_data const &) = delete;

        icon_cache m_icon_cache;
        bool m_has_empty_start = true;
        software_filter_data m_filter_data;
        std::map<software_filter::type, software_filter::ptr> m_filters;
        software_filter::type m_filter_type = software_filter::ALL;
        std::vector<ui_software_info> m_entries;
        std::vector<search_item> m_search_items;
        std::uint8_t m_right_panel = 0;
        std::uint8_t m_right_image = 0;
        std::unique_ptr<std::thread> m_search_thread;

    private:
        void add_list(menu_select_software &menu, software_list_device &list, machine_config const &config);
        void mark_available(emu_options const &options);
        void sort_entries();
        void start_search_thread();
    };

    // The browser of the system's software; the record belongs to the system list.
    menu_select_software(zelk_ui_manager &mui, render_container &container, ui_system_info const &system);

    ui_system_info const &system_info() const noexcept { return m_system_info; }
    std::string const &search_text() const noexcept { return m_search; }
    void make_topbox_text(std::string &line0, std::string &line1, std::string &line2) const override;

    // A search lists at most this many items.
    static constexpr std::size_t MAX_SEARCH_RESULTS = 200;

protected:
    void populate() override;
    void handle(event const *ev) override;
    void recompute_metrics(u32 width, u32 height, float aspect) override;
    bool custom_ui_cancel() override;
    void inkey_export() override {}
    float draw_left_panel(float x1, float y1, float x2, float y2) override;
    void get_selection(ui_software_info const *&software, ui_system_info const *&system) const override;
    std::string make_software_description(ui_software_info const &software,
                                          ui_system_info const *system) const override;
    void filter_selected() override;
    void toggle_favorite(ui_software_info const &item);
    void handle_event(event const *ev);
    render_texture *get_icon_texture(int linenum, void *selectedref) override;

    void inkey_select(ui_software_info const &item);

    ui_system_info const &m_system_info;
    std::shared_ptr<machine_data> m_data;
    std::vector<ui_software_info const *> m_displaylist;
    // The icon search path of each software list, made when its first icon is wanted.
    std::map<std::string, std::string> m_icon_paths;
};

} // namespace ui

#endif
