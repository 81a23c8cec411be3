/*
 * Checks that memory_array finds 1, 2 and 4-byte elements in memory 8 to 64 bits wide, in both
 * byte orders, when the words are kept in host order. Early tests use small blocks worked out by
 * hand, including refused settings and indexes outside the block. The later ones compare
 * entry_read and entry_write with the accessor pair of each configuration, then with loads printed
 * by a compiled oracle program. An array works on the caller's block, so the vectors here must
 * outlive its use and keep their storage.
 */
#include "emu/memory/emumem_marray.h"

#include "emu/emucore.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using zelk::test::command_result;
using zelk::test::run_command;
using zelk::test::shell_quote;

// The block of a memory of that width and byte order whose emulated bytes are these: words in
// host order, as the memory system keeps them.
std::vector<u8> host_block(std::vector<u8> const &emulated, int membits, bool big)
{
    // The size must be a multiple of the word size. With six bytes and a 32-bit big-endian memory,
    // byte 4 would go to index 4 + 3 = 7, past the end.
    std::vector<u8> block(emulated.size());
    size_t const n = size_t(membits / 8);
    for (size_t i = 0; i != emulated.size(); i++)
    {
        // On a little-endian host a big-endian word lies reversed, so the position is mirrored
        // within its word. For 16 bits, byte 0 goes to index 1 and byte 1 to index 0.
        size_t const in_word = i % n;
        block[i - in_word + (big ? n - 1 - in_word : in_word)] = emulated[i];
    }
    return block;
}

TEST(MemoryArray, ElementsFollowTheEmulatedByteOrder)
{
    memory_array a;
    std::vector<u8> share = host_block({0x00, 0x11, 0x22, 0x33}, 16, true);
    EXPECT_EQ((std::vector<u8>{0x11, 0x00, 0x33, 0x22}), share);
    a.set(share.data(), 4, 16, endianness_t::big, 1);
    EXPECT_EQ(0x00u, a.entry_read(0));
    EXPECT_EQ(0x33u, a.entry_read(3));

    std::vector<u8> bytes = {0x12, 0x34, 0x56, 0x78};
    // Element 1 is made of bytes 2 and 3: 0x56 comes first and is the high byte in big-endian
    // order, the low one in little-endian. set_endianness alone switches the accessors, with no
    // new set.
    a.set(bytes.data(), 4, 8, endianness_t::big, 2);
    EXPECT_EQ(0x5678u, a.entry_read(1));
    a.set_endianness(endianness_t::little);
    EXPECT_EQ(0x7856u, a.entry_read(1));

    std::vector<u8> eight(8);
    a.set(eight.data(), 8, 8, endianness_t::little, 4);
    a.entry_write(1, 0x11223344);
    EXPECT_EQ((std::vector<u8>{0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}), eight);
    a.set_endianness(endianness_t::big);
    a.entry_write(1, 0x11223344);
    EXPECT_EQ((std::vector<u8>{0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44}), eight);

    std::vector<u8> q(16);
    for (int i = 0; i != 16; i++)
        q[i] = u8(i);
    // Sixteen bytes that hold their own index, so the value read names the byte that was used. In
    // little-endian order element 2 is byte 2; in big-endian order the lane is flipped within the
    // 8-byte word.
    a.set(q.data(), 16, 64, endianness_t::little, 1);
    EXPECT_EQ(2u, a.entry_read(2));
    a.set_endianness(endianness_t::big);
    EXPECT_EQ(5u, a.entry_read(2)) << "byte 2 ^ 7";

    // Element 0 of the big-endian 64-bit memory is byte 0 ^ 7 = 7. Of 0x1ff only the low eight
    // bits are kept.
    a.entry_write(0, 0x1ff);
    EXPECT_EQ(0xffu, q[7]) << "only the element's bits are stored";
    EXPECT_GT(0x100u, a.entry_read(0));
}

TEST(MemoryArray, EqualWidthsIgnoreTheByteOrder)
{
    std::vector<u32> words = {0x11223344, 0x55667788};
    memory_array a;
    // An element as wide as the memory word is one host word. There are no lanes to reorder, so
    // changing the byte order must not change the value.
    a.set(words.data(), 8, 32, endianness_t::little, 4);
    u32 const le = a.entry_read(1);
    a.set_endianness(endianness_t::big);
    EXPECT_EQ(le, a.entry_read(1));
    EXPECT_EQ(0x55667788u, le);
}

TEST(MemoryArray, ARefusedSetStoresNothing)
{
    std::vector<u16> words = {0x1234, 0x5678};
    memory_array a;
    // A valid state to fall back on. It differs from the refused sets in base, size, byte order
    // and, in each row, in width or element size, so a partly applied set would show up below.
    a.set(words.data(), 4, 16, endianness_t::big, 2);
    std::vector<u8> other(16);
    struct row
    {
        void *base;
        int membits;
        int bpe;
    };
    // One row each for an element size of 8, a memory width of 24 and an element size of 3. The
    // base and length are sound in all three, so the combination is what gets refused.
    for (row const &r : {row{other.data(), 16, 8}, row{other.data(), 24, 2}, row{other.data(), 64, 3}})
    {
        try
        {
            a.set(r.base, 16, r.membits, endianness_t::little, r.bpe);
            ADD_FAILURE() << "accepted " << r.membits << "/" << r.bpe;
        }
        catch (emu_fatalerror const &err)
        {
            EXPECT_STREQ("Illegal memory bits/bus width combo in memory_array", err.what());
        }
    }
    // The single-field setter validates too. The old width of 16 has to survive, or the fields
    // would no longer match the accessors in use.
    EXPECT_THROW(a.set_membits(12), emu_fatalerror);
    EXPECT_EQ(words.data(), a.base());
    EXPECT_EQ(4u, a.bytes());
    EXPECT_EQ(16, a.membits());
    EXPECT_EQ(endianness_t::big, a.endianness());
    EXPECT_EQ(2, a.bytes_per_entry());
    EXPECT_EQ(0x5678u, a.entry_read(1)) << "fields and accessors still agree";

    memory_array copy;
    // Takes over the block and its layout from the other array, so element 0 reads the same
    // 0x1234.
    copy.set(a);
    EXPECT_EQ(0x1234u, copy.entry_read(0));
}

TEST(MemoryArray, IndexesOutsideTheBlockReadZeroAndWriteNothing)
{
    // The last two bytes lie outside the eight given to set and act as a guard: a write to element
    // 2 would start at byte 8 and change 0xaa.
    std::vector<u8> block = {1, 2, 3, 4, 5, 6, 7, 8, 0xaa, 0xbb};
    memory_array a;
    EXPECT_EQ(0u, a.entry_read(0)) << "an array never set has no elements";
    a.entry_write(0, 1);
    a.set(block.data(), 8, 16, endianness_t::little, 4);
    EXPECT_EQ(0x08070605u, a.entry_read(1));
    EXPECT_EQ(0u, a.entry_read(2));
    EXPECT_EQ(0u, a.entry_read(-1));
    // 0x7fffffff * 4 does not fit in an int and would wrap to -4. The range check must not rely on
    // such a product.
    EXPECT_EQ(0u, a.entry_read(0x7fffffff));
    a.entry_write(2, 0x12345678);
    a.entry_write(-1, 0x12345678);
    EXPECT_EQ(0xaau, block[8]);
    EXPECT_EQ(0xbbu, block[9]);

    // Six bytes of a 32-bit big-endian memory: the partial second word holds no element, since
    // its bytes would be found at 7 and 6.
    a.set(block.data(), 6, 32, endianness_t::big, 1);
    // Byte lanes are index ^ 3: element 0 is block[3] = 4 and element 3 is block[0] = 1. Elements
    // 4 and 5 fall in the incomplete word, so they read zero, and the write to 5 must leave
    // block[6] at 7.
    EXPECT_EQ(4u, a.entry_read(0));
    EXPECT_EQ(1u, a.entry_read(3));
    EXPECT_EQ(0u, a.entry_read(4));
    EXPECT_EQ(0u, a.entry_read(5));
    a.entry_write(5, 0x99);
    EXPECT_EQ(7u, block[6]);
}

// entry_read and entry_write serve most rows in line: every row must still agree with its own
// accessor pair, element by element, in both directions.
TEST(MemoryArray, ElementAccessAgreesWithTheRowsAccessors)
{
    // One configuration with the member functions that serve it directly. Where element and memory
    // width are equal, a single row is enough because the byte order has no effect.
    struct row
    {
        int bpe, membits;
        endianness_t endian;
        u32 (memory_array::*read)(int) const;
        void (memory_array::*write)(int, u32);
    };
    constexpr endianness_t L = endianness_t::little, B = endianness_t::big;
    using m = memory_array;
    row const rows[] = {
        {1, 8, L, &m::read8_from_8, &m::write8_to_8},          {1, 16, L, &m::read8_from_16le, &m::write8_to_16le},
        {1, 16, B, &m::read8_from_16be, &m::write8_to_16be},   {1, 32, L, &m::read8_from_32le, &m::write8_to_32le},
        {1, 32, B, &m::read8_from_32be, &m::write8_to_32be},   {1, 64, L, &m::read8_from_64le, &m::write8_to_64le},
        {1, 64, B, &m::read8_from_64be, &m::write8_to_64be},   {2, 8, L, &m::read16_from_8le, &m::write16_to_8le},
        {2, 8, B, &m::read16_from_8be, &m::write16_to_8be},    {2, 16, B, &m::read16_from_16, &m::write16_to_16},
        {2, 32, L, &m::read16_from_32le, &m::write16_to_32le}, {2, 32, B, &m::read16_from_32be, &m::write16_to_32be},
        {2, 64, L, &m::read16_from_64le, &m::write16_to_64le}, {2, 64, B, &m::read16_from_64be, &m::write16_to_64be},
        {4, 8, L, &m::read32_from_8le, &m::write32_to_8le},    {4, 8, B, &m::read32_from_8be, &m::write32_to_8be},
        {4, 16, L, &m::read32_from_16le, &m::write32_to_16le}, {4, 16, B, &m::read32_from_16be, &m::write32_to_16be},
        {4, 32, L, &m::read32_from_32, &m::write32_to_32},     {4, 64, L, &m::read32_from_64le, &m::write32_to_64le},
        {4, 64, B, &m::read32_from_64be, &m::write32_to_64be},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(testing::Message() << r.bpe << " bytes from " << r.membits << (r.endian == B ? " be" : " le"));
        // Vectors of u64 give the block the alignment that the widest accessors need. A plain byte
        // vector would not promise it.
        std::vector<u64> block(4);
        u8 *const bytes = reinterpret_cast<u8 *>(block.data());
        // The factor 29 is odd, so all 32 bytes differ and a wrong lane cannot give the right
        // value by chance.
        for (int i = 0; i != 32; i++)
            bytes[i] = u8(i * 29 + 3);
        memory_array a;
        a.set(block.data(), 32, r.membits, r.endian, r.bpe);
        int const count = 32 / r.bpe;
        for (int i = 0; i != count; i++)
            ASSERT_EQ((a.*r.read)(i), a.entry_read(i)) << "element " << i;

        // Both write paths start from the same bytes, so the two final blocks can be compared
        // whole. That also catches a write that touches a neighbour of its element.
        std::vector<u64> const before = block;
        // The upper bits are set in each value, so narrow elements also test the cut. The low byte
        // carries the index, which makes a swap of two elements visible.
        for (int i = 0; i != count; i++)
            a.entry_write(i, 0xa5c30f00u + u32(i));
        std::vector<u64> const inline_written = block;
        // The sizes are equal, so the assignment copies into the existing buffer and the array's
        // pointer stays good. Swapping or moving the vectors would leave the array on the other
        // block.
        block = before;
        for (int i = 0; i != count; i++)
            (a.*r.write)(i, 0xa5c30f00u + u32(i));
        EXPECT_EQ(block, inline_written);
    }
}

// Every row of the table against a real machine of that byte order: the oracle program prints
// what its memcpy loads give at every offset of 64 known bytes, on s390x under qemu for big
// endian and on the host for little endian. Element i must be the load at offset i times its size.
class MemoryArrayMachine : public testing::Test
{
protected:
    // These bytes must match the ones the oracle program loads from. The factor 37 is odd, so all
    // 64 values differ.
    static unsigned char known(int i) { return (unsigned char)(i * 37 + 11); }

    // Reads lines of the form "load bits offset value", the value in hex, into a map keyed by bits
    // and offset. For any other first word the rest of the line is dropped.
    std::map<std::pair<int, int>, u64> loads(std::string const &text)
    {
        std::map<std::pair<int, int>, u64> result;
        std::istringstream in(text);
        std::string kind;
        while (in >> kind)
        {
            if (kind == "load")
            {
                int bits, offset;
                std::string value;
                in >> bits >> offset >> value;
                result[{bits, offset}] = std::stoull(value, nullptr, 16);
            }
            else
                std::getline(in, kind);
        }
        return result;
    }

    // Returns void because a failed ASSERT leaves the function with a bare return. Rows for all
    // memory widths and element sizes share the one set of loads.
    void check_rows(std::map<std::pair<int, int>, u64> const &machine, bool big)
    {
        // A load of n bytes fits at 64 - n + 1 offsets: 63 for 16 bits, 61 for 32 and 57 for 64.
        // Eight-bit loads are not in the map, so the raw bytes stand in for them below.
        ASSERT_EQ(size_t(63 + 61 + 57), machine.size());
        std::vector<u8> emulated(64);
        for (int i = 0; i != 64; i++)
            emulated[i] = known(i);
        for (int membits : {8, 16, 32, 64})
        {
            // The memory's words as the machine loads them, stored in host order.
            std::vector<u64> storage(8);
            u8 *const block = reinterpret_cast<u8 *>(storage.data());
            int const n = membits / 8;
            for (int w = 0; w != 64 / n; w++)
            {
                // Copying the first n bytes of the u64 takes its low part, which relies on a
                // little-endian host. For 16 bits big-endian, the word at offset 0 is 0x0b30 and
                // is stored as 0x30, 0x0b.
                u64 const word = membits == 8 ? emulated[w] : machine.at({membits, w * n});
                std::memcpy(block + w * n, &word, size_t(n));
            }
            for (int bpe : {1, 2, 4})
            {
                SCOPED_TRACE(testing::Message() << bpe * 8 << "-bit elements on " << membits << "-bit memory");
                memory_array a;
                a.set(block, 64, membits, big ? endianness_t::big : endianness_t::little, bpe);
                for (int i = 0; i != 64 / bpe; i++)
                {
                    u64 const expected = bpe == 1 ? emulated[i] : machine.at({bpe * 8, i * bpe});
                    ASSERT_EQ(expected, a.entry_read(i)) << "element " << i;
                }
                // A write of the machine's value puts the same bytes back.
                std::vector<u64> before = storage;
                // The same XOR twice gives the old value back, so the first pass really changes
                // the elements and the second must restore them. The next element size then starts
                // from an unchanged block.
                for (int i = 0; i != 64 / bpe; i++)
                    a.entry_write(i, u32(a.entry_read(i) ^ 0x5a5a5a5a));
                for (int i = 0; i != 64 / bpe; i++)
                    a.entry_write(i, u32(a.entry_read(i) ^ 0x5a5a5a5a));
                EXPECT_EQ(before, storage);
            }
        }
    }

    zelk::test::temp_folder m_tmp;
};

std::string oracle_source()
{
    return std::string(ZELK_SOURCE_DIR) + "/tests/emu/memory/byteorder_oracle.c";
}

TEST_F(MemoryArrayMachine, BigEndianRowsMatchABigEndianMachine)
{
    ZELK_REQUIRE_TOOL("s390x-linux-gnu-gcc");
    ZELK_REQUIRE_TOOL("qemu-s390x");
    std::string const program = m_tmp / "ma_be";
    // Linked statically so that qemu's user mode can run it without the target's shared libraries.
    command_result const built =
        run_command("s390x-linux-gnu-gcc -static -O2 " + shell_quote(oracle_source()) + " -o " + shell_quote(program));
    ASSERT_EQ(0, built.status);
    command_result const run = run_command("qemu-s390x " + shell_quote(program));
    ASSERT_EQ(0, run.status);
    auto const machine = loads(run.out);
    // The first two bytes are 0x0b and 0x30, so a big-endian load gives 0x0b30 and a little-endian
    // one 0x300b. This proves the oracle's byte order before its output is used as the reference.
    ASSERT_EQ((u64(known(0)) << 8) | known(1), machine.at({16, 0})) << "the machine is big-endian";
    check_rows(machine, true);
}

TEST_F(MemoryArrayMachine, LittleEndianRowsMatchTheHost)
{
    ZELK_REQUIRE_TOOL("gcc");
    std::string const program = m_tmp / "ma_le";
    command_result const built = run_command("gcc -O2 " + shell_quote(oracle_source()) + " -o " + shell_quote(program));
    ASSERT_EQ(0, built.status);
    // The program runs natively here, so its loads carry the host's own byte order and serve as
    // the reference for the little-endian rows.
    command_result const run = run_command(shell_quote(program));
    ASSERT_EQ(0, run.status);
    check_rows(loads(run.out), false);
}

} // namespace
