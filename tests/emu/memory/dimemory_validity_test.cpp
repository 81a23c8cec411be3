/*
 * Checks the text a device's memory interface reports about its address spaces and maps, then how
 * memory banks, regions and anonymous memory behave and enter saved states. The validity tests add
 * devices with chosen space rows to a rig, run the interface's check and compare the captured
 * errors and warnings word for word. The bank tests change entries directly and through save and
 * load, where a refused state has to leave the current entry alone. Their order of calls matters,
 * because each result depends on the entries configured and selected before it.
 */
#include "emu/dimemory.h"

#include "emu/emucore.h"
#include "memfixture.h"
#include "tests/support/memorydevice.h"
#include "tests/support/outputcapture.h"
#include "emu/save.h"
#include "emu/validity.h"

#include <cstring>

#include <gtest/gtest.h>

namespace
{

using zelk::test::memory_space_row;
using zelk::test::output_capture;
using zelk::test::test_memory_device;

class MemoryInterfaceValidityTest : public testing::Test
{
protected:
    // Builds a device under the root from the given rows. The spaces and the optional setup have
    // to be in place before config_complete, so a test sets its maps in the callback and not on
    // the returned reference.
    test_memory_device &add(std::vector<memory_space_row> rows, std::function<void(test_memory_device &)> setup = {})
    {
        device_t *const device = [&]
        {
            // The token lives until the lambda returns, so device_add runs within its lifetime.
            // The counter gives the devices of one test different tags: dev0, dev1 and so on.
            auto const token = m_rig.config().begin_configuration(m_rig.config().root_device());
            return m_rig.config().device_add(util::string_format("dev%d", m_count++).c_str(),
                                             zelk::test::TEST_MEMORY_DEVICE, 0);
        }();
        auto &dev = dynamic_cast<test_memory_device &>(*device);
        dev.set_spaces(std::move(rows));
        if (setup)
            setup(dev);
        dev.config_complete();
        return dev;
    }

    struct result
    {
        std::string errors, warnings;
    };
    result check(test_memory_device &dev)
    {
        // The capture is opened before the check runs and read before it goes out of scope, so the
        // result holds what this one call printed. Other interfaces of the device are skipped,
        // which keeps their messages out of the comparison.
        validity_checker valid;
        output_capture capture;
        for (device_interface *intf = dev.interfaces().first(); intf; intf = intf->interface_next())
            if (std::string_view(intf->interface_type()) == "memory")
                static_cast<device_interface const &>(*intf).interface_validity_check(valid);
        return {capture.errors(), capture.warnings()};
    }

    zelk::test::mem_rig m_rig;
    int m_count = 0;
};

TEST_F(MemoryInterfaceValidityTest, NamesWidthsAndShifts)
{
    // A row's spaces hold the index, name, byte order, data width, address width and address
    // shift, in that order. An empty error text means that the check has to stay silent.
    struct row
    {
        std::vector<memory_space_row> spaces;
        char const *errors;
    };
    auto const le = endianness_t::little;
    // A negative shift is bounded by the bytes in a bus word: 16 bits are 2 bytes, so -1 passes
    // and -2 fails, while 32 bits are 4 bytes and allow -2. The last row shows that a shift of 3
    // passes even on an 8-bit bus.
    row const rows[] = {
        {{{0, "program", le, 8, 16, 0}}, ""},
        {{{0, "Program", le, 8, 16, 0}}, "Name for address space Program (0) contains invalid character 'P'\n"},
        {{{0, "my space", le, 8, 16, 0}}, "Name for address space my space (0) contains spaces\n"},
        {{{0, "A-b", le, 8, 16, 0}}, "Name for address space A-b (0) contains invalid character 'A'\n"},
        {{{0, "", le, 8, 16, 0}}, "Name is empty for address space 0\n"},
        // an empty name is not entered, so a second one is not a duplicate
        {{{0, "", le, 8, 16, 0}, {1, "", le, 8, 16, 0}},
         "Name is empty for address space 0\nName is empty for address space 1\n"},
        {{{0, "program", le, 8, 16, 0}, {3, "program", le, 8, 16, 0}},
         "Name for address space program (3) already used for space 0\n"},
        // a bad name is still entered
        {{{0, "My", le, 8, 16, 0}, {1, "My", le, 8, 16, 0}},
         "Name for address space My (0) contains invalid character 'M'\n"
         "Name for address space My (1) contains invalid character 'M'\n"
         "Name for address space My (1) already used for space 0\n"},
        {{{0, "program", le, 24, 16, 0}}, "Invalid data width 24 specified for address space program (0)\n"},
        {{{0, "program", le, 16, 16, -1}}, ""},
        {{{0, "program", le, 16, 16, -2}}, "Invalid shift -2 specified for address space program (0)\n"},
        {{{0, "program", le, 32, 16, -2}}, ""},
        {{{0, "program", le, 8, 16, 3}}, ""},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.errors);
        // Each row gets a device of its own, so "program" in one row is no duplicate of "program"
        // in the row before.
        auto &dev = add(r.spaces);
        result const got = check(dev);
        EXPECT_EQ(r.errors, got.errors);
        EXPECT_EQ("", got.warnings);
    }
}

TEST_F(MemoryInterfaceValidityTest, MapsAreCheckedAndTheirExceptionsReported)
{
    // the map check runs even with a bad width, and its lines follow the interface's own
    auto &bad = add({{0, "program", endianness_t::little, 24, 16, 0}},
                    [](test_memory_device &d) { d.m_internal = [](address_map &map, int) { map(0x10, 0x1); }; });
    result const got = check(bad);
    // Position 0 means that the width error comes first, and the larger size below means that more
    // text follows it. The wording of the map's error is left open.
    EXPECT_EQ(0u, got.errors.find("Invalid data width 24 specified for address space program (0)\n")) << got.errors;
    EXPECT_GT(got.errors.size(), std::string("Invalid data width 24 specified for address space program (0)\n").size());

    auto &throwing = add(
        {{0, "program", endianness_t::little, 8, 16, 0}}, [](test_memory_device &d)
        { d.m_internal = [](address_map &, int) { throw emu_fatalerror("Device %s not found in %s", "x", "y"); }; });
    // The exception does not leave the check: its formatted text becomes an error line with a
    // newline added.
    EXPECT_EQ("Device x not found in y\n", check(throwing).errors);
}

TEST_F(MemoryInterfaceValidityTest, MapWithoutSpaceIsAWarning)
{
    // Spaces 0 and 2 leave a hole at index 1. The count is therefore 3, the highest index plus
    // one, and the map set for index 1 has no space to belong to.
    auto &dev = add({{0, "program", endianness_t::little, 8, 16, 0}, {2, "io", endianness_t::little, 8, 8, 0}},
                    [](test_memory_device &d)
                    { d.set_addrmap(1, address_map_constructor([](address_map &) {}, "owner::map")); });
    ASSERT_EQ(3, dev.max_space_count());
    result const got = check(dev);
    EXPECT_EQ("", got.errors);
    EXPECT_EQ("Map configured for nonexistent memory space 1\n", got.warnings);

    offs_t address = 0x1234;
    // With no translation of its own the device accepts the access and leaves the address as it
    // was.
    EXPECT_TRUE(dev.memory_translate(0, 0, address));
    EXPECT_EQ(0x1234u, address);
}

class MemoryBankTest : public zelk::test::memory_fixture
{
};

TEST_F(MemoryBankTest, SetBaseAndStrides)
{
    memory_bank &bank = *manager().bank_alloc(dev(), ":b");
    u8 a[16], b[16];
    EXPECT_EQ("memory_bank::set_base called nullptr base", zelk::test::fatal_text([&] { bank.set_base(nullptr); }));
    bank.set_base(a);
    // On a bank without entries set_base fills entry 0 and selects it, so base() works without a
    // call to set_entry.
    EXPECT_EQ(0, bank.entry());
    EXPECT_EQ(a, bank.base());
    bank.configure_entry(2, b);
    bank.set_entry(2);
    // Entry 2 is current here, so its pointer changes from b to a while entry 0 keeps the a it got
    // earlier.
    bank.set_base(a);
    EXPECT_EQ(a, bank.base()) << "only the current entry is replaced";
    bank.set_entry(0);
    EXPECT_EQ(a, bank.base());

    // a null entry is stored like any other, and cannot be selected
    bank.configure_entry(1, nullptr);
    EXPECT_EQ("memory_bank::set_entry called for bank ':b' with invalid bank entry 1",
              zelk::test::fatal_text([&] { bank.set_entry(1); }));

    // offsets are 32-bit: a stride of 2^31 twice lands back on the base
    memory_bank &wide = *manager().bank_alloc(dev(), ":w");
    wide.configure_entries(0, 3, a, 0x80000000u);
    wide.set_entry(2);
    EXPECT_EQ(a, wide.base());
    // Configuring and selecting entries does not count as mapping; this bank was not installed in
    // a space.
    EXPECT_FALSE(wide.mapped());
}

TEST_F(MemoryBankTest, RestoredEntriesTheTableCannotServeAreRefused)
{
    std::string log;
    rig().machine().add_logerror_callback([&log](char const *text) { log += text; });
    memory_bank &bank = *manager().bank_alloc(dev(), ":bank1");
    u8 blocks[3][4] = {};
    for (int i = 0; i < 3; i++)
        bank.configure_entry(i, blocks[i]);
    // The state written below records entry 2, the entry whose memory the test later takes away
    // and gives back.
    bank.set_entry(2);
    save_manager &save = rig().machine().save();
    std::vector<u8> state(STATE_HEADER_SIZE + save.body_size());
    ASSERT_EQ(STATERR_NONE, save.write_buffer(state.data(), state.size()));

    // the same state loads while entry 2 has memory
    bank.set_entry(0);
    ASSERT_EQ(STATERR_NONE, save.read_buffer(state.data(), state.size()));
    EXPECT_EQ(2, bank.entry());

    // not once entry 2 lost it: refused before anything is restored
    bank.set_entry(0);
    bank.configure_entry(2, nullptr);
    EXPECT_EQ(STATERR_INVALID_HEADER, save.read_buffer(state.data(), state.size()));
    EXPECT_EQ(0, bank.entry());
    EXPECT_EQ("State load refused: memory_bank::set_entry called for bank ':bank1' with invalid bank entry 2\n", log);

    // an index beyond the table, crafted into the saved bytes
    log.clear();
    // Entry 2 gets its memory back so that it can be selected again for the second of the two
    // states compared below.
    bank.configure_entry(2, blocks[2]);
    bank.set_entry(1);
    std::vector<u8> crafted(STATE_HEADER_SIZE + save.body_size());
    ASSERT_EQ(STATERR_NONE, save.write_buffer(crafted.data(), crafted.size()));
    std::vector<u8> other(STATE_HEADER_SIZE + save.body_size());
    bank.set_entry(2);
    ASSERT_EQ(STATERR_NONE, save.write_buffer(other.data(), other.size()));
    // the one word that differs between the two states is the bank's entry
    size_t at = 0;
    // The indexes 1 and 2 differ in their low byte alone. On a little-endian host that is the
    // first byte of the word, so the search stops where the four-byte index begins.
    while (at < crafted.size() && crafted[at] == other[at])
        at++;
    ASSERT_LT(at, crafted.size());
    s32 const hostile = 1000;
    std::memcpy(&crafted[at], &hostile, sizeof(hostile));
    EXPECT_EQ(STATERR_INVALID_HEADER, save.read_buffer(crafted.data(), crafted.size()));
    // The bank was at entry 2 before the load, and the refused load leaves it there.
    EXPECT_EQ(2, bank.entry());
    EXPECT_EQ("State load refused: memory_bank::set_entry called for bank ':bank1' with out-of-range entry 1000\n",
              log);
}

TEST_F(MemoryBankTest, RegionsAndAnonymousMemory)
{
    // A region of length 0 has no memory and so a null base, yet it keeps its width: 2 bytes make
    // 16 bits.
    memory_region &empty = *manager().region_alloc(":empty", 0, 2, endianness_t::big);
    EXPECT_EQ(nullptr, empty.base());
    EXPECT_EQ(16, empty.bitwidth());
    manager().region_free(":empty");
    EXPECT_EQ(nullptr, manager().region_find(":empty"));

    auto space = make_space(16, 0, endianness_t::little, 16);
    u8 *const ram = static_cast<u8 *>(manager().anonymous_alloc(*space, 0x100, 16, 0x8000, 0x80ff, "slot1/"));
    EXPECT_EQ(0, ram[0xff]);
    auto const &entry = *rig().machine().save().entries().back();
    // The saved name joins the device tag, the space index, the caller's "slot1/" and the address
    // range. The 0x100 bytes are registered as 0x80 items of 2 bytes, the width of the bus.
    EXPECT_EQ("memory/:dev/0/slot1/8000-80ff", entry.name());
    EXPECT_EQ(2, entry.typesize());
    EXPECT_EQ(0x80u, entry.typecount());
}

} // namespace
