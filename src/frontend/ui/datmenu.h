// Texts that plug-ins offer about a system or a software item, one tab at a time in a scrolling
// box, under a title and a strip of tabs, with the tab's revision below.
#ifndef ZELK_FRONTEND_UI_DATMENU_H
#define ZELK_FRONTEND_UI_DATMENU_H

#include "textbox.h"

#include <string>
#include <string_view>
#include <vector>

class lua_engine;
struct ui_system_info;
struct ui_software_info;

namespace ui
{

// A plug-in callback's result for an integer as a string; empty for anything else.
std::string plugin_string(lua_engine &engine, std::string const &name, long long input);

class menu_dats_view : public menu_textbox
{
public:
    // A null system is the running one.
    menu_dats_view(zelk_ui_manager &ui, render_container &container, ui_system_info const *system);
    // The record must outlive the view.
    menu_dats_view(zelk_ui_manager &ui, render_container &container, ui_software_info const &software);
    ~menu_dats_view() override;

    struct list_items
    {
        std::string tab_label;
        int plugin_index;
        std::string revision_text;
    };

    std::vector<list_items> const &tabs() const noexcept { return m_tabs; }
    int current_tab() const noexcept { return m_current_tab; }

    // Adds the text, reading a leading "#j2", "#jc" or "#jr" line as the justification.
    static void add_info_text(text_layout &layout, std::string_view text, rgb_t color, float size = 1.0f);

protected:
    static constexpr int TAB_HOVER_BASE = -960;
    static constexpr std::size_t MAX_TABS = 256;

    void populate() override {}
    void handle(event const *ev) override;
    bool custom_mouse_down() override;
    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override;
    void recompute_metrics(u32 width, u32 height, float aspect) override;
    void populate_text(std::optional<text_layout> &layout, float &width, int &lines) override;

private:
    void add_tabs(std::string const &key, int first_index);
    std::string current_text();

    ui_system_info const *m_system_info = nullptr;
    ui_software_info const *m_software_info = nullptr;
    bool m_is_software = false;
    int m_current_tab = 0;
    std::string m_short_name;
    std::string m_list_name;
    std::vector<list_items> m_tabs;
};

} // namespace ui

#endif
