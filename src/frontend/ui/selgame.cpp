#include "selgame.h"

#include "inifile.h"
#include "uiopts.h"
#include "utils.h"

#include "drivenum.h"
#include "emuinfo.h"
#include "emuopts.h"
#include "fileio.h"
#include "gamedrv.h"
#include "machine.h"
#include "romentry.h"

#include "corestr.h"
#include "hash.h"
#include "strformat.h"
#include "unicode.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_set>

namespace ui
{

namespace
{

constexpr char UI_VERSION_TAG[] = "# UI INFO ";

// A ROM file the system cannot run without and whose dump is known.
bool required_dumped_file(tiny_rom_entry const &rom)
{
    return rom.kind() == ROMENTRYTYPE_ROM && !(rom.get_flags() & ROM_OPTIONAL) &&
           !(rom.hashdata_ && std::strchr(rom.hashdata_, '!'));
}

// Whether every required, dumped ROM file from this entry on is one of the parent's too.
bool all_from_parent(tiny_rom_entry const *rom, tiny_rom_entry const *parent)
{
    for (; rom->kind() != ROMENTRYTYPE_END; ++rom)
    {
        if (!required_dumped_file(*rom))
            continue;
        util::hash_collection hashes;
        hashes.from_internal_string(rom->hashdata_ ? rom->hashdata_ : "");
        bool found = false;
        for (tiny_rom_entry const *p = parent; p && p->kind() != ROMENTRYTYPE_END && !found; ++p)
        {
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
    m_system_list.cache_data(mui.options());
    check_for_icons(nullptr);
    if (!load_available_machines())
        build_available_list();
    load_custom_filters();
}

bool menu_select_game::load_available_machines()
{
    emu_file file(ui().options().value("ui_path"), OPEN_FLAG_READ);
    if (file.open(std::string(emulator_info::get_configname()) + "_avail.ini"))
        return false;

    char line[256];
    std::string const expected = std::string(UI_VERSION_TAG) + emulator_info::get_bare_build_version();
    if (!file.gets(line, sizeof(line)) || !file.gets(line, sizeof(line)) || expected != chartrimcarriage(line))
        return false;

    std::unordered_set<std::string> names;
    while (file.gets(line, sizeof(line)))
    {
        std::string_view const name = strtrimspace(line);
        if (name.empty() || name.front() == '#')
            continue;
        if (name.front() == '[')
            break;
        names.emplace(name);
    }
    file.close();

    m_system_list.wait_available(system_list::AVAIL_SORTED);
    for (ui_system_info &info : m_system_list.sorted_list())
        info.available = names.erase(info.driver->name) != 0;
    return true;
}

void menu_select_game::build_available_list()
{
    std::size_t const total = driver_list::total();
    std::vector<bool> present(total, false);

    file_enumerator folders(machine().options().value("rompath"));
    while (osd::directory::entry const *const entry = folders.next())
    {
        char name[50];
        std::size_t length = 0;
        for (char const *p = entry->name; *p && *p != '.' && length < sizeof(name) - 1; ++p)
            name[length++] = char(std::tolower(static_cast<unsigned char>(*p)));
        name[length] = '\0';
        int const found = driver_list::find(name);
        if (found >= 0)
            present[std::size_t(found)] = true;
    }

    if (!std::atoi(ui().options().value("hide_romless")))
    {
        for (std::size_t i = 0; i < total; ++i)
        {
            game_driver const &driver = driver_list::driver(i);
            if (present[i] || !std::strcmp(driver.name, "___empty"))
                continue;
            tiny_rom_entry const *rom = driver.rom;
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
            if (parent_rom == driver.rom || all_from_parent(rom, parent_rom))
                present[i] = true;
        }
    }

    m_system_list.wait_available(system_list::AVAIL_SORTED);
    for (ui_system_info &info : m_system_list.sorted_list())
        info.available = present[std::size_t(info.index)];
}

void menu_select_game::load_custom_filters()
{
    emu_file file(ui().options().value("ui_path"), OPEN_FLAG_READ);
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
    while (length < m_search.size() && length && (static_cast<unsigned char>(m_search[length]) & 0xc0) == 0x80)
        --length;
    std::u32string const key = search_key(std::string_view(m_search).substr(0, length));

    for (unsigned bit : {system_list::AVAIL_SEARCH_SHORTNAME, system_list::AVAIL_SEARCH_DESCRIPTION,
                         system_list::AVAIL_SEARCH_MANUF_DESCRIPTION, system_list::AVAIL_SEARCH_DEFAULT_DESCRIPTION,
                         system_list::AVAIL_SEARCH_MANUF_DEFAULT_DESCRIPTION})
        if (m_system_list.is_available(bit))
            m_searched_fields |= bit;

    rank(m_search_list, key, m_searched_fields);
}

void menu_select_game::rank(std::vector<search_entry> &list, std::u32string_view key, unsigned fields)
{
    for (search_entry &entry : list)
    {
        ui_system_info const &info = entry.second.get();
        double score = 1.0;
        auto const take = [&score, key](std::u32string const &text)
        {
            score = std::min(score, util::edit_distance(key, text));
            return score == 0.0;
        };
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
    std::stable_sort(list.begin(), list.end(),
                     [](search_entry const &a, search_entry const &b) { return a.first < b.first; });
}

} // namespace ui
