/*
 * Checks how emu_options holds its option table, parses words and values, and turns a chosen
 * system and software item into slot and image options. The first tests need no system, or only a
 * driver record. The SelectionTest cases write a small software list to disk, select a test system
 * and watch cards, media and software act on one another. Choosing a system derives the options, a
 * card can add or drop further slots and image devices, and a mounted image can change a default
 * card. Static hooks and counters in the selection devices are shared between tests, so the
 * fixture resets them.
 */
#include "emu/emuopts.h"

#include "emu/dislot.h"
#include "emu/emucore.h"
#include "emu/gamedrv.h"

#include "tests/support/outputcapture.h"
#include "tests/support/selectionsystem.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{

using ot = core_options::option_type;

// Counts rows up to the terminator. A header row has no name either, so a null name alone does not
// end the table; the row must also be of another type than HEADER.
std::size_t table_length(options_entry const *row)
{
    std::size_t length = 0;
    for (; row->name || row->type == ot::HEADER; ++row)
        ++length;
    return length;
}

// Compares the raw table with the entries built from it: 2 + 18 + 140 = 160 on both sides. The
// table is checked first, so a changed table is told apart from a row lost while the entries are
// built.
TEST(EmuOptions, TableRowsBecomeEntriesWithoutLosingAny)
{
    // The two plain-word slots, then 18 headers and 140 options; a name clash inside the table
    // would drop a row silently.
    ASSERT_EQ(table_length(emu_options::s_option_entries), 160u);
    emu_options options;
    ASSERT_EQ(options.entries().size(), 160u);
    std::size_t headers = 0;
    // The comparison yields 0 or 1, so adding it counts the header entries without a branch.
    for (auto const &entry : options.entries())
        headers += entry->type() == ot::HEADER;
    EXPECT_EQ(headers, 18u);
    // Index 2 is the first row after the two plain-word slots, and the last entry is checked
    // below. Together they show that the table order is kept from one end to the other.
    EXPECT_EQ(options.entries()[2]->description(), std::string("CORE CONFIGURATION OPTIONS"));
    EXPECT_EQ(options.entries().back()->name(), "http_root");
}

TEST(EmuOptions, SharedNamesAreTheEntriesOwn)
{
    emu_options const options;
    zelk::test::expect_entry_names(options, {emu_options::OPTION_READCONFIG,
                                             emu_options::OPTION_ROMPATH,
                                             emu_options::OPTION_HASHPATH,
                                             emu_options::OPTION_SAMPLEPATH,
                                             emu_options::OPTION_ARTPATH,
                                             emu_options::OPTION_INIPATH,
                                             emu_options::OPTION_FONTPATH,
                                             emu_options::OPTION_CROSSHAIRPATH,
                                             emu_options::OPTION_PLUGINSPATH,
                                             emu_options::OPTION_LANGUAGEPATH,
                                             emu_options::OPTION_NVRAM_DIRECTORY,
                                             emu_options::OPTION_STATE_DIRECTORY,
                                             emu_options::OPTION_SNAPSHOT_DIRECTORY,
                                             emu_options::OPTION_WAVWRITE,
                                             emu_options::OPTION_SNAPNAME,
                                             emu_options::OPTION_SNAPSIZE,
                                             emu_options::OPTION_STATENAME,
                                             emu_options::OPTION_SECONDS_TO_RUN,
                                             emu_options::OPTION_THROTTLE,
                                             emu_options::OPTION_SLEEP,
                                             emu_options::OPTION_KEEPASPECT,
                                             emu_options::OPTION_PAUSE_BRIGHTNESS,
                                             emu_options::OPTION_SAMPLERATE,
                                             emu_options::OPTION_SAMPLES,
                                             emu_options::OPTION_VOLUME,
                                             emu_options::OPTION_COMPRESSOR,
                                             emu_options::OPTION_SPEAKER_REPORT,
                                             emu_options::OPTION_MOUSE,
                                             emu_options::OPTION_LIGHTGUN,
                                             emu_options::OPTION_JOYSTICK_MAP,
                                             emu_options::OPTION_VERBOSE,
                                             emu_options::OPTION_LOG,
                                             emu_options::OPTION_OSLOG,
                                             emu_options::OPTION_DEBUG,
                                             emu_options::OPTION_DRC_USE_C,
                                             emu_options::OPTION_BIOS,
                                             emu_options::OPTION_CHEAT,
                                             emu_options::OPTION_UIFONT,
                                             emu_options::OPTION_LANGUAGE,
                                             emu_options::OPTION_NVRAM_SAVE,
                                             emu_options::OPTION_PLUGINS});
}

// The first two rows must carry the engine's slot names in the same order, or words without a dash
// would land in the wrong entry. Default and description stay null for both.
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
    // The literal spellings are checked as well, because the loop above compares the table with
    // the engine's names and would still pass if both changed together.
    EXPECT_STREQ(emu_options::s_option_entries[0].name, "<UNADORNED0>");
    EXPECT_STREQ(emu_options::s_option_entries[1].name, "<UNADORNED1>");
}

// Runs one command line at each support level. A special entry acts on the word it gets, while a
// plain text entry merely stores it, so the same word "RigPlain" selects a driver at two levels
// and stays mere text at SUPPORT_GENERAL.
TEST(EmuOptions, SupportLevelDecidesTheSpecialEntries)
{
    // Which plain-word slot is a special entry (and so not a text entry from the table), and
    // what a second word does there.
    struct
    {
        emu_options::option_support support;
        bool system_entry;
        bool software_entry;
        // With a special system entry the word reads back in the driver's own spelling, so
        // "RigPlain" becomes "rigplain". A plain text entry gives back exactly what was typed.
        char const *first_word_reads;
        bool selects;
    } const cases[] = {
        {emu_options::SUPPORT_FULL, true, true, "rigplain", true},
        {emu_options::SUPPORT_SYSTEM, true, false, "rigplain", true},
        {emu_options::SUPPORT_GENERAL, false, false, "RigPlain", false},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(int(c.support));
        emu_options options(c.support);
        EXPECT_EQ(options.support(), c.support);
        // Every table row but those a special entry took, and the special entries first.
        EXPECT_EQ(options.entries().size(), 160u);
        for (int slot = 0; slot < 2; ++slot)
        {
            auto const &entry = *options.entries()[slot];
            EXPECT_EQ(entry.name(), core_options::s_option_unadorned[slot]);
            EXPECT_EQ(entry.type(), ot::STRING);
            bool const special = slot ? c.software_entry : c.system_entry;
            // An entry that is not a simple_entry counts as special here, so the cast must give
            // null exactly when the case says the slot is special. At SUPPORT_SYSTEM that holds
            // for slot 0 and not for slot 1.
            EXPECT_EQ(dynamic_cast<core_options::simple_entry const *>(&entry) == nullptr, special) << slot;
        }
        // The software entry never reports a value; plain text entries hold an empty one.
        if (c.software_entry)
        {
            EXPECT_EQ(options.value("<UNADORNED1>"), nullptr);
        }
        else
        {
            EXPECT_STREQ(options.value("<UNADORNED1>"), "");
        }

        std::vector<std::string> args{"zelk", "RigPlain", "-verbose"};
        // The second word is added only where slot 1 is plain text. At the full level it would be
        // taken as software to look up, and this test sets up no software list.
        if (!c.software_entry)
            args.push_back("softname");
        options.parse_command_line(args, 151);
        EXPECT_STREQ(options.value("<UNADORNED0>"), c.first_word_reads);
        EXPECT_EQ(options.system(), c.selects ? &driver_rigplain : nullptr);
        if (!c.software_entry)
        {
            EXPECT_STREQ(options.value("<UNADORNED1>"), "softname");
        }
        EXPECT_STREQ(options.value("verbose"), "1");
        // The plain-word slots never reach a file.
        std::string const ini = options.output_ini();
        // Both spellings are searched for, since the value held depends on the level: "RigPlain"
        // as typed, or "rigplain" as the driver's name.
        EXPECT_EQ(ini.find("RigPlain"), std::string::npos);
        EXPECT_EQ(ini.find("rigplain"), std::string::npos);
        EXPECT_EQ(ini.find("<UNADORNED"), std::string::npos);

        // The special entries are never reverted.
        options.revert(110, 0);
        // The selection must outlast both the call with a priority range and the one without
        // arguments. At SUPPORT_GENERAL there was no selection to begin with, so null is expected
        // each time.
        EXPECT_EQ(options.system(), c.selects ? &driver_rigplain : nullptr);
        options.revert();
        EXPECT_EQ(options.system(), c.selects ? &driver_rigplain : nullptr);
    }
    EXPECT_EQ(emu_options().support(), emu_options::SUPPORT_FULL);
}

// The getters are read before and after the options change, so a cached copy that is filled once
// and not refreshed would fail here.
TEST(EmuOptions, CachedValuesFollowTheirOptions)
{
    emu_options options;
    EXPECT_EQ(options.coin_impulse(), 0);
    EXPECT_FALSE(options.joystick_contradictory());
    EXPECT_TRUE(options.sleep());
    EXPECT_FALSE(options.refresh_speed());
    EXPECT_EQ(options.ui_mode(), emu_options::UI_MODE_CABINET);

    // "-3" starts with a dash but must be taken as the value of coin_impulse, not as another
    // option. "-nosleep" is the negated form that turns sleep off, and "-rs" reaches refresh_speed
    // by its short name.
    options.parse_command_line({"zelk", "-coin_impulse", "-3", "-joy_contradictory", "-nosleep", "-rs"}, 151);
    EXPECT_EQ(options.coin_impulse(), -3);
    EXPECT_TRUE(options.joystick_contradictory());
    EXPECT_FALSE(options.sleep());
    EXPECT_TRUE(options.refresh_speed());

    // Only the exact lower-case word selects the simple interface.
    struct
    {
        char const *value;
        emu_options::ui_option mode;
    } const ui_cases[] = {{"simple", emu_options::UI_MODE_SIMPLE},
                          {"Simple", emu_options::UI_MODE_CABINET},
                          {"simple ", emu_options::UI_MODE_CABINET},
                          {"simple", emu_options::UI_MODE_SIMPLE},
                          {"cabinet", emu_options::UI_MODE_CABINET}};
    for (auto const &c : ui_cases)
    {
        // The order of the cases matters: the mode goes simple, cabinet, cabinet, simple, cabinet.
        // An unrecognised word therefore has to reset the mode instead of leaving the last one,
        // and each write at the same priority, 151, has to replace the one before.
        options.set_value("ui", c.value, 151);
        EXPECT_EQ(options.ui_mode(), c.mode) << c.value;
    }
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
        // Stops the test on an unknown name, so that a missing option is reported as such and not
        // as a differing text.
        ASSERT_NE(options.description(c.name), nullptr);
        EXPECT_STREQ(options.description(c.name), c.description);
    }
}

// Tries both ends of each range and a value just outside each end. The limits are texts and are
// compared as such, so "0.00" and "0" are not interchangeable here even though they are equal as
// numbers.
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
        // The entry is dereferenced from here on, so a name missing from the table has to end the
        // test at this point.
        ASSERT_TRUE(entry);
        EXPECT_STREQ(entry->minimum(), c.minimum);
        EXPECT_STREQ(entry->maximum(), c.maximum);
        EXPECT_NO_THROW(entry->set_value(c.minimum, 151));
        EXPECT_NO_THROW(entry->set_value(c.maximum, 151));
        // A value out of range throws and must not be stored. For "speed", 0.01 and then 100 are
        // accepted, 0.005 and 100.5 are refused, and the value still reads "100", the last one
        // accepted.
        EXPECT_THROW(entry->set_value(c.below, 151), options_warning_exception);
        EXPECT_THROW(entry->set_value(c.above, 151), options_warning_exception);
        EXPECT_STREQ(entry->value(), c.maximum);
    }
}

} // namespace

namespace
{

// A slot_option built directly, with its default card as the second argument. The value is the
// user's choice if one was made, else the default, else an empty text; a null default is allowed
// and gives the empty text.
TEST(SlotOptionTest, ValueFollowsChoiceThenDefault)
{
    emu_options options;
    slot_option none(options, nullptr);
    EXPECT_EQ(none.value(), "");
    EXPECT_FALSE(none.specified());

    slot_option option(options, "card");
    EXPECT_EQ(option.value(), "card");
    // The default shows up in value() but not here: specified_value() reports nothing until
    // specify() has been called.
    EXPECT_EQ(option.specified_value(), "");
    option.specify(std::string("other"));
    EXPECT_TRUE(option.specified());
    EXPECT_EQ(option.value(), "other");
    option.specify(std::string_view(""));
    EXPECT_EQ(option.value(), ""); // an empty choice is no card, though there is a default
}

// A choice may carry a BIOS after ",bios=". The text before the first marker is the card and all
// the text after it is the BIOS, so "card,bios=a,bios=b" gives the card "card" and the BIOS
// "a,bios=b".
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
        // The slot has a default so that ",bios=v2" proves something: its card part is empty and
        // must read as "", not fall back to "default".
        slot_option option(options, "default");
        option.specify(std::string(c.text));
        EXPECT_EQ(option.value(), c.value) << c.text;
        EXPECT_EQ(option.specified_bios(), c.bios) << c.text;
        // The text is put together again from its two parts. With an empty BIOS the marker is left
        // out, so "card,bios=" comes back as "card".
        EXPECT_EQ(option.specified_value(), c.specified) << c.text;
    }
}

// Two names are followed side by side: the selected driver, and the attempted name, which keeps
// the last text given even when no system matches it.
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
        // The exception is caught by hand because its text is compared too. If nothing is thrown,
        // ADD_FAILURE records it and the checks below still run.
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
        // Still the clone chosen at the start: a failed lookup must not clear or replace the
        // system, although the attempted name has already changed.
        EXPECT_EQ(options.system(), &driver_rigclone1);
    }

    // An empty name is no error; it means no system, and the entry then reads as an empty text,
    // not null.
    options.set_system_name(std::string());
    EXPECT_EQ(options.system(), nullptr);
    EXPECT_STREQ(options.value("<UNADORNED0>"), "");
}

} // namespace

namespace
{

using zelk::test::selection_slot_device;
using zelk::test::selection_state;

// The list the selection system reads: a chain A -> B, a cycle C <-> D, a self-requirement E,
// parts for several interfaces, default cards in shared features, a part for another system,
// and parts that fill more image devices than one card can keep.
char const selsoft_xml[] = R"(<?xml version="1.0"?>
<softwarelist name="selsoft" description="Selection software">
  <software name="swa"><description>Software A</description><year>2024</year><publisher>zelk</publisher>
    <part name="flop" interface="floppart"><feature name="requirement" value="swb"/></part>
  </software>
  <software name="swb"><description>Software B</description><year>2024</year><publisher>zelk</publisher>
    <part name="flop" interface="floppart"/>
  </software>
  <software name="swc"><description>Software C</description><year>2024</year><publisher>zelk</publisher>
    <part name="flop" interface="floppart"><feature name="requirement" value="swd"/></part>
  </software>
  <software name="swd"><description>Software D</description><year>2024</year><publisher>zelk</publisher>
    <part name="flop" interface="floppart"><feature name="requirement" value="swc"/></part>
  </software>
  <software name="swe"><description>Software E</description><year>2024</year><publisher>zelk</publisher>
    <part name="disk" interface="diskpart"><feature name="requirement" value="swe"/></part>
  </software>
  <software name="swmulti"><description>Software Multi</description><year>2024</year><publisher>zelk</publisher>
    <part name="cart" interface="cartpart"/>
    <part name="flop" interface="floppart"/>
    <part name="disk" interface="diskpart"/>
    <part name="none" interface="nosuchpart"/>
  </software>
  <software name="swcard"><description>Software Card</description><year>2024</year><publisher>zelk</publisher>
    <sharedfeat name="_default" value="media"/>
    <sharedfeat name="cart_default" value="media"/>
    <sharedfeat name="fixed_default" value="nosuchcard"/>
    <sharedfeat name="slot_default" value="media"/>
    <part name="cart" interface="cartpart"/>
  </software>
  <software name="swinc"><description>Software Incompatible</description><year>2024</year><publisher>zelk</publisher>
    <part name="cart" interface="cartpart"><feature name="compatibility" value="other"/></part>
  </software>
  <software name="swlost"><description>Software Lost</description><year>2024</year><publisher>zelk</publisher>
    <part name="cart" interface="cartpart"/>
    <part name="card1" interface="cardpart"/>
    <part name="card2" interface="cardpart"/>
  </software>
</softwarelist>
)";

// Fixture for the tests that need a software list and the selection devices. It puts the list in a
// temporary hash folder, points m_options at that folder and clears the static hook and counters
// around each test.
class SelectionTest : public zelk::test::TempDirTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, because the paths from tmp() are used right after it.
        TempDirTest::SetUp();
        std::filesystem::create_directories(tmp("hash"));
        zelk::test::write_file(tmp("hash/selsoft.xml"), selsoft_xml);
        // This sets the folder for m_options alone. A test that makes its own emu_options and
        // mounts software has to set "hashpath" on it again.
        m_options.set_value("hashpath", tmp("hash"), 151);
        // The hook and the counters are static and outlive a test, so a value left by one test
        // would change the answers or the counts seen by the next.
        selection_slot_device::s_hook = nullptr;
        selection_slot_device::s_hook_calls = 0;
        selection_state::s_builds = 0;
    }
    void TearDown() override
    {
        // Hooks capture local variables of a test by reference, and those are gone once the test
        // body returns. The hook must be cleared before anything can call it again.
        selection_slot_device::s_hook = nullptr;
        TempDirTest::TearDown();
    }

    // The names of the slot and image entries in the engine, in its order, and its headers.
    std::vector<std::string> engine_names(ot type = ot::STRING) const
    {
        std::vector<std::string> names;
        bool below = false;
        for (auto const &entry : m_options.entries())
        {
            if (entry->type() == ot::HEADER)
            {
                // Worked out afresh at each header, so an entry is collected only while the
                // nearest header above it is one of these two. Entries under any other header are
                // passed over.
                below = entry->description() == std::string_view("SLOT DEVICES") ||
                        entry->description() == std::string_view("IMAGE DEVICES");
                if (type == ot::HEADER && below)
                    names.emplace_back(entry->description());
                continue;
            }
            // The type argument only chooses between headers and names. With anything but HEADER,
            // entries of all other types below the two headers are listed, not just those of the
            // given type.
            if (below && type != ot::HEADER)
            {
                std::string joined;
                // Joins the names of one entry in their order, so an entry that answers to
                // "floppydisk1" and "flop1" is listed as "floppydisk1|flop1".
                for (auto const &name : entry->names())
                    joined += (joined.empty() ? "" : "|") + name;
                names.push_back(joined);
            }
        }
        return names;
    }

    // The software name applied through the second plain word.
    std::string software_error(char const *name)
    {
        // Turns the outcome into text so that a case can be checked in one comparison. Success
        // gives "(accepted)", which keeps it apart from an error whose message is empty. An
        // exception of an unrelated type passes through to the test.
        try
        {
            m_options.set_software(std::string(name));
        }
        catch (options_error_exception const &err)
        {
            return err.what();
        }
        return "(accepted)";
    }

    std::map<std::string, std::string> image_values() const
    {
        // Copies the values into strings, so the result stays valid when the options themselves
        // are later replaced.
        std::map<std::string, std::string> values;
        for (auto const &[name, option] : m_options.image_options())
            values[name] = option->value();
        return values;
    }

    // GoogleTest builds a new fixture object for each test, so each one starts without a system.
    emu_options m_options;
};

// Follows one system from selection through a change of card and back again. The exact list of
// entries is compared at the start and at the end, which also proves their order.
TEST_F(SelectionTest, SelectingASystemDerivesItsSlotAndImageEntries)
{
    m_options.set_system_name("selsys");
    // Slots in walk order, the fixed one without an entry; image devices with one, two or four
    // names; the device the user never loads has an option but no entry.
    std::vector<std::string> const expected{
        "slot", "cartridge|cart|cartridge1|cart1", "floppydisk1|flop1", "floppydisk2|flop2", "disk1", "disk2",
    };
    EXPECT_EQ(engine_names(), expected);
    EXPECT_EQ(engine_names(ot::HEADER), (std::vector<std::string>{"SLOT DEVICES", "IMAGE DEVICES"}));
    // A fixed slot can be looked up as an option, but it has no entry, so the user cannot set it
    // by name.
    ASSERT_NE(m_options.find_slot_option("fixed"), nullptr);
    EXPECT_EQ(m_options.get_entry("fixed"), nullptr);
    // Five image entries are listed above, cartridge, two floppies and two disks; "internalmedia"
    // is the sixth option and has no entry.
    EXPECT_EQ(m_options.image_options().size(), 6u);
    EXPECT_NE(m_options.find_image_option("internalmedia"), nullptr);
    EXPECT_EQ(m_options.get_entry("internalmedia"), nullptr);
    EXPECT_EQ(m_options.slot_option("slot").value(), "plain");

    // Each name reaches the same option; the value is never null.
    for (char const *name : {"cartridge", "cart", "cartridge1", "cart1"})
        EXPECT_STREQ(m_options.value(name), "") << name;
    // The write goes through the last of the four names and is read back through two others, which
    // shows that they share one value and are not copies.
    m_options.set_value("cart1", "game.bin", 151);
    EXPECT_EQ(m_options.image_option("cartridge").value(), "game.bin");
    EXPECT_STREQ(m_options.value("cart"), "game.bin");

    // An unspecified slot's entry has no value; an INI file shows only what was given.
    EXPECT_EQ(m_options.value("slot"), nullptr);
    EXPECT_EQ(m_options.output_ini().find("slot "), std::string::npos);
    m_options.set_value("slot", "media,bios=v2", 151);
    EXPECT_STREQ(m_options.value("slot"), "media,bios=v2");
    EXPECT_NE(m_options.output_ini().find("media,bios=v2"), std::string::npos);

    // The card brought its own slot and image devices, appended after the others.
    EXPECT_NE(m_options.get_entry("slot:media:sub"), nullptr);
    EXPECT_NE(m_options.get_entry("cardmedia1"), nullptr);
    EXPECT_NE(m_options.get_entry("cmed2"), nullptr);

    // Another card drops them again; the headers stay.
    m_options.set_value("slot", "plain", 151);
    EXPECT_EQ(m_options.get_entry("slot:media:sub"), nullptr);
    EXPECT_EQ(m_options.find_slot_option("slot:media:sub"), nullptr);
    EXPECT_EQ(m_options.get_entry("cardmedia1"), nullptr);
    // Comparing the whole list again shows that nothing from the "media" card is left behind and
    // that the original entries kept their places.
    EXPECT_EQ(engine_names(), expected);
}

// Looks at what happens when the system is named again, replaced or removed, with software chosen
// beforehand so that its loss can be seen.
TEST_F(SelectionTest, SystemNameFormsAndDeselection)
{
    // A path whose extension is in another letter case; the name reads back as the driver's.
    m_options.set_system_name("/roms/SelSys.ZIP");
    EXPECT_EQ(m_options.system(), &driver_selsys);
    EXPECT_STREQ(m_options.system_name(), "selsys");
    m_options.set_software("swb");
    ASSERT_EQ(m_options.software_name(), "swb");

    // The same system named another way builds nothing and keeps the software.
    selection_state::s_builds = 0;
    // Letter case, extension and folder are varied one at a time, and each form must lead to the
    // driver already selected.
    for (char const *name : {"SELSYS", "selsys.7z", "dir/selsys"})
    {
        m_options.set_system_name(name);
        EXPECT_EQ(m_options.attempted_system_name(), name);
    }
    // No configuration was built, so the options were not derived again; that is also why the
    // software name is still there.
    EXPECT_EQ(selection_state::s_builds, 0);
    EXPECT_EQ(m_options.software_name(), "swb");

    // Another system replaces the options and forgets the software.
    m_options.set_system_name("selbare");
    EXPECT_EQ(m_options.software_name(), "");
    EXPECT_GT(selection_state::s_builds, 0);

    // No system: every slot and image option and entry goes, the headers stay.
    m_options.set_system_name("");
    EXPECT_TRUE(m_options.slot_options().empty());
    EXPECT_TRUE(m_options.image_options().empty());
    EXPECT_TRUE(engine_names().empty());
    EXPECT_EQ(engine_names(ot::HEADER), (std::vector<std::string>{"SLOT DEVICES", "IMAGE DEVICES"}));
    EXPECT_EQ(m_options.get_entry("cart"), nullptr);
}

// At SUPPORT_SYSTEM the driver is still selected, but no slot or image options follow from it, and
// even the headers for them are absent.
TEST_F(SelectionTest, OnlyTheFullLevelDerivesOptions)
{
    emu_options system_only(emu_options::SUPPORT_SYSTEM);
    system_only.set_system_name("selsys");
    EXPECT_EQ(system_only.system(), &driver_selsys);
    EXPECT_TRUE(system_only.slot_options().empty());
    EXPECT_TRUE(system_only.image_options().empty());
    EXPECT_EQ(system_only.get_entry("slot"), nullptr);
    EXPECT_FALSE(system_only.header_exists("SLOT DEVICES"));
}

// A listing command with a single system name selects that system during parsing. Options that
// exist only for that system can then follow on the same command line.
TEST_F(SelectionTest, ListingCommandsSelectTheirSystemWhileParsing)
{
    core_options::option_type const command = ot::COMMAND;
    // The first row is a header without a name; the list ends at the row that has neither a name
    // nor a valid type.
    options_entry const commands[] = {{nullptr, nullptr, ot::HEADER, "COMMANDS"},
                                      {"listslots", "0", command, "slots"},
                                      {"listmedia", "0", command, "media"},
                                      {"listxml", "0", command, "xml"},
                                      {nullptr, nullptr, ot::INVALID, nullptr}};
    m_options.add_entries(commands);

    struct
    {
        std::vector<std::string> args;
        game_driver const *selected;
        char const *error;
    } const cases[] = {
        // The card given after the command reaches a slot of the system named before it.
        {{"zelk", "-listslots", "selsys", "-slot", "media"}, &driver_selsys, nullptr},
        {{"zelk", "-listmedia", "SelSys"}, &driver_selsys, nullptr},
        // Only a lone argument selects: a second one changes nothing.
        {{"zelk", "-listslots", "sel*", "selsys"}, nullptr, nullptr},
        {{"zelk", "-listslots", "selbare", "selsys"}, &driver_selbare, nullptr},
        {{"zelk", "-listslots", "sel*"}, nullptr, nullptr},
        {{"zelk", "-listxml", "selsys"}, nullptr, nullptr},
        {{"zelk", "-listslots", "nosuch"}, nullptr, "Unknown system 'nosuch'"},
    };
    for (auto const &c : cases)
    {
        // Each case needs its own object, since a system selected by one case would still be
        // selected in the next.
        emu_options options;
        options.add_entries(commands);
        std::string error;
        try
        {
            options.parse_command_line(c.args, 151);
        }
        catch (options_exception const &err)
        {
            error = err.what();
        }
        EXPECT_EQ(options.system(), c.selected) << c.args[2];
        // Only the first case has five arguments. "-slot" exists just because "selsys" was
        // selected first, and the card "media" then brings "slot:media:sub".
        if (c.args.size() == 5)
        {
            EXPECT_NE(options.find_slot_option("slot:media:sub"), nullptr);
        }
        if (c.error)
        {
            // The message is searched for and not compared whole, as the parser may put other text
            // around it.
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
        else
        {
            EXPECT_EQ(error, "") << c.args[2];
        }
    }
}

// Covers three ways in which a card is held in place: the priority of its entry, a choice equal to
// the present one, and a BIOS given to a slot that has no choice yet.
TEST_F(SelectionTest, PinAndBiosAndTheEffectiveCard)
{
    m_options.set_system_name("selsys");
    ::slot_option &slot = m_options.slot_option("slot");

    // Pinned by software: a later write at a lower priority changes nothing.
    slot.specify(std::string("media"), true);
    EXPECT_EQ(m_options.get_entry("slot")->priority(), 255);
    m_options.set_value("slot", "plain", 100);
    EXPECT_EQ(slot.value(), "media");
    // A write at an equal priority is accepted, so 255 replaces 255, whereas the write at 100 just
    // above had no effect.
    m_options.set_value("slot", "plain", 255);
    EXPECT_EQ(slot.value(), "plain");

    // The same card again re-derives nothing (no configuration built), while pin still raises.
    ::slot_option &cleared = m_options.slot_option("slot");
    // The third argument lets this write through at priority 0 although the entry stands at 255.
    // Without the drop, the check that pinning raises the priority would start at 255 and prove
    // nothing.
    m_options.get_entry("slot")->set_value(std::string("plain"), 0, true);
    ASSERT_LT(m_options.get_entry("slot")->priority(), 255);
    selection_state::s_builds = 0;
    cleared.specify(std::string("plain"), true);
    EXPECT_EQ(selection_state::s_builds, 0);
    EXPECT_EQ(m_options.get_entry("slot")->priority(), 255);

    // A fixed slot has no entry to pin; its option still takes the card.
    m_options.slot_option("fixed").specify(std::string("media"), true);
    // Pinning has to cope with a slot that has no entry. The card is still applied, and its
    // sub-slot appears just as it does for a slot with an entry.
    EXPECT_EQ(m_options.slot_option("fixed").value(), "media");
    EXPECT_NE(m_options.find_slot_option("fixed:media:sub"), nullptr);

    // A BIOS on an unspecified slot freezes the card in force: the media no longer decide.
    ::slot_option &sub = m_options.slot_option("fixed:media:sub");
    EXPECT_FALSE(sub.specified());
    selection_state::s_builds = 0;
    sub.set_bios("v3");
    EXPECT_EQ(selection_state::s_builds, 0);
    EXPECT_TRUE(sub.specified());
    // "plain" was in force only as the default. Setting the BIOS writes it down as the choice,
    // giving "plain,bios=v3", so the new default "media" set next has no effect on value().
    EXPECT_EQ(sub.specified_value(), "plain,bios=v3");
    sub.set_default_card_software("media");
    EXPECT_EQ(sub.value(), "plain");
}

// The steps build on each other: what an empty answer means depends on the card chosen in the step
// before, so they cannot be reordered freely.
TEST_F(SelectionTest, DefaultCardsFollowTheMountedMedia)
{
    // The slot asks for the card named after the media in the cartridge.
    std::string answer;
    // The answer is captured by reference, so each step can change what the slot will say. Other
    // slots get an empty text, meaning no preference. Setting the hook before the system means it
    // is already in place while the options are derived.
    selection_slot_device::s_hook = [&answer](char const *tag, get_default_card_software_hook &)
    { return std::string_view(tag) == ":slot" ? answer : std::string(); };
    m_options.set_system_name("selsys");

    struct
    {
        char const *answer;
        char const *image;
        char const *card;
    } const steps[] = {
        {"media", "one.bin", "media"}, // the hook chooses a card
        {"", "two.bin", "media"},      // quiet: the selectable card chosen before stays
        {"builtin", "three.bin", "builtin"},
        {"", "four.bin", "plain"}, // quiet, but the user may not choose "builtin": back to the default
    };
    for (auto const &step : steps)
    {
        answer = step.answer;
        // Each step names a new image, because giving the same image again would not ask the hook
        // at all.
        m_options.image_option("cartridge").specify(std::string(step.image));
        EXPECT_EQ(m_options.slot_option("slot").value(), step.card) << step.image;
    }
    // An unchanged image asks nothing.
    selection_slot_device::s_hook_calls = 0;
    // "four.bin" is already mounted, so nothing is derived again; the second argument still raises
    // the priority of the entry to 255.
    m_options.image_option("cartridge").specify(std::string("four.bin"), true);
    EXPECT_EQ(selection_slot_device::s_hook_calls, 0);
    EXPECT_EQ(m_options.get_entry("cartridge")->priority(), 255);
}

// A default card that changes at each question can never settle, so the passes over the options
// need a limit instead of running forever.
TEST_F(SelectionTest, AnOscillatingHookEndsWithAFatalError)
{
    bool flip = false;
    // The answers for ":slot" alternate: media, plain, media and so on. Each one differs from the
    // card now in force, which calls for yet another pass.
    auto const hook = [&flip](char const *tag, get_default_card_software_hook &)
    {
        if (std::string_view(tag) != ":slot")
            return std::string();
        flip = !flip;
        return std::string(flip ? "media" : "plain");
    };
    m_options.set_system_name("selbare");
    // Installed only after the system is selected; otherwise the selection itself would already
    // run into the oscillation, outside the try block.
    selection_slot_device::s_hook = hook;
    try
    {
        m_options.image_option("cartridge").specify(std::string("x.bin"));
        ADD_FAILURE() << "settled";
    }
    catch (emu_fatalerror const &err)
    {
        EXPECT_STREQ(err.what(), "Slot and image options of system 'selbare' did not settle after 16 passes\n");
    }
}

// Mounts software through the second plain word and checks the images, their priority and the
// default card that results. In the first case "swa" takes floppydisk1 and the required "swb"
// takes floppydisk2.
TEST_F(SelectionTest, SoftwareMountsItsPartsAndRequirements)
{
    m_options.set_system_name("selsys");
    struct
    {
        char const *software;
        // The keys are the numbered names under which image_options() lists the devices, so the
        // cartridge is "cartridge1" here although "cartridge" finds it as well.
        std::map<std::string, std::string> images;
        char const *slot_card;
    } const cases[] = {
        // A requires B, which goes to the next free device of its interface.
        {"swa", {{"floppydisk1", "selsoft:swa:flop"}, {"floppydisk2", "selsoft:swb:flop"}}, "plain"},
        // Parts for several interfaces; one that no device takes is skipped.
        {"selsoft:swmulti",
         {{"cartridge1", "selsoft:swmulti:cart"},
          {"floppydisk1", "selsoft:swmulti:flop"},
          {"disk1", "selsoft:swmulti:disk"}},
         "plain"},
        // Only the shared feature naming a slot and a card of it counts.
        {"swcard", {{"cartridge1", "selsoft:swcard:cart"}}, "media"},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.software);
        // A new object for each case, so that images mounted by the case before cannot fill the
        // devices. The hash folder must be set again before the software is looked up.
        emu_options options;
        options.set_value("hashpath", tmp("hash"), 151);
        options.set_system_name("selsys");
        options.set_value("<UNADORNED1>", c.software, 151);
        // The name reads back as it was given, so a list prefix such as "selsoft:" is kept.
        EXPECT_EQ(options.software_name(), c.software);
        for (auto const &[name, option] : options.image_options())
        {
            auto const found = c.images.find(name);
            // All image options are visited, not just the expected ones, so a part mounted in the
            // wrong device fails because that device should be empty.
            EXPECT_EQ(option->value(), found != c.images.end() ? found->second : "") << name;
            if (found != c.images.end())
            {
                EXPECT_EQ(option->option_entry()->priority(), 255) << name;
            }
        }
        EXPECT_EQ(options.slot_option("slot").value(), c.slot_card);
        // The card from the shared feature becomes the slot's default, not a choice: "swcard"
        // gives the value "media" while specified() stays false.
        EXPECT_FALSE(options.slot_option("slot").specified());
        // "swcard" also asks for "nosuchcard" in this slot. The slot has no such card, so the
        // request is ignored and the default stays.
        EXPECT_EQ(options.slot_option("fixed").value(), "plain");
    }
}

// Software can be refused for a circular requirement, a wrong system or an unknown name. In each
// case the software name, the images and the priority of the entry must be as before.
TEST_F(SelectionTest, RefusedSoftwareLeavesTheOptionsAsTheyWere)
{
    m_options.set_system_name("selsys");
    struct
    {
        char const *software;
        char const *message;
        // Tells whether a list of similar names is expected on the error output. The circular
        // cases do not print one.
        bool prints_matches;
    } const cases[] = {
        {"swc", "Software 'swc' has a circular requirement\n", false},
        {"swd", "Software 'swd' has a circular requirement\n", false},
        {"swe", "Software 'swe' has a circular requirement\n", false},
        {"swinc", "Software 'swinc' is incompatible with system 'selsys'\n", true},
        {"otherlist:swa", "", true},
        {"nosuch", "", true},
    };
    for (auto const &c : cases)
    {
        // Made anew for each case, so the text searched below comes from this case alone.
        zelk::test::output_capture capture;
        // The circular error names the software that was asked for: swc and swd require each
        // other, and each is reported under its own name when it is the one requested. An empty
        // message still means an exception, as success would give "(accepted)".
        EXPECT_EQ(software_error(c.software), c.message) << c.software;
        EXPECT_EQ(m_options.software_name(), "") << c.software;
        for (auto const &[name, value] : image_values())
            EXPECT_EQ(value, "") << c.software << " " << name;
        EXPECT_EQ(capture.errors().find("approximately matches") != std::string::npos, c.prints_matches)
            << c.software << ": " << capture.errors();
        // A refused write through the entry leaves its priority where it was.
        EXPECT_LT(m_options.get_entry("<UNADORNED1>")->priority(), 151);
        // Here only the priority afterwards matters, so any options_exception is accepted and its
        // text ignored.
        try
        {
            m_options.set_value("<UNADORNED1>", c.software, 151);
        }
        catch (options_exception const &)
        {
        }
        EXPECT_LT(m_options.get_entry("<UNADORNED1>")->priority(), 151) << c.software;
    }

    // Software without a system, and a system without software lists.
    emu_options none;
    try
    {
        none.set_software("swa");
        ADD_FAILURE() << "accepted";
    }
    catch (options_error_exception const &err)
    {
        // Without a system there are no lists to search, so the name is refused before any lookup
        // by name.
        EXPECT_STREQ(err.what(), "Cannot specify software without specifying system");
    }
    m_options.set_system_name("selbare");
    try
    {
        m_options.set_software("swa");
        ADD_FAILURE() << "accepted";
    }
    catch (emu_fatalerror const &err)
    {
        // With no software list in the system, the word is treated as an unknown option. That is
        // an emu_fatalerror with exit code 3, not the options_error_exception caught above.
        EXPECT_EQ(err.exit_code(), 3);
        EXPECT_STREQ(err.what(), "Error: unknown option: swa\n");
    }
}

// Unlike the refusals in the test before, this failure comes when parts are already mounted, and
// those stay. The software name is still left empty.
TEST_F(SelectionTest, UnassignableSoftwareKeepsWhatWasApplied)
{
    // Mounting anything makes the slot drop the card whose image devices the rest was meant
    // for, so at least one part can never be placed, whatever the order of the passes.
    m_options.set_system_name("selsys");
    // Puts "media" in the slot so that the cardmedia devices exist when "swlost" is mounted; its
    // parts card1 and card2 are meant for them.
    m_options.slot_option("slot").set_default_card_software("media");
    ASSERT_NE(m_options.find_image_option("cardmedia2"), nullptr);
    bool mounted = false;
    // The hook looks at the live image options. Once any of them has held a value, mounted stays
    // true, so the answer moves from "media" to "plain" once and does not swing back.
    selection_slot_device::s_hook = [this, &mounted](char const *tag, get_default_card_software_hook &)
    {
        if (std::string_view(tag) != ":slot")
            return std::string();
        for (auto const &[name, option] : m_options.image_options())
            mounted = mounted || !option->value().empty();
        return std::string(mounted ? "plain" : "media");
    };
    EXPECT_EQ(software_error("swlost"), "Could not assign software option");
    EXPECT_EQ(m_options.software_name(), "");
    // The cartridge part was placed before the failure and is not taken back, while the card and
    // its image devices are gone.
    EXPECT_EQ(m_options.image_option("cartridge").value(), "selsoft:swlost:cart");
    EXPECT_EQ(m_options.find_image_option("cardmedia1"), nullptr);
}

// Here one device is both the slot and the image holder, so "cartslot" names an option of each
// kind, and mounting a file can change the card in that very slot.
TEST_F(SelectionTest, ASlotThatIsAnImageDeviceSeesItsOwnMedia)
{
    // The hook opens what the slot's own image option names.
    zelk::test::write_file(tmp("game.crd"), "cartridge");
    // Both files hold the same text, so the difference between the answers comes from their names:
    // ".crd" leads to the card "media" and ".bin" to no preference.
    zelk::test::write_file(tmp("game.bin"), "cartridge");
    m_options.set_system_name("selcart");
    ASSERT_NE(m_options.find_image_option("cartslot"), nullptr);
    EXPECT_EQ(m_options.slot_option("cartslot").value(), "plain");

    // The missing file has to come first. After "game.crd" the card "media" would simply be kept,
    // and a file that could not be opened would no longer be seen to give no preference.
    struct
    {
        std::string image;
        char const *card;
    } const steps[] = {
        {tmp("missing.crd"), "plain"}, // nothing opened: no preference
        {tmp("game.crd"), "media"},
        {tmp("game.bin"), "media"}, // no preference: the selectable card chosen before stays
        {"", "media"},
    };
    for (auto const &step : steps)
    {
        m_options.image_option("cartslot").specify(std::string(step.image));
        EXPECT_EQ(m_options.slot_option("cartslot").value(), step.card) << step.image;
    }
    // The card chosen through the file is fully applied, so it brings its own sub-slot just as a
    // card chosen by name does.
    EXPECT_NE(m_options.find_slot_option("cartslot:media:sub"), nullptr);
}

} // namespace
