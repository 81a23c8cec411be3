// The bases of the leaf handlers that serve a range of addresses: they keep where the range
// starts and which address bits within it count, set by the installer before placement.
#ifndef ZELK_EMU_MEMORY_EMUMEM_HEA_H
#define ZELK_EMU_MEMORY_EMUMEM_HEA_H

#include "emumem_handler.h"

template <int Width, int AddrShift> class handler_entry_read_address : public handler_entry_read<Width, AddrShift>
{
public:
    using uX = typename handler_entry_read<Width, AddrShift>::uX;

    handler_entry_read_address(address_space *space, u32 flags) noexcept
        : handler_entry_read<Width, AddrShift>(space, flags)
    {
    }

    void set_address_info(offs_t base, offs_t mask) noexcept
    {
        m_address_base = base;
        m_address_mask = mask;
    }
    offs_t address_base() const noexcept { return m_address_base; }
    offs_t address_mask() const noexcept { return m_address_mask; }

protected:
    // The bus word (or callback offset) of an access; the subtraction wraps.
    offs_t offset_of(offs_t address) const noexcept
    {
        return ((address - m_address_base) & m_address_mask) >> (Width + AddrShift);
    }

    offs_t m_address_base = 0;
    offs_t m_address_mask = 0;
};

template <int Width, int AddrShift> class handler_entry_write_address : public handler_entry_write<Width, AddrShift>
{
public:
    using uX = typename handler_entry_write<Width, AddrShift>::uX;

    handler_entry_write_address(address_space *space, u32 flags) noexcept
        : handler_entry_write<Width, AddrShift>(space, flags)
    {
    }

    void set_address_info(offs_t base, offs_t mask) noexcept
    {
        m_address_base = base;
        m_address_mask = mask;
    }
    offs_t address_base() const noexcept { return m_address_base; }
    offs_t address_mask() const noexcept { return m_address_mask; }

protected:
    offs_t offset_of(offs_t address) const noexcept
    {
        return ((address - m_address_base) & m_address_mask) >> (Width + AddrShift);
    }

    offs_t m_address_base = 0;
    offs_t m_address_mask = 0;
};

#endif
