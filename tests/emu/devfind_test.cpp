/*
 * Checks how object finders look up devices, regions, shares, banks, ports and address spaces:
 * what findit returns, what the finder points at afterwards and which text reaches which output
 * channel. The fixture carries required finders on one device and optional ones on another, so one
 * lookup can be compared under both rules. A test gives a finder a tag, creates the object when it
 * should exist, then calls findit. A null argument resolves against the running machine, while a
 * validity checker has the configuration examined instead. Captured output is compared whole, so
 * missing and extra messages both fail.
 */
#include "emu/devfind.h"

#include "emu/dimemory.h"
#include "emu/memory/emumem.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/parameters.h"
#include "tests/support/memtestdevice.h"
#include "tests/support/recordingspace.h"
#include "tests/support/outputcapture.h"
#include "emu/romentry.h"
#include "tests/support/testdevice.h"
#include "memrig.h"
#include "tests/support/recordingspace.h"
#include "emu/validity.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using zelk::test::finder_test_device;
using zelk::test::memory_test_device;
using zelk::test::output_capture;

// The machine's tree: :mem (address spaces, ROM rows), :req and :opt (every finder, required
// and optional), :other (a device of another class).
class FinderTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so m_machine exists before the references that are
    // bound to devices it adds. Moving its declaration below them would use it before
    // construction.
    FinderTest()
        : m_mem(m_machine.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "mem")),
          m_req(m_machine.add<finder_test_device<true>>(zelk::test::FINDER_TEST_DEVICE<true>, "req")),
          m_opt(m_machine.add<finder_test_device<false>>(zelk::test::FINDER_TEST_DEVICE<false>, "opt")),
          m_other(m_machine.add<zelk::test::test_device>(zelk::test::TEST_DEVICE, "other"))
    {
        // Comes after the four adds. ShareCreators adds a fifth device and then resolves against
        // the machine, so it binds again.
        m_machine.bind_devices();
    }

    memory_manager &memory() { return m_machine.machine().memory(); }

public:
    // What one call printed, channel by channel.
    struct printed
    {
        // Brace lists fill these three in this order. They share one type, so a reorder would
        // still compile and swap the channels in the expectations. A bare printed{} means complete
        // silence.
        std::string errors, warnings, verbose;
        bool operator==(printed const &) const = default;
    };

protected:
    // The capture lives only as long as this call, so text from an earlier lookup cannot satisfy a
    // later expectation. The operation's own result is dropped; callers assign it to a variable
    // their lambda captures by reference.
    template <typename Operation> printed capture(Operation &&operation)
    {
        output_capture out;
        operation();
        return {out.errors(), out.warnings(), out.verbose()};
    }

    zelk::test::mem_rig m_machine;
    memory_test_device &m_mem;
    finder_test_device<true> &m_req;
    finder_test_device<false> &m_opt;
    device_t &m_other;
    // Passing its address to findit selects validation. Its port tags and card flag last for one
    // test, since the fixture is rebuilt for the next.
    validity_checker m_checker;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show both sides of a failed
// comparison by channel.
std::ostream &operator<<(std::ostream &os, FinderTest::printed const &p)
{
    return os << "errors [" << p.errors << "] warnings [" << p.warnings << "] verbose [" << p.verbose << "]";
}

// An untagged finder is recognised by the address of its placeholder tag, not by the characters in
// it, so a device may really be given an object with that name.
TEST_F(FinderTest, UntaggedFinders)
{
    // This is the full tag the placeholder would resolve to under :req, so the failure below
    // cannot be put down to an absent region.
    memory().region_alloc(":req:finder_dummy_tag", 4, 1, endianness_t::little);
    // Starts as the opposite of the expected answer, so a call that never assigned it would be
    // noticed.
    bool result = true;
    // a required finder without a tag fails even though an object of that name exists
    EXPECT_EQ((printed{"Tag not defined for required memory region\n", "", ""}),
              capture([&] { result = m_req.m_region.findit(nullptr); }));
    EXPECT_FALSE(result);
    // an optional one stays quiet
    EXPECT_EQ(printed{}, capture([&] { result = m_opt.m_bank.findit(nullptr); }));
    EXPECT_TRUE(result);

    // the same text at another address is a real tag
    static char const spelled[] = "finder_dummy_tag";
    // An array has its own address. Two equal string literals may be merged into one, which would
    // make this tag the placeholder again.
    m_opt.m_bank.set_tag(m_opt, spelled);
    EXPECT_EQ((printed{"", "", "Optional memory bank ':opt:finder_dummy_tag' not found\n"}),
              capture([&] { result = m_opt.m_bank.findit(nullptr); }));
    EXPECT_TRUE(result);
    // The finder that failed above now succeeds with the same characters, because the region has
    // been there from the start.
    m_req.m_region.set_tag(m_req, spelled);
    EXPECT_EQ(printed{}, capture([&] { result = m_req.m_region.findit(nullptr); }));
    EXPECT_TRUE(result);
    EXPECT_TRUE(m_req.m_region.found());
}

TEST_F(FinderTest, RegionWidths)
{
    // Both numbers are in bytes, while the warning counts bits: the width of 1 given here is
    // reported as 8.
    memory_region *const bytes = memory().region_alloc(":mem:bytes", 0x10, 1, endianness_t::little);
    memory_region *const longs = memory().region_alloc(":mem:longs", 0x1000, 4, endianness_t::little);
    memory().region_alloc(":mem:empty", 0, 2, endianness_t::little);

    // The caret climbs from :req to the root, so this resolves to ':mem:bytes'.
    region_ptr_finder<u16, true> wide(m_req, "^mem:bytes");
    bool result = true;
    // the warning names the tag as written, the report the full tag
    EXPECT_EQ((printed{"Required memory region ':mem:bytes' not found\n",
                       "Region '^mem:bytes' found but is width 8, not 16 as requested\n", ""}),
              capture([&] { result = wide.findit(nullptr); }));
    EXPECT_FALSE(result);
    EXPECT_EQ(0u, wide.length());

    // For a region the optional finder keeps the width mismatch to itself and only reports the
    // miss. ShareWidths shows the opposite for shares.
    region_ptr_finder<u16, false> quiet(m_opt, "^mem:bytes");
    EXPECT_EQ((printed{"", "", "Optional memory region ':mem:bytes' not found\n"}),
              capture([&] { result = quiet.findit(nullptr); }));
    EXPECT_TRUE(result);
    EXPECT_FALSE(quiet.found());

    region_ptr_finder<u32, false> words(m_opt, ":mem:longs");
    EXPECT_TRUE(words.findit(nullptr));
    EXPECT_EQ(reinterpret_cast<u32 *>(longs->base()), words.target());
    // Length counts elements: 0x1000 bytes of 4 bytes each make 0x400.
    EXPECT_EQ(0x400u, words.length());
    EXPECT_EQ(0x1000u, words.bytes());

    region_ptr_finder<u8, true> exact(m_req, ":mem:bytes");
    EXPECT_TRUE(exact.findit(nullptr));
    // Written through the finder and read back from the region, which shows that the finder points
    // at the region's own memory.
    exact[3] = 0x5a;
    EXPECT_EQ(0x5a, bytes->base()[3]);

    // an empty region has no data to point at
    region_ptr_finder<u16, true> empty(m_req, ":mem:empty");
    EXPECT_EQ((printed{"Required memory region ':mem:empty' not found\n", "", ""}),
              capture([&] { result = empty.findit(nullptr); }));
    EXPECT_FALSE(result);

    // the region finder itself takes any width
    m_req.m_region.set_tag(m_mem, "empty");
    // The tag was set relative to :mem, so it names ':mem:empty', which the typed finder above
    // refused.
    EXPECT_TRUE(m_req.m_region.findit(nullptr));
}

TEST_F(FinderTest, ShareWidths)
{
    // The width is in bits here and the size in bytes, unlike region_alloc, which takes both in
    // bytes. 0x200 bytes of 16 bits give the 0x100 elements expected below.
    memory_share *const share = memory().share_alloc(m_mem, ":mem:words", 16, 0x200, endianness_t::little);

    shared_ptr_finder<u16, false> words(m_opt, ":mem:words");
    EXPECT_TRUE(words.findit(nullptr));
    EXPECT_EQ(share->ptr(), words.target());
    EXPECT_EQ(0x100u, words.length());
    EXPECT_EQ(0x200u, words.bytes());

    // a wrong width is worth a warning even to an optional finder, and leaves the size alone
    shared_ptr_finder<u8, false> bytes(m_opt, ":mem:words");
    bool result = false;
    EXPECT_EQ((printed{"", "Shared ptr ':mem:words' found but is width 16, not 8 as requested\n",
                       "Optional shared pointer ':mem:words' not found\n"}),
              capture([&] { result = bytes.findit(nullptr); }));
    EXPECT_TRUE(result);
    EXPECT_EQ(0u, bytes.bytes());

    m_req.m_shared_ptr.set_tag(m_mem, "missing");
    EXPECT_EQ((printed{"Required shared pointer ':mem:missing' not found\n", "", ""}),
              capture([&] { result = m_req.m_shared_ptr.findit(nullptr); }));
    EXPECT_FALSE(result);

    // validation has nothing to check
    EXPECT_TRUE(m_req.m_shared_ptr.findit(&m_checker));
}

TEST_F(FinderTest, DeviceClasses)
{
    bool result = true;
    // An object of the wrong class counts as missing, so the required finder prints a warning
    // about the class and an error about the miss.
    m_req.m_device.set_tag(m_req, "^other");
    EXPECT_EQ((printed{"Required device ':other' not found\n",
                       "Device '^other' found but is of incorrect type (actual type is Test Device)\n", ""}),
              capture([&] { result = m_req.m_device.findit(nullptr); }));
    EXPECT_FALSE(result);

    m_opt.m_device.set_tag(m_opt, ":other");
    EXPECT_EQ((printed{"", "Device ':other' found but is of incorrect type (actual type is Test Device)\n",
                       "Optional device ':other' not found\n"}),
              capture([&] { result = m_opt.m_device.findit(nullptr); }));
    EXPECT_TRUE(result);

    // the tree exists while configuring: validation finds the device too
    m_req.m_device.set_tag(m_req, ":mem");
    EXPECT_TRUE(m_req.m_device.findit(&m_checker));
    EXPECT_EQ(&m_mem, m_req.m_device.target());
    // Ending configuration drops the target found during validation, so a stale pointer is not
    // carried into the start.
    m_req.m_device.end_configuration();
    EXPECT_FALSE(m_req.m_device.found());

    // an interface class serves as well
    device_finder<device_memory_interface, true> memory_finder(m_req, "^mem");
    EXPECT_TRUE(memory_finder.findit(nullptr));
    // An interface is a base subobject that may lie at another address than the device, so the
    // expected pointer is converted before the comparison.
    EXPECT_EQ(static_cast<device_memory_interface *>(&m_mem), memory_finder.target());
    // and the device itself
    device_finder<finder_test_device<true>, true> self(m_req, DEVICE_SELF);
    EXPECT_TRUE(self.findit(nullptr));
    EXPECT_EQ(&m_req, self.target());
}

// One lookup and its expected outcome. The required flag picks the finder to use.
struct space_case
{
    char const *tag;
    int spacenum;
    // In bits; 0 accepts whatever width the space has.
    u8 width;
    bool created; // the machine has made the spaces
    bool required;
    // Not the return value: an optional finder returns true on a miss too, so this also decides
    // which report is expected.
    bool found;
    char const *warning;
};

TEST_F(FinderTest, AddressSpaces)
{
    // Validation and start differ in two ways that the rows pin down. The width warning says
    // 'space #2' while validating and 'address space #2' at start, and an optional finder prints
    // it at start only. A missing space or memory interface is a warning for required finders
    // alone, and an unknown device gets no warning at all, just the report.
    space_case const cases[] = {
        // spaces exist from configuration on: validation reads their configurations
        {":mem", 0, 16, false, true, true, ""},
        {":mem", 0, 0, false, false, true, ""},
        {":mem", 2, 16, false, true, false,
         "Device ':mem' found but space #2 has the wrong data width (expected 16, found 8)\n"},
        {":mem", 2, 16, false, false, false, ""},
        {":mem", 1, 0, false, true, false, "Device ':mem' found but lacks address space #1\n"},
        {":mem", 1, 0, false, false, false, ""},
        {":other", 0, 0, false, true, false, "Device ':other' found but lacks memory interface\n"},
        {":other", 0, 0, false, false, false, ""},
        {":nothing", 0, 0, false, true, false, ""},
        // at start the created spaces count
        {":mem", 0, 0, true, true, true, ""},
        {":mem", 2, 8, true, true, true, ""},
        {":mem", 2, 16, true, false, false,
         "Device ':mem' found but address space #2 has the wrong data width (expected 16, found 8)\n"},
        {":mem", 1, 0, true, true, false, "Device ':mem' found but lacks address space #1\n"},
        {":mem", 1, 0, true, false, false, ""},
        {":other", 0, 0, true, true, false, "Device ':other' found but lacks memory interface\n"},
        {":nothing", 0, 0, true, true, false, ""},
    };
    // Validation has to go first, because the spaces set in the second pass stay on the device.
    for (bool created : {false, true})
    {
        if (created)
        {
            // Spaces 0 and 2 are made and 1 is not, which the rows about a missing space #1 depend
            // on.
            m_mem.set_space(0, std::make_unique<zelk::test::recording_space>(memory(), m_mem, 0, 32));
            m_mem.set_space(2, std::make_unique<zelk::test::recording_space>(memory(), m_mem, 2, 8));
        }
        for (space_case const &c : cases)
        {
            if (c.created != created)
                continue;
            // The width is a u8 and would print as a character without the conversion.
            SCOPED_TRACE(testing::Message()
                         << c.tag << " #" << c.spacenum << " width " << int(c.width)
                         << (c.required ? " required" : " optional") << (created ? " at start" : " validated"));
            // The required and optional finders are different types, so both arms are cast to
            // their common base to give the conditional one type.
            finder_base &finder =
                c.required ? static_cast<finder_base &>(m_req.m_space) : static_cast<finder_base &>(m_opt.m_space);
            if (c.required)
            {
                m_req.m_space.set_tag(m_req, c.tag, c.spacenum);
                m_req.m_space.set_data_width(c.width);
            }
            else
            {
                m_opt.m_space.set_tag(m_opt, c.tag, c.spacenum);
                m_opt.m_space.set_data_width(c.width);
            }
            bool result = false;
            std::string const full = std::string(c.tag);
            // A miss is reported on one channel only: errors for a required finder, verbose for an
            // optional one. The optional row for space 2 with width 16 expects no warning while
            // validating, but the same verbose line in both passes.
            printed const expected{
                (c.required && !c.found) ? "Required address space '" + full + "' not found\n" : "", c.warning,
                (!c.required && !c.found) ? "Optional address space '" + full + "' not found\n" : ""};
            EXPECT_EQ(expected, capture([&] { result = finder.findit(created ? nullptr : &m_checker); }));
            EXPECT_EQ(c.found || !c.required, result);
            // Only the start pass compares targets. A miss must give null even after a hit on the
            // same finder: the required row for space 2 finds its space and the next required row
            // asks for space 1.
            if (created && c.required)
            {
                EXPECT_EQ(c.found ? m_mem.space_ptr(c.spacenum) : nullptr, m_req.m_space.target());
            }
        }
    }
}

TEST_F(FinderTest, AddressSpaceTagForms)
{
    m_req.m_space.set_tag(m_mem, "", 2);
    EXPECT_EQ(&m_mem, &m_req.m_space.finder_target().first);
    EXPECT_EQ(2, m_req.m_space.spacenum());

    // Taking the tag from another finder copies its device and tag text but not its space number,
    // which is given anew.
    m_opt.m_space.set_tag(m_req.m_space, 0);
    EXPECT_EQ(&m_mem, &m_opt.m_space.finder_target().first);
    EXPECT_STREQ("", m_opt.m_space.finder_tag());
    EXPECT_EQ(0, m_opt.m_space.spacenum());

    // relative to the device being configured
    {
        // The form without a device takes its base from the configuration token. The base stays
        // with the finder after the token has ended.
        auto const token = m_machine.config().begin_configuration(m_other);
        m_opt.m_space.set_tag("sub", 1);
    }
    EXPECT_EQ(&m_other, &m_opt.m_space.finder_target().first);
    EXPECT_STREQ("sub", m_opt.m_space.finder_tag());
    EXPECT_EQ(1, m_opt.m_space.spacenum());
}

TEST_F(FinderTest, IoPorts)
{
    // The checker lists full tags, so '^mem:in' must be resolved from :req before it can match.
    m_checker.add_port_tag(":mem:in");
    m_req.m_ioport.set_tag(m_req, "^mem:in");
    EXPECT_TRUE(m_req.m_ioport.findit(&m_checker));

    bool result = true;
    m_req.m_ioport.set_tag(m_req, "^mem:out");
    EXPECT_EQ((printed{"Required I/O port ':mem:out' not found\n", "", ""}),
              capture([&] { result = m_req.m_ioport.findit(&m_checker); }));
    EXPECT_FALSE(result);

    // a slot card checked on its own passes whatever the port
    m_checker.set_in_card_check(true);
    EXPECT_EQ(printed{}, capture([&] { result = m_req.m_ioport.findit(&m_checker); }));
    EXPECT_TRUE(result);
    m_checker.set_in_card_check(false);

    // at start the machine's port list answers; with no ports built, nothing is found
    EXPECT_EQ((printed{"Required I/O port ':mem:out' not found\n", "", ""}),
              capture([&] { result = m_req.m_ioport.findit(nullptr); }));
    EXPECT_FALSE(result);
}

// No region is allocated here: validation answers from the ROM rows that the devices list. A row
// 'gfx' in :mem stands for ':mem:gfx', which is why ':gfx' fails.
TEST_F(FinderTest, RegionValidationWalksTheRomRows)
{
    // a row's name is relative to the device that lists it
    static tiny_rom_entry const rows[] = {rom_region("empty", 0), rom_region("gfx", 0x100), rom_region("empty", 0x100),
                                          rom_end()};
    m_mem.m_rom = rows;

    struct region_case
    {
        char const *tag;
        bool found;
    } const cases[] = {
        {":mem:gfx", true},    {"^mem:gfx", true},
        {":mem:empty", false}, // the empty row comes first and stops the search in :mem
        {":mem:snd", false},   {":gfx", false},
    };
    for (region_case const &c : cases)
    {
        m_req.m_region.set_tag(m_req, c.tag);
        m_req.m_region_ptr.set_tag(m_req, c.tag);
        // A new capture for each row keeps the errors of one tag out of the next comparison.
        output_capture out;
        EXPECT_EQ(c.found, m_req.m_region.findit(&m_checker)) << c.tag;
        EXPECT_EQ(c.found, m_req.m_region_ptr.findit(&m_checker)) << c.tag;
        std::string const full = m_req.subtag(c.tag);
        // The same text is expected twice, since both finders look for the tag and fail.
        EXPECT_EQ(c.found ? ""
                          : "Required memory region '" + full + "' not found\nRequired memory region '" + full +
                                "' not found\n",
                  out.errors());
    }
}

TEST_F(FinderTest, RegionValidationGoesOnToTheNextDevice)
{
    // :mem's empty row ends its search before its own sized row; a later device may still
    // hold the region
    static tiny_rom_entry const empty_first[] = {rom_region("gfx", 0), rom_region("gfx", 0x100), rom_end()};
    // Listed by :later, this name climbs to the root and comes down again as ':mem:gfx', the tag
    // being sought.
    static tiny_rom_entry const sized[] = {rom_region("^mem:gfx", 0x100), rom_end()};
    m_mem.m_rom = empty_first;
    auto &later = m_machine.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "later");
    m_req.m_region.set_tag(m_req, ":mem:gfx");
    output_capture out;
    EXPECT_FALSE(m_req.m_region.findit(&m_checker));
    later.m_rom = sized;
    EXPECT_TRUE(m_req.m_region.findit(&m_checker));
    // One report for two calls: the first lookup failed while :later had no rows, and the second
    // added nothing.
    EXPECT_EQ("Required memory region ':mem:gfx' not found\n", out.errors());
}

TEST_F(FinderTest, ShareCreators)
{
    // one creator makes the share, another device's creator for the same full tag finds it
    auto &second = m_machine.add<finder_test_device<true>>(zelk::test::FINDER_TEST_DEVICE<true>, "second");
    // Binds the device just added, so that its creator can resolve below.
    m_machine.bind_devices();
    m_req.m_share_creator.set_tag(m_req, ":shared");
    second.m_share_creator.set_tag(second, "^shared");
    EXPECT_TRUE(m_req.m_share_creator.findit(&m_checker));
    EXPECT_EQ(nullptr, memory().share_find(":shared")) << "validation creates nothing";

    EXPECT_TRUE(m_req.m_share_creator.findit(nullptr));
    memory_share *const share = memory().share_find(":shared");
    ASSERT_NE(nullptr, share);
    EXPECT_TRUE(second.m_share_creator.findit(nullptr));
    EXPECT_EQ(share, second.m_share_creator.share());
    EXPECT_EQ(share->ptr(), second.m_share_creator.target());
    EXPECT_EQ(0x80u, second.m_share_creator.length());
    EXPECT_EQ(0x100u, second.m_share_creator.bytes());
    EXPECT_EQ(16, second.m_share_creator.bitwidth());
    EXPECT_EQ(2, second.m_share_creator.bytewidth());
    EXPECT_EQ(endianness_t::little, second.m_share_creator.endianness());
    // The two creators share storage, so a write through one is read through the other.
    m_req.m_share_creator[1] = 0x1234;
    EXPECT_EQ(0x1234, second.m_share_creator[1]);

    m_req.m_share_creator.end_configuration();
    EXPECT_EQ(nullptr, m_req.m_share_creator.share());
}

// A creator that meets an existing share checks its size and width before taking it. A mismatch is
// an error, and the finder stays empty.
TEST_F(FinderTest, ShareCreatorMismatches)
{
    memory().share_alloc(m_mem, ":bytes", 8, 0x100, endianness_t::little);
    memory().share_alloc(m_mem, ":longs", 32, 0x200, endianness_t::little);

    memory_share_creator<u8> other_order(m_opt, ":bytes", 0x100, endianness_t::big);
    EXPECT_TRUE(other_order.findit(nullptr)) << "8-bit shares have no byte order";
    EXPECT_EQ(memory().share_find(":bytes"), other_order.share());

    // The message gives sizes in hexadecimal, so 0x100 and 0x200 appear as 100 and 200; the widths
    // further down are decimal.
    memory_share_creator<u32> smaller(m_opt, ":longs", 0x100, endianness_t::little);
    bool result = true;
    EXPECT_EQ((printed{"share :longs found with unexpected size (expected 100, found 200)\n", "", ""}),
              capture([&] { result = smaller.findit(nullptr); }));
    EXPECT_FALSE(result);
    EXPECT_EQ(nullptr, smaller.share());

    memory_share_creator<s16> narrower(m_opt, ":longs", 0x200, endianness_t::little);
    EXPECT_EQ((printed{"share :longs found with unexpected width (expected 16, found 32)\n", "", ""}),
              capture([&] { result = narrower.findit(nullptr); }));
    EXPECT_FALSE(result);

    // Nothing has this tag yet, so the share is made, with its width taken from the element type:
    // 0x40 bytes of 64 bits are 8 elements.
    memory_share_creator<u64> quads(m_opt, ":quads", 0x40, endianness_t::big);
    EXPECT_TRUE(quads.findit(nullptr));
    EXPECT_EQ(8u, quads.length());
    EXPECT_EQ(64, memory().share_find(":quads")->bitwidth());
}

TEST_F(FinderTest, BankCreatorsAndFinders)
{
    EXPECT_TRUE(m_req.m_bank_creator.findit(&m_checker));
    EXPECT_EQ(nullptr, memory().bank_find(":req:bank"));
    EXPECT_TRUE(m_req.m_bank_creator.findit(nullptr));
    memory_bank *const bank = memory().bank_find(":req:bank");
    ASSERT_NE(nullptr, bank);
    EXPECT_EQ(bank, m_req.m_bank_creator.target());

    // another creator of the same bank finds it; finders see it
    memory_bank_creator again(m_opt, "^req:bank");
    EXPECT_EQ(printed{}, capture([&] { EXPECT_TRUE(again.findit(nullptr)); }));
    EXPECT_EQ(bank, again.target());
    m_req.m_bank.set_tag(m_req, "bank");
    EXPECT_TRUE(m_req.m_bank.findit(nullptr));
    EXPECT_EQ(bank, m_req.m_bank.target());

    bool result = true;
    m_req.m_bank.set_tag(m_req, "nobank");
    EXPECT_TRUE(m_req.m_bank.findit(&m_checker)) << "banks are not validated";
    EXPECT_EQ((printed{"Required memory bank ':req:nobank' not found\n", "", ""}),
              capture([&] { result = m_req.m_bank.findit(nullptr); }));
    EXPECT_FALSE(result);
}

TEST_F(FinderTest, FindersRegisterNewestFirst)
{
    // the device's list runs from the last member constructed to the first
    finder_base const *const expected[] = {&m_req.m_bank_creator, &m_req.m_share_creator, &m_req.m_shared_ptr,
                                           &m_req.m_region_ptr,   &m_req.m_space,         &m_req.m_ioport,
                                           &m_req.m_bank,         &m_req.m_region,        &m_req.m_device};
    finder_base const *finder = m_req.auto_finders();
    for (finder_base const *want : expected)
    {
        // Must be fatal. The expected pointer is never null, so passing here proves that the list
        // has not ended before next is called.
        ASSERT_EQ(want, finder);
        finder = finder->next();
    }
    EXPECT_EQ(nullptr, finder);
    EXPECT_EQ(finder_base::DUMMY_TAG, m_req.m_device.finder_tag());
}

TEST_F(FinderTest, DeviceLookupsResolveRelativeTagsAndAnswerNullWhenMissing)
{
    memory_region *const region = memory().region_alloc(":mem:gfx", 0x10, 1, endianness_t::little);
    memory_share *const share = memory().share_alloc(m_mem, ":mem:ram", 8, 0x10, endianness_t::little);
    memory_bank *const bank = memory().bank_alloc(m_mem, ":bank");
    m_machine.machine().parameters().add(":mem:mode", "fast");
    // The object's name between a prefix and a suffix that the device resolves.
    struct lookup_case
    {
        device_t *from;
        char const *prefix, *suffix;
        bool found;
    };
    // Under :other the first object becomes '^mem:gfx' and resolves to ':mem:gfx'. A trailing
    // colon is tolerated, while '^gfx' from :mem means ':gfx', where nothing lives.
    for (auto const &c : std::vector<lookup_case>{{&m_mem, "", "", true},
                                                  {&m_other, "^mem:", "", true},
                                                  {&m_req, ":mem:", "", true},
                                                  {&m_mem, "", ":", true},
                                                  {&m_mem, "::", "", false},
                                                  {&m_mem, "^", "", false},
                                                  {&m_mem, "nosuch:", "", false}})
    {
        auto const tag = [&c](char const *name) { return std::string(c.prefix) + name + c.suffix; };
        SCOPED_TRACE(std::string(c.from->tag()) + " + " + tag("*"));
        EXPECT_EQ(c.from->memregion(tag("gfx")), c.found ? region : nullptr);
        EXPECT_EQ(c.from->memshare(tag("ram")), c.found ? share : nullptr);
        // A missing parameter answers with an empty string, where the other lookups answer null.
        EXPECT_EQ(c.from->parameter(tag("mode")), c.found ? "fast" : "");
        // Each kind is looked up among its own: the region called gfx is neither a bank nor a
        // port.
        EXPECT_EQ(c.from->membank(tag("gfx")), nullptr);
        EXPECT_EQ(c.from->ioport(tag("gfx")), nullptr);
    }
    for (char const *odd : {"", ":", "^^^^", "::::"})
    {
        EXPECT_EQ(m_mem.memregion(odd), nullptr) << odd;
        EXPECT_EQ(m_mem.parameter(odd), "") << odd;
    }
    EXPECT_EQ(m_mem.membank("^bank"), bank);
    EXPECT_EQ(m_other.membank(":bank"), bank);
}

TEST(DeviceSelfTest, IsTheEmptyTag)
{
    EXPECT_STREQ("", DEVICE_SELF);
}

} // namespace
