// The image interface's software-list mounts, software regions and battery files.
#include "diimage.h"

#include "emucore.h"
#include "gamedrv.h"
#include "emu/memory/emumem.h"
#include "emuopts.h"
#include "filecase.h"
#include "fileio.h"
#include "machine.h"
#include "mconfig.h"
#include "romentry.h"
#include "romload.h"
#include "softlist.h"
#include "softlist_dev.h"

#include "lib/util/filename.h"
#include "lib/osdcore/osdfile.h"
#include "lib/osdcore/osdoutput.h"

#include <cstring>

namespace
{

// Mounts under way further up a chain of requirements, so that mutual requirements end.
thread_local std::vector<std::string> s_requirements_in_progress;

} // namespace

// The single shared loader of this kind. It forwards to the image it is given, so the result of a
// load lives in that image's own files and not in the loader.
image_software_list_loader const image_software_list_loader::s_instance;

bool image_software_list_loader::load_software(device_image_interface &image, software_list_device &swlist,
                                               std::string_view swname, rom_entry const *start_entry) const
{
    return image.load_software(swlist, swname, start_entry);
}

// Walks the software lists in enumeration order and returns the first matching part, so an
// identifier without a list name may match in several lists and the earliest wins. The returned
// part is only borrowed. An identifier that cannot be parsed returns null before the list output
// is touched.
software_part const *device_image_interface::find_software_item(std::string_view identifier, bool restrict_to_interface,
                                                                software_list_device **dev) const
{
    std::string list_name, software_name, part_name;
    if (!software_name_parse(identifier, &list_name, &software_name, &part_name))
        return nullptr;

    // A null interface lifts the restriction, so the part may belong to another kind of device.
    // Requirements are looked up this way.
    char const *const interface = restrict_to_interface ? image_interface() : nullptr;

    for (software_list_device &swlistdev :
         device_type_enumerator<software_list_device>(device().mconfig().root_device()))
    {
        // An empty list name matches every list; a given one confines this lookup to the list so
        // named.
        if (list_name.empty() || list_name == swlistdev.list_name())
        {
            software_info const *const info = swlistdev.find(software_name);
            if (info)
            {
                software_part const *const part = info->find_part(part_name, interface);
                if (part)
                {
                    if (dev)
                        *dev = &swlistdev;
                    return part;
                }
            }
        }

        // "list:item" parses as item and part.
        if (software_name == swlistdev.list_name())
        {
            // For "carts:game" the parser gives the item "carts" and the part "game". The lookup
            // above looks for an item called "carts"; here, once the list called "carts" is
            // reached, "game" is looked up as the item and its part is chosen by interface alone.
            software_info const *const info = swlistdev.find(part_name);
            if (info)
            {
                software_part const *const part = info->find_part("", interface);
                if (part)
                {
                    if (dev)
                        *dev = &swlistdev;
                    return part;
                }
            }
        }
    }

    // Clears the caller's pointer, so a failed search cannot leave a list from an earlier one
    // behind.
    if (dev)
        *dev = nullptr;
    return nullptr;
}

// Returns an empty string if the image option is absent or empty. If the option names something
// that is not a software item for this interface, or the part has no "slot" feature, the given
// default is returned.
std::string device_image_interface::software_get_default_slot(std::string_view default_card_slot) const
{
    ::image_option const *const option = device().mconfig().options().find_image_option(m_instance_name);
    if (!option || option->value().empty())
        return std::string();
    std::string result(default_card_slot);
    software_part const *const swpart = find_software_item(option->value(), true);
    if (swpart)
    {
        char const *const slot = swpart->feature("slot");
        if (slot)
            result = slot;
    }
    return result;
}

image_init_result device_image_interface::load(std::string_view path)
{
    // A device that resets on load cannot change media in a running machine. PASS here means that
    // the reset was scheduled, not that the image is mounted, so errors in the path show up only
    // later.
    if (is_reset_on_load() && !init_phase())
    {
        reset_and_load(path);
        return image_init_result::PASS;
    }
    return load_internal(path, false, 0, nullptr);
}

void device_image_interface::reset_and_load(std::string_view path)
{
    device().machine().schedule_hard_reset();
    // The option carries the path across the hard reset, because nothing is mounted at this point.
    // A software identifier from load_software travels the same way.
    device().machine().options().image_option(m_instance_name).specify(path, true);
    m_is_reset_and_loading = true;
}

// Mounts a software-list item in steps: empty the device, find the part and run its loader, take
// the names from the item, check the item's description, then finish the load if the machine is
// already running.
image_init_result device_image_interface::load_software(std::string_view software_identifier)
{
    if (is_reset_on_load() && !init_phase())
    {
        reset_and_load(software_identifier);
        return image_init_result::PASS;
    }

    unload();
    clear_error();
    // Set before the loader runs and cleared on both failure exits below. On success this function
    // leaves it set.
    m_is_loading = true;

    if (!load_software_part(software_identifier))
    {
        m_is_loading = false;
        return image_init_result::FAIL;
    }

    software_info const &swinfo = m_software_part_ptr->info();
    // A list item has no host path of its own, so the image name and both base names become the
    // short name. That name also ends up in the battery file's name.
    m_full_software_name = swinfo.short_name();
    m_image_name = m_full_software_name;
    m_basename = m_full_software_name;
    m_basename_noext = m_full_software_name;

    // The type comes from the file the loader opened. A loader that opens none leaves the type
    // empty.
    m_filetype = m_software_file ? std::string(core_filename_extract_extension(m_software_file->filename(), true))
                                 : std::string();

    // The part is already loaded when this check runs, so a failure has to unload it again. The
    // error is recorded after the unload, so that nothing the unload resets can take it away.
    if (swinfo.long_name().empty() || swinfo.publisher().empty() || swinfo.year().empty())
    {
        // The item is unusable, not the machine: the mount fails with the text.
        char const *const text =
            "Each entry in an XML list must have all of the following fields: description, publisher, year!\n";
        osd_printf_error("%s", text);
        unload();
        seterror(image_error::INVALID_IMAGE, text);
        m_is_loading = false;
        return image_init_result::FAIL;
    }

    // During initialisation, or with no running machine, PASS means that the files are in place
    // but finish_load has not been called yet.
    if (device().has_running_machine() && !init_phase())
        return finish_load();
    return image_init_result::PASS;
}

// Finds the part, runs the loader, warns about compatibility and mounts what the part requires.
// The return value is the loader's alone: neither a filter warning nor a requirement that fails to
// mount changes it.
bool device_image_interface::load_software_part(std::string_view identifier)
{
    software_list_device *swlist = nullptr;
    m_software_part_ptr = find_software_item(identifier, true, &swlist);
    if (!m_software_part_ptr)
    {
        software_list_device::display_matches(device().mconfig(), image_interface(), identifier);
        return false;
    }

    software_part const &part = *m_software_part_ptr;
    software_info const &swinfo = part.info();
    // A part without ROM entries passes a null start entry, which this class's own load_software
    // answers with false.
    bool const result = get_software_list_loader().load_software(
        *this, *swlist, swinfo.short_name(), part.rom_data().empty() ? nullptr : part.rom_data().data());

    // A filter mismatch only warns. The log always gets the text, while the pop-up needs a running
    // machine to show it.
    switch (swlist->is_compatible(part))
    {
    case FILTER_INCOMPATIBLE:
        if (swlist->has_running_machine())
            swlist->machine().popup_message(util::string_format(
                "WARNING! the set %s might not work on this system due to incompatible filter(s) '%s'\n",
                swinfo.short_name(), swlist->filter()));
        osd_printf_warning("WARNING: the set %s might not work on this system due to incompatible filter(s) '%s'\n",
                           swinfo.short_name(), swlist->filter());
        break;
    case FILTER_MISSING:
        if (swlist->has_running_machine())
            swlist->machine().popup_message(
                util::string_format("WARNING! the set %s might not work on this system due to missing filter(s) '%s'\n",
                                    swinfo.short_name(), swlist->filter()));
        osd_printf_warning("WARNING! the set %s might not work on this system due to missing filter(s) '%s'\n",
                           swinfo.short_name(), swlist->filter());
        break;
    default:
        break;
    }

    char const *const requirement = part.feature("requirement");
    if (requirement)
    {
        // A requirement already being mounted further up the chain is under way.
        std::string const self(identifier);
        // Suppose A requires B and B requires A. Mounting A records A before B is mounted; B then
        // finds its requirement A in the list and stops, which ends the recursion.
        bool under_way = false;
        for (std::string const &name : s_requirements_in_progress)
            if (name == requirement)
                under_way = true;
        if (!under_way)
        {
            // The search is not restricted to this device's interface, since the required item may
            // belong in a different kind of device.
            software_part const *const req_swpart = find_software_item(requirement, false);
            if (req_swpart)
            {
                // This device is still empty while its own mount is under way: not a candidate.
                device_image_interface *const req_image = software_list_device::find_mountable_image(
                    device().mconfig(), *req_swpart,
                    [this](device_image_interface const &image) { return &image != this && !image.exists(); });
                if (req_image)
                {
                    // Both spellings are recorded because a requirement is compared as plain text:
                    // an item mounted as "carts:game" must also be recognised when another part
                    // asks for "game".
                    s_requirements_in_progress.push_back(self);
                    s_requirements_in_progress.push_back(swinfo.short_name());
                    try
                    {
                        req_image->load_software(requirement);
                    }
                    catch (...)
                    {
                        // The list outlives this call, so the two names must come off on the
                        // exception path too. Left behind, they would make later mounts skip these
                        // requirements.
                        s_requirements_in_progress.resize(s_requirements_in_progress.size() - 2);
                        throw;
                    }
                    s_requirements_in_progress.resize(s_requirements_in_progress.size() - 2);
                }
            }
        }
    }

    m_software_list_name = swlist->list_name();
    return result;
}

// Opens the first file of each region and checks its length and hashes. It returns true if at
// least one file was mounted, and the last one that opened stays mounted. Wrong lengths or
// checksums are reported but do not fail the load.
bool device_image_interface::load_software(software_list_device &swlist, std::string_view swname,
                                           rom_entry const *start_entry)
{
    if (!start_entry)
        return false;

    folder_case_scope const listings; // one listing of a folder serves every region
    bool retval = false;
    int warningcount = 0;
    for (rom_entry const *region = start_entry; region; region = rom_next_region(region))
    {
        // A region that lists no file has nothing to open and is skipped without a warning.
        rom_entry const *const romp = rom_first_file(region);
        if (!romp)
            continue;

        software_info const *const swinfo = swlist.find(swname);
        if (!swinfo)
            return false;

        if (swinfo->supported() == software_support::PARTIAL)
            osd_printf_error("WARNING: support for software %s (in list %s) is only partial\n", swname,
                             swlist.list_name());
        else if (swinfo->supported() == software_support::NO)
            osd_printf_error("WARNING: support for software %s (in list %s) is only preliminary\n", swname,
                             swlist.list_name());

        util::hash_collection hash_collection;
        hash_collection.from_internal_string(romp->hashdata());

        // The item's own folders are searched first, then those of the device that owns the list.
        std::vector<std::string> searchpath = rom_load_manager::get_software_searchpath(swlist, *swinfo);
        if (swlist.owner())
            for (std::string const &path : swlist.owner()->searchpath())
                searchpath.push_back(path);

        // Each region's file opens into a fresh file; only a successful open replaces the
        // mounted one, so a later failure leaves the earlier file readable.
        auto file = std::make_unique<emu_file>(device().mconfig().options().value(emu_options::OPTION_ROMPATH),
                                               searchpath, OPEN_FLAG_READ);
        file->set_mediapath_depth(1);
        u32 crc = 0;
        // An unsafe name is refused before any open is tried. Otherwise the CRC is passed along if
        // the entry has one; the condition fills crc before the chosen branch reads it.
        std::error_condition const filerr = romload_unsafe_file_name(romp->name())
                                                ? std::error_condition(std::errc::invalid_argument)
                                            : hash_collection.crc(crc) ? file->open(romp->name(), crc)
                                                                       : file->open(romp->name());
        if (filerr)
        {
            std::string tried;
            if (!searchpath.empty())
            {
                tried = " (tried in";
                for (std::string const &path : searchpath)
                    tried.append(" ").append(path);
                tried.append(")");
            }
            osd_printf_error("%s: error opening image file %s: %s (%s:%d)%s\n", device().tag(), romp->name(),
                             filerr.message(), filerr.category().name(), filerr.value(), tried);
            // One unopened file does not end the load: the remaining regions are still tried, and
            // the result depends on whether any of them opens.
            continue;
        }

        u64 const actual_length = file->size();
        if (actual_length != u64(romp->get_length()))
        {
            osd_printf_error("%s WRONG LENGTH (expected: %d found: %d)\n", romp->name(), romp->get_length(),
                             actual_length);
            ++warningcount;
        }

        // Only the hash types the entry records are requested, so the comparison below sets like
        // against like.
        util::hash_collection const &acthashes = file->hashes(hash_collection.hash_types());
        // With no known good dump there is nothing to compare with, so this case is reported
        // without adding to the warning count.
        if (hash_collection.flag(util::hash_collection::FLAG_NO_DUMP))
            osd_printf_error("%s NO GOOD DUMP KNOWN\n", romp->name());
        else if (acthashes == hash_collection)
        {
            if (hash_collection.flag(util::hash_collection::FLAG_BAD_DUMP))
                osd_printf_error("%s NEEDS REDUMP\n", romp->name());
        }
        else
        {
            osd_printf_error("%s WRONG CHECKSUMS:\n", romp->name());
            osd_printf_error("    EXPECTED: %s\n", hash_collection.macro_string());
            osd_printf_error("       FOUND: %s\n", acthashes.macro_string());
            ++warningcount;
        }

        util::core_file::ptr proxy;
        if (!util::core_file::open_proxy(static_cast<util::core_file &>(*file), proxy))
        {
            // The old proxy goes first because it may still forward to the old software file,
            // which the next line destroys. Moving the owning pointer does not move the file
            // object, so the new proxy's reference stays valid.
            m_file.reset();
            m_software_file = std::move(file);
            m_file = std::move(proxy);
            retval = true;
        }
    }

    if (warningcount > 0)
        osd_printf_error("WARNING: the software item might not run correctly.\n");
    return retval;
}

// Returns a pointer into the device's region, not a copy. It is null for an image not mounted from
// a software list, and for a missing or zero-length region.
u8 *device_image_interface::get_software_region(std::string_view tag)
{
    if (!loaded_through_softlist())
        return nullptr;
    memory_region *const region = device().memregion(std::string(tag));
    return (region && region->bytes()) ? region->base() : nullptr;
}

// Unlike the pointer lookup, this does not ask how the image was mounted, so a non-zero length
// alone does not prove that the region pointer is non-null.
u32 device_image_interface::get_software_region_length(std::string_view tag)
{
    memory_region *const region = device().memregion(std::string(tag));
    return region ? region->bytes() : 0;
}

bool device_image_interface::load_software_region(std::string_view tag, std::unique_ptr<u8[]> &data)
{
    u32 const size = get_software_region_length(tag);
    u8 const *const base = get_software_region(tag);
    // Both must hold before copying. On failure the caller's buffer is left untouched; on success
    // it is replaced by a fresh copy that the caller owns.
    if (!base || !size)
        return false;
    data = std::make_unique<u8[]>(size);
    std::memcpy(data.get(), base, size);
    return true;
}

std::string device_image_interface::battery_name() const
{
    return util::string_format("%s/%s.nv", device().machine().system().name, m_basename_noext);
}

// Reads what the file holds and fills the rest. With a length of 8192 and a file of 2048 bytes,
// the last 6144 bytes get the fill value. A missing file fills the whole buffer.
void device_image_interface::battery_load(void *buffer, int length, int fill)
{
    if (!buffer || length <= 0)
        throw emu_fatalerror("device_image_interface::battery_load: Must specify sensical buffer/length");

    u32 bytes_read = 0;
    emu_file file(device().machine().options().value(emu_options::OPTION_NVRAM_DIRECTORY), OPEN_FLAG_READ);
    if (!file.open(battery_name()))
        bytes_read = file.read(buffer, u32(length));
    // Only the low byte of the fill value counts, so -1 fills with 0xff.
    if (bytes_read < u32(length))
        std::memset(static_cast<u8 *>(buffer) + bytes_read, fill & 0xff, u32(length) - bytes_read);
}

// The defaults are used only if nothing was read, and must then hold at least length bytes. A
// shorter file keeps the bytes it supplied, and the rest of the buffer stays as the caller passed
// it.
void device_image_interface::battery_load(void *buffer, int length, void const *def_buffer)
{
    if (!buffer || length <= 0)
        throw emu_fatalerror("device_image_interface::battery_load: Must specify sensical buffer/length");

    u32 bytes_read = 0;
    emu_file file(device().machine().options().value(emu_options::OPTION_NVRAM_DIRECTORY), OPEN_FLAG_READ);
    if (!file.open(battery_name()))
        bytes_read = file.read(buffer, u32(length));
    if (bytes_read == 0 && def_buffer)
        std::memcpy(buffer, def_buffer, u32(length));
}

void device_image_interface::battery_save(void const *buffer, int length)
{
    if (!buffer || length <= 0)
        throw emu_fatalerror("device_image_interface::battery_save: Must specify sensical buffer/length");

    // With saving switched off nothing is written, and an existing battery file stays as it is.
    if (!device().machine().options().int_value(emu_options::OPTION_NVRAM_SAVE))
        return;

    // Written beside the old file and renamed over it, so a failed write keeps the old one.
    atomic_output_file file(device().machine().options().value(emu_options::OPTION_NVRAM_DIRECTORY));
    if (file.open(battery_name()))
        return;
    std::size_t actual = 0;
    // A short write counts as a failure even without an error code. Returning before the commit
    // leaves the old file in place, and the caller is not told.
    if (file.file().write(buffer, u32(length), actual) || actual != u32(length))
        return;
    file.commit();
}
