// The template bodies of the handler bases, for the per-shape units only.
#ifndef ZELK_EMU_MEMORY_EMUMEM_HANDLER_IMPL_H
#define ZELK_EMU_MEMORY_EMUMEM_HANDLER_IMPL_H

#include "emu/emucore.h"
#include "emumem_handler.h"

// Written once for both sides. Handler needs no template arguments, since parameter lists after
// the qualified name are in class scope; return types come before it and spell them out. Base
// get_ptr answers null, dup adds a reference to this same object that its taker must release, and
// the other virtuals throw. The populate entry points widen the range inclusively: with a native
// mask of 3, 0x1002 to 0x1005 becomes 0x1000 to 0x1007. They pass it twice, as current and
// original range, and a zero mirror takes the nomirror path.
#define ZELK_HANDLER_BASE_BODIES(Side, Handler, Passthrough)                                                           \
    template <int Width, int AddrShift> void *Side<Width, AddrShift>::get_ptr(offs_t) const                            \
    {                                                                                                                  \
        return nullptr;                                                                                                \
    }                                                                                                                  \
    template <int Width, int AddrShift>                                                                                \
    void Side<Width, AddrShift>::lookup(offs_t, offs_t &, offs_t &, Handler *&) const                                  \
    {                                                                                                                  \
        throw emu_fatalerror("lookup called on non-dispatching class\n");                                              \
    }                                                                                                                  \
    template <int Width, int AddrShift>                                                                                \
    void Side<Width, AddrShift>::populate_nomirror(offs_t, offs_t, offs_t, offs_t, Handler *)                          \
    {                                                                                                                  \
        throw emu_fatalerror("populate called on non-dispatching class\n");                                            \
    }                                                                                                                  \
    template <int Width, int AddrShift>                                                                                \
    void Side<Width, AddrShift>::populate_mirror(offs_t, offs_t, offs_t, offs_t, offs_t, Handler *)                    \
    {                                                                                                                  \
        throw emu_fatalerror("populate called on non-dispatching class\n");                                            \
    }                                                                                                                  \
    template <int Width, int AddrShift>                                                                                \
    void Side<Width, AddrShift>::populate_mismatched_nomirror(                                                         \
        offs_t, offs_t, offs_t, offs_t, memory_units_descriptor<Width, AddrShift> const &, u8, std::vector<mapping> &) \
    {                                                                                                                  \
        throw emu_fatalerror("populate_mismatched called on non-dispatching class\n");                                 \
    }                                                                                                                  \
    template <int Width, int AddrShift>                                                                                \
    void Side<Width, AddrShift>::populate_mismatched_mirror(offs_t, offs_t, offs_t, offs_t, offs_t,                    \
                                                            memory_units_descriptor<Width, AddrShift> const &,         \
                                                            std::vector<mapping> &)                                    \
    {                                                                                                                  \
        throw emu_fatalerror("populate_mismatched called on non-dispatching class\n");                                 \
    }                                                                                                                  \
    template <int Width, int AddrShift>                                                                                \
    void Side<Width, AddrShift>::populate_passthrough_nomirror(                                                        \
        offs_t, offs_t, offs_t, offs_t, Passthrough<Width, AddrShift> *, std::vector<mapping> &)                       \
    {                                                                                                                  \
        throw emu_fatalerror("populate_passthrough called on non-dispatching class\n");                                \
    }                                                                                                                  \
    template <int Width, int AddrShift>                                                                                \
    void Side<Width, AddrShift>::populate_passthrough_mirror(offs_t, offs_t, offs_t, offs_t, offs_t,                   \
                                                             Passthrough<Width, AddrShift> *, std::vector<mapping> &)  \
    {                                                                                                                  \
        throw emu_fatalerror("populate_passthrough called on non-dispatching class\n");                                \
    }                                                                                                                  \
    template <int Width, int AddrShift>                                                                                \
    void Side<Width, AddrShift>::detach(std::unordered_set<handler_entry *> const &, offs_t, offs_t)                   \
    {                                                                                                                  \
        throw emu_fatalerror("detach called on non-dispatching class\n");                                              \
    }                                                                                                                  \
    template <int Width, int AddrShift>                                                                                \
    Side<Width, AddrShift> const *const *Side<Width, AddrShift>::get_dispatch() const                                  \
    {                                                                                                                  \
        throw emu_fatalerror("get_dispatch called on non-dispatching class\n");                                        \
    }                                                                                                                  \
    template <int Width, int AddrShift>                                                                                \
    void Side<Width, AddrShift>::init_handlers(offs_t, offs_t, u32, offs_t, offs_t, Handler **,                        \
                                               handler_entry::range *)                                                 \
    {                                                                                                                  \
        throw emu_fatalerror("init_handlers called on non-view class\n");                                              \
    }                                                                                                                  \
    template <int Width, int AddrShift> Side<Width, AddrShift> *Side<Width, AddrShift>::dup()                          \
    {                                                                                                                  \
        ref();                                                                                                         \
        return this;                                                                                                   \
    }                                                                                                                  \
    template <int Width, int AddrShift>                                                                                \
    void Side<Width, AddrShift>::populate(offs_t start, offs_t end, offs_t mirror, Handler *handler)                   \
    {                                                                                                                  \
        start &= ~NATIVE_MASK;                                                                                         \
        end |= NATIVE_MASK;                                                                                            \
        if (mirror)                                                                                                    \
            populate_mirror(start, end, start, end, mirror, handler);                                                  \
        else                                                                                                           \
            populate_nomirror(start, end, start, end, handler);                                                        \
    }                                                                                                                  \
    template <int Width, int AddrShift>                                                                                \
    void Side<Width, AddrShift>::populate_mismatched(offs_t start, offs_t end, offs_t mirror,                          \
                                                     memory_units_descriptor<Width, AddrShift> const &descriptor)      \
    {                                                                                                                  \
        start &= ~NATIVE_MASK;                                                                                         \
        end |= NATIVE_MASK;                                                                                            \
        std::vector<mapping> mappings;                                                                                 \
        if (mirror)                                                                                                    \
            populate_mismatched_mirror(start, end, start, end, mirror, descriptor, mappings);                          \
        else                                                                                                           \
            populate_mismatched_nomirror(start, end, start, end, descriptor, KEY_START | KEY_END, mappings);           \
    }                                                                                                                  \
    template <int Width, int AddrShift>                                                                                \
    void Side<Width, AddrShift>::populate_passthrough(offs_t start, offs_t end, offs_t mirror,                         \
                                                      Passthrough<Width, AddrShift> *handler)                          \
    {                                                                                                                  \
        start &= ~NATIVE_MASK;                                                                                         \
        end |= NATIVE_MASK;                                                                                            \
        std::vector<mapping> mappings;                                                                                 \
        if (mirror)                                                                                                    \
            populate_passthrough_mirror(start, end, start, end, mirror, handler, mappings);                            \
        else                                                                                                           \
            populate_passthrough_nomirror(start, end, start, end, handler, mappings);                                  \
    }

// Handler names the same class as Side in both expansions, so a signature changed on one side in
// the header must change on the other, or one expansion stops matching its declaration. The
// mismatched and passthrough entry points each start an empty mappings list of that side's own
// mapping type, shared by reference through a single call and gone when it returns. Without a
// mirror, the mismatched one starts with both key bits set, 1 | 2 = 3, because the whole request
// touches both of its own ends. The thrown messages are identical for reads and writes.
ZELK_HANDLER_BASE_BODIES(handler_entry_read, handler_entry_read, handler_entry_read_passthrough)
ZELK_HANDLER_BASE_BODIES(handler_entry_write, handler_entry_write, handler_entry_write_passthrough)

#undef ZELK_HANDLER_BASE_BODIES

#endif
