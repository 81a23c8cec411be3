// The template bodies of the concrete address spaces, for the per-shape units only.
#ifndef ZELK_EMU_MEMORY_EMUMEM_ASPACE_IMPL_H
#define ZELK_EMU_MEMORY_EMUMEM_ASPACE_IMPL_H

#include "emumem_aspace.h"

#include "addrmap.h"
#include "emu/device.h"
#include "emu/dimemory.h"
#include "emu/emucore.h"
#include "emumem_hedp.h"
#include "emumem_hedr.h"
#include "emumem_hedw.h"
#include "emumem_hem.h"
#include "emumem_hep.h"
#include "emumem_heun.h"
#include "emumem_narrow.h"
#include "emumem_tap.h"
#include "emu/ioport.h"
#include "lib/osdcore/osdoutput.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

namespace emu::detail
{

// Binds a handler delegate to its device; a device of the wrong class is reported with the
// install's arguments and the failure goes on to the caller.
template <typename Delegate>
void bind_handler_delegate(Delegate &handler, char const *side, offs_t addrstart, offs_t addrend, offs_t addrmask,
                           offs_t addrmirror, offs_t addrselect, u64 unitmask)
{
    // The error is printed here because this frame still has the install's arguments. An empty
    // delegate should not get this far: the installers call refuse_empty_delegate first.
    try
    {
        handler.resolve();
    }
    catch (binding_type_exception const &)
    {
        // A delegate without a name gives a null pointer, which must not reach the %s, so an empty
        // string takes its place.
        osd_printf_error("Binding error while installing %s handler %s for range 0x%X-0x%X mask 0x%X mirror 0x%X "
                         "select 0x%X umask 0x%X\n",
                         side, handler.name() ? handler.name() : "", addrstart, addrend, addrmask, addrmirror,
                         addrselect, unitmask);
        // A bare throw passes on the same exception object, so the caller can still catch it as
        // binding_type_exception.
        throw;
    }
}

// Stops an install whose delegate has no target. The installers call it before they bind, allocate
// or touch a tree, so the fatal error leaves the space's handlers as they were.
template <typename Delegate>
void refuse_empty_delegate(Delegate const &handler, char const *function, char const *side, offs_t addrstart,
                           offs_t addrend, offs_t addrmask, offs_t addrmirror, offs_t addrselect)
{
    if (handler.isnull())
        throw emu_fatalerror("%s: In range %x-%x mask %x mirror %x select %x, the %s delegate is empty.\n", function,
                             addrstart, addrend, addrmask, addrmirror, addrselect, side);
}

// The handler width of a delegate type, in bits.
template <typename Delegate> constexpr int delegate_bits() noexcept
{
    // This has to be a compile-time value: the installers use it in if constexpr to choose between
    // the too-wide, narrow and bus-width branches.
    return emu::detail::handler_delegate_traits<Delegate>::bits;
}

} // namespace emu::detail

// Records, or releases, the two dispatch nodes a view keeps a reference to. While they are in
// m_held_handlers, count_references adds one reference for each, which accounts for the view's own
// hold on them beside those of the trees.
template <int Width, int AddrShift>
void address_space_shape<Width, AddrShift>::hold_view_nodes(handler_entry *r, handler_entry *w, bool hold)
{
    if (hold)
    {
        // The container is a set, so holding the same node twice still counts as one reference.
        m_held_handlers.insert(r);
        m_held_handlers.insert(w);
        return;
    }
    // The view is going: the tree keeps its nodes, which must not look at it again.
    m_held_handlers.erase(r);
    m_held_handlers.erase(w);
    // The casts are unchecked: r must be a read dispatch node and w a write dispatch node of this
    // very Width and AddrShift, as install_view requires of the nodes it gets from the view.
    static_cast<handler_entry_read_dispatch_core<Width, AddrShift> *>(r)->forget_view();
    static_cast<handler_entry_write_dispatch_core<Width, AddrShift> *>(w)->forget_view();
}

// Turns the run-time highbits into a template argument by trying First, First + 1 and so on up to
// Last. With First 1 and highbits 12, eleven steps fail to match and the twelfth creates the
// dispatch nodes for 12 bits. If no step matched, both roots would stay null, so the constructor
// has to pass a value inside the bounds.
template <int Level, int Width, int AddrShift, endianness_t Endian>
template <int First, int Last>
void address_space_specific<Level, Width, AddrShift, Endian>::make_roots(int highbits, handler_entry::range const &full)
{
    // This ends the recursion at compile time. An ordinary if would still instantiate make_roots
    // for First + 1 past Last, without end.
    if constexpr (First <= Last)
    {
        if (highbits == First)
        {
            // Each root starts with one reference, which belongs to the space and is dropped in
            // the destructor of address_space_shape.
            m_read_root = new handler_entry_read_dispatch<First, Width, AddrShift>(this, full, nullptr);
            m_write_root = new handler_entry_write_dispatch<First, Width, AddrShift>(this, full, nullptr);
        }
        else
            make_roots<First + 1, Last>(highbits, full);
    }
}

// The base constructor runs first and makes the shared unmapped and nop handlers, then the roots
// are built for the address width, and last their slot tables are picked up for the access paths.
template <int Level, int Width, int AddrShift, endianness_t Endian>
address_space_specific<Level, Width, AddrShift, Endian>::address_space_specific(memory_manager &manager,
                                                                                device_memory_interface &memory,
                                                                                int spacenum, int address_width)
    : address_space_shape<Width, AddrShift>(manager, memory, spacenum)
{
    // A level serves only its own widths: its root routes from bit ROOT_SHIFT up.
    bool const fits = Level ? (address_width >= 15 && address_width <= 32) : (address_width >= 1 && address_width < 15);
    // Width 14 still belongs to level 0 and width 15 is the first of level 1. Throwing here
    // destroys the finished base part while both root pointers are null, which its destructor
    // allows for.
    if (!fits)
        throw emu_fatalerror("Unhandled address bus width %d\n", address_width);

    // A width of 16 shifts by 16 and gives 0 to 0xffff; a width of 32 shifts by 0 and keeps the
    // full 0xffffffff. A width of 0 would shift by 32, which is undefined, but the check above has
    // refused it.
    handler_entry::range const full{0, offs_t(0xffffffffU >> (32 - address_width))};
    // The root must reach at least up to the bits of one bus word. With Width 3, AddrShift 0 and
    // an address width of 2, highbits becomes 3 although the range still ends at 3.
    int const highbits = std::max(address_width, Width + AddrShift);
    // These bounds repeat the limits of the width check, with the floor of highbits added for
    // level 0. Change them together, or make_roots may find no match.
    constexpr int first = Level ? 15 : std::max(1, Width + AddrShift);
    constexpr int last = Level ? 32 : 14;
    make_roots<first, last>(highbits, full);

    // Taken once, after the roots exist, so that read_native and write_native can index the tables
    // without going through the root. On level 1, address 0x12345 shifted right by 14 selects slot
    // 4.
    m_read_slots = m_read_root->get_dispatch();
    m_write_slots = m_write_root->get_dispatch();
}

// Leaves the roots null, because their type depends on the level and address width, which only the
// concrete space knows.
template <int Width, int AddrShift>
address_space_shape<Width, AddrShift>::address_space_shape(memory_manager &manager, device_memory_interface &memory,
                                                           int spacenum)
    : address_space(manager, memory, spacenum)
{
    // These four are made with flags 0 and shared: unmap_generic takes another reference to one of
    // them when its caller passes no flags, and creates a new entry otherwise.
    m_unmapped_read = new handler_entry_read_unmapped<Width, AddrShift>(this, 0);
    m_unmapped_write = new handler_entry_write_unmapped<Width, AddrShift>(this, 0);
    m_nop_read = new handler_entry_read_nop<Width, AddrShift>(this, 0);
    m_nop_write = new handler_entry_write_nop<Width, AddrShift>(this, 0);
}

template <int Width, int AddrShift> address_space_shape<Width, AddrShift>::~address_space_shape()
{
    // A root is null when the concrete constructor threw before make_roots, so each one is tested
    // before its reference is dropped.
    if (m_read_root)
        m_read_root->unref();
    if (m_write_root)
        m_write_root->unref();
}

// Works out the reference counts the handlers ought to have, starting from the holders outside the
// trees: the space's own pointers and the nodes held for views. Another long-lived holder of a
// handler has to be added here too, or the check will report a mismatch.
template <int Width, int AddrShift>
handler_entry::reflist address_space_shape<Width, AddrShift>::count_references() const
{
    handler_entry::reflist refs;
    refs.add(m_read_root);
    refs.add(m_write_root);
    refs.add(m_unmapped_read);
    refs.add(m_unmapped_write);
    refs.add(m_nop_read);
    refs.add(m_nop_write);
    for (handler_entry *const held : m_held_handlers)
        refs.add(held);
    // This comes after the additions, since it works from the entries collected so far.
    refs.propagate();
    return refs;
}

template <int Width, int AddrShift>
std::vector<handler_entry::reference_mismatch> address_space_shape<Width, AddrShift>::check_reference_counts() const
{
    return count_references().check();
}

template <int Width, int AddrShift> void address_space_shape<Width, AddrShift>::validate_reference_counts() const
{
    // A mismatch ends the program. Callers that want to look at the mismatches themselves use
    // check_reference_counts, which returns them.
    if (!check_reference_counts().empty())
    {
        // std::abort need not flush the stdio buffers, so what was already written to stderr is
        // pushed out first.
        std::fflush(stderr);
        std::abort();
    }
}

template <int Width, int AddrShift>
void address_space_shape<Width, AddrShift>::remove_passthrough(std::unordered_set<handler_entry *> &handlers,
                                                               offs_t start, offs_t end)
{
    // The caches are invalidated before the range test, so this happens even when start lies above
    // end, which stands for an empty range and leaves the trees alone.
    invalidate_caches(read_or_write::READWRITE);
    if (start > end)
        return;
    // The same set is offered to both trees, because one passthrough can own a read tap and a
    // write tap, as install_readwrite_tap creates them.
    m_read_root->detach(handlers, start, end);
    m_write_root->detach(handlers, start, end);
}

template <int Width, int AddrShift>
std::string address_space_shape<Width, AddrShift>::get_handler_string(read_or_write readorwrite, offs_t address) const
{
    // lookup fills these with the stretch the handler serves; here they are needed only to make
    // the call.
    offs_t start, end;
    if (readorwrite == read_or_write::READ)
    {
        read_type *handler;
        m_read_root->lookup(address, start, end, handler);
        return handler->name();
    }
    write_type *handler;
    m_write_root->lookup(address, start, end, handler);
    return handler->name();
}

template <int Width, int AddrShift>
void address_space_shape<Width, AddrShift>::dump_maps(std::vector<memory_entry> &read_map,
                                                      std::vector<memory_entry> &write_map) const
{
    // Old rows are dropped first, so a caller may pass vectors it has used before.
    read_map.clear();
    write_map.clear();
    m_read_root->dump_map(read_map);
    m_write_root->dump_map(write_map);
}

// Finds the handler at the address and asks it for a direct pointer. The bounds that lookup found
// are returned even when base stays null, so the caller also learns the stretch over which the
// answer "not plain memory" was found.
template <int Width, int AddrShift>
memory_plain_range address_space_shape<Width, AddrShift>::plain_memory_at(read_or_write side, offs_t address) const
{
    memory_plain_range range{0, 0, nullptr, false};
    if (side == read_or_write::WRITE)
    {
        write_type *handler = nullptr;
        m_write_root->lookup(address, range.start, range.end, handler);
        // The cast yields null for a handler outside the memory class, and linear_block can give
        // null as well. Both leave base null, which is why writable is taken from base and not
        // from the cast.
        if (auto const *memory = dynamic_cast<handler_entry_write_memory<Width, AddrShift> const *>(handler))
            range.base = reinterpret_cast<u8 *>(memory->linear_block(range.start, range.end));
        range.writable = range.base != nullptr;
    }
    else
    {
        read_type *handler = nullptr;
        m_read_root->lookup(address, range.start, range.end, handler);
        // A read-side query leaves writable false, even where writes reach the same memory.
        // plain_memory_ranges is the method that compares the two sides.
        if (auto const *memory = dynamic_cast<handler_entry_read_memory<Width, AddrShift> const *>(handler))
            range.base = reinterpret_cast<u8 *>(memory->linear_block(range.start, range.end));
    }
    return range;
}

// Walks the read rows against the write rows and cuts each plain read row where the write side
// changes. With read memory at 0x0000-0x1fff, writes to the same memory at 0x0000-0x0fff and a nop
// above, the result is a writable range 0x0000-0x0fff and a read-only one 0x1000-0x1fff. The walk
// relies on both lists being in ascending address order.
template <int Width, int AddrShift>
std::vector<memory_plain_range> address_space_shape<Width, AddrShift>::plain_memory_ranges() const
{
    std::vector<memory_entry> reads, writes;
    dump_maps(reads, writes);
    // rows inside a view change with it: only the space's own rows count
    std::erase_if(writes, [](memory_entry const &row) { return !row.context.empty(); });
    std::vector<memory_plain_range> ranges;
    // Joins a piece to the previous range when the addresses touch, writable agrees and the host
    // memory runs on without a break. After 0x0000-0x0fff at base, a piece starting at 0x1000
    // joins only if it lies at base + address_to_byte(0x1000).
    auto append = [this, &ranges](offs_t start, offs_t end, u8 *base, bool writable)
    {
        if (!ranges.empty())
        {
            memory_plain_range &last = ranges.back();
            if (last.end + 1 == start && last.writable == writable &&
                last.base + address_to_byte(start - last.start) == base)
            {
                last.end = end;
                return;
            }
        }
        ranges.push_back(memory_plain_range{start, end, base, writable});
    };
    std::size_t w = 0;
    for (memory_entry const &row : reads)
    {
        // The read rows of views are skipped here, while those of the write side were erased
        // beforehand. A read row that lies over a write-side view therefore meets a gap and comes
        // out as not writable.
        if (!row.context.empty())
            continue;
        auto const *const memory = dynamic_cast<handler_entry_read_memory<Width, AddrShift> const *>(row.entry);
        // linear_block is asked about the whole row and may still return null, in which case the
        // row is left out of the result.
        u8 *const base = memory ? reinterpret_cast<u8 *>(memory->linear_block(row.start, row.end)) : nullptr;
        if (!base)
            continue;
        // Write rows that end before this read row cannot matter to later ones either, so w moves
        // forward for good. It stops at the first row that may overlap, because one write row can
        // span several read rows.
        while (w < writes.size() && writes[w].end < row.start)
            ++w;
        // one piece per write-side row (or gap) over the row
        for (offs_t at = row.start;;)
        {
            // The host address that reads at this address use; the write side has to arrive at the
            // same one.
            u8 *const here = base + address_to_byte(at - row.start);
            // These defaults hold when no write row is left: the rest of the read row becomes one
            // piece that is not writable.
            offs_t end = row.end;
            bool writable = false;
            // The search uses its own index from w on, so that w stays in place for the next read
            // row.
            std::size_t k = w;
            while (k < writes.size() && writes[k].end < at)
                ++k;
            if (k < writes.size() && writes[k].start <= at)
            {
                memory_entry const &wrow = writes[k];
                // The piece ends with whichever row ends first.
                end = std::min(end, wrow.end);
                auto const *const wmemory =
                    dynamic_cast<handler_entry_write_memory<Width, AddrShift> const *>(wrow.entry);
                u8 *const wbase =
                    wmemory ? reinterpret_cast<u8 *>(wmemory->linear_block(wrow.start, wrow.end)) : nullptr;
                // A write handler for plain memory is not enough: it must store to the very bytes
                // the reads come from. For a write row starting at 0x1000 and a piece at 0x2000,
                // its base plus address_to_byte(0x1000) has to equal here. Reads from one block
                // with writes to another give false.
                writable = wbase && wbase + address_to_byte(at - wrow.start) == here;
            }
            else if (k < writes.size())
                end = std::min(end, writes[k].start - 1);
            // In a gap, end was cut to the address before the next write row. That row starts
            // above at, so the subtraction cannot wrap and the piece holds at least one address.
            append(at, end, here, writable);
            // The loop is left before at moves on. With a row that ends at the highest offs_t, end
            // + 1 would wrap to 0 and a test on at would start over.
            if (end == row.end)
                break;
            at = end + 1;
        }
    }
    return ranges;
}

template <int Level, int Width, int AddrShift, endianness_t Endian>
void address_space_specific<Level, Width, AddrShift, Endian>::accessors(data_accessors &accessors) const
{
    // Each entry casts the address_space it is given to this concrete type without a check, so a
    // table filled here must be used only with spaces of the same level, shape and byte order.
    accessors.read_byte = &read_byte_static;
    accessors.read_word = &read_word_static;
    accessors.read_word_masked = &read_word_masked_static;
    accessors.read_dword = &read_dword_static;
    accessors.read_dword_masked = &read_dword_masked_static;
    accessors.read_qword = &read_qword_static;
    accessors.read_qword_masked = &read_qword_masked_static;
    accessors.write_byte = &write_byte_static;
    accessors.write_word = &write_word_static;
    accessors.write_word_masked = &write_word_masked_static;
    accessors.write_dword = &write_dword_static;
    accessors.write_dword_masked = &write_dword_masked_static;
    accessors.write_qword = &write_qword_static;
    accessors.write_qword_masked = &write_qword_masked_static;
}

// Checks and binds the delegate, normalises the range, then installs by width. On a 16-bit bus
// (Width 1, 8 << 1 = 16) an 8-bit delegate goes through install_narrow, a 16-bit one gets a single
// entry in the read tree, and a 32-bit one is refused.
template <int Width, int AddrShift>
template <typename Delegate>
void address_space_shape<Width, AddrShift>::install_read_impl(offs_t addrstart, offs_t addrend, offs_t addrmask,
                                                              offs_t addrmirror, offs_t addrselect, Delegate handler,
                                                              u64 unitmask, int cswidth, u16 flags)
{
    constexpr int bits = emu::detail::delegate_bits<Delegate>();
    emu::detail::refuse_empty_delegate(handler, "install_read_handler", "read", addrstart, addrend, addrmask,
                                       addrmirror, addrselect);
    // The delegate was passed by value, so it is this call's own copy that is resolved and then
    // handed to the handler entry.
    emu::detail::bind_handler_delegate(handler, "read", addrstart, addrend, addrmask, addrmirror, addrselect, unitmask);
    // Being too wide is an error of the call, not of the compilation, so the template can still be
    // instantiated for such delegates. The rest of the body is discarded for them.
    if constexpr (bits > (8 << Width))
        throw emu_fatalerror("install_read_handler: cannot install a %d-wide handler in a %d-wide bus", bits,
                             8 << Width);
    else
    {
        offs_t nstart, nend, nmask, nmirror;
        u64 nunitmask;
        int ncswidth;
        // From here on the n-prefixed values replace the caller's arguments; the originals serve
        // only for error messages.
        check_optimize_all("install_read_handler", bits, addrstart, addrend, addrmask, addrmirror, addrselect, unitmask,
                           cswidth, nstart, nend, nmask, nmirror, nunitmask, ncswidth);
        if constexpr (bits < (8 << Width))
        {
            // This needs the normalised unit mask, so it follows check_optimize_all, and it still
            // comes before the tree changes.
            emu::detail::refuse_lane_count("install_read_handler", addrstart, addrend, addrmask, addrmirror, addrselect,
                                           nunitmask, bits);
            // Both roots are passed, but the write delegate type is void and its pointer null, so
            // this call installs the read side. The read delegate goes in as the address of a
            // parameter, which ends with this call.
            emu::detail::install_narrow<Width, AddrShift, Delegate, void>(
                this, m_config.endianness(), m_read_root, &handler, m_write_root, nullptr, flags, nstart, nend, nmask,
                nmirror, nunitmask, ncswidth);
            invalidate_caches(read_or_write::READ);
        }
        else
        {
            auto *const hand = new handler_entry_read_delegate<Width, AddrShift, Delegate>(this, flags, handler);
            // The base is rounded down to a bus word to match read_native, which clears the same
            // bits of the address. With a NATIVE_MASK of 1, a start of 0x1001 becomes 0x1000.
            hand->set_address_info(nstart & ~NATIVE_MASK, nmask);
            // The entry's initial reference passes to the tree, so there is no unref here, unlike
            // in the tap installers.
            m_read_root->populate(nstart, nend, nmirror, hand);
            // Done after the tree has changed, so that a cache filled again afterwards finds the
            // new entry.
            invalidate_caches(read_or_write::READ);
        }
    }
}

// The write-side twin of install_read_impl, with the same order of checks; it changes the write
// tree and invalidates the write caches alone.
template <int Width, int AddrShift>
template <typename Delegate>
void address_space_shape<Width, AddrShift>::install_write_impl(offs_t addrstart, offs_t addrend, offs_t addrmask,
                                                               offs_t addrmirror, offs_t addrselect, Delegate handler,
                                                               u64 unitmask, int cswidth, u16 flags)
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
        check_optimize_all("install_write_handler", bits, addrstart, addrend, addrmask, addrmirror, addrselect,
                           unitmask, cswidth, nstart, nend, nmask, nmirror, nunitmask, ncswidth);
        if constexpr (bits < (8 << Width))
        {
            emu::detail::refuse_lane_count("install_write_handler", addrstart, addrend, addrmask, addrmirror,
                                           addrselect, nunitmask, bits);
            // Here the read delegate is the one that is void and null.
            emu::detail::install_narrow<Width, AddrShift, void, Delegate>(
                this, m_config.endianness(), m_read_root, nullptr, m_write_root, &handler, flags, nstart, nend, nmask,
                nmirror, nunitmask, ncswidth);
            invalidate_caches(read_or_write::WRITE);
        }
        else
        {
            auto *const hand = new handler_entry_write_delegate<Width, AddrShift, Delegate>(this, flags, handler);
            hand->set_address_info(nstart & ~NATIVE_MASK, nmask);
            m_write_root->populate(nstart, nend, nmirror, hand);
            invalidate_caches(read_or_write::WRITE);
        }
    }
}

template <int Width, int AddrShift>
template <typename ReadDelegate, typename WriteDelegate>
void address_space_shape<Width, AddrShift>::install_readwrite_impl(offs_t addrstart, offs_t addrend, offs_t addrmask,
                                                                   offs_t addrmirror, offs_t addrselect,
                                                                   ReadDelegate rhandler, WriteDelegate whandler,
                                                                   u64 unitmask, int cswidth, u16 flags)
{
    constexpr int bits = emu::detail::delegate_bits<ReadDelegate>();
    // One unit mask and one call of check_optimize_all serve both sides, which works only if both
    // delegates have the same width.
    static_assert(bits == emu::detail::delegate_bits<WriteDelegate>());
    emu::detail::refuse_empty_delegate(rhandler, "install_readwrite_handler", "read", addrstart, addrend, addrmask,
                                       addrmirror, addrselect);
    emu::detail::refuse_empty_delegate(whandler, "install_readwrite_handler", "write", addrstart, addrend, addrmask,
                                       addrmirror, addrselect);
    emu::detail::bind_handler_delegate(rhandler, "read", addrstart, addrend, addrmask, addrmirror, addrselect,
                                       unitmask);
    // Both delegates are checked and bound before either tree changes, so a bad write delegate
    // does not leave a read handler installed by itself.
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
        check_optimize_all("install_readwrite_handler", bits, addrstart, addrend, addrmask, addrmirror, addrselect,
                           unitmask, cswidth, nstart, nend, nmask, nmirror, nunitmask, ncswidth);
        if constexpr (bits < (8 << Width))
        {
            emu::detail::refuse_lane_count("install_readwrite_handler", addrstart, addrend, addrmask, addrmirror,
                                           addrselect, nunitmask, bits);
            // Both delegates go into one call, which receives the same normalised range and unit
            // mask for the two sides.
            emu::detail::install_narrow<Width, AddrShift, ReadDelegate, WriteDelegate>(
                this, m_config.endianness(), m_read_root, &rhandler, m_write_root, &whandler, flags, nstart, nend,
                nmask, nmirror, nunitmask, ncswidth);
            invalidate_caches(read_or_write::READWRITE);
        }
        else
        {
            auto *const rhand = new handler_entry_read_delegate<Width, AddrShift, ReadDelegate>(this, flags, rhandler);
            rhand->set_address_info(nstart & ~NATIVE_MASK, nmask);
            m_read_root->populate(nstart, nend, nmirror, rhand);

            // The write side needs an entry of its own, with its own reference and address info,
            // as the two trees hold different entry types.
            auto *const whand =
                new handler_entry_write_delegate<Width, AddrShift, WriteDelegate>(this, flags, whandler);
            whand->set_address_info(nstart & ~NATIVE_MASK, nmask);
            m_write_root->populate(nstart, nend, nmirror, whand);

            invalidate_caches(read_or_write::READWRITE);
        }
    }
}

template <int Width, int AddrShift>
void address_space_shape<Width, AddrShift>::unmap_generic(offs_t addrstart, offs_t addrend, offs_t addrmirror,
                                                          u16 flags, read_or_write readorwrite, bool quiet)
{
    offs_t nstart, nend, nmask, nmirror;
    // nmask is filled in by the call but not used: the unmapped and nop entries get no address
    // info, so one entry can serve many ranges.
    check_optimize_mirror("unmap_generic", addrstart, addrend, addrmirror, nstart, nend, nmask, nmirror);

    // The sides are tested as bits, so READWRITE runs both blocks.
    if (u32(readorwrite) & u32(read_or_write::READ))
    {
        read_type *handler;
        if (flags)
            handler = quiet ? static_cast<read_type *>(new handler_entry_read_nop<Width, AddrShift>(this, flags))
                            : new handler_entry_read_unmapped<Width, AddrShift>(this, flags);
        else
        {
            // A shared entry needs an extra reference, because populate takes one over. Without
            // the ref(), the space's own reference would be used up. A newly created entry already
            // brings one along.
            handler = static_cast<read_type *>(quiet ? m_nop_read : m_unmapped_read);
            handler->ref();
        }
        m_read_root->populate(nstart, nend, nmirror, handler);
    }
    if (u32(readorwrite) & u32(read_or_write::WRITE))
    {
        write_type *handler;
        if (flags)
            handler = quiet ? static_cast<write_type *>(new handler_entry_write_nop<Width, AddrShift>(this, flags))
                            : new handler_entry_write_unmapped<Width, AddrShift>(this, flags);
        else
        {
            // The same reference rule holds for the shared write entries.
            handler = static_cast<write_type *>(quiet ? m_nop_write : m_unmapped_write);
            handler->ref();
        }
        m_write_root->populate(nstart, nend, nmirror, handler);
    }
    invalidate_caches(readorwrite);
}

template <int Width, int AddrShift>
void address_space_shape<Width, AddrShift>::install_ram_generic(offs_t addrstart, offs_t addrend, offs_t addrmirror,
                                                                u16 flags, read_or_write readorwrite, void *baseptr)
{
    offs_t nstart, nend, nmask, nmirror;
    check_optimize_mirror("install_ram_generic", addrstart, addrend, addrmirror, nstart, nend, nmask, nmirror);
    // Tested before either tree changes, so a null pointer installs nothing.
    if (!baseptr)
        throw emu_fatalerror("%s: In range %x-%x mirror %x, the memory pointer is null.\n", "install_ram_generic",
                             addrstart, addrend, addrmirror);

    if (u32(readorwrite) & u32(read_or_write::READ))
    {
        // The read and write entries are separate but get the same baseptr and address info. This
        // is what lets plain_memory_ranges report the stretch as writable.
        auto *const handler = new handler_entry_read_memory<Width, AddrShift>(this, flags, baseptr);
        handler->set_address_info(nstart & ~NATIVE_MASK, nmask);
        m_read_root->populate(nstart, nend, nmirror, handler);
    }
    if (u32(readorwrite) & u32(read_or_write::WRITE))
    {
        auto *const handler = new handler_entry_write_memory<Width, AddrShift>(this, flags, baseptr);
        handler->set_address_info(nstart & ~NATIVE_MASK, nmask);
        m_write_root->populate(nstart, nend, nmirror, handler);
    }
    invalidate_caches(readorwrite);
}

template <int Width, int AddrShift>
void address_space_shape<Width, AddrShift>::install_bank_generic(offs_t addrstart, offs_t addrend, offs_t addrmirror,
                                                                 u16 flags, memory_bank *rbank, memory_bank *wbank)
{
    offs_t nstart, nend, nmask, nmirror;
    check_optimize_mirror("install_bank_generic", addrstart, addrend, addrmirror, nstart, nend, nmask, nmirror);

    // Either bank may be null, and that side of the range then keeps its present handlers.
    if (rbank)
    {
        auto *const handler = new handler_entry_read_memory_bank<Width, AddrShift>(this, flags, *rbank);
        handler->set_address_info(nstart & ~NATIVE_MASK, nmask);
        m_read_root->populate(nstart, nend, nmirror, handler);
        // The bank is marked once its entry is in the tree. If both arguments name the same bank,
        // it is marked twice.
        rbank->set_mapped();
    }
    if (wbank)
    {
        auto *const handler = new handler_entry_write_memory_bank<Width, AddrShift>(this, flags, *wbank);
        handler->set_address_info(nstart & ~NATIVE_MASK, nmask);
        m_write_root->populate(nstart, nend, nmirror, handler);
        wbank->set_mapped();
    }
    // Without a read bank the choice falls to WRITE, with no further look at wbank.
    invalidate_caches(rbank ? (wbank ? read_or_write::READWRITE : read_or_write::READ) : read_or_write::WRITE);
}

template <int Width, int AddrShift>
void address_space_shape<Width, AddrShift>::install_readwrite_port(offs_t addrstart, offs_t addrend, offs_t addrmirror,
                                                                   u16 flags, std::string rtag, std::string wtag)
{
    offs_t nstart, nend, nmask, nmirror;
    check_optimize_mirror("install_readwrite_port", addrstart, addrend, addrmirror, nstart, nend, nmask, nmirror);

    // Both ports are found before either side changes, so a missing one leaves nothing behind.
    device_t &owner = m_device.owner() ? *m_device.owner() : m_device;
    // The tags are looked up from the device's owner, or from the device itself if it has none. An
    // empty tag leaves its pointer null, and that side is not touched.
    ioport_port *rport = nullptr;
    ioport_port *wport = nullptr;
    if (!rtag.empty())
    {
        rport = owner.ioport(rtag);
        if (!rport)
            throw emu_fatalerror("Attempted to map non-existent port '%s' for read in space %s of device '%s'\n", rtag,
                                 m_name, m_device.tag());
    }
    if (!wtag.empty())
    {
        wport = owner.ioport(wtag);
        if (!wport)
            throw emu_fatalerror("Attempted to map non-existent port '%s' for write in space %s of device '%s'\n", wtag,
                                 m_name, m_device.tag());
    }

    // The port entry is given no address info, unlike the memory and delegate entries. Its initial
    // reference goes to the tree.
    if (rport)
        m_read_root->populate(nstart, nend, nmirror,
                              new handler_entry_read_ioport<Width, AddrShift>(this, flags, rport));
    if (wport)
        m_write_root->populate(nstart, nend, nmirror,
                               new handler_entry_write_ioport<Width, AddrShift>(this, flags, wport));
    invalidate_caches(rport ? (wport ? read_or_write::READWRITE : read_or_write::READ) : read_or_write::WRITE);
}

template <int Width, int AddrShift>
void address_space_shape<Width, AddrShift>::install_device_delegate(offs_t addrstart, offs_t addrend, device_t &device,
                                                                    address_map_constructor &delegate, u64 unitmask,
                                                                    int cswidth, u16 flags)
{
    // Installs a device's own map by building an address_map for the range and sending it through
    // the same population step as a complete map. The range is checked first, before the map is
    // constructed.
    check_address("install_device_delegate", addrstart, addrend);
    address_map map(*this, addrstart, addrend, unitmask, cswidth, flags, m_device, delegate);
    // The submaps are brought in while the map is still local to this call, before
    // prepare_device_map and populate_from_map work on it.
    map.import_submaps(m_manager.machine(), device, m_config.data_width(), m_config.endianness(),
                       m_config.addr_shift());
    prepare_device_map(map);
    populate_from_map(&map);
}

template <int Width, int AddrShift>
void address_space_shape<Width, AddrShift>::install_view(offs_t addrstart, offs_t addrend, offs_t addrmirror,
                                                         memory_view &view)
{
    offs_t nstart, nend, nmask, nmirror;
    // The trees use the normalised range, while the view is given the caller's original start and
    // end.
    check_optimize_mirror("install_view", addrstart, addrend, addrmirror, nstart, nend, nmask, nmirror);
    auto const [r, w] = view.make_handlers(*this, addrstart, addrend);
    // The view keeps its own reference; the trees take one more each.
    r->ref();
    // The casts are unchecked, so the view must have built its nodes for this space's Width and
    // AddrShift.
    m_read_root->populate(nstart, nend, nmirror, static_cast<read_type *>(r));
    w->ref();
    m_write_root->populate(nstart, nend, nmirror, static_cast<write_type *>(w));
    // This comes last, when both trees already contain the view's nodes.
    view.make_subdispatch("");
}

// Places a tap over the handlers in the range and returns the handle by which it is managed. The
// existing handlers stay: populate_passthrough is used here in place of populate.
template <int Width, int AddrShift>
memory_passthrough_handler address_space_shape<Width, AddrShift>::install_read_tap(offs_t addrstart, offs_t addrend,
                                                                                   offs_t addrmirror, std::string name,
                                                                                   memory_tap<uX> tap,
                                                                                   memory_passthrough_handler *mph)
{
    emu::detail::refuse_empty_tap(tap, "install_read_tap", "read", addrstart, addrend, addrmirror);
    offs_t nstart, nend, nmask, nmirror;
    check_optimize_mirror("install_read_tap", addrstart, addrend, addrmirror, nstart, nend, nmask, nmirror);
    auto const impl = make_mph(mph);
    // The covered span reaches from the first address to the end of the highest mirror. For
    // 0x1000-0x10ff with mirror 0x4000 it is 0x1000-0x50ff, which also includes addresses between
    // the copies.
    impl->cover(nstart, nend | nmirror);
    auto *const handler = new handler_entry_read_tap<Width, AddrShift>(this, *impl, std::move(name), std::move(tap));
    m_read_root->populate_passthrough(nstart, nend, nmirror, handler);
    // populate_passthrough does not take over the initial reference, so it is dropped here; after
    // that the tap lives on the references others hold. The call must stay behind the population,
    // or the entry could be gone before it is used.
    handler->unref();
    invalidate_caches(read_or_write::READ);
    return memory_passthrough_handler(impl);
}

template <int Width, int AddrShift>
memory_passthrough_handler address_space_shape<Width, AddrShift>::install_write_tap(offs_t addrstart, offs_t addrend,
                                                                                    offs_t addrmirror, std::string name,
                                                                                    memory_tap<uX> tap,
                                                                                    memory_passthrough_handler *mph)
{
    emu::detail::refuse_empty_tap(tap, "install_write_tap", "write", addrstart, addrend, addrmirror);
    offs_t nstart, nend, nmask, nmirror;
    check_optimize_mirror("install_write_tap", addrstart, addrend, addrmirror, nstart, nend, nmask, nmirror);
    auto const impl = make_mph(mph);
    // As for read taps, the span takes in the mirrors, so a later removal over it can reach the
    // copies too.
    impl->cover(nstart, nend | nmirror);
    auto *const handler = new handler_entry_write_tap<Width, AddrShift>(this, *impl, std::move(name), std::move(tap));
    m_write_root->populate_passthrough(nstart, nend, nmirror, handler);
    handler->unref();
    invalidate_caches(read_or_write::WRITE);
    return memory_passthrough_handler(impl);
}

template <int Width, int AddrShift>
memory_passthrough_handler
address_space_shape<Width, AddrShift>::install_readwrite_tap(offs_t addrstart, offs_t addrend, offs_t addrmirror,
                                                             std::string name, memory_tap<uX> tapr, memory_tap<uX> tapw,
                                                             memory_passthrough_handler *mph)
{
    // Both taps are tested before either is installed, so an empty write tap does not leave a read
    // tap behind.
    emu::detail::refuse_empty_tap(tapr, "install_readwrite_tap", "read", addrstart, addrend, addrmirror);
    emu::detail::refuse_empty_tap(tapw, "install_readwrite_tap", "write", addrstart, addrend, addrmirror);
    offs_t nstart, nend, nmask, nmirror;
    check_optimize_mirror("install_readwrite_tap", addrstart, addrend, addrmirror, nstart, nend, nmask, nmirror);
    auto const impl = make_mph(mph);
    impl->cover(nstart, nend | nmirror);
    // The name is copied here and moved only into the write tap below. Moving it here would leave
    // the second tap with an unspecified name. Both entries are created with the same impl, so the
    // one returned handle stands for both.
    auto *const rhandler = new handler_entry_read_tap<Width, AddrShift>(this, *impl, name, std::move(tapr));
    m_read_root->populate_passthrough(nstart, nend, nmirror, rhandler);
    rhandler->unref();
    auto *const whandler = new handler_entry_write_tap<Width, AddrShift>(this, *impl, std::move(name), std::move(tapw));
    m_write_root->populate_passthrough(nstart, nend, nmirror, whandler);
    whandler->unref();
    invalidate_caches(read_or_write::READWRITE);
    return memory_passthrough_handler(impl);
}

namespace emu::detail
{

// Gives the constructors of the concrete spaces one common signature, so that shape_space_factory
// can return a plain pointer to the right one. The level has to suit address_width, or the
// constructor throws.
template <int Width, int AddrShift, int Level, bool Big>
std::unique_ptr<address_space> make_specific_space(memory_manager &manager, device_memory_interface &memory,
                                                   int spacenum, int address_width)
{
    return std::make_unique<
        address_space_specific<Level, Width, AddrShift, Big ? endianness_t::big : endianness_t::little>>(
        manager, memory, spacenum, address_width);
}

template <int Width, int AddrShift> memory_manager::space_factory shape_space_factory(int level, bool big) noexcept
{
    // Level and byte order are packed into one number: level 1 with big true gives 1 * 2 + 1 = 3.
    // A level other than 0 or 1 ends in the default and returns null, which the caller has to test
    // for.
    switch (level * 2 + (big ? 1 : 0))
    {
    case 0:
        return &make_specific_space<Width, AddrShift, 0, false>;
    case 1:
        return &make_specific_space<Width, AddrShift, 0, true>;
    case 2:
        return &make_specific_space<Width, AddrShift, 1, false>;
    case 3:
        return &make_specific_space<Width, AddrShift, 1, true>;
    default:
        return nullptr;
    }
}

} // namespace emu::detail

// Everything of one bus shape's spaces, for its unit.
#define ZELK_ASPACE_INSTANTIATE(w, s)                                                                                  \
    template class address_space_shape<w, s>;                                                                          \
    template class address_space_specific<0, w, s, endianness_t::little>;                                              \
    template class address_space_specific<0, w, s, endianness_t::big>;                                                 \
    template class address_space_specific<1, w, s, endianness_t::little>;                                              \
    template class address_space_specific<1, w, s, endianness_t::big>;                                                 \
    template memory_manager::space_factory emu::detail::shape_space_factory<w, s>(int level, bool big) noexcept;

#endif
