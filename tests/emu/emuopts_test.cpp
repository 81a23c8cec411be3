#include "emuopts.h"

#include "gamedrv.h"

#include "testsystems.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using ot = core_options::option_type;

std::size_t table_length(options_entry const *row)
{
    std::size_t length = 0;
    for (; row->name || row->type == ot::HEADER; ++row)
        ++length;
    return length;
}

TEST(EmuOptions, TableRowsBecomeEntriesWithoutLosingAny)
{
    // The two plain-word slots, then 18 headers and 140 options; a name clash inside the table
    // would drop a row silently.
    ASSERT_EQ(table_length(emu_options::s_option_entries), 160u);
    emu_options options;
    ASSERT_EQ(options.entries().size(), 160u);
    std::size_t headers = 0;
    for (auto const &entry : options.entries())
        headers += entry->type() == ot::HEADER;
    EXPECT_EQ(headers, 18u);
    EXPECT_EQ(options.entries()[2]->description(), std::string("CORE CONFIGURATION OPTIONS"));
    EXPECT_EQ(options.entries().back()->name(), "http_root");
}

TEST(EmuOptions, FirstRowsTakeTheEnginesPlainWordSlots)
{
    // Filled before main from the engine's own names.
    for (int slot = 0; slot < 2; ++slot)
    {
        options_entry const &row = emu_options::s_option_entries[slot];
        ASSERT_NE(row.name, nullptr);
        EXPECT_STREQ(row.name, core_options::s_option_unadorned[slot]);
        EXPECT_EQ(row.type, ot::STRING);
        EXPECT_EQ(row.defvalue, nullptr);
        EXPECT_EQ(row.description, nullptr);
    }
    EXPECT_STREQ(emu_options::s_option_entries[0].name, "<UNADORNED0>");
    EXPECT_STREQ(emu_options::s_option_entries[1].name, "<UNADORNED1>");
}

TEST(EmuOptions, PlainWordsAreStoredAtEverySupportLevel)
{
    for (auto const support : {emu_options::SUPPORT_FULL, emu_options::SUPPORT_SYSTEM, emu_options::SUPPORT_GENERAL})
    {
        SCOPED_TRACE(int(support));
        emu_options options(support);
        EXPECT_EQ(options.support(), support);
        for (int slot = 0; slot < 2; ++slot)
        {
            auto const &entry = *options.entries()[slot];
            EXPECT_EQ(entry.name(), core_options::s_option_unadorned[slot]);
            EXPECT_EQ(entry.type(), ot::STRING);
            EXPECT_STREQ(entry.value(), "");
        }
        // Below the general level the first word selects a system and reads back as its name.
        options.parse_command_line({"zelk", "RigPlain", "-verbose", "softname"}, 151);
        EXPECT_STREQ(options.value("<UNADORNED0>"),
                     support == emu_options::SUPPORT_GENERAL ? "RigPlain" : "rigplain");
        EXPECT_EQ(options.system(), support == emu_options::SUPPORT_GENERAL ? nullptr : &driver_rigplain);
        EXPECT_STREQ(options.value("<UNADORNED1>"), "softname");
        EXPECT_STREQ(options.value("verbose"), "1");
        // The slots hold this run's words only; they never reach a file.
        EXPECT_EQ(options.output_ini().find("RigPlain"), std::string::npos);
        EXPECT_EQ(options.output_ini().find("rigplain"), std::string::npos);
    }
    EXPECT_EQ(emu_options().support(), emu_options::SUPPORT_FULL);
}

TEST(EmuOptions, TextsKeepTheirOwnSpellingAndBlanks)
{
    // Users and stored files compare these byte for byte, slips included.
    struct
    {
        char const *name;
        char const *description;
    } const cases[] = {
        {"unevenstretchy", "allow non-integer ratios when scaling to fill otuput screen/window vertially"},
        {"speaker_report", "print report of speaker ouput maxima (0=none, or 1-4 for more detail)"},
        {"snapsize", "specify snapshot/movie resolution (<width>x<height>) or 'auto' to use minimal size "},
        {"beam_intensity_weight", "set vector beam intensity weight "},
        {"coin_impulse", "set coin impulse time (n<0 disable impulse, n==0 obey driver, 0<n set time n)"},
    };
    emu_options options;
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(options.description(c.name), nullptr);
        EXPECT_STREQ(options.description(c.name), c.description);
    }
}

TEST(EmuOptions, RangesOfTheTableAreApplied)
{
    struct
    {
        char const *name;
        char const *minimum, *maximum;
        char const *below, *above;
    } const cases[] = {
        {"rewind_capacity", "1", "2048", "0", "2049"},  {"fs", "0", "10", "-1", "11"},
        {"speed", "0.01", "100", "0.005", "100.5"},     {"jdz", "0.00", "1", "-0.1", "1.1"},
        {"joy_saturation", "0.00", "1", "-0.1", "1.1"}, {"sr", "1000", "1000000", "999", "1000001"},
        {"gamma", "0.1", "3.0", "0.05", "3.5"},         {"speaker_report", "0", "4", "-1", "5"},
    };
    emu_options options;
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        auto const entry = options.get_entry(c.name);
        ASSERT_TRUE(entry);
        EXPECT_STREQ(entry->minimum(), c.minimum);
        EXPECT_STREQ(entry->maximum(), c.maximum);
        EXPECT_NO_THROW(entry->set_value(c.minimum, 151));
        EXPECT_NO_THROW(entry->set_value(c.maximum, 151));
        EXPECT_THROW(entry->set_value(c.below, 151), options_warning_exception);
        EXPECT_THROW(entry->set_value(c.above, 151), options_warning_exception);
        EXPECT_STREQ(entry->value(), c.maximum);
    }
}

} // namespace

namespace
{

TEST(SlotOptionTest, ValueFollowsChoiceThenDefault)
{
    emu_options options;
    slot_option none(options, nullptr);
    EXPECT_EQ(none.value(), "");
    EXPECT_FALSE(none.specified());

    slot_option option(options, "card");
    EXPECT_EQ(option.value(), "card");
    EXPECT_EQ(option.specified_value(), "");
    option.specify(std::string("other"));
    EXPECT_TRUE(option.specified());
    EXPECT_EQ(option.value(), "other");
    option.specify(std::string_view(""));
    EXPECT_EQ(option.value(), ""); // an empty choice is no card, though there is a default
}

TEST(SlotOptionTest, BiosSplitsAtTheFirstMarker)
{
    struct split_case
    {
        char const *text, *value, *bios, *specified;
    };
    emu_options options;
    for (auto const &c : std::vector<split_case>{{"card", "card", "", "card"},
                                                 {"card,bios=", "card", "", "card"},
                                                 {",bios=v2", "", "v2", ",bios=v2"},
                                                 {"card,bios=a,bios=b", "card", "a,bios=b", "card,bios=a,bios=b"}})
    {
        slot_option option(options, "default");
        option.specify(std::string(c.text));
        EXPECT_EQ(option.value(), c.value) << c.text;
        EXPECT_EQ(option.specified_bios(), c.bios) << c.text;
        EXPECT_EQ(option.specified_value(), c.specified) << c.text;
    }
}

TEST(EmuOptions, SystemNameSelectsBySystemBaseName)
{
    emu_options options;
    EXPECT_EQ(options.system(), nullptr);
    EXPECT_STREQ(options.system_name(), "");

    // A path and an extension are dropped, and letter case does not count.
    options.set_system_name(std::string("/media/roms/RIGCLONE1.zip"));
    EXPECT_EQ(options.system(), &driver_rigclone1);
    EXPECT_STREQ(options.system_name(), "rigclone1");
    EXPECT_EQ(options.attempted_system_name(), "/media/roms/RIGCLONE1.zip");

    // The same record named again changes only the attempted name.
    options.set_value("<UNADORNED0>", "rigclone1", 151);
    EXPECT_EQ(options.system(), &driver_rigclone1);
    EXPECT_EQ(options.attempted_system_name(), "rigclone1");

    // An unknown name reports the whole text tried and keeps the selection.
    struct
    {
        char const *name;
        char const *message;
    } const unknown[] = {
        {"roms/nosuch.zip", "Unknown system 'roms/nosuch.zip'"},
        {"rigabsent", "Unknown system 'rigabsent'"}, // a record, but not in this program's table
        {"rigclone", "Unknown system 'rigclone'"},   // a proper prefix
    };
    for (auto const &c : unknown)
    {
        try
        {
            options.set_system_name(std::string(c.name));
            ADD_FAILURE() << c.name << " was accepted";
        }
        catch (options_error_exception const &e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(options.attempted_system_name(), c.name);
        EXPECT_EQ(options.system(), &driver_rigclone1);
    }

    options.set_system_name(std::string());
    EXPECT_EQ(options.system(), nullptr);
    EXPECT_STREQ(options.value("<UNADORNED0>"), "");
}

} // namespace
