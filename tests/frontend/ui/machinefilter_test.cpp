// The machine filters: each type's test, the choice stepping, the saved lines and reading them
// back, and the filter data that carries the current filter from run to run.
#include "systemlist.h"
#include "utils.h"

#include "menu.h"

#include "drivenum.h"
#include "gamedrv.h"
#include "rendfont.h"
#include "romentry.h"

#include "corefile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

using ui::machine_filter;

game_driver const &system_named(char const *name)
{
    int const index = driver_list::find(name);
    if (index < 0)
        throw std::runtime_error(name);
    return driver_list::driver(std::size_t(index));
}

// A record over a copy of a test system with other flags, texts and ROMs.
struct fixture_system
{
    fixture_system(u32 flags, char const *manufacturer = "Test", char const *year = "2024",
                   tiny_rom_entry const *rom = nullptr)
        : driver(system_named("uiplain")), info(driver, 0, false)
    {
        driver.flags = machine_flags::type(flags);
        driver.manufacturer = manufacturer;
        driver.year = year;
        driver.rom = rom;
    }
    fixture_system(fixture_system const &) = delete;

    game_driver driver;
    ui_system_info info;
};

machine_filter::ptr read_line(std::string const &text, ui::machine_filter_data const &data, unsigned indent)
{
    util::core_file::ptr file;
    if (util::core_file::open_ram_copy(text.data(), text.size(), OPEN_FLAG_READ, file))
        return nullptr;
    return machine_filter::create(*file, data, indent);
}

// What save_ini writes, as the bytes on disk.
std::string saved(machine_filter const &filter, unsigned indent)
{
    char pattern[] = "/tmp/zelk_filter_XXXXXX";
    int const fd = mkstemp(pattern);
    close(fd);
    {
        util::core_file::ptr file;
        EXPECT_FALSE(util::core_file::open(pattern, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file));
        filter.save_ini(*file, indent);
    }
    std::ifstream in(pattern, std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(pattern);
    return bytes;
}

ui::machine_filter_data data_with(std::vector<char const *> manufacturers, std::vector<char const *> years)
{
    ui::machine_filter_data data;
    for (char const *m : manufacturers)
        data.add_manufacturer(m);
    for (char const *y : years)
        data.add_year(y);
    data.finalise();
    return data;
}

TEST(MachineFilter, EachPlainTypeTestsItsFlag)
{
    ui::machine_filter_data const data;
    tiny_rom_entry const disk_roms[] = {rom_region("maincpu", 0x100), rom_load("a.bin", 0, 0x100, nullptr),
                                        disk_region("disks"), rom_end()};
    tiny_rom_entry const plain_roms[] = {rom_region("maincpu", 0x100), rom_end(), disk_region("after end")};
    fixture_system const none(0);
    fixture_system all(machine_flags::NOT_WORKING | machine_flags::MECHANICAL | machine_flags::IS_BIOS_ROOT |
                           machine_flags::SUPPORTS_SAVE | machine_flags::SWAP_XY,
                       "Test", "2024", disk_roms);
    fixture_system const romless(0, "Test", "2024", plain_roms);
    all.info.available = true;

    struct row
    {
        machine_filter::type type;
        bool none, all;
    };
    for (row const &r : {row{machine_filter::ALL, true, true}, row{machine_filter::AVAILABLE, false, true},
                         row{machine_filter::UNAVAILABLE, true, false}, row{machine_filter::WORKING, true, false},
                         row{machine_filter::NOT_WORKING, false, true}, row{machine_filter::MECHANICAL, false, true},
                         row{machine_filter::NOT_MECHANICAL, true, false}, row{machine_filter::FAVORITE, true, true},
                         row{machine_filter::BIOS, false, true}, row{machine_filter::NOT_BIOS, true, false},
                         row{machine_filter::SAVE, false, true}, row{machine_filter::NOSAVE, true, false},
                         row{machine_filter::CHD, false, true}, row{machine_filter::NOCHD, true, false},
                         row{machine_filter::VERTICAL, false, true}, row{machine_filter::HORIZONTAL, true, false}})
    {
        SCOPED_TRACE(machine_filter::config_name(r.type));
        machine_filter::ptr const filter = machine_filter::create(r.type, data);
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->get_type(), r.type);
        EXPECT_EQ(filter->apply(none.info), r.none);
        EXPECT_EQ(filter->apply(all.info), r.all);
        EXPECT_EQ(filter->filter_text(), nullptr);
        EXPECT_FALSE(filter->wants_adjuster());
    }
    // The region walk stops at the end row.
    EXPECT_FALSE(machine_filter::create(machine_filter::CHD, data)->apply(romless.info));
}

TEST(MachineFilter, ParentsCountBiosChildrenAndMissingParentsAsParents)
{
    ui::machine_filter_data const data;
    machine_filter::ptr const parents = machine_filter::create(machine_filter::PARENTS, data);
    machine_filter::ptr const clones = machine_filter::create(machine_filter::CLONES, data);
    for (auto const &[name, parent] :
         {std::pair{"uiplain", true}, std::pair{"uibios", true}, std::pair{"uiclone", true},
          std::pair{"uiorphan", true}, std::pair{"uiclonek", false}})
    {
        SCOPED_TRACE(name);
        ui_system_info const info(system_named(name), 0, false);
        EXPECT_EQ(parents->apply(info), parent);
        EXPECT_EQ(clones->apply(info), !parent);
    }
}

TEST(MachineFilter, ManufacturerAndYearChoose)
{
    EXPECT_EQ(ui::extract_manufacturer("Maker (Licensee license)"), "Maker");
    EXPECT_EQ(ui::extract_manufacturer("(bootleg)"), "(bootleg)");
    EXPECT_EQ(ui::extract_manufacturer("Plain"), "Plain");
    ui::machine_filter_data const data =
        data_with({"Maker (Licensee license)", "Maker", "(bootleg)", "Other"}, {"1999", "2001", "1999"});
    EXPECT_EQ(data.manufacturers(), (std::vector<std::string>{"(bootleg)", "Maker", "Other"}));
    EXPECT_EQ(data.years(), (std::vector<std::string>{"1999", "2001"}));

    machine_filter::ptr const maker = machine_filter::create(machine_filter::MANUFACTURER, data, "Maker");
    fixture_system const licensed(0, "Maker (Licensee license)");
    fixture_system const other(0, "Other");
    fixture_system const bootleg(0, "(bootleg)");
    EXPECT_STREQ(maker->filter_text(), "Maker");
    EXPECT_TRUE(maker->apply(licensed.info));
    EXPECT_FALSE(maker->apply(other.info));
    machine_filter::ptr const paren = machine_filter::create(machine_filter::MANUFACTURER, data, "(bootleg)");
    EXPECT_TRUE(paren->apply(bootleg.info));

    // A value not among the choices selects the first; an empty list passes everything.
    machine_filter::ptr const year = machine_filter::create(machine_filter::YEAR, data, "1888");
    EXPECT_STREQ(year->filter_text(), "1999");
    fixture_system const y2001(0, "Test", "2001");
    EXPECT_FALSE(year->apply(y2001.info));
    ui::machine_filter_data const empty;
    machine_filter::ptr const open_year = machine_filter::create(machine_filter::YEAR, empty, "1999");
    EXPECT_TRUE(open_year->apply(y2001.info));
    EXPECT_FALSE(open_year->wants_adjuster());
    EXPECT_EQ(open_year->filter_text(), nullptr);
    EXPECT_EQ(open_year->arrow_flags(), 0u);
}

TEST(MachineFilter, ChoiceSteppingHasNoWrapAndASelectionPastTheEndMovesToTheLast)
{
    ui::machine_filter_data const three = data_with({}, {"1990", "1991", "1992"});
    machine_filter::ptr const year = machine_filter::create(machine_filter::YEAR, three);
    EXPECT_EQ(year->arrow_flags(), ui::menu::ITEM_RIGHT_ARROW);
    EXPECT_FALSE(year->adjust_left());
    EXPECT_TRUE(year->adjust_right());
    EXPECT_EQ(year->arrow_flags(), ui::menu::ITEM_LEFT_ARROW | ui::menu::ITEM_RIGHT_ARROW);
    EXPECT_TRUE(year->adjust_right());
    EXPECT_STREQ(year->adjust_text(), "1992");
    EXPECT_EQ(year->arrow_flags(), ui::menu::ITEM_LEFT_ARROW);
    EXPECT_FALSE(year->adjust_right());

    ui::machine_filter_data const one = data_with({}, {"1990"});
    EXPECT_EQ(machine_filter::create(machine_filter::YEAR, one)->arrow_flags(), 0u);

    // A selection of 7 over three choices: the list (the data's own vector) shrank under the filter.
    ui::machine_filter_data shrinking = data_with({}, {"1", "2", "3", "4", "5", "6", "7", "8"});
    machine_filter::ptr const seventh = machine_filter::create(machine_filter::YEAR, shrinking, "8");
    shrinking = data_with({}, {"x", "y", "z"});
    EXPECT_EQ(seventh->filter_text(), nullptr);
    EXPECT_FALSE(seventh->adjust_right());
    EXPECT_TRUE(seventh->adjust_left());
    EXPECT_STREQ(seventh->filter_text(), "z");
}

TEST(MachineFilter, SavedLinesAndReadingThemBack)
{
    ui::machine_filter_data const data = data_with({"Maker"}, {"1999", "2000 "});
    EXPECT_EQ(saved(*machine_filter::create(machine_filter::WORKING, data), 0), "\xEF\xBB\xBFWorking = 1\r\n");
    EXPECT_EQ(saved(*machine_filter::create(machine_filter::WORKING, data), 1), "\xEF\xBB\xBF  Working = 1\r\n");
    EXPECT_EQ(saved(*machine_filter::create(machine_filter::YEAR, data, "1999"), 1), "\xEF\xBB\xBF  Year = 1999\r\n");

    struct row
    {
        char const *line;
        unsigned indent;
        int type; // -1: no filter
        char const *text;
    };
    for (row const &r :
         {row{"  Year = 1999\n", 1, machine_filter::YEAR, "1999"}, row{"  Year = 1999\n", 0, -1, nullptr},
          row{"Year = 1999\n", 1, -1, nullptr}, row{"Year=1999\n", 0, -1, nullptr},
          row{"year = 1999\n", 0, -1, nullptr}, row{"Year = 2000 \r\n", 0, machine_filter::YEAR, "2000 "},
          row{"\xEF\xBB\xBFManufacturer = Maker", 0, machine_filter::MANUFACTURER, "Maker"},
          row{"Not Working = 1\n", 0, machine_filter::NOT_WORKING, nullptr}, row{" = 1\n", 0, -1, nullptr},
          row{"", 0, -1, nullptr}})
    {
        SCOPED_TRACE(r.line);
        machine_filter::ptr const filter = read_line(r.line, data, r.indent);
        if (r.type < 0)
        {
            EXPECT_EQ(filter, nullptr);
            continue;
        }
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->get_type(), r.type);
        if (r.text)
        {
            EXPECT_STREQ(filter->filter_text(), r.text);
        }
    }
}

TEST(MachineFilter, AdornedNamesMarkTheFiltersOwnType)
{
    ui::machine_filter_data const data;
    machine_filter::ptr const year = machine_filter::create(machine_filter::YEAR, data);
    EXPECT_EQ(year->adorned_display_name(machine_filter::YEAR), convert_command_glyph("_> ") + "Year");
    EXPECT_EQ(year->adorned_display_name(machine_filter::BIOS), "BIOS");
    EXPECT_NE(convert_command_glyph("_> "), "_> ");
}

TEST(MachineFilterData, ConfigStringAndLoadKeepingAHeldFilter)
{
    ui::machine_filter_data data = data_with({"Maker"}, {"1999", "2000"});
    EXPECT_EQ(data.get_config_string(), "Unfiltered");
    data.set_current_filter_type(machine_filter::WORKING);
    EXPECT_EQ(data.get_config_string(), "Working");
    ASSERT_NE(data.get_filter(machine_filter::WORKING), nullptr);
    EXPECT_EQ(data.get_config_string(), "Working");

    util::core_file::ptr file;
    std::string const year_line = "\xEF\xBB\xBFYear = 2000\r\n";
    ASSERT_FALSE(util::core_file::open_ram_copy(year_line.data(), year_line.size(), OPEN_FLAG_READ, file));
    ASSERT_TRUE(data.load_ini(*file));
    EXPECT_EQ(data.get_current_filter_type(), machine_filter::YEAR);
    EXPECT_EQ(data.get_config_string(), "Year,2000");

    // A held filter of the type wins over the one read; a line that yields nothing changes nothing.
    data.set_filter(machine_filter::create(machine_filter::YEAR, data, "1999"));
    ASSERT_FALSE(util::core_file::open_ram_copy(year_line.data(), year_line.size(), OPEN_FLAG_READ, file));
    ASSERT_TRUE(data.load_ini(*file));
    EXPECT_EQ(data.get_config_string(), "Year,1999");
    std::string const bad = "Nothing = 1\n";
    ASSERT_FALSE(util::core_file::open_ram_copy(bad.data(), bad.size(), OPEN_FLAG_READ, file));
    EXPECT_FALSE(data.load_ini(*file));
    EXPECT_EQ(data.get_current_filter_type(), machine_filter::YEAR);
}

} // namespace
