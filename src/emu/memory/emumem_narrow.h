// The split path of the handler installers: a delegate narrower than the bus goes into every
// bus word of the range through units handlers, built from one lane descriptor per install.
#ifndef ZELK_EMU_MEMORY_EMUMEM_NARROW_H
#define ZELK_EMU_MEMORY_EMUMEM_NARROW_H

#include "emu/emucore.h"
#include "emumem_hedp.h"
#include "emumem_heu.h"

namespace emu::detail
{

constexpr int handler_access_width(int bits) noexcept
{
    return bits == 8 ? 0 : bits == 16 ? 1 : bits == 32 ? 2 : 3;
}

// A lane descriptor splits a word into 1, 2, 4 or 8 units only; the range check lets other
// counts through, so they are refused here, before anything is built.
inline void refuse_lane_count(char const *function, offs_t addrstart, offs_t addrend, offs_t addrmask,
                              offs_t addrmirror, offs_t addrselect, u64 nunitmask, int bits)
{
    int const count = unit_lane_count<u64>(nunitmask, handler_access_width(bits));
    if (count != 1 && count != 2 && count != 4 && count != 8)
        throw emu_fatalerror("%s: In range %x-%x mask %x mirror %x select %x, the unitmask of %016x has %d active "
                             "units, expected 1, 2, 4 or 8.\n",
                             function, addrstart, addrend, addrmask, addrmirror, addrselect, nunitmask, count);
}

// The sub-unit handler counts addresses in units of its own width.
template <typename Delegate> constexpr int subunit_width() noexcept
{
    return handler_access_width(handler_delegate_traits<Delegate>::bits);
}

template <typename Delegate>
using subunit_read_handler =
    handler_entry_read_delegate<subunit_width<Delegate>(), -subunit_width<Delegate>(), Delegate>;
template <typename Delegate>
using subunit_write_handler =
    handler_entry_write_delegate<subunit_width<Delegate>(), -subunit_width<Delegate>(), Delegate>;

// Populates one side with the sub-unit handler the descriptor names, then drops the creation
// reference: from here on only the units handlers hold it.
template <typename Handler, typename Root, typename Descriptor>
void populate_subunit(Handler *handler, Root *root, Descriptor &desc, offs_t nstart, offs_t nend, offs_t nmirror)
{
    desc.set_subunit_handler(handler);
    handler->set_address_info(desc.get_handler_start(), desc.get_handler_mask());
    try
    {
        root->populate_mismatched(nstart, nend, nmirror, desc);
    }
    catch (...)
    {
        handler->unref();
        throw;
    }
    handler->unref();
}

// The read or the write side alone (one of the delegates null) or both with one descriptor,
// so both sides get the same layout.
template <int Width, int AddrShift, typename ReadDelegate, typename WriteDelegate, typename ReadRoot,
          typename WriteRoot>
void install_narrow(address_space *space, endianness_t endian, ReadRoot *rroot, ReadDelegate const *rdelegate,
                    WriteRoot *wroot, WriteDelegate const *wdelegate, u16 flags, offs_t nstart, offs_t nend,
                    offs_t nmask, offs_t nmirror, u64 nunitmask, int ncswidth)
{
    using uX = typename handler_entry_size<Width>::uX;
    constexpr int sub = subunit_width<std::conditional_t<std::is_void_v<ReadDelegate>, WriteDelegate, ReadDelegate>>();
    memory_units_descriptor<Width, AddrShift> desc(u8(sub), endian, nullptr, nstart, nend, nmask, uX(nunitmask),
                                                   ncswidth);
    if constexpr (!std::is_void_v<ReadDelegate>)
        if (rdelegate)
            populate_subunit(new subunit_read_handler<ReadDelegate>(space, flags, *rdelegate), rroot, desc, nstart,
                             nend, nmirror);
    if constexpr (!std::is_void_v<WriteDelegate>)
        if (wdelegate)
            populate_subunit(new subunit_write_handler<WriteDelegate>(space, flags, *wdelegate), wroot, desc, nstart,
                             nend, nmirror);
}

} // namespace emu::detail

#endif
