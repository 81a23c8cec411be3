/*
 * Checks how install requests are validated and normalised before a handler goes into the map.
 * Small wrappers gather the many output parameters into one struct, so an accepted request is
 * compared in one step, while refused ones are compared by their full error text. Most error texts
 * suggest a corrected value, so the tests fix the arithmetic behind the suggestion and, where a
 * request has several faults, which one is reported first. Some cases are repeated for every bus
 * width and address shift in the shape list.
 */
#include "emu/memory/emumem_installer.h"

#include "emu/memory/emumem_shapes.h"
#include "memfixture.h"

#include <gtest/gtest.h>

namespace
{

using zelk::test::fatal_text;

// Brings in make_space, which takes the data width, address shift, byte order and number of
// address bits.
class InstallCheckTest : public zelk::test::memory_fixture
{
};

// The four outputs of check_optimize_mirror, comparable and printable as one value.
struct mirror_result
{
    offs_t start, end, mask, mirror;
    bool operator==(mirror_result const &) const = default;
};

std::ostream &operator<<(std::ostream &os, mirror_result const &r)
{
    return os << std::hex << r.start << "-" << r.end << " mask " << r.mask << " mirror " << r.mirror;
}

// The outputs of check_optimize_all: the same four, then the unit mask and the chip select width
// in bits.
struct all_result
{
    offs_t start, end, mask, mirror;
    u64 unitmask;
    int cswidth;
    bool operator==(all_result const &) const = default;
};

std::ostream &operator<<(std::ostream &os, all_result const &r)
{
    // Addresses and masks print in hex, but the chip select width goes back to decimal, since it
    // counts bits.
    return os << std::hex << r.start << "-" << r.end << " mask " << r.mask << " mirror " << r.mirror << " umask "
              << r.unitmask << std::dec << " cswidth " << r.cswidth;
}

// The name passed here begins the error text, so the expected messages below start with
// install_ram_generic. A refusal leaves this function as an exception, which fatal_text turns into
// a string.
mirror_result optimize_mirror(address_space_installer const &space, offs_t start, offs_t end, offs_t mirror)
{
    mirror_result r{};
    space.check_optimize_mirror("install_ram_generic", start, end, mirror, r.start, r.end, r.mask, r.mirror);
    return r;
}

// Takes the inputs in the order of the installer call: mask, mirror and select, then unit mask and
// chip select width. Zero for either of the last two asks for the default.
all_result optimize_all(address_space_installer const &space, int width, offs_t start, offs_t end, offs_t mask,
                        offs_t mirror, offs_t select, u64 unitmask, int cswidth)
{
    all_result r{};
    space.check_optimize_all("install_read_handler", width, start, end, mask, mirror, select, unitmask, cswidth,
                             r.start, r.end, r.mask, r.mirror, r.unitmask, r.cswidth);
    return r;
}

// Granularity is the number of addresses in one bus word. It is 1 where each address selects a
// whole word, 4 on a 32-bit byte-addressed bus, and 32 when that bus has an address shift of 3.
TEST_F(InstallCheckTest, GranularityAndMasksFollowTheShapeList)
{
    struct row
    {
        int bits, shift;
        // The address bits inside one word: granularity minus one.
        offs_t low;
    };
    // The table every shape must reproduce.
    row const rows[] = {{8, 0, 0},  {8, 1, 1},     {16, -1, 0}, {16, 0, 1},  {16, 3, 0xf}, {32, -2, 0}, {32, -1, 1},
                        {32, 0, 3}, {32, 3, 0x1f}, {64, -3, 0}, {64, -2, 1}, {64, -1, 3},  {64, 0, 7}};
    // Fails when a shape is added to the list without a row here.
    ASSERT_EQ(int(std::size(rows)), emu::detail::bus_shape_count);
    for (row const &r : rows)
    {
        SCOPED_TRACE(testing::Message() << r.bits << "/" << r.shift);
        auto const *shape = emu::detail::find_bus_shape(r.bits, r.shift);
        ASSERT_NE(nullptr, shape);
        EXPECT_EQ(r.low + 1, shape->granularity());

        auto space = make_space(r.bits, r.shift);
        // Aligned whole words pass; a start inside a word fails with the aligned suggestion.
        EXPECT_EQ("", fatal_text([&] { space->check_address("install_device_delegate", 0x100, 0x1ff | r.low); }));
        // Start and end are tested in separate calls, so that one fault cannot hide the other. The
        // suggestion rounds the start down and the end up: with low 3, 0x101 becomes 0x100 and
        // 0x1fe becomes 0x1ff.
        std::string const start_low = fatal_text([&] { space->check_address("f", 0x101, 0x1ff | r.low); });
        std::string const end_low = fatal_text([&] { space->check_address("f", 0x100, 0x1fe); });
        if (r.low)
        {
            EXPECT_EQ(util::string_format("f: In range 101-%x, start address has low bits set, did you mean %x ?\n",
                                          0x1ff | r.low, 0x101 & ~r.low),
                      start_low);
            EXPECT_EQ(util::string_format("f: In range 100-1fe, end address has low bits unset, did you mean %x ?\n",
                                          0x1fe | r.low),
                      end_low);
        }
        else
        {
            EXPECT_EQ("", start_low);
            EXPECT_EQ("", end_low);
        }
        // Reversed ranges are refused on every shape, whatever the granularity.
        EXPECT_EQ("f: In range 200-100, start address is after the end address.\n",
                  fatal_text([&] { space->check_address("f", 0x200, 0x100); }));
    }
}

// The digits are the hex characters that the widest address needs, 4 for 16 bits and 6 for 24. The
// 32-bit case matters because a plain 32-bit shift by the full width would be undefined.
TEST_F(InstallCheckTest, MasksAndDigitsComeFromTheAddressWidths)
{
    EXPECT_EQ(0xffffu, make_space(8, 0, endianness_t::little, 16)->addrmask());
    EXPECT_EQ(4, make_space(8, 0, endianness_t::little, 16)->addrchars());
    EXPECT_EQ(0xffffffffu, make_space(32, 0, endianness_t::little, 32)->addrmask());
    EXPECT_EQ(0x7fffffffu, make_space(32, 0, endianness_t::little, 31)->addrmask());
    auto space = make_space(8, 0, endianness_t::little, 24);
    EXPECT_EQ(6, space->addrchars());
    // Both ends lie outside the 24-bit mask, and the start is the one reported. The suggestion is
    // the value cut to the mask: 0x1000000 gives 0, and 0x1000001 in the next check gives 1.
    EXPECT_EQ("f: In range 1000000-1000001, start address is outside of the global address mask ffffff, did you mean "
              "0 ?\n",
              fatal_text([&] { space->check_address("f", 0x1000000, 0x1000001); }));
    EXPECT_EQ("f: In range 0-1000001, end address is outside of the global address mask ffffff, did you mean 1 ?\n",
              fatal_text([&] { space->check_address("f", 0, 0x1000001); }));
}

TEST_F(InstallCheckTest, MirrorChecksAndFolding)
{
    auto space = make_space(32, 0, endianness_t::little, 24);
    // Bit 12 is set in the start, so the mirror bits from 13 up do not join the block and stay as
    // they are. In the next case bits 12 and 13 follow directly on the block 0-0xfff, so the end
    // grows to 0x3fff while the mask remains 0xfff.
    EXPECT_EQ((mirror_result{0x1000, 0x1fff, 0xfff, 0xe000}), optimize_mirror(*space, 0x1000, 0x1fff, 0xe000));
    EXPECT_EQ((mirror_result{0, 0x3fff, 0xfff, 0}), optimize_mirror(*space, 0, 0xfff, 0x3000));
    // folding stops at the first mirror bit not adjacent to the block
    EXPECT_EQ((mirror_result{0, 0x1fff, 0xfff, 0x8000}), optimize_mirror(*space, 0, 0xfff, 0x9000));

    struct bad
    {
        offs_t start, end, mirror;
        char const *text;
    };
    // The suggestion is the input without the offending bits: mirror 0x3000 with start 0x1000
    // gives 0x2000. Mirror 0x1000800 breaks two rules, and the global mask is reported first; its
    // suggested 0x800 is refused in its own row for touching a changing bit.
    bad const cases[] = {
        {0x2000, 0x1fff, 0, "In range 2000-1fff mirror 0, start address is after the end address.\n"},
        {0x1000, 0x1fff, 0x3000,
         "In range 1000-1fff mirror 3000, mirror touches a set address bit, did you mean "
         "2000 ?\n"},
        {0x1001, 0x1fff, 0, "In range 1001-1fff mirror 0, start address has low bits set, did you mean 1000 ?\n"},
        {0x1000, 0x1fff, 0x1000800,
         "In range 1000-1fff mirror 1000800, mirror is outside of the global address mask "
         "ffffff, did you mean 800 ?\n"},
        {0x1000, 0x1fff, 0x800,
         "In range 1000-1fff mirror 800, mirror touches a changing address bit, did you mean "
         "0 ?\n"},
        {0x1000000, 0x1000003, 0,
         "In range 1000000-1000003 mirror 0, start address is outside of the global "
         "address mask ffffff, did you mean 0 ?\n"},
    };
    for (bad const &c : cases)
        EXPECT_EQ(std::string("install_ram_generic: ") + c.text,
                  fatal_text([&] { optimize_mirror(*space, c.start, c.end, c.mirror); }));

    // A separate 16-bit bus for the end check, where 0xffe lacks its lowest bit.
    auto narrow = make_space(16, 0);
    EXPECT_EQ("install_ram_generic: In range 0-ffe mirror 0, end address has low bits unset, did you mean fff ?\n",
              fatal_text([&] { optimize_mirror(*narrow, 0, 0xffe, 0); }));
}

TEST_F(InstallCheckTest, HandlerRequestsOnBothByteOrders)
{
    for (endianness_t endian : {endianness_t::little, endianness_t::big})
    {
        bool const big = endian == endianness_t::big;
        SCOPED_TRACE(big ? "big" : "little");
        auto bus16 = make_space(16, 0, endian);
        // Mirroring one byte across bit 0 makes it answer on both lanes. The range grows to the
        // whole word, no mirror is left, and each lane keeps an 8-bit chip select.
        EXPECT_EQ((all_result{0x1000, 0x1001, 0, 0, 0xffff, 8}),
                  optimize_all(*bus16, 8, 0x1000, 0x1000, 0, 1, 0, 0, 0));

        auto bus32 = make_space(32, 0, endian);
        // Byte 1 with mirror 2 also answers at byte 3. Those two bytes sit on opposite lanes in
        // the two byte orders, hence the two unit masks.
        EXPECT_EQ((all_result{0x1000, 0x1003, 0, 0, big ? 0x00ff00ffu : 0xff00ff00u, 8}),
                  optimize_all(*bus32, 8, 0x1001, 0x1001, 0, 2, 0, 0, 0));
        // a 16-bit handler needs only its own alignment on a byte-addressed bus
        EXPECT_EQ((all_result{0x1002, 0x1003, 1, 0, 0xffffffff, 16}),
                  optimize_all(*bus32, 16, 0x1002, 0x1003, 0, 0, 0, 0, 0));
        // select bits go into the mask and the mirror
        EXPECT_EQ((all_result{0x1000, 0x10ff, 0x100ff, 0x10000, 0xffffffff, 32}),
                  optimize_all(*bus32, 32, 0x1000, 0x10ff, 0, 0, 0x10000, 0, 0));
    }

    auto bus64 = make_space(64, 0, endianness_t::big);
    // The accepted unit mask has the same 16-bit lane in both 32-bit halves. The refused one below
    // fills the low half and leaves the high half empty.
    EXPECT_EQ((all_result{0, 0xff, 0xff, 0, 0x0000ffff0000ffffu, 32}),
              optimize_all(*bus64, 16, 0, 0xff, 0, 0, 0, 0x0000ffff0000ffffu, 32));
    EXPECT_EQ("install_read_handler: In range 0-ff mask 0 mirror 0 select 0, the unitmask of 00000000ffffffff has "
              "incorrect granularity for 32-bit chip selection.\n",
              fatal_text([&] { optimize_all(*bus64, 16, 0, 0xff, 0, 0, 0, 0xffffffffu, 32); }));
    // whole-word counts of 64 go through the shift helpers
    EXPECT_EQ((all_result{0, 0xff, 0xff, 0, ~u64(0), 64}), optimize_all(*bus64, 64, 0, 0xff, 0, 0, 0, ~u64(0), 64));
    // Unit mask and chip select width given as 0 come back as the full bus width, the same result
    // as asking for them outright.
    EXPECT_EQ((all_result{0, 0xff, 0xff, 0, ~u64(0), 64}), optimize_all(*bus64, 64, 0, 0xff, 0, 0, 0, 0, 0));
    // an in-word mirror on a 64-bit bus replicates lanes 32 bits apart
    // (the mask stays the request's own)
    EXPECT_EQ((all_result{0, 7, 3, 0, 0xffffffffffffffffu, 32}), optimize_all(*bus64, 32, 0, 3, 0, 4, 0, 0, 0));
}

// One row for each rule, on a 24-bit address space. A row also shows the order of the checks
// wherever its request breaks more than one rule.
TEST_F(InstallCheckTest, HandlerRequestFailures)
{
    auto bus32 = make_space(32, 0, endianness_t::little, 24);
    struct bad
    {
        int width;
        offs_t start, end, mask, mirror, select;
        u64 unitmask;
        int cswidth;
        char const *text;
    };
    // Mask 0x101 over 0x100-0x103 keeps bit 0, which changes in the range, and loses bit 8, which
    // does not. Select 0x180 over 0-0xff loses bit 7 and keeps bit 8. A chip select of -16 is a
    // multiple of 16 and so needs the sign check. Unit mask 0xff covers only half of a 16-bit
    // unit.
    bad const cases[] = {
        {8, 2, 1, 0, 0, 0, 0, 0, "In range 2-1 mask 0 mirror 0 select 0, start address is after the end address.\n"},
        {64, 0, 0xff, 0, 0, 0, 0, 0,
         "In range 0-ff mask 0 mirror 0 select 0, cannot install a 64-bits wide handler in a 32-bits wide address "
         "space.\n"},
        {16, 1, 0xff, 0, 0, 0, 0, 0,
         "In range 1-ff mask 0 mirror 0 select 0, start address has low bits set, did you mean 0 ?\n"},
        {32, 0, 0xfd, 0, 0, 0, 0, 0,
         "In range 0-fd mask 0 mirror 0 select 0, end address has low bits unset, did you mean ff ?\n"},
        {32, 0x100, 0x103, 0x101, 0, 0, 0, 0,
         "In range 100-103 mask 101 mirror 0 select 0, mask is trying to unmask an unchanging address bit, did you "
         "mean 1 ?\n"},
        {8, 0x100, 0x100, 1, 0, 0, 0, 0,
         "In range 100-100 mask 1 mirror 0 select 0, mask is trying to unmask an unchanging address bit, did you mean "
         "0 ?\n"},
        {32, 0, 0xff, 0x1000000, 0, 0, 0, 0,
         "In range 0-ff mask 1000000 mirror 0 select 0, mask is outside of the global address mask ffffff, did you "
         "mean 0 ?\n"},
        {32, 0, 0xff, 0, 0, 0x1000100, 0, 0,
         "In range 0-ff mask 0 mirror 0 select 1000100, select is outside of the global address mask ffffff, did you "
         "mean 100 ?\n"},
        {32, 0, 0xff, 0, 0x80, 0, 0, 0,
         "In range 0-ff mask 0 mirror 80 select 0, mirror touches a changing address bit, did you mean 0 ?\n"},
        {32, 0, 0xff, 0, 0, 0x180, 0, 0,
         "In range 0-ff mask 0 mirror 0 select 180, select touches a changing address bit, did you mean 100 ?\n"},
        {32, 0x100, 0x1ff, 0, 0x300, 0, 0, 0,
         "In range 100-1ff mask 0 mirror 300 select 0, mirror touches a set address bit, did you mean 200 ?\n"},
        {32, 0x100, 0x1ff, 0, 0, 0x300, 0, 0,
         "In range 100-1ff mask 0 mirror 0 select 300, select touches a set address bit, did you mean 200 ?\n"},
        {32, 0, 0xff, 0, 0x300, 0x100, 0, 0,
         "In range 0-ff mask 0 mirror 300 select 100, mirror touches a select bit, did you mean 200 ?\n"},
        {16, 0, 0xff, 0, 0, 0, 0, 24,
         "In range 0-ff mask 0 mirror 0 select 0, the cswidth of 24 is not a multiple of handler size 16.\n"},
        {16, 0, 0xff, 0, 0, 0, 0, -16, "In range 0-ff mask 0 mirror 0 select 0, the cswidth of -16 is negative.\n"},
        {16, 0, 0xff, 0, 0, 0, 0x00ff, 0,
         "In range 0-ff mask 0 mirror 0 select 0, the unitmask of 00000000000000ff has incorrect granularity for "
         "0-bit chip selection.\n"},
    };
    for (bad const &c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(std::string("install_read_handler: ") + c.text, fatal_text(
                                                                      [&] {
                                                                          optimize_all(*bus32, c.width, c.start, c.end,
                                                                                       c.mask, c.mirror, c.select,
                                                                                       c.unitmask, c.cswidth);
                                                                      }));
    }

    auto bus64 = make_space(64, 0);
    // Width 0 skips the test against the handler size, so the limit set by the bus width is what
    // stops 128 here.
    EXPECT_EQ("install_read_handler: In range 0-ff mask 0 mirror 0 select 0, the cswidth of 128 is too large for a "
              "64-bit space.\n",
              fatal_text([&] { optimize_all(*bus64, 0, 0, 0xff, 0, 0, 0, 0, 128); }));
    // width 0 skips the handler alignment and unit checks
    EXPECT_EQ((all_result{0, 0xff, 0xff, 0, 0x1234, 0}), optimize_all(*bus64, 0, 0, 0xff, 0, 0, 0, 0x1234, 0));
}

// The cases that hold whatever the bus, on every shape of the list, for both request kinds.
TEST_F(InstallCheckTest, MirrorAndMaskCasesOnEveryShape)
{
    // The ranges end in enough one bits to be aligned for every shape in the list, so the same
    // numbers can be used throughout.
    for (emu::detail::bus_shape const &shape : emu::detail::bus_shapes)
        for (endianness_t endian : {endianness_t::little, endianness_t::big})
        {
            int const bits = shape.data_bits();
            offs_t const low = shape.granularity() - 1;
            SCOPED_TRACE(testing::Message()
                         << bits << "/" << shape.addrshift << (endian == endianness_t::big ? " big" : " little"));
            auto space = make_space(bits, shape.addrshift, endian, 24);

            // mirror bits away from the block do not fold; adjacent ones fold into the range
            EXPECT_EQ((mirror_result{0x1000, 0x1fff, 0xfff, 0xe000}), optimize_mirror(*space, 0x1000, 0x1fff, 0xe000));
            EXPECT_EQ((mirror_result{0, 0x3fff, 0xfff, 0}), optimize_mirror(*space, 0, 0xfff, 0x3000));
            EXPECT_EQ("install_ram_generic: In range 1000-1fff mirror 3000, mirror touches a set address bit, did you "
                      "mean 2000 ?\n",
                      fatal_text([&] { optimize_mirror(*space, 0x1000, 0x1fff, 0x3000); }));

            // a handler of the bus width over one bus word: nothing changes but the word's own bits
            offs_t const word_end = 0x100 | low;
            // The mask asks for the word's own low bits, which change in the range, and for bit
            // 12, which does not. The suggestion therefore drops to the low bits alone.
            EXPECT_EQ(util::string_format("install_read_handler: In range 100-%x mask %x mirror 0 select 0, mask is "
                                          "trying to unmask an unchanging address bit, did you mean %x ?\n",
                                          word_end, 0x1000 | low, low),
                      fatal_text([&] { optimize_all(*space, bits, 0x100, word_end, 0x1000 | low, 0, 0, 0, 0); }));
            // Bit 8 is set in the start and lies between the changing bits and the mirror bit, so
            // 0x1000 stays a mirror instead of widening the range.
            all_result const whole = optimize_all(*space, bits, 0x100, 0x1ff | low, 0, 0x1000, 0, 0, 0);
            EXPECT_EQ(0x100u, whole.start);
            EXPECT_EQ(0x1ffu | low, whole.end);
            EXPECT_EQ(0xffu | low, whole.mask);
            EXPECT_EQ(0x1000u, whole.mirror);
            // Shifting a 64-bit one by 64 is undefined, so the full-width mask is written out for
            // that bus.
            EXPECT_EQ(bits == 64 ? ~u64(0) : (u64(1) << bits) - 1, whole.unitmask);
            EXPECT_EQ(bits, whole.cswidth);
        }
}

// The same mirror 0x10100 on a 16-bit address space, sent both ways. A handler request loses bit
// 16 without complaint and keeps 0x100, whereas the memory request is refused with 0x100 as the
// suggestion.
TEST_F(InstallCheckTest, MirrorBitsOutsideTheMaskAreDroppedOnlyForHandlers)
{
    auto space = make_space(8, 0, endianness_t::little, 16);
    EXPECT_EQ((all_result{0, 0x7f, 0x7f, 0x100, 0xff, 8}), optimize_all(*space, 8, 0, 0x7f, 0, 0x10100, 0, 0, 0));
    EXPECT_EQ("install_ram_generic: In range 0-7f mirror 10100, mirror is outside of the global address mask ffff, did "
              "you mean 100 ?\n",
              fatal_text([&] { optimize_mirror(*space, 0, 0x7f, 0x10100); }));
}

// The callback type sets the first width in the text, the space the second. The base class refuses
// every tap, whatever its width.
TEST_F(InstallCheckTest, BaseTapsRefuseWithTheirWidths)
{
    auto space = make_space(16, 0);
    EXPECT_EQ("Trying to install a 8-bits wide bus read tap in a 16-bits wide bus\n",
              fatal_text([&] { space->install_read_tap(0, 1, 0, "t", memory_tap<u8>()); }));
    EXPECT_EQ("Trying to install a 64-bits wide bus write tap in a 16-bits wide bus\n",
              fatal_text([&] { space->install_write_tap(0, 1, 0, "t", memory_tap<u64>()); }));
    EXPECT_EQ("Tryingw to install a 32-bits wide bus read/write tap in a 16-bits wide bus\n",
              fatal_text([&] { space->install_readwrite_tap(0, 1, 0, "t", memory_tap<u32>(), memory_tap<u32>()); }));
    // Here the widths agree and the call is still refused, which shows that the base version does
    // not compare them.
    EXPECT_EQ("Trying to install a 16-bits wide bus read/write tap in a 16-bits wide bus\n",
              fatal_text([&] { space->install_readwrite_tap(0, 1, 0, "t", memory_tap<u16>(), memory_tap<u16>()); }));
}

} // namespace
