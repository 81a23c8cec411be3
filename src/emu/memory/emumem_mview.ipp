// The bodies of the view slots, for the units that instantiate them.
#include "emumem_mview.h"

#include "addrmap.h"
#include "emu/device.h"
#include "emu/emucore.h"
#include "emumem_aspace_impl.h"
#include "emumem_hedp.h"
#include "emumem_hem.h"
#include "emumem_narrow.h"
#include "emumem_hep.h"
#include "emumem_heun.h"
#include "emumem_tap.h"
#include "emu/machine.h"

template <int Width, int AddrShift> void memory_view_entry_specific<Width, AddrShift>::select_slot()
{
    // A slot's map is described before installation; its installs need the view's nodes.
    if (m_view.space_ended())
        throw emu_fatalerror("memory_view %s: an install into slot %d after its space has ended", m_view.name(),
                             m_view.id_to_slot(m_id));
    if (!m_view.handler_read())
        throw emu_fatalerror("memory_view %s: an install into slot %d before the view is installed", m_view.name(),
                             m_view.id_to_slot(m_id));
    m_view.handler_read()->select_u(m_id);
    m_view.handler_write()->select_u(m_id);
}

template <int Width, int AddrShift>
void memory_view_entry_specific<Width, AddrShift>::invalidate_caches(read_or_write side)
{
    vspace().invalidate_caches(side);
}

template <int Width, int AddrShift>
void memory_view_entry_specific<Width, AddrShift>::populate_from_map(address_map *map)
{
    if (!map)
    {
        map = m_map.get();
        map->import_submaps(m_manager.machine(), m_view.device(), m_config.data_width(), m_config.endianness(),
                            m_config.addr_shift());
    }
    prepare_map_generic(*map, true);
    select_slot();
    for (address_map_entry const *entry = map->m_entry_list.first(); entry; entry = entry->m_next)
    {
        populate_map_entry(*entry, read_or_write::READ);
        populate_map_entry(*entry, read_or_write::WRITE);
    }
}

template <int Width, int AddrShift>
void memory_view_entry_specific<Width, AddrShift>::unmap_generic(offs_t addrstart, offs_t addrend, offs_t addrmirror,
                                                                 u16 flags, read_or_write readorwrite, bool quiet)
{
    offs_t nstart, nend, nmask, nmirror;
    check_range_optimize_mirror("unmap_generic", addrstart, addrend, addrmirror, nstart, nend, nmask, nmirror);
    select_slot();
    address_space &space = vspace();
    if (u32(readorwrite) & u32(read_or_write::READ))
    {
        read_type *handler;
        if (flags)
            handler = quiet ? static_cast<read_type *>(new handler_entry_read_nop<Width, AddrShift>(&space, flags))
                            : new handler_entry_read_unmapped<Width, AddrShift>(&space, flags);
        else
        {
            handler = quiet ? space.get_nop_r<Width, AddrShift>() : space.get_unmap_r<Width, AddrShift>();
            handler->ref();
        }
        rnode()->populate(nstart, nend, nmirror, handler);
    }
    if (u32(readorwrite) & u32(read_or_write::WRITE))
    {
        write_type *handler;
        if (flags)
            handler = quiet ? static_cast<write_type *>(new handler_entry_write_nop<Width, AddrShift>(&space, flags))
                            : new handler_entry_write_unmapped<Width, AddrShift>(&space, flags);
        else
        {
            handler = quiet ? space.get_nop_w<Width, AddrShift>() : space.get_unmap_w<Width, AddrShift>();
            handler->ref();
        }
        wnode()->populate(nstart, nend, nmirror, handler);
    }
    invalidate_caches(readorwrite);
}

template <int Width, int AddrShift>
void memory_view_entry_specific<Width, AddrShift>::install_ram_generic(offs_t addrstart, offs_t addrend,
                                                                       offs_t addrmirror, u16 flags,
                                                                       read_or_write readorwrite, void *baseptr)
{
    offs_t nstart, nend, nmask, nmirror;
    check_range_optimize_mirror("install_ram_generic", addrstart, addrend, addrmirror, nstart, nend, nmask, nmirror);
    // A null base would be served as memory at address 0 of the host.
    if (!baseptr)
        throw emu_fatalerror("%s: In range %x-%x mirror %x, the memory pointer is null.\n", "install_ram_generic",
                             addrstart, addrend, addrmirror);
    select_slot();
    if (u32(readorwrite) & u32(read_or_write::READ))
    {
        auto *const handler = new handler_entry_read_memory<Width, AddrShift>(&vspace(), flags, baseptr);
        handler->set_address_info(nstart & ~NATIVE_MASK, nmask);
        rnode()->populate(nstart, nend, nmirror, handler);
    }
    if (u32(readorwrite) & u32(read_or_write::WRITE))
    {
        auto *const handler = new handler_entry_write_memory<Width, AddrShift>(&vspace(), flags, baseptr);
        handler->set_address_info(nstart & ~NATIVE_MASK, nmask);
        wnode()->populate(nstart, nend, nmirror, handler);
    }
    invalidate_caches(readorwrite);
}

template <int Width, int AddrShift>
void memory_view_entry_specific<Width, AddrShift>::install_bank_generic(offs_t addrstart, offs_t addrend,
                                                                        offs_t addrmirror, u16 flags,
                                                                        memory_bank *rbank, memory_bank *wbank)
{
    offs_t nstart, nend, nmask, nmirror;
    check_range_optimize_mirror("install_bank_generic", addrstart, addrend, addrmirror, nstart, nend, nmask, nmirror);
    select_slot();
    if (rbank)
    {
        auto *const handler = new handler_entry_read_memory_bank<Width, AddrShift>(&vspace(), flags, *rbank);
        handler->set_address_info(nstart & ~NATIVE_MASK, nmask);
        rnode()->populate(nstart, nend, nmirror, handler);
        rbank->set_mapped();
    }
    if (wbank)
    {
        auto *const handler = new handler_entry_write_memory_bank<Width, AddrShift>(&vspace(), flags, *wbank);
        handler->set_address_info(nstart & ~NATIVE_MASK, nmask);
        wnode()->populate(nstart, nend, nmirror, handler);
        wbank->set_mapped();
    }
    invalidate_caches(rbank ? (wbank ? read_or_write::READWRITE : read_or_write::READ) : read_or_write::WRITE);
}

template <int Width, int AddrShift>
void memory_view_entry_specific<Width, AddrShift>::install_readwrite_port(offs_t addrstart, offs_t addrend,
                                                                          offs_t addrmirror, u16 flags,
                                                                          std::string rtag, std::string wtag)
{
    offs_t nstart, nend, nmask, nmirror;
    check_range_optimize_mirror("install_readwrite_port", addrstart, addrend, addrmirror, nstart, nend, nmask, nmirror);
    select_slot();

    // Both ports are found before either side changes, so a missing one leaves nothing behind.
    device_t &device = m_view.device();
    ioport_port *rport = nullptr;
    ioport_port *wport = nullptr;
    if (!rtag.empty())
    {
        rport = device.ioport(rtag);
        if (!rport)
            throw emu_fatalerror("Attempted to map non-existent port '%s' for read in space %s of device '%s'\n", rtag,
                                 m_view.name(), device.tag());
    }
    if (!wtag.empty())
    {
        wport = device.ioport(wtag);
        if (!wport)
            throw emu_fatalerror("Attempted to map non-existent port '%s' for write in space %s of device '%s'\n", wtag,
                                 m_view.name(), device.tag());
    }
    if (rport)
        rnode()->populate(nstart, nend, nmirror,
                          new handler_entry_read_ioport<Width, AddrShift>(&vspace(), flags, rport));
    if (wport)
        wnode()->populate(nstart, nend, nmirror,
                          new handler_entry_write_ioport<Width, AddrShift>(&vspace(), flags, wport));
    invalidate_caches(rport ? (wport ? read_or_write::READWRITE : read_or_write::READ) : read_or_write::WRITE);
}

template <int Width, int AddrShift>
void memory_view_entry_specific<Width, AddrShift>::install_view(offs_t addrstart, offs_t addrend, offs_t addrmirror,
                                                                memory_view &view)
{
    offs_t nstart, nend, nmask, nmirror;
    check_range_optimize_mirror("install_view", addrstart, addrend, addrmirror, nstart, nend, nmask, nmirror);
    select_slot();
    auto const [r, w] = view.make_handlers(vspace(), addrstart, addrend);
    // The view keeps its own reference; the tree takes one more.
    r->ref();
    rnode()->populate(nstart, nend, nmirror, static_cast<read_type *>(r));
    w->ref();
    wnode()->populate(nstart, nend, nmirror, static_cast<write_type *>(w));
    view.make_subdispatch(key());
}

template <int Width, int AddrShift>
void memory_view_entry_specific<Width, AddrShift>::install_device_delegate(offs_t addrstart, offs_t addrend,
                                                                           device_t &device,
                                                                           address_map_constructor &delegate,
                                                                           u64 unitmask, int cswidth, u16 flags)
{
    check_range_address("install_device_delegate", addrstart, addrend);
    select_slot();
    address_map map(vspace(), addrstart, addrend, unitmask, cswidth, flags, m_view.device(), delegate);
    map.import_submaps(m_manager.machine(), device, m_config.data_width(), m_config.endianness(),
                       m_config.addr_shift());
    prepare_device_map(map);
    populate_from_map(&map);
}

template <int Width, int AddrShift>
memory_passthrough_handler
memory_view_entry_specific<Width, AddrShift>::install_read_tap(offs_t addrstart, offs_t addrend, offs_t addrmirror,
                                                               std::string name, memory_tap<uX> tap,
                                                               memory_passthrough_handler *mph)
{
    emu::detail::refuse_empty_tap(tap, "install_read_tap", "read", addrstart, addrend, addrmirror);
    offs_t nstart, nend, nmask, nmirror;
    check_range_optimize_mirror("install_read_tap", addrstart, addrend, addrmirror, nstart, nend, nmask, nmirror);
    auto const impl = vspace().make_mph(mph);
    impl->cover(nstart, nend | nmirror);
    select_slot();
    auto *const handler =
        new handler_entry_read_tap<Width, AddrShift>(&vspace(), *impl, std::move(name), std::move(tap));
    rnode()->populate_passthrough(nstart, nend, nmirror, handler);
    handler->unref();
    invalidate_caches(read_or_write::READ);
    return memory_passthrough_handler(impl);
}

template <int Width, int AddrShift>
memory_passthrough_handler
memory_view_entry_specific<Width, AddrShift>::install_write_tap(offs_t addrstart, offs_t addrend, offs_t addrmirror,
                                                                std::string name, memory_tap<uX> tap,
                                                                memory_passthrough_handler *mph)
{
    emu::detail::refuse_empty_tap(tap, "install_write_tap", "write", addrstart, addrend, addrmirror);
    offs_t nstart, nend, nmask, nmirror;
    check_range_optimize_mirror("install_write_tap", addrstart, addrend, addrmirror, nstart, nend, nmask, nmirror);
    auto const impl = vspace().make_mph(mph);
    impl->cover(nstart, nend | nmirror);
    select_slot();
    auto *const handler =
        new handler_entry_write_tap<Width, AddrShift>(&vspace(), *impl, std::move(name), std::move(tap));
    wnode()->populate_passthrough(nstart, nend, nmirror, handler);
    handler->unref();
    invalidate_caches(read_or_write::WRITE);
    return memory_passthrough_handler(impl);
}

template <int Width, int AddrShift>
memory_passthrough_handler memory_view_entry_specific<Width, AddrShift>::install_readwrite_tap(
    offs_t addrstart, offs_t addrend, offs_t addrmirror, std::string name, memory_tap<uX> tapr, memory_tap<uX> tapw,
    memory_passthrough_handler *mph)
{
    emu::detail::refuse_empty_tap(tapr, "install_readwrite_tap", "read", addrstart, addrend, addrmirror);
    emu::detail::refuse_empty_tap(tapw, "install_readwrite_tap", "write", addrstart, addrend, addrmirror);
    offs_t nstart, nend, nmask, nmirror;
    check_range_optimize_mirror("install_readwrite_tap", addrstart, addrend, addrmirror, nstart, nend, nmask, nmirror);
    auto const impl = vspace().make_mph(mph);
    impl->cover(nstart, nend | nmirror);
    select_slot();
    auto *const rhandler = new handler_entry_read_tap<Width, AddrShift>(&vspace(), *impl, name, std::move(tapr));
    rnode()->populate_passthrough(nstart, nend, nmirror, rhandler);
    rhandler->unref();
    auto *const whandler =
        new handler_entry_write_tap<Width, AddrShift>(&vspace(), *impl, std::move(name), std::move(tapw));
    wnode()->populate_passthrough(nstart, nend, nmirror, whandler);
    whandler->unref();
    invalidate_caches(read_or_write::READWRITE);
    return memory_passthrough_handler(impl);
}

template <int Width, int AddrShift>
template <typename Delegate>
void memory_view_entry_specific<Width, AddrShift>::install_read_impl(offs_t addrstart, offs_t addrend, offs_t addrmask,
                                                                     offs_t addrmirror, offs_t addrselect,
                                                                     Delegate handler, u64 unitmask, int cswidth,
                                                                     u16 flags)
{
    constexpr int bits = emu::detail::delegate_bits<Delegate>();
    emu::detail::refuse_empty_delegate(handler, "install_read_handler", "read", addrstart, addrend, addrmask,
                                       addrmirror, addrselect);
    emu::detail::bind_handler_delegate(handler, "read", addrstart, addrend, addrmask, addrmirror, addrselect, unitmask);
    if constexpr (bits > (8 << Width))
        throw emu_fatalerror("install_read_handler: cannot install a %d-wide handler in a %d-wide bus", bits,
                             8 << Width);
    else
    {
        offs_t nstart, nend, nmask, nmirror;
        u64 nunitmask;
        int ncswidth;
        check_range_optimize_all("install_read_handler", bits, addrstart, addrend, addrmask, addrmirror, addrselect,
                                 unitmask, cswidth, nstart, nend, nmask, nmirror, nunitmask, ncswidth);
        select_slot();
        if constexpr (bits < (8 << Width))
        {
            emu::detail::refuse_lane_count("install_read_handler", addrstart, addrend, addrmask, addrmirror, addrselect,
                                           nunitmask, bits);
            emu::detail::install_narrow<Width, AddrShift, Delegate, void>(&vspace(), m_config.endianness(), rnode(),
                                                                          &handler, wnode(), nullptr, flags, nstart,
                                                                          nend, nmask, nmirror, nunitmask, ncswidth);
            invalidate_caches(read_or_write::READ);
        }
        else
        {
            auto *const hand = new handler_entry_read_delegate<Width, AddrShift, Delegate>(&vspace(), flags, handler);
            hand->set_address_info(nstart & ~NATIVE_MASK, nmask);
            rnode()->populate(nstart, nend, nmirror, hand);
            invalidate_caches(read_or_write::READ);
        }
    }
}

template <int Width, int AddrShift>
template <typename Delegate>
void memory_view_entry_specific<Width, AddrShift>::install_write_impl(offs_t addrstart, offs_t addrend, offs_t addrmask,
                                                                      offs_t addrmirror, offs_t addrselect,
                                                                      Delegate handler, u64 unitmask, int cswidth,
                                                                      u16 flags)
{
    constexpr int bits = emu::detail::delegate_bits<Delegate>();
    emu::detail::refuse_empty_delegate(handler, "install_write_handler", "write", addrstart, addrend, addrmask,
                                       addrmirror, addrselect);
    emu::detail::bind_handler_delegate(handler, "write", addrstart, addrend, addrmask, addrmirror, addrselect,
                                       unitmask);
    if constexpr (bits > (8 << Width))
        throw emu_fatalerror("install_write_handler: cannot install a %d-wide handler in a %d-wide bus", bits,
                             8 << Width);
    else
    {
        offs_t nstart, nend, nmask, nmirror;
        u64 nunitmask;
        int ncswidth;
        check_range_optimize_all("install_write_handler", bits, addrstart, addrend, addrmask, addrmirror, addrselect,
                                 unitmask, cswidth, nstart, nend, nmask, nmirror, nunitmask, ncswidth);
        select_slot();
        if constexpr (bits < (8 << Width))
        {
            emu::detail::refuse_lane_count("install_write_handler", addrstart, addrend, addrmask, addrmirror,
                                           addrselect, nunitmask, bits);
            emu::detail::install_narrow<Width, AddrShift, void, Delegate>(&vspace(), m_config.endianness(), rnode(),
                                                                          nullptr, wnode(), &handler, flags, nstart,
                                                                          nend, nmask, nmirror, nunitmask, ncswidth);
            invalidate_caches(read_or_write::WRITE);
        }
        else
        {
            auto *const hand = new handler_entry_write_delegate<Width, AddrShift, Delegate>(&vspace(), flags, handler);
            hand->set_address_info(nstart & ~NATIVE_MASK, nmask);
            wnode()->populate(nstart, nend, nmirror, hand);
            invalidate_caches(read_or_write::WRITE);
        }
    }
}

template <int Width, int AddrShift>
template <typename ReadDelegate, typename WriteDelegate>
void memory_view_entry_specific<Width, AddrShift>::install_readwrite_impl(offs_t addrstart, offs_t addrend,
                                                                          offs_t addrmask, offs_t addrmirror,
                                                                          offs_t addrselect, ReadDelegate rhandler,
                                                                          WriteDelegate whandler, u64 unitmask,
                                                                          int cswidth, u16 flags)
{
    constexpr int bits = emu::detail::delegate_bits<ReadDelegate>();
    static_assert(bits == emu::detail::delegate_bits<WriteDelegate>());
    emu::detail::refuse_empty_delegate(rhandler, "install_readwrite_handler", "read", addrstart, addrend, addrmask,
                                       addrmirror, addrselect);
    emu::detail::refuse_empty_delegate(whandler, "install_readwrite_handler", "write", addrstart, addrend, addrmask,
                                       addrmirror, addrselect);
    emu::detail::bind_handler_delegate(rhandler, "read", addrstart, addrend, addrmask, addrmirror, addrselect,
                                       unitmask);
    emu::detail::bind_handler_delegate(whandler, "write", addrstart, addrend, addrmask, addrmirror, addrselect,
                                       unitmask);
    if constexpr (bits > (8 << Width))
        throw emu_fatalerror("install_readwrite_handler: cannot install a %d-wide handler in a %d-wide bus", bits,
                             8 << Width);
    else
    {
        offs_t nstart, nend, nmask, nmirror;
        u64 nunitmask;
        int ncswidth;
        check_range_optimize_all("install_readwrite_handler", bits, addrstart, addrend, addrmask, addrmirror,
                                 addrselect, unitmask, cswidth, nstart, nend, nmask, nmirror, nunitmask, ncswidth);
        select_slot();
        if constexpr (bits < (8 << Width))
        {
            emu::detail::refuse_lane_count("install_readwrite_handler", addrstart, addrend, addrmask, addrmirror,
                                           addrselect, nunitmask, bits);
            emu::detail::install_narrow<Width, AddrShift, ReadDelegate, WriteDelegate>(
                &vspace(), m_config.endianness(), rnode(), &rhandler, wnode(), &whandler, flags, nstart, nend, nmask,
                nmirror, nunitmask, ncswidth);
            invalidate_caches(read_or_write::READWRITE);
        }
        else
        {
            auto *const rhand =
                new handler_entry_read_delegate<Width, AddrShift, ReadDelegate>(&vspace(), flags, rhandler);
            rhand->set_address_info(nstart & ~NATIVE_MASK, nmask);
            rnode()->populate(nstart, nend, nmirror, rhand);
            auto *const whand =
                new handler_entry_write_delegate<Width, AddrShift, WriteDelegate>(&vspace(), flags, whandler);
            whand->set_address_info(nstart & ~NATIVE_MASK, nmask);
            wnode()->populate(nstart, nend, nmirror, whand);
            invalidate_caches(read_or_write::READWRITE);
        }
    }
}

#define ZELK_MVIEW_INSTANTIATE(w, s) template class memory_view_entry_specific<w, s>;
