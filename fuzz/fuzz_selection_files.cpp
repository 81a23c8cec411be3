// The selection menus' readers of user files. The first byte picks the reader, the rest is the
// file: 0 a category INI file, indexed and every category read back; 1 and 2 one machine filter
// line (custom filters with their sub-filters) at indent 0 and 1, applied and saved again; 3 a
// system names file, built into the system list; 4 an icon file; 5 a favourites file; 6 and 7
// one software filter line at indent 0 and 1, applied and saved again. Nothing may crash, hang,
// read past the input or allocate out of proportion to it; an icon that decodes is at most 1024
// pixels a side.
#include "fuzzsupport.h"

#include "frontend/ui/inifile.h"
#include "frontend/ui/selmenu.h"
#include "frontend/ui/swlistinfo.h"
#include "frontend/ui/systemlist.h"
#include "frontend/ui/uiopts.h"
#include "frontend/ui/utils.h"

#include "emu/drivenum.h"
#include "emu/emuopts.h"
#include "emu/gamedrv.h"

#include "lib/util/corefile.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_set>

namespace
{

zelk::fuzz::scratch_working_folder &folder()
{
    static zelk::fuzz::scratch_working_folder s_folder("zelk-fuzz-selection");
    return s_folder;
}

void write_file(char const *name, std::uint8_t const *data, std::size_t size)
{
    std::ofstream file(folder().path() + "/" + name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<char const *>(data), std::streamsize(size));
}

void category_file(std::uint8_t const *data, std::size_t size)
{
    write_file("fuzz.ini", data, size);
    ui_options options;
    options.set_value("categorypath", folder().path(), OPTION_PRIORITY_CMDLINE);
    inifile_manager const files(options);
    for (std::size_t file = 0; file < files.file_count(); ++file)
    {
        for (std::size_t category = 0; category < files.category_count(file); ++category)
        {
            std::unordered_set<game_driver const *> systems;
            files.load_ini_category(file, category, systems);
            if (systems.size() > driver_list::total())
                std::abort();
        }
    }
}

void filter_line(std::uint8_t const *data, std::size_t size, unsigned indent)
{
    ui::machine_filter_data filters;
    filters.add_manufacturer("Maker");
    filters.add_year("1999");
    filters.finalise();
    util::core_file::ptr file;
    if (util::core_file::open_ram(data, size, OPEN_FLAG_READ, file))
        return;
    ui::machine_filter::ptr const filter = ui::machine_filter::create(*file, filters, indent);
    if (!filter)
        return;
    ui_system_info const empty(driver_list::driver(0), 0, false);
    filter->apply(empty);
    filter->adjust_right();
    filter->adjust_left();
    util::core_file::ptr out;
    if (!util::core_file::open((folder().path() + "/saved.ini").c_str(), OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, out))
        filter->save_ini(*out, indent);
}

void names_file(std::uint8_t const *data, std::size_t size)
{
    write_file("names.lst", data, size);
    ui_options options;
    options.set_value("historypath", folder().path(), OPTION_PRIORITY_CMDLINE);
    options.set_value("system_names", "names.lst", OPTION_PRIORITY_CMDLINE);
    ui::system_list &list = ui::system_list::instance();
    list.reset_cache();
    list.cache_data(options);
    list.wait_available(ui::system_list::AVAIL_ALL);
}

void icon_file(std::uint8_t const *data, std::size_t size)
{
    util::core_file::ptr file;
    if (util::core_file::open_ram(data, size, OPEN_FLAG_READ, file))
        return;
    bitmap_argb32 bitmap(2, 2);
    ui::render_load_ico_highest_detail(*file, bitmap);
    if (bitmap.valid() && (bitmap.width() > 1024 || bitmap.height() > 1024))
        std::abort();
}

void favorites_file(std::uint8_t const *data, std::size_t size)
{
    write_file("favorites.ini", data, size);
    ui_options options;
    options.set_value("ui_path", folder().path(), OPTION_PRIORITY_CMDLINE);
    favorite_manager favorites(options);
    std::size_t count = 0;
    favorites.for_each_sorted([&count](ui_software_info const &) { ++count; });
    // Each record takes at least 16 lines.
    if (count > size / 16 + 1)
        std::abort();
}

void software_filter_line(std::uint8_t const *data, std::size_t size, unsigned indent)
{
    ui::software_filter_data filters;
    filters.add_list("list", "The List");
    filters.add_year("1999");
    filters.add_publisher("Maker (Licensee)");
    filters.add_region("Game (USA)");
    filters.finalise();
    util::core_file::ptr file;
    if (util::core_file::open_ram(data, size, OPEN_FLAG_READ, file))
        return;
    ui::software_filter::ptr const filter = ui::software_filter::create(*file, filters, indent);
    if (!filter)
        return;
    ui_software_info const system(driver_list::driver(0));
    filter->apply(system);
    filter->adjust_right();
    filter->adjust_left();
    util::core_file::ptr out;
    if (!util::core_file::open((folder().path() + "/saved.ini").c_str(), OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, out))
        filter->save_ini(*out, indent);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    if (!size)
        return 0;
    zelk::fuzz::capture().clear();
    switch (data[0] % 8)
    {
    case 0:
        category_file(data + 1, size - 1);
        break;
    case 1:
        filter_line(data + 1, size - 1, 0);
        break;
    case 2:
        filter_line(data + 1, size - 1, 1);
        break;
    case 3:
        names_file(data + 1, size - 1);
        break;
    case 4:
        icon_file(data + 1, size - 1);
        break;
    case 5:
        favorites_file(data + 1, size - 1);
        break;
    case 6:
        software_filter_line(data + 1, size - 1, 0);
        break;
    case 7:
        software_filter_line(data + 1, size - 1, 1);
        break;
    }
    return 0;
}
