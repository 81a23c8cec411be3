// Leaf handlers over host memory: a fixed block (RAM, ROM, shares, regions) and the current
// entry of a switchable bank.
#ifndef ZELK_EMU_MEMORY_EMUMEM_HEM_H
#define ZELK_EMU_MEMORY_EMUMEM_HEM_H

#include "emumem_hea.h"

#include <bit>

class memory_bank;

// Blocks hold bus words in host order; the byte lanes of both bus orders rely on it.
static_assert(std::endian::native == std::endian::little, "memory blocks assume a little-endian host");

namespace emu::detail
{

// The word of `start` in a block whose handler maps addresses as ((a - address_base) &
// address_mask) >> (Width + AddrShift), when every address of [start, end] maps onto the block
// in order, so that word (a - start) >> that shift serves a; null where masking or mirroring
// folds the range (the handler then serves it).
template <int Width, int AddrShift, typename uX>
uX *memory_linear_block(uX *base, offs_t address_base, offs_t address_mask, offs_t start, offs_t end) noexcept
{
    constexpr int WORD_SHIFT = Width + AddrShift > 0 ? Width + AddrShift : 0;
    constexpr offs_t WORD_UNITS = (offs_t(1) << WORD_SHIFT) - 1;
    if (start > end || (start & WORD_UNITS) || ((end + 1) & WORD_UNITS))
        return nullptr;
    offs_t const first = start - address_base;
    offs_t const last = end - address_base;
    if (first > last)
        return nullptr;
    // The bits that change across the range must all be kept by the mask.
    offs_t const changing = first == last ? 0 : ~offs_t(0) >> std::countl_zero(first ^ last);
    if (changing & ~address_mask)
        return nullptr;
    offs_t const offset = first & address_mask;
    if (offset & WORD_UNITS)
        return nullptr;
    return base + (offset >> WORD_SHIFT);
}

} // namespace emu::detail

template <int Width, int AddrShift>
class handler_entry_read_memory : public handler_entry_read_address<Width, AddrShift>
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
    std::pair<uX, u16> read_flags(offs_t offset, uX) const override
    {
        return {m_base[this->offset_of(offset)], u16(this->m_flags)};
    }
    u16 lookup_flags(offs_t, uX) const override { return u16(this->m_flags); }
    void *get_ptr(offs_t offset) const override { return m_base + this->offset_of(offset); }
    std::string name() const override;

    uX *base() const noexcept { return m_base; }
    // The block's word of `start` when [start, end] reads the block in order, else null.
    uX *linear_block(offs_t start, offs_t end) const noexcept
    {
        return emu::detail::memory_linear_block<Width, AddrShift>(m_base, this->m_address_base, this->m_address_mask,
                                                                  start, end);
    }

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
        uX &word = m_base[this->offset_of(offset)];
        word = uX((word & ~mem_mask) | (data & mem_mask));
    }
    u16 write_flags(offs_t offset, uX data, uX mem_mask) const override
    {
        write(offset, data, mem_mask);
        return u16(this->m_flags);
    }
    u16 lookup_flags(offs_t, uX) const override { return u16(this->m_flags); }
    void *get_ptr(offs_t offset) const override { return m_base + this->offset_of(offset); }
    std::string name() const override;

    uX *base() const noexcept { return m_base; }
    uX *linear_block(offs_t start, offs_t end) const noexcept
    {
        return emu::detail::memory_linear_block<Width, AddrShift>(m_base, this->m_address_base, this->m_address_mask,
                                                                  start, end);
    }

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

    handler_entry_read_memory_bank(address_space *space, u16 flags, memory_bank &bank) noexcept
        : handler_entry_read_address<Width, AddrShift>(space, flags), m_bank(bank)
    {
    }

    uX read(offs_t offset, uX mem_mask) const override;
    std::pair<uX, u16> read_flags(offs_t offset, uX mem_mask) const override;
    u16 lookup_flags(offs_t, uX) const override { return u16(this->m_flags); }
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

#define ZELK_HEM_EXTERN(w, s)                                                                                          \
    extern template class handler_entry_read_memory<w, s>;                                                             \
    extern template class handler_entry_write_memory<w, s>;                                                            \
    extern template class handler_entry_read_memory_bank<w, s>;                                                        \
    extern template class handler_entry_write_memory_bank<w, s>;
ZELK_MEMORY_BUS_SHAPES(ZELK_HEM_EXTERN)
#undef ZELK_HEM_EXTERN

#endif
