// The base of menus that show one long read-only text in a scrolling box, with the return row
// drawn under it. A derived menu supplies the text through populate_text.
#ifndef ZELK_FRONTEND_UI_TEXTBOX_H
#define ZELK_FRONTEND_UI_TEXTBOX_H

#include "menu.h"

#include "textlayout.h"

#include <functional>
#include <optional>
#include <string>

namespace ui
{

class menu_textbox : public menu
{
public:
    menu_textbox(zelk_ui_manager &ui, render_container &container);

    int first_line() const noexcept { return m_first_line; }
    int visible_lines() const noexcept { return m_visible_lines; }

protected:
    void reset_layout();
    void handle_key(int key);
    // Lays out the text in the UI text colour unless a layout of that width is there already;
    // gives the line count and the width the text needs.
    void fill_layout(std::optional<text_layout> &layout, float &width, int &lines,
                     std::function<std::string()> const &text);

    void recompute_metrics(u32 width, u32 height, float aspect) override;
    bool custom_mouse_scroll(int lines) override;
    void draw(u32 flags) override;

    virtual void populate_text(std::optional<text_layout> &layout, float &width, int &lines) = 0;

private:
    int page_step() const noexcept;

    std::optional<text_layout> m_text;
    float m_text_width = -1.0f;
    float m_wanted_width = -1.0f;
    int m_wanted_lines = -1;
    int m_visible_lines = 0;
    int m_first_line = 0;
};

} // namespace ui

#endif
