/*
 * Builds the version lines once, at construction, and shows them in a fixed box above the notices,
 * which scroll. The number of header lines sets the space reserved above the text, and the drawing
 * step fills exactly that space. The notices are a null-terminated array of lines, laid out again
 * only when the width changes.
 */
#include "about.h"

#include "emu/emuinfo.h"

#include "lib/util/language.h"
#include "lib/util/strformat.h"

#include <climits>

#ifndef ZELK_VCS_REVISION
#define ZELK_VCS_REVISION "unknown"
#endif

namespace ui
{

namespace
{

#include "copying.inc"

// The integer type as wide as a pointer, as data-model names spell it.
constexpr char const *pointer_int_name()
{
    // With 64-bit pointers, a 64-bit long gives "L" and the header reads "LP64"; a 32-bit long
    // falls through to "LL" and "LLP64".
    if constexpr (sizeof(long) == sizeof(void *))
        return "L";
    else if constexpr (sizeof(long long) == sizeof(void *))
        return "LL";
    else
        return "";
}

} // namespace

menu_about::menu_about(zelk_ui_manager &ui, render_container &container) : menu_textbox(ui, container)
{
    // The "I" appears only when int is as wide as a pointer, so a build with 32-bit int, long and
    // pointers reads "ILP32".
    m_header.push_back(util::string_format(util::lang_translate("about-header", "%1$s %2$s (%3$s%4$sP%5$s)"),
                                           emulator_info::get_appname(), emulator_info::get_bare_build_version(),
                                           sizeof(int) == sizeof(void *) ? "I" : "", pointer_int_name(),
                                           sizeof(void *) * CHAR_BIT));
    m_header.push_back(util::string_format(util::lang_translate("about-header", "Revision: %1$s"), ZELK_VCS_REVISION));
    set_proc_flags(PF_CUSTOMNAV);
}

menu_about::~menu_about() = default;

char const *const *menu_about::notices() noexcept
{
    return copying_text;
}

void menu_about::recompute_metrics(u32 width, u32 height, float aspect)
{
    menu_textbox::recompute_metrics(width, height, aspect);
    // Two of the three borders pad the box and the third is the gap that custom_render leaves by
    // ending the box at y1 - m_border_y.
    set_custom_space(3.0f * m_border_y + float(m_header.size()) * m_line_h, 0.0f);
}

void menu_about::custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2)
{
    (void)selectedref, (void)bottom, (void)y2;
    draw_lines_box(m_header, x1, x2, y1 - top, y1 - m_border_y, rgb_t(0xef0a660a),
                   text_layout::word_wrapping::TRUNCATE);
}

void menu_about::populate() {}

void menu_about::handle(event const *ev)
{
    if (ev)
        handle_key(ev->key);
}

void menu_about::populate_text(std::optional<text_layout> &layout, float &width, int &lines)
{
    // The line count is written only on a rebuild, so the caller has to keep its value between
    // calls.
    if (!layout || layout->width() != width)
    {
        layout.emplace(create_layout(width, text_layout::text_justify::LEFT, text_layout::word_wrapping::WORD));
        text_layout::char_style const style{ui().colors().text_color(), rgb_t(0), 1.0f};
        for (char const *const *line = copying_text; *line; ++line)
        {
            layout->add_text(*line, style);
            layout->add_text("\n", style);
        }
        lines = int(layout->lines());
    }
    width = layout->actual_width();
}

} // namespace ui
