// The four handlers every space shares for addresses nothing serves: unmapped reads give the
// space's unmap value and writes vanish, logged while the space logs unmapped accesses; the
// no-op pair does the same without logging.
#ifndef ZELK_EMU_MEMORY_EMUMEM_HEUN_H
#define ZELK_EMU_MEMORY_EMUMEM_HEUN_H

#include "emumem_handler.h"

template <int Width, int AddrShift> class handler_entry_read_unmapped : public handler_entry_read<Width, AddrShift>
{
public:
    using uX = typename handler_entry_read<Width, AddrShift>::uX;

    handler_entry_read_unmapped(address_space *space, u16 flags) noexcept
        : handler_entry_read<Width, AddrShift>(space, flags | handler_entry::HANDLER_FLAG_UNMAPPED)
    {
    }

    uX read(offs_t offset, uX mem_mask) const override;
    std::pair<uX, u16> read_flags(offs_t offset, uX mem_mask) const override;
    u16 lookup_flags(offs_t offset, uX mem_mask) const override;
    std::string name() const override;
};

template <int Width, int AddrShift> class handler_entry_write_unmapped : public handler_entry_write<Width, AddrShift>
{
public:
    using uX = typename handler_entry_write<Width, AddrShift>::uX;

    handler_entry_write_unmapped(address_space *space, u16 flags) noexcept
        : handler_entry_write<Width, AddrShift>(space, flags | handler_entry::HANDLER_FLAG_UNMAPPED)
    {
    }

    void write(offs_t offset, uX data, uX mem_mask) const override;
    u16 write_flags(offs_t offset, uX data, uX mem_mask) const override;
    u16 lookup_flags(offs_t offset, uX mem_mask) const override;
    std::string name() const override;
};

template <int Width, int AddrShift> class handler_entry_read_nop : public handler_entry_read<Width, AddrShift>
{
public:
    using uX = typename handler_entry_read<Width, AddrShift>::uX;

    handler_entry_read_nop(address_space *space, u16 flags) noexcept
        : handler_entry_read<Width, AddrShift>(space, flags)
    {
    }

    uX read(offs_t offset, uX mem_mask) const override;
    std::pair<uX, u16> read_flags(offs_t offset, uX mem_mask) const override;
    u16 lookup_flags(offs_t, uX) const override { return u16(this->m_flags); }
    std::string name() const override;
};

template <int Width, int AddrShift> class handler_entry_write_nop : public handler_entry_write<Width, AddrShift>
{
public:
    using uX = typename handler_entry_write<Width, AddrShift>::uX;

    handler_entry_write_nop(address_space *space, u16 flags) noexcept
        : handler_entry_write<Width, AddrShift>(space, flags)
    {
    }

    void write(offs_t, uX, uX) const override {}
    u16 write_flags(offs_t, uX, uX) const override { return u16(this->m_flags); }
    u16 lookup_flags(offs_t, uX) const override { return u16(this->m_flags); }
    std::string name() const override;
};

#define ZELK_HEUN_EXTERN(w, s)                                                                                         \
    extern template class handler_entry_read_unmapped<w, s>;                                                           \
    extern template class handler_entry_write_unmapped<w, s>;                                                          \
    extern template class handler_entry_read_nop<w, s>;                                                                \
    extern template class handler_entry_write_nop<w, s>;
ZELK_MEMORY_BUS_SHAPES(ZELK_HEUN_EXTERN)
#undef ZELK_HEUN_EXTERN

#endif
