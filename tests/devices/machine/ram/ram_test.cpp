// The RAM device: size texts (judged by numfmt), extra option lists, "ramsize" at start with
// its exact messages, the block, its saved state and the validity messages.
#include "devices/machine/ram/ram.h"

#include "emu/emuopts.h"
#include "emu/mconfig.h"
#include "emu/save.h"
#include "emu/validity.h"

#include "tests/support/outputcapture.h"
#include "tests/support/testdevice.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Typed as u32 like the sizes under test. The largest product used, 4095 * M = 4293918720, still
// fits, while 4096 * M would wrap to 0.
constexpr u32 K = 1024;
constexpr u32 M = 1024 * 1024;

// What a system configures on each of its RAM devices.
struct ram_setup
{
    // Not explicit, so tests can write a setup as a braced list. No extras is a null pointer,
    // which differs from an empty list, and an empty fill_value leaves the device's own fill byte
    // in force.
    ram_setup(char const *default_text = "1M", char const *extra_text = nullptr, std::optional<u8> fill_value = {})
        : default_size(default_text), extras(extra_text), fill(fill_value)
    {
    }

    // Both texts are kept as bare pointers, and a copied setup copies only the pointers. The
    // strings must therefore outlive the configuration; the tests pass literals.
    char const *default_size;
    char const *extras;
    std::optional<u8> fill;
};

// A rig system with RAM devices at ":ram" and ":sub:ram", configured alike.
rig_configuration ram_rig(ram_setup const &setup)
{
    // The setup is captured by value because the callback runs after this function has returned,
    // when a reference could dangle. The inner lambda may refer to it, since it is used only while
    // the callback runs.
    return rig_configuration(
        [setup](machine_config &config, rig_state &)
        {
            auto const configure = [&setup](device_t *device)
            {
                auto &ram = dynamic_cast<ram_device &>(*device);
                ram.set_default_size(setup.default_size).set_extra_options(setup.extras);
                if (setup.fill)
                    ram.set_default_value(*setup.fill);
            };
            configure(config.device_add("ram", RAM, 0));
            // The parent has to exist before a device can be added under "sub:ram". The second RAM
            // device is there to show what applies to ":ram" alone, such as the "ramsize" option.
            config.device_add("sub", TEST_DEVICE, 0);
            configure(config.device_add("sub:ram", RAM, 0));
        });
}

// That system started, with "ramsize" given when not null.
struct ram_machine
{
    // The option is set before start_all_devices, as the device picks its size at start. A null
    // ramsize leaves the option untouched, while an empty string sets it to an empty value, so
    // both cases can be tested.
    ram_machine(ram_setup const &setup, char const *ramsize = nullptr)
        : rig(ram_rig(setup)), machine(driver_rigplain,
                                       [ramsize](emu_options &options)
                                       {
                                           if (ramsize)
                                               options.set_value("ramsize", ramsize, OPTION_PRIORITY_CMDLINE);
                                       })
    {
        machine.start_all_devices();
    }

    ram_device &ram() { return machine.device<ram_device>("ram"); }
    ram_device &sub() { return machine.device<ram_device>("sub:ram"); }

    rig_configuration rig;
    test_machine machine;
};

TEST(RamDevice, TypeRecord)
{
    EXPECT_STREQ(RAM.shortname(), "ram");
    EXPECT_STREQ(RAM.fullname(), "RAM");
    EXPECT_STREQ(RAM.source(), "src/devices/machine/ram");
    // Compares addresses, so it is this very object that must be registered and not another type
    // with the same names.
    EXPECT_TRUE(std::any_of(registered_device_types.begin(), registered_device_types.end(),
                            [](auto const &type) { return &type == &RAM; }));
}

TEST(RamDevice, SizeTexts)
{
    std::string const forty(40, '9');
    // A result of 0 also means that the text could not be read. Units ignore case, blanks may
    // stand before the number and the unit, and words after a complete unit are ignored. A plus
    // sign is accepted, a minus sign is not. 4095M is 4293918720 and fits in 32 bits; 4096M is
    // exactly 4294967296 and gives 0 instead of wrapping.
    struct
    {
        std::string text;
        u32 size;
    } const cases[] = {
        {"512", 512},
        {"64K", 64 * K},
        {"64 kib", 64 * K},
        {"4M", 4 * M},
        {"4 MB", 4 * M},
        {"16kb", 16 * K},
        {"16 KB", 16 * K},
        {"16KiB", 16 * K},
        {"  \t16k", 16 * K},
        {"2M trailing words", 2 * M},
        {"4G", 0},
        {"kb", 0},
        {"16 kilobytes", 0}, // the unit is cut to "kilobyt"
        {"", 0},
        {"+16K", 16 * K},
        {"4095M", 4095 * M},
        {"4294967295", 0xffffffffu},
        {"4096M", 0},
        {"4294967296", 0},
        {"-1M", 0},
        {forty, 0},
        {"+-1", 0},
        {"\xb5\xb5", 0},
        {"1\xb5", 0},
    };
    for (auto const &c : cases)
        EXPECT_EQ(ram_parsers::parse_string(c.text.c_str()), c.size) << '"' << c.text << '"';
    EXPECT_EQ(ram_parsers::parse_string(nullptr), 0u);
}

TEST(RamDevice, NumfmtJudgesTheUnitsAndTheLimit)
{
    ZELK_REQUIRE_TOOL("numfmt");
    char const *const texts[] = {"64K", "4M", "16K", "4095M", "4096M"};
    // With --from=iec numfmt counts K as 1024 and M as 1024 * 1024, the same units the parser
    // uses, and prints one plain number for each argument in the order given.
    std::string command = "numfmt --from=iec";
    for (char const *text : texts)
        command += std::string(" ") + text;
    command_result const result = run_command(command);
    ASSERT_EQ(result.status, 0);
    std::istringstream lines(result.out);
    for (char const *text : texts)
    {
        // Wider than the parser's result on purpose: numfmt's answer for 4096M is 4294967296,
        // which has to be held whole before it is mapped to the expected 0.
        unsigned long long value = 0;
        ASSERT_TRUE(lines >> value) << text;
        u32 const expected = (value <= 0xffffffffu) ? u32(value) : 0;
        EXPECT_EQ(ram_parsers::parse_string(text), expected) << text;
    }
}

TEST(RamDevice, ExtraOptionLists)
{
    using list = ram_device::extra_option_vector;
    // Reading stops at the first item that gives no size, keeps the items before it and reports
    // its text without leading blanks. Trailing blanks stay, so "2M " keeps its space. Order and
    // duplicates are kept as well. The more flag tells whether a comma followed the bad item: true
    // for the gap in "1M,,4M", false after the last comma in "1M,2M,".
    struct
    {
        char const *extras;
        list options;
        char const *bad; // "unset" when the list did not stop
        bool more;
    } const cases[] = {
        {" 1M,\t2M ,4M", {{"1M", M}, {"2M ", 2 * M}, {"4M", 4 * M}}, "unset", false},
        {"1M,1024K,1M", {{"1M", M}, {"1024K", M}, {"1M", M}}, "unset", false},
        {"4M,1M", {{"4M", 4 * M}, {"1M", M}}, "unset", false},
        {"1M,2Q,4M", {{"1M", M}}, "2Q", true},
        {"1M,,4M", {{"1M", M}}, "", true},
        {"1M, ,4M", {{"1M", M}}, "", true},
        {"1M,2M,", {{"1M", M}, {"2M", 2 * M}}, "", false},
        {"1M,2M, ", {{"1M", M}, {"2M", 2 * M}}, "", false},
        {"2Q,1M", {}, "2Q", true},
        {"", {}, "", false},
    };
    for (auto const &c : cases)
    {
        std::string bad = "unset";
        // Starts as the opposite of the expected value, so the check fails if the function leaves
        // the flag alone. The "unset" text does the same job for bad, whose expected value may be
        // an empty string.
        bool more = !c.more;
        EXPECT_EQ(ram_parsers::calculate_extra_options(c.extras, &bad, &more), c.options) << c.extras;
        EXPECT_EQ(bad, c.bad) << c.extras;
        EXPECT_EQ(more, c.more) << c.extras;
    }
}

TEST(RamDevice, TheDeviceCachesItsList)
{
    for (auto const &[extras, count] : {std::pair{"2Q,1M", 0}, std::pair{" 1M,\t2M ,4M", 3}})
    {
        // No machine is started here: the option list comes from the configuration alone, so a
        // machine_config is enough.
        rig_configuration const rig = ram_rig({"1M", extras});
        emu_options options;
        machine_config const config(driver_rigplain, options);
        auto const &ram = *config.device<ram_device>("ram");
        // An unreadable first item gives an empty list on every call.
        for (int call = 0; call < 3; ++call)
            EXPECT_EQ(ram.extra_options().size(), std::size_t(count)) << extras;
        if (count)
        {
            EXPECT_EQ(ram.extra_options()[1], (ram_device::extra_option{"2M ", 2 * M}));
        }
    }
}

TEST(RamDevice, ValidSizesCompareAsNumbers)
{
    // 1024K is accepted because the listed 1M has the same number of bytes. 512K is accepted as
    // the default although the extras do not name it, and 3M is neither.
    rig_configuration const rig = ram_rig({"512K", "1M"});
    emu_options options;
    machine_config const config(driver_rigplain, options);
    auto const &ram = *config.device<ram_device>("ram");
    EXPECT_EQ(ram.default_size(), 512 * K);
    EXPECT_TRUE(ram.is_valid_size(1024 * K));
    EXPECT_TRUE(ram.is_valid_size(512 * K));
    EXPECT_FALSE(ram.is_valid_size(3 * M));
}

TEST(RamDevice, RamsizeAtStart)
{
    // Kept in a variable because the table holds only a pointer to its characters, which must stay
    // valid until the last machine has started.
    std::string const huge(1000, '7');
    // A refused value leads to one error, one warning and the default size. The error lists the
    // default first only if the extras lack it, and otherwise repeats the configured text with its
    // blanks. In the wrapping case 4097M would become 1M in 32 bits, which is listed, so the 2M
    // default shows that the wrapped value was not taken.
    struct
    {
        char const *what;
        ram_setup setup;
        char const *ramsize;
        u32 size;
        std::string errors;
        char const *warnings;
    } const cases[] = {
        {"numbers compare", {"512K", "512K,1M,2M"}, "1024K", M, "", ""},
        {"no value", {"512K", "512K,1M,2M"}, nullptr, 512 * K, "", ""},
        {"empty value", {"512K", "512K,1M,2M"}, "", 512 * K, "", ""},
        {"default itself", {"1M", "512K,2M"}, "1M", M, "", ""},
        {"default not listed",
         {"1M", "512K,2M"},
         "3M",
         M,
         "Cannot recognize the RAM option 3M (valid options are 1M,512K,2M).\n",
         "Setting value to default 1M\n"},
        {"default listed",
         {"1M", "512K,1M,2M"},
         "3M",
         M,
         "Cannot recognize the RAM option 3M (valid options are 512K,1M,2M).\n",
         "Setting value to default 1M\n"},
        {"no extras",
         {"1M", nullptr},
         "3M",
         M,
         "Cannot recognize the RAM option 3M (valid options are 1M).\n",
         "Setting value to default 1M\n"},
        {"wraps past 32 bits",
         {"2M", "1M,2M"},
         "4097M",
         2 * M,
         "Cannot recognize the RAM option 4097M (valid options are 1M,2M).\n",
         "Setting value to default 2M\n"},
        {"texts as configured",
         {"1M", " 512K, 2M"},
         "x",
         M,
         "Cannot recognize the RAM option x (valid options are 1M, 512K, 2M).\n",
         "Setting value to default 1M\n"},
        {"1000 digits",
         {"1M", "2M"},
         huge.c_str(),
         M,
         "Cannot recognize the RAM option " + huge + " (valid options are 1M,2M).\n",
         "Setting value to default 1M\n"},
    };
    for (auto const &c : cases)
    {
        // Created before the machine, because the messages appear while the machine starts inside
        // its constructor.
        output_capture capture;
        ram_machine m(c.setup, c.ramsize);
        EXPECT_EQ(m.ram().size(), c.size) << c.what;
        EXPECT_EQ(capture.errors(), c.errors) << c.what;
        EXPECT_EQ(capture.warnings(), c.warnings) << c.what;
        // Only ":ram" reads the option.
        EXPECT_EQ(m.sub().size(), m.sub().default_size()) << c.what;
    }
}

TEST(RamDevice, TheBlockIsFilledAndKeptOverAReset)
{
    // One pass has no configured fill byte, where the block must hold 0xff, and one has 0x5a. Both
    // devices are checked over their full 1M, not just at the ends.
    for (auto const &fill : {std::optional<u8>(), std::optional<u8>(0x5a)})
    {
        u8 const expected = fill.value_or(0xff);
        ram_machine m({"1M", nullptr, fill});
        for (ram_device *ram : {&m.ram(), &m.sub()})
        {
            ASSERT_EQ(ram->size(), M);
            u8 const *const block = ram->pointer();
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(std::all_of(block, block + M, [expected](u8 b) { return b == expected; }));
        }
        // A byte that differs from both fill values, at the last address of the block. A reset
        // that filled the block again would overwrite it.
        m.ram().pointer()[M - 1] = 0x12;
        m.machine.set_phase(machine_phase::RESET);
        m.machine.root().reset();
        EXPECT_EQ(m.ram().pointer()[M - 1], 0x12);
    }

    // A default of "0" gives a size of zero, yet the pointer must not be null, so code that takes
    // the pointer need not treat this case apart.
    ram_machine empty(ram_setup("0"));
    EXPECT_EQ(empty.ram().size(), 0u);
    EXPECT_NE(empty.ram().pointer(), nullptr);
}

TEST(RamDevice, SavedStateEntries)
{
    // The option raises ":ram" to 1M while ":sub:ram" stays at its 64K default, so the two
    // m_pointer entries must differ in length, each following the size its own device chose at
    // start.
    ram_machine m({"64K", "1M"}, "1M");
    save_manager &save = m.machine.machine().save();
    struct
    {
        char const *name;
        u8 typesize;
        u32 count;
    } const expected[] = {
        {"RAM/:ram/0/m_size", 4, 1},
        {"RAM/:ram/0/m_pointer", 1, M},
        {"RAM/:sub:ram/0/m_size", 4, 1},
        {"RAM/:sub:ram/0/m_pointer", 1, 64 * K},
    };
    for (auto const &e : expected)
    {
        auto const it = std::find_if(save.entries().begin(), save.entries().end(),
                                     [&e](auto const &entry) { return entry->name() == e.name; });
        ASSERT_NE(it, save.entries().end()) << e.name;
        EXPECT_EQ((*it)->typesize(), e.typesize) << e.name;
        // The product is compared because an entry may divide its items between a type count and a
        // block count; only the total has to match the size of the block.
        EXPECT_EQ((*it)->typecount() * (*it)->blockcount(), e.count) << e.name;
    }
}

TEST(RamDevice, StatesRoundTripAndASizeMismatchIsRefused)
{
    ram_machine m(ram_setup("64K"));
    save_manager &save = m.machine.machine().save();
    u8 *const block = m.ram().pointer();
    // Multiplying by 7 and keeping the low byte gives varied contents: index 37 gives 259, stored
    // as 3. Misplaced or missing bytes would then show after the load.
    for (u32 i = 0; i < 64 * K; ++i)
        block[i] = u8(i * 7);
    std::vector<u8> const state = saved_state(save);
    std::vector<u8> const written(block, block + 64 * K);

    std::fill_n(block, 64 * K, 0);
    ASSERT_EQ(save.read_buffer(state.data(), state.size()), STATERR_NONE);
    EXPECT_EQ(std::memcmp(block, written.data(), written.size()), 0);

    // A state claiming another size: refused, and not a byte of the block changes.
    std::fill_n(block, 64 * K, 0x33);
    std::vector<u8> const before(block, block + 64 * K);
    std::vector<u8> patched = state;
    std::size_t const offset = state_offset(save, "RAM/:ram/0/m_size");
    ASSERT_LT(offset, patched.size());
    u32 const other = 128 * K;
    // Only the size field changes, from 65536 to 131072. The buffer keeps its length and still
    // carries 64K of data, so the refusal depends on the size comparison and not on a short
    // buffer.
    std::memcpy(&patched[offset], &other, sizeof(other));
    m.machine.clear_log();
    EXPECT_EQ(save.read_buffer(patched.data(), patched.size()), STATERR_INVALID_HEADER);
    EXPECT_EQ(std::memcmp(block, before.data(), before.size()), 0);
    EXPECT_EQ(m.ram().size(), 64 * K);
    EXPECT_EQ(m.machine.log(), std::vector<std::string>{"State load refused: RAM device ':ram': saved size 131072 is "
                                                        "not the size 65536 chosen at start\n"});
}

TEST(RamDevice, ValidityMessages)
{
    // Each duplicate is reported against the first item of that size, so three equal sizes give
    // two errors. An unreadable item is reported ahead of the duplicates, which are still looked
    // for among the items before it. An empty item is an error only when more text follows it, so
    // a trailing comma passes.
    struct
    {
        char const *default_size;
        char const *extras;
        int errors;
        char const *text;
    } const cases[] = {
        {"1M", "1M,1024K,1048576", 2,
         "Duplicate RAM options: 1M == 1024K (1048576)\nDuplicate RAM options: 1M == 1048576 (1048576)\n"},
        {"1M", "1M,2Q,4M", 1, "Invalid RAM option: 2Q\n"},
        {"8Q", nullptr, 1, "Invalid default RAM option: 8Q\n"},
        {"1M", "1M,,4M", 1, "Invalid RAM option: \n"},
        {"1M", "1M,2M,", 0, ""},
        {"1M", "1M,2M, ", 0, ""},
        {nullptr, nullptr, 1, "Invalid default RAM option: \n"},
        // Neither the default among the extras nor the order of the sizes is looked at.
        {"1M", "4M,1M,2M", 0, ""},
        {"2M", "1M,1M,2Q", 2, "Invalid RAM option: 2Q\nDuplicate RAM options: 1M == 1M (1048576)\n"},
    };
    for (auto const &c : cases)
    {
        rig_configuration const rig = ram_rig({c.default_size, c.extras});
        emu_options options;
        machine_config const config(driver_rigplain, options);
        validity_checker checker;
        {
            validity_checker::item_scope const scope(checker, "");
            // Called directly on the one device, so the error count and text hold its messages
            // alone and can be compared exactly.
            config.device("ram")->validity_check(checker);
        }
        EXPECT_EQ(checker.errors(), c.errors) << (c.extras ? c.extras : "(no extras)");
        EXPECT_EQ(checker.error_text(), c.text) << (c.extras ? c.extras : "(no extras)");
    }
}

TEST(RamDevice, ANullDefaultStartsWithAnEmptyBlock)
{
    output_capture capture;
    // With no default and no extras the list of valid sizes is empty, so 1M is refused and the
    // fallback is the default size of 0. Both messages then end with an empty text.
    ram_machine m({nullptr, nullptr}, "1M");
    EXPECT_EQ(m.ram().default_size(), 0u);
    EXPECT_EQ(m.ram().size(), 0u);
    EXPECT_EQ(m.sub().size(), 0u);
    EXPECT_EQ(capture.errors(), "Cannot recognize the RAM option 1M (valid options are ).\n");
    EXPECT_EQ(capture.warnings(), "Setting value to default \n");
    std::vector<u8> const state = saved_state(m.machine.machine().save());
    // An empty block still has to take part in saved states: writing one and reading it back must
    // succeed with no bytes to copy.
    EXPECT_EQ(m.machine.machine().save().read_buffer(state.data(), state.size()), STATERR_NONE);
}

} // namespace
