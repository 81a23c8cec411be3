#include "emumem_installer.h"

#include "emu/emucore.h"
#include "emumem.h"
#include "emumem_shapes.h"
#include "emumem_tap.h"
#include "addrmap.h"
#include "emu/device.h"

namespace
{

constexpr offs_t width_mask(int bits) noexcept
{
    return bits > 31 ? ~offs_t(0) : (offs_t(1) << bits) - 1;
}

// Shifts and bit masks that give all bits or none at 64 and beyond, as C++ would not.
constexpr u64 low_bits64(s64 bits) noexcept
{
    return bits <= 0 ? 0 : bits >= 64 ? ~u64(0) : (u64(1) << bits) - 1;
}

constexpr u64 shl64(u64 value, s64 bits) noexcept
{
    return bits >= 64 ? 0 : value << bits;
}

constexpr u64 shr64(u64 value, s64 bits) noexcept
{
    return bits >= 64 ? 0 : value >> bits;
}

// Every bit at or below the highest bit in which start and end differ.
constexpr offs_t changing_bits(offs_t start, offs_t end) noexcept
{
    offs_t c = start ^ end;
    c |= c >> 1;
    c |= c >> 2;
    c |= c >> 4;
    c |= c >> 8;
    c |= c >> 16;
    return c;
}

// Mirror bits directly above an aligned block grow the block instead.
void fold_mirror(offs_t start, offs_t &end, offs_t &mirror, offs_t changing) noexcept
{
    if (!mirror || (start & changing) || (~end & changing))
        return;
    while (mirror & (changing + 1))
    {
        offs_t const bit = changing + 1;
        mirror &= ~bit;
        end |= bit;
        changing |= bit;
    }
}

} // namespace

address_space_installer::address_space_installer(address_space_config const &config, memory_manager &manager) noexcept
    : m_config(config), m_manager(manager), m_addrmask(width_mask(config.addr_width())),
      m_logaddrmask(width_mask(config.logaddr_width())), m_addrchars(u8((config.addr_width() + 3) / 4)),
      m_logaddrchars(u8((config.logaddr_width() + 3) / 4))
{
}

offs_t address_space_installer::low_bits_mask() const noexcept
{
    int const bits = m_config.data_width();
    int const shift = m_config.addr_shift();
    if (emu::detail::bus_shape const *const shape = emu::detail::find_bus_shape(bits, shift))
        return shape->granularity() - 1;
    offs_t const granularity = (3 - shift) >= 0 ? offs_t(bits) >> (3 - shift) : offs_t(bits) << (shift - 3);
    return granularity ? granularity - 1 : 0;
}

void address_space_installer::check_address(char const *function, offs_t addrstart, offs_t addrend) const
{
    offs_t const lowbits = low_bits_mask();
    if (addrstart > addrend)
        throw emu_fatalerror("%s: In range %x-%x, start address is after the end address.\n", function, addrstart,
                             addrend);
    if (addrstart & ~m_addrmask)
        throw emu_fatalerror(
            "%s: In range %x-%x, start address is outside of the global address mask %x, did you mean %x ?\n", function,
            addrstart, addrend, m_addrmask, addrstart & m_addrmask);
    if (addrend & ~m_addrmask)
        throw emu_fatalerror(
            "%s: In range %x-%x, end address is outside of the global address mask %x, did you mean %x ?\n", function,
            addrstart, addrend, m_addrmask, addrend & m_addrmask);
    if (addrstart & lowbits)
        throw emu_fatalerror("%s: In range %x-%x, start address has low bits set, did you mean %x ?\n", function,
                             addrstart, addrend, addrstart & ~lowbits);
    if (~addrend & lowbits)
        throw emu_fatalerror("%s: In range %x-%x, end address has low bits unset, did you mean %x ?\n", function,
                             addrstart, addrend, addrend | lowbits);
}

void address_space_installer::check_optimize_mirror(char const *function, offs_t addrstart, offs_t addrend,
                                                    offs_t addrmirror, offs_t &nstart, offs_t &nend, offs_t &nmask,
                                                    offs_t &nmirror) const
{
    offs_t const lowbits = low_bits_mask();
    offs_t const set_bits = addrstart | addrend;
    offs_t changing = changing_bits(addrstart, addrend);

    if (addrstart > addrend)
        throw emu_fatalerror("%s: In range %x-%x mirror %x, start address is after the end address.\n", function,
                             addrstart, addrend, addrmirror);
    if (addrstart & ~m_addrmask)
        throw emu_fatalerror("%s: In range %x-%x mirror %x, start address is outside of the global address mask %x, "
                             "did you mean %x ?\n",
                             function, addrstart, addrend, addrmirror, m_addrmask, addrstart & m_addrmask);
    if (addrend & ~m_addrmask)
        throw emu_fatalerror("%s: In range %x-%x mirror %x, end address is outside of the global address mask %x, "
                             "did you mean %x ?\n",
                             function, addrstart, addrend, addrmirror, m_addrmask, addrend & m_addrmask);
    if (addrstart & lowbits)
        throw emu_fatalerror("%s: In range %x-%x mirror %x, start address has low bits set, did you mean %x ?\n",
                             function, addrstart, addrend, addrmirror, addrstart & ~lowbits);
    if (~addrend & lowbits)
        throw emu_fatalerror("%s: In range %x-%x mirror %x, end address has low bits unset, did you mean %x ?\n",
                             function, addrstart, addrend, addrmirror, addrend | lowbits);
    if (addrmirror & ~m_addrmask)
        throw emu_fatalerror("%s: In range %x-%x mirror %x, mirror is outside of the global address mask %x, "
                             "did you mean %x ?\n",
                             function, addrstart, addrend, addrmirror, m_addrmask, addrmirror & m_addrmask);
    if (addrmirror & changing)
        throw emu_fatalerror("%s: In range %x-%x mirror %x, mirror touches a changing address bit, did you mean %x ?\n",
                             function, addrstart, addrend, addrmirror, addrmirror & ~changing);
    if (addrmirror & set_bits)
        throw emu_fatalerror("%s: In range %x-%x mirror %x, mirror touches a set address bit, did you mean %x ?\n",
                             function, addrstart, addrend, addrmirror, addrmirror & ~set_bits);

    nstart = addrstart;
    nend = addrend;
    nmask = changing;
    nmirror = addrmirror;
    fold_mirror(nstart, nend, nmirror, changing);
}

void address_space_installer::check_optimize_all(char const *function, int width, offs_t addrstart, offs_t addrend,
                                                 offs_t addrmask, offs_t addrmirror, offs_t addrselect, u64 unitmask,
                                                 int cswidth, offs_t &nstart, offs_t &nend, offs_t &nmask,
                                                 offs_t &nmirror, u64 &nunitmask, int &ncswidth) const
{
    int const data_width = m_config.data_width();
    int const shift = m_config.addr_shift();
    offs_t const lowbits = low_bits_mask();
    offs_t const set_bits = addrstart | addrend;
    offs_t changing = changing_bits(addrstart, addrend);

#define ZELK_RANGE "%s: In range %x-%x mask %x mirror %x select %x, "
#define ZELK_RANGE_ARGS function, addrstart, addrend, addrmask, addrmirror, addrselect
    if (addrstart > addrend)
        throw emu_fatalerror(ZELK_RANGE "start address is after the end address.\n", ZELK_RANGE_ARGS);
    if (addrstart & ~m_addrmask)
        throw emu_fatalerror(ZELK_RANGE "start address is outside of the global address mask %x, did you mean %x ?\n",
                             ZELK_RANGE_ARGS, m_addrmask, addrstart & m_addrmask);
    if (addrend & ~m_addrmask)
        throw emu_fatalerror(ZELK_RANGE "end address is outside of the global address mask %x, did you mean %x ?\n",
                             ZELK_RANGE_ARGS, m_addrmask, addrend & m_addrmask);
    if (width > data_width)
        throw emu_fatalerror(ZELK_RANGE "cannot install a %d-bits wide handler in a %d-bits wide address space.\n",
                             ZELK_RANGE_ARGS, width, data_width);

    // A handler narrower than the bus needs only its own alignment on a byte-addressed bus.
    offs_t const handler_lowbits = (shift == 0 && width != 0) ? offs_t(width / 8 - 1) : lowbits;
    if (addrstart & handler_lowbits)
        throw emu_fatalerror(ZELK_RANGE "start address has low bits set, did you mean %x ?\n", ZELK_RANGE_ARGS,
                             addrstart & ~handler_lowbits);
    if (~addrend & handler_lowbits)
        throw emu_fatalerror(ZELK_RANGE "end address has low bits unset, did you mean %x ?\n", ZELK_RANGE_ARGS,
                             addrend | handler_lowbits);
    if (addrmask & ~m_addrmask)
        throw emu_fatalerror(ZELK_RANGE "mask is outside of the global address mask %x, did you mean %x ?\n",
                             ZELK_RANGE_ARGS, m_addrmask, addrmask & m_addrmask);
    if (addrselect & ~m_addrmask)
        throw emu_fatalerror(ZELK_RANGE "select is outside of the global address mask %x, did you mean %x ?\n",
                             ZELK_RANGE_ARGS, m_addrmask, addrselect & m_addrmask);
    if (addrmask & ~changing)
        throw emu_fatalerror(ZELK_RANGE "mask is trying to unmask an unchanging address bit, did you mean %x ?\n",
                             ZELK_RANGE_ARGS, addrmask & changing);
    if (addrmirror & changing)
        throw emu_fatalerror(ZELK_RANGE "mirror touches a changing address bit, did you mean %x ?\n", ZELK_RANGE_ARGS,
                             addrmirror & ~changing);
    if (addrselect & changing)
        throw emu_fatalerror(ZELK_RANGE "select touches a changing address bit, did you mean %x ?\n", ZELK_RANGE_ARGS,
                             addrselect & ~changing);
    if (addrmirror & set_bits)
        throw emu_fatalerror(ZELK_RANGE "mirror touches a set address bit, did you mean %x ?\n", ZELK_RANGE_ARGS,
                             addrmirror & ~set_bits);
    if (addrselect & set_bits)
        throw emu_fatalerror(ZELK_RANGE "select touches a set address bit, did you mean %x ?\n", ZELK_RANGE_ARGS,
                             addrselect & ~set_bits);
    if (addrmirror & addrselect)
        throw emu_fatalerror(ZELK_RANGE "mirror touches a select bit, did you mean %x ?\n", ZELK_RANGE_ARGS,
                             addrmirror & ~addrselect);
    // Nothing in the map language makes one, but a caller could, and the slice walk needs a step.
    if (cswidth < 0)
        throw emu_fatalerror(ZELK_RANGE "the cswidth of %d is negative.\n", ZELK_RANGE_ARGS, cswidth);
    if (cswidth > data_width)
        throw emu_fatalerror(ZELK_RANGE "the cswidth of %d is too large for a %d-bit space.\n", ZELK_RANGE_ARGS,
                             cswidth, data_width);
    if (width && (cswidth % width) != 0)
        throw emu_fatalerror(ZELK_RANGE "the cswidth of %d is not a multiple of handler size %d.\n", ZELK_RANGE_ARGS,
                             cswidth, width);

    ncswidth = cswidth ? cswidth : width;

    if (width)
    {
        // Within each chip-select slice: no unit, or exactly one whole unit aligned on the width.
        u64 const unit = low_bits64(width);
        u64 const slice = low_bits64(ncswidth);
        for (int i = 0; i <= 63; i += ncswidth)
        {
            u64 c = shr64(unitmask, i) & slice;
            while (c && !(c & unit))
                c = shr64(c, width);
            if (c && c != unit)
                throw emu_fatalerror(ZELK_RANGE "the unitmask of %016x has incorrect granularity for %d-bit chip "
                                                "selection.\n",
                                     ZELK_RANGE_ARGS, unitmask, cswidth);
        }
    }
#undef ZELK_RANGE
#undef ZELK_RANGE_ARGS

    nunitmask = low_bits64(data_width);
    if (unitmask)
        nunitmask &= unitmask;

    nstart = addrstart;
    nend = addrend;
    nmask = (addrmask ? addrmask : changing) | addrselect;
    nmirror = (addrmirror & m_addrmask) | addrselect;

    if (nmirror & lowbits)
    {
        // The mirrored copies share bus words with the range: serve their lanes too.
        nstart &= ~lowbits;
        nend |= lowbits;
        int const unit_shift = 3 - shift;
        s64 const s = s64(addrstart - nstart) << unit_shift;
        s64 const e = s64(u64(addrend) + 1 - nstart) << unit_shift;
        bool const big = m_config.endianness() == endianness_t::big;
        if (!big)
            nunitmask &= ~low_bits64(s) & low_bits64(e);
        else
            nunitmask &= low_bits64(data_width - s) & ~low_bits64(data_width - e);

        for (offs_t rest = nmirror & lowbits; rest; rest &= rest - 1)
        {
            int bit = 0;
            while (!((rest >> bit) & 1))
                bit++;
            s64 const distance = shl64(1, bit + unit_shift);
            nunitmask |= big ? shr64(nunitmask, distance) : shl64(nunitmask, distance);
        }
        nmirror &= ~lowbits;
        changing = nstart ^ nend;
    }

    fold_mirror(nstart, nend, nmirror, changing);
}

#define ZELK_INSTALLER_TAP_BODIES(T, bits, rwname)                                                                     \
    memory_passthrough_handler address_space_installer::install_read_tap(offs_t, offs_t, offs_t, std::string,          \
                                                                         memory_tap<T>, memory_passthrough_handler *)  \
    {                                                                                                                  \
        throw emu_fatalerror("Trying to install a " #bits "-bits wide bus read tap in a %d-bits wide bus\n",           \
                             m_config.data_width());                                                                   \
    }                                                                                                                  \
    memory_passthrough_handler address_space_installer::install_write_tap(offs_t, offs_t, offs_t, std::string,         \
                                                                          memory_tap<T>, memory_passthrough_handler *) \
    {                                                                                                                  \
        throw emu_fatalerror("Trying to install a " #bits "-bits wide bus write tap in a %d-bits wide bus\n",          \
                             m_config.data_width());                                                                   \
    }                                                                                                                  \
    memory_passthrough_handler address_space_installer::install_readwrite_tap(                                         \
        offs_t, offs_t, offs_t, std::string, memory_tap<T>, memory_tap<T>, memory_passthrough_handler *)               \
    {                                                                                                                  \
        throw emu_fatalerror(rwname, m_config.data_width());                                                           \
    }
ZELK_INSTALLER_TAP_BODIES(u8, 8, "Trying to install a 8-bits wide bus read/write tap in a %d-bits wide bus\n")
ZELK_INSTALLER_TAP_BODIES(u16, 16, "Trying to install a 16-bits wide bus read/write tap in a %d-bits wide bus\n")
// The text has always read so; logs and tests match it byte for byte.
ZELK_INSTALLER_TAP_BODIES(u32, 32, "Tryingw to install a 32-bits wide bus read/write tap in a %d-bits wide bus\n")
ZELK_INSTALLER_TAP_BODIES(u64, 64, "Trying to install a 64-bits wide bus read/write tap in a %d-bits wide bus\n")
#undef ZELK_INSTALLER_TAP_BODIES

namespace
{

template <int Bits, map_delegate_form Form>
void install_delegate_side(address_space_installer &installer, address_map_entry const &entry, bool write)
{
    if (!write)
    {
        auto handler = entry.read_slot<Bits, Form>();
        installer.install_read_handler(entry.m_address_start, entry.m_address_end, entry.m_address_mask,
                                       entry.m_address_mirror, entry.m_address_select, handler, entry.m_unit_mask,
                                       entry.m_cswidth, entry.m_flags);
    }
    else
    {
        auto handler = entry.write_slot<Bits, Form>();
        installer.install_write_handler(entry.m_address_start, entry.m_address_end, entry.m_address_mask,
                                        entry.m_address_mirror, entry.m_address_select, handler, entry.m_unit_mask,
                                        entry.m_cswidth, entry.m_flags);
    }
}

template <map_delegate_form Form>
void install_delegate_form(address_space_installer &installer, address_map_entry const &entry, int bits, bool write)
{
    switch (bits)
    {
    case 8:
        install_delegate_side<8, Form>(installer, entry, write);
        break;
    case 16:
        install_delegate_side<16, Form>(installer, entry, write);
        break;
    case 32:
        install_delegate_side<32, Form>(installer, entry, write);
        break;
    case 64:
        install_delegate_side<64, Form>(installer, entry, write);
        break;
    default:
        break; // no handler of that width exists
    }
}

} // namespace

void address_space_installer::populate_map_entry(address_map_entry const &entry, read_or_write readorwrite)
{
    bool const write = readorwrite == read_or_write::WRITE;
    map_handler_data const &data = write ? entry.m_write : entry.m_read;
    char const *const sidename = write ? "write" : "read";

    // Memory-backed kinds need what map preparation found for them; a null base is never installed.
    bool const needs_memory = data.m_type == MAP_HANDLER_RAM || (data.m_type == MAP_HANDLER_ROM && !write);
    if (needs_memory && !entry.m_backing_memory)
        throw emu_fatalerror("device '%s' %s space memory map entry %X-%X has no memory to back it\n",
                             entry.m_map->m_device ? entry.m_map->m_device->tag() : entry.m_device.tag(),
                             m_config.name(), entry.m_address_start, entry.m_address_end);
    if ((data.m_type == MAP_HANDLER_PORT || data.m_type == MAP_HANDLER_BANK) && !data.m_target_tag)
        throw emu_fatalerror("device '%s' %s space memory map entry %X-%X has a %s %s with no tag\n",
                             entry.m_device.tag(), m_config.name(), entry.m_address_start, entry.m_address_end,
                             sidename, data.m_type == MAP_HANDLER_PORT ? "port" : "bank");

    switch (data.m_type)
    {
    case MAP_HANDLER_NONE:
        break;

    case MAP_HANDLER_RAM:
        install_ram_generic(entry.m_address_start, entry.m_address_end, entry.m_address_mirror, entry.m_flags,
                            readorwrite, entry.m_backing_memory);
        break;

    case MAP_HANDLER_ROM:
        if (!write)
            install_ram_generic(entry.m_address_start, entry.m_address_end, entry.m_address_mirror, entry.m_flags,
                                readorwrite, entry.m_backing_memory);
        break;

    case MAP_HANDLER_NOP:
    case MAP_HANDLER_UNMAP:
        unmap_generic(entry.m_address_start, entry.m_address_end, entry.m_address_mirror, entry.m_flags, readorwrite,
                      data.m_type == MAP_HANDLER_NOP);
        break;

    case MAP_HANDLER_DELEGATE_SOM:
        install_delegate_form<map_delegate_form::SOM>(*this, entry, data.m_bits, write);
        break;
    case MAP_HANDLER_DELEGATE_SO:
        install_delegate_form<map_delegate_form::SO>(*this, entry, data.m_bits, write);
        break;
    case MAP_HANDLER_DELEGATE_OM:
        install_delegate_form<map_delegate_form::OM>(*this, entry, data.m_bits, write);
        break;
    case MAP_HANDLER_DELEGATE_O:
        install_delegate_form<map_delegate_form::O>(*this, entry, data.m_bits, write);
        break;
    case MAP_HANDLER_DELEGATE_S:
        install_delegate_form<map_delegate_form::S>(*this, entry, data.m_bits, write);
        break;
    case MAP_HANDLER_DELEGATE_PLAIN:
        install_delegate_form<map_delegate_form::PLAIN>(*this, entry, data.m_bits, write);
        break;

    case MAP_HANDLER_PORT:
    {
        std::string tag = entry.m_device.subtag(data.m_target_tag);
        if (!write)
            install_readwrite_port(entry.m_address_start, entry.m_address_end, entry.m_address_mirror, entry.m_flags,
                                   std::move(tag), std::string());
        else
            install_readwrite_port(entry.m_address_start, entry.m_address_end, entry.m_address_mirror, entry.m_flags,
                                   std::string(), std::move(tag));
        break;
    }

    case MAP_HANDLER_BANK:
    {
        std::string tag = entry.m_device.subtag(data.m_target_tag);
        memory_bank *bank = m_manager.bank_find(tag);
        if (!bank)
            bank = m_manager.bank_alloc(entry.m_device, std::move(tag));
        bank->set_mapped();
        install_bank_generic(entry.m_address_start, entry.m_address_end, entry.m_address_mirror, entry.m_flags,
                             write ? nullptr : bank, write ? bank : nullptr);
        break;
    }

    case MAP_HANDLER_SUBMAP:
        throw emu_fatalerror("Internal mapping error: leftover mapping of '%s'.\n",
                             data.m_target_tag ? data.m_target_tag : "");

    case MAP_HANDLER_VIEW:
        // One install serves both sides.
        if (!write && entry.m_view)
            install_view(entry.m_address_start, entry.m_address_end, entry.m_address_mirror, *entry.m_view);
        break;

    default:
        break;
    }
}
