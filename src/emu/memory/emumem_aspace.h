// The concrete address spaces of one bus shape: what installs handlers in their two dispatch
// trees, and the access paths that carry typed reads and writes into them.
#ifndef ZELK_EMU_MEMORY_EMUMEM_ASPACE_H
#define ZELK_EMU_MEMORY_EMUMEM_ASPACE_H

#include "emumem.h"
#include "emumem_handler.h"
#include "emumem_generic.h"

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

// What a space of one bus shape does at either level and in either byte order: it installs,
// removes and lists handlers in its two dispatch trees, whose roots the concrete space makes.
template <int Width, int AddrShift> class address_space_shape : public address_space
{
public:
    using uX = typename emu::detail::handler_entry_size<Width>::uX;
    using read_type = handler_entry_read<Width, AddrShift>;
    using write_type = handler_entry_write<Width, AddrShift>;

    static constexpr offs_t NATIVE_MASK = read_type::NATIVE_MASK;

    ~address_space_shape() override;

    void validate_reference_counts() const override;
    std::vector<handler_entry::reference_mismatch> check_reference_counts() const override;
    void remove_passthrough(std::unordered_set<handler_entry *> &handlers, offs_t start, offs_t end) override;
    void hold_view_nodes(handler_entry *r, handler_entry *w, bool hold) override;
    std::string get_handler_string(read_or_write readorwrite, offs_t address) const override;
    void dump_maps(std::vector<memory_entry> &read_map, std::vector<memory_entry> &write_map) const override;
    void *get_read_ptr(offs_t address) const override { return m_read_root->get_ptr(address); }
    void *get_write_ptr(offs_t address) const override { return m_write_root->get_ptr(address); }
    std::vector<memory_plain_range> plain_memory_ranges() const override;
    memory_plain_range plain_memory_at(read_or_write side, offs_t address) const override;
    std::pair<void *, void *> get_cache_info() override { return {m_read_root, m_write_root}; }
    std::pair<void const *, void const *> get_specific_info() override { return {m_read_slots, m_write_slots}; }

    ZELK_INSTALLER_OVERRIDES(address_space)

    // Handlers the space counts as references of its own when the counts are checked.
    std::unordered_set<handler_entry *> &held_handlers() noexcept { return m_held_handlers; }

protected:
    address_space_shape(memory_manager &manager, device_memory_interface &memory, int spacenum);

    read_type const *const *m_read_slots = nullptr;
    write_type const *const *m_write_slots = nullptr;
    read_type *m_read_root = nullptr;
    write_type *m_write_root = nullptr;
    std::unordered_set<handler_entry *> m_held_handlers;

private:
    ZELK_INSTALLER_DELEGATE_IMPLS

    handler_entry::reflist count_references() const;
};

// The concrete address space of one bus shape, level and byte order: its roots and the access
// paths that carry typed reads and writes into them.
template <int Level, int Width, int AddrShift, endianness_t Endian>
class address_space_specific final : public address_space_shape<Width, AddrShift>
{
    using shape_type = address_space_shape<Width, AddrShift>;
    using shape_type::m_addrmask;
    using shape_type::m_read_root;
    using shape_type::m_read_slots;
    using shape_type::m_write_root;
    using shape_type::m_write_slots;

public:
    using this_type = address_space_specific<Level, Width, AddrShift, Endian>;
    using shape_type::NATIVE_MASK;
    using typename shape_type::read_type;
    using typename shape_type::uX;
    using typename shape_type::write_type;

    // The address bits below the root's slots.
    static constexpr int ROOT_SHIFT = Level ? 14 : Width + AddrShift;

    // The address width must suit the level: below 15 bits for level 0, 15 to 32 for level 1.
    address_space_specific(memory_manager &manager, device_memory_interface &memory, int spacenum, int address_width);

    // One bus word; the address is wrapped by the address mask. The root's own read is skipped.
    // Always in line: the access paths that make several of them stay one frame.
    [[gnu::always_inline]] uX read_native(offs_t address, uX mask) const
    {
        address &= m_addrmask;
        return m_read_slots[address >> ROOT_SHIFT]->read(address & ~NATIVE_MASK, mask);
    }
    void write_native(offs_t address, uX data, uX mask) const
    {
        address &= m_addrmask;
        m_write_slots[address >> ROOT_SHIFT]->write(address & ~NATIVE_MASK, data, mask);
    }

    auto rop() const noexcept
    {
        return [this](offs_t address, uX mask) __attribute__((always_inline))
        {
            return read_native(address, mask);
        };
    }
    auto wop() const noexcept
    {
        return [this](offs_t address, uX data, uX mask) { write_native(address, data, mask); };
    }

    // A typed access of 8 << TargetWidth bits; the bus-width aligned one is a single bus access.
    template <int TargetWidth, bool Aligned>
    [[gnu::always_inline]] typename emu::detail::handler_entry_size<TargetWidth>::uX
    read_typed(offs_t address, typename emu::detail::handler_entry_size<TargetWidth>::uX mask) const
    {
        if constexpr (TargetWidth == Width && Aligned)
            return read_native(address, mask);
        else
            return memory_read_generic<Width, AddrShift, Endian, TargetWidth, Aligned>(rop(), address, mask);
    }
    template <int TargetWidth, bool Aligned>
    void write_typed(offs_t address, typename emu::detail::handler_entry_size<TargetWidth>::uX data,
                     typename emu::detail::handler_entry_size<TargetWidth>::uX mask) const
    {
        if constexpr (TargetWidth == Width && Aligned)
            write_native(address, data, mask);
        else
            memory_write_generic<Width, AddrShift, Endian, TargetWidth, Aligned>(wop(), address, data, mask);
    }

    void accessors(data_accessors &accessors) const override;

    u8 read_byte(offs_t address) override { return read_typed<0, true>(address, 0xff); }
    u16 read_word(offs_t address) override { return read_typed<1, true>(address, 0xffff); }
    u16 read_word(offs_t address, u16 mask) override { return read_typed<1, true>(address, mask); }
    u16 read_word_unaligned(offs_t address) override { return read_typed<1, false>(address, 0xffff); }
    u16 read_word_unaligned(offs_t address, u16 mask) override { return read_typed<1, false>(address, mask); }
    u32 read_dword(offs_t address) override { return read_typed<2, true>(address, 0xffffffff); }
    u32 read_dword(offs_t address, u32 mask) override { return read_typed<2, true>(address, mask); }
    u32 read_dword_unaligned(offs_t address) override { return read_typed<2, false>(address, 0xffffffff); }
    u32 read_dword_unaligned(offs_t address, u32 mask) override { return read_typed<2, false>(address, mask); }
    u64 read_qword(offs_t address) override { return read_typed<3, true>(address, ~u64(0)); }
    u64 read_qword(offs_t address, u64 mask) override { return read_typed<3, true>(address, mask); }
    u64 read_qword_unaligned(offs_t address) override { return read_typed<3, false>(address, ~u64(0)); }
    u64 read_qword_unaligned(offs_t address, u64 mask) override { return read_typed<3, false>(address, mask); }

    void write_byte(offs_t address, u8 data) override { write_typed<0, true>(address, data, 0xff); }
    void write_word(offs_t address, u16 data) override { write_typed<1, true>(address, data, 0xffff); }
    void write_word(offs_t address, u16 data, u16 mask) override { write_typed<1, true>(address, data, mask); }
    void write_word_unaligned(offs_t address, u16 data) override { write_typed<1, false>(address, data, 0xffff); }
    void write_word_unaligned(offs_t address, u16 data, u16 mask) override
    {
        write_typed<1, false>(address, data, mask);
    }
    void write_dword(offs_t address, u32 data) override { write_typed<2, true>(address, data, 0xffffffff); }
    void write_dword(offs_t address, u32 data, u32 mask) override { write_typed<2, true>(address, data, mask); }
    void write_dword_unaligned(offs_t address, u32 data) override { write_typed<2, false>(address, data, 0xffffffff); }
    void write_dword_unaligned(offs_t address, u32 data, u32 mask) override
    {
        write_typed<2, false>(address, data, mask);
    }
    void write_qword(offs_t address, u64 data) override { write_typed<3, true>(address, data, ~u64(0)); }
    void write_qword(offs_t address, u64 data, u64 mask) override { write_typed<3, true>(address, data, mask); }
    void write_qword_unaligned(offs_t address, u64 data) override { write_typed<3, false>(address, data, ~u64(0)); }
    void write_qword_unaligned(offs_t address, u64 data, u64 mask) override
    {
        write_typed<3, false>(address, data, mask);
    }

    // The forms of the accessor table: the member forms without the virtual call, but for the
    // two 64-bit writes, which split a misaligned address as the unaligned forms do.
    static u8 read_byte_static(address_space &space, offs_t address)
    {
        return static_cast<this_type &>(space).template read_typed<0, true>(address, 0xff);
    }
    static u16 read_word_static(address_space &space, offs_t address)
    {
        return static_cast<this_type &>(space).template read_typed<1, true>(address, 0xffff);
    }
    static u16 read_word_masked_static(address_space &space, offs_t address, u16 mask)
    {
        return static_cast<this_type &>(space).template read_typed<1, true>(address, mask);
    }
    static u32 read_dword_static(address_space &space, offs_t address)
    {
        return static_cast<this_type &>(space).template read_typed<2, true>(address, 0xffffffff);
    }
    static u32 read_dword_masked_static(address_space &space, offs_t address, u32 mask)
    {
        return static_cast<this_type &>(space).template read_typed<2, true>(address, mask);
    }
    static u64 read_qword_static(address_space &space, offs_t address)
    {
        return static_cast<this_type &>(space).template read_typed<3, true>(address, ~u64(0));
    }
    static u64 read_qword_masked_static(address_space &space, offs_t address, u64 mask)
    {
        return static_cast<this_type &>(space).template read_typed<3, true>(address, mask);
    }
    static void write_byte_static(address_space &space, offs_t address, u8 data)
    {
        static_cast<this_type &>(space).template write_typed<0, true>(address, data, 0xff);
    }
    static void write_word_static(address_space &space, offs_t address, u16 data)
    {
        static_cast<this_type &>(space).template write_typed<1, true>(address, data, 0xffff);
    }
    static void write_word_masked_static(address_space &space, offs_t address, u16 data, u16 mask)
    {
        static_cast<this_type &>(space).template write_typed<1, true>(address, data, mask);
    }
    static void write_dword_static(address_space &space, offs_t address, u32 data)
    {
        static_cast<this_type &>(space).template write_typed<2, true>(address, data, 0xffffffff);
    }
    static void write_dword_masked_static(address_space &space, offs_t address, u32 data, u32 mask)
    {
        static_cast<this_type &>(space).template write_typed<2, true>(address, data, mask);
    }
    static void write_qword_static(address_space &space, offs_t address, u64 data)
    {
        static_cast<this_type &>(space).template write_typed<3, Width == 3>(address, data, ~u64(0));
    }
    static void write_qword_masked_static(address_space &space, offs_t address, u64 data, u64 mask)
    {
        static_cast<this_type &>(space).template write_typed<3, false>(address, data, mask);
    }

private:
    // The roots of HighBits highbits, among First to Last.
    template <int First, int Last> void make_roots(int highbits, handler_entry::range const &full);
};

// Each shape is instantiated, at both levels and byte orders, in the unit of its shape.
#define ZELK_ASPACE_EXTERN(w, s)                                                                                       \
    extern template class address_space_shape<w, s>;                                                                   \
    extern template class address_space_specific<0, w, s, endianness_t::little>;                                       \
    extern template class address_space_specific<0, w, s, endianness_t::big>;                                          \
    extern template class address_space_specific<1, w, s, endianness_t::little>;                                       \
    extern template class address_space_specific<1, w, s, endianness_t::big>;
ZELK_MEMORY_BUS_SHAPES(ZELK_ASPACE_EXTERN)
#undef ZELK_ASPACE_EXTERN

#endif
