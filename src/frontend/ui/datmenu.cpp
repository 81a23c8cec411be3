/*
 * Builds a tabbed text view from what the Lua data plug-in returns. The constructors send a key
 * through "data_list" to get the tab names, and the later "data" and "data_version" calls carry
 * only an index, so the list call has to come first. The text of a tab is fetched when
 * populate_text needs a new layout, and a tab change by key or click resets the layout to bring
 * that about. Drawing also does the hit test: custom_render stores the tab under the pointer in
 * m_hover_index, and custom_mouse_down turns that value back into a tab.
 */
#include "datmenu.h"

#include "pluginmenu.h"
#include "swlistinfo.h"
#include "systemlist.h"

#include "frontend/luaengine.h"

#include "emu/drivenum.h"
#include "emu/gamedrv.h"
#include "emu/ioport.h"
#include "lib/util/language.h"
#include "emu/machine.h"
#include "lib/util/strformat.h"

#include <lua5.3/lua.h>

#include <climits>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

// Relies on call_plugin leaving one value on top of the Lua stack, which is popped here whatever
// its type, so that the stack stays level.
std::string plugin_string(lua_engine &engine, std::string const &name, long long input)
{
    engine.call_plugin(name, lua_Integer(input));
    lua_State *const L = engine.state();
    std::string result;
    // The type is tested first because lua_tolstring would also accept a number and convert it in
    // place; here a number gives an empty string.
    if (lua_type(L, -1) == LUA_TSTRING)
    {
        std::size_t length = 0;
        char const *const text = lua_tolstring(L, -1, &length);
        // Copied by length, which keeps embedded zero bytes, and before the pop, after which Lua
        // may free the text.
        result.assign(text, length);
    }
    lua_pop(L, 1);
    return result;
}

menu_dats_view::menu_dats_view(zelk_ui_manager &ui, render_container &container, ui_system_info const *system)
    : menu_textbox(ui, container), m_system_info(system)
{
    set_proc_flags(PF_LRALWAYS | PF_CUSTOMNAV);
    if (!system)
    {
        system_list &list = system_list::instance();
        list.wait_available(system_list::AVAIL_NAMES);
        int const index = driver_list::find(machine().system().name);
        // The driver's index serves directly as a position in systems(), so both must share one
        // order. When it is out of range the record stays null and custom_render falls back to the
        // machine's own full name.
        if (index >= 0 && std::size_t(index) < list.systems().size())
            m_system_info = &list.systems()[index];
    }
    // The test is on the parameter, not on the record found above, so the running system is asked
    // for with an empty key.
    add_tabs(system ? std::string(system->driver->name) : std::string(), 0);
}

menu_dats_view::menu_dats_view(zelk_ui_manager &ui, render_container &container, ui_software_info const &software)
    : menu_textbox(ui, container), m_software_info(&software), m_is_software(true), m_short_name(software.shortname),
      m_list_name(software.listname)
{
    set_proc_flags(PF_LRALWAYS | PF_CUSTOMNAV);
    if (!software.infotext.empty())
        m_tabs.push_back({lang_translate("Software List Info"), 0, std::string()});
    // Plug-in tabs count from 1 even when the info tab was left out, because index 0 is reserved
    // for the item's own text. Short name "abc" in list "xyz" gives the key "abc,xyz".
    add_tabs(m_short_name + "," + m_list_name, 1);
}

menu_dats_view::~menu_dats_view() = default;

void menu_dats_view::add_tabs(std::string const &key, int first_index)
{
    lua_engine &engine = ui_lua_engine(ui());
    std::vector<std::string> names;
    if (!engine.call_plugin_strings("data_list", key.c_str(), names))
        return;
    // Hover values of the tabs stay clear of the base's own.
    if (names.size() > MAX_TABS - m_tabs.size())
        names.resize(MAX_TABS - m_tabs.size());
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        int const index = first_index + int(i);
        // The plug-in counts from 0, so the offset is taken off again: the third name of a
        // software item is stored with index 3, but its version is asked for with 2.
        m_tabs.push_back({std::move(names[i]), index, plugin_string(engine, "data_version", index - first_index)});
    }
}

std::string menu_dats_view::current_text()
{
    if (m_tabs.empty() || m_current_tab < 0 || std::size_t(m_current_tab) >= m_tabs.size())
        return std::string();
    int const index = m_tabs[m_current_tab].plugin_index;
    if (m_is_software)
    {
        if (index == 0)
            return m_software_info->infotext;
        return plugin_string(ui_lua_engine(ui()), "data", index - 1);
    }
    return plugin_string(ui_lua_engine(ui()), "data", index);
}

void menu_dats_view::populate_text(std::optional<text_layout> &layout, float &width, int &lines)
{
    // A layout of the same width is kept, which spares a plug-in call; a new width needs new line
    // breaks.
    if (layout && layout->width() == width)
        return;
    std::string const text = current_text();
    layout.emplace(create_layout(width, text_layout::text_justify::LEFT, text_layout::word_wrapping::WORD));
    add_info_text(*layout, text, ui().colors().text_color(), 1.0f);
    lines = INT_MAX;
}

void menu_dats_view::add_info_text(text_layout &layout, std::string_view text, rgb_t color, float size)
{
    text_layout::char_style const style{color, rgb_t(0), size};
    using justify = text_layout::text_justify;
    std::size_t const newline = text.find('\n');
    // The newline must be at position 3 or later so that text[2] is a real kind character.
    // "#jc\nHello" gives a centred "Hello", while "#j\nHello" is shown whole as plain text.
    bool const directive =
        text.size() > 3 && text.starts_with("#j") && newline != std::string_view::npos && newline >= 3;
    if (!directive)
    {
        layout.add_text(text, justify::LEFT, style);
        return;
    }
    char const kind = text[2];
    std::string_view rest = text.substr(newline + 1);
    if (kind == '2')
    {
        // Two columns: "Name\tValue\n" puts "Name" on the left and "Value\n" on the right. Each
        // line keeps its newline, so at least one character is consumed per pass and the loop
        // ends.
        while (!rest.empty())
        {
            std::size_t const end = rest.find('\n');
            std::string_view const line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
            rest.remove_prefix(line.size());
            std::size_t const tab = line.find('\t');
            if (tab == std::string_view::npos)
            {
                layout.add_text(line, justify::LEFT, style);
                continue;
            }
            layout.add_text(line.substr(0, tab), justify::LEFT, style);
            layout.add_text(" ", justify::LEFT, style);
            layout.add_text(line.substr(tab + 1), justify::RIGHT, style);
        }
        return;
    }
    // An unknown kind falls back to left justification, but its directive line is still dropped.
    layout.add_text(rest, kind == 'c' ? justify::CENTER : kind == 'r' ? justify::RIGHT : justify::LEFT, style);
}

void menu_dats_view::handle(event const *ev)
{
    if (!ev)
        return;
    switch (ev->key)
    {
    case IPT_UI_LEFT:
        if (m_current_tab > 0)
        {
            --m_current_tab;
            reset_layout();
        }
        break;
    case IPT_UI_RIGHT:
        // Adding 1 before comparing keeps this false for an empty list; neither direction wraps
        // round at the ends.
        if (std::size_t(m_current_tab) + 1 < m_tabs.size())
        {
            ++m_current_tab;
            reset_layout();
        }
        break;
    default:
        handle_key(ev->key);
        break;
    }
}

bool menu_dats_view::custom_mouse_down()
{
    // Reverses the value set in custom_render: -957 less the base of -960 is tab 3.
    int const tab = m_hover_index - TAB_HOVER_BASE;
    if (m_hover_index > TAB_HOVER_BASE + int(MAX_TABS) || tab < 0 || std::size_t(tab) >= m_tabs.size())
        return false;
    // A click on the current tab still counts as handled, but keeps the layout as it is.
    if (tab != m_current_tab)
    {
        m_current_tab = tab;
        reset_layout();
    }
    return true;
}

void menu_dats_view::recompute_metrics(u32 width, u32 height, float aspect)
{
    menu_textbox::recompute_metrics(width, height, aspect);
    // Above the box go the title, one line and two borders high, a gap of one border, and the tab
    // strip, one line and one border high. Below go a border and the revision box. Changes to the
    // drawing in custom_render must be matched here.
    set_custom_space(2.0f * m_line_h + 4.0f * m_border_y, m_line_h + 3.0f * m_border_y);
}

void menu_dats_view::custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2)
{
    (void)selectedref;
    ui_colors const &colors = ui().colors();
    float const lh = m_line_h;
    using justify = zelk_ui_manager::text_justify;
    using wrapping = zelk_ui_manager::word_wrapping;
    using mode = zelk_ui_manager::draw_mode;

    std::string const title = m_is_software   ? m_software_info->longname
                              : m_system_info ? m_system_info->description
                                              : std::string(machine().system().type.fullname());
    float const title_width = std::max(ui().get_string_width(title, lh) + 2.0f * m_border_x, x2 - x1);
    float const box_left = 0.5f - 0.5f * title_width;
    ui().draw_outlined_box(container(), box_left, y1 - top, box_left + title_width, y1 - 2.0f * m_border_y - lh,
                           rgb_t(0xef0a660a));
    ui().draw_text_full(container(), title, box_left + m_border_x, y1 - top + m_border_y,
                        title_width - 2.0f * m_border_x, justify::CENTER, wrapping::NEVER, mode::plain,
                        colors.text_color(), colors.text_bg_color(), nullptr, nullptr, lh);

    ui().draw_outlined_box(container(), box_left, y1 - m_border_y - lh, box_left + title_width, y1,
                           colors.background_color());
    // Besides the strip, this skips the revision, whose lookup by m_current_tab needs at least one
    // tab.
    if (m_tabs.empty())
        return;

    float labels = 0.0f;
    for (list_items const &tab : m_tabs)
        labels += ui().get_string_width(tab.tab_label, lh);
    // Each tab takes its label and one gap, half on either side, so that the strip spans the
    // width once (adding the gap before and after each tab would push later tabs off screen).
    float const gap = (1.0f - labels) / float(m_tabs.size());
    float tab_x = box_left + 0.5f * gap;
    for (std::size_t i = 0; i < m_tabs.size(); ++i)
    {
        float const label_width = ui().get_string_width(m_tabs[i].tab_label, lh);
        // The clickable area takes in half the gap on each side. The right and bottom edges are
        // excluded below, so a pointer on the edge between two tabs does not hit both.
        float const ax0 = tab_x - 0.5f * gap, ax1 = tab_x + label_width + 0.5f * gap;
        float const ay0 = y1 - lh, ay1 = y1;
        if (m_pointer_hit && m_pointer_x >= ax0 && m_pointer_x < ax1 && m_pointer_y >= ay0 && m_pointer_y < ay1)
            m_hover_index = TAB_HOVER_BASE + int(i);
        bool const current = int(i) == m_current_tab;
        rgb_t const fg = current ? rgb_t(0xffffff00) : colors.text_color();
        rgb_t const bg = current ? rgb_t(0xffffffff) : colors.text_bg_color();
        if (bg != colors.text_bg_color())
            ui().draw_textured_box(container(), ax0, ay0, ax1, ay1, bg, rgb_t(0xff2b2b2b),
                                   global().background_texture(), 0x4100);
        float drawn = 0.0f;
        ui().draw_text_full(container(), m_tabs[i].tab_label, tab_x, y1 - lh, 1.0f, justify::LEFT, wrapping::NEVER,
                            mode::plain, fg, bg, &drawn, nullptr, lh);
        tab_x += drawn + gap;
    }

    std::string const revision =
        util::string_format(lang_translate("Revision: %1$s"), m_tabs[m_current_tab].revision_text);
    float measured = 0.0f;
    // This pass only measures, so that the box can be sized and drawn before the text goes on top
    // of it.
    ui().draw_text_full(container(), revision, 0.0f, 0.0f, 1.0f, justify::CENTER, wrapping::TRUNCATE, mode::measure,
                        colors.text_color(), colors.text_bg_color(), &measured, nullptr, lh);
    float const revision_width = std::max(measured + 2.0f * m_border_x, x2 - x1);
    ui().draw_outlined_box(container(), 0.5f - 0.5f * revision_width, y2 + m_border_y, 0.5f + 0.5f * revision_width,
                           y2 + bottom, rgb_t(0xef0a660a));
    ui().draw_text_full(container(), revision, 0.5f - 0.5f * revision_width + m_border_x, y2 + 2.0f * m_border_y,
                        revision_width - 2.0f * m_border_x, justify::CENTER, wrapping::TRUNCATE, mode::plain,
                        colors.text_color(), colors.text_bg_color(), nullptr, nullptr, lh);
}

} // namespace ui
