/*
 * Draws one block of wrapped text in a centred box, scrolls it by line, page or wheel, and puts a
 * separator and the return row below. Keys and the wheel only move the first line; draw brings it
 * into range, asks the derived class for a layout when there is none or the width has changed, and
 * records how many lines are visible for the next page or end key.
 */
#include "textbox.h"

#include "emu/ioport.h"
#include "lib/util/language.h"
#include "emu/render/render.h"
#include "emu/screen.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

menu_textbox::menu_textbox(zelk_ui_manager &ui, render_container &container) : menu(ui, container) {}

// Also returns to the top, unlike recompute_metrics, which drops the layout but keeps the reading
// position.
void menu_textbox::reset_layout()
{
    m_text.reset();
    m_first_line = 0;
}

// Steps are held to half the int range, which leaves draw room to add the visible lines without
// overflow.
void menu_textbox::handle_key(int key)
{
    // Unbounded here; the next draw brings the position into range.
    auto add = [this](long long delta)
    { m_first_line = int(std::clamp<long long>(m_first_line + delta, INT_MIN / 2, INT_MAX / 2)); };
    switch (key)
    {
    case IPT_UI_UP:
        add(-1);
        break;
    case IPT_UI_DOWN:
        add(1);
        break;
    case IPT_UI_HOME:
        m_first_line = 0;
        break;
    case IPT_UI_END:
        // With 100 lines and 20 visible this gives 80. Without a layout the result can be
        // negative, which the next draw turns into 0.
        m_first_line = (m_text ? int(m_text->lines()) : 0) - m_visible_lines;
        break;
    case IPT_UI_PAGE_UP:
        add(-page_step());
        break;
    case IPT_UI_PAGE_DOWN:
        add(page_step());
        break;
    default:
        break;
    }
}

// With 20 visible lines a page is 17; with 4 or fewer it is 1.
int menu_textbox::page_step() const noexcept
{
    // A page keeps three lines of context, but always moves: a small window must not page backwards.
    return std::max(1, m_visible_lines - 3);
}

// The width goes in as the room available and comes out as the width used. The line count is
// written only on a rebuild, so the caller has to keep it between calls. The text is a function so
// that it is not produced when the layout is reused.
void menu_textbox::fill_layout(std::optional<text_layout> &layout, float &width, int &lines,
                               std::function<std::string()> const &text)
{
    if (!layout || layout->width() != width)
    {
        layout.emplace(create_layout(width, text_layout::text_justify::LEFT, text_layout::word_wrapping::WORD));
        layout->add_text(text(), text_layout::char_style{ui().colors().text_color(), rgb_t(0), 1.0f});
        lines = int(layout->lines());
    }
    width = layout->actual_width();
}

void menu_textbox::recompute_metrics(u32 width, u32 height, float aspect)
{
    menu::recompute_metrics(width, height, aspect);
    m_text.reset();
}

bool menu_textbox::custom_mouse_scroll(int lines)
{
    m_first_line = int(std::clamp<long long>(static_cast<long long>(m_first_line) + lines, INT_MIN / 2, INT_MAX / 2));
    return true;
}

void menu_textbox::draw(u32 flags)
{
    (void)flags;
    ui_colors const &colors = ui().colors();
    float const aspect = m_last_aspect;
    float const max_width = 1.0f - 2.0f * m_border_x - 2.0f * m_gutter_w;
    float const extra_height = m_custom_top + m_custom_bottom + 2.0f * m_line_h;

    draw_background();
    map_mouse();

    // With a line height of 0.04, borders of 0.01 and no custom areas this is (1 - 0.02 - 0.08) /
    // 0.04 = 22.5, so 22 lines fit.
    float const window = m_line_h > 0.0f ? (1.0f - 2.0f * m_border_y - extra_height) / m_line_h : 0.0f;
    // A window too low for one line still shows one, so the box, separator and return row stay.
    int const window_lines = (std::isfinite(window) && window >= 1.0f) ? int(std::min(window, float(INT_MAX / 2))) : 1;

    if (!m_text || max_width != m_text_width)
    {
        m_wanted_width = max_width;
        populate_text(m_text, m_wanted_width, m_wanted_lines);
        // Remembers the width offered, not the narrower one populate_text may hand back; comparing
        // with that would lay the text out again on the next draw.
        m_text_width = max_width;
    }

    int const shown_lines = std::max(std::min(window_lines, m_wanted_lines), 0);
    float const y_text = (1.0f - (extra_height + float(shown_lines) * m_line_h)) * 0.5f + m_custom_top;

    std::string_view const back_text = items().empty() ? std::string_view() : std::string_view(items()[0].text());
    float const inner_width =
        std::min(std::max(m_wanted_width, ui().get_string_width(back_text, m_line_h) + 2.0f * m_gutter_w), max_width);
    // The box is the inner width plus both gutters: with border and gutter 0.01 and an inner width
    // of 0.5 it runs from 0.24 to 0.76.
    float const x1 = m_border_x + (max_width - inner_width) * 0.5f;
    float const x2 = 1.0f - m_border_x - (max_width - inner_width) * 0.5f;
    float const box_bottom = y_text + float(shown_lines) * m_line_h + 2.0f * m_line_h + m_border_y;
    ui().draw_outlined_box(container(), x1, y_text - m_border_y, x2, box_bottom, colors.background_color());

    int const line_count = m_text ? int(m_text->lines()) : 0;
    m_visible_lines = std::min(shown_lines, line_count);
    if (m_first_line < 0)
        m_first_line = 0;
    // Keeps the last page full: of 100 lines with 20 visible, a first line of 95 becomes 80.
    if (m_first_line + m_visible_lines >= line_count)
        m_first_line = std::max(line_count - m_visible_lines, 0);

    // An index past the items means nothing is hovered unless a pointer check below says
    // otherwise.
    m_hover_index = int(items().size()) + 1;

    auto pointer_in = [&](float top)
    {
        return m_pointer_hit && m_pointer_x >= x1 + 0.001f && m_pointer_x < x2 - 0.001f && m_pointer_y >= top &&
               m_pointer_y < top + m_line_h;
    };
    auto arrow = [&](int slot, bool up)
    {
        float const top = y_text + float(slot) * m_line_h;
        rgb_t fg = colors.text_color();
        if (pointer_in(top))
        {
            highlight(x1 + 0.001f, top, x2 - 0.001f, top + m_line_h, colors.mouseover_bg_color());
            fg = colors.mouseover_color();
            m_hover_index = up ? HOVER_SCROLL_UP : HOVER_SCROLL_DOWN;
        }
        float const mid = (x1 + x2) * 0.5f;
        float const half = m_line_h * aspect * 0.5f;
        draw_arrow(mid - half, top + 0.25f * m_line_h, mid + half, top + 0.75f * m_line_h, fg,
                   up ? ROT0 : ORIENTATION_FLIP_Y);
    };

    bool const show_up = m_first_line > 0;
    bool const show_down = line_count > m_first_line + m_visible_lines;
    if (show_up && m_visible_lines > 0)
        arrow(0, true);
    if (show_down && m_visible_lines > 0)
        arrow(m_visible_lines - 1, false);

    if (m_text && m_visible_lines > 0)
    {
        float const left = x1 + m_gutter_w;
        if (show_up)
        {
            int const lines = m_visible_lines - 1 - (show_down ? 1 : 0);
            if (lines > 0)
                m_text->emit(container(), std::size_t(m_first_line + 1), std::size_t(lines), left, y_text + m_line_h);
        }
        else
        {
            int const lines = m_visible_lines - (show_down ? 1 : 0);
            if (lines > 0)
                m_text->emit(container(), 0, std::size_t(lines), left, y_text);
        }
    }

    float const separator_y = y_text + float(shown_lines) * m_line_h + m_line_h * 0.5f;
    container().add_line(x1, separator_y, x2, separator_y, 0.002f, colors.text_color(), 0x100);

    float const back_top = y_text + float(shown_lines + 1) * m_line_h;
    if (!items().empty() && pointer_in(back_top) && is_selectable(items()[0]))
        m_hover_index = 0;
    highlight(x1 + 0.001f, back_top, x2 - 0.001f, back_top + m_line_h, colors.selected_bg_color());
    ui().draw_text_full(container(), back_text, x1 + m_gutter_w, back_top, inner_width,
                        zelk_ui_manager::text_justify::CENTER, zelk_ui_manager::word_wrapping::TRUNCATE,
                        zelk_ui_manager::draw_mode::plain, colors.selected_color(), colors.selected_bg_color(), nullptr,
                        nullptr, m_line_h);

    custom_render(selected_ref(), m_custom_top, m_custom_bottom, x1, y_text - m_border_y, x2, box_bottom);
}

} // namespace ui
