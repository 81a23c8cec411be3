// The bases of every memory handler: the shared root with its reference count, the read and
// write bases of each bus shape, and the checker that recounts a tree's references.
#ifndef ZELK_EMU_MEMORY_EMUMEM_HANDLER_H
#define ZELK_EMU_MEMORY_EMUMEM_HANDLER_H

#include "lib/util/coretypes.h"
#include "emumem_shapes.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class address_space;
class handler_entry;

namespace emu::detail
{
template <int Width> struct handler_entry_size;
template <> struct handler_entry_size<0>
{
    using uX = u8;
};
template <> struct handler_entry_size<1>
{
    using uX = u16;
};
template <> struct handler_entry_size<2>
{
    using uX = u32;
};
template <> struct handler_entry_size<3>
{
    using uX = u64;
};
} // namespace emu::detail

class memory_view;

// Which state of which view a dumped row lies in.
struct memory_entry_context
{
    memory_view *view;
    bool disabled; // the view's disabled state
    int slot;      // the slot number; 0 when disabled
};

// One row of a dumped map, with the views it lies in, outermost first.
struct memory_entry
{
    offs_t start;
    offs_t end;
    handler_entry *entry;
    std::vector<memory_entry_context> context = {};
};

// Defined with the narrow handlers and the taps.
template <int Width, int AddrShift> class memory_units_descriptor;
template <int Width, int AddrShift> class handler_entry_read_passthrough;
template <int Width, int AddrShift> class handler_entry_write_passthrough;

// Shared by every place that points to it; the last unref destroys it.
class handler_entry
{
public:
    // The low 16 bits carry the install request's flags; these tell the families apart.
    static constexpr u32 HANDLER_FLAG_UNMAPPED = 0x10000;
    static constexpr u32 HANDLER_FLAG_DISPATCH = 0x20000;
    static constexpr u32 HANDLER_FLAG_UNITS = 0x40000;
    static constexpr u32 HANDLER_FLAG_PASSTHROUGH = 0x80000;
    static constexpr u32 HANDLER_FLAG_VIEW = 0x100000;

    struct range
    {
        offs_t start;
        offs_t end;
    };

    struct reference_mismatch
    {
        handler_entry const *handler;
        u32 stored;
        u32 real;
    };

    // Counts the places that point to each handler reachable from the ones added.
    class reflist
    {
    public:
        void add(handler_entry const *entry);
        void propagate();
        // Prints one line on stderr per handler whose stored count is wrong, and returns them.
        std::vector<reference_mismatch> check() const;

        u32 count(handler_entry const *entry) const
        {
            auto const found = counts.find(entry);
            return found != counts.end() ? found->second : 0;
        }

    private:
        std::unordered_map<handler_entry const *, u32> counts;
        std::unordered_set<handler_entry const *> visited;
        std::unordered_set<handler_entry const *> pending;
    };

    handler_entry(address_space *space, u32 flags) noexcept : m_space(space), m_reference_count(1), m_flags(flags) {}
    virtual ~handler_entry() = default;

    handler_entry(handler_entry const &) = delete;
    handler_entry &operator=(handler_entry const &) = delete;

    virtual void dump_map(std::vector<memory_entry> &map) const;
    virtual std::string name() const = 0;
    // A leaf points to nothing.
    virtual void enumerate_references(reflist &refs) const;
    virtual void select_a(int slot);
    virtual void select_u(int slot);
    virtual offs_t dispatch_entry(offs_t address) const;

    void ref(u32 count = 1) const noexcept { m_reference_count += count; }
    void unref(u32 count = 1) const noexcept
    {
        if (drop(count)) [[unlikely]]
            delete this;
    }
    // What unref does but for the destruction: true when the last reference went, and the
    // caller then deletes the handler.
    [[nodiscard]] bool drop(u32 count = 1) const noexcept
    {
        // More releases than holders is a bug in a handler family, never something to wrap;
        // checked wherever the tests run (debug and sanitizer builds).
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
        if (count > m_reference_count)
            over_release(count);
#endif
        m_reference_count -= count;
        return !m_reference_count;
    }

    u32 reference_count() const noexcept
    {
        return m_reference_count;
    }
    address_space *space() const noexcept
    {
        return m_space;
    }
    u32 flags() const noexcept
    {
        return m_flags;
    }
    bool is_dispatch() const noexcept
    {
        return m_flags & HANDLER_FLAG_DISPATCH;
    }
    bool is_view() const noexcept
    {
        return m_flags & HANDLER_FLAG_VIEW;
    }
    bool is_units() const noexcept
    {
        return m_flags & HANDLER_FLAG_UNITS;
    }
    bool is_passthrough() const noexcept
    {
        return m_flags & HANDLER_FLAG_PASSTHROUGH;
    }

protected:
    [[noreturn]] void over_release(u32 count) const noexcept;

    address_space *m_space;
    mutable u32 m_reference_count;
    u32 m_flags;
};

template <int Width, int AddrShift> class handler_entry_read : public handler_entry
{
public:
    using uX = typename emu::detail::handler_entry_size<Width>::uX;
    static constexpr offs_t NATIVE_MASK = emu::detail::bus_shape{Width, AddrShift}.native_mask();
    // A units range touching both ends of the request.
    static constexpr u8 KEY_START = 1;
    static constexpr u8 KEY_END = 2;

    struct mapping
    {
        handler_entry_read *previous;
        handler_entry_read *patched;
        u8 ukey;
    };

    handler_entry_read(address_space *space, u32 flags) noexcept : handler_entry(space, flags) {}

    virtual uX read(offs_t offset, uX mem_mask) const = 0;
    virtual std::pair<uX, u16> read_flags(offs_t offset, uX mem_mask) const = 0;
    virtual u16 lookup_flags(offs_t offset, uX mem_mask) const = 0;
    // Null: no directly addressable memory.
    virtual void *get_ptr(offs_t offset) const;
    virtual void lookup(offs_t address, offs_t &start, offs_t &end, handler_entry_read *&handler) const;
    virtual void populate_nomirror(offs_t start, offs_t end, offs_t ostart, offs_t oend, handler_entry_read *handler);
    virtual void populate_mirror(offs_t start, offs_t end, offs_t ostart, offs_t oend, offs_t mirror,
                                 handler_entry_read *handler);
    virtual void populate_mismatched_nomirror(offs_t start, offs_t end, offs_t ostart, offs_t oend,
                                              memory_units_descriptor<Width, AddrShift> const &descriptor, u8 rkey,
                                              std::vector<mapping> &mappings);
    virtual void populate_mismatched_mirror(offs_t start, offs_t end, offs_t ostart, offs_t oend, offs_t mirror,
                                            memory_units_descriptor<Width, AddrShift> const &descriptor,
                                            std::vector<mapping> &mappings);
    virtual void populate_passthrough_nomirror(offs_t start, offs_t end, offs_t ostart, offs_t oend,
                                               handler_entry_read_passthrough<Width, AddrShift> *handler,
                                               std::vector<mapping> &mappings);
    virtual void populate_passthrough_mirror(offs_t start, offs_t end, offs_t ostart, offs_t oend, offs_t mirror,
                                             handler_entry_read_passthrough<Width, AddrShift> *handler,
                                             std::vector<mapping> &mappings);
    // Unlinks the set's taps from the slots over [start, end], the addresses they were placed on.
    virtual void detach(std::unordered_set<handler_entry *> const &handlers, offs_t start, offs_t end);
    virtual handler_entry_read const *const *get_dispatch() const;
    virtual void init_handlers(offs_t start_entry, offs_t end_entry, u32 lowbits, offs_t ostart, offs_t oend,
                               handler_entry_read **dispatch, handler_entry::range *ranges);
    // Another holder of this same handler.
    virtual handler_entry_read *dup();

    // The range is widened to whole bus words first.
    void populate(offs_t start, offs_t end, offs_t mirror, handler_entry_read *handler);
    void populate_mismatched(offs_t start, offs_t end, offs_t mirror,
                             memory_units_descriptor<Width, AddrShift> const &descriptor);
    void populate_passthrough(offs_t start, offs_t end, offs_t mirror,
                              handler_entry_read_passthrough<Width, AddrShift> *handler);
};

template <int Width, int AddrShift> class handler_entry_write : public handler_entry
{
public:
    using uX = typename emu::detail::handler_entry_size<Width>::uX;
    static constexpr offs_t NATIVE_MASK = emu::detail::bus_shape{Width, AddrShift}.native_mask();
    static constexpr u8 KEY_START = 1;
    static constexpr u8 KEY_END = 2;

    struct mapping
    {
        handler_entry_write *previous;
        handler_entry_write *patched;
        u8 ukey;
    };

    handler_entry_write(address_space *space, u32 flags) noexcept : handler_entry(space, flags) {}

    virtual void write(offs_t offset, uX data, uX mem_mask) const = 0;
    virtual u16 write_flags(offs_t offset, uX data, uX mem_mask) const = 0;
    virtual u16 lookup_flags(offs_t offset, uX mem_mask) const = 0;
    virtual void *get_ptr(offs_t offset) const;
    virtual void lookup(offs_t address, offs_t &start, offs_t &end, handler_entry_write *&handler) const;
    virtual void populate_nomirror(offs_t start, offs_t end, offs_t ostart, offs_t oend, handler_entry_write *handler);
    virtual void populate_mirror(offs_t start, offs_t end, offs_t ostart, offs_t oend, offs_t mirror,
                                 handler_entry_write *handler);
    virtual void populate_mismatched_nomirror(offs_t start, offs_t end, offs_t ostart, offs_t oend,
                                              memory_units_descriptor<Width, AddrShift> const &descriptor, u8 rkey,
                                              std::vector<mapping> &mappings);
    virtual void populate_mismatched_mirror(offs_t start, offs_t end, offs_t ostart, offs_t oend, offs_t mirror,
                                            memory_units_descriptor<Width, AddrShift> const &descriptor,
                                            std::vector<mapping> &mappings);
    virtual void populate_passthrough_nomirror(offs_t start, offs_t end, offs_t ostart, offs_t oend,
                                               handler_entry_write_passthrough<Width, AddrShift> *handler,
                                               std::vector<mapping> &mappings);
    virtual void populate_passthrough_mirror(offs_t start, offs_t end, offs_t ostart, offs_t oend, offs_t mirror,
                                             handler_entry_write_passthrough<Width, AddrShift> *handler,
                                             std::vector<mapping> &mappings);
    // Unlinks the set's taps from the slots over [start, end], the addresses they were placed on.
    virtual void detach(std::unordered_set<handler_entry *> const &handlers, offs_t start, offs_t end);
    virtual handler_entry_write const *const *get_dispatch() const;
    virtual void init_handlers(offs_t start_entry, offs_t end_entry, u32 lowbits, offs_t ostart, offs_t oend,
                               handler_entry_write **dispatch, handler_entry::range *ranges);
    virtual handler_entry_write *dup();

    void populate(offs_t start, offs_t end, offs_t mirror, handler_entry_write *handler);
    void populate_mismatched(offs_t start, offs_t end, offs_t mirror,
                             memory_units_descriptor<Width, AddrShift> const &descriptor);
    void populate_passthrough(offs_t start, offs_t end, offs_t mirror,
                              handler_entry_write_passthrough<Width, AddrShift> *handler);
};

// Each shape is instantiated in a unit of its own.
#define ZELK_HANDLER_EXTERN(w, s)                                                                                      \
    extern template class handler_entry_read<w, s>;                                                                    \
    extern template class handler_entry_write<w, s>;
ZELK_MEMORY_BUS_SHAPES(ZELK_HANDLER_EXTERN)
#undef ZELK_HANDLER_EXTERN

#endif
