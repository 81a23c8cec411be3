/*
 * Builds lists of address ranges with their read and write handlers, flattens nested maps into
 * them and checks the result. Constructors fill a map by running map delegates; each range such a
 * delegate names goes through operator(), which appends an entry for the current m_device, and
 * chained setters complete it. import_submaps then replaces every submap entry by the submap's own
 * entries, converted to the host's address units and data lanes. map_validity_check compares the
 * entries with the space's configuration and reports through osd_printf_error instead of stopping;
 * it also gives plain ROM entries their default region.
 */
#include "addrmap.h"

#include "emu/dimemory.h"
#include "emu/emucore.h"
#include "emumem.h"
#include "emu/mconfig.h"
#include "lib/osdcore/osdoutput.h"
#include "emu/romentry.h"
#include "emu/validity.h"

#include <algorithm>
#include <bit>
#include <string>
#include <memory>

// Takes an int, so a value without a case still yields a string. All delegate forms share one
// name, and the results are literals that nobody has to free.
char const *map_handler_type_name(int type) noexcept
{
    switch (type)
    {
    case MAP_HANDLER_NONE:
        return "none";
    case MAP_HANDLER_RAM:
        return "ram";
    case MAP_HANDLER_ROM:
        return "rom";
    case MAP_HANDLER_NOP:
        return "nop";
    case MAP_HANDLER_UNMAP:
        return "unmap";
    case MAP_HANDLER_DELEGATE_SOM:
    case MAP_HANDLER_DELEGATE_SO:
    case MAP_HANDLER_DELEGATE_OM:
    case MAP_HANDLER_DELEGATE_O:
    case MAP_HANDLER_DELEGATE_S:
    case MAP_HANDLER_DELEGATE_PLAIN:
        return "delegate";
    case MAP_HANDLER_PORT:
        return "port";
    case MAP_HANDLER_BANK:
        return "bank";
    case MAP_HANDLER_SUBMAP:
        return "submap";
    default:
        return "unknown";
    }
}

//**************************************************************************
//  ENTRIES
//**************************************************************************

address_map_entry::address_map_entry(device_t &device, address_map &map, offs_t start, offs_t end)
    : m_map(&map), m_device(device), m_address_start(start), m_address_end(end),
#define ZELK_MAP_SLOT_INIT(form)                                                                                       \
    m_read8_##form(device), m_read16_##form(device), m_read32_##form(device), m_read64_##form(device),                 \
        m_write8_##form(device), m_write16_##form(device), m_write32_##form(device), m_write64_##form(device)
      ZELK_MAP_SLOT_INIT(som), ZELK_MAP_SLOT_INIT(so), ZELK_MAP_SLOT_INIT(om), ZELK_MAP_SLOT_INIT(o),
      ZELK_MAP_SLOT_INIT(s), ZELK_MAP_SLOT_INIT(plain)
#undef ZELK_MAP_SLOT_INIT
{
}

// A global mask of 0 means there is none, and the mask is then kept whole. With a global mask of
// 0xffff, a mask of 0x1ffff is stored as 0xffff.
address_map_entry &address_map_entry::mask(offs_t mask)
{
    // The global mask as it stands now: a later global_mask() does not reach this entry.
    m_address_mask = m_map->m_global_mask ? (mask & m_map->m_global_mask) : mask;
    return *this;
}

// Only records the submap; the tag is looked up when import_submaps runs, relative to the owner
// given there. The pointer itself is stored, so the string has to outlive the entry.
address_map_entry &address_map_entry::m(char const *tag, address_map_constructor func)
{
    m_read.m_type = m_write.m_type = MAP_HANDLER_SUBMAP;
    m_read.m_target_tag = m_write.m_target_tag = tag;
    // import_submaps prefers a device pointer over the tag, so one left from an earlier call has
    // to be cleared here.
    m_submap_device = nullptr;
    m_submap_delegate = std::move(func);
    return *this;
}

// Throws instead of returning null, so callers get a usable reference. A null tag is looked up as
// an empty one.
device_t &address_map_entry::finder_device(std::pair<device_t &, char const *> target)
{
    device_t *const found = target.first.subdevice(target.second ? target.second : "");
    if (!found)
        throw emu_fatalerror("Device %s not found in %s\n", target.second ? target.second : "", target.first.tag());
    return *found;
}

// For a device already at hand, so no tag lookup follows. A null device falls through to the tag
// test in import_submaps and, the tag being null as well, ends up as the owner.
address_map_entry &address_map_entry::m(device_t *device, address_map_constructor func)
{
    m_read.m_type = m_write.m_type = MAP_HANDLER_SUBMAP;
    m_read.m_target_tag = m_write.m_target_tag = nullptr;
    m_submap_device = device;
    m_submap_delegate = std::move(func);
    return *this;
}

// Returns nothing, so it ends a chain of setters. The view is initialised at once from the entry's
// range and the map's configuration, both of which must therefore be settled by now.
void address_map_entry::view(memory_view &view)
{
    m_view = &view;
    m_read.m_type = m_write.m_type = MAP_HANDLER_VIEW;
    m_read.m_target_tag = m_write.m_target_tag = nullptr;
    view.initialize_from_address_map(m_address_start, m_address_end, m_map->get_config());
}

// Finds the delegate slot that a side's type and width select, or null if the side is not a
// delegate. Form and width are run-time values while the slot accessors are templates, hence the
// chain of tests.
template <bool Write>
emu::detail::device_delegate_helper const *
address_map_entry::delegate_target(map_handler_data const &side) const noexcept
{
    // Has to come before the subtraction below, which is meaningful only for delegate types. That
    // subtraction also relies on the delegate types being numbered consecutively, in the order of
    // map_delegate_form.
    if (!map_handler_is_delegate(side.m_type))
        return nullptr;
    // Spelled out: one slot per width and form.
    map_delegate_form const form = map_delegate_form(side.m_type - MAP_HANDLER_DELEGATE_SOM);
// The if constexpr picks the read or the write accessor at compile time. With 16 bits and form OM,
// for instance, the read variant returns the address of read_slot<16, OM>().
#define ZELK_SLOT_CASE(bits, FORM)                                                                                     \
    if (side.m_bits == bits && form == map_delegate_form::FORM)                                                        \
    {                                                                                                                  \
        if constexpr (Write)                                                                                           \
            return &write_slot<bits, map_delegate_form::FORM>();                                                       \
        else                                                                                                           \
            return &read_slot<bits, map_delegate_form::FORM>();                                                        \
    }
#define ZELK_SLOT_FORMS(bits)                                                                                          \
    ZELK_SLOT_CASE(bits, SOM)                                                                                          \
    ZELK_SLOT_CASE(bits, SO)                                                                                           \
    ZELK_SLOT_CASE(bits, OM) ZELK_SLOT_CASE(bits, O) ZELK_SLOT_CASE(bits, S) ZELK_SLOT_CASE(bits, PLAIN)
    // A width other than these four matches no test and gives null, just as a side without a
    // delegate does.
    ZELK_SLOT_FORMS(8)
    ZELK_SLOT_FORMS(16)
    ZELK_SLOT_FORMS(32)
    ZELK_SLOT_FORMS(64)
#undef ZELK_SLOT_FORMS
#undef ZELK_SLOT_CASE
    return nullptr;
}

emu::detail::device_delegate_helper const *address_map_entry::read_delegate_target() const noexcept
{
    return delegate_target<false>(m_read);
}

emu::detail::device_delegate_helper const *address_map_entry::write_delegate_target() const noexcept
{
    return delegate_target<true>(m_write);
}

//**************************************************************************
//  MAPS
//**************************************************************************

address_map::address_map(device_t &device, int spacenum) : m_spacenum(spacenum), m_device(&device)
{
    // A device without a memory interface, or without a configuration for this space, cannot have
    // a map. Both cases throw before any entry is made.
    device_memory_interface *memintf = nullptr;
    if (!device.interface(memintf))
        throw emu_fatalerror("No memory interface defined for device '%s'\n", device.tag());
    m_space_config = memintf->space_config(spacenum);
    if (!m_space_config)
        throw emu_fatalerror("No memory address space configuration found for device '%s', space %d\n", device.tag(),
                             spacenum);

    try
    {
        // The owner's entries are the owner's code: their tags resolve from the owner.
        address_map_constructor const *const owned = memintf->get_addrmap(spacenum);
        // Both a missing delegate and a null one mean that the owner added nothing for this space.
        if (owned && !owned->isnull())
        {
            // The root device has no owner and stands in for it.
            device_t &owner = device.owner() ? *device.owner() : device;
            // Works on a copy, because late_bind changes the delegate and the one held by the
            // interface is const. A delegate that already has an object keeps it.
            address_map_constructor func(*owned);
            if (!func.has_object())
                func.late_bind(owner);
            // operator() hands *m_device to each new entry, so the switch has to surround exactly
            // this call. Entries made after it belong to the device again.
            m_device = &owner;
            func(*this);
            m_device = &device;
        }

        // The device's internal map runs second, so its entries follow the owner's in the list. It
        // is bound to the device itself, and its tags resolve from there.
        if (!m_space_config->m_internal_map.isnull())
        {
            address_map_constructor func(m_space_config->m_internal_map);
            if (!func.has_object())
                func.late_bind(device);
            func(*this);
        }
    }
    catch (...)
    {
        m_device = &device;
        // Drops the entries made before the failure, then lets the exception go on to the caller.
        m_entry_list.reset();
        throw;
    }
}

// Starts without entries. It has no space number of its own, which -1 marks, and takes its
// configuration from the view.
address_map::address_map(memory_view &view)
    : m_spacenum(-1), m_device(&view.device()), m_view(&view), m_space_config(view.space_config())
{
}

// Builds the map behind one submap entry, with the configuration of the map that holds the entry.
// Entries made here belong to the submap's device, so their tags resolve from it and not from the
// host.
address_map::address_map(device_t &device, address_map_entry *entry)
    : m_spacenum(0), m_device(&device), m_space_config(entry->m_map->m_space_config)
{
    try
    {
        // Binds the delegate inside the host entry, not a copy, so the entry is changed.
        // import_submaps can afford this because it deletes the entry once its contents are moved
        // over.
        entry->m_submap_delegate.late_bind(device);
        entry->m_submap_delegate(*this);
    }
    catch (...)
    {
        m_entry_list.reset();
        throw;
    }
}

// Wraps a delegate in a single submap entry over the given range, on the device itself. The map
// holds no real handlers until import_submaps has expanded that entry. Taking the space's address
// mask as the global mask makes later mask() calls trim to it.
address_map::address_map(address_space const &space, offs_t start, offs_t end, u64 unitmask, int cswidth, u16 flags,
                         device_t &device, address_map_constructor submap_delegate)
    : m_spacenum(space.spacenum()), m_device(&device), m_space_config(&space.space_config()),
      m_unmap_value(u8(space.unmap())), m_global_mask(space.addrmask())
{
    (*this)(start, end)
        .m(address_map_entry::DEVICE_SELF_TAG, std::move(submap_delegate))
        .umask64(unitmask)
        .cswidth(cswidth)
        .flags(flags);
}

address_map::~address_map() = default;

// The list takes over the new entry. The reference lets setters be chained, but one to a submap
// entry dies when import_submaps replaces that entry.
address_map_entry &address_map::operator()(offs_t start, offs_t end)
{
    return m_entry_list.append(*new address_map_entry(*m_device, *this, start, end));
}

//**************************************************************************
//  SUBMAP IMPORT
//**************************************************************************

namespace
{

// Stops a map that includes itself, directly or through others, from recursing without end.
constexpr int MAX_SUBMAP_DEPTH = 255;

// The bit of a narrow host word that carries the i-th bit of an imported unit mask.
u64 spread_unitmask(u64 hostmask, u64 entrymask, int data_width) noexcept
{
    // Walks the host lanes from bit 0 up, and i counts only the lanes that are set. Host mask
    // 0xff00ff00 with entry mask 0x00ff on 32 bits: bits 8-15 take entry bits 0-7, bits 24-31 take
    // entry bits 8-15, so the result is 0x0000ff00.
    u64 result = 0;
    int i = 0;
    for (int bit = 0; bit < data_width; ++bit)
        if ((hostmask >> bit) & 1)
        {
            if (i < 64 && ((entrymask >> i) & 1))
                result |= u64(1) << bit;
            ++i;
        }
    return result;
}

} // namespace

// Starts at depth 0. The map's own space number and device go along unchanged, so that the nesting
// error names the outermost map however deep it occurs.
void address_map::import_submaps(running_machine &machine, device_t &owner, int data_width, endianness_t endian,
                                 int addr_shift)
{
    import_submaps(machine, owner, data_width, endian, addr_shift, 0, m_spacenum, *m_device);
}

// Expands submaps in place, keeping the order of the list. Submap addresses count bytes and are
// converted to the host's address units: a positive addr_shift means units smaller than a byte, a
// negative one units of several bytes.
void address_map::import_submaps(running_machine &machine, device_t &owner, int data_width, endianness_t endian,
                                 int addr_shift, int depth, int host_spacenum, device_t &host_device)
{
    // Shifting a 64-bit value by 64 is undefined, so the full width needs its own case.
    u64 const fullmask = data_width >= 64 ? ~u64(0) : (u64(1) << data_width) - 1;
    int const k = addr_shift;

    // The last entry kept or inserted so far, after which the next one goes. It stays null while
    // nothing precedes the current entry.
    address_map_entry *anchor = nullptr;
    address_map_entry *entry = m_entry_list.first();
    while (entry)
    {
        // m() marks both sides as submap, so testing the read side is enough.
        if (entry->m_read.m_type != MAP_HANDLER_SUBMAP)
        {
            anchor = entry;
            entry = entry->m_next;
            continue;
        }

        char const *const tag = entry->m_read.m_target_tag;
        device_t *target = entry->m_submap_device;
        if (!target)
        {
            // An empty tag means the owner passed in, which in a nested call is the device of the
            // enclosing submap.
            target = (!tag || !*tag) ? &owner : owner.subdevice(tag);
            if (!target)
                throw emu_fatalerror("Attempted to submap a non-existent device '%s' in space %d of device '%s'\n",
                                     owner.subtag(tag ? tag : ""), m_spacenum, m_device->basetag());
        }
        if (depth >= MAX_SUBMAP_DEPTH)
            throw emu_fatalerror("Attempted to nest submaps more than %d deep in space %d of device '%s'\n",
                                 MAX_SUBMAP_DEPTH, host_spacenum, host_device.basetag());

        // Constructing the submap runs its delegate. The recursive call then flattens it, so the
        // entries moved below contain no further submaps, and their tags are resolved from the
        // submap's device.
        auto submap = std::make_unique<address_map>(*target, entry);
        submap->import_submaps(machine, *target, data_width, endian, addr_shift, depth + 1, host_spacenum, host_device);

        // Held in 64 bits so that end - start + 1 does not wrap to 0 for a range covering all
        // 32-bit addresses.
        u64 const start = entry->m_address_start;
        u64 const end = entry->m_address_end;
        u64 const umask = entry->m_unit_mask;
        // A unit mask of 0 means no restriction, and one covering every lane changes nothing. Both
        // take the simple path without scaling.
        bool const narrow = umask && (umask & fullmask) != fullmask;

        u64 ratio = 1;
        u64 window = 0;
        if (narrow)
        {
            // The mask is not 0 here, but all its bits may lie above the data width. That would
            // leave nothing to divide by.
            int const units = std::popcount(umask & fullmask);
            if (!units)
                throw emu_fatalerror(
                    "import_submap: In range %x-%x of device %s, the unitmask of %0*x has no bit within %d bits.\n",
                    entry->m_address_start, entry->m_address_end, tag ? tag : "", data_width / 4, umask, data_width);
            // The number of host units one submap byte takes up. On a 32-bit bus with mask
            // 0x00ff00ff, 16 lanes are in use and the ratio is 2. The host range 0x100-0x10f then
            // has a window of 16 / 2 = 8 submap bytes.
            ratio = u64(data_width / units);
            if (k > 0)
                ratio <<= k;
            // In 64 bits: a whole 32-bit range holds 2^32 units.
            window = ((end - start + 1) << (k < 0 ? -k : 0)) / ratio;
        }

        while (address_map_entry *const raw = submap->m_entry_list.detach_head())
        {
            // Detached entries belong to nobody, so this pointer frees them on each continue or
            // throw below, until release() hands them to this map's list.
            std::unique_ptr<address_map_entry> sub(raw);
            // Wider than offs_t, so scaling cannot push bits out before the range is cut to the
            // host's.
            u64 s = sub->m_address_start;
            u64 e = sub->m_address_end;
            u64 mi = sub->m_address_mirror;
            u64 ma = sub->m_address_mask;
            u64 se = sub->m_address_select;

            if (!narrow)
            {
                if (k > 0)
                {
                    s <<= k;
                    // Converts the first byte past the end and steps back, so the last byte is
                    // covered whole. With a shift of 3, an end of 3 becomes 31, not 24.
                    e = ((e + 1) << k) - 1;
                    mi <<= k;
                    ma <<= k;
                    se <<= k;
                }
                else if (k < 0)
                {
                    // Several bytes share one address here. With a shift of -1, bytes 4-7 become
                    // units 2-3.
                    s >>= -k;
                    e >>= -k;
                    mi >>= -k;
                    ma >>= -k;
                    se >>= -k;
                }
                // Still relative to the start of the submap, hence the comparison with the length
                // and not with end.
                if (e > end - start)
                    e = end - start;
                s += start;
                e += start;
            }
            else
            {
                u64 const u = sub->m_unit_mask;
                // An entry without lanes of its own, marked by 0 or all ones, uses all the lanes
                // the host gives the submap.
                if (!u || u == ~u64(0))
                    sub->m_unit_mask = umask;
                else
                {
                    int const p = std::popcount(u & fullmask);
                    if (!p)
                        throw emu_fatalerror("import_submap: In range %x-%x mask %x mirror %x select %x of device %s, "
                                             "the entry unitmask of %0*x has no bit within %d bits.\n",
                                             sub->m_address_start, sub->m_address_end, sub->m_address_mask,
                                             sub->m_address_mirror, sub->m_address_select, tag ? tag : "",
                                             data_width / 4, u, data_width);
                    // Both masks thin out the bus, and together they may not go below one byte of
                    // it. On 32 bits with a ratio of 2, an entry mask of 16 lanes gives 2 * 2 = 4
                    // and fits the 4 bytes, while one of 8 lanes gives 4 * 2 = 8 and throws.
                    if (u64(data_width / 8) < u64(data_width / p) * ratio)
                        throw emu_fatalerror("import_submap: In range %x-%x mask %x mirror %x select %x of device %s, "
                                             "the import unitmask of %0*x combined with an entry unitmask of %0*x "
                                             "does not fit in %d bits.\n",
                                             sub->m_address_start, sub->m_address_end, sub->m_address_mask,
                                             sub->m_address_mirror, sub->m_address_select, tag ? tag : "",
                                             data_width / 4, umask, data_width / 4, u, data_width);
                    sub->m_unit_mask = spread_unitmask(umask, u, data_width);
                }
                // The larger width wins and the flags are united, so neither the entry nor its
                // host loses what it set.
                sub->m_cswidth = std::max(sub->m_cswidth, entry->m_cswidth);
                sub->m_flags |= entry->m_flags;

                if (!window)
                    continue; // the range holds no whole unit of the submap
                // The cut is made in submap bytes, before scaling; beyond the window there is no
                // host address to map to.
                if (e > window - 1)
                    e = window - 1;
                // Mirror, mask and select are addresses too: converted as the start is.
                auto const convert = [&](u64 value) { return k < 0 ? (value * ratio) >> -k : value * ratio; };
                // With start 0x100, ratio 2 and no shift, submap bytes 2-3 become 0x104-0x107: the
                // end is 0x100 + 4 * 2 - 1. With a shift of -1 the same bytes cover units 2-3 from
                // the start, as the scaled byte offsets are halved.
                if (k >= 0)
                {
                    e = start + (e + 1) * ratio - 1;
                    s = start + s * ratio;
                }
                else
                {
                    e = start + (((e + 1) * ratio - 1) >> -k);
                    s = start + ((s * ratio) >> -k);
                }
                mi = convert(mi);
                ma = convert(ma);
                se = convert(se);
            }

            // Entries wholly behind the host range are dropped, and the unique_ptr frees them.
            if (s > end)
                continue;
            sub->m_address_start = offs_t(s);
            sub->m_address_end = offs_t(e);
            // The host's own mirror and select bits are added, so the imported entry repeats and
            // decodes over them as the submap entry would have.
            sub->m_address_mirror = offs_t(mi) | entry->m_address_mirror;
            sub->m_address_mask = offs_t(ma) | entry->m_address_mask;
            sub->m_address_select = offs_t(se) | entry->m_address_select;
            // The submap's map is destroyed at the end of this pass, and mask() and view() reach
            // through m_map. The entry's m_device stays the submap's device, from which its tags
            // resolve.
            sub->m_map = this;
            // Moving the anchor along keeps the submap's entries in their own order.
            anchor = &m_entry_list.insert_after(*sub.release(), anchor);
        }

        // The submap entry follows the last entry placed in front of it.
        address_map_entry *const next = entry->m_next;
        // The next entry is read first, since this deletes the current one. The new entries went
        // in front of it, so its link still leads to the rest of the host's list.
        delete m_entry_list.detach_after(anchor);
        entry = next;
    }
}

//**************************************************************************
//  VALIDITY CHECK
//**************************************************************************

namespace
{

// All ones over the low bits; safe for 0 and for 32 bits and more.
constexpr offs_t low_bits_mask(int width) noexcept
{
    return width <= 0 ? 0 : width >= 32 ? ~offs_t(0) : (offs_t(1) << width) - 1;
}

// Address units holding a number of bytes under an address shift.
constexpr offs_t bytes_to_units(offs_t bytes, int shift) noexcept
{
    // Gives 0 when the bytes do not fill one unit: with a shift of -1, two bytes make 1 unit and
    // one byte makes 0. Shifts of 32 or more also give 0, as they would be undefined on 32 bits.
    return shift >= 0 ? (shift >= 32 ? 0 : bytes << shift) : (-shift >= 32 ? 0 : bytes >> -shift);
}

// Bytes spanned by a number of address units, in 64 bits.
constexpr u64 units_to_bytes(u64 units, int shift) noexcept
{
    // With a shift of -1, 0x10 units span 0x20 bytes.
    return shift < 0 ? units << -shift : units >> shift;
}

// Every bit from the highest one where start and end differ down to bit 0.
constexpr offs_t changing_bits(offs_t start, offs_t end) noexcept
{
    // Each step doubles the run of ones below the highest differing bit, so five steps fill 32
    // bits. For 0x1000-0x1080 the difference is 0x80 and the result 0xff.
    offs_t bits = start ^ end;
    bits |= bits >> 1;
    bits |= bits >> 2;
    bits |= bits >> 4;
    bits |= bits >> 8;
    bits |= bits >> 16;
    return bits;
}

} // namespace

// Each problem is reported and the check goes on, so one run shows them all. Although const, it
// writes to the entries: a ROM entry without region or share may get a default region.
void address_map::map_validity_check(validity_checker &valid, int spacenum) const
{
    if (m_entry_list.empty())
        return;
    if (spacenum != m_spacenum)
        osd_printf_error("Space %d has address space %d handlers!\n", spacenum, m_spacenum);

    // The device's configuration for the requested space comes first; the map's own serves only
    // when there is no device with a memory interface.
    device_memory_interface *memintf = nullptr;
    address_space_config const *const config =
        (m_device && m_device->interface(memintf)) ? memintf->space_config(spacenum) : m_space_config;
    if (!config)
        return;
    char const *const spacename = config->name();
    int const datawidth = config->data_width();
    int const addrshift = config->addr_shift();
    offs_t const widthmask = low_bits_mask(config->addr_width());
    // Without a global mask, the bounds are those of the space's address width.
    offs_t const globalmask = m_global_mask ? m_global_mask : widthmask;
    offs_t const busunit = bytes_to_units(offs_t(datawidth / 8), addrshift);
    // A side without a width of its own, or narrower than one address unit, is held to the
    // alignment of the whole bus.
    auto const handler_unit = [&](map_handler_data const &side)
    {
        offs_t const unit = bytes_to_units(offs_t(side.m_bits / 8), addrshift);
        return unit ? unit : busunit;
    };

    for (address_map_entry *entry = m_entry_list.first(); entry; entry = entry->m_next)
    {
        offs_t const start = entry->m_address_start;
        offs_t const end = entry->m_address_end;
        offs_t const mask = entry->m_address_mask;
        offs_t const mirror = entry->m_address_mirror;
        offs_t const select = entry->m_address_select;

        if (end < start)
            osd_printf_error("Wrong %s memory read handler start = %08x > end = %08x\n", spacename, start, end);
        if (start & ~globalmask)
            osd_printf_error("In %s memory range %x-%x, start address is outside of the global address mask %x\n",
                             spacename, start, end, globalmask);
        if (end & ~globalmask)
            osd_printf_error("In %s memory range %x-%x, end address is outside of the global address mask %x\n",
                             spacename, start, end, globalmask);
        if (mask & ~globalmask)
            osd_printf_error("In %s range %x-%x mask %x mirror %x select %x, mask is outside of the global address "
                             "mask %x, did you mean %x ?\n",
                             spacename, start, end, mask, mirror, select, globalmask, mask & globalmask);
        // A mirror that fills the address bits the global mask ignores repeats the range there.
        if ((mirror & ~globalmask) && (mirror | globalmask) != widthmask)
            osd_printf_error("In %s range %x-%x mask %x mirror %x select %x, mirror is outside of the global address "
                             "mask %x, did you mean %x ?\n",
                             spacename, start, end, mask, mirror, select, globalmask, mirror & globalmask);
        if (select & ~globalmask)
            osd_printf_error("In %s range %x-%x mask %x mirror %x select %x, select is outside of the global address "
                             "mask %x, did you mean %x ?\n",
                             spacename, start, end, mask, mirror, select, globalmask, select & globalmask);

        if (entry->m_read.m_type != MAP_HANDLER_NONE)
        {
            offs_t const unit = handler_unit(entry->m_read);
            // The start must lie on a unit boundary and the end just before one. For a 16-bit
            // handler without address shift the unit is 2, so 0x10-0x1f passes and 0x10-0x1e does
            // not.
            if ((start & (unit - 1)) || (end & (unit - 1)) != unit - 1)
                osd_printf_error("Wrong %s memory read handler start = %08x, end = %08x ALIGN = %d\n", spacename, start,
                                 end, unit);
        }
        if (entry->m_write.m_type != MAP_HANDLER_NONE)
        {
            offs_t const unit = handler_unit(entry->m_write);
            if ((start & (unit - 1)) || (end & (unit - 1)) != unit - 1)
                osd_printf_error("Wrong %s memory write handler start = %08x, end = %08x ALIGN = %d\n", spacename,
                                 start, end, unit);
        }

        // Splits the address bits by role. For 0x1000-0x10ff, changing is 0xff and setbits is
        // 0x10ff. A mask may only use changing bits, while mirror and select must avoid both sets:
        // mirror 0x100 passes, 0x1000 hits a set bit and 0x80 a changing one.
        offs_t const changing = changing_bits(start, end);
        offs_t const setbits = start | end;
        if (mask & ~changing)
            osd_printf_error("In %s memory range %x-%x, mask %x is trying to unmask an unchanging address bit (%x)\n",
                             spacename, start, end, mask, mask & ~changing);
        if (mirror & changing)
            osd_printf_error("In %s memory range %x-%x, mirror %x touches a changing address bit (%x)\n", spacename,
                             start, end, mirror, mirror & changing);
        if (select & changing)
            osd_printf_error("In %s memory range %x-%x, select %x touches a changing address bit (%x)\n", spacename,
                             start, end, select, select & changing);
        if (mirror & setbits)
            osd_printf_error("In %s memory range %x-%x, mirror %x touches a set address bit (%x)\n", spacename, start,
                             end, mirror, mirror & setbits);
        if (select & setbits)
            osd_printf_error("In %s memory range %x-%x, select %x touches a set address bit (%x)\n", spacename, start,
                             end, select, select & setbits);
        if (mirror & select)
            osd_printf_error("In %s memory range %x-%x, mirror %x touches a select bit (%x)\n", spacename, start, end,
                             mirror, mirror & select);

        // A ROM of the first space with nothing behind it reads the device's own region.
        if (spacenum == 0 && entry->m_read.m_type == MAP_HANDLER_ROM && !entry->m_region && !entry->m_share)
        {
            // Has to happen before the region checks below, which would otherwise report a ROM
            // with nothing behind it. The offset counts bytes: with a shift of -1, a start of
            // 0x100 gives 0x200.
            entry->m_region = m_device->tag();
            entry->m_region_offset = offs_t(units_to_bytes(start, addrshift));
        }

        map_handler_type const rtype = entry->m_read.m_type;
        map_handler_type const wtype = entry->m_write.m_type;
        if (entry->m_region && entry->m_share)
            osd_printf_error("%s space memory map entry %X-%X has both .region() and .share()\n", spacename, start,
                             end);
        // A ROM whose write side is RAM is exempt, since it then has memory of its own to read
        // from.
        if (rtype == MAP_HANDLER_ROM && wtype != MAP_HANDLER_RAM && !entry->m_region && !entry->m_share)
            osd_printf_error("%s space memory map entry %X-%X has .rom() but no .region() or .share()\n", spacename,
                             start, end);
        if (wtype == MAP_HANDLER_RAM && rtype != MAP_HANDLER_RAM && !entry->m_share)
            osd_printf_error("%s space memory map entry %X-%X has .writeonly() but no .share()\n", spacename, start,
                             end);
        if (entry->m_region && rtype != MAP_HANDLER_RAM && rtype != MAP_HANDLER_ROM)
            osd_printf_error("%s space memory map entry %X-%X references memory region %s, but can't read it\n",
                             spacename, start, end, entry->m_region);
        if (entry->m_region && wtype == MAP_HANDLER_RAM)
            osd_printf_error("%s space memory map entry %X-%X references memory region %s, but wants to write to it\n",
                             spacename, start, end, entry->m_region);

        if (entry->m_region)
        {
            // Resolved from the entry's device, which for imported entries is the submap's, and
            // not from the map's. Full tags on both sides make regions of different devices
            // comparable.
            std::string const fulltag = entry->m_device.subtag(entry->m_region);
            bool found = false;
            // A region may belong to any device, so the whole tree is searched. The loop does not
            // stop at a match.
            for (device_t &dev : device_enumerator(m_device->mconfig().root_device()))
            {
                for (rom_entry const &rom : dev.rom_region_vector())
                {
                    if (rom.kind() != ROMENTRYTYPE_REGION)
                        continue;
                    std::string const regiontag = dev.subtag(rom.name());
                    if (regiontag != fulltag)
                        continue;
                    found = true;

                    // Computed in 64 bits, so a range over all 32-bit addresses counts 2^32 units
                    // instead of 0. The region offset is already in bytes and is added after the
                    // conversion.
                    u64 const bytes = units_to_bytes(u64(end) - start + 1, addrshift) + entry->m_region_offset;
                    if (bytes > rom.get_length())
                        osd_printf_error("%s space memory map entry %X-%X extends beyond region '%s' size (%X)\n",
                                         spacename, start, end, entry->m_region, rom.get_length());

                    // A region with an empty name belongs to the device that declares it. If that
                    // is the map's own device, width and byte order need no comparison.
                    device_t *const designated = rom.name().empty() ? &dev : dev.subdevice(rom.name());
                    if (designated == m_device)
                        continue;

                    int width = rom.region_bitwidth();
                    bool bigendian = rom.region_big_endian();
                    device_memory_interface *regionmem = nullptr;
                    // When the region's tag names a device with a first space, that space's width
                    // and byte order replace those stated by the region.
                    if (designated && designated->interface(regionmem) && regionmem->space_config(0))
                    {
                        width = regionmem->space_config(0)->data_width();
                        bigendian = regionmem->space_config(0)->endianness() == endianness_t::big;
                    }
                    if (datawidth != width)
                        osd_printf_error("%s space is %d-bit but references %d-bit region '%s'\n", spacename, datawidth,
                                         width, regiontag);
                    // Byte order has no meaning for a region read one byte at a time.
                    if (width != 8)
                    {
                        bool const spacebig = config->endianness() == endianness_t::big;
                        if (spacebig && !bigendian)
                            osd_printf_error("%s space is big-endian but references little-endian region '%s'\n",
                                             spacename, regiontag);
                        else if (!spacebig && bigendian)
                            osd_printf_error("%s space is little-endian but references big-endian region '%s'\n",
                                             spacename, regiontag);
                    }
                }
            }
            if (!found)
                osd_printf_error("%s space memory map entry %X-%X references nonexistent region '%s'\n", spacename,
                                 start, end, entry->m_region);
        }

        // Only delegates that still name their device by tag are looked at. An empty tag means the
        // base device itself. Unlike finder_device, a missing device is reported and not thrown.
        auto const check_target = [&](emu::detail::device_delegate_helper const *target, char const *format)
        {
            if (!target || !target->finder_tag())
                return;
            auto const [base, tag] = target->finder_target();
            device_t *const device = *tag ? base.subdevice(tag) : &base;
            if (!device)
                osd_printf_error(format, spacename, base.subtag(tag));
        };
        check_target(entry->read_delegate_target(), "%s space memory map entry reads from nonexistent device '%s'\n");
        check_target(entry->write_delegate_target(), "%s space memory map entry writes to nonexistent device '%s'\n");

        // For other handler types the target tag is not a bank name, or is null, so each side is
        // validated only when it is a bank.
        if (rtype == MAP_HANDLER_BANK)
            valid.validate_tag(entry->m_read.m_target_tag);
        if (wtype == MAP_HANDLER_BANK)
            valid.validate_tag(entry->m_write.m_target_tag);
        if (entry->m_share)
            valid.validate_tag(entry->m_share);
    }
}
