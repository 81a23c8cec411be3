// The accessor table of memory_array. Blocks keep their words in host order, and the table is
// stated for a little-endian host.
#include "emumem_marray.h"

#include "emu/emucore.h"
#include "emumem.h"

#include <algorithm>
#include <bit>

// Lets a block of memory be read and written as an array of 1, 2 or 4 byte elements, whatever its
// word width and byte order. Every setter ends in store, which asks select for a matching reader
// and writer and records them with the block's description. Elements narrower than a memory word
// are found by flipping low index bits for big-endian memory; wider ones are assembled from
// several words. The accessors do not test the index, so it must lie from 0 to m_entry_count - 1.
static_assert(std::endian::native == std::endian::little, "memory_array's accessor table assumes a little-endian host");

// The key is bpe * 100 + membits, so 2-byte elements in 32-bit memory are case 232; keys stay
// distinct while membits is below 100. Where an element fits in one word, the last two values are
// its size and the number XORed into the index, which for big-endian memory is elements per word
// less one: 64-bit words hold four 2-byte elements, hence 3.
memory_array::accessors memory_array::select(int bpe, int membits, endianness_t endianness)
{
    bool const be = endianness == endianness_t::big;
    switch (bpe * 100 + membits)
    {
    case 108:
        return {&memory_array::read8_from_8, &memory_array::write8_to_8, 1, 0};
    case 116:
        return be ? accessors{&memory_array::read8_from_16be, &memory_array::write8_to_16be, 1, 1}
                  : accessors{&memory_array::read8_from_16le, &memory_array::write8_to_16le, 1, 0};
    case 132:
        return be ? accessors{&memory_array::read8_from_32be, &memory_array::write8_to_32be, 1, 3}
                  : accessors{&memory_array::read8_from_32le, &memory_array::write8_to_32le, 1, 0};
    case 164:
        return be ? accessors{&memory_array::read8_from_64be, &memory_array::write8_to_64be, 1, 7}
                  : accessors{&memory_array::read8_from_64le, &memory_array::write8_to_64le, 1, 0};
    // An element spanning several words has no single host location to index, so this row and the
    // like ones below name only the two functions and leave the other members at their defaults.
    case 208:
        return be ? accessors{&memory_array::read16_from_8be, &memory_array::write16_to_8be}
                  : accessors{&memory_array::read16_from_8le, &memory_array::write16_to_8le};
    case 216:
        return {&memory_array::read16_from_16, &memory_array::write16_to_16, 2, 0};
    case 232:
        return be ? accessors{&memory_array::read16_from_32be, &memory_array::write16_to_32be, 2, 1}
                  : accessors{&memory_array::read16_from_32le, &memory_array::write16_to_32le, 2, 0};
    case 264:
        return be ? accessors{&memory_array::read16_from_64be, &memory_array::write16_to_64be, 2, 3}
                  : accessors{&memory_array::read16_from_64le, &memory_array::write16_to_64le, 2, 0};
    case 408:
        return be ? accessors{&memory_array::read32_from_8be, &memory_array::write32_to_8be}
                  : accessors{&memory_array::read32_from_8le, &memory_array::write32_to_8le};
    case 416:
        return be ? accessors{&memory_array::read32_from_16be, &memory_array::write32_to_16be}
                  : accessors{&memory_array::read32_from_16le, &memory_array::write32_to_16le};
    case 432:
        return {&memory_array::read32_from_32, &memory_array::write32_to_32, 4, 0};
    case 464:
        return be ? accessors{&memory_array::read32_from_64be, &memory_array::write32_to_64be, 4, 1}
                  : accessors{&memory_array::read32_from_64le, &memory_array::write32_to_64le, 4, 0};
    default:
        throw emu_fatalerror("Illegal memory bits/bus width combo in memory_array");
    }
}

void memory_array::store(void *base, u32 bytes, int membits, endianness_t endianness, int bpe)
{
    // The pair is chosen first, so a refusal stores nothing and fields and accessors agree.
    accessors const pair = select(bpe, membits, endianness);
    // Only the pointer is kept, so the block must outlive its use through this array.
    m_block = base;
    m_block_bytes = bytes;
    m_mem_bits = membits;
    m_mem_endian = endianness;
    m_entry_bytes = bpe;
    // Only whole memory words hold elements: in a partial last word the swizzled index of a
    // narrower element would reach past the block.
    u32 const unit = u32(std::max(bpe, membits / 8));
    // Ten bytes of 32-bit memory with 1-byte elements give 10 / 4 * 4 = 8 elements. Big-endian
    // index 8 would become 8 ^ 3 = 11, beyond the ten bytes.
    m_entry_count = bytes / unit * (unit / u32(bpe));
    m_reader = pair.read;
    m_writer = pair.write;
    m_direct_bytes = pair.direct_bytes;
    m_swizzle = pair.swizzle;
}

void memory_array::set(void *base, u32 bytes, int membits, endianness_t endianness, int bpe)
{
    store(base, bytes, membits, endianness, bpe);
}

void memory_array::set(memory_share const &share, int bpe)
{
    // The share supplies its own width and byte order; its size is narrowed to u32.
    store(share.ptr(), u32(share.bytes()), share.bitwidth(), share.endianness(), bpe);
}

void memory_array::set(memory_array const &array)
{
    // Both arrays then refer to the same block, so a write through one is seen through the other.
    store(array.m_block, array.m_block_bytes, array.m_mem_bits, array.m_mem_endian, array.m_entry_bytes);
}

void memory_array::set_membits(int membits)
{
    // Starts again from the stored byte count, not the rounded element count, so bytes left out at
    // a wider width can come back at a narrower one. If the combination is refused, the old setup
    // stays in force.
    store(m_block, m_block_bytes, membits, m_mem_endian, m_entry_bytes);
}

void memory_array::set_endianness(endianness_t endianness)
{
    // Moves no data: the same bytes are merely read in the other order. Where element and word
    // have equal size, the result does not change.
    store(m_block, m_block_bytes, m_mem_bits, endianness, m_entry_bytes);
}

u32 memory_array::read8_from_8(int index) const
{
    return b()[index];
}
void memory_array::write8_to_8(int index, u32 data)
{
    // The cast keeps the low byte only: 0x123 is stored as 0x23. The narrower writers below cut
    // the value in the same way.
    b()[index] = u8(data);
}
u32 memory_array::read8_from_16le(int index) const
{
    return b()[index];
}
void memory_array::write8_to_16le(int index, u32 data)
{
    b()[index] = u8(data);
}
u32 memory_array::read8_from_16be(int index) const
{
    // A little-endian host stores a word's high byte second, so index 0, the first byte in
    // big-endian order, is at offset 1.
    return b()[index ^ 1];
}
void memory_array::write8_to_16be(int index, u32 data)
{
    b()[index ^ 1] = u8(data);
}
u32 memory_array::read8_from_32le(int index) const
{
    return b()[index];
}
void memory_array::write8_to_32le(int index, u32 data)
{
    b()[index] = u8(data);
}
u32 memory_array::read8_from_32be(int index) const
{
    return b()[index ^ 3];
}
void memory_array::write8_to_32be(int index, u32 data)
{
    b()[index ^ 3] = u8(data);
}
u32 memory_array::read8_from_64le(int index) const
{
    return b()[index];
}
void memory_array::write8_to_64le(int index, u32 data)
{
    b()[index] = u8(data);
}
u32 memory_array::read8_from_64be(int index) const
{
    // Reverses the bytes within each group of eight: index 0 goes to 7 and index 8 to 15.
    return b()[index ^ 7];
}
void memory_array::write8_to_64be(int index, u32 data)
{
    b()[index ^ 7] = u8(data);
}

u32 memory_array::read16_from_8le(int index) const
{
    int const i = index * 2;
    return b()[i] | (u32(b()[i + 1]) << 8);
}
void memory_array::write16_to_8le(int index, u32 data)
{
    int const i = index * 2;
    b()[i] = u8(data);
    b()[i + 1] = u8(data >> 8);
}
u32 memory_array::read16_from_8be(int index) const
{
    int const i = index * 2;
    return (u32(b()[i]) << 8) | b()[i + 1];
}
void memory_array::write16_to_8be(int index, u32 data)
{
    int const i = index * 2;
    b()[i] = u8(data >> 8);
    b()[i + 1] = u8(data);
}
u32 memory_array::read16_from_16(int index) const
{
    return h()[index];
}
void memory_array::write16_to_16(int index, u32 data)
{
    h()[index] = u16(data);
}
u32 memory_array::read16_from_32le(int index) const
{
    return h()[index];
}
void memory_array::write16_to_32le(int index, u32 data)
{
    h()[index] = u16(data);
}
u32 memory_array::read16_from_32be(int index) const
{
    // For the word 0x11223344 the host has 0x3344 first, so index 0 must take the second half,
    // 0x1122.
    return h()[index ^ 1];
}
void memory_array::write16_to_32be(int index, u32 data)
{
    h()[index ^ 1] = u16(data);
}
u32 memory_array::read16_from_64le(int index) const
{
    return h()[index];
}
void memory_array::write16_to_64le(int index, u32 data)
{
    h()[index] = u16(data);
}
u32 memory_array::read16_from_64be(int index) const
{
    return h()[index ^ 3];
}
void memory_array::write16_to_64be(int index, u32 data)
{
    h()[index ^ 3] = u16(data);
}

u32 memory_array::read32_from_8le(int index) const
{
    int const i = index * 4;
    // Widening to u32 before the shift matters for the top byte: as an int, 0x80 << 24 would run
    // into the sign bit. Bytes 78 56 34 12 give 0x12345678.
    return b()[i] | (u32(b()[i + 1]) << 8) | (u32(b()[i + 2]) << 16) | (u32(b()[i + 3]) << 24);
}
void memory_array::write32_to_8le(int index, u32 data)
{
    int const i = index * 4;
    b()[i] = u8(data);
    b()[i + 1] = u8(data >> 8);
    b()[i + 2] = u8(data >> 16);
    b()[i + 3] = u8(data >> 24);
}
u32 memory_array::read32_from_8be(int index) const
{
    int const i = index * 4;
    return (u32(b()[i]) << 24) | (u32(b()[i + 1]) << 16) | (u32(b()[i + 2]) << 8) | b()[i + 3];
}
void memory_array::write32_to_8be(int index, u32 data)
{
    int const i = index * 4;
    b()[i] = u8(data >> 24);
    b()[i + 1] = u8(data >> 16);
    b()[i + 2] = u8(data >> 8);
    b()[i + 3] = u8(data);
}
u32 memory_array::read32_from_16le(int index) const
{
    int const i = index * 2;
    return h()[i] | (u32(h()[i + 1]) << 16);
}
void memory_array::write32_to_16le(int index, u32 data)
{
    int const i = index * 2;
    h()[i] = u16(data);
    h()[i + 1] = u16(data >> 16);
}
u32 memory_array::read32_from_16be(int index) const
{
    int const i = index * 2;
    // Only the order of the two halves changes, as each half is already in host order: 0x1234
    // followed by 0x5678 gives 0x12345678.
    return (u32(h()[i]) << 16) | h()[i + 1];
}
void memory_array::write32_to_16be(int index, u32 data)
{
    int const i = index * 2;
    h()[i] = u16(data >> 16);
    h()[i + 1] = u16(data);
}
u32 memory_array::read32_from_32(int index) const
{
    return w()[index];
}
void memory_array::write32_to_32(int index, u32 data)
{
    w()[index] = data;
}
u32 memory_array::read32_from_64le(int index) const
{
    return w()[index];
}
void memory_array::write32_to_64le(int index, u32 data)
{
    w()[index] = data;
}
u32 memory_array::read32_from_64be(int index) const
{
    // Index 0 takes the upper half of the 64-bit word, which the host stores second.
    return w()[index ^ 1];
}
void memory_array::write32_to_64be(int index, u32 data)
{
    w()[index ^ 1] = data;
}
