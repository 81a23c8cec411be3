/*
 * Resolves finders, objects that name a target by a tag relative to a base device and hold a
 * pointer to it once found. Constructing a finder registers it with its base; its findit then
 * works in one of two ways. Given a validity checker, it judges from configuration data or passes
 * without looking, and leaves m_target alone; given null, it looks up the real object and stores
 * it. A finder's lookup result goes through report_missing, which lets an optional target be
 * absent, while the two creators make the share or bank when none exists yet.
 */
#include "devfind.h"

#include "dimemory.h"
#include "emu/memory/emumem.h"
#include "ioport.h"
#include "machine.h"
#include "mconfig.h"
#include "lib/osdcore/osdoutput.h"
#include "romentry.h"
#include "validity.h"

// Registration passes this object itself to the base and keeps the answer in m_next. The tag is
// stored as a pointer, not copied, so its text must outlive the finder.
finder_base::finder_base(device_t &base, char const *tag) noexcept
    : m_next(base.register_auto_finder(*this)), m_base(base), m_tag(tag)
{
}

finder_base::~finder_base() = default;

// Changes where the lookup starts, not where the finder is registered: that remains the device
// given to the constructor.
void finder_base::set_tag(char const *tag) noexcept
{
    // Outside a configuration there is no current device; the base stays.
    if (device_t *const current = m_base.get().mconfig().current_device())
        m_base = *current;
    m_tag = tag;
}

// False means a required target is missing or its tag was left at DUMMY_TAG. An absent optional
// target gives true, so callers can return this result directly.
bool finder_base::report_missing(bool found, char const *objname, bool required) const
{
    // Compares the pointer, not the text, and comes before the test of found, so a required finder
    // with this tag fails whatever the lookup returned.
    if (required && m_tag == DUMMY_TAG)
    {
        osd_printf_error("Tag not defined for required %s\n", objname);
        return false;
    }
    if (found)
        return true;

    std::string const fulltag = m_tag ? m_base.get().subtag(m_tag) : std::string("(null)");
    if (required)
    {
        osd_printf_error("Required %s '%s' not found\n", objname, fulltag);
        return false;
    }
    if (m_tag != DUMMY_TAG)
        osd_printf_verbose("Optional %s '%s' not found\n", objname, fulltag);
    return true;
}

// Width is in bytes here, while find_memshare takes bits. A region of another width is treated as
// absent: null and a length of zero.
void *finder_base::find_memregion(u8 width, size_t &length, bool required) const
{
    memory_region *const region = m_tag ? m_base.get().memregion(m_tag) : nullptr;
    if (region && region->bytewidth() == width)
    {
        // Counts elements, not bytes: a region of 4096 bytes with width 2 gives 2048.
        length = region->bytes() / width;
        return region->base();
    }
    if (region && required)
        osd_printf_warning("Region '%s' found but is width %d, not %d as requested\n", m_tag, region->bitwidth(),
                           width * 8);
    length = 0;
    return nullptr;
}

// Width is in bits, and 0 accepts any. On failure bytes is not written, so the caller's earlier
// value stays.
void *finder_base::find_memshare(u8 width, size_t &bytes, bool required) const
{
    (void)required;
    memory_share *const share = m_tag ? m_base.get().memshare(m_tag) : nullptr;
    if (!share)
        return nullptr;
    if (width != 0 && share->bitwidth() != width)
    {
        osd_printf_warning("Shared ptr '%s' found but is width %d, not %d as requested\n", m_tag, share->bitwidth(),
                           width);
        return nullptr;
    }
    bytes = share->bytes();
    return share->ptr();
}

address_space *finder_base::find_addrspace(int spacenum, u8 width, bool required) const
{
    device_t *const device = m_tag ? m_base.get().subdevice(m_tag) : nullptr;
    if (!device)
        return nullptr;

    device_memory_interface *const memory = device->interfaces().memory();
    if (!memory)
    {
        if (required)
            osd_printf_warning("Device '%s' found but lacks memory interface\n", m_tag);
        return nullptr;
    }

    // Width 0 takes any data width; otherwise, asking for 16 on a 32-bit space gives a warning and
    // null, even for an optional finder.
    if (address_space *const space = memory->space_ptr(spacenum))
    {
        if (width == 0 || width == space->data_width())
            return space;
        osd_printf_warning("Device '%s' found but address space #%d has the wrong data width (expected %d, found %d)\n",
                           m_tag, spacenum, width, space->data_width());
        return nullptr;
    }

    if (required)
        osd_printf_warning("Device '%s' found but lacks address space #%d\n", m_tag, spacenum);
    return nullptr;
}

// Works from the ROM tables of the whole device tree, since a region with the wanted full tag may
// be declared by a device other than the base.
bool finder_base::validate_memregion(bool required) const
{
    if (!m_tag)
        return report_missing(false, "memory region", required);
    std::string const fulltag = m_base.get().subtag(m_tag);

    bool found = false;
    for (device_t &dev : device_enumerator(m_base.get().mconfig().root_device()))
    {
        tiny_rom_entry const *entry = dev.rom_region();
        if (!entry)
            continue;
        for (; entry->kind() != ROMENTRYTYPE_END; ++entry)
        {
            // Entry names are relative to the device that declares them, so both sides are
            // compared as full tags.
            if (entry->kind() != ROMENTRYTYPE_REGION || dev.subtag(entry->name_) != fulltag)
                continue;
            // An empty region of the right name stops this device's rows; others may still hold it.
            found = entry->length_ != 0;
            break;
        }
        if (found)
            break;
    }

    return report_missing(found, "memory region", required);
}

// Mirrors find_addrspace but reads the space's configuration instead of the space itself. A wrong
// width counts as missing; for an optional finder that still returns true, without the warning.
bool finder_base::validate_addrspace(int spacenum, u8 width, bool required) const
{
    device_t *const device = m_tag ? m_base.get().subdevice(m_tag) : nullptr;
    if (!device)
        return report_missing(false, "address space", required);

    device_memory_interface *const memory = device->interfaces().memory();
    if (!memory)
    {
        if (required)
            osd_printf_warning("Device '%s' found but lacks memory interface\n", m_tag);
        return report_missing(false, "address space", required);
    }

    if (address_space_config const *const config = memory->space_config(spacenum))
    {
        if (required && width != 0 && width != config->data_width())
            osd_printf_warning("Device '%s' found but space #%d has the wrong data width (expected %d, found %d)\n",
                               m_tag, spacenum, width, config->data_width());
        return report_missing(width == 0 || width == config->data_width(), "address space", required);
    }

    if (required)
        osd_printf_warning("Device '%s' found but lacks address space #%d\n", m_tag, spacenum);
    return report_missing(false, "address space", required);
}

template <bool Required> bool memory_region_finder<Required>::findit(validity_checker *valid)
{
    if (valid)
        return this->validate_memregion(Required);
    this->m_target = this->m_tag ? this->m_base.get().memregion(this->m_tag) : nullptr;
    return this->report_missing(this->m_target != nullptr, "memory region", Required);
}

template <bool Required> bool memory_bank_finder<Required>::findit(validity_checker *valid)
{
    // Banks can come from memory_bank_creator, which makes nothing during validation, so a missing
    // bank proves nothing yet.
    if (valid)
        return true;
    this->m_target = this->m_tag ? this->m_base.get().membank(this->m_tag) : nullptr;
    return this->report_missing(this->m_target != nullptr, "memory bank", Required);
}

template <bool Required> bool ioport_finder<Required>::findit(validity_checker *valid)
{
    if (valid)
    {
        // A card check accepts the port without looking it up; otherwise the checker is asked for
        // the full tag, and a null tag counts as not found.
        bool const found =
            valid->in_card_check() || (this->m_tag && valid->port_tag_exists(this->m_base.get().subtag(this->m_tag)));
        return this->report_missing(found, "I/O port", Required);
    }
    this->m_target = this->m_tag ? this->m_base.get().ioport(this->m_tag) : nullptr;
    return this->report_missing(this->m_target != nullptr, "I/O port", Required);
}

template <bool Required> bool address_space_finder<Required>::findit(validity_checker *valid)
{
    if (valid)
        return this->validate_addrspace(m_spacenum, m_data_width, Required);
    this->m_target = this->find_addrspace(m_spacenum, m_data_width, Required);
    return this->report_missing(this->m_target != nullptr, "address space", Required);
}

template <typename PointerType, bool Required>
bool region_ptr_finder<PointerType, Required>::findit(validity_checker *valid)
{
    if (valid)
        return this->validate_memregion(Required);
    // For u16 this asks for width 2, and m_length becomes the number of u16 elements.
    this->m_target = static_cast<PointerType *>(this->find_memregion(sizeof(PointerType), m_length, Required));
    return this->report_missing(this->m_target != nullptr, "memory region", Required);
}

template <typename PointerType, bool Required>
bool shared_ptr_finder<PointerType, Required>::findit(validity_checker *valid)
{
    if (valid)
        return true;
    this->m_target = static_cast<PointerType *>(this->find_memshare(8 * sizeof(PointerType), m_bytes, Required));
    return this->report_missing(this->m_target != nullptr, "shared pointer", Required);
}

// The first creator to run for a full tag allocates the share; later ones reuse it if width, size
// and endianness agree.
template <typename PointerType> bool memory_share_creator<PointerType>::findit(validity_checker *valid)
{
    if (valid)
        return true;
    if (!m_tag)
        return report_missing(false, "shared pointer", true);

    device_t &base = m_base.get();
    std::string fulltag = base.subtag(m_tag);
    memory_manager &manager = base.machine().memory();
    if (memory_share *const existing = manager.share_find(fulltag))
    {
        // The comparison returns a text describing the difference, so an empty string means the
        // existing share fits. Otherwise m_target is not assigned and resolving fails.
        std::string const mismatch = existing->compare(m_width, m_bytes, m_endianness);
        if (!mismatch.empty())
        {
            osd_printf_error("%s\n", mismatch);
            return false;
        }
        m_target = existing;
    }
    else
    {
        m_target = manager.share_alloc(base, std::move(fulltag), m_width, m_bytes, m_endianness);
    }
    return true;
}

// No attributes are compared, so creators with the same full tag end up with one bank, whichever
// ran first.
bool memory_bank_creator::findit(validity_checker *valid)
{
    if (valid)
        return true;
    if (!m_tag)
        return report_missing(false, "memory bank", true);

    device_t &base = m_base.get();
    std::string fulltag = base.subtag(m_tag);
    memory_manager &manager = base.machine().memory();
    m_target = manager.bank_find(fulltag);
    if (!m_target)
        m_target = manager.bank_alloc(base, std::move(fulltag));
    return true;
}

// The findit templates are defined in this file, so these instantiations supply them to other code
// that uses the classes; a new variant must be added here.
template class memory_region_finder<false>;
template class memory_region_finder<true>;
template class memory_bank_finder<false>;
template class memory_bank_finder<true>;
template class ioport_finder<false>;
template class ioport_finder<true>;
template class address_space_finder<false>;
template class address_space_finder<true>;

#define ZELK_DEVFIND_POINTER_SETS(T)                                                                                   \
    template class region_ptr_finder<T, false>;                                                                        \
    template class region_ptr_finder<T, true>;                                                                         \
    template class shared_ptr_finder<T, false>;                                                                        \
    template class shared_ptr_finder<T, true>;                                                                         \
    template class memory_share_creator<T>;
ZELK_DEVFIND_POINTER_SETS(u8)
ZELK_DEVFIND_POINTER_SETS(u16)
ZELK_DEVFIND_POINTER_SETS(u32)
ZELK_DEVFIND_POINTER_SETS(u64)
ZELK_DEVFIND_POINTER_SETS(s8)
ZELK_DEVFIND_POINTER_SETS(s16)
ZELK_DEVFIND_POINTER_SETS(s32)
ZELK_DEVFIND_POINTER_SETS(s64)
#undef ZELK_DEVFIND_POINTER_SETS
