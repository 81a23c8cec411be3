// The concrete spaces: how the manager picks them, what construction leaves, the installers'
// handlers, counts, notifications and messages, and the access cache.
#include "spacefixture.h"

#include "emu/memory/addrmap.h"
#include "emu/memory/emumem_aspace.h"
#include "emu/memory/emumem_cache.h"
#include "emu/ioport.h"
#include "tests/support/outputcapture.h"

#include <memory>
#include <string>
#include <vector>

namespace zelk::test
{
namespace
{

class AddressSpaceTest : public space_fixture
{
protected:
    // The handler the read tree serves an address with, and its range.
    template <int Width, int AddrShift>
    static handler_entry_read<Width, AddrShift> *read_handler(address_space &space, offs_t address,
                                                              offs_t *start = nullptr, offs_t *end = nullptr)
    {
        // The root arrives as an untyped pointer, so Width and AddrShift have to match the space
        // the test made. Nothing here checks the cast.
        auto *const root = static_cast<handler_entry_read<Width, AddrShift> *>(space.get_cache_info().first);
        // lookup fills all three by reference, and the caller's optional pointers get copies
        // afterwards.
        offs_t s, e;
        handler_entry_read<Width, AddrShift> *handler;
        root->lookup(address, s, e, handler);
        if (start)
            *start = s;
        if (end)
            *end = e;
        return handler;
    }
};

// The template arguments are the level, the width as a power of two in bytes, the address shift
// and the byte order, so <1, 3, -1, big> is a 64-bit bus at level 1.
TEST_F(AddressSpaceTest, TheManagerPicksTheClassByWidthShiftLevelAndByteOrder)
{
    using level0_le = address_space_specific<0, 1, 0, endianness_t::little>;
    using level1_le = address_space_specific<1, 1, 0, endianness_t::little>;
    using level1_be64 = address_space_specific<1, 3, -1, endianness_t::big>;
    // 14 and 15 address bits lie on the two sides of the border between level 0 and level 1.
    EXPECT_NE(dynamic_cast<level0_le *>(&make_space(16, 0, endianness_t::little, 14)), nullptr);
    EXPECT_NE(dynamic_cast<level1_le *>(&make_space(16, 0, endianness_t::little, 15)), nullptr);
    address_space &wide = make_space(64, -1, endianness_t::big, 32);
    EXPECT_NE(dynamic_cast<level1_be64 *>(&wide), nullptr);
    EXPECT_EQ(wide.addrmask(), 0xffffffffU);

    // No class takes 33 address bits, so the request ends in the allocation error and not in a
    // constructor.
    EXPECT_EQ(fatal_text([&] { make_space(8, 0, endianness_t::little, 33); }),
              "Invalid width 8/shift 0 specified for address_space::allocate");
}

TEST_F(AddressSpaceTest, AnAddressWidthTheLevelCannotRouteIsRefused)
{
    make_space(8, 0, endianness_t::little, 12);
    // Constructing the class directly goes past the manager's choice and reaches the constructor's
    // own check. Level 0 is tried just outside its range at 0 and 15, level 1 at 14 and 33.
    for (int width : {0, 15})
        EXPECT_EQ(fatal_text(
                      [&] { address_space_specific<0, 0, 0, endianness_t::little> space(manager(), dev(), 0, width); }),
                  "Unhandled address bus width " + std::to_string(width) + "\n");
    for (int width : {14, 33})
        EXPECT_EQ(fatal_text(
                      [&] { address_space_specific<1, 0, 0, endianness_t::little> space(manager(), dev(), 0, width); }),
                  "Unhandled address bus width " + std::to_string(width) + "\n");
}

TEST_F(AddressSpaceTest, AFreshSpaceServesEverythingWithItsUnmappedHandlersAndCountsAgree)
{
    address_space &space = make_space(16, 0, endianness_t::big, 24);
    EXPECT_EQ(space.read_word(0x1234), 0);
    EXPECT_EQ(space.get_handler_string(read_or_write::READ, 0xfffffe), "unmapped");
    EXPECT_EQ(space.get_handler_string(read_or_write::WRITE, 0), "unmapped");
    EXPECT_TRUE(space.check_reference_counts().empty());

    // The lists start with junk rows of different lengths. One row each afterwards shows that
    // dump_maps replaces the contents and does not append to them.
    std::vector<memory_entry> r{{1, 2, nullptr}}, w{{3, 4, nullptr}, {5, 6, nullptr}};
    space.dump_maps(r, w);
    ASSERT_EQ(r.size(), 1U);
    ASSERT_EQ(w.size(), 1U);
    EXPECT_EQ(r[0].start, 0U);
    // With a single handler over the whole space the dump joins all slots into one row, up to the
    // 24-bit mask.
    EXPECT_EQ(r[0].end, 0xffffffU);
    EXPECT_EQ(r[0].entry->name(), "unmapped");

    // A 64-bit bus with 2 address bits has a root of one slot.
    address_space &tiny = make_space(64, 0, endianness_t::little, 2);
    auto const slots = tiny.get_specific_info();
    auto const *const root_slots = static_cast<handler_entry_read<3, 0> const *const *>(slots.first);
    EXPECT_EQ(root_slots[0]->name(), "unmapped");
    EXPECT_TRUE(tiny.check_reference_counts().empty());
}

TEST_F(AddressSpaceTest, RamIsSharedByBothSidesAndPointersTakeTheUnmaskedAddress)
{
    address_space &space = make_space(64, 0, endianness_t::big, 24);
    std::vector<u64> ram(0x20);
    space.install_ram_generic(0, 0xff, 0, 0, read_or_write::READWRITE, ram.data());
    // The address 0x10 is word 2, as 0x10 / 8 = 2. The mask lets the low half through, so the high
    // half of ram[2] keeps its zero.
    space.write_qword(0x10, 0x1122334455667788ULL, 0x00000000ffffffffULL);
    EXPECT_EQ(ram[2], 0x55667788ULL);
    // On a big-endian bus the higher address 0x14 holds the low half of the word, the part just
    // written.
    EXPECT_EQ(space.read_dword(0x14), 0x55667788U);
    EXPECT_EQ(space.get_read_ptr(0x10), &ram[2]);
    // The pointer is to the bus word that holds the address, so 0x17 gives the same word as 0x10.
    EXPECT_EQ(space.get_write_ptr(0x17), &ram[2]);
    EXPECT_EQ(space.get_handler_string(read_or_write::READWRITE, 0x10), "memory@0");

    // Read only: writes keep what served them before.
    std::vector<u64> rom(0x20, 0x0101010101010101ULL);
    space.install_ram_generic(0x100, 0x1ff, 0, 0, read_or_write::READ, rom.data());
    // The read-only install left the write side unmapped, so this byte is dropped and does not
    // reach rom.
    space.write_byte(0x100, 0xaa);
    EXPECT_EQ(rom[0], 0x0101010101010101ULL);
    EXPECT_EQ(space.get_handler_string(read_or_write::WRITE, 0x100), "unmapped");
    EXPECT_EQ(space.get_read_ptr(0x200), nullptr);
    EXPECT_EQ(space.get_write_ptr(0x100), nullptr);
    EXPECT_TRUE(space.check_reference_counts().empty());
}

TEST_F(AddressSpaceTest, UnmapWithFlagsBuildsItsOwnHandlersWhichGoWithTheirLastSlot)
{
    address_space &space = make_space(8, 0, endianness_t::little, 16);
    // Nonzero flags ask for separate unmapped handlers, because the shared ones have to keep their
    // own flags for the rest of the space.
    space.unmap_generic(0x100, 0x1ff, 0, 5, read_or_write::READWRITE, false);
    handler_entry_read<0, 0> *const own = read_handler<0, 0>(space, 0x180);
    // The flags are the 5 passed in with the bit 0x10000 added.
    EXPECT_EQ(own->flags(), 0x10005U);
    // On an 8-bit bus each address of the range takes one slot, and each slot holds one reference:
    // 0x100 addresses make 256.
    EXPECT_EQ(own->reference_count(), 256U);
    EXPECT_TRUE(space.check_reference_counts().empty());

    // The shared ones take over again; the own handler's count runs out (ASan sees it freed).
    space.unmap_generic(0x100, 0x1ff, 0, 0, read_or_write::READWRITE, false);
    EXPECT_EQ((read_handler<0, 0>(space, 0x180)->flags()), handler_entry::HANDLER_FLAG_UNMAPPED);
    // The last argument picks the quiet handler, which is named "nop" and has no unmapped flag.
    space.unmap_generic(0x100, 0x1ff, 0, 0, read_or_write::READ, true);
    EXPECT_EQ(space.get_handler_string(read_or_write::READ, 0x100), "nop");
    EXPECT_EQ((read_handler<0, 0>(space, 0x100)->flags()), 0U);
    EXPECT_TRUE(space.check_reference_counts().empty());
}

TEST_F(AddressSpaceTest, AMirrorAboveAnAlignedBlockFoldsIntoOneRangeOfWholeRootSlots)
{
    address_space &space = make_space(64, 0, endianness_t::big, 32);
    std::vector<u64> ram(8);
    // The block fills address bits 0 to 5 and the mirror bits 6 to 25, without a gap. Together
    // they form one run of 0x4000000 bytes, from 0xe0000000 to 0xe3ffffff.
    space.install_ram_generic(0xe0000000, 0xe000003f, 0x03ffffc0, 0, read_or_write::READWRITE, ram.data());

    using slot_array = handler_entry_read<3, 0> const *const *;
    auto const *const slots = static_cast<slot_array>(space.get_specific_info().first);
    // A root slot covers 2^14 addresses here, so the run takes 0x4000000 >> 14 = 4096 slots.
    handler_entry_read<3, 0> const *const first = slots[0xe0000000 >> 14];
    // The slot has to hold the memory handler itself; a dispatch table here would mean that the
    // range was split below the root.
    EXPECT_FALSE(first->is_dispatch());
    for (offs_t slot = 0xe0000000 >> 14; slot < (0xe4000000 >> 14); slot++)
        ASSERT_EQ(slots[slot], first) << std::hex << slot;
    // One reference for each root slot, and none from lower tables.
    EXPECT_EQ(first->reference_count(), 4096U);

    std::vector<memory_entry> r, w;
    space.dump_maps(r, w);
    int ram_rows = 0;
    for (memory_entry const &row : r)
        if (row.entry == first)
        {
            ram_rows++;
            EXPECT_EQ(row.start, 0xe0000000U);
            EXPECT_EQ(row.end, 0xe3ffffffU);
        }
    EXPECT_EQ(ram_rows, 1);
    // Within the block the address is 0xe3ffffc8 & 0x3f = 8, the second 8-byte word.
    space.write_qword(0xe3ffffc8, 0x1234);
    EXPECT_EQ(ram[1], 0x1234U);
}

TEST_F(AddressSpaceTest, BusWideDelegatesGetOffsetsByBusWordAndSelectBitsReachThem)
{
    address_space &wide = make_space(64, 0, endianness_t::big, 16);
    // The delegate records each offset it gets, so the list compared below also proves that each
    // read called it once.
    std::vector<offs_t> offsets;
    wide.install_read_handler(0x1000, 0x10ff, 0, 0, 0,
                              read64om_delegate(
                                  dev(),
                                  [&offsets](offs_t offset, u64) -> u64
                                  {
                                      offsets.push_back(offset);
                                      return offset;
                                  },
                                  "wide"));
    EXPECT_EQ(wide.read_qword(0x1000), 0U);
    // The offset counts bus words from the start of the range: (0x10f8 - 0x1000) / 8 = 31.
    EXPECT_EQ(wide.read_qword(0x10f8), 31U);
    // A 32-bit read still calls the 64-bit delegate once, with the offset of the whole word: 0x14
    // / 8 = 2.
    EXPECT_EQ(wide.read_dword(0x1014), 2U);
    EXPECT_EQ(wide.get_handler_string(read_or_write::READ, 0x1000), "wide");
    EXPECT_EQ(offsets, (std::vector<offs_t>{0, 31, 2}));

    address_space &narrow = make_space(8, 0, endianness_t::little, 16);
    // Folding the high byte into the result makes a leaked mirror bit visible: the offset 0x42
    // gives 0x42, while 0x142 would give 0x43.
    auto offset_of = [](offs_t offset) -> u8 { return u8(offset >> 8) ^ u8(offset); };
    narrow.install_read_handler(0x0000, 0x00ff, 0, 0x0100, 0,
                                read8so_delegate(
                                    dev(), [&](address_space &, offs_t o) -> u8 { return offset_of(o); }, "mirrored"));
    // The same bit 0x0100 is passed as select here and as mirror above. A mirror bit is removed
    // before the delegate sees the offset; a select bit stays in it.
    narrow.install_read_handler(0x0200, 0x02ff, 0, 0, 0x0100,
                                read8so_delegate(
                                    dev(), [&](address_space &, offs_t o) -> u8 { return u8(o >> 8); }, "selected"));
    EXPECT_EQ(narrow.read_byte(0x0142), offset_of(0x42));
    EXPECT_EQ(narrow.read_byte(0x0242), 0);
    // The offset is 0x142, and its high byte is the 1 returned.
    EXPECT_EQ(narrow.read_byte(0x0342), 1) << "the select bit reaches the offset";
    EXPECT_TRUE(narrow.check_reference_counts().empty());
}

TEST_F(AddressSpaceTest, EveryInstallerNotifiesOnceWithItsSides)
{
    address_space &space = make_space(16, 0, endianness_t::little, 16);
    notification_log log;
    listen(space, log);
    // The ram fills 0x200 bytes, twice the range installed below.
    std::vector<u16> ram(0x100);
    memory_bank &bank = *manager().bank_alloc(dev(), ":bank");
    bank.configure_entry(0, ram.data());
    auto rd = read16o_delegate(
        dev(), [](offs_t) -> u16 { return 0; }, "r");
    auto wr = write16o_delegate(
        dev(), [](offs_t, u16) {}, "w");

    struct row
    {
        char const *what;
        std::function<void()> install;
        std::vector<int> sides;
    };
    // The sides are 1 for read, 2 for write and 3 for both. An install on both sides has to arrive
    // as one call with 3, not as a 1 and a 2. The rows that name no bank or no port at all are
    // still announced, as a write.
    std::vector<row> const rows = {
        {"ram r", [&] { space.install_ram_generic(0, 0xff, 0, 0, read_or_write::READ, ram.data()); }, {1}},
        {"ram rw", [&] { space.install_ram_generic(0, 0xff, 0, 0, read_or_write::READWRITE, ram.data()); }, {3}},
        {"unmap w", [&] { space.unmap_generic(0, 0xff, 0, 0, read_or_write::WRITE, false); }, {2}},
        {"bank r", [&] { space.install_bank_generic(0, 0xff, 0, 0, &bank, nullptr); }, {1}},
        {"bank w", [&] { space.install_bank_generic(0, 0xff, 0, 0, nullptr, &bank); }, {2}},
        {"bank rw", [&] { space.install_bank_generic(0, 0xff, 0, 0, &bank, &bank); }, {3}},
        {"bank none", [&] { space.install_bank_generic(0, 0xff, 0, 0, nullptr, nullptr); }, {2}},
        {"ports none", [&] { space.install_readwrite_port(0, 0xff, 0, 0, "", ""); }, {2}},
        {"read handler", [&] { space.install_read_handler(0, 0xff, 0, 0, 0, rd); }, {1}},
        {"write handler", [&] { space.install_write_handler(0, 0xff, 0, 0, 0, wr); }, {2}},
        {"readwrite handler", [&] { space.install_readwrite_handler(0, 0xff, 0, 0, 0, rd, wr); }, {3}},
    };
    for (row const &r : rows)
    {
        // Without clearing, the calls of earlier rows would stay in the list and be compared
        // again.
        log.sides.clear();
        r.install();
        EXPECT_EQ(log.sides, r.sides) << r.what;
    }
    // Later rows replaced the bank's handlers in this range, and the bank still counts as mapped.
    EXPECT_TRUE(bank.mapped());
    EXPECT_TRUE(space.check_reference_counts().empty());
}

TEST_F(AddressSpaceTest, AChangeMadeInsideItsOwnSidesNotificationIsNotAnnounced)
{
    address_space &space = make_space(8, 0, endianness_t::little, 16);
    std::vector<u8> ram(0x100);
    std::vector<int> sides;
    // Limits the inner installs to one round. Were the inner write install announced, the list
    // would gain one more 2 and the test would fail without endless recursion.
    bool nested = false;
    // The callback runs as long as the subscription lives. What it captures is declared above it
    // and so outlives it.
    util::notifier_subscription const sub = space.add_change_notifier(
        [&](read_or_write side)
        {
            sides.push_back(int(side));
            if (side == read_or_write::WRITE && !nested)
            {
                nested = true;
                space.install_ram_generic(0, 0xff, 0, 0, read_or_write::WRITE, ram.data()); // same side: silent
                space.install_ram_generic(0, 0xff, 0, 0, read_or_write::READ, ram.data());  // the other: told
            }
        });
    space.unmap_generic(0, 0xff, 0, 0, read_or_write::WRITE, false);
    // The 2 is the outer unmap and the 1 the inner read install; the inner write install adds
    // nothing.
    EXPECT_EQ(sides, (std::vector<int>{2, 1}));
    sides.clear();
    // Both sides running: neither is told again.
    util::notifier_subscription const both = space.add_change_notifier(
        [&](read_or_write side)
        {
            if (side == read_or_write::READWRITE)
                space.install_ram_generic(0, 0xff, 0, 0, read_or_write::READ, ram.data());
        });
    space.unmap_generic(0, 0xff, 0, 0, read_or_write::READWRITE, false);
    EXPECT_EQ(sides, (std::vector<int>{3}));
}

TEST_F(AddressSpaceTest, SubscribersReuseDeadSlotsAndOneAddedDuringAWalkIsCalledInIt)
{
    address_space &space = make_space(8, 0, endianness_t::little, 16);
    std::string calls;
    auto first = space.add_change_notifier([&](read_or_write) { calls += "a"; });
    auto second = space.add_change_notifier([&](read_or_write) { calls += "b"; });
    // Dropping the subscription frees its slot, which the next subscriber takes.
    first.reset();
    // The third takes the first slot, so it is called before the second.
    auto third = space.add_change_notifier([&](read_or_write) { calls += "c"; });
    space.unmap_generic(0, 0xff, 0, 0, read_or_write::READ, false);
    EXPECT_EQ(calls, "cb");

    calls.clear();
    // Kept outside the callback because a subscription ends with its object; a local one would be
    // gone before the walk reached it.
    util::notifier_subscription late;
    auto adder = space.add_change_notifier(
        [&](read_or_write)
        {
            // Later notifications find the subscription set, so a single late subscriber is added.
            if (!late)
                late =
                    space.add_change_notifier([&](read_or_write side) { calls += "late" + std::to_string(int(side)); });
        });
    space.unmap_generic(0, 0xff, 0, 0, read_or_write::WRITE, false);
    // After c and b the walk reaches the adder and then the slot it has just filled, which gets
    // the same side, 2.
    EXPECT_EQ(calls, "cblate2");
}

TEST_F(AddressSpaceTest, InstallersSayWhatIsWrongWordForWord)
{
    address_space &narrow = make_space(8, 0, endianness_t::little, 16);
    // A delegate built from a device alone has no function, which is what the installers test for.
    auto empty_r = read8o_delegate(dev());
    auto empty_w = write8o_delegate(dev());
    auto good_r = read8o_delegate(
        dev(), [](offs_t) -> u8 { return 0; }, "r");
    auto good_w = write8o_delegate(
        dev(), [](offs_t, u8) {}, "w");
    auto wide_r = read16o_delegate(
        dev(), [](offs_t) -> u16 { return 0; }, "r16");
    auto wide_w = write16o_delegate(
        dev(), [](offs_t, u16) {}, "w16");
    // Gives the reversed range a pointer that is not null, so that the range check is the one to
    // answer. The install is refused, and the byte is not used as a block.
    u8 byte = 0;

    struct row
    {
        std::function<void()> action;
        std::string text;
    };
    // Some rows also fix the order of the checks. With both delegates empty the read side is
    // named, and a 16-bit write handler over the reversed range 1f-10 is refused for its width,
    // not for its range.
    std::vector<row> const rows = {
        {[&] { narrow.install_read_handler(0x10, 0x1f, 0, 0x100, 0, empty_r); },
         "install_read_handler: In range 10-1f mask 0 mirror 100 select 0, the read delegate is empty.\n"},
        {[&] { narrow.install_write_handler(0x10, 0x1f, 0xf, 0, 0x200, empty_w); },
         "install_write_handler: In range 10-1f mask f mirror 0 select 200, the write delegate is empty.\n"},
        {[&] { narrow.install_readwrite_handler(0x10, 0x1f, 0, 0, 0, good_r, empty_w); },
         "install_readwrite_handler: In range 10-1f mask 0 mirror 0 select 0, the write delegate is empty.\n"},
        {[&] { narrow.install_readwrite_handler(0x10, 0x1f, 0, 0, 0, empty_r, empty_w); },
         "install_readwrite_handler: In range 10-1f mask 0 mirror 0 select 0, the read delegate is empty.\n"},
        {[&] { narrow.install_read_handler(0x10, 0x1f, 0, 0, 0, wide_r); },
         "install_read_handler: cannot install a 16-wide handler in a 8-wide bus"},
        {[&] { narrow.install_write_handler(0x1f, 0x10, 0, 0, 0, wide_w); },
         "install_write_handler: cannot install a 16-wide handler in a 8-wide bus"},
        {[&] { narrow.install_readwrite_handler(0x10, 0x1f, 0, 0, 0, wide_r, wide_w); },
         "install_readwrite_handler: cannot install a 16-wide handler in a 8-wide bus"},
        {[&] { narrow.install_ram_generic(0x10, 0x1f, 0x100, 0, read_or_write::READ, nullptr); },
         "install_ram_generic: In range 10-1f mirror 100, the memory pointer is null.\n"},
        {[&] { narrow.install_ram_generic(0x1f, 0x10, 0, 0, read_or_write::READ, &byte); },
         "install_ram_generic: In range 1f-10 mirror 0, start address is after the end address.\n"},
        {[&] { narrow.install_readwrite_port(0, 0xff, 0, 0, "IN0", ""); },
         "Attempted to map non-existent port 'IN0' for read in space program of device ':dev'\n"},
        {[&] { narrow.install_readwrite_port(0, 0xff, 0, 0, "", "OUT0"); },
         "Attempted to map non-existent port 'OUT0' for write in space program of device ':dev'\n"},
    };
    for (row const &r : rows)
        EXPECT_EQ(fatal_text(r.action), r.text);
    // The row with a good read delegate and an empty write delegate matters here: both are checked
    // before either side is installed.
    EXPECT_EQ(narrow.get_handler_string(read_or_write::READ, 0x10), "unmapped") << "nothing was installed";
    EXPECT_TRUE(narrow.check_reference_counts().empty());
}

// A device class unrelated to the memory test device, used for its type alone. The test below
// points a delegate at its read method, and no object of it is created.
class other_device_class : public device_t
{
public:
    other_device_class(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);
    u8 read(offs_t) { return 0; }

protected:
    void device_start() override {}
};

// It stands between the class and the constructor's definition because it needs the complete
// class, and the constructor passes it on to device_t.
emu::detail::device_type_impl_base const OTHER_DEVICE_CLASS(std::type_identity<other_device_class>(), "other_device",
                                                            "Other Device", __FILE__);

other_device_class::other_device_class(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, OTHER_DEVICE_CLASS, tag, owner, clock)
{
}

TEST_F(AddressSpaceTest, ABindingErrorPrintsTheInstallArgumentsAndPassesTheExceptionOn)
{
    address_space &space = make_space(8, 0, endianness_t::little, 16);
    output_capture capture;
    // The delegate wants an other_device_class; the memory test device is none.
    read8o_delegate wrong(dev(), nullptr, &other_device_class::read, "other_device_class::read");
    // The exception has to reach the caller as well as leave a message. The distinct values let
    // the printed line show that no two arguments were swapped.
    EXPECT_THROW(space.install_read_handler(0x10, 0x1f, 0x7, 0x100, 0x200, wrong, 0x1122334455667788ULL),
                 binding_type_exception);
    EXPECT_EQ(capture.errors(), "Binding error while installing read handler other_device_class::read for range "
                                "0x10-0x1F mask 0x7 mirror 0x100 select 0x200 umask 0x1122334455667788\n");
    // The binding fails before the space is touched, so the range stays unmapped.
    EXPECT_EQ(space.get_handler_string(read_or_write::READ, 0x10), "unmapped");
}

TEST_F(AddressSpaceTest, ValidationPrintsTheWrongCountAndAborts)
{
    // In this style the death test starts the test program again for its child process and does
    // not carry on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    address_space &space = make_space(8, 0, endianness_t::little, 16);
    std::vector<u8> ram(0x100);
    space.install_ram_generic(0x100, 0x1ff, 0, 0, read_or_write::READ, ram.data());
    handler_entry_read<0, 0> *const handler = read_handler<0, 0>(space, 0x100);
    // One reference that no slot accounts for: the handler now stores 257, while a walk over the
    // tables finds the 256 slots of the range.
    handler->ref();
    auto const mismatches = space.check_reference_counts();
    ASSERT_EQ(mismatches.size(), 1U);
    EXPECT_EQ(mismatches[0].handler, handler);
    EXPECT_EQ(mismatches[0].stored, 257U);
    EXPECT_EQ(mismatches[0].real, 256U);
    // The expected text is a regular expression matched against the child's error output, so the
    // final period is escaped. The parent goes on after the child has died.
    EXPECT_DEATH(space.validate_reference_counts(),
                 "Reference count error on handler \"memory@100\" stored 257 real 256\\.");
    // Gives the extra reference back, so the next validation has to return normally and the
    // handler can be freed with its last slot.
    handler->unref();
    space.validate_reference_counts();
}

TEST_F(AddressSpaceTest, CacheRequestsOfAnotherShapeAreRefusedInOrder)
{
    address_space &space = make_space(32, 0, endianness_t::little, 24);
    // A cache for a 64-bit big-endian bus with shift 0. The first space differs in width and byte
    // order and is refused for the width; the second differs in shift and byte order and is
    // refused for the shift; the third differs in byte order alone.
    emu::detail::memory_access_cache<3, 0, endianness_t::big> cache;
    EXPECT_EQ(fatal_text([&] { space.cache(cache); }),
              "Requesting cache() with data width 64 while the config says 32\n");
    address_space &wide = make_space(64, -1, endianness_t::little, 24);
    EXPECT_EQ(fatal_text([&] { wide.cache(cache); }),
              "Requesting cache() with address shift 0 while the config says -1\n");
    address_space &little = make_space(64, 0, endianness_t::little, 24);
    EXPECT_EQ(fatal_text([&] { little.cache(cache); }),
              "Requesting cache() with endianness big while the config says little\n");
    // A refused request leaves the cache unbound.
    EXPECT_EQ(cache.space(), nullptr);
}

TEST_F(AddressSpaceTest, TheCacheReadsThroughItsRangeAndLooksAgainAfterAChangeOfItsSide)
{
    for (endianness_t endian : {endianness_t::big, endianness_t::little})
    {
        address_space &space = make_space(64, 0, endian, 32);
        std::vector<u64> ram(0x200);
        // Each word and each 16-bit lane gets its own value, so a wrong lane or word shows: ram[0]
        // holds 1, 2, 3, 4 and ram[2] holds 3, 6, 9, 12.
        for (size_t i = 0; i < ram.size(); i++)
            ram[i] = 0x0001000200030004ULL * (i + 1);
        space.install_ram_generic(0, 0xfff, 0, 0, read_or_write::READWRITE, ram.data());
        emu::detail::memory_access_cache<3, 0, endianness_t::big> big_cache;
        emu::detail::memory_access_cache<3, 0, endianness_t::little> little_cache;
        // A generic lambda, because the byte order is part of the cache's type and the two caches
        // share no common type here.
        auto check = [&](auto &cache)
        {
            space.cache(cache);
            EXPECT_EQ(cache.space(), &space);
            // The block ends at 0xfff, so the unaligned 32-bit read at 0xffe runs past it. 0x1000
            // is the first unmapped address, and at 0xffffffff such a read wraps round to address
            // 0.
            for (offs_t a : {offs_t(0), offs_t(6), offs_t(0x13), offs_t(0xffe), offs_t(0x1000), offs_t(0xffffffff)})
            {
                EXPECT_EQ(cache.read_word(a), space.read_word(a)) << std::hex << a;
                EXPECT_EQ(cache.read_dword_unaligned(a), space.read_dword_unaligned(a)) << std::hex << a;
                EXPECT_EQ(cache.read_qword(a), space.read_qword(a)) << std::hex << a;
            }
            EXPECT_EQ(cache.read_ptr(0x18), &ram[3]);
            EXPECT_EQ(cache.read_ptr(0x1000), nullptr);

            // A new read handler over the cached range is seen after the read notification.
            std::vector<u64> other(0x200, 0x5555555555555555ULL);
            space.install_ram_generic(0, 0xfff, 0, 0, read_or_write::READ, other.data());
            // The cache still held the old range, which points at ram; the read notification makes
            // it look up the handler again.
            EXPECT_EQ(cache.read_qword(0x10), 0x5555555555555555ULL);
            cache.write_qword(0x10, 0x77);
            EXPECT_EQ(ram[2], 0x77U) << "writes still go where the write side points";
            std::vector<u64> third(0x200);
            space.install_ram_generic(0, 0xfff, 0, 0, read_or_write::WRITE, third.data());
            cache.write_dword(0x14, 0x99, 0xff);
            // Address 0x14 is the upper half of the word at 0x10. On a big-endian bus that is the
            // low 32 bits, on a little-endian one the high 32 bits.
            EXPECT_EQ(third[2], endian == endianness_t::big ? 0x99U : 0x99ULL << 32);
            EXPECT_EQ(cache.write_ptr(0x10), &third[2]);
            // `other` and `third` end with this lambda, so the space has to point at ram again
            // before they are destroyed.
            space.install_ram_generic(0, 0xfff, 0, 0, read_or_write::READWRITE, ram.data());
        };
        if (endian == endianness_t::big)
            check(big_cache);
        else
            check(little_cache);
    }
}

// Inside a block the cache reads host memory itself; it must agree with the space lane for
// lane, also where a mirror folds many addresses onto one word and where the block does not
// start on a root slot.
TEST_F(AddressSpaceTest, TheCacheAgreesWithTheSpaceOverPlainAndMirroredBlocks)
{
    struct layout
    {
        offs_t start, end, mirror, probe, mapped; // reads sweep from probe, writes from mapped
    };
    // The first sweep starts at 0xc0, 0x40 bytes before its block, and so passes from unmapped to
    // mapped addresses. The second lies in a mirror image and runs through the 0x40-byte block
    // four times. The third starts 0x80 bytes before the second image of its block, at 0xc000.
    for (layout const l :
         {layout{0x100, 0x1ff, 0, 0xc0, 0x100}, layout{0xe0000000, 0xe000003f, 0x03ffffc0, 0xe1234500, 0xe1234500},
          layout{0x4000, 0x7fff, 0x8000, 0xbf80, 0xc000}})
        for (endianness_t endian : {endianness_t::big, endianness_t::little})
        {
            address_space &space = make_space(64, 0, endian, 32);
            // One word for each 8 bytes of the block without its mirrors: 0x100 to 0x1ff gives 32.
            std::vector<u64> ram((l.end - l.start + 1) / 8);
            for (size_t i = 0; i < ram.size(); i++)
                ram[i] = 0x0123456789abcdefULL * (i + 3);
            space.install_ram_generic(l.start, l.end, l.mirror, 0, read_or_write::READWRITE, ram.data());
            auto check = [&](auto &cache)
            {
                space.cache(cache);
                // The step of 1 also gives the aligned accessors odd addresses, where cache and
                // space have to treat the low bits alike.
                for (offs_t a = l.probe; a != l.probe + 0x100; a++)
                {
                    SCOPED_TRACE(testing::Message() << std::hex << a << (endian == endianness_t::big ? " be" : " le"));
                    EXPECT_EQ(cache.read_byte(a), space.read_byte(a));
                    EXPECT_EQ(cache.read_word(a), space.read_word(a));
                    EXPECT_EQ(cache.read_dword(a), space.read_dword(a));
                    EXPECT_EQ(cache.read_qword(a), space.read_qword(a));
                    EXPECT_EQ(cache.read_word_unaligned(a), space.read_word_unaligned(a));
                }
                // Writes start at a mapped address because a value written to unmapped space could
                // not be read back.
                for (offs_t a = l.mapped; a != l.mapped + 0x100; a += 2)
                {
                    cache.write_word(a, u16(a * 7));
                    EXPECT_EQ(space.read_word(a), u16(a * 7)) << std::hex << a;
                    // The mask enables every second byte, so the comparison covers those lanes
                    // alone. With a = 0x102 the value is 0x2222222222222222, written to the word
                    // at 0x100.
                    cache.write_qword(a & ~7U, 0x1111111111111111ULL * (a & 0xf), 0xff00ff00ff00ff00ULL);
                    EXPECT_EQ(space.read_qword(a & ~7U) & 0xff00ff00ff00ff00ULL,
                              0x1111111111111111ULL * (a & 0xf) & 0xff00ff00ff00ff00ULL)
                        << std::hex << a;
                }
            };
            emu::detail::memory_access_cache<3, 0, endianness_t::big> big_cache;
            emu::detail::memory_access_cache<3, 0, endianness_t::little> little_cache;
            if (endian == endianness_t::big)
                check(big_cache);
            else
                check(little_cache);
        }
}

// The plain-memory stretches: each unit once in address order, mirrors as their own
// stretches, a ROM and memory written elsewhere read-only, a write handler over part of a RAM
// splitting it; banks, views, taps and handlers never.
TEST_F(AddressSpaceTest, PlainMemoryStretchesListEachUnitOnceWithItsWritableSide)
{
    address_space &space = make_space(64, 0, endianness_t::big, 32);
    std::vector<u64> ram(0x200), mirrored(0x20), rom(0x20), read_side(0x20), write_side(0x20), banked(0x20),
        viewed(0x20), tapped(0x20);
    space.install_ram_generic(0x10000, 0x10fff, 0, 0, read_or_write::READWRITE, ram.data());
    // Takes over the write side of the upper half. Reads there still come from ram, so that half
    // is listed as a separate stretch that is not writable.
    space.install_write_handler(0x10800, 0x10fff, 0, 0, 0,
                                write64o_delegate(
                                    dev(), [](offs_t, u64) {}, "w"));
    // The mirror bit 0x1000 gives a second image at 0x41000 on the same host memory.
    space.install_ram_generic(0x40000, 0x400ff, 0x1000, 0, read_or_write::READWRITE, mirrored.data());
    space.install_ram_generic(0, 0xff, 0, 0, read_or_write::READ, rom.data());
    space.install_ram_generic(0x20000, 0x200ff, 0, 0, read_or_write::READ, read_side.data());
    // Reads and writes now go to different memory, so the stretch gives the read pointer and
    // counts as not writable.
    space.install_ram_generic(0x20000, 0x200ff, 0, 0, read_or_write::WRITE, write_side.data());
    memory_bank &bank = *manager().bank_alloc(dev(), ":bank");
    bank.configure_entry(0, banked.data());
    space.install_bank_generic(0x50000, 0x500ff, 0, 0, &bank, &bank);
    memory_view view(dev(), "view");
    space.install_view(0x60000, 0x600ff, 0, view);
    view[0].install_ram_generic(0x60000, 0x600ff, 0, 0, read_or_write::READWRITE, viewed.data());
    view.select(0);
    space.install_ram_generic(0x70000, 0x700ff, 0, 0, read_or_write::READWRITE, tapped.data());
    // The tap handler is kept in a variable so that it outlives the checks below.
    memory_passthrough_handler const tap =
        space.install_read_tap(0x70000, 0x700ff, 0, "t", memory_tap<u64>([](offs_t, u64 &, u64) {}));

    // Turns a word index into a byte pointer: word 0x100 is byte 0x800, where the upper half of
    // the 0x1000-byte ram begins.
    auto bytes = [](std::vector<u64> &v, std::size_t word = 0) { return reinterpret_cast<u8 *>(v.data() + word); };
    // The order is by address and not by install: rom was installed third and comes first.
    std::vector<memory_plain_range> const expected = {{0, 0xff, bytes(rom), false},
                                                      {0x10000, 0x107ff, bytes(ram), true},
                                                      {0x10800, 0x10fff, bytes(ram, 0x100), false},
                                                      {0x20000, 0x200ff, bytes(read_side), false},
                                                      {0x40000, 0x400ff, bytes(mirrored), true},
                                                      {0x41000, 0x410ff, bytes(mirrored), true}};
    std::vector<memory_plain_range> const ranges = space.plain_memory_ranges();
    ASSERT_EQ(ranges.size(), expected.size());
    for (std::size_t i = 0; i < ranges.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(ranges[i].start, expected[i].start);
        EXPECT_EQ(ranges[i].end, expected[i].end);
        EXPECT_EQ(ranges[i].base, expected[i].base);
        EXPECT_EQ(ranges[i].writable, expected[i].writable);
    }

    // one address: the serving handler's stretch, with host memory only where it is plain
    memory_plain_range const read = space.plain_memory_at(read_or_write::READ, 0x10808);
    EXPECT_EQ(read.start, 0x10000u);
    EXPECT_EQ(read.end, 0x10fffu);
    EXPECT_EQ(read.base, bytes(ram));
    memory_plain_range const write = space.plain_memory_at(read_or_write::WRITE, 0x10808);
    EXPECT_EQ(write.start, 0x10800u);
    EXPECT_EQ(write.end, 0x10fffu);
    // A handler's range is still reported, with a null base to say that no host memory can be used
    // directly.
    EXPECT_EQ(write.base, nullptr);
    memory_plain_range const copy = space.plain_memory_at(read_or_write::WRITE, 0x41010);
    // The stretch is the image that holds the address, so it starts at 0x41000 and not at the
    // block's own 0x40000.
    EXPECT_EQ(copy.start, 0x41000u);
    EXPECT_EQ(copy.base, bytes(mirrored)) << "the stretch's memory from its start";
    EXPECT_EQ(space.plain_memory_at(read_or_write::READ, 0x50000).base, nullptr) << "a bank";
    EXPECT_EQ(space.plain_memory_at(read_or_write::READ, 0x70000).base, nullptr) << "a tap";
}

TEST_F(AddressSpaceTest, PortsAreFoundOnTheOwnerOfTheSpacesDeviceBeforeEitherSideIsInstalled)
{
    // The callback has to be set before the port manager is initialized below, so that the two
    // ports exist when the space looks for them.
    dev().m_ports = [](device_t &owner, ioport_list &portlist, std::string &errorbuf)
    {
        ioport_configurer(owner, portlist, errorbuf)
            .port_alloc("in")
            .field_alloc(IPT_DIPSWITCH, 0xa5, 0xff, "Value")
            .port_alloc("out")
            .field_alloc(IPT_OUTPUT, 0, 0xff)
            .field_set_dynamic_write(ioport_field_write_delegate(owner, "", &memory_test_device::output_changed,
                                                                 "memory_test_device::output_changed"),
                                     3);
    };
    machine().ioport().initialize();
    machine().ioport().load_config(config_type::FINAL, config_level::DEFAULT, nullptr);
    address_space &space = make_space(64, 0, endianness_t::big, 16);
    notification_log log;
    listen(space, log);

    // The tags are relative to the owner (the root), not to the device itself.
    space.install_readwrite_port(0x100, 0x1ff, 0, 0, "dev:in", "dev:out");
    EXPECT_EQ(log.sides, std::vector<int>{3});
    EXPECT_EQ(space.read_qword(0x100), 0xa5U) << "the 32-bit value, zero-extended";
    // On a big-endian bus the highest address of the word, 0x107, holds its lowest byte.
    EXPECT_EQ(space.read_byte(0x107), 0xa5U);
    EXPECT_EQ(space.get_handler_string(read_or_write::READ, 0x100), ":dev:in");
    // The port takes the low 32 bits, 0x00000042, and the set bits in the high half do not reach
    // it.
    space.write_qword(0x108, 0xffffffff00000042ULL);
    EXPECT_EQ(dev().m_output_calls, (std::vector<memory_test_device::output_call>{{3, 0, 0x42}}));

    log.sides.clear();
    // An empty tag leaves its side alone, so one notification for the read side is expected.
    space.install_readwrite_port(0x200, 0x2ff, 0, 0, "dev:in", "");
    EXPECT_EQ(log.sides, std::vector<int>{1});
    EXPECT_EQ(space.get_handler_string(read_or_write::WRITE, 0x200), "unmapped");

    // A missing write port leaves the read side as it was.
    EXPECT_EQ(fatal_text([&] { space.install_readwrite_port(0x300, 0x3ff, 0, 0, "dev:in", "dev:none"); }),
              "Attempted to map non-existent port 'dev:none' for write in space program of device ':dev'\n");
    // The read port exists, yet it was not installed: both ports are looked up before either side
    // changes.
    EXPECT_EQ(space.get_handler_string(read_or_write::READ, 0x300), "unmapped");
    EXPECT_TRUE(space.check_reference_counts().empty());
}

TEST_F(AddressSpaceTest, AnInstalledDeviceMapMayNotCreateMemoryAnyMore)
{
    address_space &space = make_space(8, 0, endianness_t::little, 16);
    // An entry with ram() and no pointer needs new memory, which can no longer be created at this
    // point.
    address_map_constructor map([](address_map &map) { map(0x0000, 0x00ff).ram(); }, "ram_map");
    EXPECT_EQ(fatal_text([&] { space.install_device_delegate(0x1000, 0x1fff, dev(), map); }),
              "Trying to create memory in range 1000-10FF too late\n");

    memory_test_device &device = dev();
    address_map_constructor handler_map(
        [&device](address_map &map)
        {
            map(0x0010, 0x001f)
                .r(read8o_delegate(
                    device, [](offs_t offset) -> u8 { return u8(0x40 + offset); }, "sub"));
        },
        "handler_map");
    space.install_device_delegate(0x1000, 0x1fff, dev(), handler_map);
    // The map entry starts at 0x1000 + 0x10, so address 0x1012 has the offset 2 and the delegate
    // returns 0x40 + 2.
    EXPECT_EQ(space.read_byte(0x1012), 0x42);
    EXPECT_TRUE(space.check_reference_counts().empty());
}

} // namespace
} // namespace zelk::test
