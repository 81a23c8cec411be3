// The selection data read from files, each beside a reference doing the core of its work:
// - a favourites file of 1,000 software favourites read back into a new manager, against reading
//   the same file line by line with the text reader alone;
// - the software list data of a system with one list of 5,000 items (parents and clones, two
//   parts each), against building the system's configuration and parsing the same list into its
//   fresh list device (the data build includes that parse, the records, the sort and the folder
//   scan; the search keys, made on a thread of their own, are waited for outside the timing).
#include "bench/support/benchsupport.h"

#include "frontend/ui/inifile.h"
#include "frontend/ui/selsoft.h"
#include "frontend/ui/swlistinfo.h"
#include "frontend/ui/uiopts.h"

#include "emu/drivenum.h"
#include "emu/emuopts.h"
#include "emu/mconfig.h"
#include "emu/softlist_dev.h"

#include "lib/util/corefile.h"
#include "lib/util/strformat.h"

#include "tests/support/swlistsystems.h"
#include "tests/support/testsupport.h"
#include "tests/support/uirig.h"

#include <filesystem>
#include <memory>
#include <string>

namespace
{

using zelk::test::temp_folder;
using zelk::test::ui_machine;

constexpr int FAVOURITES = 1000;
constexpr int ITEMS = 5000;

// A folder holding favorites.ini, hash/uilista.xml and an empty ROM folder for the list.
struct files
{
    files()
    {
        ui_options options;
        options.set_value("ui_path", folder.str(), OPTION_PRIORITY_CMDLINE);
        favorite_manager favorites(options);
        game_driver const &plain = driver_list::driver(std::size_t(driver_list::find("uiplain")));
        for (int i = 0; i < FAVOURITES; ++i)
        {
            ui_software_info info(plain);
            info.startempty = 0;
            info.shortname = util::string_format("item%04d", i);
            info.longname = util::string_format("Favourite Item Number %d (USA)", i);
            info.listname = "benchlist";
            info.year = "1990";
            info.publisher = "Publisher";
            info.part = "cart";
            info.interface = "swa";
            info.instance = "cartridge";
            info.devicetype = "cartridge";
            favorites.add_favorite_software(info);
        }

        std::string list = "<softwarelist name=\"uilista\" description=\"Bench List\">\n";
        for (int i = 0; i < ITEMS; ++i)
        {
            bool const clone = i % 3 != 0;
            list += util::string_format("<software name=\"sw%05d\"%s><description>Software %05d</description>"
                                        "<year>19%02d</year><publisher>Maker %d</publisher>"
                                        "<info name=\"developer\" value=\"Dev %d\"/>"
                                        "<part name=\"a\" interface=\"swa\"/><part name=\"b\" interface=\"swa\"/>"
                                        "</software>\n",
                                        i, clone ? util::string_format(" cloneof=\"sw%05d\"", i - i % 3) : "",
                                        (i * 7919) % ITEMS, 80 + i % 20, i % 50, i % 30);
        }
        list += "</softwarelist>\n";
        std::filesystem::create_directories(folder / "hash");
        std::filesystem::create_directories(folder / "roms/uilista");
        zelk::test::write_file(folder / "hash/uilista.xml", list);
    }

    temp_folder folder;
};

files &bench_files()
{
    static files s_files;
    return s_files;
}

void BM_read_favorites(benchmark::State &state)
{
    ui_options options;
    options.set_value("ui_path", bench_files().folder.str(), OPTION_PRIORITY_CMDLINE);
    for (auto _ : state)
    {
        favorite_manager favorites(options);
        int count = 0;
        favorites.for_each_favorite([&count](ui_software_info const &) { ++count; });
        if (count != FAVOURITES)
            state.SkipWithError("favourites lost");
    }
}
BENCHMARK(BM_read_favorites);

void BM_reference_favorites_lines(benchmark::State &state)
{
    std::string const path = bench_files().folder / "favorites.ini";
    for (auto _ : state)
    {
        util::core_file::ptr file;
        util::core_file::open(path, OPEN_FLAG_READ, file);
        char buffer[1024];
        int lines = 0;
        while (file->gets(buffer, sizeof(buffer)))
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_reference_favorites_lines);
ZELK_BENCH_RATIO("BM_read_favorites", "BM_reference_favorites_lines", 1.5);

ui_machine &machine()
{
    static std::unique_ptr<ui_machine> rig = []
    {
        ui_machine::settings how;
        how.options = [](emu_options &options)
        {
            options.set_value("hashpath", bench_files().folder / "hash", OPTION_PRIORITY_CMDLINE);
            options.set_value("rompath", bench_files().folder / "roms", OPTION_PRIORITY_CMDLINE);
        };
        return std::make_unique<ui_machine>(how);
    }();
    return *rig;
}

class bench_browser : public ui::menu_select_software
{
public:
    bench_browser(zelk_ui_manager &ui, render_container &container, ui_system_info const &system)
        : menu_select_software(ui, container, system)
    {
    }

protected:
    void populate() override {}
    void handle(event const *) override {}
    render_texture *get_icon_texture(int, void *) override { return nullptr; }
};

void BM_software_data(benchmark::State &state)
{
    ui_machine &m = machine();
    m.ui().options().set_value("ui_path", bench_files().folder.str(), OPTION_PRIORITY_CMDLINE);
    ui_system_info const system(driver_uiswmust, driver_list::find("uiswmust"), false);
    bench_browser browser(m.ui(), m.container(), system);
    for (auto _ : state)
    {
        auto data = std::make_unique<ui::menu_select_software::machine_data>(browser);
        // The search keys are made on a thread of their own, which the destructor waits for.
        state.PauseTiming();
        if (data->m_entries.size() != ITEMS + 1)
            state.SkipWithError("records lost");
        data.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_software_data)->Unit(benchmark::kMillisecond);

void BM_reference_list_parse(benchmark::State &state)
{
    emu_options &options = machine().machine().options();
    for (auto _ : state)
    {
        machine_config const config(driver_uiswmust, options);
        auto *const list = dynamic_cast<software_list_device *>(config.root_device().subdevice("list1"));
        if (!list || list->get_info().size() != std::size_t(ITEMS))
            state.SkipWithError("the list did not parse");
    }
}
BENCHMARK(BM_reference_list_parse)->Unit(benchmark::kMillisecond);
ZELK_BENCH_RATIO("BM_software_data", "BM_reference_list_parse", 2.0);

} // namespace
