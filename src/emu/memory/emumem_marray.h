// Typed elements over a block of emulated memory whose words sit in host order: the element
// size, memory width and byte order pick one accessor pair once. An element that is one host
// load of its own size (every row but the ones that build it from narrower words) is read and
// written in line, through the same index swizzle its accessor applies; the others take one
// indirect call.
#ifndef ZELK_EMU_MEMORY_EMUMEM_MARRAY_H
#define ZELK_EMU_MEMORY_EMUMEM_MARRAY_H

#include "lib/util/coretypes.h"
#include "lib/util/endianness.h"

class memory_share;

class memory_array
{
public:
    memory_array() noexcept = default;

    // Each set validates the combination before storing anything: a refused set leaves the array
    // as it was.
    void set(void *base, u32 bytes, int membits, endianness_t endianness, int bpe);
    void set(memory_share const &share, int bpe);
    void set(memory_array const &array);
    void set_membits(int membits);
    void set_endianness(endianness_t endianness);

    void *base() const noexcept { return m_block; }
    u32 bytes() const noexcept { return m_block_bytes; }
    int membits() const noexcept { return m_mem_bits; }
    endianness_t endianness() const noexcept { return m_mem_endian; }
    int bytes_per_entry() const noexcept { return m_entry_bytes; }

    // The index usually comes from the guest: one outside the block reads 0 and writes nothing,
    // and so does every index before the first set.
    u32 entry_read(int index) const
    {
        if (!in_block(index))
            return 0;
        int const i = index ^ m_swizzle;
        switch (m_direct_bytes)
        {
        case 1:
            return b()[i];
        case 2:
            return h()[i];
        case 4:
            return w()[i];
        default:
            return (this->*m_reader)(index);
        }
    }
    void entry_write(int index, u32 data)
    {
        if (!in_block(index))
            return;
        int const i = index ^ m_swizzle;
        switch (m_direct_bytes)
        {
        case 1:
            b()[i] = u8(data);
            break;
        case 2:
            h()[i] = u16(data);
            break;
        case 4:
            w()[i] = data;
            break;
        default:
            (this->*m_writer)(index, data);
            break;
        }
    }

    // The accessors, one element each; no bounds check of their own.
    u32 read8_from_8(int index) const;
    void write8_to_8(int index, u32 data);
    u32 read8_from_16le(int index) const;
    void write8_to_16le(int index, u32 data);
    u32 read8_from_16be(int index) const;
    void write8_to_16be(int index, u32 data);
    u32 read8_from_32le(int index) const;
    void write8_to_32le(int index, u32 data);
    u32 read8_from_32be(int index) const;
    void write8_to_32be(int index, u32 data);
    u32 read8_from_64le(int index) const;
    void write8_to_64le(int index, u32 data);
    u32 read8_from_64be(int index) const;
    void write8_to_64be(int index, u32 data);

    u32 read16_from_8le(int index) const;
    void write16_to_8le(int index, u32 data);
    u32 read16_from_8be(int index) const;
    void write16_to_8be(int index, u32 data);
    u32 read16_from_16(int index) const;
    void write16_to_16(int index, u32 data);
    u32 read16_from_32le(int index) const;
    void write16_to_32le(int index, u32 data);
    u32 read16_from_32be(int index) const;
    void write16_to_32be(int index, u32 data);
    u32 read16_from_64le(int index) const;
    void write16_to_64le(int index, u32 data);
    u32 read16_from_64be(int index) const;
    void write16_to_64be(int index, u32 data);

    u32 read32_from_8le(int index) const;
    void write32_to_8le(int index, u32 data);
    u32 read32_from_8be(int index) const;
    void write32_to_8be(int index, u32 data);
    u32 read32_from_16le(int index) const;
    void write32_to_16le(int index, u32 data);
    u32 read32_from_16be(int index) const;
    void write32_to_16be(int index, u32 data);
    u32 read32_from_32(int index) const;
    void write32_to_32(int index, u32 data);
    u32 read32_from_64le(int index) const;
    void write32_to_64le(int index, u32 data);
    u32 read32_from_64be(int index) const;
    void write32_to_64be(int index, u32 data);

private:
    using reader = u32 (memory_array::*)(int) const;
    using writer = void (memory_array::*)(int, u32);
    struct accessors
    {
        reader read;
        writer write;
        // Set when the accessor is one load or store of the element's own size at index ^ swizzle.
        int direct_bytes = 0;
        int swizzle = 0;
    };

    // Throws for a combination outside the table.
    static accessors select(int bpe, int membits, endianness_t endianness);
    void store(void *base, u32 bytes, int membits, endianness_t endianness, int bpe);

    bool in_block(int index) const noexcept { return u32(index) < m_entry_count; }

    u8 *b() const noexcept { return static_cast<u8 *>(m_block); }
    u16 *h() const noexcept { return static_cast<u16 *>(m_block); }
    u32 *w() const noexcept { return static_cast<u32 *>(m_block); }

    void *m_block = nullptr;
    u32 m_block_bytes = 0;
    int m_mem_bits = 0;
    endianness_t m_mem_endian = endianness_t::little;
    int m_entry_bytes = 0;
    u32 m_entry_count = 0; // whole elements in the block; 0 until set
    reader m_reader = nullptr;
    writer m_writer = nullptr;
    int m_direct_bytes = 0; // 0: through the accessors
    int m_swizzle = 0;
};

#endif
