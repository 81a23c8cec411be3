/*
 * Offers systems found in the ROM folders as a short list narrowed by typing, and starts the
 * chosen one once its media pass an audit. The constructor scans the folders into an enumerator;
 * populate() then matches the search text against it and turns the resulting indexes into menu
 * items. Input goes through handle(), which edits the search and resets the menu so that
 * populate() runs again. Item references carry meaning between these steps: null leaves the menu,
 * a small marker opens the options, and larger values are driver pointers. custom_render() draws
 * the boxes around the list, with the highlighted system's status cached between draws.
 */
#include "simpleselgame.h"

#include "machinfo.h"
#include "optsmenu.h"
#include "selmenu.h"
#include "uiopts.h"
#include "utils.h"

#include "frontend/audit.h"
#include "emu/drivenum.h"
#include "emu/emuinfo.h"
#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/uiinput.h"
#include "frontend/zelkmgr.h"

#include "lib/util/language.h"
#include "lib/util/strformat.h"
#include "lib/util/unicode.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace ui
{

using util::lang_translate;

namespace
{

// This marker must stay below every real driver address, since bottom_lines() takes references
// greater than it for driver pointers.
void *const CONFIGURE_OPTIONS = item_ref(1);

// After "src/zelk/", else after "src\zelk\"; names of eight characters or fewer stay whole.
std::string_view short_source(std::string_view source)
{
    // Both markers are nine characters long, so a name this short cannot contain one.
    if (source.size() <= 8)
        return source;
    // The marker may stand anywhere in the path: "../src/zelk/abc/def.cpp" gives "abc/def.cpp".
    // The result is a view into the caller's text, which must outlive it.
    for (std::string_view marker : {std::string_view("src/zelk/"), std::string_view("src\\zelk\\")})
    {
        std::size_t const found = source.find(marker);
        if (found != std::string_view::npos)
            return source.substr(found + marker.size());
    }
    return source;
}

} // namespace

simple_menu_select_game::simple_menu_select_game(zelk_ui_manager &mui, render_container &container,
                                                 char const *gamename)
    : menu(mui, container), m_cached_color(mui.options().rgb_value(ui_options::OPTION_UI_BG_COLOR))
{
    set_proc_flags(PF_IGNOREPAUSE);
    set_back_item(false);
    // A negative slot means no match. populate() skips such slots, and a negative first slot makes
    // it run a search.
    m_matchlist.fill(-1);
    build_driver_list();
    if (gamename)
        m_search = gamename;
    m_matchlist[0] = -1;
}

// Defined here because the header only forward-declares driver_enumerator, and the unique_ptr
// needs the complete type to delete it.
simple_menu_select_game::~simple_menu_select_game() = default;

void simple_menu_select_game::force_game_select(zelk_ui_manager &mui, render_container &container)
{
    char const *const name = mui.machine().options().system_name();
    global_state &state = get_global_state(mui);
    state.stack_reset();
    auto chooser = std::make_unique<simple_menu_select_game>(mui, container, name);
    // The flag makes populate() offer "Configure Options" and "Exit" instead of the return item.
    // It has to be set before the chooser is moved onto the stack.
    chooser->set_special_main_menu(true);
    state.stack_push(std::move(chooser));
    mui.show_menu();
    mui.machine().pause();
}

// Starts from an empty selection and includes each system whose name matches an entry in the ROM
// path, then lists the included drivers. The same enumerator later limits the search to these
// systems.
void simple_menu_select_game::build_driver_list()
{
    m_drivlist = std::make_unique<driver_enumerator>(machine().options());
    m_drivlist->exclude_all();
    file_enumerator folders(machine().options().value(emu_options::OPTION_ROMPATH));
    while (osd::directory::entry const *const entry = folders.next())
    {
        int const found = find_system_by_file_name(entry->name);
        // A negative index means the entry names no known system. Two entries for the same system,
        // such as a folder and an archive, count once.
        if (found >= 0 && !m_drivlist->included(std::size_t(found)))
            m_drivlist->include(std::size_t(found));
    }
    m_driverlist.clear();
    m_drivlist->reset();
    while (m_drivlist->next())
        m_driverlist.push_back(&m_drivlist->driver());
    // The closing null is part of the list's contract: populate() subtracts one from the size to
    // get the number of systems.
    m_driverlist.push_back(nullptr);
}

void simple_menu_select_game::recompute_metrics(u32 width, u32 height, float aspect)
{
    menu::recompute_metrics(width, height, aspect);
    // Each area is its text lines plus three borders: one between box and list, and one inside the
    // box above and below the text. custom_render() relies on the same split.
    set_custom_space(m_line_h + 3.0f * m_border_y, 4.0f * m_line_h + 3.0f * m_border_y);
}

void simple_menu_select_game::populate()
{
    std::size_t const found = m_driverlist.size() - 1;
    // With 40 systems found 15 are shown; with 6 found only the first 6 match slots are used.
    std::size_t const visible = std::min(found, MAX_VISIBLE_SYSTEMS);
    m_no_systems = found == 0;
    if (!m_no_systems)
    {
        // With an empty search the earlier picks are kept, so a plain rebuild does not change the
        // list. A new pick then needs an unfilled first slot or the m_rerandomize flag.
        if (!m_search.empty() || m_matchlist[0] == -1 || m_rerandomize)
            m_drivlist->find_approximate_matches(m_search, visible, m_matchlist.data());
        m_rerandomize = false;
        for (std::size_t i = 0; i < visible; ++i)
        {
            if (m_matchlist[i] < 0)
                continue;
            game_driver const &driver = driver_list::driver(std::size_t(m_matchlist[i]));
            int const parent = driver_list::find(driver.parent);
            // A system whose parent is a BIOS root is not treated as a clone, so it keeps its
            // normal colours.
            bool const clone =
                parent >= 0 && !(driver_list::driver(std::size_t(parent)).flags & machine_flags::IS_BIOS_ROOT);
            item_append(driver.type.fullname(), driver.name, clone ? ITEM_INVERT : 0,
                        const_cast<game_driver *>(&driver));
        }
        item_append(menu_item_type::separator, 0);
    }
    if (global().stack_has_special_main_menu())
    {
        item_append(std::string(lang_translate("Configure Options")), 0, CONFIGURE_OPTIONS);
        item_append(std::string(lang_translate("Exit")), 0, nullptr);
    }
    else
    {
        item_append(std::string(lang_translate("Return to Previous Menu")), 0, nullptr);
    }
}

void simple_menu_select_game::handle(event const *ev)
{
    if (m_error && ev)
    {
        // The key that takes the box away does nothing else.
        m_error = false;
        machine().ui_input().reset();
    }
    else if (ev)
    {
        switch (ev->key)
        {
        case IPT_UI_SELECT:
            inkey_select(*ev);
            break;
        case IPT_UI_CANCEL:
            inkey_cancel();
            break;
        case IPT_UI_PASTE:
        {
            // The inner minimum keeps the unsigned subtraction from wrapping, as the name given to
            // the constructor is not cut to the limit: 250 bytes leave room for 5, and 300 leave
            // 0.
            std::size_t const room = MAX_SEARCH_BYTES - std::min(m_search.size(), MAX_SEARCH_BYTES);
            if (paste_text(m_search, room, [](char32_t ch) { return uchar_is_printable(ch); }))
                reset(reset_options::first_item);
            break;
        }
        case IPT_SPECIAL:
            inkey_special(*ev);
            break;
        default:
            break;
        }
    }
    // Runs after the event is handled and also when there is none, so the box appears in the same
    // call as the failed audit and stays until a key arrives.
    if (m_error)
        ui().draw_text_box(container(),
                           lang_translate("The selected game is missing one or more required ROM or CHD images. Please "
                                          "select a different game.\n\nPress any key to continue."),
                           text_layout::text_justify::CENTER, 0.5f, 0.5f, rgb_t(0xefb20000));
}

void simple_menu_select_game::inkey_select(event const &ev)
{
    // The marker and null must be ruled out before the cast below, because neither points to a
    // driver.
    if (ev.item_ref == CONFIGURE_OPTIONS)
    {
        // The callback keeps a plain pointer to this menu, so it must not be called after the menu
        // is gone.
        stack_push(std::make_unique<menu_simple_game_options>(ui(), container(),
                                                              [this] { reset(reset_options::first_item); }));
        return;
    }
    if (!ev.item_ref)
    {
        pop_and_maybe_exit();
        return;
    }
    game_driver const &driver = *static_cast<game_driver const *>(ev.item_ref);
    driver_enumerator enumerator(machine().options(), driver);
    // Steps the enumerator onto its single system, which the auditor then examines.
    enumerator.next();
    media_auditor auditor(enumerator);
    // The comparison depends on the order of the summary values: those after SUMMARY_BEST_DUMP
    // refuse the launch.
    if (auditor.audit_media("R") > media_auditor::SUMMARY_BEST_DUMP)
    {
        // Keeping the reference leaves the highlight on the refused system while the message is
        // shown.
        reset(reset_options::keep_ref);
        m_error = true;
        return;
    }
    // The next driver is named before the hard reset is requested, so that the reset starts the
    // chosen system.
    if (zelk_machine_manager *const manager = zelk_machine_manager::instance())
        manager->schedule_new_driver(driver);
    machine().schedule_hard_reset();
    global().stack_reset();
}

void simple_menu_select_game::inkey_cancel()
{
    if (m_search.empty())
        return;
    m_search.clear();
    // The match slots still hold results for the old text, and an empty search alone would not
    // replace them.
    m_rerandomize = true;
    reset(reset_options::first_item);
}

void simple_menu_select_game::inkey_special(event const &ev)
{
    std::size_t const before = m_search.size();
    if (!edit_search_text(m_search, ev.character, MAX_SEARCH_BYTES))
        return;
    // Deleting may empty the text. Going from "a" to nothing would otherwise leave the matches for
    // "a" on screen.
    if (m_search.size() < before)
        m_rerandomize = true;
    reset(reset_options::first_item);
}

std::string simple_menu_select_game::top_line() const
{
    if (!m_search.empty())
        return util::string_format(lang_translate("Type name or select: %1$s_"), m_search);
    return lang_translate("Type name or select: (random)");
}

void simple_menu_select_game::bottom_lines(std::string (&lines)[4], rgb_t &color)
{
    menu_item const *const item = selected_item();
    void *const ref = item ? item->ref() : nullptr;
    if (std::uintptr_t(ref) > std::uintptr_t(CONFIGURE_OPTIONS))
    {
        game_driver const &driver = *static_cast<game_driver const *>(ref);
        // Building a machine configuration is costly and this runs on every draw, so it happens
        // only when the highlight reaches a different driver.
        if (&driver != m_cached_driver)
        {
            emu_options clean;
            machine_config const config(driver, clean);
            machine_static_info const info(ui().options(), config);
            m_cached_driver = &driver;
            m_cached_flags = info.machine_flags();
            m_cached_unemulated = info.unemulated_features();
            m_cached_imperfect = info.imperfect_features();
            m_cached_color = info.status_color();
        }
        lines[0] = util::string_format(lang_translate("%1$-.100s"), driver.type.fullname());
        lines[1] = util::string_format(lang_translate("%1$s, %2$-.100s"), driver.year, driver.manufacturer);
        lines[2] = util::string_format(lang_translate("Driver: %1$s"), short_source(driver.type.source()));
        // The order sets the precedence: a system that is not working says so even if its
        // protection is also unemulated.
        if (m_cached_flags & machine_flags::NOT_WORKING)
            lines[3] = lang_translate("Overall: NOT WORKING");
        else if ((m_cached_unemulated | m_cached_imperfect) & device_feature::PROTECTION)
            lines[3] = lang_translate("Overall: Unemulated Protection");
        else
            lines[3] = lang_translate("Overall: Working");
        color = m_cached_color;
        return;
    }
    lines[0] = util::string_format("%s %s", emulator_info::get_appname(), emulator_info::get_build_version());
    std::string_view copyright = emulator_info::get_copyright();
    for (int i = 1; i < 4; ++i)
    {
        std::size_t const end = copyright.find('\n');
        lines[i] = std::string(copyright.substr(0, end));
        copyright = (end == std::string_view::npos) ? std::string_view() : copyright.substr(end + 1);
    }
    color = ui().colors().background_color();
}

void simple_menu_select_game::draw_box(std::string const *lines, std::size_t count, float x1, float x2, float ya,
                                       float yb, float texty, rgb_t color)
{
    float const inner = x2 - x1 - 2.0f * m_border_x;
    float const widest = widest_line(lines, count, inner);
    // The top line widens its box; the bottom lines shrink to the list's width.
    float width = widest;
    float size = m_line_h;
    if (count > 1 && widest > inner)
    {
        size = m_line_h * inner / widest;
        width = inner;
    }
    ui_colors const &colors = ui().colors();
    ui().draw_outlined_box(container(), 0.5f - width * 0.5f - m_border_x, ya, 0.5f + width * 0.5f + m_border_x, yb,
                           color);
    for (std::size_t i = 0; i < count; ++i)
        ui().draw_text_full(container(), lines[i], 0.5f - width * 0.5f, texty + float(i) * size, width,
                            zelk_ui_manager::text_justify::CENTER, zelk_ui_manager::word_wrapping::TRUNCATE,
                            zelk_ui_manager::draw_mode::plain, colors.text_color(), colors.text_bg_color(), nullptr,
                            nullptr, size);
}

void simple_menu_select_game::custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2,
                                            float y2)
{
    (void)selectedref;
    // With no systems the message replaces both boxes, centred vertically in the space the bottom
    // box would fill.
    if (m_no_systems)
    {
        std::string const text = util::string_format(
            lang_translate("No system ROMs found. Please check the rompath setting specified in the %1$s.ini file.\n\n"
                           "If this is your first time using %2$s, please see the %2$s.pdf file in the docs folder for "
                           "information on setting up and using %2$s."),
            emulator_info::get_configname(), emulator_info::get_appname());
        ui().draw_text_box(container(), text, text_layout::text_justify::CENTER, 0.5f,
                           (y2 + m_border_y) + (bottom - m_border_y) * 0.5f, rgb_t(0xefb20000));
        return;
    }
    std::string const head = top_line();
    draw_box(&head, 1, x1, x2, y1 - top, y1 - m_border_y, y1 - top + m_border_y, ui().colors().background_color());
    std::string lines[4];
    rgb_t color;
    bottom_lines(lines, color);
    draw_box(lines, 4, x1, x2, y2 + m_border_y, y2 + bottom, y2 + 2.0f * m_border_y, color);
}

} // namespace ui
