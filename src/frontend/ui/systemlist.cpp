/*
 * Builds the process-wide list of systems on a background thread and publishes it in stages, so
 * that a menu can use the early data while later stages are still running. cache_data starts the
 * thread once, build fills the data and raises one availability bit per finished stage, and
 * readers call wait_available before touching what a bit covers. m_systems owns the entries in
 * driver order, while m_sorted_list holds references to them in display order, so the first must
 * not grow or be cleared while the second is in use. reset_cache joins the thread before emptying
 * everything, after which cache_data may start again.
 */
#include "systemlist.h"

#include "uiopts.h"

#include "emu/drivenum.h"
#include "emu/fileio.h"
#include "emu/gamedrv.h"

#include "lib/util/corefile.h"
#include "lib/util/corestr.h"
#include "lib/util/unicode.h"

#include "lib/osdcore/osdoutput.h"
#include "lib/osdcore/osdthread.h"

#include <algorithm>
#include <unordered_map>
#include <cstring>
#include <exception>
#include <utility>

// Exchanges the entries field by field. A field missing from this list would stay behind with the
// wrong system, so additions to the struct belong here too.
void swap(ui_system_info &a, ui_system_info &b) noexcept
{
    using std::swap;
    swap(a.driver, b.driver);
    swap(a.index, b.index);
    swap(a.is_clone, b.is_clone);
    swap(a.available, b.available);
    swap(a.description, b.description);
    swap(a.parent, b.parent);
    swap(a.description_reading, b.description_reading);
    swap(a.parent_reading, b.parent_reading);
    swap(a.search_shortname, b.search_shortname);
    swap(a.search_description, b.search_description);
    swap(a.search_description_reading, b.search_description_reading);
    swap(a.search_manufacturer_description, b.search_manufacturer_description);
    swap(a.search_manufacturer_reading, b.search_manufacturer_reading);
    swap(a.search_default_description, b.search_default_description);
    swap(a.search_manufacturer_default_description, b.search_manufacturer_default_description);
}

namespace ui
{

// Form D splits accented letters into a base letter and combining marks, so "é" has the same key
// whether it was stored as one code point or two. Text being searched for must be given the same
// form to compare equal.
std::u32string search_key(std::string_view text)
{
    return ustr_from_utf8(normalize_unicode(text, unicode_normalization_form::D, true));
}

namespace
{

std::string joined(char const *manufacturer, std::string_view text)
{
    // A null manufacturer counts as empty but the space stays, so a null and "Game" give " Game".
    std::string result(manufacturer ? manufacturer : "");
    result.push_back(' ');
    result.append(text);
    return result;
}

// Bytes first, then lengths: the order of the driver list's short names.
int compare_shortname(std::string_view a, std::string_view b)
{
    // Only the common length is compared here. "abc" and "abcd" tie on three bytes, and the length
    // then puts "abc" first.
    int const bytes = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (bytes)
        return bytes;
    return (a.size() < b.size()) ? -1 : (a.size() > b.size()) ? 1 : 0;
}

// A parent name of "0" marks a driver without a parent.
bool has_parent(game_driver const &driver)
{
    return std::strcmp(driver.parent, "0") != 0;
}

} // namespace

system_list &system_list::instance()
{
    static system_list data;
    return data;
}

system_list::system_list() = default;

system_list::~system_list()
{
    // Destroying a joinable std::thread ends the program, and the thread also works on this
    // object's members, so it has to finish first.
    if (m_thread.joinable())
        m_thread.join();
}

void system_list::cache_data(ui_options const &options)
{
    // Testing and setting m_started under one lock means that simultaneous callers start a single
    // thread.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_started)
        return;
    m_started = true;
    m_collation = std::make_unique<wide_collation>();
    // The thread gets its own copies of both strings, so it does not depend on the options object
    // after this call returns. The collation is made before the start because the sort stage
    // dereferences it.
    m_thread = osd::start_host_thread("system list",
                                      [this, historypath = std::string(options.value(ui_options::OPTION_HISTORYPATH)),
                                       names = std::string(options.value(ui_options::OPTION_SYSTEM_NAMES))]
                                      { do_cache_data(historypath, names); });
}

void system_list::reset_cache()
{
    // Joining must happen before the mutex is taken: the builder locks it in notify_available, so
    // waiting for the thread with the lock held would deadlock.
    if (m_thread.joinable())
        m_thread.join();
    m_thread = std::thread();

    std::lock_guard<std::mutex> lock(m_mutex);
    m_started = false;
    m_available = AVAIL_NONE;
    // The sorted list goes first because it refers to elements of m_systems.
    m_sorted_list.clear();
    m_systems.clear();
    m_systems.shrink_to_fit();
    m_filter_data = machine_filter_data();
    m_bios_count = 0;
}

void system_list::wait_available(unsigned bits)
{
    if (is_available(bits))
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Every finished stage wakes all waiters, so the predicate sends those whose bits are still
    // missing back to sleep.
    m_condition.wait(lock, [this, bits] { return is_available(bits); });
}

void system_list::notify_available(unsigned bits)
{
    // The bits are set under the mutex so that a waiter cannot test them, find them missing and
    // then miss the wake-up before it sleeps.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_available.fetch_or(bits);
    m_condition.notify_all();
}

void system_list::do_cache_data(std::string const &historypath, std::string const &system_names)
{
    // An exception leaving the thread's function would end the program. Once one is caught here,
    // the bits raised below mean only that building has ended, not that each stage was completed.
    try
    {
        build(historypath, system_names);
    }
    catch (std::exception const &error)
    {
        osd_printf_error("Error building the system list: %s\n", error.what());
    }
    catch (...)
    {
        osd_printf_error("Error building the system list: %s\n", "unknown error");
    }
    // Whatever happened, nobody waits for ever.
    if (!is_available(AVAIL_ALL))
        notify_available(AVAIL_ALL);
}

void system_list::build(std::string const &historypath, std::string const &system_names)
{
    // Runs the optional hook just before a stage's bit is raised or its work begins.
    auto const step = [this](unsigned bit)
    {
        if (m_build_hook)
            m_build_hook(bit);
    };

    bool names_loaded = false;
    {
        std::unique_ptr<emu_file> file;
        if (!system_names.empty())
        {
            file = std::make_unique<emu_file>(std::string(historypath), OPEN_FLAG_READ);
            // A true result from open means failure. Dropping the file then selects the built-in
            // titles in populate_list.
            if (file->open(system_names))
                file.reset();
        }
        step(AVAIL_BIOS_COUNT);
        // With a titles file the descriptions are left empty on purpose: load_titles uses
        // emptiness to recognise duplicates and to find the systems the file does not name.
        populate_list(!file);
        notify_available(AVAIL_BIOS_COUNT);
        if (file)
        {
            // Titles come before parents, since populate_parents copies each parent's finished
            // description.
            load_titles(*file);
            populate_parents();
            names_loaded = true;
        }
    }
    step(AVAIL_NAMES);
    notify_available(AVAIL_NAMES);

    step(AVAIL_SORTED);
    int const empty_index = driver_list::find("___empty");
    // One less for the "___empty" entry skipped below. The test for an empty vector keeps the
    // unsigned subtraction from wrapping round.
    m_sorted_list.reserve(m_systems.empty() ? 0 : m_systems.size() - 1);
    for (ui_system_info &info : m_systems)
        if (info.index != empty_index)
            m_sorted_list.emplace_back(info);

    sort_browser_order(m_sorted_list, *m_collation);
    notify_available(AVAIL_SORTED);

    step(AVAIL_FILTER_DATA);
    m_filter_data.finalise();
    notify_available(AVAIL_FILTER_DATA);

    step(AVAIL_SEARCH_SHORTNAME);
    // The list holds references, so the keys made in this and the following stages are stored in
    // the elements of m_systems.
    for (ui_system_info &info : m_sorted_list)
        info.search_shortname = search_key(info.driver->name);
    notify_available(AVAIL_SEARCH_SHORTNAME);

    step(AVAIL_SEARCH_DESCRIPTION);
    for (ui_system_info &info : m_sorted_list)
        info.search_description = search_key(info.description);
    notify_available(AVAIL_SEARCH_DESCRIPTION);

    step(AVAIL_SEARCH_MANUF_DESCRIPTION);
    for (ui_system_info &info : m_sorted_list)
        info.search_manufacturer_description = search_key(joined(info.driver->manufacturer, info.description));
    notify_available(AVAIL_SEARCH_MANUF_DESCRIPTION);

    step(AVAIL_SEARCH_DEFAULT_DESCRIPTION);
    // The built-in title gets a key only where a translation replaced it. Elsewhere the key stays
    // empty, as it would repeat the description's.
    if (names_loaded)
        for (ui_system_info &info : m_sorted_list)
            if (info.description != info.driver->type.fullname())
                info.search_default_description = search_key(info.driver->type.fullname());
    notify_available(AVAIL_SEARCH_DEFAULT_DESCRIPTION);

    step(AVAIL_SEARCH_MANUF_DEFAULT_DESCRIPTION);
    if (names_loaded)
        for (ui_system_info &info : m_sorted_list)
            if (info.description != info.driver->type.fullname())
                info.search_manufacturer_default_description =
                    search_key(joined(info.driver->manufacturer, info.driver->type.fullname()));
    notify_available(AVAIL_SEARCH_MANUF_DEFAULT_DESCRIPTION);
}

// Sorts by title but keeps clones directly after their parent. With parents "Alpha" and "Beta" and
// a clone "Zeta" of "Alpha", the result is Alpha, Zeta, Beta: the clone is placed by its parent's
// title, not its own.
void system_list::sort_browser_order(system_reference_vector &list, wide_collation const &coll)
{
    // Collation keys and short-name identities are made once, so that comparing is a plain
    // comparison of the entries.
    struct entry
    {
        std::wstring key;
        std::wstring parent_key;
        std::size_t self;   // identity of the short name
        std::size_t parent; // identity of the parent's short name
        bool is_clone;
    };
    std::unordered_map<std::string_view, std::size_t> ids;
    ids.reserve(list.size() * 2);
    // Gives each distinct name a number and returns the old number on a repeat. A system "p" with
    // parent "0" takes 0 and 1; its clone "c" then takes 2, and its parent resolves to 0 again.
    // Family tests thus compare integers instead of strings.
    auto const id = [&ids](char const *name) { return ids.emplace(name, ids.size()).first->second; };
    std::vector<entry> entries;
    entries.reserve(list.size());
    std::wstring wide;
    auto const key = [&coll, &wide](std::wstring const &reading, std::string const &text)
    {
        // A reading takes precedence over the displayed text, so titles sort by pronunciation
        // where one is supplied.
        if (!reading.empty())
            return coll.sort_key(reading);
        util::wide_from_utf8(wide, text);
        return coll.sort_key(wide);
    };
    for (ui_system_info &info : list)
    {
        // Only a clone's comparisons read its parent's key.
        entries.push_back({key(info.description_reading, info.description),
                           info.is_clone ? key(info.parent_reading, info.parent) : std::wstring(),
                           id(info.driver->name), id(info.driver->parent), info.is_clone});
    }
    // Small indices move through the sort, not the entries.
    std::vector<std::uint32_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = std::uint32_t(i);
    std::stable_sort(order.begin(), order.end(),
                     [&entries](std::uint32_t x, std::uint32_t y)
                     {
                         entry const &a = entries[x];
                         entry const &b = entries[y];
                         if (a.is_clone && b.is_clone)
                         {
                             // Clones of different parents are ordered by those parents, which
                             // keeps families together; siblings are ordered by their own titles.
                             if (a.parent != b.parent)
                                 return a.parent_key < b.parent_key;
                             return a.key < b.key;
                         }
                         if (a.is_clone)
                         {
                             // A clone never precedes its own parent. Against any other non-clone
                             // it stands in for its parent and compares with the parent's key.
                             if (a.parent == b.self)
                                 return false;
                             return a.parent_key < b.key;
                         }
                         if (b.is_clone)
                         {
                             // Mirrors the case above with the sides exchanged. The two must
                             // agree, or the sort would be given contradictory answers for the
                             // same pair.
                             if (b.parent == a.self)
                                 return true;
                             return a.key < b.parent_key;
                         }
                         return a.key < b.key;
                     });
    // The permutation reads from a copy because writing in place would destroy references still
    // needed: with order 2, 0, 1 the first write replaces slot 0, which the second one reads.
    system_reference_vector const unsorted = list;
    for (std::size_t i = 0; i < order.size(); ++i)
        list[i] = unsorted[order[i]];
}

void system_list::populate_list(bool copydesc)
{
    std::size_t const total = driver_list::total();
    m_systems.reserve(total);
    int const empty_index = driver_list::find("___empty");
    for (std::size_t index = 0; index < total; ++index)
    {
        game_driver const &driver = driver_list::driver(index);
        ui_system_info &info = m_systems.emplace_back(driver, int(index), false);
        // The placeholder system still takes its slot, so positions in m_systems match driver
        // indices, but it adds nothing to the BIOS count or the filters.
        if (int(index) == empty_index)
            continue;
        if (driver.flags & machine_flags::IS_BIOS_ROOT)
            ++m_bios_count;
        if (has_parent(driver))
        {
            int const parent = driver_list::find(driver.parent);
            if (parent >= 0)
            {
                game_driver const &parent_driver = driver_list::driver(std::size_t(parent));
                // A system whose parent is a BIOS root shares only that BIOS, so it counts as a
                // system of its own. The parent's title is recorded all the same.
                info.is_clone = !(parent_driver.flags & machine_flags::IS_BIOS_ROOT);
                if (copydesc)
                    info.parent = parent_driver.type.fullname();
            }
            else
            {
                // A parent that is not in the driver list leaves only its short name to show, and
                // the system sorts as a non-clone.
                info.is_clone = false;
                if (copydesc)
                    info.parent = driver.parent;
            }
        }
        if (copydesc)
            info.description = driver.type.fullname();
        m_filter_data.add_manufacturer(driver.manufacturer ? driver.manufacturer : "");
        m_filter_data.add_year(driver.year ? driver.year : "");
    }
}

ui_system_info *system_list::find_system(std::string_view shortname)
{
    // The binary search relies on m_systems keeping the driver list's order and on comparing names
    // by that same order.
    auto const found = std::lower_bound(m_systems.begin(), m_systems.end(), shortname,
                                        [](ui_system_info const &info, std::string_view name)
                                        { return compare_shortname(info.driver->name, name) < 0; });
    if (found == m_systems.end() || compare_shortname(found->driver->name, shortname) != 0)
        return nullptr;
    return &*found;
}

void system_list::load_titles(util::core_file &file)
{
    char readbuf[1024];
    while (file.gets(readbuf, sizeof(readbuf)))
    {
        std::string_view line(readbuf, sizeof(readbuf));
        // The view covers the whole buffer, so it is cut at the first NUL, CR or LF. A character
        // that is not found gives npos, which loses to the others in the minimum.
        line = line.substr(0, std::min(line.find('\0'), std::min(line.find('\r'), line.find('\n'))));
        std::size_t const tab = line.find('\t');
        if (tab == std::string_view::npos)
            continue;
        // Fields are separated by tabs: "abc", tab, "Title", tab, "Reading" gives the short name
        // "abc", then the description and the reading. Lines without a tab or with an unknown
        // short name are skipped.
        std::string_view const shortname = line.substr(0, tab);
        ui_system_info *const info = find_system(shortname);
        if (!info)
            continue;

        std::string_view rest = line.substr(tab + 1);
        std::size_t const second = rest.find('\t');
        // Without a second tab, second is npos and substr takes the whole remainder as the
        // description.
        std::string_view const description = strtrimspace(rest.substr(0, second));
        if (description.empty())
        {
            osd_printf_warning("Empty translated description for system '%s'\n", shortname);
        }
        else if (!info->description.empty())
        {
            osd_printf_warning("Multiple translated descriptions for system '%s' ('%s' and '%s')\n", shortname,
                               info->description, description);
        }
        else
        {
            // The first description for a system wins; later ones only cause the warning above.
            info->description = description;
        }

        if (second == std::string_view::npos)
            continue;
        rest = rest.substr(second + 1);
        // Anything after a further tab is ignored.
        std::string_view const reading = strtrimspace(rest.substr(0, rest.find('\t')));
        if (reading.empty())
        {
            osd_printf_warning("Empty translated description reading for system '%s'\n", shortname);
            continue;
        }
        // The reading is kept as wide text for collation and as two search keys, alone and behind
        // the manufacturer.
        info->description_reading = wstring_from_utf8(reading);
        info->search_description_reading = search_key(reading);
        info->search_manufacturer_reading = search_key(joined(info->driver->manufacturer, reading));
    }

    // Systems the file left without a title take the built-in one. This has to wait until all
    // lines are read, or a real translation would look like a duplicate.
    for (ui_system_info &info : m_systems)
        if (info.description.empty())
            info.description = info.driver->type.fullname();
}

void system_list::populate_parents()
{
    for (ui_system_info &info : m_systems)
    {
        if (!has_parent(*info.driver))
            continue;
        if (ui_system_info const *const parent = find_system(info.driver->parent))
        {
            // The reading is copied along with the title because sort_browser_order prefers it
            // when it makes a clone's parent key, which then matches the parent's own key.
            info.parent = parent->description;
            info.parent_reading = parent->description_reading;
        }
        else
        {
            // With no such system in the list, the parent's short name serves as its title and the
            // reading stays empty.
            info.parent = info.driver->parent;
        }
    }
}

} // namespace ui
