// The checks of system records, ROM definitions and tags, on crafted records of the fixture
// systems; the family links name the systems of this program's list.
#include "emu/validity.h"

#include "tests/emu/validity/fixtures/validityfixtures.h"

#include "emu/drivenum.h"
#include "emu/driver.h"
#include "emu/gamedrv.h"
#include "emu/mconfig.h"
#include "emu/romentry.h"

#include "tests/support/runsystems.h"
#include "validityrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

using namespace zelk::test;

// SOUND is declared both unemulated and imperfect, and each set also holds one bit the checker
// rejects: 0x00200000 in the first, 0x00400000 in the second. TIMING is imperfect only, so it
// stays out of the overlap, which RecordChecks expects to be 0x00000010, the SOUND bit alone.
DEFINE_DRIVER_TYPE(VF_FEATURES_TYPE, run_state, "vffeatures", "VF Features",
                   device_feature::type(0x00200000) | device_feature::SOUND,
                   device_feature::type(0x00400000) | device_feature::SOUND | device_feature::TIMING);
// Unemulated sound is a legal claim by itself. It clashes only when the record also carries
// NO_SOUND_HW, so RecordChecks uses this type once with that flag and once without it.
DEFINE_DRIVER_TYPE(VF_NO_SOUND_TYPE, run_state, "vfnosound", "VF No Sound", device_feature::SOUND);

namespace
{

// A record of the given driver type and flags, configured by the given member of its class.
game_driver record_of(device_type type, machine_flags::type flags, game_driver::machine_creator_wrapper creator)
{
    // The fields are given by position, so their order must follow the record's declaration.
    // RecordChecks overwrites the parent and the year for each case, while the type, creator and
    // flags given here are what its cases depend on. The ROM table is borrowed from
    // driver_vfscene, not copied.
    return {type,
            "0",
            "2024",
            "Test",
            creator,
            nullptr,
            nullptr,
            driver_vfscene.rom,
            nullptr,
            nullptr,
            machine_flags::TYPE_OTHER | flags,
            ""};
}

// Each row takes a base record under a new name, overwrites parent, year and compatible system,
// and compares the complete output. An unexpected extra message therefore fails a row just as a
// missing one does.
TEST(ValidityDriver, RecordChecks)
{
    struct record_case
    {
        char const *name;
        // Points at a fixture system or at one of the records below, which have to be declared
        // before the table and outlive the loop.
        game_driver const *base;
        char const *parent;
        char const *year;
        char const *compatible;
        // Expected messages in the order the checker prints them; an empty list means the record
        // must pass without output.
        std::vector<std::string> errors;
        // Source file named in the heading of the report. It comes last and has a default, so just
        // the rows whose driver type is defined in this file need to give it.
        char const *file = "vfsystems.cpp";
    };
    // The types of this file build run systems.
    constexpr auto run_creator = &emu::detail::driver_machine_creator<run_state, &run_state::run_config>;
    game_driver const features = record_of(VF_FEATURES_TYPE, machine_flags::ROT0, run_creator);
    game_driver const no_sound = record_of(VF_NO_SOUND_TYPE, machine_flags::ROT0, run_creator);
    // Same type as no_sound, but the flag says there is no sound hardware at all, which
    // contradicts a type that lists sound as unemulated.
    game_driver const no_sound_hw = record_of(VF_NO_SOUND_TYPE, machine_flags::NO_SOUND_HW, run_creator);
    // The type and creator of vfsilent, so the same machine, but with the flag whose absence is
    // reported for driver_vfsilent itself. The two rows together show that the flag alone settles
    // the complaint.
    game_driver const no_speaker_flagged =
        record_of(driver_vfsilent.type, machine_flags::NO_SOUND_HW, driver_vfsilent.machine_creator);
    // Name limits are tested on both sides of 16: "vfcloneabcdefghi" has 16 characters and passes,
    // while "vfcloneabcdefghij" has 17 and fails. The wording of the message depends on whether
    // the system counts as a clone or a parent. For years, '?' and a trailing '+' pass but a
    // letter does not, and a compatible system of "0" means none, as a null does.
    record_case const cases[] = {
        // A clone of a BIOS root counts as a parent.
        {"vfbioscloneabcde", &driver_vfscene, "vfbios", "2024", nullptr, {}},
        {"vfbioscloneabcdef",
         &driver_vfscene,
         "vfbios",
         "2024",
         nullptr,
         {"Parent driver name must be 16 characters or less"}},
        {"vfcloneabcdefghi", &driver_vfscene, "vfparent", "2024", nullptr, {}},
        {"vfcloneabcdefghij",
         &driver_vfscene,
         "vfparent",
         "2024",
         nullptr,
         {"Clone driver name must be 16 characters or less"}},
        // Its grandparent is a BIOS root: no clone of a clone.
        {"vfbiosgrandclone", &driver_vfscene, "vfbiosclone", "2024", nullptr, {}},
        {"vfclonesclone", &driver_vfscene, "vfclone", "2024", nullptr, {"Driver is a clone of a clone"}},
        // A list of 100 systems never knows that a parent is missing.
        {"vfnoparent", &driver_vfscene, "vfnowhere", "2024", nullptr, {}},
        {"vf-Name", &driver_vfscene, "0", "2024", nullptr, {"Driver name contains invalid characters"}},
        {"vfyear", &driver_vfscene, "0", "199?", nullptr, {}},
        {"vfyear", &driver_vfscene, "0", "1998+", nullptr, {}},
        {"vfyear", &driver_vfscene, "0", "", nullptr, {}},
        {"vfyear", &driver_vfscene, "0", "1998a", nullptr, {"Driver has an invalid year '1998a'"}},
        {"vfcompat", &driver_vfscene, "0", "2024", "0", {}},
        {"vfcompat",
         &driver_vfscene,
         "0",
         "2024",
         "vfnowhere",
         {"Driver is listed as compatible with nonexistent driver vfnowhere"}},
        {"vfcompat",
         &driver_vfscene,
         "vfparent",
         "2024",
         "vfparent",
         {"Driver cannot be both a clone and listed as compatible with another system"}},
        {"vfsilent",
         &driver_vfsilent,
         "0",
         "2024",
         nullptr,
         {"Driver is missing MACHINE_NO_SOUND or MACHINE_NO_SOUND_HW flag"}},
        {"vfsilent", &no_speaker_flagged, "0", "2024", nullptr, {}},
        {"vfnosound", &no_sound, "0", "2024", nullptr, {}, "validity_driver_test.cpp"},
        {"vfnosound",
         &no_sound_hw,
         "0",
         "2024",
         nullptr,
         {"Machine without sound hardware cannot have unemulated/imperfect sound"},
         "validity_driver_test.cpp"},
        {"vffeatures",
         &features,
         "0",
         "2024",
         nullptr,
         {"Driver has invalid unemulated feature flags (0x00200000)",
          "Driver has invalid imperfect feature flags (0x00400000)",
          "Driver cannot have features that are both unemulated and imperfect (0x00000010)"},
         "validity_driver_test.cpp"},
        // Named like its parent; a listed system whose parent is itself cannot even be built.
        {"vfparent", &driver_vfscene, "vfparent", "2024", nullptr, {"Driver is a clone of itself"}},
    };
    for (record_case const &c : cases)
    {
        // A fresh record for each row, so that nothing set for one case leaks into the next.
        crafted const rec(*c.base, c.name);
        rec->parent = c.parent;
        rec->year = c.year;
        rec->compatible_with = c.compatible;
        // The longest names in the table have 17 characters, so cutting at 17 leaves them whole in
        // the expected heading.
        EXPECT_EQ(validate(*rec), report(std::string_view(c.name).substr(0, 17), c.errors, {}, c.file))
            << c.name << " " << c.year;
    }
}

// These systems are used just as they are listed, because loops and missing relatives depend on
// what the list itself holds, and a crafted record is not part of it.
TEST(ValidityDriver, ListedFamilies)
{
    // The loop shows up as a fatal error from building the driver device, caught and reported like
    // any other error of that system.
    EXPECT_EQ(validate(driver_vfself),
              report("vfself", {"Fatal error driver_device(vfself): parent/clone relationships form a loop"}));
    // The longest list that keeps quiet about a missing parent.
    ASSERT_EQ(driver_list::total(), 100u);
    // The silence expected here depends on the list size asserted just above. ASSERT ends the test
    // when the list has grown, rather than letting this line fail for a reason that is hard to
    // see.
    EXPECT_EQ(validate(driver_vforphan), "");
    // Each member of the cycle reports itself once, and the walk ends.
    EXPECT_EQ(validate({&driver_vfcompa, &driver_vfcompb, &driver_vfcompc}),
              report("vfcompa", {"Driver is recursively compatible with itself"}) +
                  report("vfcompb", {"Driver is recursively compatible with itself"}) +
                  report("vfcompc", {"Driver is recursively compatible with itself"}));
}

// The first system of a name or description keeps it; the later ones name it.
TEST(ValidityDriver, DuplicatesWithinOneRun)
{
    // The three records set up one clash each. The second shares the name of the first but has
    // another base and so another description; the third has its own name but the same base, and
    // so the same description.
    crafted const first(driver_vfscene, "vfdupe");
    crafted const second(driver_vfparent, "vfdupe");
    crafted const third(driver_vfscene, "vfdupe2");
    // The order of this list decides the result: the first record gets no block of its own, and
    // both later ones point back to it. Swapping the entries would move the messages to other
    // systems.
    EXPECT_EQ(validate({&*first, &*second, &*third}),
              report("vfdupe", {"Driver name is a duplicate of vfsystems.cpp(vfdupe)"}) +
                  report("vfdupe2", {"Driver description is a duplicate of vfsystems.cpp(vfdupe)"}));
    // A new run forgets them.
    EXPECT_EQ(validate(*second), "");
}

// Every case swaps its own ROM table into a record based on driver_vfscene, so the messages come
// from the table and not from the rest of the system.
TEST(ValidityDriver, RomChecks)
{
    // 128 characters, one more than the 127 a label may have. The assertion below counts 129
    // because sizeof includes the terminating zero, and it guards the length against later edits
    // of the text.
    static char const long_label[] = "a_label_of_one_hundred_and_twenty_eight_characters_that_goes_on_and_on_and_on_"
                                     "and_on_and_on_and_on_and_on_until_it_is_long_eno.x";
    static_assert(sizeof(long_label) == 129);
    // A hash string the checker accepts, so rows that test something else add no hash error. The
    // rows badhash.bin and cut.bin pass their own malformed strings instead.
    constexpr char const HASH[] = "R0123abcdS0123456789abcdef0123456789abcdef01234567";
    struct rom_case
    {
        char const *what;
        // Given without the end marker, which the loop appends to each table.
        std::vector<tiny_rom_entry> rows;
        std::vector<std::string> errors;
        // Kept apart from the errors because an empty region is just a warning, and the report
        // takes the two lists separately.
        std::vector<std::string> warnings;
    };
    // A file at 0x80 of length 0x80 ends at 0x100 and just fits the region; starting at 0x81 it
    // ends at 0x101 and is reported. A continuation at 0x100 is blamed on the file before it, as
    // it has no name of its own. BIOS numbers are written from 1 but reported from 0: after 1 and
    // 2, number 4 is "specified as 3, expected to be 2", and ROM_BIOS(3) with two BIOSes is "BIOS
    // 2" above maximum 1.
    rom_case const cases[] = {
        {"an erased region needs no file", {rom_region("erased", 0x100, ROMREGION_ERASE00)}, {}, {}},
        {"a disk region needs no file", {disk_region("disk")}, {}, {}},
        {"an empty region, then another",
         {rom_region("empty", 0x100), rom_region("data", 0x100), rom_load("data.bin", 0, 0x100, HASH)},
         {},
         {"Empty ROM region 'empty' (warning)"}},
        {"an empty last region",
         {rom_region("data", 0x100), rom_load("data.bin", 0, 0x100, HASH), rom_region("last", 0x100)},
         {},
         {"Empty ROM region 'last' (warning)"}},
        {"a file ending at the region's end",
         {rom_region("data", 0x100), rom_load("end.bin", 0x80, 0x80, HASH)},
         {},
         {}},
        {"a file one byte past it",
         {rom_region("data", 0x100), rom_load("past.bin", 0x81, 0x80, HASH)},
         {"ROM 'past.bin' extends past the defined memory region"},
         {}},
        {"an ignore entry past it counts as an item",
         {rom_region("data", 0x10), tiny_rom_entry{nullptr, nullptr, 0x20, 0x10, ROMENTRYTYPE_IGNORE}},
         {},
         {}},
        {"a continuation past it names the file",
         {rom_region("data", 0x100), rom_load("first.bin", 0, 0x80, HASH),
          tiny_rom_entry{nullptr, nullptr, 0x100, 0x10, ROMENTRYTYPE_CONTINUE}},
         {"ROM 'first.bin' extends past the defined memory region"},
         {}},
        {"BIOS numbers 1, 2, 4",
         {rom_system_bios(1, "one", "One"), rom_system_bios(2, "two", "Two"), rom_system_bios(4, "four", "Four")},
         {"Non-sequential BIOS four (specified as 3, expected to be 2)"},
         {}},
        {"a file of BIOS 3 with two",
         {rom_system_bios(1, "one", "One"), rom_system_bios(2, "two", "Two"), rom_region("data", 0x100),
          rom_load("bios3.bin", 0, 0x100, HASH, ROM_BIOS(3))},
         {"BIOS 2 set on file is higher than maximum system BIOS number 1"},
         {}},
        {"a BIOS name twice",
         {rom_system_bios(1, "one", "First"), rom_system_bios(2, "one", "Second")},
         {"Duplicate BIOS name one specified (1 and 1)"},
         {}},
        {"a BIOS description twice",
         {rom_system_bios(1, "one", "Same"), rom_system_bios(2, "two", "Same")},
         {"BIOS two has duplicate description 'Same' (was one)"},
         {}},
        {"BIOS names",
         {rom_system_bios(1, "a_bios_name_of_17", "One"), rom_system_bios(2, "Two", "Two")},
         {"BIOS name a_bios_name_of_17 exceeds maximum 16 characters", "BIOS name Two contains invalid characters"},
         {}},
        {"a default BIOS that is not there",
         {rom_system_bios(1, "one", "One"), rom_default_bios("zzz")},
         {"Default BIOS 'zzz' not found"},
         {}},
        {"labels and hashes",
         {rom_region("data", 0x1000), rom_load("Bad Name.bin", 0, 0x10, HASH),
          rom_load("ok +,-.=@_.bin", 0x10, 0x10, HASH), rom_load(long_label, 0x20, 0x10, HASH),
          rom_load("badhash.bin", 0x30, 0x10, "Rxyz"), rom_load("cut.bin", 0x40, 0x10, "R0123")},
         {"ROM label Bad Name.bin contains invalid characters",
          std::string("ROM label ") + long_label + " exceeds maximum 127 characters",
          "ROM 'badhash.bin' has an invalid hash string 'Rxyz'", "ROM 'cut.bin' has an invalid hash string 'R0123'"},
         {}},
        {"region tags",
         {rom_region("Data", 0x10, ROMREGION_ERASE00), rom_region("data", 0x10, ROMREGION_ERASE00),
          rom_region("data", 0x10, ROMREGION_ERASE00),
          tiny_rom_entry{nullptr, nullptr, 0, 0x10, ROMENTRYTYPE_REGION | ROMREGION_ERASE}},
         {"Tag 'Data' contains upper-case characters", "Multiple ROM_REGIONs with the same tag ':data' defined",
          "ROM_REGION tag with nullptr name"},
         {}},
    };
    for (rom_case const &c : cases)
    {
        // The table is const, so the end marker goes onto a copy. Declared before the record, the
        // copy also outlives it.
        std::vector<tiny_rom_entry> rows = c.rows;
        // The checker gets a bare pointer without a length, so this row is what stops its walk. It
        // must be added before data() is taken, since push_back may move the storage.
        rows.push_back(rom_end());
        crafted const rec(driver_vfscene, "vfroms");
        rec->rom = rows.data();
        EXPECT_EQ(validate(*rec), report("vfroms", c.errors, c.warnings)) << c.what;
    }
}

// A slot option gives its card a BIOS that the card's own table lacks.
TEST(ValidityDriver, ConfiguredBiosOfACard)
{
    run_scenario scenario;
    scenario.configure = [](machine_config &config, device_t &)
    {
        // "card" is both the default and the sole option, so it is fitted as the device
        // 'slot:card' and checked in the normal device walk, without a trial.
        vf_slot_device &slot = vf_slot_device::add(config, "slot", "card", {"card"});
        slot.option("card")->default_bios("nosuch");
    };
    // The scenario applies while this object lives, so it has to be in place before validate
    // builds the machine.
    run_scenario_scope const scene(scenario);
    EXPECT_EQ(validate(driver_vfscene),
              report("vfscene", {"VF Card device 'slot:card': Configured BIOS 'nosuch' not found"}));
}

// Calls the tag check directly, outside a run, so the captured text is the bare message with no
// system heading.
TEST(ValidityDriver, ValidateTagReportsTheFirstProblem)
{
    struct tag_case
    {
        char const *tag;
        // The full text with its line ends; an empty string means the tag is accepted.
        char const *expected;
    };
    // Generic names are matched as a whole, so "mainbank" passes where "main" fails. Spaces are
    // found before upper case, as "a b C" shows, and 'Main' is reported for its capital, not as
    // generic. The length counts from the last colon: "sub:" leaves nothing after it and gives the
    // same two lines as an empty or null tag.
    tag_case const cases[] = {
        {"bank1", ""},
        {"^sub:bank.0$", ""},
        {":sub:audio", ""},
        {"mainbank", ""},
        {"Main", "Tag 'Main' contains upper-case characters\n"},
        {"main", "Invalid generic tag 'main' used\n"},
        {"right", "Invalid generic tag 'right' used\n"},
        {"a b", "Tag 'a b' contains spaces\n"},
        {"a b C", "Tag 'a b C' contains spaces\n"},
        {"bank-1/x", "Tag 'bank-1/x' contains invalid character '-'\n"},
        {":", "Found 0-length tag\nTag ':' is too short (must be at least 1 characters)\n"},
        {"sub:", "Found 0-length tag\nTag 'sub:' is too short (must be at least 1 characters)\n"},
        {"", "Found 0-length tag\nTag '' is too short (must be at least 1 characters)\n"},
        {nullptr, "Found 0-length tag\nTag '' is too short (must be at least 1 characters)\n"},
    };
    validity_checker checker;
    for (tag_case const &c : cases)
    {
        // A new capture for each tag, so that the text compared belongs to this tag alone.
        output_capture capture;
        checker.validate_tag(c.tag);
        EXPECT_EQ(capture.errors(), c.expected) << (c.tag ? c.tag : "(null)");
    }
}

} // namespace
