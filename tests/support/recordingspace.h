// An address space that installs nothing: each install operation runs the check the real space
// runs and records one line saying what was asked and what the check made of it. Tests plug it
// into the memory manager's table of bus shapes in place of the concrete spaces.
#ifndef ZELK_TESTS_SUPPORT_RECORDINGSPACE_H
#define ZELK_TESTS_SUPPORT_RECORDINGSPACE_H

#include "emu/memory/emumem.h"

#include <string>
#include <vector>

namespace zelk::test
{

// Install overrides append to m_records, and a test reads the result through records() or lines(),
// calling clear() between steps if it wants only the newest entries. Reads, writes and lookups
// cannot be answered from the records, so they throw emu_fatalerror instead of returning an
// invented value.
class recording_space : public address_space
{
public:
    // Filled by brace initialisation in member order, so reordering the members breaks the install
    // functions: the bank case passes nullptr for memory to reach bank. Entries that give only the
    // text leave both pointers null.
    struct record
    {
        // Addresses, masks and flags are in hexadecimal, handler widths and cswidth in decimal.
        // Tests compare this text, so a change of format changes their expected results.
        std::string line;
        // The pointer as the installer passed it; it is neither owned nor read through here.
        void *memory = nullptr;      // RAM and ROM
        // The read bank if there is one, otherwise the write bank. Not owned.
        memory_bank *bank = nullptr; // banks, either side
    };

    // address_width is accepted because the factory passes it, and is then ignored.
    recording_space(memory_manager &manager, device_memory_interface &memory, int spacenum, int address_width);

    // Every shape of the manager's table builds a recording space from now on.
    static void install_everywhere();

    // Refers to the live vector: a later install may move its elements and clear() removes them,
    // so do not hold on to an entry across either.
    std::vector<record> const &records() const noexcept { return m_records; }
    // Returns copies, which stay valid after clear() or further installs.
    std::vector<std::string> lines() const;
    // Forgets the records only; the factories set by install_everywhere stay in place.
    void clear() noexcept { m_records.clear(); }

    // Checks the mirrored range and records both tags in one line.
    void install_readwrite_port(offs_t addrstart, offs_t addrend, offs_t addrmirror, u16 flags, std::string rtag,
                                std::string wtag) override;
    // The one install override here that goes on to populate a map, so a single call can leave
    // more than one record.
    void install_device_delegate(offs_t addrstart, offs_t addrend, device_t &device, address_map_constructor &map,
                                 u64 unitmask, int cswidth, u16 flags) override;
    // Records the view by name; the view itself is not changed by this class.
    void install_view(offs_t addrstart, offs_t addrend, offs_t addrmirror, memory_view &view) override;

// Declares the three handler overrides for one form and width. The macros are undefined again
// further down because recordingspace.cpp defines the same names with function bodies, and a
// differing redefinition would not compile.
#define ZELK_RECORDING_HANDLERS(form, bits)                                                                            \
    void install_read_handler(offs_t addrstart, offs_t addrend, offs_t addrmask, offs_t addrmirror, offs_t addrselect, \
                              read##bits##form##_delegate rhandler, u64 unitmask, int cswidth, u16 flags) override;    \
    void install_write_handler(offs_t addrstart, offs_t addrend, offs_t addrmask, offs_t addrmirror,                   \
                               offs_t addrselect, write##bits##form##_delegate whandler, u64 unitmask, int cswidth,    \
                               u16 flags) override;                                                                    \
    void install_readwrite_handler(offs_t addrstart, offs_t addrend, offs_t addrmask, offs_t addrmirror,               \
                                   offs_t addrselect, read##bits##form##_delegate rhandler,                            \
                                   write##bits##form##_delegate whandler, u64 unitmask, int cswidth, u16 flags)        \
        override;
// One form at the four handler widths, which makes twelve overrides.
#define ZELK_RECORDING_FORM(form)                                                                                      \
    ZELK_RECORDING_HANDLERS(form, 8)                                                                                   \
    ZELK_RECORDING_HANDLERS(form, 16)                                                                                  \
    ZELK_RECORDING_HANDLERS(form, 32)                                                                                  \
    ZELK_RECORDING_HANDLERS(form, 64)
    // Keep this list equal to the one in recordingspace.cpp: a form added only here has no
    // definition to link, and one added only there has no declaration to match.
    ZELK_RECORDING_FORM(som)
    ZELK_RECORDING_FORM(so)
    ZELK_RECORDING_FORM(om)
    ZELK_RECORDING_FORM(o)
    ZELK_RECORDING_FORM(s)
    ZELK_RECORDING_FORM(plain)
#undef ZELK_RECORDING_FORM
#undef ZELK_RECORDING_HANDLERS

    void unmap_generic(offs_t addrstart, offs_t addrend, offs_t addrmirror, u16 flags, read_or_write readorwrite,
                       bool quiet) override;

    // It has no trees: every access and every question about them is refused.
    void validate_reference_counts() const override {}
    // Unlike the lookups below, the reference count checks return normally. With no handler
    // entries there is nothing to disagree about, so the list is empty.
    std::vector<handler_entry::reference_mismatch> check_reference_counts() const override
    {
        return {};
    }
    // Throws before touching the set, which the caller gets back unchanged.
    void remove_passthrough(std::unordered_set<handler_entry *> &, offs_t, offs_t) override
    {
        no_trees();
    }
    // No return statement is needed here or in the other overrides with a result, because
    // no_trees() is declared [[noreturn]].
    std::string get_handler_string(read_or_write, offs_t) const override
    {
        no_trees();
    }
    // Neither vector is filled; use lines() to see what was installed.
    void dump_maps(std::vector<memory_entry> &, std::vector<memory_entry> &) const override
    {
        no_trees();
    }
    // The refusal comes at the request itself, with the argument left unfilled.
    void accessors(data_accessors &) const override
    {
        no_trees();
    }
    // Refused even for an address inside recorded RAM; the pointer given at install time is found
    // in record::memory.
    void *get_read_ptr(offs_t) const override
    {
        no_trees();
    }
    void *get_write_ptr(offs_t) const override
    {
        no_trees();
    }
    // Throws instead of returning an empty list, which a caller could take to mean that the space
    // has no plain memory.
    std::vector<memory_plain_range> plain_memory_ranges() const override
    {
        no_trees();
    }
    memory_plain_range plain_memory_at(read_or_write, offs_t) const override
    {
        no_trees();
    }
    // Code that sets up a cache on this space therefore fails at this call, not at its first
    // access.
    std::pair<void *, void *> get_cache_info() override
    {
        no_trees();
    }
    std::pair<void const *, void const *> get_specific_info() override
    {
        no_trees();
    }
    // Bytes are written out by hand because they have just one read and one write, without the
    // unaligned and extra-argument variants that the macro below generates.
    u8 read_byte(offs_t) override
    {
        no_trees();
    }
    void write_byte(offs_t, u8) override
    {
        no_trees();
    }
// Generates eight overrides for a width: read and write, each plain and unaligned, each with and
// without a further T argument. For word and u16 that includes read_word and write_word_unaligned.
#define ZELK_RECORDING_ACCESS(name, T)                                                                                 \
    T read_##name(offs_t) override                                                                                     \
    {                                                                                                                  \
        no_trees();                                                                                                    \
    }                                                                                                                  \
    T read_##name(offs_t, T) override                                                                                  \
    {                                                                                                                  \
        no_trees();                                                                                                    \
    }                                                                                                                  \
    T read_##name##_unaligned(offs_t) override                                                                         \
    {                                                                                                                  \
        no_trees();                                                                                                    \
    }                                                                                                                  \
    T read_##name##_unaligned(offs_t, T) override                                                                      \
    {                                                                                                                  \
        no_trees();                                                                                                    \
    }                                                                                                                  \
    void write_##name(offs_t, T) override                                                                              \
    {                                                                                                                  \
        no_trees();                                                                                                    \
    }                                                                                                                  \
    void write_##name(offs_t, T, T) override                                                                           \
    {                                                                                                                  \
        no_trees();                                                                                                    \
    }                                                                                                                  \
    void write_##name##_unaligned(offs_t, T) override                                                                  \
    {                                                                                                                  \
        no_trees();                                                                                                    \
    }                                                                                                                  \
    void write_##name##_unaligned(offs_t, T, T) override                                                               \
    {                                                                                                                  \
        no_trees();                                                                                                    \
    }
    // Three widths of eight overrides, 24 in all, and each of them throws.
    ZELK_RECORDING_ACCESS(word, u16)
    ZELK_RECORDING_ACCESS(dword, u32)
    ZELK_RECORDING_ACCESS(qword, u64)
#undef ZELK_RECORDING_ACCESS
    void install_ram_generic(offs_t addrstart, offs_t addrend, offs_t addrmirror, u16 flags, read_or_write readorwrite,
                             void *baseptr) override;
    // Either bank may be null, which stands for a side that is not installed.
    void install_bank_generic(offs_t addrstart, offs_t addrend, offs_t addrmirror, u16 flags, memory_bank *rbank,
                              memory_bank *wbank) override;

private:
    // Static, so const and non-const overrides can both call it. Without [[noreturn]] the
    // value-returning overrides would run off their end as far as the compiler can tell.
    [[noreturn]] static void no_trees();
    // The common path of the handler overrides, which differ only in delegate type, width and the
    // words they pass. function is used for the check alone and does not appear in the line.
    void handler(char const *function, char const *kind, int bits, char const *name, offs_t addrstart, offs_t addrend,
                 offs_t addrmask, offs_t addrmirror, offs_t addrselect, u64 unitmask, int cswidth, u16 flags);
    // Returns the text instead of recording it, so each caller can put its own words around the
    // range and attach a pointer.
    std::string mirrored(char const *function, offs_t addrstart, offs_t addrend, offs_t addrmirror);

    // In the order of the install calls, growing until clear(); duplicates are kept, so installing
    // the same range twice leaves two entries.
    std::vector<record> m_records;
};

} // namespace zelk::test

#endif
