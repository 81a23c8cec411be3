// Leaf handlers over host memory: a fixed block (RAM, ROM, shares, regions) and the current
// entry of a switchable bank.
#ifndef ZELK_EMU_EMUMEM_HEM_H
#define ZELK_EMU_EMUMEM_HEM_H

#include "emumem_hea.h"

#include <bit>

// The bank handlers only hold a reference, so a declaration is enough here.
class memory_bank;

// Blocks hold bus words in host order; the byte lanes of both bus orders rely on it.
static_assert(std::endian::native == std::endian::little, "memory blocks assume a little-endian host");

// Reads a fixed block. offset_of turns the bus address into an index of uX words, so the base must
// be aligned for uX.
template <int Width, int AddrShift> class handler_entry_read_memory : public handler_entry_read_address<Width, AddrShift>
{
public:
    using uX = typename handler_entry_read_address<Width, AddrShift>::uX;

    // The block belongs to the memory manager.
    handler_entry_read_memory(address_space *space, u16 flags, void *base) noexcept
        : handler_entry_read_address<Width, AddrShift>(space, flags), m_base(static_cast<uX *>(base))
    {
    }

    // The whole word: the caller picks its lanes.
    uX read(offs_t offset, uX) const override { return m_base[this->offset_of(offset)]; }
    // The flags belong to the handler, so they are the same for each address of the block.
    std::pair<uX, u16> read_flags(offs_t offset, uX) const override
    {
        return {m_base[this->offset_of(offset)], u16(this->m_flags)};
    }
    u16 lookup_flags(offs_t, uX) const override { return u16(this->m_flags); }
    // Gives the address of the whole word that read would return, so finding a byte inside it is
    // left to the caller.
    void *get_ptr(offs_t offset) const override { return m_base + this->offset_of(offset); }
    std::string name() const override;

    uX *base() const noexcept { return m_base; }

private:
    uX *m_base;
};

template <int Width, int AddrShift>
class handler_entry_write_memory : public handler_entry_write_address<Width, AddrShift>
{
public:
    using uX = typename handler_entry_write_address<Width, AddrShift>::uX;

    handler_entry_write_memory(address_space *space, u16 flags, void *base) noexcept
        : handler_entry_write_address<Width, AddrShift>(space, flags), m_base(static_cast<uX *>(base))
    {
    }

    void write(offs_t offset, uX data, uX mem_mask) const override
    {
        // The method is const and still stores, because the handler holds only the pointer and not
        // the block.
        uX &word = m_base[this->offset_of(offset)];
        // Only the lanes in the mask change: word 0x1234, data 0xabcd and mask 0x00ff give 0x12cd.
        // The outer cast drops the high bits that integer promotion adds to the complement.
        word = uX((word & ~mem_mask) | (data & mem_mask));
    }
    u16 write_flags(offs_t offset, uX data, uX mem_mask) const override
    {
        // Goes through write, so both paths merge the lanes the same way.
        write(offset, data, mem_mask);
        return u16(this->m_flags);
    }
    u16 lookup_flags(offs_t, uX) const override { return u16(this->m_flags); }
    void *get_ptr(offs_t offset) const override { return m_base + this->offset_of(offset); }
    std::string name() const override;

    uX *base() const noexcept { return m_base; }

private:
    uX *m_base;
};

// The bank's current base is asked for on every access, so switching needs no reinstall. An
// empty bank reads as the space's unmap value and drops writes.
template <int Width, int AddrShift>
class handler_entry_read_memory_bank : public handler_entry_read_address<Width, AddrShift>
{
public:
    using uX = typename handler_entry_read_address<Width, AddrShift>::uX;

    // The bank is kept by reference and must outlive the handler.
    handler_entry_read_memory_bank(address_space *space, u16 flags, memory_bank &bank) noexcept
        : handler_entry_read_address<Width, AddrShift>(space, flags), m_bank(bank)
    {
    }

    uX read(offs_t offset, uX mem_mask) const override;
    std::pair<uX, u16> read_flags(offs_t offset, uX mem_mask) const override;
    // These flags come from the handler and not from the bank, so switching entries does not
    // change them.
    u16 lookup_flags(offs_t, uX) const override { return u16(this->m_flags); }
    // The pointer belongs to the entry selected at the time of the call, so it must be fetched
    // again after a switch.
    void *get_ptr(offs_t offset) const override;
    std::string name() const override;

    memory_bank &bank() const noexcept { return m_bank; }

private:
    memory_bank &m_bank;
};

template <int Width, int AddrShift>
class handler_entry_write_memory_bank : public handler_entry_write_address<Width, AddrShift>
{
public:
    using uX = typename handler_entry_write_address<Width, AddrShift>::uX;

    handler_entry_write_memory_bank(address_space *space, u16 flags, memory_bank &bank) noexcept
        : handler_entry_write_address<Width, AddrShift>(space, flags), m_bank(bank)
    {
    }

    void write(offs_t offset, uX data, uX mem_mask) const override;
    u16 write_flags(offs_t offset, uX data, uX mem_mask) const override;
    u16 lookup_flags(offs_t, uX) const override { return u16(this->m_flags); }
    void *get_ptr(offs_t offset) const override;
    std::string name() const override;

    memory_bank &bank() const noexcept { return m_bank; }

private:
    memory_bank &m_bank;
};

// The leaves are compiled once per bus shape instead of in each including file. A shape added to
// the list therefore needs a matching explicit instantiation, or its users fail to link.
#define ZELK_HEM_EXTERN(w, s)                                                                                          \
    extern template class handler_entry_read_memory<w, s>;                                                             \
    extern template class handler_entry_write_memory<w, s>;                                                            \
    extern template class handler_entry_read_memory_bank<w, s>;                                                        \
    extern template class handler_entry_write_memory_bank<w, s>;
ZELK_MEMORY_BUS_SHAPES(ZELK_HEM_EXTERN)
#undef ZELK_HEM_EXTERN

#endif
