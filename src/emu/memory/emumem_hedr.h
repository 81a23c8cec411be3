// Read dispatch nodes: the inner nodes of a space's read tree. A node cuts its block of
// addresses into equal slots by a fixed group of address bits and forwards every access to the
// handler of the slot, after one shift and one mask.
#ifndef ZELK_EMU_MEMORY_EMUMEM_HEDR_H
#define ZELK_EMU_MEMORY_EMUMEM_HEDR_H

#include "emumem_handler.h"

#include <array>
#include <memory>
#include <vector>

class memory_view;

// The HighBits values each bus shape has nodes for: shape, first read value, first write value
// (every value up to 32 follows). Roots take max(address width, Width + AddrShift), children
// their parent's LowBits, view nodes the width of their window.
#define ZELK_DISPATCH_SHAPES(X)                                                                                        \
    X(0, 0, 0, 0)                                                                                                      \
    X(0, 1, 0, 0)                                                                                                      \
    X(1, -1, 0, 0)                                                                                                     \
    X(1, 0, 1, 1)                                                                                                      \
    X(1, 3, 0, 0)                                                                                                      \
    X(2, -2, 0, 0)                                                                                                     \
    X(2, -1, 1, 1)                                                                                                     \
    X(2, 0, 2, 2)                                                                                                      \
    X(2, 3, 2, 0)                                                                                                      \
    X(3, -3, 0, 0)                                                                                                     \
    X(3, -2, 1, 1)                                                                                                     \
    X(3, -1, 2, 2)                                                                                                     \
    X(3, 0, 3, 3)

// M(HighBits, w, s) for every HighBits from the first value to 32.
// clang-format off
#define ZELK_HIGHBITS_FROM_4(M, w, s)                                                                                  \
    M(4, w, s) M(5, w, s) M(6, w, s) M(7, w, s) M(8, w, s) M(9, w, s) M(10, w, s) M(11, w, s)                          \
    M(12, w, s) M(13, w, s) M(14, w, s) M(15, w, s) M(16, w, s) M(17, w, s) M(18, w, s) M(19, w, s)                    \
    M(20, w, s) M(21, w, s) M(22, w, s) M(23, w, s) M(24, w, s) M(25, w, s) M(26, w, s) M(27, w, s)                    \
    M(28, w, s) M(29, w, s) M(30, w, s) M(31, w, s) M(32, w, s)
// clang-format on
#define ZELK_HIGHBITS_FROM_3(M, w, s) M(3, w, s) ZELK_HIGHBITS_FROM_4(M, w, s)
#define ZELK_HIGHBITS_FROM_2(M, w, s) M(2, w, s) ZELK_HIGHBITS_FROM_3(M, w, s)
#define ZELK_HIGHBITS_FROM_1(M, w, s) M(1, w, s) ZELK_HIGHBITS_FROM_2(M, w, s)
#define ZELK_HIGHBITS_FROM_0(M, w, s) M(0, w, s) ZELK_HIGHBITS_FROM_1(M, w, s)
#define ZELK_HIGHBITS_FROM(first, M, w, s) ZELK_HIGHBITS_FROM_##first(M, w, s)

namespace emu::detail
{

// The constants every node of one (HighBits, Width, AddrShift) routes by.
template <int HighBits, int Width, int AddrShift> struct dispatch_layout
{
    static_assert(HighBits >= 0 && HighBits <= 32);
    static_assert(Width + AddrShift >= 0);

    static constexpr u32 Level = HighBits > 14 ? 1 : 0;
    static constexpr u32 LowBits = HighBits > 14 ? 14 : u32(Width + AddrShift);
    static constexpr u32 BITCOUNT = u32(HighBits) > LowBits ? u32(HighBits) - LowBits : 0;
    static constexpr u32 COUNT = u32(1) << BITCOUNT;
    static constexpr u32 BITMASK = COUNT - 1;
    static constexpr u32 LOWMASK = u32((u64(1) << LowBits) - 1);
    static constexpr u32 HIGHMASK = u32((u64(1) << HighBits) - 1) ^ LOWMASK;
    static constexpr u32 UPMASK = ~u32((u64(1) << HighBits) - 1);
};

// The first HighBits value of each shape's read and write nodes.
struct dispatch_shape_row
{
    int width, addrshift, first_read, first_write;
};
#define ZELK_DISPATCH_SHAPE_ROW(w, s, r, wr) dispatch_shape_row{w, s, r, wr},
inline constexpr dispatch_shape_row dispatch_shape_rows[] = {ZELK_DISPATCH_SHAPES(ZELK_DISPATCH_SHAPE_ROW)};
#undef ZELK_DISPATCH_SHAPE_ROW

constexpr int dispatch_first_highbits(int width, int addrshift, bool write) noexcept
{
    for (dispatch_shape_row const &row : dispatch_shape_rows)
        if (row.width == width && row.addrshift == addrshift)
            return write ? row.first_write : row.first_read;
    return -1;
}

} // namespace emu::detail

// What every read node of one bus shape shares, whatever its HighBits: the slot arrays and
// everything but the access path, compiled once per shape. The layout is kept as values.
template <int Width, int AddrShift> class handler_entry_read_dispatch_core : public handler_entry_read<Width, AddrShift>
{
public:
    using base = handler_entry_read<Width, AddrShift>;
    using uX = typename base::uX;
    using mapping = typename base::mapping;

    ~handler_entry_read_dispatch_core() override;

    void dump_map(std::vector<memory_entry> &map) const override;
    std::string name() const override;
    void enumerate_references(handler_entry::reflist &refs) const override;
    // Views switch at run time: inline, so that a view's switch reaches here by direct calls.
    void select_a(int id) override
    {
        u32 const i = u32(id + 1);
        if (i >= selection_count()) [[unlikely]]
            refuse_access_selection();
        select_index(i);
    }
    // The states an access selection can name, the disabled one (index 0) included; index i
    // is id i - 1.
    u32 selection_count() const noexcept { return u32(m_handler_arrays.size()); }
    // select_a of an index below selection_count(), for a caller that has checked it.
    void select_index(u32 i) noexcept
    {
        m_access_handlers = m_handler_arrays[i].get();
        m_access_ranges = m_range_arrays[i].get();
    }
    [[noreturn, gnu::cold]] static void refuse_access_selection();
    void select_u(int id) override;
    void lookup(offs_t address, offs_t &start, offs_t &end, base *&handler) const override;

    void populate_nomirror(offs_t start, offs_t end, offs_t ostart, offs_t oend, base *handler) override;
    void populate_mirror(offs_t start, offs_t end, offs_t ostart, offs_t oend, offs_t mirror, base *handler) override;
    void populate_mismatched_nomirror(offs_t start, offs_t end, offs_t ostart, offs_t oend,
                                      memory_units_descriptor<Width, AddrShift> const &descriptor, u8 rkey,
                                      std::vector<mapping> &mappings) override;
    void populate_mismatched_mirror(offs_t start, offs_t end, offs_t ostart, offs_t oend, offs_t mirror,
                                    memory_units_descriptor<Width, AddrShift> const &descriptor,
                                    std::vector<mapping> &mappings) override;
    void populate_passthrough_nomirror(offs_t start, offs_t end, offs_t ostart, offs_t oend,
                                       handler_entry_read_passthrough<Width, AddrShift> *handler,
                                       std::vector<mapping> &mappings) override;
    void populate_passthrough_mirror(offs_t start, offs_t end, offs_t ostart, offs_t oend, offs_t mirror,
                                     handler_entry_read_passthrough<Width, AddrShift> *handler,
                                     std::vector<mapping> &mappings) override;
    void detach(std::unordered_set<handler_entry *> const &handlers, offs_t start, offs_t end) override;
    base const *const *get_dispatch() const override { return m_access_handlers; }
    void init_handlers(offs_t start_entry, offs_t end_entry, u32 lowbits, offs_t ostart, offs_t oend, base **dispatch,
                       handler_entry::range *ranges) override;

    // Keep the ranges recorded below (above) a changed stretch out of it: walk down (up) from
    // the slot before (after) start, stopping at the first slot already clear or after a
    // dispatch child has cut its own. Without a start the walk covers every slot.
    void range_cut_before(offs_t address, int start);
    void range_cut_before(offs_t address) { range_cut_before(address, int(m_layout.count)); }
    void range_cut_after(offs_t address, int start);
    void range_cut_after(offs_t address) { range_cut_after(address, -1); }

    // The arrays population writes; the access arrays differ only in a view node.
    base *const *update_handlers() const noexcept { return m_update_handlers; }
    handler_entry::range const *update_ranges() const noexcept { return m_update_ranges; }
    handler_entry::range const *access_ranges() const noexcept { return m_access_ranges; }
    memory_view *view() const noexcept { return m_view; }
    // The view is going while its space lives: the node stays in the tree serving the state
    // selected last, and no longer looks at the view.
    void forget_view() noexcept { m_view = nullptr; }

protected:
    struct layout_values
    {
        u32 lowbits, count, lowmask, highmask, upmask;
        // Builds the node a partly covered slot gets.
        base *(*make_child)(address_space *space, handler_entry::range const &init, base *handler);
    };

    // Every slot on the handler (the space's unmapped one when null) with the range given.
    handler_entry_read_dispatch_core(address_space *space, layout_values const &layout,
                                     handler_entry::range const &init, base *handler);
    // Unmapped everywhere, with empty ranges.
    handler_entry_read_dispatch_core(address_space *space, layout_values const &layout, memory_view &view);
    // A deep copy of the source's update arrays.
    explicit handler_entry_read_dispatch_core(handler_entry_read_dispatch_core const *source);

    u32 slot_of(offs_t address) const noexcept { return (address >> m_layout.lowbits) & (m_layout.count - 1); }

    layout_values const m_layout;
    memory_view *m_view;
    offs_t m_window_start = 0; // a view node's window, kept past its view
    offs_t m_window_end = 0;
    std::vector<std::unique_ptr<base *[]>> m_handler_arrays;
    std::vector<std::unique_ptr<handler_entry::range[]>> m_range_arrays;
    base **m_access_handlers;
    handler_entry::range *m_access_ranges;

    base **m_update_handlers;
    handler_entry::range *m_update_ranges;

private:
    void populate_nomirror_subdispatch(u32 entry, offs_t start, offs_t end, offs_t ostart, offs_t oend, base *handler);
    void populate_mirror_subdispatch(u32 entry, offs_t start, offs_t end, offs_t ostart, offs_t oend, offs_t mirror,
                                     base *handler);
    // The slot's child node, made from what the slot held when it is not one yet.
    base *child_of(u32 entry);
    // Puts a units handler for the slot's lanes in one update slot, shared with the slots of this
    // population that held the same handler; the recorded range is the caller's.
    void mismatched_patch(memory_units_descriptor<Width, AddrShift> const &descriptor, u8 rkey,
                          std::vector<mapping> &mappings, u32 entry);
    // Stores the handler in one update slot; the handler's reference comes with it.
    void replace_slot(u32 entry, base *handler, offs_t ostart, offs_t oend);
    void add_array();
    void point_at_first_array();
    // The rows of every state of a view node, disabled first, each over the whole window.
    void dump_view_map(std::vector<memory_entry> &map) const;
    // Puts a tap in front of the slot's handler, one instance per handler met in one call.
    void passthrough_patch(handler_entry_read_passthrough<Width, AddrShift> *handler, std::vector<mapping> &mappings,
                           u32 entry);
    void passthrough_whole(u32 entry, offs_t start, offs_t end, offs_t ostart, offs_t oend,
                           handler_entry_read_passthrough<Width, AddrShift> *handler, std::vector<mapping> &mappings);
};

template <int HighBits, int Width, int AddrShift>
class handler_entry_read_dispatch : public handler_entry_read_dispatch_core<Width, AddrShift>
{
    using layout = emu::detail::dispatch_layout<HighBits, Width, AddrShift>;
    using core = handler_entry_read_dispatch_core<Width, AddrShift>;

public:
    using base = handler_entry_read<Width, AddrShift>;
    using uX = typename base::uX;

    static constexpr u32 Level = layout::Level;
    static constexpr u32 LowBits = layout::LowBits;
    static constexpr u32 BITCOUNT = layout::BITCOUNT;
    static constexpr u32 COUNT = layout::COUNT;
    static constexpr u32 BITMASK = layout::BITMASK;
    static constexpr u32 LOWMASK = layout::LOWMASK;
    static constexpr u32 HIGHMASK = layout::HIGHMASK;
    static constexpr u32 UPMASK = layout::UPMASK;

    // What a partly covered slot of this node gets.
    using child_type = handler_entry_read_dispatch<int(LowBits), Width, AddrShift>;

    // Every slot on the handler (the space's unmapped one when null) with the range given; the
    // handler takes COUNT references.
    handler_entry_read_dispatch(address_space *space, handler_entry::range const &init, base *handler)
        : core(space, values(), init, handler)
    {
    }
    // The node of a memory view: unmapped everywhere, with empty ranges.
    handler_entry_read_dispatch(address_space *space, memory_view &view) : core(space, values(), view) {}
    // A deep copy of the source's update arrays.
    explicit handler_entry_read_dispatch(handler_entry_read_dispatch const *source) : core(source) {}

    offs_t dispatch_entry(offs_t address) const override { return route(address); }

    uX read(offs_t offset, uX mem_mask) const override
    {
        return this->m_access_handlers[route(offset)]->read(offset, mem_mask);
    }
    std::pair<uX, u16> read_flags(offs_t offset, uX mem_mask) const override
    {
        return this->m_access_handlers[route(offset)]->read_flags(offset, mem_mask);
    }
    u16 lookup_flags(offs_t offset, uX mem_mask) const override
    {
        return this->m_access_handlers[route(offset)]->lookup_flags(offset, mem_mask);
    }
    void *get_ptr(offs_t offset) const override { return this->m_access_handlers[route(offset)]->get_ptr(offset); }

    base *dup() override
    {
        if (this->is_view())
        {
            this->ref();
            return this;
        }
        return new handler_entry_read_dispatch(this);
    }

    using core::range_cut_after;
    using core::range_cut_before;

private:
    static constexpr u32 route(offs_t address) noexcept { return (address >> LowBits) & BITMASK; }

    static base *make_child(address_space *space, handler_entry::range const &init, base *handler)
    {
        return new child_type(space, init, handler);
    }
    static typename core::layout_values values() noexcept
    {
        return {LowBits, COUNT, LOWMASK, HIGHMASK, UPMASK, &make_child};
    }
};

#define ZELK_HEDR_EXTERN_ONE(hb, w, s) extern template class handler_entry_read_dispatch<hb, w, s>;
#define ZELK_HEDR_EXTERN(w, s, rfirst, wfirst)                                                                         \
    extern template class handler_entry_read_dispatch_core<w, s>;                                                      \
    ZELK_HIGHBITS_FROM(rfirst, ZELK_HEDR_EXTERN_ONE, w, s)
ZELK_DISPATCH_SHAPES(ZELK_HEDR_EXTERN)
#undef ZELK_HEDR_EXTERN
#undef ZELK_HEDR_EXTERN_ONE

#endif
