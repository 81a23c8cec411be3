/*
 * Checks the memory system's small objects on their own, then as parts of a machine. Shares and
 * space configurations are first built directly, with no machine behind them. Shares, regions,
 * banks and views are then made inside a machine with one or two test devices, and the tests look
 * at how they are found again and what they register for saving. Repeated names must be refused
 * with an exact message while the first object stays as it was. The fixture hides the machine's
 * own save entries, so the tests can count the rest exactly.
 */
#include "emu/memory/emumem.h"

#include "emu/emucore.h"
#include "tests/support/memtestdevice.h"
#include "tests/support/fataltext.h"
#include "emu/save.h"
#include "tests/emu/memrig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The first three fields describe the share, the next three what is asked of it. The expected text
// is the whole message, empty when they agree.
struct compare_case
{
    u8 share_width;
    size_t share_bytes;
    endianness_t share_order;
    u8 width;
    size_t bytes;
    endianness_t order;
    char const *expected;
};

TEST(MemoryShareTest, CompareReportsTheFirstMismatch)
{
    constexpr auto little = endianness_t::little;
    constexpr auto big = endianness_t::big;
    compare_case const cases[] = {
        {16, 0x200, little, 16, 0x200, little, ""},
        // the byte order of an 8-bit share never matters
        {8, 0x100, little, 8, 0x100, big, ""},
        {16, 0x200, little, 16, 0x200, big, "share :s found with unexpected endianness (expected big, found little)"},
        {32, 0x200, big, 32, 0x200, little, "share :s found with unexpected endianness (expected little, found big)"},
        // width before size, sizes in hexadecimal
        {16, 0x200, little, 32, 0x100, little, "share :s found with unexpected width (expected 32, found 16)"},
        {32, 0x200, little, 32, 0x100, big, "share :s found with unexpected size (expected 100, found 200)"},
    };
    for (compare_case const &c : cases)
    {
        // One byte is enough for shares said to hold 0x200, because building and comparing a share
        // look only at its description, not at its contents.
        u8 memory[1];
        memory_share const share(":s", c.share_width, c.share_bytes, c.share_order, memory);
        // Width is compared first, then size, then byte order: the last case differs in size and
        // order and reports only the size.
        EXPECT_EQ(c.expected, share.compare(c.width, c.bytes, c.order))
            << int(c.share_width) << " bits, " << c.share_bytes << " bytes asked for " << int(c.width) << ", "
            << c.bytes;
    }
}

TEST(MemoryShareTest, ByteWidthRoundsTheBitWidthUp)
{
    // The result is 1, 2, 4 or 8, so 24 bits give 4 bytes and not 3.
    std::pair<u8, u8> const widths[] = {{8, 1}, {4, 1}, {16, 2}, {12, 2}, {32, 4}, {24, 4}, {64, 8}};
    // The size is 0 and the pointer null because the byte width depends on the bit width alone.
    for (auto const &[bits, bytes] : widths)
        EXPECT_EQ(bytes, memory_share("s", bits, 0, endianness_t::little, nullptr).bytewidth()) << int(bits);
}

TEST(AddressSpaceConfigTest, ConstructorsFillTheDefaults)
{
    address_space_config const unknown;
    EXPECT_STREQ("unknown", unknown.name());
    EXPECT_EQ(endianness_t::little, unknown.endianness());
    EXPECT_EQ(0, unknown.data_width());
    EXPECT_FALSE(unknown.is_octal());

    address_space_config const shortform("program", endianness_t::big, 64, 32, -3);
    EXPECT_EQ(64, shortform.data_width());
    EXPECT_EQ(32, shortform.addr_width());
    EXPECT_EQ(-3, shortform.addr_shift());
    EXPECT_EQ(32, shortform.logaddr_width()) << "the logical width follows the address width";
    EXPECT_EQ(0, shortform.page_shift());

    // The logical width given here is kept although it is narrower than the 32-bit address width.
    address_space_config const longform("program", endianness_t::big, 32, 32, 0, 24, 12);
    EXPECT_EQ(24, longform.logaddr_width());
    EXPECT_EQ(12, longform.page_shift());
}

class MemoryManagerTest : public ::testing::Test
{
protected:
    MemoryManagerTest() : m_device(m_machine.add<zelk::test::memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "dev"))
    {
        m_machine.bind_devices();
    }

    memory_manager &memory() { return m_machine.machine().memory(); }
    // The entries registered beyond the machine's own (the scheduler's base time).
    std::vector<save_manager::state_entry const *> saved()
    {
        std::vector<save_manager::state_entry const *> result;
        // The pointers are borrowed from the save manager and keep the order of its list.
        for (auto const &entry : m_machine.machine().save().entries())
            if (entry->module() != "global")
                result.push_back(entry.get());
        return result;
    }

    // Has to be declared before m_device, whose initializer already calls into it.
    zelk::test::mem_rig m_machine;
    device_t &m_device;
};

TEST_F(MemoryManagerTest, SharesAreZeroedSavedAndUnique)
{
    memory_share *const share = memory().share_alloc(m_device, ":dev:ram", 16, 0x20000, endianness_t::big);
    ASSERT_NE(nullptr, share);
    EXPECT_EQ(share, memory().share_find(":dev:ram"));
    EXPECT_EQ(nullptr, memory().share_find(":dev:rom"));
    EXPECT_EQ(2, share->bytewidth());
    auto const *const bytes = static_cast<u8 const *>(share->ptr());
    EXPECT_EQ(std::vector<u8>(0x20000, 0), std::vector<u8>(bytes, bytes + 0x20000));

    ASSERT_EQ(1u, saved().size());
    save_manager::state_entry const &entry = *saved().front();
    EXPECT_EQ("memory", entry.module());
    EXPECT_EQ(":dev", entry.tag());
    EXPECT_EQ(0, entry.index());
    EXPECT_EQ("memory/:dev/0/:dev:ram", entry.name());
    EXPECT_EQ(2, entry.typesize());
    // At 16 bits, 0x20000 bytes are saved as 0x10000 items of 2 bytes.
    EXPECT_EQ(0x10000u, entry.typecount());
    EXPECT_EQ(share->ptr(), entry.data());

    // identical parameters do not make a duplicate acceptable
    try
    {
        memory().share_alloc(m_device, ":dev:ram", 16, 0x20000, endianness_t::big);
        FAIL() << "a second share under one name";
    }
    catch (emu_fatalerror const &err)
    {
        EXPECT_STREQ("share_alloc called with duplicate share name \":dev:ram\"\n", err.what());
    }
    EXPECT_EQ(share, memory().share_find(":dev:ram")) << "the first share stays";
    EXPECT_EQ(1u, saved().size());
}

TEST_F(MemoryManagerTest, RegionsAreZeroedAndUnique)
{
    memory_region *const region = memory().region_alloc(":dev:gfx", 6, 2, endianness_t::little);
    ASSERT_NE(nullptr, region);
    EXPECT_EQ(region, memory().region_find(":dev:gfx"));
    EXPECT_EQ(nullptr, memory().region_find(":dev:snd"));
    EXPECT_EQ(2, region->bytewidth());
    EXPECT_EQ(16, region->bitwidth());
    EXPECT_EQ(6u, region->bytes());
    EXPECT_EQ(std::vector<u8>(6, 0), std::vector<u8>(region->base(), region->end()));
    // A region of no bytes is accepted, and its base is null.
    EXPECT_EQ(nullptr, memory().region_alloc(":dev:empty", 0, 1, endianness_t::little)->base());
    EXPECT_TRUE(saved().empty()) << "regions are not saved";

    EXPECT_THROW(
        {
            try
            {
                memory().region_alloc(":dev:gfx", 6, 2, endianness_t::little);
            }
            catch (emu_fatalerror const &err)
            {
                EXPECT_STREQ("region_alloc called with duplicate region name \":dev:gfx\"\n", err.what());
                // Thrown again so that EXPECT_THROW sees it: the inner handler checks the text and
                // the outer macro the type.
                throw;
            }
        },
        emu_fatalerror);
    EXPECT_EQ(region, memory().region_find(":dev:gfx"));
}

TEST_F(MemoryManagerTest, BankSavesItsCurrentEntry)
{
    memory_bank *const bank = memory().bank_alloc(m_device, ":bank1");
    ASSERT_NE(nullptr, bank);
    EXPECT_EQ(bank, memory().bank_find(":bank1"));
    EXPECT_EQ(nullptr, memory().bank_find(":bank2"));
    EXPECT_EQ("Bank ':bank1'", bank->name());
    // Before an entry is configured the bank reads as entry 0 with no memory behind it.
    EXPECT_EQ(0, bank->entry());
    EXPECT_EQ(nullptr, bank->base());

    ASSERT_EQ(1u, saved().size());
    save_manager::state_entry const &entry = *saved().front();
    EXPECT_EQ("memory", entry.module());
    // The bank saves one 4-byte number, not the memory it points at, and the entry is filed under
    // the bank's own tag although it belongs to the device.
    EXPECT_EQ(":bank1", entry.tag());
    EXPECT_EQ(0, entry.index());
    EXPECT_EQ("memory/:bank1/0/m_curentry", entry.name());
    EXPECT_EQ(4, entry.typesize());
    EXPECT_EQ(1u, entry.typecount());
    EXPECT_EQ(&m_device, entry.device());

    try
    {
        memory().bank_alloc(m_device, ":bank1");
        FAIL() << "a second bank under one tag";
    }
    catch (emu_fatalerror const &err)
    {
        EXPECT_STREQ("bank_alloc called with duplicate bank name \":bank1\"\n", err.what());
    }
    EXPECT_EQ(bank, memory().bank_find(":bank1"));
}

using zelk::test::fatal_text;

TEST_F(MemoryManagerTest, BankEntries)
{
    memory_bank &bank = *memory().bank_alloc(m_device, ":b");
    bank.set_entry(-1); // accepted only while the table is empty
    // The -1 is taken but not stored: the bank still reports entry 0.
    EXPECT_EQ(0, bank.entry());

    u8 block[0x4000];
    // Configuring entry 5 of an empty table leaves 0 to 4 as unconfigured gaps. Entry 4 is
    // therefore inside the table but invalid, while 6 and -1 are out of range, and the messages
    // tell the two apart.
    bank.configure_entry(5, block);
    EXPECT_EQ(0, bank.entry()) << "configuring selects nothing";
    EXPECT_EQ("memory_bank::set_entry called for bank ':b' with invalid bank entry 4",
              fatal_text([&] { bank.set_entry(4); }));
    EXPECT_EQ("memory_bank::set_entry called for bank ':b' with out-of-range entry 6",
              fatal_text([&] { bank.set_entry(6); }));
    EXPECT_EQ("memory_bank::set_entry called for bank ':b' with out-of-range entry -1",
              fatal_text([&] { bank.set_entry(-1); }));
    EXPECT_EQ("memory_bank::configure_entry called with out-of-range entry -1",
              fatal_text([&] { bank.configure_entry(-1, block); }));
    EXPECT_EQ(0, bank.entry()) << "a failing call leaves the bank alone";
    bank.set_entry(5);
    EXPECT_EQ(5, bank.entry());
    EXPECT_EQ(block, bank.base());

    // Fills entries 0 to 3 from block, 0x1000 bytes apart, which uses its 0x4000 bytes exactly.
    bank.configure_entries(0, 4, block, 0x1000);
    for (int i = 0; i < 4; i++)
    {
        bank.set_entry(i);
        EXPECT_EQ(block + i * 0x1000, bank.base()) << i;
    }
    bank.set_entry(5);
    EXPECT_EQ(block, bank.base()) << "entries beyond the run stay";
}

TEST_F(MemoryManagerTest, ViewsSaveTheirSelectionUnderTheirFullTag)
{
    auto &views = m_machine.add<zelk::test::view_test_device>(zelk::test::VIEW_TEST_DEVICE, "views");
    // The fixture bound its devices before this one existed, so they are bound again with the new
    // device included.
    m_machine.bind_devices();
    ASSERT_EQ(2u, views.views().size());
    EXPECT_EQ(&views.m_view1, views.views()[0]);
    EXPECT_EQ(&views.m_view2, views.views()[1]);

    // Only view2 is registered, so exactly its two numbers are found below; view1 adds nothing.
    views.m_view2.register_state();
    ASSERT_EQ(2u, saved().size());
    char const *const names[] = {"m_cur_slot", "m_cur_id"};
    for (int i = 0; i < 2; i++)
    {
        save_manager::state_entry const &entry = *saved()[i];
        EXPECT_EQ("view", entry.module());
        EXPECT_EQ(":views:view2", entry.tag());
        EXPECT_EQ(0, entry.index());
        EXPECT_EQ(std::string("view/:views:view2/0/") + names[i], entry.name());
        EXPECT_EQ(4, entry.typesize());
        EXPECT_EQ(1u, entry.typecount());
        EXPECT_EQ(-1, *static_cast<int const *>(entry.data())) << "a new view is disabled";
    }
}

} // namespace
