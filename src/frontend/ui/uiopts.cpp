/*
 * Declares the UI's options with their defaults in one table and turns the colour options among
 * them into numeric colours. The constructor registers the table, which is what lets rgb_value
 * find a colour by its option name. ui_colors::refresh then asks rgb_value for one colour after
 * another and keeps the results as plain values. It therefore needs a constructed ui_options, and
 * has to run again after a colour option changes for the kept colours to follow.
 */
#include "uiopts.h"

#include <cstdlib>
#include <string>

namespace
{

using ot = core_options::option_type;

// A row holds a name, a default in text form, a type and a description; HEADER rows carry just a
// title, and the nameless INVALID row closes the table. A semicolon in a name adds a second
// spelling (unthrottle_mute, utm), while in a MULTIPATH default it separates folders. Parentheses
// after a name give a range, such as 25 to 40 for font_rows. Colour defaults must be written with
// eight hex digits, alpha first: rgb_value parses a default without checking its length, so ffffff
// would become 00ffffff, with alpha 0.
options_entry const s_option_entries[] = {
    {nullptr, nullptr, ot::HEADER, "UI SEARCH PATH OPTIONS"},
    {"historypath", "history;dats;.", ot::MULTIPATH, "path to system/software info files"},
    {"categorypath", "folders", ot::MULTIPATH, "path to category ini files"},
    {"cabinets_directory", "cabinets;cabdevs", ot::MULTIPATH, "path to cabinets / devices image"},
    {"cpanels_directory", "cpanel", ot::MULTIPATH, "path to control panel image"},
    {"pcbs_directory", "pcb", ot::MULTIPATH, "path to pcbs image"},
    {"flyers_directory", "flyers", ot::MULTIPATH, "path to flyers image"},
    {"titles_directory", "titles", ot::MULTIPATH, "path to titles image"},
    {"ends_directory", "ends", ot::MULTIPATH, "path to ends image"},
    {"marquees_directory", "marquees", ot::MULTIPATH, "path to marquees image"},
    {"artwork_preview_directory", "artwork preview;artpreview", ot::MULTIPATH, "path to artwork preview image"},
    {"bosses_directory", "bosses", ot::MULTIPATH, "path to bosses image"},
    {"logos_directory", "logo", ot::MULTIPATH, "path to logos image"},
    {"scores_directory", "scores", ot::MULTIPATH, "path to scores image"},
    {"versus_directory", "versus", ot::MULTIPATH, "path to versus image"},
    {"gameover_directory", "gameover", ot::MULTIPATH, "path to gameover image"},
    {"howto_directory", "howto", ot::MULTIPATH, "path to howto image"},
    {"select_directory", "select", ot::MULTIPATH, "path to select image"},
    {"icons_directory", "icons", ot::MULTIPATH, "path to ICOns image"},
    {"covers_directory", "covers", ot::MULTIPATH, "path to software cover image"},
    {"ui_path", "ui", ot::MULTIPATH, "path to UI files"},

    {nullptr, nullptr, ot::HEADER, "UI MISC OPTIONS"},
    {"system_names", "", ot::MULTIPATH, "translated system names file"},
    {"skip_warnings", "0", ot::BOOLEAN, "display fewer repeated warnings about imperfect emulation"},
    {"unthrottle_mute;utm", "0", ot::BOOLEAN, "mute audio when running unthrottled"},

    {nullptr, nullptr, ot::HEADER, "UI OPTIONS"},
    {"infos_text_size(0.20-1.00)", "0.75", ot::FLOAT, "UI right panel infos text size (0.20 - 1.00)"},
    {"font_rows(25-40)", "30", ot::INTEGER, "UI font lines per screen (25 - 40)"},
    {"ui_border_color", "ffffffff", ot::STRING, "UI border color (ARGB)"},
    {"ui_bg_color", "ef101030", ot::STRING, "UI background color (ARGB)"},
    {"ui_clone_color", "ff808080", ot::STRING, "UI clone color (ARGB)"},
    {"ui_dipsw_color", "ffffff00", ot::STRING, "UI dipswitch color (ARGB)"},
    {"ui_gfxviewer_color", "ef101030", ot::STRING, "UI gfx viewer color (ARGB)"},
    {"ui_mousedown_bg_color", "b0606000", ot::STRING, "UI mouse down bg color (ARGB)"},
    {"ui_mousedown_color", "ffffff80", ot::STRING, "UI mouse down color (ARGB)"},
    {"ui_mouseover_bg_color", "70404000", ot::STRING, "UI mouse over bg color (ARGB)"},
    {"ui_mouseover_color", "ffffff80", ot::STRING, "UI mouse over color (ARGB)"},
    {"ui_selected_bg_color", "ef808000", ot::STRING, "UI selected bg color (ARGB)"},
    {"ui_selected_color", "ffffff00", ot::STRING, "UI selected color (ARGB)"},
    {"ui_slider_color", "ffffffff", ot::STRING, "UI slider color (ARGB)"},
    {"ui_subitem_color", "ffffffff", ot::STRING, "UI subitem color (ARGB)"},
    {"ui_text_bg_color", "ef000000", ot::STRING, "UI text bg color (ARGB)"},
    {"ui_text_color", "ffffffff", ot::STRING, "UI text color (ARGB)"},
    {"ui_unavail_color", "ff404040", ot::STRING, "UI unavailable color (ARGB)"},

    {nullptr, nullptr, ot::HEADER, "SYSTEM/SOFTWARE SELECTION MENU OPTIONS"},
    // The description has no closing parenthesis; files and users compare it as it is.
    {"hide_main_panel(0-3)", "0", ot::INTEGER,
     "UI hide left/right panel in main view (0 = Show all, 1 = hide left, 2 = hide right, 3 = hide both"},
    {"use_background", "1", ot::BOOLEAN, "enable background image in main view"},
    {"skip_biosmenu", "0", ot::BOOLEAN, "skip bios submenu, start with configured or default"},
    {"skip_partsmenu", "0", ot::BOOLEAN, "skip parts submenu, start with first part"},
    {"remember_last", "1", ot::BOOLEAN, "initially select last used system in main menu"},
    {"last_used_machine", "", ot::STRING, "last selected system"},
    {"last_used_filter", "", ot::STRING, "last used system filter"},
    {"system_right_panel", "image", ot::STRING, "selected system right panel tab"},
    {"software_right_panel", "image", ot::STRING, "selected software right panel tab"},
    {"system_right_image", "snap", ot::STRING, "selected system right panel image"},
    {"software_right_image", "snap", ot::STRING, "selected software right panel image"},
    {"enlarge_snaps", "1", ot::BOOLEAN, "enlarge images in right panel (keeping aspect ratio)"},
    {"forced4x3", "1", ot::BOOLEAN, "force 4:3 aspect ratio for snapshots in the software menu"},
    {"info_audit_enabled", "0", ot::BOOLEAN, "automatically audit media for the general info panel"},
    {"hide_romless", "1", ot::BOOLEAN, "hide systems that don't require ROMs in the available system filter"},
    {nullptr, nullptr, ot::INVALID, nullptr}};

} // namespace

ui_options::ui_options()
{
    // Has to happen before any lookup: a colour name that is not registered makes rgb_value throw.
    add_entries(s_option_entries);
}

// Reads a colour option as a 32-bit ARGB number, falling back to the option's default when the
// current value is unset or is not eight characters long. With ui_bg_color at "ef101030" the
// result is alpha 0xef, red 0x10, green 0x10 and blue 0x30; with "fff" the length test fails and
// the default is parsed instead. An unknown name throws rather than yielding some colour, so a
// misspelt option shows up at once.
rgb_t ui_options::rgb_value(std::string_view name) const
{
    entry::shared_const_ptr const found = get_entry(name);
    if (!found)
        throw options_error_exception("Attempted to set unknown option %s\n", name);
    // May be null, hence the test before its length is taken.
    char const *const current = found->value();
    std::string const text = (current && std::string_view(current).size() == 8) ? current : found->default_value();
    // Eight hex digits reach at most ffffffff, which fits an unsigned long even where that type
    // has 32 bits.
    return rgb_t(u32(std::strtoul(text.c_str(), nullptr, 16)));
}

// Copies the colours out of the options. The names used here have to stay in step with the table,
// since a name it lacks throws and leaves the members after it unassigned.
void ui_colors::refresh(ui_options const &options)
{
    m_border_color = options.rgb_value("ui_border_color");
    m_background_color = options.rgb_value(ui_options::OPTION_UI_BG_COLOR);
    // Separate from the menu background although both default to ef101030, so either can be
    // changed alone.
    m_gfxviewer_bg_color = options.rgb_value("ui_gfxviewer_color");
    m_unavailable_color = options.rgb_value("ui_unavail_color");
    m_text_color = options.rgb_value(ui_options::OPTION_UI_TEXT_COLOR);
    m_text_bg_color = options.rgb_value(ui_options::OPTION_UI_TEXT_BG_COLOR);
    m_subitem_color = options.rgb_value("ui_subitem_color");
    m_clone_color = options.rgb_value("ui_clone_color");
    m_selected_color = options.rgb_value("ui_selected_color");
    m_selected_bg_color = options.rgb_value("ui_selected_bg_color");
    // By default the hover and pressed text colours are both ffffff80, so the backgrounds tell the
    // two states apart: 70404000 has alpha 112 of 255, b0606000 has 176.
    m_mouseover_color = options.rgb_value(ui_options::OPTION_UI_MOUSEOVER_COLOR);
    m_mouseover_bg_color = options.rgb_value("ui_mouseover_bg_color");
    m_mousedown_color = options.rgb_value("ui_mousedown_color");
    m_mousedown_bg_color = options.rgb_value("ui_mousedown_bg_color");
    m_dipsw_color = options.rgb_value("ui_dipsw_color");
    m_slider_color = options.rgb_value("ui_slider_color");
}
