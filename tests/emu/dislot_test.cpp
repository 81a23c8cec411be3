// The default-card hook opens what the user mounted, through archives as well, judged against
// archives made by the zip and 7z tools themselves.
#include "emu/dislot.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{

using zelk::test::run_command;
using zelk::test::shell_quote;

// Both helpers build a hook of their own for each path, so nothing carries over from one check to
// the next. A test makes its files first and then hands over paths below the temporary folder.
class DefaultCardHookTest : public zelk::test::TempDirTest
{
protected:
    // An archive made by the outside tool, holding GAME.BIN; its path, or empty on failure.
    std::string make_archive(char const *tool, char const *name)
    {
        // The command changes into this folder before packing, so the member is stored as plain
        // GAME.BIN with no folder in front. The tests append exactly that name to the archive
        // path.
        std::filesystem::create_directories(tmp("src"));
        zelk::test::write_file(tmp("src/GAME.BIN"), "cartridge bytes");
        std::string const archive = tmp(name);
        // Any tool name other than "zip" takes the 7z form. The && keeps the packer from running
        // in the wrong folder when cd fails.
        std::string const command =
            std::string(tool) == "zip"
                ? "cd " + shell_quote(tmp("src")) + " && zip -q " + shell_quote(archive) + " GAME.BIN"
                : "cd " + shell_quote(tmp("src")) + " && 7z a -bd -bso0 " + shell_quote(archive) + " GAME.BIN";
        auto const result = run_command(command);
        // A fatal gtest assertion cannot stand in a function that returns a value, so the failure
        // is only recorded here. The empty string tells the caller, which has to check it before
        // using the path.
        EXPECT_EQ(result.status, 0) << command;
        return result.status == 0 ? archive : std::string();
    }

    // What a hook over the path reports.
    static void expect_member(std::string const &path)
    {
        get_default_card_software_hook hook(path, nullptr);
        // A failed assertion leaves only this helper, and the calling test goes on with its next
        // path. The stop is needed because image_file() is dereferenced below.
        ASSERT_TRUE(hook.image_file()) << path;
        EXPECT_TRUE(hook.is_filetype("bin"));
        EXPECT_FALSE(hook.is_filetype("BIN")); // candidates are given in lower case
        // A leading part of the extension is no match; the whole of "bin" has to be given.
        EXPECT_FALSE(hook.is_filetype("bi"));
        // "cartridge bytes" is 15 characters long, so one read can take in the whole member.
        std::string bytes(15, '\0');
        std::size_t actual = 0;
        // The read returns an error value that tests false on success. The number of bytes that
        // arrived comes back in actual, and a short read then shows up as a mismatch in the
        // comparison below.
        ASSERT_FALSE(hook.image_file()->read(bytes.data(), bytes.size(), actual));
        EXPECT_EQ(bytes.substr(0, actual), "cartridge bytes");
    }

    // Hands the hook a function that would return true if it ran. A false result together with a
    // count of zero therefore shows that without a file the function is not reached at all.
    static void expect_nothing(std::string const &path)
    {
        int calls = 0;
        get_default_card_software_hook hook(path,
                                            [&calls](util::core_file &, std::string &)
                                            {
                                                ++calls;
                                                return true;
                                            });
        EXPECT_FALSE(hook.image_file()) << path;
        // Without a file the type is the empty string, so asking for "" is the one question
        // answered with true here.
        EXPECT_TRUE(hook.is_filetype("")) << path;
        // Starts with text in it, so the check shows that the hook clears the string even when it
        // returns false.
        std::string text = "stale";
        EXPECT_FALSE(hook.hashfile_extrainfo(text));
        EXPECT_EQ(text, "");
        EXPECT_EQ(calls, 0);
    }
};

TEST_F(DefaultCardHookTest, ZipMemberTypeIsTheMembersExtension)
{
    ZELK_REQUIRE_TOOL("zip");
    std::string const archive = make_archive("zip", "cart.zip");
    // make_archive returns an empty string when the packer failed. Going on would turn the paths
    // below into "/GAME.BIN" at the root of the file system.
    ASSERT_FALSE(archive.empty());
    // The path runs on past the archive's own name. The type has to come out as "bin" from the
    // member, in lower case although it is stored as BIN.
    expect_member(archive + "/GAME.BIN");
    expect_member(archive); // an archive named alone opens its first member
    // Naming a member that is not there gives no file; the hook must not fall back to the first
    // member as it does for the bare archive.
    expect_nothing(archive + "/MISSING.BIN");
}

TEST_F(DefaultCardHookTest, SevenZipMemberTypeIsTheMembersExtension)
{
    ZELK_REQUIRE_TOOL("7z");
    std::string const archive = make_archive("7z", "cart.7z");
    ASSERT_FALSE(archive.empty());
    expect_member(archive + "/GAME.BIN");
    expect_nothing(archive + "/MISSING.BIN");
}

TEST_F(DefaultCardHookTest, MissingEmptyAndDamagedPathsGiveNoFile)
{
    ZELK_REQUIRE_TOOL("zip");
    std::string const archive = make_archive("zip", "cart.zip");
    ASSERT_FALSE(archive.empty());
    // Cut the archive short: its directory is gone, and the reader reports its own error.
    std::string bytes = zelk::test::read_file(archive);
    // The end of a zip file holds the record that locates its directory, so the first half alone
    // cannot be listed even though it begins like a proper archive.
    zelk::test::write_file(tmp("damaged.zip"), bytes.substr(0, bytes.size() / 2));
    // The name says 7z but the content is plain text, so the open has to fail on what the file
    // holds.
    zelk::test::write_file(tmp("junk.7z"), "not an archive at all");

    // An empty path is accepted input: the hook is still constructed and still answers every
    // question put to it.
    expect_nothing("");
    expect_nothing(tmp("absent.bin"));
    expect_nothing(tmp("src")); // a folder is no image, although it holds one
    expect_nothing(tmp("damaged.zip") + "/GAME.BIN");
    expect_nothing(tmp("junk.7z") + "/GAME.BIN");
}

TEST_F(DefaultCardHookTest, PlainFileAndExtraInformationRunsOnce)
{
    // The mixed case is deliberate. The extension "Rom" has to answer to "rom" for a plain file
    // just as it does for an archive member.
    zelk::test::write_file(tmp("game.Rom"), "abc");
    int calls = 0;
    get_default_card_software_hook hook(tmp("game.Rom"),
                                        [&calls](util::core_file &file, std::string &text)
                                        {
                                            ++calls;
                                            std::uint64_t size = 0;
                                            // length returns an error value that is false on
                                            // success and sets size, which is 3 for "abc".
                                            EXPECT_FALSE(file.length(size));
                                            text = "size " + std::to_string(size);
                                            return true;
                                        });
    ASSERT_TRUE(hook.image_file());
    EXPECT_TRUE(hook.is_filetype("rom"));
    // The second pass must give the same result and text without running the function again, so
    // the hook has to keep both. The string is new in each pass, so text left from the first
    // cannot satisfy the check.
    for (int pass = 0; pass < 2; ++pass)
    {
        std::string text;
        EXPECT_TRUE(hook.hashfile_extrainfo(text));
        EXPECT_EQ(text, "size 3");
    }
    EXPECT_EQ(calls, 1);

    // No function: nothing to tell, though the file is open.
    get_default_card_software_hook bare(tmp("game.Rom"), nullptr);
    std::string text = "stale";
    EXPECT_FALSE(bare.hashfile_extrainfo(text));
    EXPECT_EQ(text, "");
}

} // namespace

// Options of a slot, and the cards a configuration plugs into slots.
#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/mconfig.h"
#include "tests/support/slotdevices.h"
#include "tests/support/fataltext.h"
#include "emu/validity.h"

#include <functional>
#include <memory>
#include <vector>

namespace
{

using zelk::test::TEST_CARD;
using zelk::test::TEST_INTERNAL_CARD;
using zelk::test::test_slot_device;
using zelk::test::test_slot_state;
using zelk::test::test_slot_system;

using zelk::test::fatal_text;

// The user's choices live in m_options, not in a configuration. Each build() reads the options as
// they stand, so choices have to be made before the build whose cards are examined. Tests that
// change the static test_slot_state must put it back.
class SlotTest : public ::testing::Test
{
protected:
    std::unique_ptr<emu_options> m_options = std::make_unique<emu_options>();

    std::unique_ptr<machine_config> build() { return std::make_unique<machine_config>(test_slot_system, *m_options); }

    // Derives the slot options from a configuration of the system, as the options do before a
    // run, then sets the user's choices.
    void choose(std::vector<std::pair<char const *, char const *>> const &choices)
    {
        // The first build holds the default cards, and the choices are specified after it. The
        // second build holds the chosen cards, whose own slots can only then be registered; with
        // "bus" in "slot" that is "slot:bus:sub". The third goes one level further.
        for (int pass = 0; pass < 3; ++pass) // chosen cards bring their own slots
        {
            auto const config = build();
            for (device_slot_interface &slot :
                 device_interface_enumerator<device_slot_interface>(config->root_device()))
                m_options->add_slot_option(slot);
            for (auto const &[slot, value] : choices)
                m_options->slot_option(slot).specify(std::string_view(value));
        }
    }

    // The reference points into the configuration, which has to outlive it.
    static test_slot_device &slot_of(machine_config const &config, char const *tag)
    {
        auto *const slot = config.device<test_slot_device>(tag);
        EXPECT_NE(slot, nullptr) << tag;
        return *slot;
    }
};

TEST_F(SlotTest, OptionListMisuseIsFatalWithItsText)
{
    auto const config = build();
    test_slot_device &slot = slot_of(*config, "empty");
    struct fatal_case
    {
        std::function<void()> step;
        char const *text;
    };
    // "card" is refused as a duplicate because the slot already has that option from its
    // configuration. When adding, null and "" both count as no name, and a null name given to
    // config_option prints as '' in the text.
    for (auto const &c :
         std::vector<fatal_case>{
             {[&] { slot.option_add("card", TEST_CARD); }, "slot ':empty' duplicate option 'card'\n"},
             {[&] { slot.option_add_internal("", TEST_CARD); }, "slot ':empty' attempt to add option without name\n"},
             {[&] { slot.option_add(nullptr, TEST_CARD); }, "slot ':empty' attempt to add option without name\n"},
             {[&] { slot.option_replace(nullptr, TEST_CARD); },
              "slot ':empty' attempt to replace option without name\n"},
             {[&] { slot.option_replace_internal("nope", TEST_CARD); },
              "slot ':empty' attempt to replace nonexistent option 'nope'\n"},
             {[&] { slot.option_remove(""); }, "slot ':empty' attempt to remove option without name\n"},
             {[&] { slot.option_remove("nope"); }, "slot ':empty' attempt to remove nonexistent option 'nope'\n"},
             {[&] { slot.config_option("nope"); }, "slot ':empty' has no option 'nope'\n"},
             {[&] { slot.config_option(nullptr); }, "slot ':empty' has no option ''\n"}})
        EXPECT_EQ(fatal_text(c.step), c.text);
}

TEST_F(SlotTest, ReplacingAnOptionStartsAFreshRecord)
{
    auto const config = build();
    test_slot_device &slot = slot_of(*config, "empty");
    // The value an option has before its clock is set. The same value has to return after the
    // replacement below.
    EXPECT_EQ(slot.option("card")->clock(), 0xff001001u);
    // Changes three settings away from their defaults, so that anything carried over into the new
    // record would show.
    slot.config_option("card").clock(1234).default_bios("b").machine_config([](device_t *) {});
    EXPECT_EQ(slot.option("card")->clock(), 1234u);

    // The option is looked up again afterwards because the replacement makes a new record. The
    // internal form also makes it one the user cannot select.
    slot.option_replace_internal("card", TEST_INTERNAL_CARD);
    auto const *const fresh = slot.option("card");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->clock(), 0xff001001u);
    EXPECT_EQ(fresh->default_bios(), nullptr);
    EXPECT_FALSE(fresh->machine_config());
    EXPECT_FALSE(fresh->selectable());
    EXPECT_EQ(&fresh->devtype(), &TEST_INTERNAL_CARD);

    slot.option_remove("card");
    // Looking up an unknown or null name through option() gives null, while config_option() treats
    // the same names as fatal.
    EXPECT_EQ(slot.option("card"), nullptr);
    EXPECT_EQ(slot.option(nullptr), nullptr);
}

TEST_F(SlotTest, SelectableOptions)
{
    auto const config = build();
    test_slot_device &slot = slot_of(*config, "empty");
    EXPECT_TRUE(slot.has_selectable_options());
    slot.set_fixed(true);
    EXPECT_FALSE(slot.has_selectable_options()); // every option selectable, but fixed
    slot.set_fixed(false);
    // Both options have to be replaced, since a single selectable one left over would be enough
    // for true. The device type plays no part; the internal form alone decides.
    slot.option_replace_internal("card", TEST_CARD);
    slot.option_replace_internal("bus", TEST_CARD);
    EXPECT_FALSE(slot.has_selectable_options()); // only internal options left
}

TEST_F(SlotTest, DefaultOptionMustNameAnOption)
{
    auto const config = build();
    test_slot_device &slot = slot_of(*config, "empty");
    // Both checks add to this one checker. The count is 0 after the first and 1 after the second,
    // so the error belongs to the name set in between.
    validity_checker checker;
    {
        validity_checker::item_scope scope(checker, "slot ");
        slot.validity_check(checker);
        EXPECT_EQ(checker.errors(), 0);
        slot.set_default_option("missing");
        slot.validity_check(checker);
    }
    EXPECT_EQ(checker.errors(), 1);
    // Searches for the message instead of comparing the whole text, so whatever the checker writes
    // around it does not matter.
    EXPECT_NE(checker.error_text().find("Default option 'missing' does not correspond to any configured option\n"),
              std::string::npos)
        << checker.error_text();
}

TEST_F(SlotTest, DefaultCardsAndTheirOwnSlots)
{
    auto const config = build();
    // The card's tag is the option's name, placed below the slot that holds it.
    device_t *const card = config->device("slot:card");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(&card->type(), &TEST_CARD);
    EXPECT_EQ(slot_of(*config, "slot").get_card_device(), card);
    EXPECT_EQ(card->clock(), 0u); // the slot's own clock, 1/1
    EXPECT_EQ(slot_of(*config, "empty").get_card_device(), nullptr);
    EXPECT_EQ(config->device("empty")->subdevices().count(), 0);
    EXPECT_TRUE(card->configured());

    // A card with a slot of its own has that slot filled in the same construction.
    choose({{"slot", "bus"}});
    // The configurations made inside choose are thrown away; only the options remember the choice,
    // so the result has to be built again here.
    auto const bus = build();
    device_t *const subcard = bus->device("slot:bus:sub:card");
    ASSERT_NE(subcard, nullptr);
    EXPECT_TRUE(subcard->configured());
    EXPECT_EQ(slot_of(*bus, "slot:bus:sub").get_card_device(), subcard);
    // Slot options are filed under the full path without the leading colon. "slot:bus:sub" is
    // found this way, while ":slot" in the next check is not.
    ASSERT_NE(m_options->find_slot_option("slot:bus:sub"), nullptr);
    EXPECT_EQ(m_options->find_slot_option(":slot"), nullptr);
}

TEST_F(SlotTest, UserChoices)
{
    struct choice_case
    {
        char const *slot_default;
        char const *value; // null: not specified
        char const *card;  // tag of the expected card below :slot, null for none, "!" for refused
    };
    // In the last row the option's name ends at the comma, so "card,bios=b" still plugs in
    // slot:card. Only the card is checked here, not the BIOS.
    for (auto const &c :
         std::vector<choice_case>{{"card", nullptr, "slot:card"},
                                  {"card", "bus", "slot:bus"},
                                  {"card", "", nullptr}, // an empty choice is no card, whatever the default
                                  {"internal", nullptr, "slot:internal"}, // a default need not be selectable
                                  {"internal", "internal", "!"},          // but the user may not name it
                                  {"card", "internal", "!"},
                                  {"card", "nonesuch", "!"},
                                  {"card", "card,bios=b", "slot:card"}})
    {
        SCOPED_TRACE(std::string(c.slot_default) + " / " + (c.value ? c.value : "(unspecified)"));
        // Each row needs new options, or the value specified for "slot" in the row before would
        // still be in force.
        m_options = std::make_unique<emu_options>();
        // Has to be set before choose, whose builds already use the slot's default.
        test_slot_state::s_slot_default = c.slot_default;
        // Registers the slot options without choosing anything. The value is specified afterwards
        // because a refused one would otherwise fail in a build inside choose, outside the
        // fatal_text call that expects it.
        choose({});
        if (c.value)
            m_options->slot_option("slot").specify(std::string_view(c.value));
        // A null card is turned into "" first, since a string_view must not be made from a null
        // pointer.
        if (std::string_view(c.card ? c.card : "") == "!")
        {
            std::string const value = m_options->slot_option("slot").value();
            EXPECT_EQ(fatal_text([&] { build(); }), "Unknown slot option '" + value + "' in slot 'slot'");
            continue;
        }
        auto const config = build();
        EXPECT_EQ(config->device("slot")->subdevices().count(), c.card ? 1 : 0);
        if (c.card)
        {
            EXPECT_NE(config->device(c.card), nullptr);
        }
    }
    // The default is static and would otherwise reach the tests that run after this one.
    test_slot_state::s_slot_default = "card";
}

TEST_F(SlotTest, OptionSettingsReachTheCard)
{
    // Only the pointer matters to the slot; the input system reads the rows.
    static int const rows = 0;
    auto const *const defaults = reinterpret_cast<input_device_default const *>(&rows);
    device_t *configured = nullptr;
    test_slot_state::s_configure_slot = [&](test_slot_device &slot)
    {
        slot.config_option("card").default_bios("b").input_device_defaults(defaults).clock(5000).machine_config(
            [&configured](device_t *card)
            {
                configured = card;
                // The slot is the current device while its card is set up, and the option's
                // settings come in order: BIOS, this configuration, then the input defaults.
                EXPECT_EQ(card->mconfig().current_device(), card->owner());
                EXPECT_EQ(card->default_bios_tag(), "b");
                EXPECT_EQ(card->input_ports_defaults(), nullptr);
            });
    };
    auto const config = build();
    // Cleared straight after the build, since the function is static state but captures locals of
    // this test by reference.
    test_slot_state::s_configure_slot = nullptr;

    device_t *const card = config->device("slot:card");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(configured, card);
    EXPECT_EQ(card->default_bios_tag(), "b");
    EXPECT_EQ(card->input_ports_defaults(), defaults);
    EXPECT_EQ(card->clock(), 5000u);
    // The current device set during the card's setup must be gone again once the construction is
    // complete.
    EXPECT_EQ(config->current_device(), nullptr);
    // The other slot's card of the same option name is untouched.
    EXPECT_EQ(config->device("empty")->subdevices().count(), 0);
}

TEST_F(SlotTest, CardClocksFollowTheSlotOrAreRefused)
{
    struct clock_case
    {
        u32 slot_clock;
        u32 option_clock; // 0: the slot's default, 1/1
        u32 card_clock;
        char const *text; // the fatal text, or "" when the card is built
    };
    // A plain clock such as 777 is taken as it is, whatever the slot runs at, while a derived one
    // scales the slot's: 5000 x 1 / 2 is 2500. In the fourth row 0xc0000000 x 3 is 0x240000000,
    // and a quarter of that is 0x90000000, so only the final result has to fit. In the last row
    // 6442450944 does not.
    for (auto const &c : std::vector<clock_case>{
             {5000, 0, 5000, ""},
             {5000, DERIVED_CLOCK(1, 2), 2500, ""},
             {1234, 777, 777, ""},
             // 3 x 0xc0000000 leaves 32 bits, the quarter of it does not
             {0xc0000000u, DERIVED_CLOCK(3, 4), 0x90000000u, ""},
             {1, DERIVED_CLOCK(1, 0), 0, "Derived clock of device ':slot:card' has a divider of 0\n"},
             {0x80000000u, DERIVED_CLOCK(3, 1), 0,
              "Derived clock of device ':slot:card' is out of range (2147483648 x 3 / 1)\n"}})
    {
        SCOPED_TRACE(testing::Message() << c.slot_clock << " " << c.option_clock);
        // Captures the row by reference, so it is good for this pass only. The next pass replaces
        // it, and the last one is cleared after the loop.
        test_slot_state::s_configure_slot = [&c](test_slot_device &slot)
        {
            slot.set_clock(c.slot_clock);
            if (c.option_clock)
                slot.config_option("card").clock(c.option_clock);
        };
        // Declared outside the lambda so that a successful build outlives the fatal_text call. A
        // fatal error leaves it null.
        std::unique_ptr<machine_config> config;
        // An empty text stands for a build that ended without a fatal error, so one comparison
        // serves both kinds of row.
        EXPECT_EQ(fatal_text([&] { config = build(); }), c.text);
        if (!*c.text)
        {
            ASSERT_NE(config, nullptr);
            EXPECT_EQ(config->device("slot:card")->clock(), c.card_clock);
        }
    }
    test_slot_state::s_configure_slot = nullptr;
}

} // namespace
