/*
 * Checks handlers that split one wide bus access into calls to narrower devices, each on its own
 * byte lanes. Recorder handlers append their calls to the fixture's log and return values that
 * depend on the address, so a test can compare call order, unit addresses, masks and the
 * reassembled word. The tests either install through a dispatch root with populate_mismatched or
 * build a units handler straight from a descriptor. Reference counts are read at fixed points, so
 * the place of each unref among the checks matters.
 */
#include "emu/memory/emumem_hedr.h"
#include "emu/memory/emumem_hedw.h"
#include "emu/memory/emumem_hem.h"
#include "emu/memory/emumem_heu.h"

#include "sharedspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{

using zelk::test::shared_handler_space;

// One call as the narrow handler saw it: offset is the unit address, not the bus address, and data
// and mask are already shifted down to the unit's own bits. Reads and lookups log data as 0. The
// defaulted comparison lets whole call lists be compared at once, order included.
struct unit_call
{
    std::string who;
    offs_t offset;
    u64 data;
    u64 mask;
    bool operator==(unit_call const &) const = default;
};

// Lets a failed comparison print the calls in readable form, with the numbers in hex.
std::ostream &operator<<(std::ostream &out, unit_call const &c)
{
    return out << c.who << "@" << std::hex << c.offset << " d=" << c.data << " m=" << c.mask;
}

// A narrow handler that logs every call; a read returns a value made from its tag and the
// address it was called with.
template <int UnitWidth> class recorder_read : public handler_entry_read<UnitWidth, -UnitWidth>
{
public:
    using uY = typename handler_entry_read<UnitWidth, -UnitWidth>::uX;

    // The log is kept by reference, so it must outlive the handler. The tests pass the fixture's
    // log to every recorder, which gives the calls of several devices one common order.
    recorder_read(address_space *space, std::string who, u8 tag, std::vector<unit_call> &log, u16 flags = 0)
        : handler_entry_read<UnitWidth, -UnitWidth>(space, flags), m_who(std::move(who)), m_tag(tag), m_log(log)
    {
    }

    uY read(offs_t offset, uY mem_mask) const override
    {
        // Logged before the hook runs, so a hook can tell from the log size which call it is in.
        m_log.push_back({m_who, offset, 0, mem_mask});
        if (m_hook)
            m_hook();
        return value(offset);
    }
    std::pair<uY, u16> read_flags(offs_t offset, uY mem_mask) const override
    {
        // Goes through read, so a read with flags is logged and runs the hook just as a plain one
        // does.
        return {read(offset, mem_mask), u16(this->m_flags)};
    }
    u16 lookup_flags(offs_t offset, uY mem_mask) const override
    {
        // The question mark keeps a lookup apart from a read in the log. No value is made and the
        // hook does not run.
        m_log.push_back({m_who + "?", offset, 0, mem_mask});
        return u16(this->m_flags);
    }
    std::string name() const override { return m_who; }

    // The tag is repeated in each byte and then cut to the unit width, so one formula serves 8-bit
    // and 16-bit units. Tag 0x20 at offset 0x41 gives 0x61 on an 8-bit unit and 0x2061 on a 16-bit
    // one. The offset is cut too: an 8-bit unit returns the same value at 0x100 and at 0x200.
    uY value(offs_t offset) const { return uY(u64(m_tag) * 0x0101010101010101ULL) ^ uY(offset); }

    // Empty unless a test sets it; read checks for that first, because calling an empty
    // std::function throws.
    std::function<void()> m_hook;

private:
    std::string m_who;
    u8 m_tag;
    std::vector<unit_call> &m_log;
};

// The write side of the recorder. It keeps data and mask exactly as handed over, so the log shows
// whether the caller brought them down from the unit's lanes.
template <int UnitWidth> class recorder_write : public handler_entry_write<UnitWidth, -UnitWidth>
{
public:
    using uY = typename handler_entry_write<UnitWidth, -UnitWidth>::uX;

    recorder_write(address_space *space, std::string who, std::vector<unit_call> &log, u16 flags = 0)
        : handler_entry_write<UnitWidth, -UnitWidth>(space, flags), m_who(std::move(who)), m_log(log)
    {
    }

    void write(offs_t offset, uY data, uY mem_mask) const override { m_log.push_back({m_who, offset, data, mem_mask}); }
    u16 write_flags(offs_t offset, uY data, uY mem_mask) const override
    {
        write(offset, data, mem_mask);
        return u16(this->m_flags);
    }
    // Unlike the lookup of the read recorder, this one leaves no entry in the log.
    u16 lookup_flags(offs_t, uY) const override { return u16(this->m_flags); }
    std::string name() const override { return m_who; }

private:
    std::string m_who;
    std::vector<unit_call> &m_log;
};

class UnitsHandler : public zelk::test::shared_space_fixture
{
protected:
    // Compares the reference counts with those that can be explained from known holders: the
    // handlers the test still owns, passed in held, and the ones the space shares. An empty result
    // from check means that they agree. Call it before the test drops its own references, and list
    // each handler on which it still has one.
    template <int Width, int AddrShift>
    bool counts_exact(std::vector<handler_entry const *> const &held,
                      shared_handler_space<Width, AddrShift> const &space)
    {
        handler_entry::reflist refs;
        for (handler_entry const *handler : held)
            refs.add(handler);
        for (handler_entry const *handler : space.shared())
            refs.add(handler);
        refs.propagate();
        return refs.check().empty();
    }

    // Finds the handler that serves an address and returns it only if it is a units handler,
    // otherwise null. The static_cast relies on is_units having been asked first. The result type
    // is fixed to reads on a 32-bit byte-addressed bus, so other roots cannot use it. The range
    // that lookup also reports is ignored.
    template <typename Root> static handler_entry_read_units<2, 0> const *units_at(Root const &root, offs_t address)
    {
        offs_t start, end;
        typename Root::base *handler;
        root.lookup(address, start, end, handler);
        return handler->is_units() ? static_cast<handler_entry_read_units<2, 0> const *>(handler) : nullptr;
    }

    std::vector<unit_call> m_log;
};

using root32 = handler_entry_read_dispatch<16, 2, 0>;
using wroot32 = handler_entry_write_dispatch<16, 2, 0>;
using desc32 = memory_units_descriptor<2, 0>;

// An 8-bit device on a byte-addressed 32-bit bus, over 0x100-0x1ff, in the layouts that catch
// lane numbering, partial words and selection faults.
TEST_F(UnitsHandler, ByteLanesOfAThirtyTwoBitBusFollowUnitMaskCsWidthAndByteOrder)
{
    // One layout and one read through it. The handler covers start to 0x1ff, and address is the
    // bus word that is read with mem_mask.
    struct row
    {
        char const *what;
        endianness_t endian;
        offs_t start;
        u32 unitmask;
        int cswidth;
        offs_t address;
        u32 mem_mask;
        std::vector<std::pair<offs_t, u32>> calls; // unit address, unit mask, in call order
        u32 lanes_from_device;                     // lanes that carry a device result
        // The name lists the units in call order, each as select lanes, served lanes, address
        // shift, unit offset, data shift and device name. In "15-0:7-0:2:0:0:D" the select lanes
        // are wider than the served ones because the chip select is 16 bits wide.
        char const *name;
        // The first unit address of the range. With two units in each four-byte word, 0x100
        // becomes 0x80 and 0x102 becomes 0x81; with one unit per word, 0x101 becomes 0x40.
        int sub_start;
    };
    // With two units per word the address is shifted right by one and the unit offset added, so a
    // read of 0x104 calls 0x82 and 0x83. With one unit per word the shift is two and 0x104 gives
    // 0x41. In the range from 0x102, the first word has only its upper lane, which still counts as
    // unit 1: 0x100 gives 0x80 + 1 = 0x81.
    std::vector<row> const rows = {
        {"little-endian, two lanes",
         endianness_t::little,
         0x100,
         0x00ff00ff,
         8,
         0x104,
         0xffffffff,
         {{0x82, 0xff}, {0x83, 0xff}},
         0x00ff00ff,
         "7-0:7-0:1:0:0:D 23-16:23-16:1:1:16:D",
         0x80},
        {"big-endian: the high lane is unit 0 and comes first",
         endianness_t::big,
         0x100,
         0x00ff00ff,
         8,
         0x104,
         0xffffffff,
         {{0x82, 0xff}, {0x83, 0xff}},
         0x00ff00ff,
         "23-16:23-16:1:0:16:D 7-0:7-0:1:1:0:D",
         0x80},
        {"a range two bytes into its first word keeps the lane's number",
         endianness_t::little,
         0x102,
         0x00ff00ff,
         8,
         0x100,
         0xffffffff,
         {{0x81, 0xff}},
         0x00ff0000,
         "23-16:23-16:1:1:16:D",
         0x81},
        {"a byte read of an unserved lane calls nothing",
         endianness_t::little,
         0x100,
         0x00ff00ff,
         8,
         0x104,
         0x0000ff00,
         {},
         0,
         "7-0:7-0:1:0:0:D 23-16:23-16:1:1:16:D",
         0x80},
        {"the low byte only, from one byte into a word: no unit in that word",
         endianness_t::little,
         0x101,
         0x000000ff,
         0,
         0x100,
         0xffffffff,
         {},
         0,
         "",
         0x40},
        {"a 16-bit chip select calls the low unit with an empty mask",
         endianness_t::little,
         0x100,
         0x000000ff,
         16,
         0x104,
         0x0000ff00,
         {{0x41, 0x00}},
         0x000000ff,
         "15-0:7-0:2:0:0:D",
         0x40},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.what);
        m_log.clear();
        auto space = make_shared<2, 0>(16, r.endian);
        // All ones, so that a lane no unit serves stands out from a served lane that was not
        // selected.
        space->set_unmap(0xffffffff);
        auto *const root = new root32(space.get(), {0, 0xffff}, nullptr);
        auto *const dev = new recorder_read<0>(space.get(), "D", 0x50, m_log);
        desc32 const desc(0, r.endian, dev, r.start, 0x1ff, 0xffff, r.unitmask, r.cswidth);
        EXPECT_EQ(offs_t(r.sub_start), desc.get_handler_start());
        root->populate_mismatched(r.start, 0x1ff, 0, desc);

        u32 const got = root->read(r.address, r.mem_mask);
        // The offsets and masks come from the table rather than from the units handler, so the log
        // is checked independently of the fields that are used below.
        std::vector<unit_call> expected;
        u32 device_bits = 0;
        for (size_t i = 0; i != r.calls.size(); i++)
            expected.push_back({"D", r.calls[i].first, 0, r.calls[i].second});
        EXPECT_EQ(expected, m_log);
        // Rebuild the word from the lanes: each device lane holds the value of the unit at its place.
        auto const *units = units_at(*root, r.address);
        // Holds for the layout without a unit in its first word as well: a units handler with a
        // count of zero is installed there.
        ASSERT_NE(nullptr, units);
        for (int i = 0; i != units->unit_count(); i++)
        {
            auto const &u = units->unit(i);
            // The same address sum that the log showed: the bus address shifted down, plus the
            // unit's place in the word. For 0x104, a shift of 1 and offset 1 this is 0x83.
            offs_t const ua = (r.address >> u.m_addr_shift) + u.m_unit_offset;
            // The select mask decides, not the lane mask. With a 16-bit chip select, a read of
            // 0x0000ff00 still brings in the device on lanes 0-7.
            if (r.mem_mask & u.m_select_mask)
                device_bits |= u32(dev->value(ua)) << u.m_data_shift;
        }
        EXPECT_EQ(r.lanes_from_device ? device_bits : 0u, got & r.lanes_from_device);
        u32 served = 0;
        for (int i = 0; i != units->unit_count(); i++)
            served |= units->unit(i).m_lane_mask;
        EXPECT_EQ(~served, got & ~served) << "unserved lanes read the unmap value";
        EXPECT_EQ(r.name, units->name());

        // Every word of the range shares one handler per layout; the device is held once per sub-unit.
        u32 expected_refs = 1;
        // Distinct handlers found so far, compared by pointer. The count starts at 1 for the
        // test's own reference and grows by the units of each new handler. From 0x100 that gives 1
        // + 2 = 3; from 0x102 the first word has a handler with one unit, so it gives 1 + 1 + 2 =
        // 4.
        std::vector<handler_entry const *> seen;
        for (offs_t a = 0x100; a < 0x200; a += 4)
        {
            auto const *u = units_at(*root, a);
            if (std::find(seen.begin(), seen.end(), u) == seen.end())
            {
                seen.push_back(u);
                expected_refs += u->unit_count();
            }
        }
        EXPECT_GE(2u, seen.size()) << "a first word and the rest";
        EXPECT_EQ(expected_refs, dev->reference_count());
        EXPECT_TRUE((counts_exact<2, 0>({root, dev}, *space)));
        // Dropped only after the counts were checked. Until the root goes too, the device lives on
        // through the units that hold it.
        dev->unref();
        root->unref();
    }
}

// Unit 0 serves lanes 0-7 but is selected by lanes 0-15. The write to 0x104 with mask 0x0000ff00
// therefore reaches unit 0x41 with data 0x78 and mask 0, while 0xffff0000 at 0x108 misses the
// select lanes and makes no call. The full write to 0x10c reaches unit 0x43 and returns the
// device's flags.
TEST_F(UnitsHandler, WideChipSelectWritesTheUnitWithAnEmptyMask)
{
    auto space = make_shared<2, 0>(16);
    auto *const root = new wroot32(space.get(), {0, 0xffff}, nullptr);
    auto *const dev = new recorder_write<0>(space.get(), "W", m_log, 0x5);
    desc32 const desc(0, endianness_t::little, dev, 0x100, 0x1ff, 0xffff, 0xff, 16);
    root->populate_mismatched(0x100, 0x1ff, 0, desc);
    // The installed units hold their own references, so the test can give up its own before the
    // first write.
    dev->unref();
    root->write(0x104, 0x12345678, 0x0000ff00);
    root->write(0x108, 0x12345678, 0xffff0000);
    EXPECT_EQ(0x5u, root->write_flags(0x10c, 0xabcdef01, 0xffffffff));
    EXPECT_EQ((std::vector<unit_call>{{"W", 0x41, 0x78, 0x00}, {"W", 0x43, 0x01, 0xff}}), m_log)
        << "a word with no select bit calls nothing; data and mask come down from the unit's lanes";
    root->unref();
}

TEST_F(UnitsHandler, ASecondInstallMergesOrReplacesLanesAndWordsShareTheMergedHandler)
{
    // Two devices on the same range. In the first pass the second one fills the lanes left free;
    // in the other it takes lanes 16-31 and pushes the first device off lanes 16-23.
    for (bool upper_half : {false, true})
    {
        SCOPED_TRACE(upper_half ? "second on lanes 16-31" : "second on lanes 8-15 and 24-31");
        m_log.clear();
        auto space = make_shared<2, 0>(16);
        auto *const root = new root32(space.get(), {0, 0xffff}, nullptr);
        auto *const d1 = new recorder_read<0>(space.get(), "A", 0x10, m_log);
        auto *const d2 = new recorder_read<0>(space.get(), "B", 0x20, m_log);
        {
            desc32 const desc(0, endianness_t::little, d1, 0x100, 0x1ff, 0xffff, 0x00ff00ff, 0);
            root->populate_mismatched(0x100, 0x1ff, 0, desc);
        }
        {
            u32 const mask = upper_half ? 0xffff0000 : 0xff00ff00;
            desc32 const desc(0, endianness_t::little, d2, 0x100, 0x1ff, 0xffff, mask, 0);
            root->populate_mismatched(0x100, 0x1ff, 0, desc);
        }
        auto const *const merged = units_at(*root, 0x100);
        for (offs_t a = 0x104; a < 0x200; a += 4)
            ASSERT_EQ(merged, units_at(*root, a)) << std::hex << a;
        // One reference for each word of the range: 0x100 bytes divided by 4 is 64.
        EXPECT_EQ(64u, merged->reference_count());
        root->read(0x104, 0xffffffff);
        if (!upper_half)
        {
            EXPECT_EQ("7-0:7-0:1:0:0:A 15-8:15-8:1:0:8:B 23-16:23-16:1:1:16:A 31-24:31-24:1:1:24:B", merged->name());
            EXPECT_EQ((std::vector<unit_call>{
                          {"A", 0x82, 0, 0xff}, {"B", 0x82, 0, 0xff}, {"A", 0x83, 0, 0xff}, {"B", 0x83, 0, 0xff}}),
                      m_log);
            // One reference from the test and one for each of its two lanes. Were a merged handler
            // made for every word, the count would grow with the 64 words.
            EXPECT_EQ(3u, d1->reference_count()) << "one shared handler holds each lane once";
        }
        else
        {
            EXPECT_EQ("7-0:7-0:1:0:0:A 23-16:23-16:1:0:16:B 31-24:31-24:1:1:24:B", merged->name());
            EXPECT_EQ(2u, d1->reference_count()) << "the lane 16-23 of A went";
        }
        EXPECT_EQ(3u, d2->reference_count());
        EXPECT_TRUE((counts_exact<2, 0>({root, d1, d2}, *space)));
        // Releasing the root destroys the merged handler and with it the references to both
        // devices, which leaves just the ones the test holds.
        root->unref();
        EXPECT_EQ(1u, d1->reference_count());
        EXPECT_EQ(1u, d2->reference_count());
        d1->unref();
        d2->unref();
    }
}

// Units of different widths in one word take their own access loop on both sides.
TEST_F(UnitsHandler, UnitsOfDifferentWidthsInOneWordEachGetTheirLanes)
{
    auto space = make_shared<2, 0>(16);
    space->set_unmap(0xffffffff);
    auto *const root = new root32(space.get(), {0, 0xffff}, nullptr);
    auto *const wroot = new wroot32(space.get(), {0, 0xffff}, nullptr);
    // An 8-bit device goes on lanes 0-7 and a 16-bit one on lanes 16-31; lanes 8-15 stay unserved.
    // The first descriptor argument must match the width parameter of the recorder, 0 for 8 bits
    // and 1 for 16.
    auto *const a = new recorder_read<0>(space.get(), "A", 0x10, m_log);
    auto *const b = new recorder_read<1>(space.get(), "B", 0x20, m_log);
    auto *const wa = new recorder_write<0>(space.get(), "a", m_log);
    auto *const wb = new recorder_write<1>(space.get(), "b", m_log);
    {
        desc32 const desc(0, endianness_t::little, a, 0x100, 0x1ff, 0xffff, 0x000000ff, 0);
        root->populate_mismatched(0x100, 0x1ff, 0, desc);
        desc32 const wdesc(0, endianness_t::little, wa, 0x100, 0x1ff, 0xffff, 0x000000ff, 0);
        wroot->populate_mismatched(0x100, 0x1ff, 0, wdesc);
    }
    {
        desc32 const desc(1, endianness_t::little, b, 0x100, 0x1ff, 0xffff, 0xffff0000, 0);
        root->populate_mismatched(0x100, 0x1ff, 0, desc);
        desc32 const wdesc(1, endianness_t::little, wb, 0x100, 0x1ff, 0xffff, 0xffff0000, 0);
        wroot->populate_mismatched(0x100, 0x1ff, 0, wdesc);
    }
    // Each device has one unit per word whatever its width, so both shift the address by 2 and
    // 0x104 becomes 0x41 for both.
    EXPECT_EQ("7-0:7-0:2:0:0:A 31-16:31-16:2:0:16:B", units_at(*root, 0x104)->name());

    // A returns 0x10 ^ 0x41 = 0x51 and B returns 0x2020 ^ 0x41 = 0x2061, so with the unmap value
    // on lanes 8-15 the word is 0x2061ff51.
    EXPECT_EQ(u32(b->value(0x41)) << 16 | 0xff00u | a->value(0x41), root->read(0x104, 0xffffffff));
    EXPECT_EQ(u32(b->value(0x42)) << 16 | 0xff00u, root->read(0x108, 0xffff0000))
        << "only B is selected: the lanes of A read 0, the unserved ones the unmap value";
    wroot->write(0x104, 0xaabbccdd, 0xffffffff);
    // Only the low half is written, so B is not called. A gets 0x44; the 0x33 falls on the
    // unserved lanes and is lost.
    wroot->write(0x108, 0x11223344, 0x0000ffff);
    EXPECT_EQ((std::vector<unit_call>{{"A", 0x41, 0, 0xff},
                                      {"B", 0x41, 0, 0xffff},
                                      {"B", 0x42, 0, 0xffff},
                                      {"a", 0x41, 0xdd, 0xff},
                                      {"b", 0x41, 0xaabb, 0xffff},
                                      {"a", 0x42, 0x44, 0xff}}),
              m_log);
    EXPECT_TRUE((counts_exact<2, 0>({root, wroot, a, b, wa, wb}, *space)));
    root->unref();
    wroot->unref();
    // With both roots gone, each recorder must be back to the single reference the test made. A
    // higher count would mean that a units handler was still alive.
    for (handler_entry *h : std::initializer_list<handler_entry *>{a, b, wa, wb})
    {
        EXPECT_EQ(1u, h->reference_count());
        h->unref();
    }
}

// Puts a byte device over one word of a 16-byte memory. The word at 0x104 then reads 0xffffffe1,
// the device's 0xa0 ^ 0x41 below three unmapped lanes, with nothing left of 0x22222222. The words
// on both sides still come from memory.
TEST_F(UnitsHandler, OverAFullWidthHandlerTheOtherLanesBecomeUnmapped)
{
    auto space = make_shared<2, 0>(16);
    space->set_unmap(0xffffffff);
    u32 ram[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    auto *const root = new root32(space.get(), {0, 0xffff}, nullptr);
    auto *const mem = new handler_entry_read_memory<2, 0>(space.get(), 0, ram);
    mem->set_address_info(0x100, 0xf);
    // mem has no unref here, whereas dev, installed with populate_mismatched, keeps the test's
    // reference and needs one.
    root->populate(0x100, 0x10f, 0, mem);
    auto *const dev = new recorder_read<0>(space.get(), "D", 0xa0, m_log);
    desc32 const desc(0, endianness_t::little, dev, 0x104, 0x107, 0xffff, 0xff, 0);
    root->populate_mismatched(0x104, 0x107, 0, desc);
    dev->unref();
    EXPECT_EQ(0x11111111u, root->read(0x100, 0xffffffff));
    EXPECT_EQ(0xffffff00u | dev->value(0x41), root->read(0x104, 0xffffffff));
    EXPECT_EQ(0x33333333u, root->read(0x108, 0xffffffff));
    root->unref();
}

TEST_F(UnitsHandler, NegativeShiftCallsEightUnitsFromTwiceTheWordAddress)
{
    // 64-bit bus counting 16-bit units: four addresses per word, eight byte units.
    auto space = make_shared<3, -1>(16);
    auto *const root = new handler_entry_read_dispatch<16, 3, -1>(space.get(), {0, 0xffff}, nullptr);
    // With tag 0 the device returns the low byte of its own address, so each lane of the result
    // names the unit that filled it.
    auto *const dev = new recorder_read<0>(space.get(), "D", 0, m_log);
    memory_units_descriptor<3, -1> const desc(0, endianness_t::little, dev, 0x40, 0x7f, 0xffff, ~u64(0), 0);
    // There are more units than addresses, so addresses are shifted left: 0x40 becomes 0x80. The
    // mask 0xffff becomes 0x1fffe, and its low bit is then set because one address covers two
    // units.
    EXPECT_EQ(0x80u, desc.get_handler_start());
    EXPECT_EQ(0x1ffffu, desc.get_handler_mask()) << "shifted left, with the low bit set";
    root->populate_mismatched(0x40, 0x7f, 0, desc);
    dev->unref();
    u64 const got = root->read(0x44, ~u64(0));
    ASSERT_EQ(8u, m_log.size());
    u64 expected = 0;
    for (int i = 0; i != 8; i++)
    {
        // Address 0x44 doubles to 0x88, and the eight units follow up to 0x8f, lowest lane first.
        // The assembled word is 0x8f8e8d8c8b8a8988.
        EXPECT_EQ(offs_t(0x88 + i), m_log[i].offset);
        expected |= u64(u8(0x88 + i)) << (8 * i);
    }
    EXPECT_EQ(expected, got);
    root->unref();
}

TEST_F(UnitsHandler, DupCallsTheSameUnitsAndHoldsThemOnceMore)
{
    auto space = make_shared<2, 0>(16);
    space->set_unmap(0x5a5a5a5a);
    auto *const dev = new recorder_read<0>(space.get(), "D", 0x30, m_log);
    desc32 const desc(0, endianness_t::big, dev, 0x100, 0x1ff, 0xffff, 0x00ff00ff, 0);
    // Built without a dispatch root, so the test owns the units handler itself and has to release
    // it. Passing the space as the last argument starts from unmapped lanes.
    auto *const units = new handler_entry_read_units<2, 0>(desc, desc.rkey_to_ukey(0), space.get());
    EXPECT_EQ(3u, dev->reference_count());
    auto *const copy = static_cast<handler_entry_read_units<2, 0> *>(units->dup());
    EXPECT_NE(units, copy);
    // The copy takes its own reference for each of the two units, 3 + 2 = 5, so either handler can
    // go first.
    EXPECT_EQ(5u, dev->reference_count());
    EXPECT_EQ(units->unmapped_bits(), copy->unmapped_bits());
    // The unmap value with the served lanes cleared: 0x5a5a5a5a & ~0x00ff00ff.
    EXPECT_EQ(0x5a005a00u, copy->unmapped_bits());
    EXPECT_EQ(units->read(0x104, 0xffffffff), copy->read(0x104, 0xffffffff));
    EXPECT_EQ(units->name(), copy->name());
    units->unref();
    copy->unref();
    EXPECT_EQ(1u, dev->reference_count());
    dev->unref();
}

// Here a device changes the map from inside its own read. The units handler is in the middle of
// its loop when the root lets go of it, so something must keep it alive until the remaining units
// have been called.
TEST_F(UnitsHandler, ASubHandlerThatReplacesItsUnitsHandlerStillCompletesTheRead)
{
    auto space = make_shared<2, 0>(16);
    auto *const root = new root32(space.get(), {0, 0xffff}, nullptr);
    auto *const dev = new recorder_read<0>(space.get(), "D", 0x60, m_log);
    desc32 const desc(0, endianness_t::little, dev, 0x100, 0x103, 0xffff, 0xffffffff, 0);
    root->populate_mismatched(0x100, 0x103, 0, desc);
    EXPECT_EQ(5u, dev->reference_count());
    u32 refs_inside = 0;
    dev->m_hook = [&]
    {
        // Only the first of the four calls replaces the handler; without this test the later ones
        // would install again.
        if (m_log.size() == 1)
        {
            // populate takes over a reference, and the nop handler belongs to the space, so one is
            // added first to keep the space's own count right.
            space->nop_r()->ref();
            root->populate(0x100, 0x103, 0, space->nop_r());
            // Sampled inside the read, straight after the replacement. One reference of the test
            // and four of the units make 5; a lower number would mean that the handler had already
            // gone.
            refs_inside = dev->reference_count();
        }
    };
    u32 const got = root->read(0x100, 0xffffffff);
    EXPECT_EQ(4u, m_log.size()) << "every selected unit is called";
    EXPECT_EQ(5u, refs_inside) << "the replaced handler lives until the read is over";
    EXPECT_EQ(1u, dev->reference_count()) << "and goes then";
    // The offsets are cut to a byte, so units 0x100 to 0x103 give 0x60 to 0x63 and the word is
    // 0x63626160.
    u32 expected = 0;
    for (int i = 0; i != 4; i++)
        expected |= u32(dev->value(0x100 + i)) << (8 * i);
    EXPECT_EQ(expected, got);
    dev->unref();
    root->unref();
}

// Two 16-bit devices alternate on a 64-bit big-endian bus: A on lanes 48-63 and 16-31, B on lanes
// 32-47 and 0-15. Their flags 0x1 and 0x4 share no bit, so the combined value shows which devices
// were reached.
TEST_F(UnitsHandler, FlagsOrAndLookupsPassTheUnitAddressAndMask)
{
    auto space = make_shared<3, 0>(16);
    auto *const a = new recorder_read<1>(space.get(), "A", 0, m_log, 0x1);
    auto *const b = new recorder_read<1>(space.get(), "B", 0, m_log, 0x4);
    memory_units_descriptor<3, 0> const da(1, endianness_t::big, a, 0x100, 0x1ff, 0xffff, 0xffff0000ffff0000, 0);
    auto *const first = new handler_entry_read_units<3, 0>(da, da.rkey_to_ukey(0), space.get());
    memory_units_descriptor<3, 0> const db(1, endianness_t::big, b, 0x100, 0x1ff, 0xffff, 0x0000ffff0000ffff, 0);
    // Built over the first units handler instead of over the space, so A keeps the lanes B does
    // not claim. The new handler holds A on its own account, which is why first can be released at
    // once.
    auto *const both = new handler_entry_read_units<3, 0>(db, db.rkey_to_ukey(0), first);
    first->unref();
    EXPECT_EQ(0x1u, both->read_flags(0x108, 0xffff000000000000).second);
    EXPECT_EQ(0x5u, both->read_flags(0x108, 0xffffffffffffffff).second);
    EXPECT_EQ(0u, both->read_flags(0x108, 0).second) << "none selected";
    // The flagged reads above were logged as well and must go before the lookup is compared.
    m_log.clear();
    // The mask falls on the low byte of lanes 32-47, so only B is asked. It is B's first unit in
    // big-endian order, at 0x108 >> 2 = 0x42, and its mask comes down to 0xff.
    EXPECT_EQ(0x4u, both->lookup_flags(0x108, 0x000000ff00000000));
    EXPECT_EQ((std::vector<unit_call>{{"B?", (0x108 >> 2) + 0, 0, 0xff}}), m_log);
    both->unref();
    EXPECT_EQ(1u, a->reference_count());
    a->unref();
    b->unref();
}

// An empty mask, or one such as 0x0f that does not fill a byte lane, gives the placeholder text.
// The function is static, so no space or handler is needed.
TEST(UnitsHandlerText, LaneRangesName)
{
    EXPECT_EQ("???", (handler_entry_read_units<2, 0>::m2r(0)));
    EXPECT_EQ("???", (handler_entry_read_units<2, 0>::m2r(0x0f)));
    EXPECT_EQ("15-8", (handler_entry_read_units<2, 0>::m2r(0xff00)));
    EXPECT_EQ("63-0", (handler_entry_write_units<3, 0>::m2r(~u64(0))));
    EXPECT_EQ("15-0", (handler_entry_read_units<1, 0>::m2r(0xffff)));
}

// Addresses count bytes and the units are bytes, so the address shift in the name is 0. The two
// units differ only in their lanes, unit offset and data shift.
TEST_F(UnitsHandler, NameOfTwoByteUnitsOnASixteenBitBus)
{
    auto space = make_shared<1, 0>(16);
    auto *const dev = new recorder_read<0>(space.get(), "D", 0, m_log);
    memory_units_descriptor<1, 0> const desc(0, endianness_t::little, dev, 0, 0xff, 0xffff, 0xffff, 0);
    auto *const units = new handler_entry_read_units<1, 0>(desc, desc.rkey_to_ukey(0), space.get());
    EXPECT_EQ("7-0:7-0:0:0:0:D 15-8:15-8:0:1:8:D", units->name());
    units->unref();
    dev->unref();
}

} // namespace
