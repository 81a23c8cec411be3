// The bodies of the write dispatch nodes, for the per-shape units only.
#include "emu/emucore.h"
#include "emumem.h"
#include "emumem_hedw.h"
#include "emumem_heu.h"
#include "emumem_tap.h"

#include <algorithm>
#include <cstddef>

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
    : base(space, handler_entry::HANDLER_FLAG_VIEW), m_layout(layout), m_view(&view), m_window_start(view.addrstart()),
      m_window_end(view.addrend())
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
    if (this->is_view())
    {
        dump_view_map(map);
        return;
    }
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
void handler_entry_write_dispatch_core<Width, AddrShift>::dump_view_map(std::vector<memory_entry> &map) const
{
    offs_t const first = m_window_start;
    offs_t const last = m_window_end;
    // Once the view is gone only the state selected last can still be reached; it is listed
    // without a context.
    std::size_t const states = m_view ? m_handler_arrays.size() : 1;
    for (std::size_t i = 0; i != states; i++)
    {
        base *const *const handlers = m_view ? m_handler_arrays[i].get() : m_access_handlers;
        handler_entry::range const *const ranges = m_view ? m_range_arrays[i].get() : m_access_ranges;
        std::size_t const j = map.size();
        // Every state is listed over the whole window, from its first address on.
        offs_t cur = first;
        for (;;)
        {
            u32 const entry = slot_of(cur);
            base const *const handler = handlers[entry];
            if (handler->is_dispatch() || handler->is_view())
            {
                // The child walks on from the row before it, so it gets one that ends just below
                // where this walk stands.
                std::vector<memory_entry> sub;
                if (cur)
                    sub.push_back(memory_entry{cur - 1, cur - 1, nullptr});
                handler->dump_map(sub);
                bool const marker = cur != 0;
                for (std::size_t k = marker ? 1 : 0; k < sub.size(); k++)
                    if (sub[k].start <= last)
                    {
                        sub[k].end = std::min(sub[k].end, last);
                        map.push_back(std::move(sub[k]));
                    }
                if (map.size() == j || map.back().end < cur)
                    break;
            }
            else
            {
                offs_t end = ranges[entry].end;
                if (end < cur)
                    end = cur | m_layout.lowmask;
                map.push_back(
                    memory_entry{std::max(ranges[entry].start, cur), std::min(end, last), const_cast<base *>(handler)});
            }
            if (map.back().end >= last)
                break;
            cur = map.back().end + 1;
        }
        if (!m_view)
            break;
        memory_entry_context const context{m_view, i == 0, i == 0 ? 0 : m_view->id_to_slot(int(i) - 1)};
        for (std::size_t k = j; k != map.size(); k++)
            map[k].context.insert(map[k].context.begin(), context);
    }
}

template <int Width, int AddrShift> std::string handler_entry_write_dispatch_core<Width, AddrShift>::name() const
{
    return this->is_view() ? "view" : "dispatch";
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::enumerate_references(handler_entry::reflist &refs) const
{
    for (auto const &array : m_handler_arrays)
        for (u32 i = 0; i != m_layout.count; i++)
            if (array[i])
                refs.add(array[i]);
}

template <int Width, int AddrShift> void handler_entry_write_dispatch_core<Width, AddrShift>::refuse_access_selection()
{
    throw emu_fatalerror("out-of-range view selection.");
}

template <int Width, int AddrShift> void handler_entry_write_dispatch_core<Width, AddrShift>::select_u(int id)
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
void handler_entry_write_dispatch_core<Width, AddrShift>::populate_nomirror_subdispatch(u32 entry, offs_t start,
                                                                                        offs_t end, offs_t ostart,
                                                                                        offs_t oend, base *handler)
{
    if (m_update_handlers[entry]->is_dispatch())
    {
        m_update_handlers[entry]->populate_nomirror(start, end, ostart, oend, handler);
        return;
    }
    child_of(entry)->populate_nomirror(start, end, ostart, oend, handler);
    // The bits above the node keep a view's neighbours out of the child when the window lies
    // above the node's own span.
    range_cut_before((offs_t(entry << m_layout.lowbits) - 1) | (ostart & m_layout.upmask), int(entry));
    range_cut_after(offs_t(u64(entry + 1) << m_layout.lowbits) | (ostart & m_layout.upmask), int(entry));
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::populate_mirror_subdispatch(u32 entry, offs_t start,
                                                                                      offs_t end, offs_t ostart,
                                                                                      offs_t oend, offs_t mirror,
                                                                                      base *handler)
{
    if (m_update_handlers[entry]->is_dispatch())
    {
        m_update_handlers[entry]->populate_mirror(start, end, ostart, oend, mirror, handler);
        return;
    }
    child_of(entry)->populate_mirror(start, end, ostart, oend, mirror, handler);
    // The bits above the node keep a view's neighbours out of the child when the window lies
    // above the node's own span.
    range_cut_before((offs_t(entry << m_layout.lowbits) - 1) | (ostart & m_layout.upmask), int(entry));
    range_cut_after(offs_t(u64(entry + 1) << m_layout.lowbits) | (ostart & m_layout.upmask), int(entry));
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::populate_nomirror(offs_t start, offs_t end, offs_t ostart,
                                                                            offs_t oend, base *handler)
{
    u32 start_entry = (start & m_layout.highmask) >> m_layout.lowbits;
    u32 end_entry = (end & m_layout.highmask) >> m_layout.lowbits;
    range_cut_before(ostart - 1, int(start_entry));
    range_cut_after(oend + 1, int(end_entry));

    // A view copies what the slots held before it takes them.
    auto const init_view = [&](offs_t first, offs_t last)
    {
        if (handler->is_view())
        {
            std::ptrdiff_t const delta =
                std::ptrdiff_t(slot_of(ostart)) - std::ptrdiff_t(handler->dispatch_entry(ostart));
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
void handler_entry_write_dispatch_core<Width, AddrShift>::populate_mirror(offs_t start, offs_t end, offs_t ostart,
                                                                          offs_t oend, offs_t mirror, base *handler)
{
    offs_t const hmirror = mirror & m_layout.highmask;
    offs_t const lmirror = mirror & m_layout.lowmask;
    offs_t add = 0;
    for (;;)
    {
        if (lmirror)
            populate_mirror_subdispatch(slot_of(start | add), start | add, end | add, ostart | add, oend | add, lmirror,
                                        handler);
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
        child_of(start_entry)
            ->populate_mismatched_nomirror(start, start | m_layout.lowmask, ostart, oend, descriptor,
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
void handler_entry_write_dispatch_core<Width, AddrShift>::passthrough_patch(
    handler_entry_write_passthrough<Width, AddrShift> *handler, std::vector<mapping> &mappings, u32 entry)
{
    base *const previous = m_update_handlers[entry];
    base *patched = nullptr;
    for (mapping const &m : mappings)
        if (m.previous == previous)
        {
            if (m.patched)
            {
                patched = m.patched;
                patched->ref();
            }
            break;
        }
    if (!patched)
    {
        patched = handler->instantiate(previous);
        mappings.push_back(mapping{previous, patched, 0});
    }
    previous->unref();
    m_update_handlers[entry] = patched;
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::passthrough_whole(
    u32 entry, offs_t start, offs_t end, offs_t ostart, offs_t oend,
    handler_entry_write_passthrough<Width, AddrShift> *handler, std::vector<mapping> &mappings)
{
    if (m_update_handlers[entry]->is_dispatch())
    {
        m_update_handlers[entry]->populate_passthrough_nomirror(start, end, ostart, oend, handler, mappings);
        return;
    }
    passthrough_patch(handler, mappings, entry);
    handler_entry::range &range = m_update_ranges[entry];
    range.start = std::max(range.start, ostart);
    range.end = std::min(range.end, oend);
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::populate_passthrough_nomirror(
    offs_t start, offs_t end, offs_t ostart, offs_t oend, handler_entry_write_passthrough<Width, AddrShift> *handler,
    std::vector<mapping> &mappings)
{
    u32 start_entry = (start & m_layout.highmask) >> m_layout.lowbits;
    u32 end_entry = (end & m_layout.highmask) >> m_layout.lowbits;
    range_cut_before(ostart - 1, int(start_entry));
    range_cut_after(oend + 1, int(end_entry));

    if (start_entry == end_entry)
    {
        if ((start & m_layout.lowmask) || (end & m_layout.lowmask) != m_layout.lowmask)
            child_of(start_entry)->populate_passthrough_nomirror(start, end, ostart, oend, handler, mappings);
        else
            passthrough_whole(start_entry, start, end, ostart, oend, handler, mappings);
        return;
    }

    if (start & m_layout.lowmask)
    {
        child_of(start_entry)
            ->populate_passthrough_nomirror(start, start | m_layout.lowmask, ostart, oend, handler, mappings);
        start_entry++;
    }
    if ((end & m_layout.lowmask) != m_layout.lowmask)
    {
        child_of(end_entry)->populate_passthrough_nomirror(end & ~m_layout.lowmask, end, ostart, oend, handler,
                                                           mappings);
        end_entry--;
    }
    for (u32 entry = start_entry; entry <= end_entry && entry < m_layout.count; entry++)
    {
        // A child looks only at its own bits: give it the slot's whole block.
        offs_t const block = (start & m_layout.upmask) | offs_t(entry << m_layout.lowbits);
        passthrough_whole(entry, block, block | m_layout.lowmask, ostart, oend, handler, mappings);
    }
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::populate_passthrough_mirror(
    offs_t start, offs_t end, offs_t ostart, offs_t oend, offs_t mirror,
    handler_entry_write_passthrough<Width, AddrShift> *handler, std::vector<mapping> &mappings)
{
    offs_t const hmirror = mirror & m_layout.highmask;
    offs_t const lmirror = mirror & m_layout.lowmask;
    offs_t add = 0;
    do
    {
        if (lmirror)
            child_of(slot_of(start | add))
                ->populate_passthrough_mirror(start | add, end | add, ostart | add, oend | add, lmirror, handler,
                                              mappings);
        else
            populate_passthrough_nomirror(start | add, end | add, ostart | add, oend | add, handler, mappings);
        add = (add - hmirror) & hmirror;
    } while (add);
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::detach(std::unordered_set<handler_entry *> const &handlers,
                                                                 offs_t start, offs_t end)
{
    // A view takes its taps out of every state it has, not only the one being populated:
    // removing a group must leave no tap of it behind.
    // Only the slots over the group's addresses can hold its taps: a removal costs the group's
    // span, not the whole space.
    u32 const first = slot_of(start);
    u32 const last = slot_of(end);
    bool const view = this->is_view();
    std::size_t const arrays = view ? m_handler_arrays.size() : 1;
    for (std::size_t i = 0; i != arrays; i++)
    {
        base **const slots = view ? m_handler_arrays[i].get() : m_update_handlers;
        for (u32 entry = first; entry <= last; entry++)
        {
            // Several taps of the group may be stacked in one slot.
            while (slots[entry]->is_passthrough() && handlers.contains(slots[entry]))
            {
                auto *const passthrough =
                    static_cast<handler_entry_write_passthrough<Width, AddrShift> *>(slots[entry]);
                base *const next = passthrough->get_subhandler();
                next->ref();
                slots[entry] = next;
                passthrough->unref();
            }
            base *const handler = slots[entry];
            if (handler->is_dispatch() || handler->is_view() || handler->is_passthrough())
            {
                offs_t const block = (start & m_layout.upmask) | offs_t(entry << m_layout.lowbits);
                handler->detach(handlers, std::max(start, block), std::min(end, offs_t(block | m_layout.lowmask)));
            }
        }
    }
}

template <int Width, int AddrShift>
void handler_entry_write_dispatch_core<Width, AddrShift>::init_handlers(offs_t start_entry, offs_t end_entry,
                                                                        u32 lowbits, offs_t ostart, offs_t oend,
                                                                        base **dispatch, handler_entry::range *ranges)
{
    auto const clip = [this](handler_entry::range range)
    {
        if (this->is_view())
        {
            range.start = std::max(range.start, m_window_start);
            range.end = std::min(range.end, m_window_end);
        }
        return range;
    };
    auto const check = [this](u32 entry)
    {
        if (!(m_update_handlers[entry]->flags() & handler_entry::HANDLER_FLAG_UNMAPPED))
            throw emu_fatalerror("Collision on multiple init_handlers calls");
    };

    if (lowbits == m_layout.lowbits)
    {
        for (u32 entry = start_entry & (m_layout.count - 1); entry <= (end_entry & (m_layout.count - 1)); entry++)
        {
            check(entry);
            m_update_handlers[entry]->unref();
            m_update_handlers[entry] = dispatch[entry];
            m_update_ranges[entry] = clip(ranges[entry]);
            dispatch[entry]->ref();
        }
    }
    else if (lowbits > m_layout.lowbits)
    {
        u32 const d = lowbits - m_layout.lowbits;
        u32 const n = u32(1) << d;
        for (u32 j = 0; j <= end_entry - start_entry; j++)
        {
            dispatch[j]->ref(n);
            for (u32 e = 0; e != n; e++)
            {
                u32 const entry = ((j << d) & (m_layout.count - 1)) | e;
                check(entry);
                m_update_handlers[entry]->unref();
                m_update_handlers[entry] = dispatch[j];
                m_update_ranges[entry] = clip(ranges[j]);
            }
        }
    }
    else
    {
        // The caller's slots are finer: they all fall in one of ours, which gets a child.
        offs_t const first = offs_t(u64(start_entry) << lowbits) >> m_layout.lowbits;
        offs_t const last = offs_t(u64(end_entry) << lowbits) >> m_layout.lowbits;
        if (first != last)
            throw emu_fatalerror("Recursive init_handlers spanning multiple entries.\n");
        u32 const entry = first & (m_layout.count - 1);
        base *child = m_update_handlers[entry];
        if (!child->is_dispatch())
        {
            if (!(child->flags() & handler_entry::HANDLER_FLAG_UNMAPPED))
                throw emu_fatalerror("Collision on multiple init_handlers calls");
            child->unref();
            child = m_layout.make_child(this->m_space, m_update_ranges[entry], nullptr);
            m_update_handlers[entry] = child;
        }
        std::ptrdiff_t const delta = std::ptrdiff_t(slot_of(ostart)) - std::ptrdiff_t(child->dispatch_entry(ostart));
        child->init_handlers(start_entry, end_entry, lowbits, ostart, oend, dispatch + delta, ranges + delta);
    }
}

#define ZELK_HEDW_INSTANTIATE_ONE(hb, w, s) template class handler_entry_write_dispatch<hb, w, s>;
#define ZELK_HEDW_INSTANTIATE(w, s, first)                                                                             \
    static_assert(first == emu::detail::dispatch_first_highbits(w, s, true));                                          \
    template class handler_entry_write_dispatch_core<w, s>;                                                            \
    ZELK_HIGHBITS_FROM(first, ZELK_HEDW_INSTANTIATE_ONE, w, s)
