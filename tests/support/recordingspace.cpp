/*
 * Turns install requests on an address space into text instead of building handler trees. A
 * request enters through one of the overrides, passes the base class's check for its kind, and
 * leaves a formatted line in m_records, with the memory or bank pointer beside it where there is
 * one. Spaces are made by a factory that install_everywhere puts in the memory manager's table, so
 * that call has to come before the manager creates its spaces. A device delegate also populates
 * its map into this same space, which can add further lines.
 */
#include "recordingspace.h"

#include "emu/memory/addrmap.h"
#include "emu/device.h"
#include "emu/dimemory.h"
#include "emu/emucore.h"
#include "emu/memory/emumem_shapes.h"
#include "lib/util/strformat.h"

namespace zelk::test
{

namespace
{

// A value other than READ or WRITE comes out as "rw", so there is no failing case.
char const *side_name(read_or_write side)
{
    return side == read_or_write::READ ? "r" : side == read_or_write::WRITE ? "w" : "rw";
}

// Has the signature the factory table takes; the width is handed on, but the constructor leaves it
// unused.
std::unique_ptr<address_space> make_recording_space(memory_manager &manager, device_memory_interface &memory,
                                                    int spacenum, int address_width)
{
    return std::make_unique<recording_space>(manager, memory, spacenum, address_width);
}

} // namespace

recording_space::recording_space(memory_manager &manager, device_memory_interface &memory, int spacenum, int)
    : address_space(manager, memory, spacenum)
{
}

// The table is reached without a manager object, so the replacement is not tied to one manager and
// applies to spaces created after the call.
void recording_space::install_everywhere()
{
    // The key combines data width, address shift, level and endianness, so each shape needs four
    // entries: two levels times two byte orders. A combination left out would keep its earlier
    // factory.
    for (emu::detail::bus_shape const &shape : emu::detail::bus_shapes)
        for (int level = 0; level < 2; level++)
            for (bool big : {false, true})
                memory_manager::set_space_factory(
                    memory_manager::space_key(shape.data_bits(), shape.addrshift, level, big), &make_recording_space);
}

void recording_space::no_trees()
{
    throw emu_fatalerror("A recording space has no handler trees\n");
}

// Keeps the order of recording, so a test can compare the whole list with an expected one.
std::vector<std::string> recording_space::lines() const
{
    std::vector<std::string> result;
    for (record const &r : m_records)
        result.push_back(r.line);
    return result;
}

std::string recording_space::mirrored(char const *function, offs_t addrstart, offs_t addrend, offs_t addrmirror)
{
    offs_t nstart, nend, nmask, nmirror;
    // The four outputs start uninitialised and get their values from this check, so it must come
    // before the formatting. If it throws, the caller does not reach its push_back and no record
    // is left.
    check_optimize_mirror(function, addrstart, addrend, addrmirror, nstart, nend, nmask, nmirror);
    // The request comes first and the check's result after the arrow, in hexadecimal without a
    // prefix: start 4096, end 8191 and mirror 0 give "1000-1fff mirror 0 -> " followed by the
    // result.
    return util::string_format("%x-%x mirror %x -> %x-%x mask %x mirror %x", addrstart, addrend, addrmirror, nstart,
                               nend, nmask, nmirror);
}

// Kind and bits are joined in the text, so "readsom" with 8 starts the line as "readsom8". The
// requested mask, mirror, select, unitmask and cswidth reach the line only through what the check
// makes of them, while the flags are printed as passed.
void recording_space::handler(char const *function, char const *kind, int bits, char const *name, offs_t addrstart,
                              offs_t addrend, offs_t addrmask, offs_t addrmirror, offs_t addrselect, u64 unitmask,
                              int cswidth, u16 flags)
{
    offs_t nstart, nend, nmask, nmirror;
    u64 nunitmask;
    int ncswidth;
    check_optimize_all(function, bits, addrstart, addrend, addrmask, addrmirror, addrselect, unitmask, cswidth, nstart,
                       nend, nmask, nmirror, nunitmask, ncswidth);
    // A null name is replaced by "?" so that the formatter is not given a null string.
    m_records.push_back({util::string_format("%s%d %s %x-%x -> %x-%x mask %x mirror %x umask %x cswidth %d flags %x",
                                             kind, bits, name ? name : "?", addrstart, addrend, nstart, nend, nmask,
                                             nmirror, nunitmask, ncswidth, flags)});
}

void recording_space::install_readwrite_port(offs_t addrstart, offs_t addrend, offs_t addrmirror, u16, std::string rtag,
                                             std::string wtag)
{
    // The quotes in the line below keep an empty tag visible as ''. The flags are left out of the
    // text.
    std::string const range = mirrored("install_readwrite_port", addrstart, addrend, addrmirror);
    m_records.push_back({util::string_format("port %s r '%s' w '%s'", range, rtag, wtag)});
}

void recording_space::install_device_delegate(offs_t addrstart, offs_t addrend, device_t &device,
                                              address_map_constructor &map, u64 unitmask, int cswidth, u16 flags)
{
    check_address("install_device_delegate", addrstart, addrend);
    // Recorded before the map is populated, so the delegate's line stands ahead of any lines added
    // by its entries.
    m_records.push_back({util::string_format("device_delegate %x-%x %s", addrstart, addrend, device.tag())});
    // unitmask, cswidth and flags travel in the submap and are not part of the delegate's own
    // line. Nested submaps are imported and the map prepared before populate_from_map walks the
    // result.
    address_map submap(*this, addrstart, addrend, unitmask, cswidth, flags, device, map);
    submap.import_submaps(m_manager.machine(), device, data_width(), endianness(), addr_shift());
    prepare_device_map(submap);
    populate_from_map(&submap);
}

void recording_space::install_view(offs_t addrstart, offs_t addrend, offs_t addrmirror, memory_view &view)
{
    // Only the view's name is kept; both pointers of the record stay null.
    std::string const range = mirrored("install_view", addrstart, addrend, addrmirror);
    m_records.push_back({util::string_format("view %s '%s'", range, view.name())});
}

// Pasting builds the delegate types: form so with bits 16 gives read16so_delegate and
// write16so_delegate. The readwrite variant puts only the read delegate's name in its line.
#define ZELK_RECORDING_HANDLERS(form, bits)                                                                            \
    void recording_space::install_read_handler(offs_t addrstart, offs_t addrend, offs_t addrmask, offs_t addrmirror,   \
                                               offs_t addrselect, read##bits##form##_delegate rhandler, u64 unitmask,  \
                                               int cswidth, u16 flags)                                                 \
    {                                                                                                                  \
        handler("install_read_handler", "read" #form, bits, rhandler.name(), addrstart, addrend, addrmask, addrmirror, \
                addrselect, unitmask, cswidth, flags);                                                                 \
    }                                                                                                                  \
    void recording_space::install_write_handler(offs_t addrstart, offs_t addrend, offs_t addrmask, offs_t addrmirror,  \
                                                offs_t addrselect, write##bits##form##_delegate whandler,              \
                                                u64 unitmask, int cswidth, u16 flags)                                  \
    {                                                                                                                  \
        handler("install_write_handler", "write" #form, bits, whandler.name(), addrstart, addrend, addrmask,           \
                addrmirror, addrselect, unitmask, cswidth, flags);                                                     \
    }                                                                                                                  \
    void recording_space::install_readwrite_handler(                                                                   \
        offs_t addrstart, offs_t addrend, offs_t addrmask, offs_t addrmirror, offs_t addrselect,                       \
        read##bits##form##_delegate rhandler, write##bits##form##_delegate whandler, u64 unitmask, int cswidth,        \
        u16 flags)                                                                                                     \
    {                                                                                                                  \
        handler("install_readwrite_handler", "readwrite" #form, bits, rhandler.name(), addrstart, addrend, addrmask,   \
                addrmirror, addrselect, unitmask, cswidth, flags);                                                     \
        (void)whandler;                                                                                                \
    }
#define ZELK_RECORDING_FORM(form)                                                                                      \
    ZELK_RECORDING_HANDLERS(form, 8)                                                                                   \
    ZELK_RECORDING_HANDLERS(form, 16)                                                                                  \
    ZELK_RECORDING_HANDLERS(form, 32)                                                                                  \
    ZELK_RECORDING_HANDLERS(form, 64)
// Six forms, four widths and three functions make 72 definitions. The list has to match the one in
// the class, or an override is left declared without a body.
ZELK_RECORDING_FORM(som)
ZELK_RECORDING_FORM(so)
ZELK_RECORDING_FORM(om)
ZELK_RECORDING_FORM(o)
ZELK_RECORDING_FORM(s)
ZELK_RECORDING_FORM(plain)
#undef ZELK_RECORDING_FORM
#undef ZELK_RECORDING_HANDLERS

void recording_space::unmap_generic(offs_t addrstart, offs_t addrend, offs_t addrmirror, u16, read_or_write readorwrite,
                                    bool quiet)
{
    // quiet changes only the first word of the line; the range is checked the same way for both.
    std::string const range = mirrored("unmap_generic", addrstart, addrend, addrmirror);
    m_records.push_back({util::string_format("%s %s %s", quiet ? "nop" : "unmap", side_name(readorwrite), range)});
}

void recording_space::install_ram_generic(offs_t addrstart, offs_t addrend, offs_t addrmirror, u16,
                                          read_or_write readorwrite, void *baseptr)
{
    std::string const range = mirrored("install_ram_generic", addrstart, addrend, addrmirror);
    // The base pointer goes beside the text rather than into it, so the line does not vary with
    // where the memory happens to be allocated.
    m_records.push_back({util::string_format("ram %s %s", side_name(readorwrite), range), baseptr});
}

void recording_space::install_bank_generic(offs_t addrstart, offs_t addrend, offs_t addrmirror, u16, memory_bank *rbank,
                                           memory_bank *wbank)
{
    std::string const range = mirrored("install_bank_generic", addrstart, addrend, addrmirror);
    // A missing bank shows as an empty tag. The record has room for one pointer, so with two banks
    // the read side is kept and the write side appears by tag only.
    m_records.push_back(
        {util::string_format("bank %s r '%s' w '%s'", range, rbank ? rbank->tag() : "", wbank ? wbank->tag() : ""),
         nullptr, rbank ? rbank : wbank});
}

} // namespace zelk::test
