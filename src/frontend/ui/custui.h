// Customize UI and what it leads to: the language, the system-names file and the browser's side
// panels; the UI font with its style, the font rows and the info text size; the sixteen UI
// colours with a live preview, edited channel by channel or from a palette.
#ifndef ZELK_FRONTEND_UI_CUSTUI_H
#define ZELK_FRONTEND_UI_CUSTUI_H

#include "menu.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ui
{

class menu_custom_ui : public menu
{
public:
    menu_custom_ui(zelk_ui_manager &ui, render_container &container, std::function<void()> &&handler);
    ~menu_custom_ui() override;

    // Both accessors hand out references to the menu's own vectors, valid only while the menu
    // lives; a rebuild of a list invalidates iterators and element references taken from it.
    std::vector<std::string> const &languages() const noexcept { return m_languages; }
    std::vector<std::string> const &system_names() const noexcept { return m_system_names; }

protected:
    void menu_dismissed() override;
    void populate() override;
    void handle(event const *ev) override;

private:
    void find_languages();
    void find_sysnames();
    // The sub-text and arrows of one of the three choice rows, changed in place.
    void update_item(std::uintptr_t ref);

    std::function<void()> m_dismiss_callback;
    std::vector<std::string> m_languages;
    std::vector<std::string> m_system_names;
    // The positions are unsigned, so no negative value can stand for no selection, and the initial
    // 0 is a valid index only once the matching list has an entry.
    std::size_t m_language_index = 0;
    std::size_t m_system_names_index = 0;
    std::uint8_t m_panel_state = 0;
};

class menu_font_ui : public menu
{
public:
    menu_font_ui(zelk_ui_manager &ui, render_container &container, std::function<void(bool)> &&handler);
    ~menu_font_ui() override;

protected:
    void recompute_metrics(u32 width, u32 height, float aspect) override;
    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override;
    void menu_dismissed() override;
    void populate() override;
    void handle(event const *ev) override;

private:
    void list();
    u32 lines_arrows() const noexcept;
    u32 size_arrows() const noexcept;

    std::function<void(bool)> m_changed_callback;
    std::vector<std::pair<std::string, std::string>> m_fonts;
    // The limits and current values of the rows and of the text size all start at zero, so neither
    // range means anything until it is assigned.
    int m_font_rows_min = 0;
    int m_font_rows_max = 0;
    int m_font_rows = 0;
    float m_info_size_min = 0.0f;
    float m_info_size_max = 0.0f;
    float m_info_size = 0.0f;
    bool m_font_changed = false;
    bool m_changed = false;
    // Sixteen bits reach entries 0 to 65535 of m_fonts; a larger position would wrap, so 65536
    // would become 0.
    std::uint16_t m_font_index = 0;
    bool m_bold = false;
    bool m_italic = false;
};

class menu_colors_ui : public menu
{
public:
    struct color_entry
    {
        rgb_t color;
        // A plain pointer that owns nothing; the text must outlive the table, as a string literal
        // does.
        char const *option_name;
    };

    menu_colors_ui(zelk_ui_manager &ui, render_container &container);
    ~menu_colors_ui() override;

protected:
    void recompute_metrics(u32 width, u32 height, float aspect) override;
    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override;
    void menu_dismissed() override;
    void populate() override;
    void handle(event const *ev) override;

private:
    void restore_colors();

    // The entries lie inside the menu object itself, so a pointer or reference to one of the
    // colours stays valid exactly as long as this menu does.
    std::array<color_entry, 17> m_color_table;
};

class menu_rgb_ui : public menu
{
public:
    menu_rgb_ui(zelk_ui_manager &ui, render_container &container, rgb_t *color, std::string &&title);
    ~menu_rgb_ui() override;

protected:
    void recompute_metrics(u32 width, u32 height, float aspect) override;
    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override;
    void populate() override;
    void handle(event const *ev) override;

private:
    void inkey_special(event const &ev);

    // Not owned: the colour passed in must outlive this menu, and a write through the pointer
    // changes the caller's colour at once.
    rgb_t *m_color;
    std::string m_typed;
    bool m_typing = false;
    int m_typing_ref = 0;
};

class menu_palette_sel : public menu
{
public:
    struct preset
    {
        char const *name;
        // The colour is kept as text, so it has to be parsed before it can go into an rgb_t.
        char const *argb;
    };
    static std::array<preset, 10> const s_palette;

    menu_palette_sel(zelk_ui_manager &ui, render_container &container, rgb_t &color);
    ~menu_palette_sel() override;

protected:
    void populate() override;
    void handle(event const *ev) override;

private:
    // A reference cannot be rebound, so the menu stays tied to one colour, which must outlive it.
    rgb_t &m_color;
};

} // namespace ui

#endif
