/*
 * Runs the system browser: it marks which systems are available, builds the list from the current
 * filter and search text or from the favourites, and acts on the entry picked. The system data
 * lives in the shared system_list, and wait_available is called for the part about to be read. A
 * row's reference is the address of a ui_software_info while m_showing_favorites is set and of a
 * ui_system_info otherwise, so that flag decides how it is cast; small numbers mark the settings
 * rows. Picking an entry leads through the audit, and BIOS or part menus where needed, to
 * launch_system. Leaving stores the selection and filter as options.
 */
#include "selgame.h"
#include "auditmenu.h"
#include "selsoft.h"
#include "miscmenus.h"
#include "confmachine.h"
#include "optsmenu.h"

#include "inifile.h"
#include "uiglobals.h"
#include "frontend/zelkmgr.h"
#include "uiopts.h"
#include "utils.h"

#include "emu/drivenum.h"
#include "emu/emuinfo.h"
#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/gamedrv.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/romentry.h"
#include "emu/softlist_dev.h"
#include "emu/mconfig.h"
#include "emu/uiinput.h"
#include "emu/ioport.h"
#include "lib/util/language.h"
#include "lib/util/corefile.h"

#include "lib/util/corestr.h"
#include "lib/util/hash.h"
#include "lib/util/strformat.h"
#include "lib/util/unicode.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_set>
#include <cstdint>

namespace ui
{

using util::lang_translate;

namespace
{

// Begins the second line of the saved availability file. The build version follows it there, so a
// list saved by another build is turned down.
constexpr char UI_VERSION_TAG[] = "# UI INFO ";

// A ROM file the system cannot run without and whose dump is known.
bool required_dumped_file(tiny_rom_entry const &rom)
{
    // A "!" anywhere in the hash text rules a file out, while a file with no hash text at all
    // still counts as required.
    return rom.kind() == ROMENTRYTYPE_ROM && !(rom.get_flags() & ROM_OPTIONAL) &&
           !(rom.hashdata_ && std::strchr(rom.hashdata_, '!'));
}

// Whether every required, dumped ROM file from this entry on is one of the parent's too.
bool all_from_parent(tiny_rom_entry const *rom, tiny_rom_entry const *parent)
{
    // The first file without a match settles the answer, and a list with no required files left
    // gives true. The parent may be null, which gives false as soon as a required file turns up;
    // rom must not be null.
    for (; rom->kind() != ROMENTRYTYPE_END; ++rom)
    {
        if (!required_dumped_file(*rom))
            continue;
        util::hash_collection hashes;
        hashes.from_internal_string(rom->hashdata_ ? rom->hashdata_ : "");
        bool found = false;
        for (tiny_rom_entry const *p = parent; p && p->kind() != ROMENTRYTYPE_END && !found; ++p)
        {
            // Comparing lengths first means hashes are parsed only for files of equal size. Names
            // play no part, so a file the clone calls by another name still matches.
            if (!required_dumped_file(*p) || p->get_length() != rom->get_length())
                continue;
            util::hash_collection theirs;
            theirs.from_internal_string(p->hashdata_ ? p->hashdata_ : "");
            found = (theirs == hashes);
        }
        if (!found)
            return false;
    }
    return true;
}

} // namespace

menu_select_game::menu_select_game(zelk_ui_manager &mui, render_container &container)
    : menu_select_launch(mui, container, false), m_system_list(system_list::instance()), m_icon_cache(128)
{
    // Has to come first: the steps below mark availability and set filters in this shared list.
    m_system_list.cache_data(mui.options());
    check_for_icons(nullptr);
    // The saved list spares a scan of the ROM folders; the scan runs only when that list cannot be
    // used.
    if (!load_available_machines())
        build_available_list();
    ui_globals::curdats_view = 0;
    ui_globals::curdats_total = 1;
    reselect_last::set_driver(ui().options().value("last_used_machine"));
    restore_last_filter();
    load_custom_filters();
    // With "remember_last" at 0 the system name set above is dropped again, so populate has
    // nothing to reselect, while the restored filter stays.
    if (!ui().options().int_value("remember_last"))
        reselect_last::reset();
    machine().options().set_value(emu_options::OPTION_SNAPNAME, "%g/%i", OPTION_PRIORITY_CMDLINE);
}

// Returns false, with no availability changed, when the file cannot be opened or belongs to
// another build. On success the flag of every listed system is written, to false as well as to
// true.
bool menu_select_game::load_available_machines()
{
    emu_file file(ui().options().value(ui_options::OPTION_UI_PATH), OPEN_FLAG_READ);
    if (file.open(std::string(emulator_info::get_configname()) + "_avail.ini"))
        return false;

    // The last byte is never read into, so a line that fills the rest still ends in a NUL.
    char line[256] = {};
    int const room = int(sizeof(line)) - 1;
    std::string const expected = std::string(UI_VERSION_TAG) + emulator_info::get_bare_build_version();
    // The first line is read and passed over by the second read; only the second line is compared.
    if (!file.gets(line, room) || !file.gets(line, room) || expected != chartrimcarriage(line))
        return false;

    std::unordered_set<std::string> names;
    while (file.gets(line, room))
    {
        std::string_view const name = strtrimspace(line);
        if (name.empty() || name.front() == '#')
            continue;
        // The first section heading ends the list, so names in later sections do not count.
        if (name.front() == '[')
            break;
        names.emplace(name);
    }
    file.close();

    m_system_list.wait_available(system_list::AVAIL_SORTED);
    // Erasing gives 1 for a name in the set and 0 for any other, so a system the file does not
    // mention becomes unavailable.
    for (ui_system_info &info : m_system_list.sorted_list())
        info.available = names.erase(info.driver->name) != 0;
    return true;
}

// Marks systems by driver index in three steps: those with a matching entry in the ROM folders,
// then those that need no files of their own, and last a copy of the marks into the shared list.
void menu_select_game::build_available_list()
{
    std::size_t const total = driver_list::total();
    std::vector<bool> present(total, false);

    file_enumerator folders(machine().options().value(emu_options::OPTION_ROMPATH));
    while (osd::directory::entry const *const entry = folders.next())
    {
        // Only the name of the folder entry is used, not its contents, so a system with an
        // incomplete set still counts as available; the audit before launching is what checks the
        // files.
        int const found = find_system_by_file_name(entry->name);
        if (found >= 0)
            present[std::size_t(found)] = true;
    }

    // A nonzero setting skips this pass, leaving only systems with an entry of their own in the
    // ROM folders.
    if (!std::atoi(ui().options().value("hide_romless")))
    {
        for (std::size_t i = 0; i < total; ++i)
        {
            game_driver const &driver = driver_list::driver(i);
            if (present[i] || !std::strcmp(driver.name, "___empty"))
                continue;
            tiny_rom_entry const *rom = driver.rom;
            // Stops at the first file that has to exist. Reaching the end, or having no ROM table,
            // means the system needs no files and is available.
            while (rom && rom->kind() != ROMENTRYTYPE_END && !required_dumped_file(*rom))
                ++rom;
            if (!rom || rom->kind() == ROMENTRYTYPE_END)
            {
                present[i] = true;
                continue;
            }
            int const parent = driver_list::find(driver.parent);
            if (parent < 0 || !present[std::size_t(parent)])
                continue;
            tiny_rom_entry const *const parent_rom = driver_list::driver(std::size_t(parent)).rom;
            // Sharing the parent's very table settles it without comparing hashes. Otherwise the
            // check starts at the first required file found above, since the entries before it do
            // not matter.
            if (parent_rom == driver.rom || all_from_parent(rom, parent_rom))
                present[i] = true;
        }
    }

    m_system_list.wait_available(system_list::AVAIL_SORTED);
    // The marks are in driver list order and this list is sorted, so each record's own index has
    // to be used, not its position here.
    for (ui_system_info &info : m_system_list.sorted_list())
        info.available = present[std::size_t(info.index)];
}

// A file that does not open, or that yields no filter, leaves the filter data as it was.
void menu_select_game::load_custom_filters()
{
    emu_file file(ui().options().value(ui_options::OPTION_UI_PATH), OPEN_FLAG_READ);
    if (file.open(util::string_format("custom_%s_filter.ini", emulator_info::get_configname())))
        return;
    m_system_list.wait_available(system_list::AVAIL_FILTER_DATA);
    machine_filter_data &data = m_system_list.filter_data();
    machine_filter::ptr filter = machine_filter::create(file, data, 0);
    if (filter)
        data.set_filter(std::move(filter));
}

void menu_select_game::populate_search()
{
    // Filled once and reused by later searches. The 1.0 is only a placeholder, as rank overwrites
    // each score.
    if (m_search_list.empty())
    {
        m_system_list.wait_available(system_list::AVAIL_SORTED);
        system_list::system_reference_vector const &sorted = m_system_list.sorted_list();
        m_search_list.reserve(sorted.size());
        for (ui_system_info const &info : sorted)
            m_search_list.emplace_back(1.0, std::cref(info));
    }

    // At most the first MAX_SEARCH_BYTES bytes, never a character cut in two.
    std::size_t length = std::min(m_search.size(), MAX_SEARCH_BYTES);
    // A byte of the form 10xxxxxx continues a character. If the first byte left out is one, the
    // cut falls inside a character and moves back to its start: for a two-byte character
    // straddling the limit, the length drops by one and the whole character is left out.
    while (length < m_search.size() && length && (static_cast<unsigned char>(m_search[length]) & 0xc0) == 0x80)
        --length;
    std::u32string const key = search_key(std::string_view(m_search).substr(0, length));

    // Fields that are not ready yet are left out rather than waited for, so typing is not held up.
    // This loop only adds bits, so a later search also covers what has become ready since.
    for (unsigned bit : {system_list::AVAIL_SEARCH_SHORTNAME, system_list::AVAIL_SEARCH_DESCRIPTION,
                         system_list::AVAIL_SEARCH_MANUF_DESCRIPTION, system_list::AVAIL_SEARCH_DEFAULT_DESCRIPTION,
                         system_list::AVAIL_SEARCH_MANUF_DEFAULT_DESCRIPTION})
        if (m_system_list.is_available(bit))
            m_searched_fields |= bit;

    rank(m_search_list, key, m_searched_fields);
}

// Gives each entry the smallest distance between the key and the texts the field bits allow, then
// sorts the nearest to the front. An entry at 0.6 by short name and 0.2 by description scores 0.2.
void menu_select_game::rank(std::vector<search_entry> &list, std::u32string_view key, unsigned fields)
{
    for (search_entry &entry : list)
    {
        ui_system_info const &info = entry.second.get();
        double score = 1.0;
        // Returns true at 0.0, an exact match, which lets the callers skip the remaining texts
        // since none can score lower.
        auto const take = [&score, key](std::u32string const &text)
        {
            score = std::min(score, util::edit_distance(key, text));
            return score == 0.0;
        };
        // Wrapped in a lambda called on the spot, so that a return ends the comparisons for this
        // entry only and its score is still stored below.
        [&]
        {
            if (fields & system_list::AVAIL_SEARCH_SHORTNAME)
            {
                score = util::edit_distance(key, info.search_shortname);
                if (score == 0.0)
                    return;
            }
            if (!info.search_description_reading.empty() &&
                (take(info.search_description_reading) || take(info.search_manufacturer_reading)))
                return;
            if ((fields & system_list::AVAIL_SEARCH_DESCRIPTION) && take(info.search_description))
                return;
            if ((fields & system_list::AVAIL_SEARCH_MANUF_DESCRIPTION) && take(info.search_manufacturer_description))
                return;
            // An empty default description skips its manufacturer form too, even when that field's
            // bit is set.
            if ((fields & system_list::AVAIL_SEARCH_DEFAULT_DESCRIPTION) && !info.search_default_description.empty())
            {
                if (take(info.search_default_description))
                    return;
                if (fields & system_list::AVAIL_SEARCH_MANUF_DEFAULT_DESCRIPTION)
                    take(info.search_manufacturer_default_description);
            }
        }();
        entry.first = score;
    }
    // The sort is stable, so entries with equal scores keep the order they had before it: the
    // sorted list's order on the first search, the previous result's on later ones.
    std::stable_sort(list.begin(), list.end(),
                     [](search_entry const &a, search_entry const &b) { return a.first < b.first; });
}

} // namespace ui

namespace ui
{

namespace
{

// The references of the settings entries below the list at the special main menu.
void *const CONF_OPTS = item_ref(1);
// These numbers must not exceed the extra item count populate sets, because references up to that
// count are taken for settings rows and larger ones for the addresses of records.
void *const CONF_MACHINE = item_ref(2);

} // namespace

// menu_deactivated only sets option values; writing them out is left to this point, so it is not
// done each time another menu covers the browser.
menu_select_game::~menu_select_game()
{
    ui().save_ui_options();
}

void menu_select_game::force_game_select(zelk_ui_manager &mui, render_container &container)
{
    global_state &state = get_global_state(mui);
    state.stack_reset();
    auto browser = std::make_unique<menu_select_game>(mui, container);
    // Set before the push, so the mark is already there when populate asks the stack for it and
    // adds the settings rows.
    browser->set_special_main_menu(true);
    state.stack_push(std::move(browser));
    mui.show_menu();
    mui.machine().pause();
}

void menu_select_game::restore_last_filter()
{
    std::string const last = ui().options().value("last_used_filter");
    if (last.empty())
        return;
    std::size_t const comma = last.find(',');
    // Rebuilds one settings line so that load_ini can parse it. Only the first comma splits:
    // "x,1,2" becomes "x = 1,2", and a lone "x" becomes "x = 1". The three leading bytes are the
    // UTF-8 byte order mark.
    std::string const line =
        (comma != std::string::npos)
            ? util::string_format("\xef\xbb\xbf%s = %s\n", last.substr(0, comma), last.substr(comma + 1))
            : util::string_format("\xef\xbb\xbf%s = 1\n", last);
    util::core_file::ptr file;
    if (util::core_file::open_ram(line.data(), line.size(), OPEN_FLAG_READ, file))
        return;
    m_system_list.wait_available(system_list::AVAIL_FILTER_DATA);
    m_system_list.filter_data().load_ini(*file);
}

void menu_select_game::populate()
{
    for (auto &icon : m_icon_cache)
    {
        // The cache entries stay, but their textures go. The pointer has to be cleared as well, or
        // the next build would free the same texture again.
        if (icon.second.texture)
            machine().render().texture_free(icon.second.texture);
        icon.second.texture = nullptr;
    }
    m_image_changed = true;
    m_system_list.wait_available(system_list::AVAIL_FILTER_DATA);
    machine_filter_data &data = m_system_list.filter_data();
    machine_filter::type const type = data.get_current_filter_type();

    // The row to reselect, taken as the number of items just before the matching one is appended.
    // The first match wins, and -1 means there is none.
    int found = -1;
    bool remembered_listed = false;
    if (type == machine_filter::FAVORITE)
    {
        // Coming from the system list, the remembered reference points to a system record. It has
        // to be dropped before the flag changes, or it would be cast to a software record.
        if (!m_showing_favorites)
            m_remembered_ref = nullptr;
        m_showing_favorites = true;
        // The favourites are listed without a search, and accept_search turns typing down under
        // the same filter.
        m_search.clear();
        zelk_machine_manager *const manager = zelk_machine_manager::instance();
        if (manager && manager->has_favorite())
        {
            manager->favorite().for_each_sorted(
                [&](ui_software_info const &entry)
                {
                    if (found < 0 && reselect_last::s_driver == entry.shortname)
                        found = int(items().size());
                    remembered_listed = remembered_listed || (m_remembered_ref == &entry);
                    void *const ref = const_cast<ui_software_info *>(&entry);
                    // An entry with startempty at 1 stands for the system itself, so it is shown
                    // under the system's description instead of a software title.
                    if (entry.startempty == 1)
                    {
                        ui_system_info const *const system = system_record(*entry.driver);
                        int const parent =
                            std::strcmp(entry.driver->parent, "0") ? driver_list::find(entry.driver->parent) : -1;
                        // A parent of "0" means there is none. A parent that is a BIOS root does
                        // not make the system a clone, while one missing from the driver list
                        // does.
                        bool const clone = std::strcmp(entry.driver->parent, "0") &&
                                           (parent < 0 || !(driver_list::driver(std::size_t(parent)).flags &
                                                            machine_flags::IS_BIOS_ROOT));
                        item_append(system ? system->description : std::string(entry.driver->type.fullname()),
                                    std::string(), clone ? ITEM_INVERT : 0, ref);
                    }
                    else
                    {
                        item_append(entry.longname, entry.devicetype, entry.parentname.empty() ? 0 : ITEM_INVERT, ref);
                    }
                });
        }
    }
    else
    {
        if (m_showing_favorites)
            m_remembered_ref = nullptr;
        m_showing_favorites = false;
        // A null filter lets every system through.
        machine_filter const *const filter = data.get_filter(type);
        m_display_list.clear();
        if (!m_search.empty())
        {
            populate_search();
            for (search_entry const &entry : m_search_list)
            {
                // The limit counts entries that passed the filter, so those it turns down do not
                // use up places. As the search list is sorted, the nearest matches are the ones
                // kept.
                if (m_display_list.size() >= MAX_SEARCH_RESULTS)
                    break;
                if (!filter || filter->apply(entry.second.get()))
                    m_display_list.push_back(entry.second);
            }
        }
        else
        {
            m_system_list.wait_available(system_list::AVAIL_SORTED);
            for (ui_system_info const &info : m_system_list.sorted_list())
                if (!filter || filter->apply(info))
                    m_display_list.push_back(std::cref(info));
        }

        for (ui_system_info const &info : m_display_list)
        {
            if (found < 0 && reselect_last::s_driver == info.driver->name)
                found = int(items().size());
            remembered_listed = remembered_listed || (m_remembered_ref == &info);
            // The reference is the address of the record in the shared list, not of a copy, so
            // that list must stay in place while rows or m_remembered_ref refer to it.
            item_append(std::string(info.description), info.is_clone ? ITEM_INVERT : 0,
                        const_cast<ui_system_info *>(&info));
        }
    }

    if (global().stack_has_special_main_menu())
    {
        item_append(menu_item_type::separator, 0);
        item_append(std::string(lang_translate("General Settings")), 0, CONF_OPTS);
        item_append(std::string(lang_translate("System Settings")), 0, CONF_MACHINE);
        // The separator and two settings rows. The count also serves as the bound between small
        // row references and record addresses, so it must not fall below the largest settings
        // reference.
        m_extra_item_count = 3;
        // When the remembered entry is not in the new list, the first row takes its place, so
        // System Settings does not act on something no longer shown.
        if (m_remembered_ref && !remembered_listed && !items().empty())
            m_remembered_ref = items().front().ref();
    }
    else
    {
        m_extra_item_count = 0;
    }

    if (found >= 0)
    {
        m_selected_index = found;
        // Puts the row about halfway down the visible part: with row 40 found and 20 lines shown,
        // the list starts at row 30.
        m_first_shown = found - m_shown_lines / 2;
        // While a software name is still remembered, the names are kept past this build. Otherwise
        // they are cleared below, so a later rebuild does not jump back to this system.
        if (!reselect_last::s_software.empty())
            return;
    }
    reselect_last::reset();
}

ui_system_info const *menu_select_game::system_record(game_driver const &driver) const
{
    m_system_list.wait_available(system_list::AVAIL_NAMES);
    // The index in the driver list serves as the index into systems() too. A driver that is not
    // found, or lies past the end, gives null, which callers have to test for.
    int const index = driver_list::find(driver);
    if (index < 0 || std::size_t(index) >= m_system_list.systems().size())
        return nullptr;
    return &m_system_list.systems()[std::size_t(index)];
}

bool menu_select_game::accept_search() const
{
    m_system_list.wait_available(system_list::AVAIL_FILTER_DATA);
    return m_system_list.filter_data().get_current_filter_type() != machine_filter::FAVORITE;
}

void menu_select_game::menu_activated()
{
    menu_select_launch::menu_activated();
    if (!ui_globals::reset)
        return;
    // Discards the system list cache when this UI manager (and its machine) ends, so that the
    // next browser lists with the changed settings.
    struct cache_reset
    {
        cache_reset() = default;
        // A copy would clear the cache in its own destructor too, possibly while it is still in
        // use, so copying is ruled out.
        cache_reset(cache_reset const &) = delete;
        ~cache_reset() { system_list::instance().reset_cache(); }
    };
    ui().get_session_data<cache_reset, cache_reset>();
    // Cleared before the restart, or the next browser to be activated would restart the machine
    // again.
    ui_globals::reset = false;
    machine().schedule_hard_reset();
    global().stack_reset();
}

// Gives null on a settings row, without a selection, and the whole time favourites are shown,
// since their references are not system records.
ui_system_info const *menu_select_game::selected_system()
{
    void *const ref = selected_ref();
    if (m_showing_favorites || std::uintptr_t(ref) <= std::uintptr_t(m_extra_item_count))
        return nullptr;
    return static_cast<ui_system_info const *>(ref);
}

void menu_select_game::make_topbox_text(std::string &line0, std::string &line1, std::string &line2) const
{
    m_system_list.wait_available(system_list::AVAIL_BIOS_COUNT);
    // The total is lowered by one for the "___empty" entry, which is in the driver list but is no
    // system to choose.
    line0 = util::string_format(lang_translate("%1$s %2$s ( %3$d / %4$d systems (%5$d BIOS) )"),
                                emulator_info::get_appname(), emulator_info::get_bare_build_version(),
                                m_main_item_count, int(driver_list::total()) - 1, m_system_list.bios_count());
    line1.clear();
    line2.clear();
    if (m_showing_favorites)
        return;
    m_system_list.wait_available(system_list::AVAIL_FILTER_DATA);
    machine_filter_data &data = m_system_list.filter_data();
    machine_filter const *const filter = data.get_filter(data.get_current_filter_type());
    if (filter && filter->filter_text())
        line1 = util::string_format(lang_translate("%1$s: %2$s - Search: %3$s_"), filter->display_name(),
                                    filter->filter_text(), m_search);
    else
        line1 = util::string_format(lang_translate("Search: %1$s_"), m_search);
    line2.clear();
}

void menu_select_game::recompute_metrics(u32 width, u32 height, float aspect)
{
    menu_select_launch::recompute_metrics(width, height, aspect);
    m_icon_cache.clear();
    // The three lines at the top are for the three texts of make_topbox_text.
    set_custom_space(3.0f * line_height() + 5.0f * border_y(), 4.0f * line_height() + 3.0f * border_y());
}

float menu_select_game::draw_left_panel(float x1, float y1, float x2, float y2)
{
    m_system_list.wait_available(system_list::AVAIL_FILTER_DATA);
    machine_filter_data &data = m_system_list.filter_data();
    return menu_select_launch::draw_left_panel<machine_filter>(data.get_current_filter_type(), data.filters(), x1, y1,
                                                               x2, y2);
}

void menu_select_game::get_selection(ui_software_info const *&software, ui_system_info const *&system) const
{
    void *ref = (m_selected_index >= 0 && std::size_t(m_selected_index) < items().size())
                    ? items()[std::size_t(m_selected_index)].ref()
                    : nullptr;
    // On a settings row, or with no selection, the remembered entry stands in, so the callers
    // still have the system the user came from. A null reference counts as 0 and takes this path
    // too. Both results can be null.
    if (std::uintptr_t(ref) <= std::uintptr_t(m_extra_item_count))
        ref = m_remembered_ref;
    if (m_showing_favorites)
    {
        software = static_cast<ui_software_info const *>(ref);
        system = software ? system_record(*software->driver) : nullptr;
    }
    else
    {
        software = nullptr;
        system = static_cast<ui_system_info const *>(ref);
    }
}

void menu_select_game::toggle_favorite(ui_system_info const &system)
{
    zelk_machine_manager *const manager = zelk_machine_manager::instance();
    if (!manager || !manager->has_favorite())
        return;
    favorite_manager &favorites = manager->favorite();
    if (favorites.is_favorite_system(*system.driver))
    {
        favorites.remove_favorite_system(*system.driver);
        machine().popmessage(lang_translate("%s\n removed from favorites list."), system.description);
    }
    else
    {
        favorites.add_favorite_system(*system.driver);
        machine().popmessage(lang_translate("%s\n added to favorites list."), system.description);
    }
}

void menu_select_game::change_info_pane(int delta)
{
    ui_software_info const *software = nullptr;
    ui_system_info const *system = nullptr;
    get_selection(software, system);
    if (m_showing_favorites ? !software : !system)
        return;
    // Software and systems keep separate view numbers and totals. A favourite for a system itself
    // uses the system's, so only real software entries switch to the other pair.
    bool const software_views = software && software->startempty != 1;
    unsigned char &current = software_views ? ui_globals::cur_sw_dats_view : ui_globals::curdats_view;
    int const total = software_views ? ui_globals::cur_sw_dats_total : ui_globals::curdats_total;
    // With 4 views the result stays within 0 and 3, so stepping past either end changes nothing.
    // The upper bound is held at 0 for a total of 0, because clamp needs its low bound not to
    // exceed the high one.
    int const view = std::clamp(int(current) + delta, 0, std::max(total - 1, 0));
    if (view != current)
    {
        current = (unsigned char)view;
        // Another view has other text, so it starts from its first line.
        m_info_top_line = 0;
    }
}

void menu_select_game::filter_selected()
{
    if (m_filter_cursor < 0 || m_filter_cursor >= int(machine_filter::COUNT))
        return;
    m_system_list.wait_available(system_list::AVAIL_FILTER_DATA);
    machine_filter *const filter = m_system_list.filter_data().get_filter(machine_filter::type(m_filter_cursor));
    if (!filter)
        return;
    // The switch of filter happens when the handler is called, not when this method returns. The
    // handler captures the browser, which must still exist by then.
    filter->show_ui(
        ui(), container(),
        [this](machine_filter &chosen)
        {
            m_image_changed = true;
            machine_filter::type const type = chosen.get_type();
            if (type == machine_filter::CUSTOM)
            {
                // Written whole under a temporary name; a failed write keeps the old file.
                atomic_output_file file(ui().options().value(ui_options::OPTION_UI_PATH));
                if (!file.open(util::string_format("custom_%s_filter.ini", emulator_info::get_configname())))
                {
                    chosen.save_ini(file.file(), 0);
                    file.commit();
                }
            }
            m_system_list.wait_available(system_list::AVAIL_FILTER_DATA);
            m_system_list.filter_data().set_current_filter_type(type);
            reset(reset_options::keep_ref);
        });
}

std::string menu_select_game::make_software_description(ui_software_info const &software,
                                                        ui_system_info const *system) const
{
    (void)software;
    // A null system leaves the name blank, and the precision of 100 cuts a long description short.
    return util::string_format(lang_translate("System: %1$-.100s"), system ? system->description : std::string());
}

bool menu_select_game::custom_ui_cancel()
{
    return cancel_search();
}

void menu_select_game::handle(event const *ev)
{
    // Kept apart from the drawing so that the error text is drawn after each call, whichever early
    // return handle_event takes.
    handle_event(ev);
    draw_error_text();
}

void menu_select_game::handle_event(event const *ev)
{
    // Gives System Settings an entry to act on even before the user has moved through the list.
    if (!m_remembered_ref && !items().empty())
        m_remembered_ref = items().front().ref();

    if (reselect_last::s_reselect)
    {
        // A software favourite left a BIOS or part menu without launching: back to its system's
        // software.
        ui_software_info const *software = nullptr;
        ui_system_info const *system = nullptr;
        get_selection(software, system);
        if (system)
        {
            stack_push(std::make_unique<menu_select_software>(ui(), container(), *system));
            return;
        }
        // Cleared here only when there is no system to return to; otherwise the flag is still set
        // when the software browser is pushed.
        reselect_last::s_reselect = false;
    }

    if (!ev)
        return;
    // The search sees the event first, and what it takes does not go on to the filter panel or the
    // keys below.
    if (handle_search_event(*ev))
        return;
    // With the focus on the filter panel, these four keys move its cursor and stop at both ends.
    // Other keys fall through to the handling shared with the list.
    if (m_focus == LEFT_PANEL)
    {
        int const last = int(machine_filter::COUNT) - 1;
        switch (ev->key)
        {
        case IPT_UI_UP:
            m_filter_cursor = std::max(0, m_filter_cursor - 1);
            return;
        case IPT_UI_DOWN:
            if (m_filter_cursor < last)
                ++m_filter_cursor;
            return;
        case IPT_UI_HOME:
            m_filter_cursor = 0;
            return;
        case IPT_UI_END:
            m_filter_cursor = last;
            return;
        default:
            break;
        }
    }
    // True only for a list entry, not for a settings row or a null reference, so the casts below
    // get the address of a record.
    bool const record = std::uintptr_t(ev->item_ref) > std::uintptr_t(m_extra_item_count);
    switch (ev->key)
    {
    case IPT_UI_DATS:
        inkey_dats();
        return;
    case IPT_UI_EXPORT:
        inkey_export();
        return;
    case IPT_UI_LEFT:
    case IPT_UI_RIGHT:
        if (!ev->item_ref)
            return;
        // At panel 0 the keys step through the images, otherwise through the information views.
        if (m_right_panel == 0)
            (ev->key == IPT_UI_LEFT) ? previous_image_view() : next_image_view();
        else
            change_info_pane(ev->key == IPT_UI_LEFT ? -1 : 1);
        return;
    case IPT_UI_AUDIT:
        if (ev->item_ref)
            stack_push(std::make_unique<menu_audit>(ui(), container()));
        return;
    case IPT_UI_FAVORITES:
        if (!record)
            return;
        if (m_showing_favorites)
        {
            auto const &entry = *static_cast<ui_software_info const *>(ev->item_ref);
            zelk_machine_manager *const manager = zelk_machine_manager::instance();
            if (!manager || !manager->has_favorite())
                return;
            // The message comes before the removal because entry refers to the favourites' own
            // record, which may be gone afterwards.
            machine().popmessage(lang_translate("%s\n removed from favorites list."), entry.longname);
            manager->favorite().remove_favorite_software(entry);
            // The old reference no longer stands for an entry, so the selection goes to the first
            // row instead of being kept.
            reset(reset_options::first_item);
        }
        else
        {
            toggle_favorite(*static_cast<ui_system_info const *>(ev->item_ref));
        }
        return;
    case IPT_CUSTOM:
        if (ev->item_ref)
            configure_remembered();
        return;
    default:
        break;
    }
    if (ev->key != IPT_UI_SELECT || !ev->item_ref || m_focus != MAIN_LIST)
        return;
    if (ev->item_ref == CONF_OPTS)
    {
        m_system_list.wait_available(system_list::AVAIL_FILTER_DATA);
        // The settings menu applies the filter in its destructor, and the base class's destructor
        // calls this handler after that. The list is therefore rebuilt with the new filter.
        stack_push(std::make_unique<menu_game_options>(ui(), container(), m_system_list.filter_data(),
                                                       [this] { reset(reset_options::first_item); }));
        return;
    }
    if (ev->item_ref == CONF_MACHINE)
    {
        configure_remembered();
        return;
    }
    if (!record)
        return;
    if (m_showing_favorites)
        inkey_select_favorite(*static_cast<ui_software_info const *>(ev->item_ref));
    else
        inkey_select(*static_cast<ui_system_info const *>(ev->item_ref));
}

void menu_select_game::configure_remembered()
{
    if (!m_remembered_ref || std::uintptr_t(m_remembered_ref) <= std::uintptr_t(m_extra_item_count))
        return;
    if (!m_showing_favorites)
    {
        stack_push(std::make_unique<menu_machine_configure>(
            ui(), container(), *static_cast<ui_system_info const *>(m_remembered_ref), nullptr));
        return;
    }
    auto const &entry = *static_cast<ui_software_info const *>(m_remembered_ref);
    ui_system_info const *const system = system_record(*entry.driver);
    if (!system)
        return;
    // Read now and captured by value, because the handler runs later, when the entry itself may
    // have been removed. After a change, a system favourite's reference is not relied on and the
    // selection starts at the first row.
    bool const system_favorite = entry.startempty == 1;
    stack_push(std::make_unique<menu_machine_configure>(ui(), container(), *system,
                                                        [this, system_favorite](bool, bool changed)
                                                        {
                                                            if (changed)
                                                                reset(system_favorite ? reset_options::first_item
                                                                                      : reset_options::keep_ref);
                                                        }));
}

// A software list without entries does not count, so such a system is launched directly. The
// enumerator must already stand on a driver, which both callers see to with next().
bool menu_select_game::has_software(driver_enumerator &enumerator)
{
    for (software_list_device &swlist :
         device_type_enumerator<software_list_device>(enumerator.config()->root_device()))
        if (!swlist.get_info().empty())
            return true;
    return false;
}

void menu_select_game::inkey_select(ui_system_info const &system)
{
    game_driver const &driver = *system.driver;
    driver_enumerator enumerator(machine().options(), driver);
    enumerator.next();
    // A system with software to choose opens the software browser instead.
    if (has_software(enumerator))
    {
        stack_push(std::make_unique<menu_select_software>(ui(), container(), system));
        return;
    }
    media_auditor auditor(enumerator);
    // The order matters: select_bios is asked only after the audit has passed, and when it returns
    // true a BIOS menu has taken over, so nothing is launched here.
    if (audit_system_media(auditor) && !select_bios(driver, false))
        launch_system(ui(), driver, nullptr, nullptr, nullptr);
}

void menu_select_game::inkey_select_favorite(ui_software_info const &entry)
{
    game_driver const &driver = *entry.driver;
    driver_enumerator enumerator(machine().options(), driver);
    enumerator.next();
    if (entry.startempty == 1)
    {
        // A system with software to choose opens the software browser, just as it does from the
        // ordinary list. This is tested before the audit, so missing system files do not keep the
        // browser from opening.
        if (has_software(enumerator))
        {
            if (ui_system_info const *const system = system_record(driver))
                stack_push(std::make_unique<menu_select_software>(ui(), container(), *system));
            return;
        }
        media_auditor auditor(enumerator);
        if (audit_system_media(auditor) && !select_bios(driver, false))
        {
            reselect_last::s_reselect = true;
            launch_system(ui(), driver, nullptr, nullptr, nullptr);
        }
        return;
    }
    // The system's files are checked first, then the software's, and only then are a BIOS and a
    // part asked for. A failed check ends the attempt, and a menu that opens carries on the launch
    // in place of the last line.
    media_auditor auditor(enumerator);
    if (!audit_system_media(auditor))
        return;
    software_info const *const swinfo = audit_software_media(enumerator, auditor, entry);
    if (!swinfo)
        return;
    // Set before any menu: leaving the BIOS or part menu comes back to the software browser.
    reselect_last::s_reselect = true;
    if (!select_bios(entry, false) && !select_part(*swinfo, entry))
        launch_system(ui(), driver, &entry, &entry.part, nullptr);
}

void menu_select_game::inkey_export()
{
    std::vector<game_driver const *> list;
    if (m_showing_favorites)
    {
        zelk_machine_manager *const manager = zelk_machine_manager::instance();
        if (manager && manager->has_favorite())
            manager->favorite().for_each_favorite(
                [&list](ui_software_info const &entry)
                {
                    // Only favourites for a system itself are exported; software entries are
                    // skipped, although they name a driver too.
                    if (entry.startempty == 1)
                        list.push_back(entry.driver);
                });
    }
    else
    {
        // Takes the list as displayed, so the current filter and search decide what is exported.
        list.reserve(m_display_list.size());
        for (ui_system_info const &info : m_display_list)
            list.push_back(info.driver);
    }
    stack_push(std::make_unique<menu_export>(ui(), container(), std::move(list)));
}

void menu_select_game::menu_deactivated()
{
    menu_select_launch::menu_deactivated();
    ui_software_info const *software = nullptr;
    ui_system_info const *system = nullptr;
    get_selection(software, system);
    // For a favourite both pointers can be set, and the software's short name goes first because
    // populate compares that with the remembered name. With nothing selected an empty name is
    // stored.
    std::string const last = software ? software->shortname
                             : system ? std::string(system->driver->name)
                                      : std::string();
    ui().options().set_value("last_used_machine", last, OPTION_PRIORITY_CMDLINE);
    m_system_list.wait_available(system_list::AVAIL_FILTER_DATA);
    ui().options().set_value("last_used_filter", m_system_list.filter_data().get_config_string(),
                             OPTION_PRIORITY_CMDLINE);
    ui().options().set_value("system_right_panel", right_panel_config_string(), OPTION_PRIORITY_CMDLINE);
    ui().options().set_value("system_right_image", right_image_config_string(), OPTION_PRIORITY_CMDLINE);
}

render_texture *menu_select_game::get_icon_texture(int linenum, void *selectedref)
{
    (void)linenum;
    if (!m_has_icons || std::uintptr_t(selectedref) <= std::uintptr_t(m_extra_item_count))
        return nullptr;
    // Software favourites show their system's icon.
    game_driver const &driver = m_showing_favorites ? *static_cast<ui_software_info const *>(selectedref)->driver
                                                    : *static_cast<ui_system_info const *>(selectedref)->driver;
    // The folders are worked out on the first icon needed and then kept for the rest.
    if (m_icon_paths.empty())
        m_icon_paths = make_icon_paths(nullptr);
    // A clone without an icon of its own shows its parent's, unless the parent is a BIOS root.
    std::string_view fallback;
    if (std::strcmp(driver.parent, "0"))
    {
        int const parent = driver_list::find(driver.parent);
        if (parent < 0 || !(driver_list::driver(std::size_t(parent)).flags & machine_flags::IS_BIOS_ROOT))
            fallback = driver.parent;
    }
    // The cache is keyed by driver, so favourites that share a system share one icon. The fallback
    // is empty when there is no parent to borrow from.
    return cached_icon(m_icon_cache, &driver, m_icon_paths, driver.name, fallback);
}

} // namespace ui
