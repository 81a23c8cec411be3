// Leaf handlers over one I/O port of the input system. The port ignores the address.
#ifndef ZELK_EMU_MEMORY_EMUMEM_HEP_H
#define ZELK_EMU_MEMORY_EMUMEM_HEP_H

#include "emumem_handler.h"

// Let an address range read from and write to an input port. Each handler keeps a pointer to its
// port and the flags given at construction; flag lookups are answered from those flags in line,
// while the accesses themselves are defined out of line.
class ioport_port;

template <int Width, int AddrShift> class handler_entry_read_ioport : public handler_entry_read<Width, AddrShift>
{
public:
    using uX = typename handler_entry_read<Width, AddrShift>::uX;

    handler_entry_read_ioport(address_space *space, u16 flags, ioport_port *port) noexcept
        : handler_entry_read<Width, AddrShift>(space, flags), m_port(port)
    {
    }

    // The 32-bit port value, cut to narrower buses, zero-extended on a 64-bit one.
    uX read(offs_t offset, uX mem_mask) const override;
    std::pair<uX, u16> read_flags(offs_t offset, uX mem_mask) const override;
    // The flags are the same for the whole range, so offset and mask play no part and the port is
    // not touched.
    u16 lookup_flags(offs_t, uX) const override { return u16(this->m_flags); }
    std::string name() const override;

    ioport_port *port() const noexcept { return m_port; }

private:
    // A plain pointer, neither counted nor deleted here, so the port has to outlive the handler.
    ioport_port *m_port;
};

template <int Width, int AddrShift> class handler_entry_write_ioport : public handler_entry_write<Width, AddrShift>
{
public:
    using uX = typename handler_entry_write<Width, AddrShift>::uX;

    handler_entry_write_ioport(address_space *space, u16 flags, ioport_port *port) noexcept
        : handler_entry_write<Width, AddrShift>(space, flags), m_port(port)
    {
    }

    // Data and mask cut to the port's 32 bits.
    void write(offs_t offset, uX data, uX mem_mask) const override;
    u16 write_flags(offs_t offset, uX data, uX mem_mask) const override;
    u16 lookup_flags(offs_t, uX) const override { return u16(this->m_flags); }
    std::string name() const override;

    ioport_port *port() const noexcept { return m_port; }

private:
    ioport_port *m_port;
};

// Keeps sources that include this header from instantiating the classes themselves; one source
// file has to instantiate each listed shape.
#define ZELK_HEP_EXTERN(w, s)                                                                                          \
    extern template class handler_entry_read_ioport<w, s>;                                                             \
    extern template class handler_entry_write_ioport<w, s>;
ZELK_MEMORY_BUS_SHAPES(ZELK_HEP_EXTERN)
#undef ZELK_HEP_EXTERN

#endif
