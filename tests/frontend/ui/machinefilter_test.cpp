// The machine filters: each type's test, the choice stepping, the saved lines and reading them
// back, the filter data that carries the current filter from run to run, and the category and
// custom filters with their configuration menus.
#include "frontend/ui/inifile.h"
#include "frontend/ui/selector.h"
#include "frontend/ui/systemlist.h"
#include "frontend/ui/uiopts.h"
#include "frontend/ui/utils.h"

#include "frontend/ui/menu.h"

#include "tests/support/uirig.h"

#include "emu/drivenum.h"
#include "emu/gamedrv.h"
#include "emu/render/rendfont.h"
#include "emu/romentry.h"

#include "lib/util/corefile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using zelk::test::ui_machine;

using ui::machine_filter;

// A wrong name throws with that name as the message, so the negative index is not converted to a
// huge unsigned one.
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
    // The record is built over the member driver first and the fields are changed afterwards. That
    // works because info refers to this driver, which is also why the driver is declared before it
    // and why copying is deleted: a copy's info would still refer to the source's driver.
    fixture_system(u32 flags, char const *manufacturer = "Test", char const *year = "2024",
                   tiny_rom_entry const *rom = nullptr)
        : driver(system_named("uiplain")), info(driver, 0, false)
    {
        driver.flags = machine_flags::type(flags);
        driver.manufacturer = manufacturer;
        driver.year = year;
        // The default is a null ROM list, so the plain fixtures also put the disk filters through
        // a system without one.
        driver.rom = rom;
    }
    fixture_system(fixture_system const &) = delete;

    game_driver driver;
    ui_system_info info;
};

// Parses one saved filter from memory, or gives null when the text cannot be opened or yields no
// filter. For a custom filter, create goes on to read the indented lines that follow in the same
// file.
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
    // mkstemp makes a file with a unique name, so tests running side by side do not share it. Its
    // descriptor is closed at once because core_file opens the file again by its path.
    char pattern[] = "/tmp/zelk_filter_XXXXXX";
    int const fd = mkstemp(pattern);
    close(fd);
    {
        // The file lives in this inner block so that it is closed, and its contents written out,
        // before the bytes are read back.
        util::core_file::ptr file;
        EXPECT_FALSE(util::core_file::open(pattern, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file));
        filter.save_ini(*file, indent);
    }
    std::ifstream in(pattern, std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(pattern);
    return bytes;
}

// The values are added in the given order, duplicates included, and finalise turns them into the
// sorted lists that filters index. A filter refers to the list inside the data, so the returned
// object has to outlive the filters made from it.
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
    // The disk region makes the second system pass CHD. The list below has one too, but after its
    // end row, where it must not count.
    tiny_rom_entry const disk_roms[] = {rom_region("maincpu", 0x100), rom_load("a.bin", 0, 0x100, nullptr),
                                        disk_region("disks"), rom_end()};
    tiny_rom_entry const plain_roms[] = {rom_region("maincpu", 0x100), rom_end(), disk_region("after end")};
    fixture_system const none(0);
    // This fixture is not const, since available is set on its record afterwards. SWAP_XY is the
    // flag that makes it vertical.
    fixture_system all(machine_flags::NOT_WORKING | machine_flags::MECHANICAL | machine_flags::IS_BIOS_ROOT |
                           machine_flags::SUPPORTS_SAVE | machine_flags::SWAP_XY,
                       "Test", "2024", disk_roms);
    fixture_system const romless(0, "Test", "2024", plain_roms);
    all.info.available = true;

    // A row gives the expected answer for the system with no flags and for the one with them.
    // Opposite types have mirrored answers; ALL and FAVORITE pass both systems.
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
        // An ASSERT, because the checks below dereference the filter.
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
    // Of these five, uiclonek, a clone of uiclone, is the only one expected to count as a clone. A
    // system with a parent that is a BIOS or cannot be found goes with the parents.
    for (auto const &[name, parent] :
         {std::pair{"uiplain", true}, std::pair{"uibios", true}, std::pair{"uiclone", true},
          std::pair{"uiorphan", true}, std::pair{"uiclonek", false}})
    {
        SCOPED_TRACE(name);
        ui_system_info const info(system_named(name), 0, false);
        EXPECT_EQ(parents->apply(info), parent);
        // The two types are exact opposites, so no system passes both or neither.
        EXPECT_EQ(clones->apply(info), !parent);
    }
}

TEST(MachineFilter, ManufacturerAndYearChoose)
{
    // The text before the bracket is the maker. When the bracket comes first there is nothing
    // before it, and the whole text is kept.
    EXPECT_EQ(ui::extract_manufacturer("Maker (Licensee license)"), "Maker");
    EXPECT_EQ(ui::extract_manufacturer("(bootleg)"), "(bootleg)");
    EXPECT_EQ(ui::extract_manufacturer("Plain"), "Plain");
    // Four makers become three, because the licensed name reduces to Maker and then duplicates the
    // plain one. Three years become two in the same way.
    ui::machine_filter_data const data =
        data_with({"Maker (Licensee license)", "Maker", "(bootleg)", "Other"}, {"1999", "2001", "1999"});
    EXPECT_EQ(data.manufacturers(), (std::vector<std::string>{"(bootleg)", "Maker", "Other"}));
    EXPECT_EQ(data.years(), (std::vector<std::string>{"1999", "2001"}));

    machine_filter::ptr const maker = machine_filter::create(machine_filter::MANUFACTURER, data, "Maker");
    fixture_system const licensed(0, "Maker (Licensee license)");
    fixture_system const other(0, "Other");
    fixture_system const bootleg(0, "(bootleg)");
    EXPECT_STREQ(maker->filter_text(), "Maker");
    // The system's own text is reduced before it is compared, so the licensed name passes a filter
    // that holds just Maker.
    EXPECT_TRUE(maker->apply(licensed.info));
    EXPECT_FALSE(maker->apply(other.info));
    machine_filter::ptr const paren = machine_filter::create(machine_filter::MANUFACTURER, data, "(bootleg)");
    EXPECT_TRUE(paren->apply(bootleg.info));

    // A value not among the choices selects the first; an empty list passes everything.
    machine_filter::ptr const year = machine_filter::create(machine_filter::YEAR, data, "1888");
    // 1888 is not in the list, so the selection falls back to index 0, which is 1999, and a system
    // of 2001 fails.
    EXPECT_STREQ(year->filter_text(), "1999");
    fixture_system const y2001(0, "Test", "2001");
    EXPECT_FALSE(year->apply(y2001.info));
    ui::machine_filter_data const empty;
    machine_filter::ptr const open_year = machine_filter::create(machine_filter::YEAR, empty, "1999");
    EXPECT_TRUE(open_year->apply(y2001.info));
    EXPECT_FALSE(open_year->wants_adjuster());
    EXPECT_EQ(open_year->filter_text(), nullptr);
    // With no choices there is nothing to step, so no arrow, text or adjuster is offered even
    // though a value was asked for.
    EXPECT_EQ(open_year->arrow_flags(), 0u);
}

TEST(MachineFilter, ChoiceSteppingHasNoWrapAndASelectionPastTheEndMovesToTheLast)
{
    ui::machine_filter_data const three = data_with({}, {"1990", "1991", "1992"});
    machine_filter::ptr const year = machine_filter::create(machine_filter::YEAR, three);
    // Without a value the selection is index 0 of three, so only the right arrow shows. Two steps
    // right reach index 2, where only the left arrow is left and a further step returns false.
    EXPECT_EQ(year->arrow_flags(), ui::menu::ITEM_RIGHT_ARROW);
    EXPECT_FALSE(year->adjust_left());
    EXPECT_TRUE(year->adjust_right());
    EXPECT_EQ(year->arrow_flags(), ui::menu::ITEM_LEFT_ARROW | ui::menu::ITEM_RIGHT_ARROW);
    EXPECT_TRUE(year->adjust_right());
    EXPECT_STREQ(year->adjust_text(), "1992");
    EXPECT_EQ(year->arrow_flags(), ui::menu::ITEM_LEFT_ARROW);
    EXPECT_FALSE(year->adjust_right());

    ui::machine_filter_data const one = data_with({}, {"1990"});
    // A single choice is both the first and the last, so neither arrow shows.
    EXPECT_EQ(machine_filter::create(machine_filter::YEAR, one)->arrow_flags(), 0u);

    // A selection of 7 over three choices: the list (the data's own vector) shrank under the filter.
    ui::machine_filter_data shrinking = data_with({}, {"1", "2", "3", "4", "5", "6", "7", "8"});
    // The value 8 is the last of eight, so the selection is index 7.
    machine_filter::ptr const seventh = machine_filter::create(machine_filter::YEAR, shrinking, "8");
    // Assigning to the same object changes the list that the filter refers to, and index 7 now
    // lies past its three entries. There is no text for it and no step right.
    shrinking = data_with({}, {"x", "y", "z"});
    EXPECT_EQ(seventh->filter_text(), nullptr);
    EXPECT_FALSE(seventh->adjust_right());
    // The step left goes to index 2, the new last entry, and not to index 6.
    EXPECT_TRUE(seventh->adjust_left());
    EXPECT_STREQ(seventh->filter_text(), "z");
}

TEST(MachineFilter, SavedLinesAndReadingThemBack)
{
    ui::machine_filter_data const data = data_with({"Maker"}, {"1999", "2000 "});
    // A file begins with the byte order mark and its lines end in CR LF. One level of indent is
    // two spaces, placed after the mark.
    EXPECT_EQ(saved(*machine_filter::create(machine_filter::WORKING, data), 0), "\xEF\xBB\xBFWorking = 1\r\n");
    EXPECT_EQ(saved(*machine_filter::create(machine_filter::WORKING, data), 1), "\xEF\xBB\xBF  Working = 1\r\n");
    EXPECT_EQ(saved(*machine_filter::create(machine_filter::YEAR, data, "1999"), 1), "\xEF\xBB\xBF  Year = 1999\r\n");

    struct row
    {
        char const *line;
        unsigned indent;
        // The type is an int and not the enum, so that -1 can stand for a line which yields no
        // filter.
        int type; // -1: no filter
        char const *text;
    };
    // The indent must match exactly, the name is case sensitive, and the separator is an equals
    // sign with a space on both sides. A trailing space belongs to the value while the line ending
    // does not: "2000 " is found only because the data holds it with its space, and a trimmed
    // value would have fallen back to 1999.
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
        // A null text marks a type that carries no value, so there is nothing to compare.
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
    // Had the conversion left its input alone, the comparison above would prove nothing about the
    // glyph.
    EXPECT_NE(convert_command_glyph("_> "), "_> ");
}

TEST(MachineFilterData, ConfigStringAndLoadKeepingAHeldFilter)
{
    ui::machine_filter_data data = data_with({"Maker"}, {"1999", "2000"});
    EXPECT_EQ(data.get_config_string(), "Unfiltered");
    // Just the type is set here and no filter is held yet, so the config string is the bare type
    // name. get_filter then supplies a filter, and the string stays the same because Working has
    // no value.
    data.set_current_filter_type(machine_filter::WORKING);
    EXPECT_EQ(data.get_config_string(), "Working");
    ASSERT_NE(data.get_filter(machine_filter::WORKING), nullptr);
    EXPECT_EQ(data.get_config_string(), "Working");

    util::core_file::ptr file;
    std::string const year_line = "\xEF\xBB\xBFYear = 2000\r\n";
    ASSERT_FALSE(util::core_file::open_ram_copy(year_line.data(), year_line.size(), OPEN_FLAG_READ, file));
    ASSERT_TRUE(data.load_ini(*file));
    EXPECT_EQ(data.get_current_filter_type(), machine_filter::YEAR);
    // A filter with a value adds it after a comma, which is how the year reaches the string.
    EXPECT_EQ(data.get_config_string(), "Year,2000");

    // A held filter of the type wins over the one read; a line that yields nothing changes nothing.
    data.set_filter(machine_filter::create(machine_filter::YEAR, data, "1999"));
    // The file is opened afresh because the first load has already read through the earlier one.
    ASSERT_FALSE(util::core_file::open_ram_copy(year_line.data(), year_line.size(), OPEN_FLAG_READ, file));
    ASSERT_TRUE(data.load_ini(*file));
    // The line says 2000, but the 1999 filter set above is kept and the load still returns true.
    EXPECT_EQ(data.get_config_string(), "Year,1999");
    std::string const bad = "Nothing = 1\n";
    ASSERT_FALSE(util::core_file::open_ram_copy(bad.data(), bad.size(), OPEN_FLAG_READ, file));
    EXPECT_FALSE(data.load_ini(*file));
    // The failed load leaves both the type and the held filter as they were.
    EXPECT_EQ(data.get_current_filter_type(), machine_filter::YEAR);
}

// Category files in a folder of their own, indexed by a manager the filter data points at.
class CategoryFilter : public ::testing::Test
{
protected:
    // The path is set here, but the folder is not read until index() runs, so a test writes its
    // files before calling that.
    CategoryFilter()
    {
        char pattern[] = "/tmp/zelk_catfilter_XXXXXX";
        m_dir = mkdtemp(pattern);
        m_options.set_value("categorypath", m_dir.string(), OPTION_PRIORITY_CMDLINE);
    }
    ~CategoryFilter() override { std::filesystem::remove_all(m_dir); }

    // The temporary stream closes at the end of the statement, so the file is complete when the
    // folder is indexed.
    void write(char const *name, std::string const &text) { std::ofstream(m_dir / name, std::ios::binary) << text; }

    // Indexes the folder; files sort as the collation orders their names.
    ui::machine_filter_data &index()
    {
        // The data gets a plain pointer to this manager. The manager is a member declared before
        // the data, so it is destroyed after it.
        m_files = std::make_unique<inifile_manager>(m_options);
        m_data.set_category_files(m_files.get());
        return m_data;
    }

    void standard_files()
    {
        // The tests count on these positions. File 0 is a.ini with groups 0 to 3, and uiclone
        // stands in the last of them; file 1 is category.ini with Clones as group 0 and Other as
        // group 1.
        write("a.ini", "[A0]\nuiplain\n[A1]\nuikbd\n[A2]\nuidips\n[A3]\nuiclone\n");
        write("category.ini", "[Clones]\nuiclone\n[Other]\nuiplain\n");
        write("empty.ini", "no sections at all\n"); // not indexed
    }

    // The stack owns the menu, so the pointer must be fetched again after a key that opens or
    // closes one.
    ui::menu *top(ui_machine &m) { return ui::menu::get_global_state(m.ui()).top(); }

    // Opens the filter's configuration and shows it for one frame; the handler counts its calls.
    ui::menu &configure(ui_machine &m, machine_filter &filter)
    {
        // The handler writes to this fixture, so the menu has to be closed before the fixture
        // goes. Tests compare the running count after each close, and last_handled tells which
        // filter was passed.
        filter.show_ui(m.ui(), m.container(),
                       [this](machine_filter &f)
                       {
                           ++handled;
                           last_handled = &f;
                       });
        m.ui().show_menu();
        m.frame();
        return *top(m);
    }

    // One key on the selected row; true when the menu was reset (its rows emptied) by it. Time
    // passes first, so that no key waits for its repeat delay.
    static bool press_resets(ui_machine &m, ui::menu &menu, input_item_id key)
    {
        m.advance(1.0);
        m.key(key, true);
        m.frame();
        // The rows are looked at between the press and the release, because the frame after the
        // release fills them again and would hide the reset.
        bool const reset = menu.items().empty();
        m.key(key, false);
        m.frame();
        return reset;
    }

    // The menu's own rows (no separators, no back row).
    static std::vector<std::pair<std::string, std::string>> rows(ui::menu const &menu)
    {
        // Separators are dropped, so an index into this result is not always the index of the same
        // row in items().
        std::vector<std::pair<std::string, std::string>> result;
        for (ui::menu_item const &item : menu.items())
            if (item.type() != ui::menu_item_type::separator && item.text() != "Return to Previous Menu")
                result.emplace_back(item.text(), item.subtext());
        return result;
    }

    // Menu rows are identified by small integers carried in pointers that are not dereferenced. In
    // the category menu 1 is the file, 2 the group and 3 the clones switch. In the custom menu 1
    // to 8 are the slots, 8 plus the slot its adjuster, 17 removes and 18 adds.
    static void *ref(std::uintptr_t n) { return reinterpret_cast<void *>(n); }

    std::filesystem::path m_dir;
    ui_options m_options;
    std::unique_ptr<inifile_manager> m_files;
    ui::machine_filter_data m_data;
    int handled = 0;
    machine_filter *last_handled = nullptr;
};

TEST_F(CategoryFilter, ValuesSelectFileAndGroupAndClonesFollowTheFileName)
{
    standard_files();
    ui::machine_filter_data &data = index();
    struct row
    {
        char const *value;
        char const *text;
    };
    // A value is split into file and group. An unknown or missing group falls back to the file's
    // first group, and an unknown file to the first file's first group: gone.ini/A2 gives
    // a.ini/A0, although a.ini does have an A2.
    for (row const &r :
         {row{"category.ini/Other", "category.ini/Other"}, row{"a.ini/A2", "a.ini/A2"}, row{"a.ini", "a.ini/A0"},
          row{"a.ini/missing", "a.ini/A0"}, row{"gone.ini/A2", "a.ini/A0"}, row{"empty.ini/x", "a.ini/A0"}})
    {
        SCOPED_TRACE(r.value);
        machine_filter::ptr const filter = machine_filter::create(machine_filter::CATEGORY, data, r.value);
        ASSERT_NE(filter, nullptr);
        EXPECT_TRUE(filter->wants_adjuster());
        EXPECT_STREQ(filter->filter_text(), r.text);
        // What is saved is the selection after the fallback, not the value that was asked for.
        EXPECT_EQ(saved(*filter, 1), std::string("\xEF\xBB\xBF  Category = ") + r.text + "\r\n");
        // No arrows, even with several files and groups: a category is chosen in its own menu and
        // is not stepped in place.
        EXPECT_EQ(filter->arrow_flags(), 0u);
        EXPECT_EQ(dynamic_cast<machine_filter const &>(*filter).adorned_display_name(machine_filter::CATEGORY),
                  convert_command_glyph("_> ") + "Category");
    }

    // A Category line read back selects the same file and group.
    util::core_file::ptr file;
    // The literal is split after the mark because a hex escape takes in all the hex digits that
    // follow. The C and a of Category would otherwise become part of it.
    std::string const line = "\xEF\xBB\xBF"
                             "Category = category.ini/Other\r\n";
    ASSERT_FALSE(util::core_file::open_ram_copy(line.data(), line.size(), OPEN_FLAG_READ, file));
    ASSERT_TRUE(data.load_ini(*file));
    EXPECT_EQ(data.get_config_string(), "Category,category.ini/Other");
}

TEST_F(CategoryFilter, ClonesPassThroughTheirParentOnlyWhenIncluded)
{
    standard_files();
    ui::machine_filter_data &data = index();
    ui_system_info const listed(system_named("uiclone"), 0, false);
    ui_system_info const clone(system_named("uiclonek"), 0, false); // a clone of uiclone
    ui_system_info const other(system_named("uiplain"), 0, false);
    for (char const *value : {"category.ini/Clones", "a.ini/A3"})
    {
        SCOPED_TRACE(value);
        machine_filter::ptr const filter = machine_filter::create(machine_filter::CATEGORY, data, value);
        // Whether clones are included by default depends on the file name: on for category.ini and
        // off for a.ini.
        bool const clones = std::string(value).starts_with("category");
        EXPECT_TRUE(filter->apply(listed));
        // No file lists uiclonek, so it can pass only by way of uiclone, its parent.
        EXPECT_EQ(filter->apply(clone), clones);
        EXPECT_FALSE(filter->apply(other));
    }
    // A file without groups fails everything; no files at all passes everything.
    EXPECT_FALSE(machine_filter::create(machine_filter::CATEGORY, data, "empty.ini")->apply(listed));
    ui::machine_filter_data none;
    // The folder is emptied but made again, so the path in the options stays valid and the new
    // index finds a folder with no files in it.
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directory(m_dir);
    // Declared ahead of the filter that uses it, because the data keeps only a pointer to the
    // index.
    inifile_manager const empty_index(m_options);
    none.set_category_files(&empty_index);
    machine_filter::ptr const open = machine_filter::create(machine_filter::CATEGORY, none, "category.ini/Clones");
    EXPECT_TRUE(open->apply(other));
    EXPECT_FALSE(open->wants_adjuster());
    EXPECT_EQ(open->filter_text(), nullptr);
    EXPECT_STREQ(open->adjust_text(), "[no category INI files]");
    // With no file selected the line is still written, with nothing after the equals sign.
    EXPECT_EQ(saved(*open, 0), "\xEF\xBB\xBF"
                               "Category = \r\n");
}

TEST_F(CategoryFilter, MenuStepsWithoutWrapKeepsEachFilesGroupAndAlwaysCallsTheHandler)
{
    standard_files();
    ui::machine_filter_data &data = index();
    ui_machine m;
    // The selection starts at file 0 and group 3, the first file and the last group, so one arrow
    // is missing on both rows.
    machine_filter::ptr const filter = machine_filter::create(machine_filter::CATEGORY, data, "a.ini/A3");
    ui_system_info const listed(system_named("uiclone"), 0, false);
    ASSERT_TRUE(filter->apply(listed)); // fills the cache

    ui::menu &menu = configure(m, *filter);
    EXPECT_EQ(menu.title(), std::optional<std::string>("Select Category"));
    EXPECT_EQ(menu.proc_flags(), ui::menu::PF_LRREPEAT);
    EXPECT_EQ(rows(menu), (std::vector<std::pair<std::string, std::string>>{
                              {"File", "a.ini"}, {"Group", "A3"}, {"Include clones", "No"}}));
    // The first of two files can go right and the last of four groups can go left. The clones
    // switch counts No as its left end, so its arrow points right.
    EXPECT_EQ(menu.items()[0].flags(), ui::menu::ITEM_RIGHT_ARROW);
    EXPECT_EQ(menu.items()[1].flags(), ui::menu::ITEM_LEFT_ARROW);
    EXPECT_EQ(menu.items()[2].flags(), ui::menu::ITEM_RIGHT_ARROW);

    // To category.ini (its own group 0 and clones on), the last file.
    menu.set_selection(ref(1));
    EXPECT_TRUE(press_resets(m, menu, ITEM_ID_RIGHT));
    // Changing the file brings in that file's own group and clones setting; group 3 of a.ini is
    // not carried over.
    EXPECT_EQ(rows(menu), (std::vector<std::pair<std::string, std::string>>{
                              {"File", "category.ini"}, {"Group", "Clones"}, {"Include clones", "Yes"}}));
    EXPECT_EQ(menu.items()[0].flags(), ui::menu::ITEM_LEFT_ARROW);
    EXPECT_EQ(menu.items()[2].flags(), ui::menu::ITEM_LEFT_ARROW);
    // At the end of the list the key changes nothing, and the menu is not reset either.
    EXPECT_FALSE(press_resets(m, menu, ITEM_ID_RIGHT)) << "the last file";
    EXPECT_EQ(rows(menu)[0].second, "category.ini");

    // Back to a.ini: group 3 is still there.
    EXPECT_TRUE(press_resets(m, menu, ITEM_ID_LEFT));
    EXPECT_EQ(rows(menu)[1].second, "A3");
    EXPECT_FALSE(press_resets(m, menu, ITEM_ID_LEFT)) << "the first file";
    menu.set_selection(ref(2));
    EXPECT_FALSE(press_resets(m, menu, ITEM_ID_RIGHT)) << "the last group";

    // Closing without a change still calls the handler and keeps the cache.
    EXPECT_EQ(handled, 0);
    ui::menu::get_global_state(m.ui()).stack_pop();
    m.frame();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(last_handled, filter.get());
    // One step right and one left end on the starting selection, so the filter's text is
    // unchanged.
    EXPECT_STREQ(filter->filter_text(), "a.ini/A3");

    // The file through its chooser: choosing the current one changes nothing.
    ui::menu &files = configure(m, *filter);
    files.set_selection(ref(1));
    m.press(ITEM_ID_ENTER);
    // Enter puts the chooser on top of the configuration menu, so the top is fetched again and its
    // class is checked before it is used.
    ui::menu *const file_chooser = top(m);
    ASSERT_NE(dynamic_cast<ui::menu_selector *>(file_chooser), nullptr);
    EXPECT_EQ(file_chooser->title(), std::optional<std::string>("Category File - Search: _"));
    // The chooser lists the files in index order, so its second row is category.ini.
    file_chooser->set_selection(file_chooser->items()[1].ref());
    m.press(ITEM_ID_ENTER);
    // The choice closed the chooser, so file_chooser must not be used from here on. The next frame
    // lets the menu below rebuild its rows.
    ASSERT_EQ(top(m), &files);
    m.frame();
    EXPECT_EQ(rows(files)[0].second, "category.ini");
    EXPECT_EQ(rows(files)[2].second, "Yes");
    ui::menu::get_global_state(m.ui()).stack_pop();
    m.frame();
    EXPECT_EQ(handled, 2);
    EXPECT_STREQ(filter->filter_text(), "category.ini/Clones");
    ui_system_info const clone(system_named("uiclonek"), 0, false);
    // This system passes only if both the new group and the new clones setting have reached the
    // filter.
    EXPECT_TRUE(filter->apply(clone)) << "the new file's group, clones included";

    // A new group through the chooser, then clones off: the filter takes both when closed.
    ui::menu &again = configure(m, *filter);
    again.set_selection(ref(2));
    m.press(ITEM_ID_ENTER);
    ui::menu *const chooser = top(m);
    ASSERT_NE(dynamic_cast<ui::menu_selector *>(chooser), nullptr);
    EXPECT_EQ(chooser->title(), std::optional<std::string>("Group - Search: _"));
    // The second row is group 1 of category.ini, Other.
    chooser->set_selection(chooser->items()[1].ref());
    m.press(ITEM_ID_ENTER);
    ASSERT_EQ(top(m), &again);
    m.frame();
    EXPECT_EQ(rows(again)[1].second, "Other");
    again.set_selection(ref(3));
    // Enter flips the switch as an arrow would, from Yes to No.
    EXPECT_TRUE(press_resets(m, again, ITEM_ID_ENTER));
    EXPECT_EQ(rows(again)[2].second, "No");
    ui::menu::get_global_state(m.ui()).stack_pop();
    m.frame();
    EXPECT_EQ(handled, 3);
    EXPECT_STREQ(filter->filter_text(), "category.ini/Other");
    ui_system_info const other(system_named("uiplain"), 0, false);
    // The filter was applied with the group Clones just before, so an old cache would fail uiplain
    // here and pass uiclone below.
    EXPECT_TRUE(filter->apply(other)) << "the cache was refilled for the new group";
    EXPECT_FALSE(filter->apply(listed));
}

TEST_F(CategoryFilter, TheMenuWithoutFiles)
{
    // Nothing was written to the folder first, so the index is empty.
    ui::machine_filter_data &data = index();
    ui_machine m;
    machine_filter::ptr const filter = machine_filter::create(machine_filter::CATEGORY, data);
    ui::menu &menu = configure(m, *filter);
    EXPECT_EQ(rows(menu), (std::vector<std::pair<std::string, std::string>>{{"No category INI files found", ""}}));
    // With no file to choose, one disabled row explains why, and closing the menu still calls the
    // handler once.
    EXPECT_EQ(menu.items()[0].flags(), ui::menu::ITEM_DISABLED);
    ui::menu::get_global_state(m.ui()).stack_pop();
    m.frame();
    EXPECT_EQ(handled, 1);
}

ui::machine_filter_data custom_data()
{
    // Maker C is left out on purpose by no entry here, so a system of that maker matches neither
    // maker filter.
    return data_with({"Maker A", "Maker B"}, {"1990", "1999"});
}

machine_filter::ptr custom_from(std::string const &text, ui::machine_filter_data const &data)
{
    return read_line(text, data, 0);
}

TEST(CustomFilter, GroupingTypesJoinWithOrTheRestWithAnd)
{
    ui::machine_filter_data const data = custom_data();
    fixture_system const a1990(0, "Maker A", "1990");
    fixture_system const b1990(0, "Maker B", "1990");
    fixture_system const b1999(0, "Maker B", "1999");
    // Differs from a1990 only in its flag, so the Working row alone tells the two apart.
    fixture_system const a_broken(machine_flags::NOT_WORKING, "Maker A", "1990");
    fixture_system const c1990(0, "Maker C", "1990");
    struct row
    {
        char const *file;
        bool a1990, b1990, b1999, a_broken, c1990;
    };
    // Two makers are joined with or, so A and B pass and C fails. Maker A with Working is joined
    // with and, which drops the broken system. The third row reads as (A or B) and 1990: b1999
    // fails on the year and c1990 on the maker, although the year stands between the two makers in
    // the file.
    for (row const &r :
         {row{"Custom Filter = 2\n  Manufacturer = Maker A\n  Manufacturer = Maker B\n", true, true, true, true, false},
          row{"Custom Filter = 2\n  Manufacturer = Maker A\n  Working = 1\n", true, false, false, false, false},
          row{"Custom Filter = 3\n  Manufacturer = Maker A\n  Year = 1990\n  Manufacturer = Maker B\n", true, true,
              false, true, false}})
    {
        SCOPED_TRACE(r.file);
        machine_filter::ptr const filter = custom_from(r.file, data);
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->get_type(), machine_filter::CUSTOM);
        EXPECT_EQ(filter->apply(a1990.info), r.a1990);
        EXPECT_EQ(filter->apply(b1990.info), r.b1990);
        EXPECT_EQ(filter->apply(b1999.info), r.b1999);
        EXPECT_EQ(filter->apply(a_broken.info), r.a_broken);
        EXPECT_EQ(filter->apply(c1990.info), r.c1990);
    }
}

TEST(CustomFilter, ReadingStopsAtTheFirstBadLineAndNeverLeavesTheFilterEmpty)
{
    ui::machine_filter_data const data = custom_data();
    // Eight filters that do not contradict one another, one for each slot there can be. Year
    // stands twice, which is allowed.
    std::string const eight = "  Working = 1\n  Parents = 1\n  Year = 1990\n  Year = 1999\n  BIOS = 1\n"
                              "  Mechanical = 1\n  Save Supported = 1\n  Vertical Screen = 1\n";
    struct row
    {
        std::string file;
        std::string saved; // after the BOM, LF for CR LF
    };
    // The number in the first line is only an upper bound, and the count saved is that of the
    // filters kept. In the first row Not Working contradicts Working, so reading stops after two
    // and the valid Year line behind it is not reached. Zero, a negative number and a word read no
    // filters, and an empty result is filled with Available. A nested Favorites or Custom Filter
    // line is refused, as is one with the wrong indent or case.
    for (row const &r : {
             row{"Custom Filter = 5\n  Working = 1\n  Clones = 1\n  Not Working = 1\n  Year = 1990\n",
                 "Custom Filter = 2\n  Working = 1\n  Clones = 1\n"},
             row{"Custom Filter = 0\n  Working = 1\n", "Custom Filter = 1\n  Available = 1\n"},
             row{"Custom Filter = -3\n  Working = 1\n", "Custom Filter = 1\n  Available = 1\n"},
             row{"Custom Filter = x\n  Working = 1\n", "Custom Filter = 1\n  Available = 1\n"},
             row{"Custom Filter = 2\n  Favorites = 1\n  Working = 1\n", "Custom Filter = 1\n  Available = 1\n"},
             row{"Custom Filter = 2\n  Custom Filter = 1\n", "Custom Filter = 1\n  Available = 1\n"},
             row{"Custom Filter = 2\n  Working = 1\nWorking = 1\n", "Custom Filter = 1\n  Working = 1\n"},
             row{"Custom Filter = 2\n  working = 1\n", "Custom Filter = 1\n  Available = 1\n"},
             row{"Custom Filter = 9\n" + eight + "  Horizontal Screen = 1\n", "Custom Filter = 8\n" + eight},
             row{"Custom Filter = 1\n  Working = 1\n", "Custom Filter = 1\n  Working = 1\n"},
         })
    {
        SCOPED_TRACE(r.file);
        machine_filter::ptr const filter = custom_from(r.file, data);
        ASSERT_NE(filter, nullptr);
        // The table is kept readable with plain line feeds, and the mark and the CR LF endings of
        // the real bytes are put in here.
        std::string expected = "\xEF\xBB\xBF";
        for (char c : r.saved)
            expected += (c == '\n') ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(saved(*filter, 0), expected);
    }

    // The form a browser writes: Working, Manufacturer and Category at two spaces.
    char pattern[] = "/tmp/zelk_custom_cat_XXXXXX";
    std::filesystem::path const dir = mkdtemp(pattern);
    std::ofstream(dir / "genre.ini", std::ios::binary) << "[Shooter]\nuiplain\n";
    ui_options options;
    options.set_value("categorypath", dir.string(), OPTION_PRIORITY_CMDLINE);
    // The index must outlive with_files, which holds a pointer to it.
    inifile_manager const files(options);
    ui::machine_filter_data with_files = custom_data();
    with_files.set_category_files(&files);
    machine_filter::ptr const written = custom_from(
        "Custom Filter = 3\n  Working = 1\n  Manufacturer = Maker B\n  Category = genre.ini/Shooter\n", with_files);
    EXPECT_EQ(saved(*written, 0), "\xEF\xBB\xBF"
                                  "Custom Filter = 3\r\n  Working = 1\r\n  Manufacturer = Maker B\r\n"
                                  "  Category = genre.ini/Shooter\r\n");
    // The folder goes last, and since the check above is an EXPECT, it is removed even when that
    // check fails.
    std::filesystem::remove_all(dir);
}

TEST(CustomFilter, LabelsAndAdjuster)
{
    ui::machine_filter_data const data = custom_data();
    machine_filter::ptr const filter = custom_from("Custom Filter = 2\n  Year = 1990\n  Working = 1\n", data);
    // The number in the glyph is the place of that type in the custom filter. Year comes first in
    // the file and gets 1, Working gets 2, and a type that is not in it keeps its bare name.
    EXPECT_EQ(filter->adorned_display_name(machine_filter::YEAR), convert_command_glyph("@custom1 ") + "Year");
    EXPECT_EQ(filter->adorned_display_name(machine_filter::WORKING), convert_command_glyph("@custom2 ") + "Working");
    EXPECT_EQ(filter->adorned_display_name(machine_filter::CUSTOM), convert_command_glyph("_> ") + "Custom Filter");
    EXPECT_EQ(filter->adorned_display_name(machine_filter::BIOS), "BIOS");
    // Different glyphs for the two numbers are what make the position checks above mean something.
    EXPECT_NE(convert_command_glyph("@custom1 "), convert_command_glyph("@custom2 "));
    EXPECT_TRUE(filter->wants_adjuster());
    // The adjuster text is a prompt and not a value, so filter_text stays null and there is
    // nothing to step with arrows.
    EXPECT_STREQ(filter->adjust_text(), "<set up filters>");
    EXPECT_EQ(filter->filter_text(), nullptr);
    EXPECT_EQ(filter->arrow_flags(), 0u);
}

using CustomFilterMenu = CategoryFilter;

TEST_F(CustomFilterMenu, SlotsStepPastContradictionsAndKeepSetAsideFilters)
{
    // No category files are written, so the Category type has nothing to choose from. Two makers
    // are added, as the adjuster needs a list it can step through.
    ui::machine_filter_data &data = index();
    data.add_manufacturer("Maker A");
    data.add_manufacturer("Maker B");
    data.finalise();
    ui_machine m;
    machine_filter::ptr const filter = custom_from("Custom Filter = 2\n  Working = 1\n  Mechanical = 1\n", data);
    ui::menu &menu = configure(m, *filter);
    EXPECT_EQ(menu.title(), std::optional<std::string>("Select Filters"));
    EXPECT_EQ(menu.proc_flags(), ui::menu::PF_LRREPEAT);
    EXPECT_EQ(
        rows(menu),
        (std::vector<std::pair<std::string, std::string>>{
            {"Filter 1", "Working"}, {"Filter 2", "Mechanical"}, {"Remove last filter", ""}, {"Add filter", ""}}));

    // Slot 2 steps left over Not Working (Working stands in slot 1) to Unavailable.
    menu.set_selection(ref(2));
    // The order near here is Available, Unavailable, Working, Not Working, Mechanical. From
    // Mechanical the step left passes Not Working, which would contradict slot 1, and lands on
    // Working.
    EXPECT_TRUE(press_resets(m, menu, ITEM_ID_LEFT));
    EXPECT_EQ(rows(menu)[1].second, "Working") << "the same type may stand twice";
    EXPECT_TRUE(press_resets(m, menu, ITEM_ID_LEFT));
    EXPECT_EQ(rows(menu)[1].second, "Unavailable");
    EXPECT_TRUE(press_resets(m, menu, ITEM_ID_LEFT));
    EXPECT_EQ(rows(menu)[1].second, "Available");
    // Slot 2 is row 1 in rows() but item 2 in the menu, because a separator stands before it.
    EXPECT_EQ(menu.items()[2].flags(), ui::menu::ITEM_RIGHT_ARROW) << "nothing below Available";
    EXPECT_FALSE(press_resets(m, menu, ITEM_ID_LEFT));
    // Three steps right go from Available over Unavailable and Working to Mechanical.
    EXPECT_TRUE(press_resets(m, menu, ITEM_ID_RIGHT));
    EXPECT_TRUE(press_resets(m, menu, ITEM_ID_RIGHT));
    EXPECT_TRUE(press_resets(m, menu, ITEM_ID_RIGHT));
    EXPECT_EQ(rows(menu)[1].second, "Mechanical") << "Not Working skipped to the right too";

    // The chooser of slot 2 leaves Not Working, Unfiltered, Favorites and Custom Filter out.
    m.press(ITEM_ID_ENTER);
    ui::menu *const chooser = top(m);
    ASSERT_NE(dynamic_cast<ui::menu_selector *>(chooser), nullptr);
    std::vector<std::string> offered;
    for (ui::menu_item const &item : chooser->items())
        if (item.type() != ui::menu_item_type::separator && item.ref())
            offered.push_back(item.text());
    EXPECT_EQ(offered.size(), 18u);
    for (char const *absent : {"Not Working", "Unfiltered", "Favorites", "Custom Filter"})
        EXPECT_EQ(std::count(offered.begin(), offered.end(), absent), 0) << absent;
    // The position in offered is used as an index into the chooser's items. That holds as long as
    // no row is left out ahead of Manufacturer.
    auto const manufacturer = std::find(offered.begin(), offered.end(), "Manufacturer") - offered.begin();
    chooser->set_selection(chooser->items()[manufacturer].ref());
    m.press(ITEM_ID_ENTER);
    ASSERT_EQ(top(m), &menu);
    m.frame();
    EXPECT_EQ(rows(menu)[1], (std::pair<std::string, std::string>{"Filter 2", "Manufacturer"}));
    EXPECT_EQ(rows(menu)[2].second, "Maker A") << "the adjuster row";
    // The adjuster row has a glyph for its label and the value beside it, and stands straight
    // after its slot.
    EXPECT_EQ(rows(menu)[2].first, convert_command_glyph("^!"));

    // The adjuster steps the manufacturer; stepping the type away and back restores it.
    menu.set_selection(ref(8 + 2));
    EXPECT_TRUE(press_resets(m, menu, ITEM_ID_RIGHT));
    EXPECT_EQ(rows(menu)[2].second, "Maker B");
    // Maker B is the last of the two, so only the way back is open. Item 3 is the adjuster, right
    // after slot 2 at item 2.
    EXPECT_EQ(menu.items()[3].flags(), ui::menu::ITEM_LEFT_ARROW);
    menu.set_selection(ref(2));
    EXPECT_TRUE(press_resets(m, menu, ITEM_ID_RIGHT));
    EXPECT_EQ(rows(menu)[1].second, "Year");
    EXPECT_TRUE(press_resets(m, menu, ITEM_ID_LEFT));
    // A fresh Manufacturer filter would start at Maker A, so this value shows that the earlier
    // filter was put aside and brought back.
    EXPECT_EQ(rows(menu)[2].second, "Maker B");

    // Filling all eight slots: Remove is offered and Add is not; the newest slot is selected.
    menu.set_selection(ref(18));
    // The menu has two slots here, so this press makes the third and the five presses in the loop
    // below bring it to eight.
    m.press(ITEM_ID_ENTER);
    m.frame();
    ASSERT_NE(menu.selected_item(), nullptr);
    EXPECT_EQ(menu.selected_item()->text(), "Filter 3") << "the added slot is selected";
    EXPECT_EQ(menu.selected_ref(), ref(3));
    menu.set_selection(ref(18));
    for (int i = 0; i < 5; ++i)
    {
        m.press(ITEM_ID_ENTER);
        // Adding moves the selection to the new slot, so the Add row has to be selected again
        // before the next press.
        menu.set_selection(ref(18));
    }
    m.frame();
    auto const all = rows(menu);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](auto const &r) { return r.first == "Add filter"; }), 0);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](auto const &r) { return r.first == "Remove last filter"; }), 1);
    // The last row is Remove, because Add is gone at eight slots, which leaves the newest slot as
    // the row before it.
    EXPECT_EQ(all[all.size() - 2].first, "Filter 8");
    menu.set_selection(ref(17));
    // Seven removals take eight slots down to one. The last filter cannot be removed, so the
    // Remove row disappears and Add comes back.
    for (int i = 0; i < 7; ++i)
    {
        m.press(ITEM_ID_ENTER);
        menu.set_selection(ref(17));
    }
    m.frame();
    EXPECT_EQ(rows(menu),
              (std::vector<std::pair<std::string, std::string>>{{"Filter 1", "Working"}, {"Add filter", ""}}));
    // None of the edits above has called the handler; the single call comes with the closing
    // below.
    EXPECT_EQ(handled, 0);
    ui::menu::get_global_state(m.ui()).stack_pop();
    m.frame();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(last_handled, filter.get());
    // The filter itself now has one entry, so the edits made in the menu have reached it and the
    // count is written to match.
    EXPECT_EQ(saved(*filter, 0), "\xEF\xBB\xBF"
                                 "Custom Filter = 1\r\n  Working = 1\r\n");
}

} // namespace
