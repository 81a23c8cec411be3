// The access cache: a typed accessor over one address space that remembers, per side, the
// handler last found and the range it serves, and asks the tree again only outside that range.
#ifndef ZELK_EMU_MEMORY_EMUMEM_CACHE_H
#define ZELK_EMU_MEMORY_EMUMEM_CACHE_H

#include "emu/emucore.h"
#include "emumem.h"
#include "emumem_handler.h"
#include "emumem_generic.h"
#include "emumem_hem.h"

#include <bit>
#include <cstring>

namespace emu::detail
{

// Serves CPU-style reads and writes of 8 to 64 bits by turning each into accesses of the bus word,
// with separate cached state for reads and for writes. An access masks its address, refreshes its
// side if the address lies outside the cached range, then uses host memory directly or calls the
// handler. Typed accessors go through read_typed or write_typed, which end in the native pair
// except for narrow aligned reads, which can be taken straight from the block. The space must be
// bound through set before the first access, and its change notifications empty the cached ranges.
template <int Width, int AddrShift, endianness_t Endian> class memory_access_cache
{
public:
    using uX = typename handler_entry_size<Width>::uX;
    using read_type = handler_entry_read<Width, AddrShift>;
    using write_type = handler_entry_write<Width, AddrShift>;
    static constexpr offs_t NATIVE_MASK = read_type::NATIVE_MASK;

    memory_access_cache() = default;
    // The notifier registered in set captures this, so a copy would have no listener of its own
    // and would keep stale ranges after a map change.
    memory_access_cache(memory_access_cache const &) = delete;
    memory_access_cache &operator=(memory_access_cache const &) = delete;

    // Null until a space binds it.
    address_space *space() const noexcept { return m_space; }

    // Called by address_space::cache once the shape is checked: binds to the roots and listens.
    void set(address_space &space, std::pair<void *, void *> roots)
    {
        m_space = &space;
        m_addrmask = space.addrmask();
        // The roots arrive as void pointers, so nothing here checks their type; the template
        // arguments must match the tree's real shape.
        m_root_read = static_cast<read_type *>(roots.first);
        m_root_write = static_cast<write_type *>(roots.second);
        // Drops ranges left from an earlier binding, which would otherwise still be matched
        // against handlers of the old space.
        forget(read_or_write::READWRITE);
        m_subscription = space.add_change_notifier([this](read_or_write side) { forget(side); });
    }

    // Host memory behind an address, or null where the handler has none.
    void *read_ptr(offs_t address)
    {
        // Masking comes first because the cached range is compared with masked addresses.
        address &= m_addrmask;
        refresh_read(address);
        return m_cache_read->get_ptr(address);
    }
    void *write_ptr(offs_t address)
    {
        address &= m_addrmask;
        refresh_write(address);
        return m_cache_write->get_ptr(address);
    }

    // Inside a range served by a fixed block the word is read from the host pointer, with no
    // call; everything else goes to the handler.
    uX read_native(offs_t address, uX mask)
    {
        address &= m_addrmask;
        refresh_read(address);
        // The shift drops the low bits, so the address needs no alignment: with 64-bit words,
        // start 0x1000 and address 0x1014 give 0x14 >> 3, word 2. The mask is not applied here, so
        // bits outside it hold whatever memory contains.
        if (m_block_read) [[likely]]
            return m_block_read[(address - m_start_read) >> WORD_SHIFT];
        return m_cache_read->read(address & ~NATIVE_MASK, mask);
    }
    void write_native(offs_t address, uX data, uX mask)
    {
        address &= m_addrmask;
        refresh_write(address);
        if (m_block_write) [[likely]]
        {
            uX &word = m_block_write[(address - m_start_write) >> WORD_SHIFT];
            // Only the masked bits change. Word 0x1122334455667788 with data 0xab00 and mask
            // 0xff00 becomes 0x112233445566ab88.
            word = uX((word & ~mask) | (data & mask));
            return;
        }
        m_cache_write->write(address & ~NATIVE_MASK, data, mask);
    }

    // Overloads without a mask pass all ones. The aligned forms let read_typed choose its short
    // paths at compile time; the unaligned forms go through the generic splitter.
    u8 read_byte(offs_t address) { return read_typed<0, true>(address, 0xff); }
    u16 read_word(offs_t address) { return read_typed<1, true>(address, 0xffff); }
    u16 read_word(offs_t address, u16 mask) { return read_typed<1, true>(address, mask); }
    u16 read_word_unaligned(offs_t address) { return read_typed<1, false>(address, 0xffff); }
    u16 read_word_unaligned(offs_t address, u16 mask) { return read_typed<1, false>(address, mask); }
    u32 read_dword(offs_t address) { return read_typed<2, true>(address, 0xffffffff); }
    u32 read_dword(offs_t address, u32 mask) { return read_typed<2, true>(address, mask); }
    u32 read_dword_unaligned(offs_t address) { return read_typed<2, false>(address, 0xffffffff); }
    u32 read_dword_unaligned(offs_t address, u32 mask) { return read_typed<2, false>(address, mask); }
    u64 read_qword(offs_t address) { return read_typed<3, true>(address, ~u64(0)); }
    u64 read_qword(offs_t address, u64 mask) { return read_typed<3, true>(address, mask); }
    u64 read_qword_unaligned(offs_t address) { return read_typed<3, false>(address, ~u64(0)); }
    u64 read_qword_unaligned(offs_t address, u64 mask) { return read_typed<3, false>(address, mask); }

    void write_byte(offs_t address, u8 data) { write_typed<0, true>(address, data, 0xff); }
    void write_word(offs_t address, u16 data) { write_typed<1, true>(address, data, 0xffff); }
    void write_word(offs_t address, u16 data, u16 mask) { write_typed<1, true>(address, data, mask); }
    void write_word_unaligned(offs_t address, u16 data) { write_typed<1, false>(address, data, 0xffff); }
    void write_word_unaligned(offs_t address, u16 data, u16 mask) { write_typed<1, false>(address, data, mask); }
    void write_dword(offs_t address, u32 data) { write_typed<2, true>(address, data, 0xffffffff); }
    void write_dword(offs_t address, u32 data, u32 mask) { write_typed<2, true>(address, data, mask); }
    void write_dword_unaligned(offs_t address, u32 data) { write_typed<2, false>(address, data, 0xffffffff); }
    void write_dword_unaligned(offs_t address, u32 data, u32 mask) { write_typed<2, false>(address, data, mask); }
    void write_qword(offs_t address, u64 data) { write_typed<3, true>(address, data, ~u64(0)); }
    void write_qword(offs_t address, u64 data, u64 mask) { write_typed<3, true>(address, data, mask); }
    void write_qword_unaligned(offs_t address, u64 data) { write_typed<3, false>(address, data, ~u64(0)); }
    void write_qword_unaligned(offs_t address, u64 data, u64 mask) { write_typed<3, false>(address, data, mask); }

private:
    template <int TargetWidth, bool Aligned>
    typename handler_entry_size<TargetWidth>::uX read_typed(offs_t address,
                                                            typename handler_entry_size<TargetWidth>::uX mask)
    {
        if constexpr (TargetWidth == Width && Aligned)
            return read_native(address, mask);
        else if constexpr (TargetWidth < Width && Aligned && AddrShift == 0)
        {
            // A lane of a block word is read in place: host order, so a big-endian bus counts
            // its lanes from the top of the word.
            using target_type = typename handler_entry_size<TargetWidth>::uX;
            // Both constants are low-bit masks, not counts: a 16-bit read on a 64-bit bus gives 7
            // and 1.
            constexpr offs_t WORD_BYTES = (offs_t(1) << Width) - 1;
            constexpr offs_t LANE_BYTES = (offs_t(1) << TargetWidth) - 1;
            // Range check and offset both use the start of the bus word, so after the refresh the
            // subtraction from m_start_read cannot go below zero.
            offs_t const word = address & m_addrmask & ~WORD_BYTES;
            refresh_read(word);
            if (m_block_read) [[likely]]
            {
                offs_t lane = address & WORD_BYTES & ~LANE_BYTES;
                // For a 16-bit read at 0x1002 the lane is 2; on a big-endian bus it becomes 2 ^ 6
                // = 4, which is bits 32 to 47 of the word on a little-endian host.
                if constexpr (Endian == endianness_t::big)
                    lane ^= WORD_BYTES & ~LANE_BYTES;
                target_type value;
                // The offset is in bytes, which holds because this branch requires AddrShift to be
                // 0. memcpy avoids reading a uX object through a pointer of another type.
                std::memcpy(&value, reinterpret_cast<u8 const *>(m_block_read) + (word - m_start_read) + lane,
                            sizeof(value));
                return value;
            }
            // Without a block the handler must see a native access with a proper mask, so the
            // generic code builds one and read_native masks and refreshes again for each call.
            return memory_read_generic<Width, AddrShift, Endian, TargetWidth, Aligned>(
                [this](offs_t a, uX m) -> uX { return read_native(a, m); }, address, mask);
        }
        else
            return memory_read_generic<Width, AddrShift, Endian, TargetWidth, Aligned>(
                [this](offs_t a, uX m) -> uX { return read_native(a, m); }, address, mask);
    }
    template <int TargetWidth, bool Aligned>
    void write_typed(offs_t address, typename handler_entry_size<TargetWidth>::uX data,
                     typename handler_entry_size<TargetWidth>::uX mask)
    {
        // Narrow writes have no in-place path. They reach write_native with a mask covering their
        // lane, and its merge keeps the neighbouring lanes intact.
        if constexpr (TargetWidth == Width && Aligned)
            write_native(address, data, mask);
        else
            memory_write_generic<Width, AddrShift, Endian, TargetWidth, Aligned>(
                [this](offs_t a, uX d, uX m) { write_native(a, d, m); }, address, data, mask);
    }

    // Address units per bus word, as a shift (the narrowest shapes address whole words).
    static constexpr int WORD_SHIFT = Width + AddrShift > 0 ? Width + AddrShift : 0;

    void refresh_read(offs_t address)
    {
        // Both ends are inclusive. The empty range 1 to 0 fails for every address: 0 is below the
        // start, and anything from 1 up is above the end. An unbound cache therefore lands in the
        // lookup with a null root.
        if (address < m_start_read || address > m_end_read) [[unlikely]]
            relookup_read(address);
    }
    void refresh_write(offs_t address)
    {
        if (address < m_start_write || address > m_end_write) [[unlikely]]
            relookup_write(address);
    }

    // Kept out of line so that the inlined accessors carry only the range test and a call.
    [[gnu::noinline]] void relookup_read(offs_t address)
    {
        m_root_read->lookup(address, m_start_read, m_end_read, m_cache_read);
        // Cleared before the type test; otherwise a handler that is not plain memory would inherit
        // the previous handler's host pointer and never be called.
        m_block_read = nullptr;
        // The dynamic_cast runs once per lookup, not per access. A null block is a valid result
        // and sends accesses through the handler.
        if (auto const *memory = dynamic_cast<handler_entry_read_memory<Width, AddrShift> const *>(m_cache_read))
            m_block_read = memory->linear_block(m_start_read, m_end_read);
    }
    [[gnu::noinline]] void relookup_write(offs_t address)
    {
        m_root_write->lookup(address, m_start_write, m_end_write, m_cache_write);
        m_block_write = nullptr;
        if (auto const *memory = dynamic_cast<handler_entry_write_memory<Width, AddrShift> const *>(m_cache_write))
            m_block_write = memory->linear_block(m_start_write, m_end_write);
    }

    // An empty range: the next access looks again. Nothing is looked up here, inside the
    // notification.
    void forget(read_or_write side) noexcept
    {
        // The side is tested as bit flags, so READWRITE clears both halves while a change to one
        // side leaves the other's cached range in use.
        if (u32(side) & u32(read_or_write::READ))
        {
            m_start_read = 1;
            m_end_read = 0;
            m_cache_read = nullptr;
            m_block_read = nullptr;
        }
        if (u32(side) & u32(read_or_write::WRITE))
        {
            m_start_write = 1;
            m_end_write = 0;
            m_cache_write = nullptr;
            m_block_write = nullptr;
        }
    }

    address_space *m_space = nullptr;
    offs_t m_addrmask = 0;
    read_type *m_root_read = nullptr;
    write_type *m_root_write = nullptr;
    read_type *m_cache_read = nullptr;
    write_type *m_cache_write = nullptr;
    // Points at the host word for the start of the cached range, so it is meaningful only together
    // with that start.
    uX *m_block_read = nullptr;
    uX *m_block_write = nullptr;
    offs_t m_start_read = 1;
    offs_t m_end_read = 0;
    offs_t m_start_write = 1;
    offs_t m_end_write = 0;
    // Declared last, so it is destroyed before the state its callback writes to.
    util::notifier_subscription m_subscription;
};

// These shapes are instantiated once in the source file; including files do not repeat the work.
extern template class memory_access_cache<3, 0, endianness_t::little>;
extern template class memory_access_cache<3, 0, endianness_t::big>;

} // namespace emu::detail

// Compares all three shape parameters before binding, because set casts the roots unchecked. A
// mismatch throws before the cache is touched, leaving any earlier binding in place.
template <int Width, int AddrShift, endianness_t Endian>
void address_space::cache(emu::detail::memory_access_cache<Width, AddrShift, Endian> &cache)
{
    if (AddrShift != m_config.addr_shift())
        throw emu_fatalerror("Requesting cache() with address shift %d while the config says %d\n", AddrShift,
                             m_config.addr_shift());
    // Width is the log2 of the byte count: 3 gives 8 << 3, a 64-bit bus.
    if ((8 << Width) != m_config.data_width())
        throw emu_fatalerror("Requesting cache() with data width %d while the config says %d\n", 8 << Width,
                             m_config.data_width());
    if (Endian != m_config.endianness())
        throw emu_fatalerror("Requesting cache() with endianness %s while the config says %s\n",
                             util::endian_name(Endian), util::endian_name(m_config.endianness()));
    cache.set(*this, get_cache_info());
}

#endif
