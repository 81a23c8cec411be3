// The user interface's option table, kept in ui.ini: browser search paths, behaviour switches,
// the font size, the sixteen colours (eight hex digits, alpha first) and the remembered state of
// the selection menus.
#ifndef ZELK_FRONTEND_UI_UIOPTS_H
#define ZELK_FRONTEND_UI_UIOPTS_H

#include "lib/util/options.h"
#include "lib/util/palette.h"

#include <string_view>

class ui_options : public core_options
{
public:
    // Adds the whole table in order, keeping entries that are already there.
    ui_options();

    // A colour option as ARGB: a value that is not eight characters long counts as the default;
    // the digits are read in base 16 up to the first other character. An unknown name throws
    // options_error_exception.
    rgb_t rgb_value(std::string_view name) const;

    // The names of the options read in more than one file, in table order.
    static constexpr char const *OPTION_HISTORYPATH = "historypath";
    static constexpr char const *OPTION_UI_PATH = "ui_path";
    static constexpr char const *OPTION_SYSTEM_NAMES = "system_names";
    static constexpr char const *OPTION_INFOS_TEXT_SIZE = "infos_text_size";
    static constexpr char const *OPTION_FONT_ROWS = "font_rows";
    static constexpr char const *OPTION_UI_BG_COLOR = "ui_bg_color";
    static constexpr char const *OPTION_UI_MOUSEOVER_COLOR = "ui_mouseover_color";
    static constexpr char const *OPTION_UI_TEXT_BG_COLOR = "ui_text_bg_color";
    static constexpr char const *OPTION_UI_TEXT_COLOR = "ui_text_color";
    static constexpr char const *OPTION_HIDE_MAIN_PANEL = "hide_main_panel";
};

// The colour options as packed ARGB, read once so that drawing never parses option text.
class ui_colors
{
public:
    rgb_t border_color() const noexcept { return m_border_color; }
    rgb_t background_color() const noexcept { return m_background_color; }
    rgb_t gfxviewer_bg_color() const noexcept { return m_gfxviewer_bg_color; }
    rgb_t unavailable_color() const noexcept { return m_unavailable_color; }
    rgb_t text_color() const noexcept { return m_text_color; }
    rgb_t text_bg_color() const noexcept { return m_text_bg_color; }
    rgb_t subitem_color() const noexcept { return m_subitem_color; }
    rgb_t clone_color() const noexcept { return m_clone_color; }
    rgb_t selected_color() const noexcept { return m_selected_color; }
    rgb_t selected_bg_color() const noexcept { return m_selected_bg_color; }
    rgb_t mouseover_color() const noexcept { return m_mouseover_color; }
    rgb_t mouseover_bg_color() const noexcept { return m_mouseover_bg_color; }
    rgb_t mousedown_color() const noexcept { return m_mousedown_color; }
    rgb_t mousedown_bg_color() const noexcept { return m_mousedown_bg_color; }
    rgb_t dipsw_color() const noexcept { return m_dipsw_color; }
    rgb_t slider_color() const noexcept { return m_slider_color; }

    // Reads all sixteen again from the options.
    void refresh(ui_options const &options);

private:
    rgb_t m_border_color = 0;
    rgb_t m_background_color = 0;
    rgb_t m_gfxviewer_bg_color = 0;
    rgb_t m_unavailable_color = 0;
    rgb_t m_text_color = 0;
    rgb_t m_text_bg_color = 0;
    rgb_t m_subitem_color = 0;
    rgb_t m_clone_color = 0;
    rgb_t m_selected_color = 0;
    rgb_t m_selected_bg_color = 0;
    rgb_t m_mouseover_color = 0;
    rgb_t m_mouseover_bg_color = 0;
    rgb_t m_mousedown_color = 0;
    rgb_t m_mousedown_bg_color = 0;
    rgb_t m_dipsw_color = 0;
    rgb_t m_slider_color = 0;
};

#endif
