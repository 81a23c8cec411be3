#include "custui.h"

#include "utils.h"

#include "selector.h"
#include "translation.h"
#include "uiglobals.h"
#include "uiopts.h"

#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "lib/osdcore/osdinterface.h"
#include "emu/render/render.h"
#include "emu/render/renderprim.h"

#include "lib/util/corestr.h"
#include "lib/util/filename.h"
#include "lib/util/language.h"
#include "lib/util/strformat.h"
#include "lib/util/unicode.h"
#include "emu/datapath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

namespace
{

std::uintptr_t ref_value(void const *ref)
{
    return reinterpret_cast<std::uintptr_t>(ref);
}

menu_item *item_by_ref(std::vector<menu_item> &items, std::uintptr_t ref)
{
    for (menu_item &item : items)
        if (ref_value(item.ref()) == ref)
            return &item;
    return nullptr;
}

// Arrows of a row that steps through [low, high].
template <typename T> u32 range_arrows(T value, T low, T high)
{
    return (value > low ? menu::ITEM_LEFT_ARROW : 0) | (value < high ? menu::ITEM_RIGHT_ARROW : 0);
}

bool less_nocase(std::string const &a, std::string const &b)
{
    return core_stricmp(a, b) < 0;
}

// The first entry after entry 0 not less than the value, by case-insensitive order.
std::size_t lower_bound_after_first(std::vector<std::string> const &list, std::string const &value)
{
    return std::size_t(std::lower_bound(list.begin() + 1, list.end(), value, less_nocase) - list.begin());
}

//-------------------------------------------------
//  Customize UI
//-------------------------------------------------

enum : std::uintptr_t
{
    LANGUAGE_MENU = 1,
    SYSNAMES_MENU,
    FONT_MENU,
    COLORS_MENU,
    HIDE_MENU
};

char const *const HIDE_STATUS[] = {"Show All", "Hide Filters", "Hide Info/Image", "Hide Both"};

u32 panel_arrows(std::uint8_t state)
{
    return range_arrows<int>(state, 0, 3);
}

//-------------------------------------------------
//  Fonts
//-------------------------------------------------

enum : std::uintptr_t
{
    INFOS_SIZE = 1,
    FONT_ROWS,
    MUI_FNT,
    MUI_BOLD,
    MUI_ITALIC
};

// The number at the start of the text in the classic locale; 0 when there is none or no text.
template <typename T> T parse_number(char const *text)
{
    if (!text)
        return T(0);
    std::istringstream stream{std::string(text)};
    stream.imbue(std::locale::classic());
    T value = T(0);
    stream >> value;
    return value;
}

// Removes every occurrence of either tag; whether any was there.
bool strip_tags(std::string &name, std::string_view upper, std::string_view lower)
{
    bool found = false;
    for (std::string_view tag : {upper, lower})
    {
        for (std::size_t at = name.find(tag); at != std::string::npos; at = name.find(tag))
        {
            name.erase(at, tag.size());
            found = true;
        }
    }
    return found;
}

//-------------------------------------------------
//  Colours
//-------------------------------------------------

enum : std::uintptr_t
{
    RGB_ALPHA = 1,
    RGB_RED,
    RGB_GREEN,
    RGB_BLUE,
    PALETTE_CHOOSE,
    MUI_RESTORE = 17
};

struct color_label
{
    std::uintptr_t ref;
    char const *label;
};

// The colour rows in their shown order.
color_label const COLOR_ROWS[] = {{15, "Normal text"},
                                  {11, "Selected color"},
                                  {14, "Normal text background"},
                                  {10, "Selected background color"},
                                  {13, "Subitem color"},
                                  {3, "Clone"},
                                  {2, "Border"},
                                  {1, "Background"},
                                  {4, "DIP switch"},
                                  {16, "Unavailable color"},
                                  {12, "Slider color"},
                                  {5, "Graphics viewer background"},
                                  {9, "Mouse over color"},
                                  {8, "Mouse over background color"},
                                  {7, "Mouse down color"},
                                  {6, "Mouse down background color"}};

char const *const COLOR_OPTIONS[17] = {nullptr,
                                       "ui_bg_color",
                                       "ui_border_color",
                                       "ui_clone_color",
                                       "ui_dipsw_color",
                                       "ui_gfxviewer_color",
                                       "ui_mousedown_bg_color",
                                       "ui_mousedown_color",
                                       "ui_mouseover_bg_color",
                                       "ui_mouseover_color",
                                       "ui_selected_bg_color",
                                       "ui_selected_color",
                                       "ui_slider_color",
                                       "ui_subitem_color",
                                       "ui_text_bg_color",
                                       "ui_text_color",
                                       "ui_unavail_color"};

int channel_shift(std::uintptr_t ref)
{
    return 8 * int(RGB_BLUE - ref);
}

u8 channel_value(rgb_t color, std::uintptr_t ref)
{
    return u8(u32(color) >> channel_shift(ref));
}

void set_channel(rgb_t &color, std::uintptr_t ref, u8 value)
{
    int const shift = channel_shift(ref);
    color = rgb_t((u32(color) & ~(0xffu << shift)) | (u32(value) << shift));
}

u32 channel_arrows(u8 value)
{
    return range_arrows<int>(value, 0, 255);
}

} // namespace

//-------------------------------------------------
//  Customize UI
//-------------------------------------------------

menu_custom_ui::menu_custom_ui(zelk_ui_manager &ui, render_container &container, std::function<void()> &&handler)
    : menu(ui, container), m_dismiss_callback(std::move(handler))
{
    m_panel_state = std::uint8_t(std::clamp(ui.options().int_value(ui_options::OPTION_HIDE_MAIN_PANEL), 0, 3));
    set_proc_flags(PF_LRREPEAT);
    set_title(lang_translate("Customize UI"));
    find_languages();
    find_sysnames();
}

menu_custom_ui::~menu_custom_ui() = default;

void menu_custom_ui::find_languages()
{
    m_languages.emplace_back(lang_translate("[built-in]"));
    file_enumerator path(emu_data_path(machine().options(), emu_options::OPTION_LANGUAGEPATH));
    for (osd::directory::entry const *entry = path.next(); entry; entry = path.next())
    {
        if (entry->type != osd::directory::entry::entry_type::DIR)
            continue;
        std::string_view const name(entry->name);
        if (name == "." || name == "..")
            continue;
        std::string shown;
        bool replaced = false;
        for (char const ch : name)
        {
            if (ch == '_')
            {
                shown += " (";
                replaced = true;
            }
            else
                shown += ch;
        }
        if (replaced)
            shown += ')';
        m_languages.emplace_back(std::move(shown));
    }
    std::stable_sort(m_languages.begin() + 1, m_languages.end(), less_nocase);

    char const *const configured = machine().options().value(emu_options::OPTION_LANGUAGE);
    if (configured && *configured)
    {
        std::size_t const found = lower_bound_after_first(m_languages, configured);
        if (found < m_languages.size() && !core_stricmp(m_languages[found], configured))
            m_language_index = found;
    }
}

void menu_custom_ui::find_sysnames()
{
    m_system_names.emplace_back(lang_translate("[built-in]"));
    path_iterator path(ui().options().value(ui_options::OPTION_HISTORYPATH));
    std::string folder;
    while (path.next(folder))
    {
        file_enumerator listing(folder);
        for (osd::directory::entry const *entry = listing.next(); entry; entry = listing.next())
            if (entry->type == osd::directory::entry::entry_type::FILE && core_filename_ends_with(entry->name, ".lst"))
                m_system_names.emplace_back(entry->name);
    }
    std::stable_sort(m_system_names.begin() + 1, m_system_names.end(), less_nocase);

    char const *const configured = ui().options().value(ui_options::OPTION_SYSTEM_NAMES);
    if (configured && *configured)
    {
        std::size_t const found = lower_bound_after_first(m_system_names, configured);
        m_system_names_index = found;
        if (found == m_system_names.size() || core_stricmp(m_system_names[found], configured))
            m_system_names.emplace(m_system_names.begin() + std::ptrdiff_t(found), configured);
    }
}

void menu_custom_ui::update_item(std::uintptr_t ref)
{
    menu_item *const item = item_by_ref(m_items, ref);
    if (!item)
        return;
    if (ref == HIDE_MENU)
    {
        item->set_subtext(lang_translate(HIDE_STATUS[m_panel_state]));
        item->set_flags(panel_arrows(m_panel_state));
        return;
    }
    std::vector<std::string> const &list = ref == LANGUAGE_MENU ? m_languages : m_system_names;
    std::size_t const index = ref == LANGUAGE_MENU ? m_language_index : m_system_names_index;
    item->set_subtext(list[index]);
    item->set_flags(range_arrows<std::size_t>(index, 0, list.size() - 1));
}

void menu_custom_ui::menu_dismissed()
{
    ui().options().set_value(ui_options::OPTION_HIDE_MAIN_PANEL, int(m_panel_state), OPTION_PRIORITY_CMDLINE);
    machine().options().set_value(emu_options::OPTION_LANGUAGE,
                                  m_language_index ? m_languages[m_language_index] : std::string(),
                                  OPTION_PRIORITY_CMDLINE);
    load_translation(machine().options());
    ui().options().set_value(ui_options::OPTION_SYSTEM_NAMES,
                             m_system_names_index ? m_system_names[m_system_names_index] : std::string(),
                             OPTION_PRIORITY_CMDLINE);
    ui_globals::reset = true;
    if (m_dismiss_callback)
        m_dismiss_callback();
}

void menu_custom_ui::populate()
{
    item_append(std::string(lang_translate("Fonts")), 0, item_ref(FONT_MENU));
    item_append(std::string(lang_translate("Colors")), 0, item_ref(COLORS_MENU));
    item_append(std::string(lang_translate("Language")), m_languages[m_language_index],
                range_arrows<std::size_t>(m_language_index, 0, m_languages.size() - 1), item_ref(LANGUAGE_MENU));
    item_append(std::string(lang_translate("System Names")), m_system_names[m_system_names_index],
                range_arrows<std::size_t>(m_system_names_index, 0, m_system_names.size() - 1), item_ref(SYSNAMES_MENU));
    item_append(std::string(lang_translate("Show Side Panels")), lang_translate(HIDE_STATUS[m_panel_state]),
                panel_arrows(m_panel_state), item_ref(HIDE_MENU));
    item_append(menu_item_type::separator);
}

void menu_custom_ui::handle(event const *ev)
{
    if (!ev || !ev->item_ref)
        return;
    std::uintptr_t const ref = ref_value(ev->item_ref);
    switch (ref)
    {
    case LANGUAGE_MENU:
    case SYSNAMES_MENU:
    {
        bool const language = ref == LANGUAGE_MENU;
        std::size_t &index = language ? m_language_index : m_system_names_index;
        std::vector<std::string> const &list = language ? m_languages : m_system_names;
        if (ev->key == IPT_UI_LEFT || ev->key == IPT_UI_RIGHT || ev->key == IPT_UI_CLEAR)
        {
            if (ev->key == IPT_UI_CLEAR)
                index = 0;
            else if (ev->key == IPT_UI_LEFT && index > 0)
                --index;
            else if (ev->key == IPT_UI_RIGHT && index + 1 < list.size())
                ++index;
            update_item(ref);
        }
        else if (ev->key == IPT_UI_SELECT)
        {
            stack_push(std::make_unique<menu_selector>(ui(), container(),
                                                       lang_translate(language ? "UI Language" : "System Names"),
                                                       std::vector<std::string>(list), int(index),
                                                       [this, ref, &index](int chosen)
                                                       {
                                                           index = std::size_t(chosen);
                                                           update_item(ref);
                                                       }));
        }
        break;
    }
    case FONT_MENU:
        if (ev->key == IPT_UI_SELECT)
            stack_push(std::make_unique<menu_font_ui>(ui(), container(), std::function<void(bool)>()));
        break;
    case COLORS_MENU:
        if (ev->key == IPT_UI_SELECT)
            stack_push(std::make_unique<menu_colors_ui>(ui(), container()));
        break;
    case HIDE_MENU:
        if (ev->key == IPT_UI_LEFT || ev->key == IPT_UI_RIGHT || ev->key == IPT_UI_CLEAR)
        {
            if (ev->key == IPT_UI_CLEAR)
                m_panel_state = 0;
            else if (ev->key == IPT_UI_LEFT && m_panel_state > 0)
                --m_panel_state;
            else if (ev->key == IPT_UI_RIGHT && m_panel_state < 3)
                ++m_panel_state;
            update_item(HIDE_MENU);
        }
        else if (ev->key == IPT_UI_SELECT)
        {
            std::vector<std::string> states;
            for (char const *state : HIDE_STATUS)
                states.emplace_back(lang_translate(state));
            stack_push(std::make_unique<menu_selector>(ui(), container(), lang_translate("Show Side Panels"),
                                                       std::move(states), int(m_panel_state),
                                                       [this](int chosen)
                                                       {
                                                           m_panel_state = std::uint8_t(chosen);
                                                           update_item(HIDE_MENU);
                                                       }));
        }
        break;
    default:
        break;
    }
}

//-------------------------------------------------
//  Fonts
//-------------------------------------------------

menu_font_ui::menu_font_ui(zelk_ui_manager &ui, render_container &container, std::function<void(bool)> &&handler)
    : menu(ui, container), m_changed_callback(std::move(handler))
{
    ui_options &options = ui.options();
    if (auto const rows = options.get_entry(ui_options::OPTION_FONT_ROWS))
    {
        m_font_rows_min = parse_number<int>(rows->minimum());
        m_font_rows_max = parse_number<int>(rows->maximum());
    }
    m_font_rows = options.int_value(ui_options::OPTION_FONT_ROWS);
    if (auto const size = options.get_entry(ui_options::OPTION_INFOS_TEXT_SIZE))
    {
        m_info_size_min = parse_number<float>(size->minimum());
        m_info_size_max = parse_number<float>(size->maximum());
    }
    m_info_size = options.float_value(ui_options::OPTION_INFOS_TEXT_SIZE);
    set_proc_flags(PF_LRREPEAT);
    set_title(lang_translate("UI Fonts"));

    char const *const configured = machine().options().value(emu_options::OPTION_UIFONT);
    std::string name(configured ? configured : "");
    list();
    m_bold = strip_tags(name, "[B]", "[b]");
    m_italic = strip_tags(name, "[I]", "[i]");
    for (std::size_t i = 0; i < m_fonts.size(); ++i)
    {
        if (m_fonts[i].first == name)
        {
            m_font_index = std::uint16_t(i);
            break;
        }
    }
}

menu_font_ui::~menu_font_ui() = default;

void menu_font_ui::list()
{
    char const *const path = machine().options().value(emu_options::OPTION_FONTPATH);
    machine().osd().get_font_families(path ? path : "", m_fonts);
    m_fonts.emplace(m_fonts.begin(), "default", lang_translate("default"));
}

u32 menu_font_ui::lines_arrows() const noexcept
{
    return range_arrows(m_font_rows, m_font_rows_min, m_font_rows_max);
}

u32 menu_font_ui::size_arrows() const noexcept
{
    return range_arrows(m_info_size, m_info_size_min, m_info_size_max);
}

void menu_font_ui::menu_dismissed()
{
    if (m_changed)
    {
        if (m_font_changed)
        {
            std::string name = m_fonts[m_font_index].first;
            if (name != "default")
            {
                if (m_italic)
                    name.insert(0, "[I]");
                if (m_bold)
                    name.insert(0, "[B]");
            }
            machine().options().set_value(emu_options::OPTION_UIFONT, name, OPTION_PRIORITY_CMDLINE);
        }
        ui().options().set_value(ui_options::OPTION_INFOS_TEXT_SIZE, m_info_size, OPTION_PRIORITY_CMDLINE);
        ui().options().set_value(ui_options::OPTION_FONT_ROWS, m_font_rows, OPTION_PRIORITY_CMDLINE);
        ui().update_target_font_height();
    }
    if (m_changed_callback)
        m_changed_callback(m_changed);
}

void menu_font_ui::populate()
{
    item_append(std::string(lang_translate("UI Font")), m_fonts[m_font_index].second,
                range_arrows<std::size_t>(m_font_index, 0, m_fonts.size() - 1), item_ref(MUI_FNT));
    if (m_fonts[m_font_index].first != "default")
    {
        item_append_on_off(lang_translate("Bold"), m_bold, 0, item_ref(MUI_BOLD));
        item_append_on_off(lang_translate("Italic"), m_italic, 0, item_ref(MUI_ITALIC));
    }
    item_append(std::string(lang_translate("Lines")), util::string_format("%d", m_font_rows), lines_arrows(),
                item_ref(FONT_ROWS));
    item_append(menu_item_type::separator);
    item_append(std::string(lang_translate("Infos text size")), util::string_format("%.2f", m_info_size), size_arrows(),
                item_ref(INFOS_SIZE));
    item_append(menu_item_type::separator);
}

void menu_font_ui::handle(event const *ev)
{
    if (!ev || !ev->item_ref)
        return;
    bool const step = ev->key == IPT_UI_LEFT || ev->key == IPT_UI_RIGHT || ev->key == IPT_UI_CLEAR;
    switch (ref_value(ev->item_ref))
    {
    case INFOS_SIZE:
        if (step)
        {
            m_changed = true;
            if (ev->key == IPT_UI_CLEAR)
            {
                auto const entry = ui().options().get_entry(ui_options::OPTION_INFOS_TEXT_SIZE);
                m_info_size = parse_number<float>(entry ? entry->default_value().c_str() : nullptr);
            }
            else
            {
                // Hundredths, so that steps land on the bounds exactly.
                float const next = m_info_size + (ev->key == IPT_UI_LEFT ? -0.05f : 0.05f);
                m_info_size = std::clamp(std::round(next * 100.0f) / 100.0f, m_info_size_min, m_info_size_max);
            }
            ev->item->set_subtext(util::string_format("%.2f", m_info_size));
            ev->item->set_flags(size_arrows());
        }
        break;
    case FONT_ROWS:
        if (step)
        {
            m_changed = true;
            if (ev->key == IPT_UI_CLEAR)
            {
                auto const entry = ui().options().get_entry(ui_options::OPTION_FONT_ROWS);
                m_font_rows = parse_number<int>(entry ? entry->default_value().c_str() : nullptr);
            }
            else
                m_font_rows =
                    std::clamp(m_font_rows + (ev->key == IPT_UI_LEFT ? -1 : 1), m_font_rows_min, m_font_rows_max);
            ev->item->set_subtext(util::string_format("%d", m_font_rows));
            ev->item->set_flags(lines_arrows());
        }
        break;
    case MUI_FNT:
        if (step)
        {
            m_font_changed = true;
            m_changed = true;
            if (ev->key == IPT_UI_CLEAR)
                m_font_index = 0;
            else if (ev->key == IPT_UI_LEFT && m_font_index > 0)
                --m_font_index;
            else if (ev->key == IPT_UI_RIGHT && m_font_index + 1u < m_fonts.size())
                ++m_font_index;
            reset(reset_options::keep_ref);
        }
        else if (ev->key == IPT_UI_SELECT)
        {
            std::vector<std::string> names;
            for (auto const &font : m_fonts)
                names.push_back(font.second);
            stack_push(std::make_unique<menu_selector>(ui(), container(), lang_translate("UI Font"), std::move(names),
                                                       int(m_font_index),
                                                       [this](int chosen)
                                                       {
                                                           m_font_changed = true;
                                                           m_changed = true;
                                                           m_font_index = std::uint16_t(chosen);
                                                           reset(reset_options::keep_ref);
                                                       }));
        }
        break;
    case MUI_BOLD:
    case MUI_ITALIC:
        if (step || ev->key == IPT_UI_SELECT)
        {
            m_font_changed = true;
            m_changed = true;
            bool &flag = ref_value(ev->item_ref) == MUI_BOLD ? m_bold : m_italic;
            flag = ev->key == IPT_UI_CLEAR ? false : !flag;
            ev->item->set_subtext(flag ? lang_translate("On") : lang_translate("Off"));
            ev->item->set_flags(flag ? ITEM_LEFT_ARROW : ITEM_RIGHT_ARROW);
        }
        break;
    default:
        break;
    }
}

void menu_font_ui::recompute_metrics(u32 width, u32 height, float aspect)
{
    menu::recompute_metrics(width, height, aspect);
    set_custom_space(0.0f, m_line_h + 3.0f * m_border_y);
}

void menu_font_ui::custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2)
{
    (void)top, (void)y1;
    if (ref_value(selectedref) != INFOS_SIZE)
        return;
    std::string const sample(lang_translate("Sample text - Lorem ipsum dolor sit amet, consectetur adipiscing elit."));
    float const line = ui().get_line_height(m_info_size);
    float width = x2 - x1 - 2.0f * m_border_x;
    if (!sample.empty())
    {
        text_layout layout(ui().get_font(), m_last_aspect * line, line, 1.0f, text_layout::text_justify::LEFT,
                           text_layout::word_wrapping::NEVER);
        layout.add_text(sample, text_layout::char_style{rgb_t::white(), rgb_t::black(), 1.0f});
        width = std::max(width, layout.actual_width());
    }
    ui_colors const &colors = ui().colors();
    ui().draw_outlined_box(container(), 0.5f - width / 2 - m_border_x, y2 + m_border_y, 0.5f + width / 2 + m_border_x,
                           y2 + bottom, rgb_t(0xef0a660a));
    ui().draw_text_full(container(), sample, 0.5f - width / 2, y2 + 2.0f * m_border_y, width,
                        zelk_ui_manager::text_justify::LEFT, zelk_ui_manager::word_wrapping::NEVER,
                        zelk_ui_manager::draw_mode::plain, colors.text_color(), colors.text_bg_color(), nullptr,
                        nullptr, line);
}

//-------------------------------------------------
//  UI colours
//-------------------------------------------------

menu_colors_ui::menu_colors_ui(zelk_ui_manager &ui, render_container &container) : menu(ui, container)
{
    set_title(lang_translate("UI Colors"));
    m_color_table[0] = {rgb_t(0), nullptr};
    for (std::size_t i = 1; i < m_color_table.size(); ++i)
        m_color_table[i] = {ui.options().rgb_value(COLOR_OPTIONS[i]), COLOR_OPTIONS[i]};
}

menu_colors_ui::~menu_colors_ui() = default;

void menu_colors_ui::restore_colors()
{
    ui_options const defaults;
    for (std::size_t i = 1; i < m_color_table.size(); ++i)
        m_color_table[i].color = rgb_t(u32(std::strtoul(defaults.value(m_color_table[i].option_name), nullptr, 16)));
}

void menu_colors_ui::menu_dismissed()
{
    for (std::size_t i = 1; i < m_color_table.size(); ++i)
        ui().options().set_value(m_color_table[i].option_name, util::string_format("%08x", u32(m_color_table[i].color)),
                                 OPTION_PRIORITY_CMDLINE);
    ui().refresh_colors();
}

void menu_colors_ui::populate()
{
    for (color_label const &row : COLOR_ROWS)
        item_append(std::string(lang_translate("color-option", row.label)), 0, item_ref(row.ref));
    item_append(menu_item_type::separator);
    item_append(std::string(lang_translate("Restore default colors")), 0, item_ref(MUI_RESTORE));
}

void menu_colors_ui::handle(event const *ev)
{
    if (!ev || !ev->item_ref || ev->key != IPT_UI_SELECT)
        return;
    std::uintptr_t const ref = ref_value(ev->item_ref);
    if (ref == MUI_RESTORE)
        restore_colors();
    else if (ref >= 1 && ref <= 16)
        stack_push(
            std::make_unique<menu_rgb_ui>(ui(), container(), &m_color_table[ref].color, std::string(ev->item->text())));
}

void menu_colors_ui::recompute_metrics(u32 width, u32 height, float aspect)
{
    menu::recompute_metrics(width, height, aspect);
    set_custom_space(0.0f, m_line_h + 3.0f * m_border_y);
}

void menu_colors_ui::custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2)
{
    (void)selectedref, (void)top;
    ui_colors const &colors = ui().colors();

    // What to press, below the list.
    std::string const hint = util::string_format(lang_translate("Double-click or press %1$s to change color"),
                                                 ui().get_general_input_setting(IPT_UI_SELECT, 0, SEQ_TYPE_STANDARD));
    draw_lines_below({hint}, x1, x2, y2, bottom, colors.background_color(), text_layout::word_wrapping::TRUNCATE);

    // The preview in the edited colours, right of the list.
    char const *const title = lang_translate("color-sample", "Menu Preview");
    char const *const samples[] = {lang_translate("color-sample", "Normal"), lang_translate("color-sample", "Subitem"),
                                   lang_translate("color-sample", "Selected"),
                                   lang_translate("color-sample", "Mouse Over"),
                                   lang_translate("color-sample", "Clone")};
    float width = ui().get_string_width(title, m_line_h);
    for (char const *sample : samples)
        width = std::max(width, ui().get_string_width(sample, m_line_h));
    width += 2.0f * m_border_x;
    float const left = x2 + 2.0f * m_border_x;
    float const right = left + width;
    auto const draw_line = [&](char const *text, float y, rgb_t fg, rgb_t bg)
    {
        ui().draw_text_full(container(), text, left + m_border_x, y, width - 2.0f * m_border_x,
                            zelk_ui_manager::text_justify::CENTER, zelk_ui_manager::word_wrapping::NEVER,
                            zelk_ui_manager::draw_mode::plain, fg, bg, nullptr, nullptr, m_line_h);
    };

    float const title_bottom = y1 + bottom - m_border_y;
    ui().draw_outlined_box(container(), left, y1, right, title_bottom, rgb_t(0xef0a660a));
    draw_line(title, y1 + m_border_y, colors.text_color(), colors.text_bg_color());

    auto const &table = m_color_table;
    float const box_top = y1 + bottom;
    ui().draw_outlined_box(container(), left, box_top, right, box_top + 5.0f * m_line_h + 2.0f * m_border_y,
                           table[1].color);
    struct sample_colors
    {
        rgb_t fg, bg;
        bool bar;
    };
    sample_colors const looks[] = {{table[15].color, table[14].color, false},
                                   {table[13].color, table[14].color, false},
                                   {table[11].color, table[10].color, true},
                                   {table[9].color, table[8].color, true},
                                   {table[3].color, table[14].color, false}};
    float y = box_top + m_border_y;
    for (std::size_t i = 0; i < std::size(samples); ++i)
    {
        if (looks[i].bar)
            highlight(left + m_border_x, y, right - m_border_x, y + m_line_h, looks[i].bg);
        draw_line(samples[i], y, looks[i].fg, looks[i].bg);
        y += m_line_h;
    }
}

//-------------------------------------------------
//  ARGB editor
//-------------------------------------------------

menu_rgb_ui::menu_rgb_ui(zelk_ui_manager &ui, render_container &container, rgb_t *color, std::string &&title)
    : menu(ui, container), m_color(color)
{
    set_proc_flags(PF_LRREPEAT);
    set_title(std::move(title));
}

menu_rgb_ui::~menu_rgb_ui() = default;

void menu_rgb_ui::populate()
{
    item_append(std::string(lang_translate("ARGB Settings")), ITEM_DISABLED | ITEM_HEADING, nullptr);
    char const *const names[] = {"Alpha", "Red", "Green", "Blue"};
    for (std::uintptr_t ref = RGB_ALPHA; ref <= RGB_BLUE; ++ref)
    {
        std::string text(lang_translate("color-channel", names[ref - RGB_ALPHA]));
        if (int(ref) == m_typing_ref)
            item_append(std::move(text), m_typed + "_", 0, item_ref(ref));
        else
        {
            u8 const value = channel_value(*m_color, ref);
            item_append(std::move(text), util::string_format("%3u", value), channel_arrows(value), item_ref(ref));
        }
    }
    item_append(menu_item_type::separator);
    item_append(std::string(lang_translate("Choose from palette")), 0, item_ref(PALETTE_CHOOSE));
    item_append(menu_item_type::separator);
}

void menu_rgb_ui::handle(event const *ev)
{
    if (!ev || !ev->item_ref)
        return;
    std::uintptr_t const ref = ref_value(ev->item_ref);
    bool const channel = ref >= RGB_ALPHA && ref <= RGB_BLUE;
    if (channel && (ev->key == IPT_UI_LEFT || ev->key == IPT_UI_RIGHT))
    {
        int const value = int(channel_value(*m_color, ref)) + (ev->key == IPT_UI_LEFT ? -1 : 1);
        if (value < 0 || value > 255)
            return;
        set_channel(*m_color, ref, u8(value));
        ev->item->set_subtext(util::string_format("%3u", value));
        ev->item->set_flags(channel_arrows(u8(value)));
    }
    else if (ref == PALETTE_CHOOSE && ev->key == IPT_UI_SELECT)
        stack_push(std::make_unique<menu_palette_sel>(ui(), container(), *m_color));
    else if (channel && (ev->key == IPT_UI_SELECT || ev->key == IPT_SPECIAL))
        inkey_special(*ev);
}

void menu_rgb_ui::inkey_special(event const &ev)
{
    std::uintptr_t const ref = ref_value(ev.item_ref);
    if (ev.key == IPT_UI_SELECT)
    {
        m_typing = !m_typing;
        if (m_typing)
        {
            set_proc_flags(PF_ONLY_CHAR);
            m_typing_ref = int(ref);
            ev.item->set_subtext("_");
            ev.item->set_flags(0);
        }
        else
        {
            set_proc_flags(PF_LRREPEAT);
            int const value = std::clamp(std::atoi(m_typed.c_str()), 0, 255);
            // The channel typed into, whatever row the confirming event names.
            std::uintptr_t const target = m_typing_ref ? std::uintptr_t(m_typing_ref) : ref;
            set_channel(*m_color, target, u8(value));
            m_typed.clear();
            m_typing_ref = 0;
            if (menu_item *const item = item_by_ref(m_items, target))
            {
                item->set_subtext(util::string_format("%3u", value));
                item->set_flags(channel_arrows(u8(value)));
            }
        }
        return;
    }
    if (!m_typing)
        return;
    char32_t const ch = ev.character;
    if (ch == 8 || ch == 127)
    {
        if (!m_typed.empty())
            m_typed.erase(std::size_t(utf8_previous_char(m_typed.c_str() + m_typed.size()) - m_typed.c_str()));
    }
    else if (ch >= 32 && uchar_is_digit(ch) && m_typed.size() < 3)
        m_typed += utf8_from_uchar(ch);
    if (menu_item *const item = item_by_ref(m_items, std::uintptr_t(m_typing_ref)))
        item->set_subtext(m_typed + "_");
}

void menu_rgb_ui::recompute_metrics(u32 width, u32 height, float aspect)
{
    menu::recompute_metrics(width, height, aspect);
    set_custom_space(0.0f, m_line_h + 3.0f * m_border_y);
}

void menu_rgb_ui::custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2)
{
    (void)selectedref, (void)top, (void)y1;
    char const *const label = lang_translate("Color preview:");
    float const label_w = ui().get_string_width(label, m_line_h) + 2.0f * m_border_x;
    float const total = std::max(label_w, x2 - x1);
    float const bx0 = 0.5f - total / 2, bx1 = 0.5f + total / 2;
    float const by0 = y2 + m_border_y, by1 = y2 + bottom;
    ui().draw_outlined_box(container(), bx0, by0, bx1, by1, rgb_t(0xff000000));
    ui().draw_text_full(container(), label, bx0 + m_border_x, by0 + m_border_y, label_w - m_border_x,
                        zelk_ui_manager::text_justify::CENTER, zelk_ui_manager::word_wrapping::NEVER,
                        zelk_ui_manager::draw_mode::plain, rgb_t(0xffffffff), rgb_t(0xff000000), nullptr, nullptr,
                        m_line_h);
    float const sx0 = bx0 + label_w + 3.0f * m_border_x, sx1 = bx1 - m_border_x;
    float const sy0 = by0 + m_border_y, sy1 = by1 - m_border_y;
    u32 const blend = BLENDMODE_ALPHA << PRIMFLAG_BLENDMODE_SHIFT;
    container().add_quad(sx0 + (sx1 - sx0) / 2, sy0, sx1, sy1, rgb_t(0xffffffff), nullptr, blend);
    container().add_quad(sx0, sy0, sx1, sy1, *m_color, nullptr, blend);
}

//-------------------------------------------------
//  Palette
//-------------------------------------------------

std::array<menu_palette_sel::preset, 10> const menu_palette_sel::s_palette = {{{"White", "FFFFFFFF"},
                                                                               {"Silver", "FFC0C0C0"},
                                                                               {"Gray", "FF808080"},
                                                                               {"Black", "FF000000"},
                                                                               {"Red", "FFFF0000"},
                                                                               {"Orange", "FFFFA500"},
                                                                               {"Yellow", "FFFFFF00"},
                                                                               {"Green", "FF00FF00"},
                                                                               {"Blue", "FF0000FF"},
                                                                               {"Violet", "FF8F00FF"}}};

menu_palette_sel::menu_palette_sel(zelk_ui_manager &ui, render_container &container, rgb_t &color)
    : menu(ui, container), m_color(color)
{
}

menu_palette_sel::~menu_palette_sel() = default;

void menu_palette_sel::populate()
{
    for (std::size_t i = 0; i < s_palette.size(); ++i)
        item_append(std::string(lang_translate("color-preset", s_palette[i].name)), std::string(s_palette[i].argb),
                    ITEM_COLOR_BOX, item_ref(i + 1));
    item_append(menu_item_type::separator);
}

void menu_palette_sel::handle(event const *ev)
{
    if (!ev || !ev->item_ref || ev->key != IPT_UI_SELECT)
        return;
    m_color = rgb_t(u32(std::strtoul(ev->item->subtext().c_str(), nullptr, 16)));
    if (menu *const editor = parent())
        editor->reset(reset_options::keep_ref);
    stack_pop();
}

} // namespace ui
