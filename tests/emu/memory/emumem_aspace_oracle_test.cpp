// Every typed accessor of every bus shape, against a model written from the byte lanes alone:
// the bus word at an address holds the bytes from that address's byte on, the lowest address
// in the most significant lane on a big-endian bus.
#include "byteoracle.h"
#include "spacefixture.h"

#include "emu/memory/emumem_shapes.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace zelk::test
{
namespace
{

class SpaceOracleTest : public space_fixture, public testing::WithParamInterface<space_row>
{
};

TEST_P(SpaceOracleTest, EveryAccessorFollowsTheByteLanes)
{
    space_row const row = GetParam();
    // The row's width is the power of two of the bytes in a bus word, so 3 gives 8 << 3 = 64 bits.
    address_space &space =
        make_space(8 << row.width, row.shift, row.big ? endianness_t::big : endianness_t::little, row.addrwidth);
    offs_t const addrmask = space.addrmask();
    // The sum needs 64 bits: with a mask of 0xffffffff it is 2^32, which would wrap to 0 in an
    // offs_t.
    u64 const units = u64(addrmask) + 1;
    // A positive shift puts several addresses on one byte, a negative one several bytes on one
    // address: 65536 units at shift -1 are 131072 bytes.
    u64 const space_bytes = row.shift >= 0 ? units >> row.shift : units << -row.shift;
    u32 const ram_bytes = u32(std::min<u64>(0x4000, space_bytes));
    offs_t const ram_units = row.shift >= 0 ? offs_t(ram_bytes) << row.shift : offs_t(ram_bytes) >> -row.shift;

    // One RAM block mirrored over the whole space, so every address lands in it.
    std::vector<u64> storage(ram_bytes / 8 + 1);
    u8 *const ram = reinterpret_cast<u8 *>(storage.data());
    // The mirror holds the address bits above the block: a mask of 0xffff and 0x4000 units give
    // 0xc000.
    space.install_ram_generic(0, ram_units - 1, addrmask & ~(ram_units - 1), 0, read_or_write::READWRITE, ram);

    // The seed comes from the row alone, so a failing shape fails again with the same data.
    std::mt19937_64 random(u64(row.width * 1000 + (row.shift + 4) * 100 + row.addrwidth * 2 + row.big));
    byte_model model(row, ram_bytes);
    for (u32 i = 0; i < ram_bytes; i++)
        model.at(i) = u8(random());
    model.to_ram(ram);

    data_accessors table;
    space.accessors(table);

    auto random_mask = [&random](int target)
    {
        u64 mask = 0;
        for (int b = 0; b < (1 << target); b++)
        {
            // A quarter of the lanes are off, a quarter partly set and half fully on.
            u64 const kind = random() % 4;
            u64 const lane = kind == 0 ? 0 : kind == 1 ? u8(random()) : 0xff;
            mask |= lane << (8 * b);
        }
        return mask;
    };

    for (accessor const &acc : accessors_of(row.width))
    {
        // Target 3 is set apart because shifting a 64-bit value by 64 is undefined; target 1 gives
        // 0xffff.
        u64 const full = acc.target == 3 ? ~u64(0) : (u64(1) << (8 << acc.target)) - 1;
        std::vector<offs_t> addresses = {
            0, 1, 2, 3, 5, 7, 0xffffffff, addrmask, addrmask - 1, addrmask - 3, addrmask - 7, ram_units - 1, ram_units};
        for (int i = 0; i < 150; i++)
            addresses.push_back(offs_t(random()));
        for (offs_t const address : addresses)
        {
            u64 const mask = acc.masked ? random_mask(acc.target) : full;
            if (!acc.write)
            {
                u64 const expected = model.read(address, acc.target, acc.aligned, mask);
                ASSERT_EQ(acc.call(space, table, address, 0, mask), expected)
                    << acc.name << " at " << std::hex << address << " mask " << mask;
            }
            else
            {
                u64 const data = random() & full;
                acc.call(space, table, address, data, mask);
                model.write(address, acc.target, acc.aligned, data, mask);
                coverage const c = model.covers(address, acc.target, acc.aligned);
                u32 const nb = 1u << row.width;
                // The window also covers neighbours that must stay unchanged. It may start below
                // 0, where the unsigned index wraps: 0xfffffff0 % 0x4000 is 0x3ff0, the block's
                // end, which is also why the loop tests with !=.
                for (u32 i = c.start - 16; i != c.start + 24; i++)
                {
                    u32 const index = i % ram_bytes;
                    ASSERT_EQ(ram[model.host_byte(index, nb)], model.at(index))
                        << acc.name << " at " << std::hex << address << " data " << data << " mask " << mask
                        << ": byte " << index;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryShape, SpaceOracleTest, testing::ValuesIn(all_rows()), row_name);

} // namespace
} // namespace zelk::test
