/*
 * Runs the menu that lists the software of one system and launches the chosen item. The costly
 * part, a machine_data object, is built once per driver and shared through a session cache: it
 * reads the software lists, marks what is found on disk, sorts the records and then starts a
 * thread that prepares search keys. populate() turns those records into menu rows, by filter alone
 * or ranked against the search text. Rows, search items and the display list all point into the
 * record vector, so it must not change once sorting is done, and the thread must be joined before
 * the search items are touched.
 */
#include "selsoft.h"

#include "inifile.h"
#include "uiglobals.h"
#include "uiopts.h"
#include "frontend/zelkmgr.h"

#include "emu/diimage.h"
#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/gamedrv.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/softlist.h"
#include "emu/softlist_dev.h"
#include "emu/drivenum.h"
#include "emu/emuinfo.h"
#include "emu/ioport.h"
#include "lib/util/language.h"
#include "emu/uiinput.h"

#include "lib/util/corestr.h"
#include "lib/util/filename.h"
#include "lib/util/strformat.h"
#include "lib/util/unicode.h"

#include "lib/osdcore/osdoutput.h"
#include "lib/osdcore/osdthread.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace ui
{

namespace
{

// The limit on icons held per system; the cache lives in machine_data, so its contents outlast a
// single menu.
constexpr std::size_t ICON_CACHE_SIZE = 128;

// Both names are needed. A record that names a parent which its list does not contain keeps an
// empty parentlongname, and sorting then treats it as a title of its own.
bool known_clone(ui_software_info const &info)
{
    return !info.parentname.empty() && !info.parentlongname.empty();
}

} // namespace

// The keys are made once here because a search measures its text against each of them. The entry
// refers to the record and does not copy it, so the record has to stay at its address for as long
// as the item is used.
menu_select_software::search_item::search_item(ui_software_info const &record)
    : entry(record), search_shortname(search_key(record.shortname)), search_longname(search_key(record.longname))
{
    search_alttitles.reserve(record.alttitles.size());
    for (std::string const &title : record.alttitles)
        search_alttitles.emplace_back(search_key(title));
}

// View 0 out of a total of 1 leaves nowhere to step, so the left and right keys stay on the first
// information view until a larger total is set.
menu_select_software::menu_select_software(zelk_ui_manager &mui, render_container &container,
                                           ui_system_info const &system)
    : menu_select_launch(mui, container, true), m_system_info(system)
{
    reselect_last::s_reselect = false;
    ui_globals::cur_sw_dats_view = 0;
    ui_globals::cur_sw_dats_total = 1;
}

// Builds the data in an order that matters: records first, then the availability flags and the
// sort, and only then the search thread, which takes references to the records. The start-empty
// record is added before the rest, and populate(), sort_entries() and the package count all rely
// on it being at index 0.
menu_select_software::machine_data::machine_data(menu_select_software &menu)
    : m_icon_cache(ICON_CACHE_SIZE), m_right_panel(menu.m_right_panel), m_right_image(menu.m_image_view)
{
    game_driver const &driver = *menu.m_system_info.driver;
    m_entries.emplace_back(driver);

    // The system's configuration serves only while the records are made.
    emu_options &options = menu.machine().options();
    machine_config const config(driver, options);

    // One device that must be loaded and has no file yet is enough to rule out starting empty, so
    // the search stops there. populate() then leaves the "[Start empty]" row out.
    for (device_image_interface &image : device_interface_enumerator<device_image_interface>(config.root_device()))
    {
        if (!image.filename() && image.must_be_loaded())
        {
            m_has_empty_start = false;
            break;
        }
    }

    // Room for every item, so the records are not moved while they are made.
    std::size_t items = 1;
    // The sum is an upper limit, as add_list() skips items that the system cannot take. Two lists
    // of 300 and 50 items give 351 with the start-empty record.
    for (software_list_device &list : device_type_enumerator<software_list_device>(config.root_device()))
        items += list.get_info().size();
    m_entries.reserve(items);
    for (software_list_device &list : device_type_enumerator<software_list_device>(config.root_device()))
        add_list(menu, list, config);

    mark_available(options);
    sort_entries();
    // Sorting moves the records into a new vector, so the thread may start only after it. From
    // here on m_entries is only read, which lets both threads use it without a lock.
    start_search_thread();
    m_filter_data.finalise();

    // Brings back the custom filter that filter_selected() saved under the same name. open() gives
    // a false value on success, hence the negation. The filter is only put in the map; the active
    // filter type is not changed here.
    emu_file file(std::string(menu.ui().options().value(ui_options::OPTION_UI_PATH)), OPEN_FLAG_READ);
    if (!file.open(util::string_format("custom_%s_filter.ini", driver.name)))
    {
        software_filter::ptr filter = software_filter::create(file, m_filter_data, 0);
        if (filter)
            m_filters.emplace(filter->get_type(), std::move(filter));
    }
}

// The thread works on this object's members, so they must outlive it. Destroying a std::thread
// that is still joinable would also end the program.
menu_select_software::machine_data::~machine_data()
{
    if (m_search_thread && m_search_thread->joinable())
        m_search_thread->join();
}

// Makes a record for each usable item of one list, in a single pass. A clone may come before or
// after its parent, so the parent's long name is filled in from whichever side arrives second: the
// clone looks it up among the parents seen, or waits among the orphans until the parent appears.
void menu_select_software::machine_data::add_list(menu_select_software &menu, software_list_device &list,
                                                  machine_config const &config)
{
    std::string const &listname = list.list_name();
    m_filter_data.add_list(listname, list.description());
    menu.check_for_icons(listname.c_str());

    // Parents by short name, and records whose parent was not yet seen, ordered by parent name.
    std::unordered_map<std::string, std::string> parents;
    // Holds positions in m_entries and not pointers, so it stays valid if the vector grows. It is
    // kept sorted by parent name, which the binary searches below depend on.
    std::vector<std::size_t> orphans;
    auto const orphan_before = [this](std::size_t index, std::string const &name)
    { return m_entries[index].parentname < name; };
    auto last_parent = parents.end();

    // The devices that may take a part, in configuration order.
    std::vector<device_image_interface const *> images;
    for (device_image_interface const &image :
         device_interface_enumerator<device_image_interface>(config.root_device()))
        if (image.image_interface())
            images.push_back(&image);

    game_driver const &driver = config.gamedrv();
    for (software_info const &item : list.get_info())
    {
        // Done before the checks that may skip the item, so a parent that this system cannot use
        // still gives its long name to its clones.
        if (item.parent_name().empty())
        {
            auto const [entry, inserted] = parents.emplace(item.short_name(), item.long_name());
            if (inserted)
            {
                // Finds the run of waiting clones of this parent. With orphans whose parents are
                // "alpha", "beta", "beta" and "gamma", the item "beta" selects positions 1 and 2,
                // fills both in and erases them, leaving "alpha" and "gamma".
                auto first = std::lower_bound(orphans.begin(), orphans.end(), item.short_name(), orphan_before);
                auto last = first;
                while (last != orphans.end() && m_entries[*last].parentname == item.short_name())
                    m_entries[*last++].parentlongname = item.long_name();
                orphans.erase(first, last);
            }
        }

        if (item.parts().empty())
            continue;
        // The first part alone decides whether the item is compatible and which device takes it;
        // further parts play no role until the item is selected.
        software_part const &part = item.parts().front();
        if (list.is_compatible(part) != FILTER_COMPATIBLE)
            continue;
        // The first device in configuration order whose interface matches wins, and its instance
        // name is stored in the record. An item that no device accepts gets no record.
        auto const taker = std::find_if(images.begin(), images.end(),
                                        [&part](device_image_interface const *image)
                                        { return part.matches_interface(image->image_interface()); });
        if (taker == images.end())
            continue;
        device_image_interface const *const device = *taker;

        ui_software_info &record =
            m_entries.emplace_back(item, part, driver, listname, device->instance_name(), device->image_type_name());
        if (!record.parentname.empty())
        {
            if (last_parent == parents.end() || last_parent->first != record.parentname)
                last_parent = parents.find(record.parentname);
            if (last_parent != parents.end())
            {
                record.parentlongname = last_parent->second;
            }
            else
            {
                std::size_t const index = m_entries.size() - 1;
                // upper_bound puts the new index after orphans with the same parent name, so the
                // vector stays sorted and equal names keep their order of arrival.
                auto const pos = std::upper_bound(orphans.begin(), orphans.end(), record.parentname,
                                                  [this](std::string const &name, std::size_t other)
                                                  { return name < m_entries[other].parentname; });
                orphans.insert(pos, index);
            }
        }

        // Reached only for items that became records, so the filters offer no region, publisher or
        // year that belongs solely to skipped items.
        m_filter_data.add_region(record.longname);
        m_filter_data.add_publisher(record.publisher);
        m_filter_data.add_year(record.year);
        for (software_info_item const &info : record.info)
            m_filter_data.add_info(info);
        m_filter_data.add_device_type(record.devicetype);
    }
}

// Looks in each ROM path for a folder named after the list and matches what it holds against the
// short names. Only names are compared, so the flag says that something with the right name
// exists, not that its contents are complete.
void menu_select_software::machine_data::mark_available(emu_options const &options)
{
    for (std::string const &listname : m_filter_data.list_names())
    {
        // A list name is joined into a path only when it stays inside the folder.
        if (!safe_path_name(listname))
            continue;
        path_iterator paths(std::string(options.value(emu_options::OPTION_ROMPATH)));
        std::string folder;
        while (paths.next(folder))
        {
            file_enumerator listing(join_path(folder, listname));
            while (osd::directory::entry const *const entry = listing.next())
            {
                // A file loses its extension and a folder keeps its whole name: "Abc.zip" becomes
                // "abc", while a folder called "abc.v1" stays "abc.v1". Anything that is neither
                // is passed over.
                std::string name;
                if (entry->type == osd::directory::entry::entry_type::FILE)
                    name = core_filename_extract_base(entry->name, true);
                else if (entry->type == osd::directory::entry::entry_type::DIR && std::string_view(entry->name) != ".")
                    name = entry->name;
                else
                    continue;
                name = strmakelower(name);
                // The list name is compared as well because two lists may use the same short name,
                // and a file in one list's folder says nothing about the other.
                auto const found = std::find_if(m_entries.begin(), m_entries.end(),
                                                [&name, &listname](ui_software_info const &info)
                                                { return info.shortname == name && info.listname == listname; });
                if (found != m_entries.end())
                    found->available = true;
            }
        }
    }
}

// Orders the records by long name with clones placed after their parent. With "Mid", "Zed" and
// "Alpha", a clone of "Zed" on the same device, the result is Mid, Zed, Alpha, because a clone is
// placed by its parent's name.
void menu_select_software::machine_data::sort_entries()
{
    // The start-empty record and at most one other are already in order.
    if (m_entries.size() < 3)
        return;

    // The collation keys are made once; the records are put in the order of their sorted indices.
    wide_collation const collation;
    // The key vectors leave out the start-empty record, so key i belongs to m_entries[i + 1]. The
    // same shift appears wherever an index from the order is used.
    std::size_t const count = m_entries.size() - 1;
    std::vector<std::wstring> longnames(count), parentlongnames(count);
    std::wstring wide;
    for (std::size_t i = 0; i < count; ++i)
    {
        util::wide_from_utf8(wide, m_entries[i + 1].longname);
        longnames[i] = collation.sort_key(wide);
        if (!m_entries[i + 1].parentlongname.empty())
        {
            util::wide_from_utf8(wide, m_entries[i + 1].parentlongname);
            parentlongnames[i] = collation.sort_key(wide);
        }
    }
    auto const before = [](std::wstring const &a, std::wstring const &b) { return a < b; };
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t ia, std::size_t ib)
                     {
                         ui_software_info const &a = m_entries[ia + 1];
                         ui_software_info const &b = m_entries[ib + 1];
                         bool const clone_a = known_clone(a);
                         bool const clone_b = known_clone(b);
                         // Two titles that are not known clones are compared by their own names.
                         if (!clone_a && !clone_b)
                             return before(longnames[ia], longnames[ib]);
                         if (!clone_a)
                         {
                             // A parent's long name and its clone's parentlongname give equal
                             // keys, so comparing them would put neither first. This explicit
                             // answer sets the parent ahead, and the mirrored test below answers
                             // false for the swapped pair.
                             if (b.parentname == a.shortname && a.instance == b.instance)
                                 return true;
                             return before(longnames[ia], parentlongnames[ib]);
                         }
                         if (!clone_b)
                         {
                             if (a.parentname == b.shortname && a.instance == b.instance)
                                 return false;
                             return before(parentlongnames[ia], longnames[ib]);
                         }
                         // Clones of one parent would tie on the parent's name, so their own long
                         // names decide.
                         if (a.parentname == b.parentname && a.instance == b.instance)
                             return before(longnames[ia], longnames[ib]);
                         return before(parentlongnames[ia], parentlongnames[ib]);
                     });

    std::vector<ui_software_info> sorted;
    sorted.reserve(m_entries.size());
    // The start-empty record goes in first without having been sorted, which keeps it at index 0.
    // The moved-from originals are dropped when the new vector replaces the old one.
    sorted.push_back(std::move(m_entries.front()));
    for (std::size_t index : order)
        sorted.push_back(std::move(m_entries[index + 1]));
    m_entries = std::move(sorted);
}

// Prepares the search keys in the background so that the list can be shown without waiting for
// them. The thread writes m_search_items and nothing else; populate() and the destructor join it
// before those items are used or destroyed.
void menu_select_software::machine_data::start_search_thread()
{
    m_search_thread = std::make_unique<std::thread>(
        osd::start_host_thread("software search",
                               [this]
                               {
                                   // An exception that left the thread function would end the
                                   // program. After a failure the items made so far remain, and
                                   // searches cover only those.
                                   try
                                   {
                                       m_search_items.reserve(m_entries.size());
                                       // Leaving the start-empty record out here is what keeps it
                                       // from ever turning up as a search result.
                                       for (ui_software_info const &entry : m_entries)
                                           if (!entry.startempty)
                                               m_search_items.emplace_back(entry);
                                   }
                                   catch (std::exception const &error)
                                   {
                                       osd_printf_error("Error preparing the software search: %s\n", error.what());
                                   }
                               }));
}

} // namespace ui

namespace ui
{

namespace
{

using data_cache = util::lru_cache_map<game_driver const *, std::shared_ptr<menu_select_software::machine_data>>;

} // namespace

// Rebuilds the rows from the current filter, search text and remembered selection. Changing any of
// these takes effect only when this runs again.
void menu_select_software::populate()
{
    if (!m_data)
    {
        // The cache holds shared pointers, so data pushed out of it stays alive while a menu still
        // has it in m_data. Reopening a system that is still cached also brings back its filter
        // choice.
        data_cache &cache = ui().get_session_data<menu_select_software, data_cache>(8);
        auto found = cache.find(m_system_info.driver);
        if (found != cache.end())
            m_data = found->second;
        else
        {
            m_data = std::make_shared<machine_data>(*this);
            cache.insert({m_system_info.driver, m_data});
        }
    }
    machine_data &data = *m_data;
    auto const filter_found = data.m_filters.find(data.m_filter_type);
    // A null filter lets every record through; that is the case when the active type has no entry
    // in the map.
    software_filter const *const filter = (filter_found != data.m_filters.end()) ? filter_found->second.get() : nullptr;

    m_displaylist.clear();
    if (m_search.empty())
    {
        for (ui_software_info const &entry : data.m_entries)
            if (!entry.startempty && (!filter || filter->apply(entry)))
                m_displaylist.push_back(&entry);
    }
    else
    {
        // Only the first search may have to wait here, since a joined thread is no longer
        // joinable. Without the join, this loop could read the items while the thread is still
        // adding them.
        if (data.m_search_thread && data.m_search_thread->joinable())
            data.m_search_thread->join();
        std::u32string const key = search_key(m_search);
        for (search_item &item : data.m_search_items)
        {
            // The penalty is the smallest distance to any of the names, 0 being an exact match
            // that makes further comparisons pointless. Distances of 0.6 for the short name, 0.2
            // for the long name and 0.3 for an alternative title give 0.2.
            item.penalty = util::edit_distance(key, item.search_shortname);
            if (item.penalty)
                item.penalty = std::min(item.penalty, util::edit_distance(key, item.search_longname));
            for (std::u32string const &title : item.search_alttitles)
                if (item.penalty)
                    item.penalty = std::min(item.penalty, util::edit_distance(key, title));
        }
        // Best first, equals in their order: the order is worked out on small pairs, then each
        // item (its keys with it) moves once.
        std::vector<std::pair<double, std::size_t>> order;
        order.reserve(data.m_search_items.size());
        for (std::size_t i = 0; i < data.m_search_items.size(); ++i)
            order.emplace_back(data.m_search_items[i].penalty, i);
        std::stable_sort(order.begin(), order.end(), [](auto const &a, auto const &b) { return a.first < b.first; });
        std::vector<search_item> sorted;
        sorted.reserve(order.size());
        for (auto const &entry : order)
            sorted.push_back(std::move(data.m_search_items[entry.second]));
        // The new order is kept, so items that tie in the next search follow the order this one
        // left behind.
        data.m_search_items = std::move(sorted);
        // The limit counts rows that passed the filter, so rejected items do not use up places and
        // the best accepted matches are shown.
        for (search_item const &item : data.m_search_items)
        {
            if (m_displaylist.size() >= MAX_SEARCH_RESULTS)
                break;
            if (!filter || filter->apply(item.entry.get()))
                m_displaylist.push_back(&item.entry.get());
        }
    }

    int selected = -1;
    if (m_search.empty() && data.m_has_empty_start)
    {
        // The start-empty record is the first of the entries.
        if (reselect_last::s_software == "[Start empty]")
            selected = 0;
        item_append(std::string(util::lang_translate("[Start empty]")), 0,
                    const_cast<ui_software_info *>(&data.m_entries.front()));
    }
    // Each row carries a pointer to its record as its reference, which the event and selection
    // code casts back. The pointers hold because m_data keeps the records alive.
    for (ui_software_info const *entry : m_displaylist)
    {
        // The number of rows before the append is the index this row will get. With the
        // start-empty row present, the first record is therefore row 1. Short name and list must
        // both match, as a short name can occur in several lists.
        if (selected < 0 && reselect_last::s_software == entry->shortname && reselect_last::s_swlist == entry->listname)
            selected = int(items().size());
        item_append(std::string(entry->longname), std::string(entry->devicetype),
                    entry->parentname.empty() ? 0 : ITEM_INVERT, const_cast<ui_software_info *>(entry));
    }
    if (selected >= 0)
    {
        m_selected_index = selected;
        // Puts the selected row near the middle: row 40 with 21 visible lines makes row 30 the
        // first one shown.
        m_first_shown = selected - m_shown_lines / 2;
    }
    // Clearing the remembered software makes it count for one rebuild only; otherwise later filter
    // changes would keep jumping back to it.
    reselect_last::reset();
}

void menu_select_software::make_topbox_text(std::string &line0, std::string &line1, std::string &line2) const
{
    // The start-empty record is not a package, hence the subtraction. The display list leaves it
    // out too, so both numbers count the same kind of thing.
    std::size_t const total = m_data ? m_data->m_entries.size() - 1 : 0;
    line0 = util::string_format(util::lang_translate("%1$s %2$s ( %3$d / %4$d software packages )"),
                                emulator_info::get_appname(), emulator_info::get_bare_build_version(),
                                int(m_displaylist.size()), int(total));
    line1 = util::string_format(util::lang_translate("%1$s - select software"), m_system_info.description);
    line2 = util::string_format(util::lang_translate("Search: %1$s_"), m_search);
}

void menu_select_software::recompute_metrics(u32 width, u32 height, float aspect)
{
    menu_select_launch::recompute_metrics(width, height, aspect);
    set_custom_space(4.0f * line_height() + 5.0f * border_y(), 4.0f * line_height() + 4.0f * border_y());
}

// The filter type and the filters live in machine_data, so until populate() has made it only the
// collapsed panel can be drawn.
float menu_select_software::draw_left_panel(float x1, float y1, float x2, float y2)
{
    if (!m_data)
        return draw_collapsed_left_panel(x1, y1, x2, y2);
    return menu_select_launch::draw_left_panel<software_filter>(m_data->m_filter_type, m_data->m_filters, x1, y1, x2,
                                                                y2);
}

void menu_select_software::get_selection(ui_software_info const *&software, ui_system_info const *&system) const
{
    // Falls back on the remembered reference when the selected index is out of range or the row
    // has no reference. The software returned can still be null if nothing has been remembered.
    void *const ref = (m_selected_index >= 0 && std::size_t(m_selected_index) < items().size())
                          ? items()[std::size_t(m_selected_index)].ref()
                          : nullptr;
    software = static_cast<ui_software_info const *>(ref ? ref : m_remembered_ref);
    system = &m_system_info;
}

std::string menu_select_software::make_software_description(ui_software_info const &software,
                                                            ui_system_info const *system) const
{
    (void)system;
    return util::string_format(util::lang_translate("Software list/item: %1$s:%2$s"), software.listname,
                               software.shortname);
}

bool menu_select_software::custom_ui_cancel()
{
    return cancel_search();
}

// Returns null for the start-empty record and for a list name that may not be joined into a path.
// The search paths are worked out once per list and then reused, as this is asked for each row
// drawn.
render_texture *menu_select_software::get_icon_texture(int linenum, void *selectedref)
{
    (void)linenum;
    auto const *const record = static_cast<ui_software_info const *>(selectedref);
    if (!m_has_icons || !record || record->startempty == 1 || !safe_path_name(record->listname))
        return nullptr;
    auto paths = m_icon_paths.find(record->listname);
    if (paths == m_icon_paths.end())
        paths = m_icon_paths.emplace(record->listname, make_icon_paths(record->listname.c_str())).first;
    return cached_icon(m_data->m_icon_cache, record, paths->second, record->shortname, record->parentname);
}

void menu_select_software::handle(event const *ev)
{
    // Remembering the first row gives get_selection() an answer before the user has moved. The
    // error text below is drawn even when there is no event.
    if (!m_remembered_ref && !items().empty())
        m_remembered_ref = items().front().ref();
    handle_event(ev);
    draw_error_text();
}

void menu_select_software::handle_event(event const *ev)
{
    if (!ev)
        return;
    // The search gets the event first; whatever it consumes never reaches the keys below.
    if (handle_search_event(*ev))
        return;
    int const last = int(software_filter::COUNT) - 1;
    switch (ev->key)
    {
    case IPT_UI_UP:
        if (m_focus == LEFT_PANEL)
            m_filter_cursor = std::max(0, m_filter_cursor - 1);
        return;
    case IPT_UI_DOWN:
        if (m_focus == LEFT_PANEL)
            m_filter_cursor = std::min(last, m_filter_cursor + 1);
        return;
    case IPT_UI_HOME:
        if (m_focus == LEFT_PANEL)
            m_filter_cursor = 0;
        return;
    case IPT_UI_END:
        if (m_focus == LEFT_PANEL)
            m_filter_cursor = last;
        return;
    case IPT_UI_LEFT:
    case IPT_UI_RIGHT:
    {
        bool const left = ev->key == IPT_UI_LEFT;
        if (m_right_panel == 0)
        {
            left ? previous_image_view() : next_image_view();
        }
        else
        {
            // Stepping stops at either end and does not wrap: with 3 views, going right from view
            // 2 gives 3, which is refused. The text returns to its top line only when the view
            // really changes.
            int const view = int(ui_globals::cur_sw_dats_view) + (left ? -1 : 1);
            if (view >= 0 && view < int(ui_globals::cur_sw_dats_total))
            {
                ui_globals::cur_sw_dats_view = (unsigned char)view;
                m_info_top_line = 0;
            }
        }
        return;
    }
    case IPT_UI_DATS:
        inkey_dats();
        return;
    case IPT_UI_FAVORITES:
        // References of 2 or less are not treated as record pointers, so this check must come
        // before the cast.
        if (std::uintptr_t(ev->item_ref) > 2)
            toggle_favorite(*static_cast<ui_software_info const *>(ev->item_ref));
        return;
    default:
        break;
    }
    // Select launches only from the main list; with the focus elsewhere the key does nothing here.
    if (ev->key == IPT_UI_SELECT && ev->item_ref && m_focus == MAIN_LIST)
        inkey_select(*static_cast<ui_software_info const *>(ev->item_ref));
}

// Does nothing, and shows no message, when there is no manager or it has no favourites.
void menu_select_software::toggle_favorite(ui_software_info const &item)
{
    zelk_machine_manager *const manager = zelk_machine_manager::instance();
    if (!manager || !manager->has_favorite())
        return;
    favorite_manager &favorites = manager->favorite();
    if (favorites.is_favorite_system_software(item))
    {
        machine().popmessage(util::lang_translate("%s\n removed from favorites list."), item.longname);
        favorites.remove_favorite_software(item);
    }
    else
    {
        favorites.add_favorite_software(item);
        machine().popmessage(util::lang_translate("%s\n added to favorites list."), item.longname);
    }
}

void menu_select_software::filter_selected()
{
    if (!m_data || m_filter_cursor < 0 || m_filter_cursor >= int(software_filter::COUNT))
        return;
    auto const type = software_filter::type(m_filter_cursor);
    // A filter is created when first chosen and kept with the shared data, so its settings survive
    // closing the menu. A type for which create() gives null is stored as null and ignored from
    // then on.
    auto found = m_data->m_filters.find(type);
    if (found == m_data->m_filters.end())
        found = m_data->m_filters.emplace(type, software_filter::create(type, m_data->m_filter_data)).first;
    if (!found->second)
        return;
    found->second->show_ui(
        ui(), container(),
        [this](software_filter &chosen)
        {
            software_filter::type const chosen_type = chosen.get_type();
            if (chosen_type == software_filter::CUSTOM)
            {
                // Written whole under a temporary name; a failed write keeps the old file.
                atomic_output_file file(ui().options().value(ui_options::OPTION_UI_PATH));
                // If the file cannot be opened the filter still applies for this session; it just
                // is not there to be loaded when the data is next built.
                if (!file.open(util::string_format("custom_%s_filter.ini", m_system_info.driver->name)))
                {
                    chosen.save_ini(file.file(), 0);
                    file.commit();
                }
            }
            // The type must be set before the reset, because rebuilding the rows reads it to pick
            // the filter. If the callback is never called, the old filter stays active.
            m_data->m_filter_type = chosen_type;
            reset(reset_options::keep_ref);
        });
}

// Audits first and asks questions afterwards, so the user is not led through choices for something
// that cannot start. The enumerator has to be advanced to the driver before the auditor is used.
void menu_select_software::inkey_select(ui_software_info const &item)
{
    game_driver const &driver = *item.driver;
    driver_enumerator enumerator(machine().options(), driver);
    enumerator.next();
    media_auditor auditor(enumerator);
    if (!audit_system_media(auditor))
        return;
    // Starting empty involves no software, so it skips the software audit and the part choice and
    // needs only a BIOS decision.
    if (item.startempty)
    {
        if (!select_bios(driver, true))
        {
            reselect_last::s_reselect = true;
            launch_system(ui(), driver, &item, nullptr, nullptr);
        }
        return;
    }
    software_info const *const swinfo = audit_software_media(enumerator, auditor, item);
    if (!swinfo)
        return;
    // A true result means that a further choice has taken over and nothing is launched here. The
    // parts are considered only if the BIOS step returned false, so at most one of the two takes
    // over.
    if (!select_bios(item, false) && !select_part(*swinfo, item))
    {
        reselect_last::s_reselect = true;
        launch_system(ui(), driver, &item, nullptr, nullptr);
    }
}

} // namespace ui
