#include "selsoft.h"

#include "uiopts.h"

#include "diimage.h"
#include "emuopts.h"
#include "fileio.h"
#include "gamedrv.h"
#include "machine.h"
#include "mconfig.h"
#include "softlist.h"
#include "softlist_dev.h"

#include "corestr.h"
#include "filename.h"
#include "strformat.h"
#include "unicode.h"

#include "osdoutput.h"
#include "osdthread.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace ui
{

namespace
{

constexpr std::size_t ICON_CACHE_SIZE = 128;

bool known_clone(ui_software_info const &info)
{
    return !info.parentname.empty() && !info.parentlongname.empty();
}

} // namespace

menu_select_software::search_item::search_item(ui_software_info const &record)
    : entry(record), search_shortname(search_key(record.shortname)), search_longname(search_key(record.longname))
{
    search_alttitles.reserve(record.alttitles.size());
    for (std::string const &title : record.alttitles)
        search_alttitles.emplace_back(search_key(title));
}

menu_select_software::menu_select_software(zelk_ui_manager &mui, render_container &container,
                                           ui_system_info const &system)
    : menu_select_launch(mui, container, true), m_system_info(system)
{
}

menu_select_software::machine_data::machine_data(menu_select_software &menu)
    : m_icon_cache(ICON_CACHE_SIZE), m_right_panel(menu.m_right_panel), m_right_image(menu.m_image_view)
{
    game_driver const &driver = *menu.m_system_info.driver;
    m_entries.emplace_back(driver);

    // The system's configuration serves only while the records are made.
    emu_options &options = menu.machine().options();
    machine_config const config(driver, options);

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
    for (software_list_device &list : device_type_enumerator<software_list_device>(config.root_device()))
        items += list.get_info().size();
    m_entries.reserve(items);
    for (software_list_device &list : device_type_enumerator<software_list_device>(config.root_device()))
        add_list(menu, list, config);

    mark_available(options);
    sort_entries();
    start_search_thread();
    m_filter_data.finalise();

    emu_file file(std::string(menu.ui().options().value("ui_path")), OPEN_FLAG_READ);
    if (!file.open(util::string_format("custom_%s_filter.ini", driver.name)))
    {
        software_filter::ptr filter = software_filter::create(file, m_filter_data, 0);
        if (filter)
            m_filters.emplace(filter->get_type(), std::move(filter));
    }
}

menu_select_software::machine_data::~machine_data()
{
    if (m_search_thread && m_search_thread->joinable())
        m_search_thread->join();
}

void menu_select_software::machine_data::add_list(menu_select_software &menu, software_list_device &list,
                                                  machine_config const &config)
{
    std::string const &listname = list.list_name();
    m_filter_data.add_list(listname, list.description());
    menu.check_for_icons(listname.c_str());

    // Parents by short name, and records whose parent was not yet seen, ordered by parent name.
    std::unordered_map<std::string, std::string> parents;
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
        if (item.parent_name().empty())
        {
            auto const [entry, inserted] = parents.emplace(item.short_name(), item.long_name());
            if (inserted)
            {
                auto first = std::lower_bound(orphans.begin(), orphans.end(), item.short_name(), orphan_before);
                auto last = first;
                while (last != orphans.end() && m_entries[*last].parentname == item.short_name())
                    m_entries[*last++].parentlongname = item.long_name();
                orphans.erase(first, last);
            }
        }

        if (item.parts().empty())
            continue;
        software_part const &part = item.parts().front();
        if (list.is_compatible(part) != FILTER_COMPATIBLE)
            continue;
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
                auto const pos = std::upper_bound(orphans.begin(), orphans.end(), record.parentname,
                                                  [this](std::string const &name, std::size_t other)
                                                  { return name < m_entries[other].parentname; });
                orphans.insert(pos, index);
            }
        }

        m_filter_data.add_region(record.longname);
        m_filter_data.add_publisher(record.publisher);
        m_filter_data.add_year(record.year);
        for (software_info_item const &info : record.info)
            m_filter_data.add_info(info);
        m_filter_data.add_device_type(record.devicetype);
    }
}

void menu_select_software::machine_data::mark_available(emu_options const &options)
{
    for (std::string const &listname : m_filter_data.list_names())
    {
        // A list name is joined into a path only when it stays inside the folder.
        if (!safe_path_name(listname))
            continue;
        path_iterator paths(std::string(options.value("rompath")));
        std::string folder;
        while (paths.next(folder))
        {
            file_enumerator listing(join_path(folder, listname));
            while (osd::directory::entry const *const entry = listing.next())
            {
                std::string name;
                if (entry->type == osd::directory::entry::entry_type::FILE)
                    name = core_filename_extract_base(entry->name, true);
                else if (entry->type == osd::directory::entry::entry_type::DIR && std::string_view(entry->name) != ".")
                    name = entry->name;
                else
                    continue;
                name = strmakelower(name);
                auto const found = std::find_if(m_entries.begin(), m_entries.end(),
                                                [&name, &listname](ui_software_info const &info)
                                                { return info.shortname == name && info.listname == listname; });
                if (found != m_entries.end())
                    found->available = true;
            }
        }
    }
}

void menu_select_software::machine_data::sort_entries()
{
    if (m_entries.size() < 3)
        return;

    // The collation keys are made once; the records are put in the order of their sorted indices.
    wide_collation const collation;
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
                         if (!clone_a && !clone_b)
                             return before(longnames[ia], longnames[ib]);
                         if (!clone_a)
                         {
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
                         if (a.parentname == b.parentname && a.instance == b.instance)
                             return before(longnames[ia], longnames[ib]);
                         return before(parentlongnames[ia], parentlongnames[ib]);
                     });

    std::vector<ui_software_info> sorted;
    sorted.reserve(m_entries.size());
    sorted.push_back(std::move(m_entries.front()));
    for (std::size_t index : order)
        sorted.push_back(std::move(m_entries[index + 1]));
    m_entries = std::move(sorted);
}

void menu_select_software::machine_data::start_search_thread()
{
    m_search_thread = std::make_unique<std::thread>(
        osd::start_host_thread("software search",
                               [this]
                               {
                                   try
                                   {
                                       m_search_items.reserve(m_entries.size());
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
