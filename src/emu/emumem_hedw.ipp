// The bodies of the write dispatch nodes, for the per-shape units only.
#include "emucore.h"
#include "emumem.h"
#include "emumem_hedw.h"
#include "emumem_heu.h"

#include <algorithm>

template <int Width, int AddrShift>
handler_entry_write_dispatch_core<Width, AddrShift>::handler_entry_write_dispatch_core(address_space *space,
                                                                                    layout_values const &layout,
                                                                                    handler_entry::range const &init,
                                                                                    base *handler)
    : base(space, handler_entry::HANDLER_FLAG_DISPATCH), m_layout(layout), m_view(nullptr)
{
    point_at_first_array();
    if (!handler)
        handler = space->template get_unmap_w<Width, AddrShift>();
    handler->ref(m_layout.count);
    for (u32 i = 0; i != m_layout.count; i++)
    {
        m_update_handlers[i] = handler;
        m_update_ranges[i] = init;
    }
}

template <int Width, int AddrShift>
handler_entry_write_dispatch_core<Width, AddrShift>::handler_entry_write_dispatch_core(address_space *space,
                                                                                    layout_values const &layout,
                                                                                    memory_view &view)
    : base(space, handler_entry::HANDLER_FLAG_VIEW), m_layout(layout), m_view(&view)
{
    point_at_first_array();
    base *const handler = space->template get_unmap_w<Width, AddrShift>();
    handler->ref(m_layout.count);
    for (u32 i = 0; i != m_layout.count; i++)
        m_update_handlers[i] = handler;
}

template <int Width, int AddrShift>
handler_entry_write_dispatch_core<Width, AddrShift>::handler_entry_write_dispatch_core(
    handler_entry_write_dispatch_core const *source)
    : base(source->m_space, handler_entry::HANDLER_FLAG_DISPATCH), m_layout(source->m_layout), m_view(nullptr)
{
    point_at_first_array();
    for (u32 i = 0; i != m_layout.count; i++)
    {
        m_update_handlers[i] = source->m_update_handlers[i]->dup();
        m_update_ranges[i] = source->m_update_ranges[i];
    }
}

template <int Width, int AddrShift>
handler_entry_write_dispatch_core<Width, AddrShift>::~handler_entry_write_dispatch_core()
{
    for (auto const &array : m_handler_arrays)
        for (u32 i = 0; i != m_layout.count; i++)
            if (array[i])
                array[i]->unref();
}

template <int Width, int AddrShift> void handler_entry_write_dispatch_core<Width, AddrShift>::add_array()
{
    m_handler_arrays.push_back(std::make_unique<base *[]>(m_layout.count));
    m_range_arrays.push_back(std::make_unique<handler_entry::range[]>(m_layout.count));
}

template <int Width, int AddrShift> void handler_entry_write_dispatch_core<Width, AddrShift>::point_at_first_array()
{
    add_array();
    m_access_handlers = m_update_handlers = m_handler_arrays[0].get();
    m_access_ranges = m_update_ranges = m_range_arrays[0].get();
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::dump_map(std::vector<memory_entry> &map) const
{
    if (m_view)
        throw emu_fatalerror("dump_map of a view node: memory views are not built yet\n");
    offs_t cur = map.empty() ? 0 : map.back().end + 1;
    offs_t const base_address = cur & m_layout.upmask;
    do
    {
        u32 const entry = slot_of(cur);
        base const *const handler = m_access_handlers[entry];
        if (handler->is_dispatch() || handler->is_view())
            handler->dump_map(map);
        else
        {
            // A child's slot may record a range that starts below the child's own block (it
            // inherited the range of the slot it was made from); the walk has listed that
            // part already, so the row starts where the walk stands.
            offs_t const start = std::max(m_access_ranges[entry].start, cur);
            map.push_back(memory_entry{start, m_access_ranges[entry].end, const_cast<base *>(handler)});
        }
        cur = map.back().end + 1;
    } while (cur && !((cur ^ base_address) & m_layout.upmask));
}

template <int Width, int AddrShift>
std::string handler_entry_write_dispatch_core<Width, AddrShift>::name() const
{
    return m_view ? "view" : "dispatch";
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::enumerate_references(handler_entry::reflist &refs) const
{
    for (auto const &array : m_handler_arrays)
        for (u32 i = 0; i != m_layout.count; i++)
            if (array[i])
                refs.add(array[i]);
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::select_a(int id)
{
    u32 const i = u32(id + 1);
    if (i >= m_handler_arrays.size())
        throw emu_fatalerror("out-of-range view selection.");
    m_access_handlers = m_handler_arrays[i].get();
    m_access_ranges = m_range_arrays[i].get();
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::select_u(int id)
{
    u32 const i = u32(id + 1);
    u32 const n = u32(m_handler_arrays.size());
    if (i > n)
        throw emu_fatalerror("out-of-range view update selection.");
    if (i < n)
    {
        m_update_handlers = m_handler_arrays[i].get();
        m_update_ranges = m_range_arrays[i].get();
        return;
    }
    // The arrays are held by pointer, so the access selection survives the growth as it is.
    add_array();
    m_update_handlers = m_handler_arrays[i].get();
    m_update_ranges = m_range_arrays[i].get();
    base *const *const disabled = m_handler_arrays[0].get();
    handler_entry::range const *const disabled_ranges = m_range_arrays[0].get();
    for (u32 s = 0; s != m_layout.count; s++)
        if (disabled[s])
        {
            m_update_handlers[s] = disabled[s]->dup();
            m_update_ranges[s] = disabled_ranges[s];
        }
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::lookup(offs_t address, offs_t &start, offs_t &end,
                                                                     base *&handler) const
{
    u32 const entry = slot_of(address);
    base *const h = m_access_handlers[entry];
    if (h->is_dispatch() || h->is_view())
        h->lookup(address, start, end, handler);
    else
    {
        start = m_access_ranges[entry].start;
        end = m_access_ranges[entry].end;
        handler = h;
    }
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::range_cut_before(offs_t address, int start)
{
    while (--start >= 0 && m_update_handlers[start])
    {
        base *const handler = m_update_handlers[start];
        if (handler->is_dispatch())
        {
            static_cast<handler_entry_write_dispatch_core *>(handler)->range_cut_before(address);
            break;
        }
        if (m_update_ranges[start].end <= address)
            break;
        m_update_ranges[start].end = address;
    }
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::range_cut_after(offs_t address, int start)
{
    while (++start < int(m_layout.count) && m_update_handlers[start])
    {
        base *const handler = m_update_handlers[start];
        if (handler->is_dispatch())
        {
            static_cast<handler_entry_write_dispatch_core *>(handler)->range_cut_after(address);
            break;
        }
        if (m_update_ranges[start].start >= address)
            break;
        m_update_ranges[start].start = address;
    }
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::replace_slot(u32 entry, base *handler, offs_t ostart,
                                                                           offs_t oend)
{
    m_update_handlers[entry]->unref();
    m_update_handlers[entry] = handler;
    m_update_ranges[entry] = handler_entry::range{ostart, oend};
}

template <int Width, int AddrShift>
typename handler_entry_write_dispatch_core<Width, AddrShift>::base *
handler_entry_write_dispatch_core<Width, AddrShift>::child_of(u32 entry)
{
    base *const current = m_update_handlers[entry];
    if (current->is_dispatch())
        return current;
    base *const child = m_layout.make_child(this->m_space, m_update_ranges[entry], current);
    current->unref();
    m_update_handlers[entry] = child;
    return child;
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::populate_nomirror_subdispatch(
    u32 entry, offs_t start, offs_t end, offs_t ostart, offs_t oend, base *handler)
{
    if (m_update_handlers[entry]->is_dispatch())
    {
        m_update_handlers[entry]->populate_nomirror(start, end, ostart, oend, handler);
        return;
    }
    child_of(entry)->populate_nomirror(start, end, ostart, oend, handler);
    range_cut_before(offs_t(entry << m_layout.lowbits) - 1, int(entry));
    range_cut_after(offs_t(u64(entry + 1) << m_layout.lowbits), int(entry));
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::populate_mirror_subdispatch(
    u32 entry, offs_t start, offs_t end, offs_t ostart, offs_t oend, offs_t mirror, base *handler)
{
    if (m_update_handlers[entry]->is_dispatch())
    {
        m_update_handlers[entry]->populate_mirror(start, end, ostart, oend, mirror, handler);
        return;
    }
    child_of(entry)->populate_mirror(start, end, ostart, oend, mirror, handler);
    range_cut_before(offs_t(entry << m_layout.lowbits) - 1, int(entry));
    range_cut_after(offs_t(u64(entry + 1) << m_layout.lowbits), int(entry));
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::populate_nomirror(offs_t start, offs_t end,
                                                                                offs_t ostart, offs_t oend,
                                                                                base *handler)
{
    u32 start_entry = (start & m_layout.highmask) >> m_layout.lowbits;
    u32 end_entry = (end & m_layout.highmask) >> m_layout.lowbits;
    range_cut_before(ostart - 1, int(start_entry));
    range_cut_after(oend + 1, int(end_entry));

    // A view copies what the slots held before it takes them.
    auto const init_view = [&](offs_t first, offs_t last) {
        if (handler->is_view())
        {
            offs_t const delta = slot_of(ostart) - handler->dispatch_entry(ostart);
            handler->init_handlers(first >> m_layout.lowbits, last >> m_layout.lowbits, m_layout.lowbits, ostart, oend,
                                   m_update_handlers + delta, m_update_ranges + delta);
        }
    };

    if (start_entry == end_entry)
    {
        if ((start & m_layout.lowmask) || (end & m_layout.lowmask) != m_layout.lowmask)
            populate_nomirror_subdispatch(start_entry, start, end, ostart, oend, handler);
        else
        {
            init_view(start, end);
            replace_slot(start_entry, handler, ostart, oend);
        }
        return;
    }

    if (start & m_layout.lowmask)
    {
        populate_nomirror_subdispatch(start_entry, start, start | m_layout.lowmask, ostart, oend, handler);
        start_entry++;
        start = (start | m_layout.lowmask) + 1;
        if (start_entry <= end_entry)
            handler->ref();
    }
    if ((end & m_layout.lowmask) != m_layout.lowmask)
    {
        populate_nomirror_subdispatch(end_entry, end & ~m_layout.lowmask, end, ostart, oend, handler);
        end_entry--;
        end = (end & ~m_layout.lowmask) - 1;
        if (start_entry <= end_entry)
            handler->ref();
    }
    if (start_entry <= end_entry)
    {
        init_view(start, end);
        handler->ref(end_entry - start_entry);
        for (u32 entry = start_entry; entry <= end_entry; entry++)
            replace_slot(entry, handler, ostart, oend);
    }
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::populate_mirror(offs_t start, offs_t end,
                                                                              offs_t ostart, offs_t oend,
                                                                              offs_t mirror, base *handler)
{
    offs_t const hmirror = mirror & m_layout.highmask;
    offs_t const lmirror = mirror & m_layout.lowmask;
    offs_t add = 0;
    for (;;)
    {
        if (lmirror)
            populate_mirror_subdispatch(slot_of(start | add), start | add, end | add, ostart | add, oend | add,
                                        lmirror, handler);
        else
            populate_nomirror(start | add, end | add, ostart | add, oend | add, handler);
        add = (add - hmirror) & hmirror;
        if (!add)
            break;
        handler->ref();
    }
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::mismatched_patch(
    memory_units_descriptor<Width, AddrShift> const &descriptor, u8 rkey, std::vector<mapping> &mappings, u32 entry)
{
    if constexpr (Width == 0)
        throw emu_fatalerror("populate_mismatched: no handler is narrower than an 8-bit bus\n");
    else
    {
        u8 const ukey = descriptor.rkey_to_ukey(rkey);
        base *const current = m_update_handlers[entry];
        base *const previous = current->is_units() ? current : nullptr;
        base *replacement = nullptr;
        for (mapping const &m : mappings)
            if (m.ukey == ukey && m.previous == previous)
            {
                if (m.patched)
                {
                    replacement = m.patched;
                    replacement->ref();
                }
                break;
            }
        if (!replacement)
        {
            using units = handler_entry_write_units<Width, AddrShift>;
            replacement = previous ? new units(descriptor, ukey, static_cast<units const *>(previous))
                                   : new units(descriptor, ukey, this->m_space);
            mappings.push_back(mapping{previous, replacement, ukey});
        }
        current->unref();
        m_update_handlers[entry] = replacement;
    }
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::populate_mismatched_nomirror(
    offs_t start, offs_t end, offs_t ostart, offs_t oend, memory_units_descriptor<Width, AddrShift> const &descriptor,
    u8 rkey, std::vector<mapping> &mappings)
{
    u32 start_entry = (start & m_layout.highmask) >> m_layout.lowbits;
    u32 end_entry = (end & m_layout.highmask) >> m_layout.lowbits;
    range_cut_before(ostart - 1, int(start_entry));
    range_cut_after(oend + 1, int(end_entry));

    if (start_entry == end_entry)
    {
        if ((start & m_layout.lowmask) || (end & m_layout.lowmask) != m_layout.lowmask)
            child_of(start_entry)->populate_mismatched_nomirror(start, end, ostart, oend, descriptor, rkey, mappings);
        else if (m_update_handlers[start_entry]->is_dispatch())
            m_update_handlers[start_entry]->populate_mismatched_nomirror(start, end, ostart, oend, descriptor, rkey,
                                                                         mappings);
        else
        {
            mismatched_patch(descriptor, rkey, mappings, start_entry);
            m_update_ranges[start_entry] = handler_entry::range{ostart, oend};
        }
        return;
    }

    if (start & m_layout.lowmask)
    {
        child_of(start_entry)->populate_mismatched_nomirror(start, start | m_layout.lowmask, ostart, oend, descriptor,
                                                            rkey & ~base::KEY_END, mappings);
        start_entry++;
        rkey &= ~base::KEY_START;
    }
    if ((end & m_layout.lowmask) != m_layout.lowmask)
    {
        child_of(end_entry)->populate_mismatched_nomirror(end & ~m_layout.lowmask, end, ostart, oend, descriptor,
                                                          rkey & ~base::KEY_START, mappings);
        end_entry--;
        rkey &= ~base::KEY_END;
    }
    for (u32 entry = start_entry; start_entry <= end_entry && entry <= end_entry; entry++)
    {
        u8 key = rkey;
        if (entry != start_entry)
            key &= ~base::KEY_START;
        if (entry != end_entry)
            key &= ~base::KEY_END;
        base *const handler = m_update_handlers[entry];
        if (handler->is_dispatch())
        {
            offs_t const first = offs_t(entry << m_layout.lowbits);
            handler->populate_mismatched_nomirror(first, first | m_layout.lowmask, ostart, oend, descriptor, key,
                                                  mappings);
        }
        else
        {
            mismatched_patch(descriptor, key, mappings, entry);
            m_update_ranges[entry] = handler_entry::range{ostart, oend};
        }
    }
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::populate_mismatched_mirror(
    offs_t start, offs_t end, offs_t ostart, offs_t oend, offs_t mirror,
    memory_units_descriptor<Width, AddrShift> const &descriptor, std::vector<mapping> &mappings)
{
    offs_t const hmirror = mirror & m_layout.highmask;
    offs_t const lmirror = mirror & m_layout.lowmask;
    offs_t add = 0;
    do
    {
        if (lmirror)
            child_of(slot_of(start | add))
                ->populate_mismatched_mirror(start, end, ostart | add, oend | add, lmirror, descriptor, mappings);
        else
            populate_mismatched_nomirror(start | add, end | add, ostart | add, oend | add, descriptor,
                                         base::KEY_START | base::KEY_END, mappings);
        add = (add - hmirror) & hmirror;
    } while (add);
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::populate_passthrough_nomirror(
    offs_t, offs_t, offs_t, offs_t, handler_entry_write_passthrough<Width, AddrShift> *, std::vector<mapping> &)
{
    throw emu_fatalerror("populate_passthrough_nomirror: taps are not built yet\n");
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::populate_passthrough_mirror(
    offs_t, offs_t, offs_t, offs_t, offs_t, handler_entry_write_passthrough<Width, AddrShift> *,
    std::vector<mapping> &)
{
    throw emu_fatalerror("populate_passthrough_mirror: taps are not built yet\n");
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::detach(
    std::unordered_set<handler_entry *> const &handlers)
{
    for (u32 entry = 0; entry != m_layout.count; entry++)
    {
        base *const handler = m_update_handlers[entry];
        if (handler->is_dispatch())
            handler->detach(handlers);
        else if (handler->is_passthrough())
            throw emu_fatalerror("detach: taps are not built yet\n");
    }
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::init_handlers(offs_t, offs_t, u32, offs_t, offs_t,
                                                                            base **, handler_entry::range *)
{
    throw emu_fatalerror("init_handlers: memory views are not built yet\n");
}

#define ZELK_HEDW_INSTANTIATE_ONE(hb, w, s) template class handler_entry_write_dispatch<hb, w, s>;
#define ZELK_HEDW_INSTANTIATE(w, s, first)                                                                               \
    static_assert(first == emu::detail::dispatch_first_highbits(w, s, true));                                            \
    template class handler_entry_write_dispatch_core<w, s>;                                                             \
    ZELK_HIGHBITS_FROM(first, ZELK_HEDW_INSTANTIATE_ONE, w, s)
