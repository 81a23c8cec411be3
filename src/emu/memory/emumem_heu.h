// Handlers for devices narrower than their bus. An install of a narrow handler builds one
// descriptor of the lanes each bus word serves; every word of the range then gets a units
// handler that calls the narrow handler once per selected lane and puts the lane results back
// together.
#ifndef ZELK_EMU_MEMORY_EMUMEM_HEU_H
#define ZELK_EMU_MEMORY_EMUMEM_HEU_H

#include "emumem_handler.h"
#include "emumem_shapes.h"
#include "lib/util/endianness.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace emu::detail
{
// The value with the low n bits set; every bit once n reaches the width.
template <typename T> constexpr T make_bitmask(u32 n) noexcept
{
    return n >= sizeof(T) * 8 ? T(~T(0)) : T((T(1) << n) - 1);
}

// How many lanes of 8 << subwidth bits the unit mask touches.
template <typename T> constexpr int unit_lane_count(T unitmask, int subwidth) noexcept
{
    u32 const w = 8u << subwidth;
    int count = 0;
    for (u32 i = 0; i < sizeof(T) * 8; i += w)
        if (unitmask & (make_bitmask<T>(w) << i))
            count++;
    return count;
}
} // namespace emu::detail

// Built for one install on the installer's stack; holds no reference.
template <int Width, int AddrShift> class memory_units_descriptor
{
    static_assert(Width >= 1, "no handler is narrower than an 8-bit bus");

public:
    using uX = typename emu::detail::handler_entry_size<Width>::uX;

    struct entry
    {
        uX m_select_mask;
        uX m_lane_mask;
        s8 m_addr_shift;
        u8 m_data_shift;
        u8 m_unit_offset;
    };

    // The values are the range check's: whole-lane unit mask with 1, 2, 4 or 8 lanes, a
    // chip-select width that is a multiple of the sub-unit width.
    memory_units_descriptor(u8 access_width, endianness_t endian, handler_entry *handler, offs_t addrstart,
                            offs_t addrend, offs_t mask, uX unitmask, int cswidth);

    offs_t get_handler_start() const noexcept { return m_sub_start; }
    offs_t get_handler_mask() const noexcept { return m_sub_mask; }
    u8 rkey_to_ukey(u8 rkey) const noexcept { return m_key_map[rkey]; }
    std::vector<entry> const &get_entries_for_key(u8 key) const { return m_key_entries.find(key)->second; }
    u8 get_subunit_width() const noexcept { return m_sub_width; }
    endianness_t get_subunit_endian() const noexcept { return m_sub_endian; }
    handler_entry *get_subunit_handler() const noexcept { return m_sub_handler; }
    void set_subunit_handler(handler_entry *handler) noexcept { m_sub_handler = handler; }

private:
    static constexpr u32 BITS = 8 << Width;
    static constexpr u32 BITS_PER_ADDRESS = AddrShift >= 0 ? 8u >> AddrShift : 8u << -AddrShift;

    void generate(u8 ukey, uX umask, uX kmask, int cswidth, u32 lanewidth, s8 shift, int count);

    std::map<u8, std::vector<entry>> m_key_entries;
    offs_t m_first_word;
    offs_t m_last_word;
    offs_t m_sub_start;
    offs_t m_sub_mask;
    handler_entry *m_sub_handler;
    std::array<u8, 4> m_key_map;
    u8 m_sub_width;
    endianness_t m_sub_endian;
};

template <int Width, int AddrShift> class handler_entry_read_units : public handler_entry_read<Width, AddrShift>
{
public:
    using base = handler_entry_read<Width, AddrShift>;
    using uX = typename base::uX;
    using descriptor = memory_units_descriptor<Width, AddrShift>;
    static constexpr int ADDR_SHIFT = AddrShift;

    struct subunit_info
    {
        handler_entry *m_target;
        uX m_select_mask;
        uX m_lane_mask;
        s8 m_addr_shift;
        u8 m_unit_offset;
        u8 m_data_shift;
        u8 m_unit_width;
        // m_addr_shift as two shifts, so the unit address is ((offset >> right) << left) + m_unit_offset.
        u8 m_right_shift;
        u8 m_left_shift;
    };

    // Serves only the key's lanes.
    handler_entry_read_units(descriptor const &desc, u8 ukey, address_space *space);
    // The existing handler's lanes that the key leaves alone, and the key's lanes.
    handler_entry_read_units(descriptor const &desc, u8 ukey, handler_entry_read_units const *handler);
    // What dup makes.
    explicit handler_entry_read_units(handler_entry_read_units const *source);
    ~handler_entry_read_units() override;

    uX read(offs_t offset, uX mem_mask) const override;
    std::pair<uX, u16> read_flags(offs_t offset, uX mem_mask) const override;
    u16 lookup_flags(offs_t offset, uX mem_mask) const override;
    base *dup() override;
    void enumerate_references(handler_entry::reflist &refs) const override;
    std::string name() const override;

    static std::string m2r(uX mask);

    u8 unit_count() const noexcept { return m_unit_count; }
    subunit_info const &unit(int i) const noexcept { return m_units[i]; }
    uX unmapped_bits() const noexcept { return m_unmapped_bits; }

    // An access loop made for the units in place.
    using read_path = uX (*)(handler_entry_read_units const &self, offs_t offset, uX mem_mask);

private:
    void fill(descriptor const &desc, std::vector<typename descriptor::entry> const &entries);

    // Picks the access loop once the units are in place.
    void settle() noexcept;
    // Units of different widths.
    static uX read_mixed(handler_entry_read_units const &self, offs_t offset, uX mem_mask);

    std::array<subunit_info, 1 << Width> m_units;
    uX m_unmapped_bits;
    read_path m_read;
    u8 m_unit_count;
};

template <int Width, int AddrShift> class handler_entry_write_units : public handler_entry_write<Width, AddrShift>
{
public:
    using base = handler_entry_write<Width, AddrShift>;
    using uX = typename base::uX;
    using descriptor = memory_units_descriptor<Width, AddrShift>;

    struct subunit_info
    {
        handler_entry *m_target;
        uX m_select_mask;
        uX m_lane_mask;
        s8 m_addr_shift;
        u8 m_unit_offset;
        u8 m_data_shift;
        u8 m_unit_width;
        // m_addr_shift as two shifts, so the unit address is ((offset >> right) << left) + m_unit_offset.
        u8 m_right_shift;
        u8 m_left_shift;
    };

    handler_entry_write_units(descriptor const &desc, u8 ukey, address_space *space);
    handler_entry_write_units(descriptor const &desc, u8 ukey, handler_entry_write_units const *handler);
    explicit handler_entry_write_units(handler_entry_write_units const *source);
    ~handler_entry_write_units() override;

    void write(offs_t offset, uX data, uX mem_mask) const override;
    u16 write_flags(offs_t offset, uX data, uX mem_mask) const override;
    u16 lookup_flags(offs_t offset, uX mem_mask) const override;
    base *dup() override;
    void enumerate_references(handler_entry::reflist &refs) const override;
    std::string name() const override;

    static std::string m2r(uX mask);

    u8 unit_count() const noexcept { return m_unit_count; }
    subunit_info const &unit(int i) const noexcept { return m_units[i]; }

private:
    void fill(descriptor const &desc, std::vector<typename descriptor::entry> const &entries);

    void settle() noexcept;
    [[gnu::noinline]] void write_mixed(offs_t offset, uX data, uX mem_mask) const;

    std::array<subunit_info, 1 << Width> m_units;
    u8 m_unit_count;
    u8 m_access;
};

#define ZELK_HEU_EXTERN(w, s)                                                                                          \
    extern template class memory_units_descriptor<w, s>;                                                               \
    extern template class handler_entry_read_units<w, s>;                                                              \
    extern template class handler_entry_write_units<w, s>;
ZELK_WIDE_BUS_SHAPES(ZELK_HEU_EXTERN)
#undef ZELK_HEU_EXTERN

#endif
