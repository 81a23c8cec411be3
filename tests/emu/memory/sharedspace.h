// A space that owns the four shared handlers of one bus shape, so that dispatch nodes and leaf
// handlers can be built over it on their own, below the concrete spaces.
#ifndef ZELK_TESTS_EMU_MEMORY_SHAREDSPACE_H
#define ZELK_TESTS_EMU_MEMORY_SHAREDSPACE_H

#include "emu/memory/emumem_heun.h"
#include "memfixture.h"

#include <array>
#include <memory>

namespace zelk::test
{

// Width is the base-two logarithm of the bus width in bytes, so a Width of 2 is a 32-bit bus. The
// constructor puts one handler of each kind into pointers inherited from the base, the accessors
// only lend them out, and the destructor lets them go.
template <int Width, int AddrShift> class shared_handler_space : public recording_space
{
public:
    shared_handler_space(memory_manager &manager, device_memory_interface &memory, int address_width)
        : recording_space(manager, memory, 0, address_width)
    {
        // Each handler is given a pointer to this space, so none of them may be used once the
        // space is gone.
        m_unmapped_read = new handler_entry_read_unmapped<Width, AddrShift>(this, 0);
        m_unmapped_write = new handler_entry_write_unmapped<Width, AddrShift>(this, 0);
        m_nop_read = new handler_entry_read_nop<Width, AddrShift>(this, 0);
        m_nop_write = new handler_entry_write_nop<Width, AddrShift>(this, 0);
    }

    ~shared_handler_space() override
    {
        // Drops the space's own reference and then clears the inherited pointer, because the base
        // destructor runs after this body and would otherwise find pointers to handlers already
        // let go.
        for (handler_entry **handler : {&m_unmapped_read, &m_unmapped_write, &m_nop_read, &m_nop_write})
        {
            (*handler)->unref();
            *handler = nullptr;
        }
    }

    // Stored as given, with no cut to the bus width.
    void set_unmap(u64 value) noexcept { m_unmap = value; }
    handler_entry_read<Width, AddrShift> *unmap_r() const noexcept { return get_unmap_r<Width, AddrShift>(); }
    handler_entry_write<Width, AddrShift> *unmap_w() const noexcept { return get_unmap_w<Width, AddrShift>(); }
    handler_entry_read<Width, AddrShift> *nop_r() const noexcept { return get_nop_r<Width, AddrShift>(); }
    handler_entry_write<Width, AddrShift> *nop_w() const noexcept { return get_nop_w<Width, AddrShift>(); }
    // What a reference check seeds with besides the trees.
    std::array<handler_entry const *, 4> shared() const
    {
        // These are borrowed: no reference is added, so a caller has none to drop.
        return {m_unmapped_read, m_unmapped_write, m_nop_read, m_nop_write};
    }
};

class shared_space_fixture : public memory_fixture
{
protected:
    template <int Width, int AddrShift>
    std::unique_ptr<shared_handler_space<Width, AddrShift>> make_shared(int addrwidth,
                                                                        endianness_t endian = endianness_t::little)
    {
        // The device has a single program configuration, so each call overwrites the shape set by
        // the one before, and it must be written before the space is constructed over it.
        m_dev.m_program_config.m_data_width = u8(8 << Width);
        m_dev.m_program_config.m_addr_shift = s8(AddrShift);
        m_dev.m_program_config.m_endianness = endian;
        m_dev.m_program_config.m_addr_width = u8(addrwidth);
        m_dev.m_program_config.m_logaddr_width = u8(addrwidth);
        return std::make_unique<shared_handler_space<Width, AddrShift>>(manager(), m_dev, addrwidth);
    }
};

} // namespace zelk::test

#endif
