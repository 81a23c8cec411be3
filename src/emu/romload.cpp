/*
 * Fills a machine's memory regions and opens its disk images from the rows of its ROM lists, then
 * reports what went wrong. The constructor settles each device's BIOS, counts the files for the
 * progress display, loads region by region and ends with a report that throws if a required file
 * failed. Software parts later take the same route through load_software_part_region. ROM rows are
 * placed in m_current_region, which has to be allocated first, while opened disks are kept in
 * m_open_disks. Findings gather in m_error_text and three counters; inversion and byte order are
 * applied after all regions are loaded.
 */
#include "romload.h"

#include "softlist.h"
#include "softlist_dev.h"

#include "lib/util/corestr.h"
#include "device.h"
#include "dimemory.h"
#include "dislot.h"
#include "drivenum.h"
#include "driver.h"
#include "emucore.h"
#include "emu/memory/emumem.h"
#include "emuopts.h"
#include "filecase.h"
#include "fileio.h"
#include "gamedrv.h"
#include "machine.h"
#include "lib/osdcore/osdoutput.h"
#include "parameters.h"
#include "lib/util/strformat.h"
#include "uimain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace
{

// Regions are capped: a hostile length never reaches the allocator.
constexpr u64 MAX_REGION_BYTES = 0x40000000;
// Keeps a chunk's length within the int that rom_fread takes. It equals the region cap, so an
// entry that passed the bounds check in read_rom_data fits the buffer whole.
constexpr u32 MAX_TEMP_BUFFER = 0x40000000;

util::hash_collection parse_hashes(std::string const &text)
{
    util::hash_collection hashes;
    hashes.from_internal_string(text);
    return hashes;
}

// Walks the parents of a system: each call gives the next ancestor's entries.
class next_parent_system
{
public:
    explicit next_parent_system(game_driver const &system) : m_system(&system) {}

    rom_entry const *operator()()
    {
        if (!m_system)
            return nullptr;
        // The search starts from the system last returned, so the starting system's own entries
        // are never given out, only those of its ancestors.
        int const parent = driver_list::find(m_system->parent);
        if (parent < 0)
        {
            // Forgetting the system makes the end permanent: later calls return null at once.
            m_system = nullptr;
            return nullptr;
        }
        m_system = &driver_list::driver(parent);
        // A new vector is made rather than refilling the old one, because copies of this walker
        // share it and may still be reading it. Within one walker, pointers from the previous call
        // may die here, so the caller must be done with them.
        m_entries = std::make_shared<std::vector<rom_entry>>(rom_build_entries(m_system->rom));
        return m_entries->data();
    }

private:
    game_driver const *m_system;
    std::shared_ptr<std::vector<rom_entry>> m_entries;
};

// Stands in for a walker where there are no ancestors, so callers need no special case.
rom_entry const *no_parent()
{
    return nullptr;
}

// Walks the parts of a software item and then those of its parents, in the vector's order.
class next_parent_software
{
public:
    // Keeps a pointer to the caller's vector, not a copy, so the vector has to outlive the walker
    // and every copy made of it.
    explicit next_parent_software(std::vector<software_info const *> const &items) : m_items(&items) {}

    rom_entry const *operator()()
    {
        while (true)
        {
            // Both iterators start value-initialised and so compare equal, which sends the first
            // call straight to the first item. Being a loop, it also passes over items that have
            // no parts.
            while (m_part == m_partend)
            {
                if (m_next >= m_items->size())
                    return nullptr;
                std::list<software_part> const &parts = (*m_items)[m_next++]->parts();
                m_part = parts.cbegin();
                m_partend = parts.cend();
            }
            std::vector<rom_entry> const &entries = (m_part++)->rom_data();
            // A part without rows has no list to walk.
            if (!entries.empty())
                return entries.data();
        }
    }

private:
    std::vector<software_info const *> const *m_items;
    std::size_t m_next = 0;
    // These point into the part list of the item at m_next - 1, or are equal and empty before the
    // first call.
    std::list<software_part>::const_iterator m_part{};
    std::list<software_part>::const_iterator m_partend{};
};

// The item's folders in the list, then its own names; a loop of parent names or an unsafe
// name ends the walk.
std::vector<std::string> make_software_searchpath(software_list_device &swlist, software_info const &swinfo,
                                                  std::vector<software_info const *> &parents)
{
    // For an item "b" with parent "a" in list "x" the result is "x/b", "x/a", "b", "a": folders
    // inside the list come before folders of the bare name, and the item itself comes before its
    // parent. The parents vector ends up holding "b" and then "a", so it includes the item.
    std::vector<std::string> result;
    for (software_info const *i = &swinfo; i;)
    {
        if (std::find(parents.begin(), parents.end(), i) != parents.end())
            break;
        if (romload_unsafe_name(i->short_name()))
            break;
        parents.push_back(i);
        result.emplace_back(util::string_format("%s/%s", swlist.list_name(), i->short_name()));
        // A parent name that the list does not know gives a null pointer here, which ends the walk
        // with what was gathered so far.
        i = i->parent_name().empty() ? nullptr : swlist.find(i->parent_name());
    }
    for (software_info const *parent : parents)
        result.emplace_back(parent->short_name());
    return result;
}

// Only the driver device has parent systems to search. For other devices the walk ends at once, so
// their disks are looked for under their own names alone.
rom_load_manager::parent_walker parent_walker_for(device_t const &device)
{
    if (auto const *const driver = dynamic_cast<driver_device const *>(&device))
        return next_parent_system(driver->system());
    return &no_parent;
}

} // namespace

// Strict test for names that become a single path element, such as disks and software items. It
// refuses an empty name, a slash of either kind and two dots in a row anywhere, so "sub/a" and
// "a..b" both fail.
bool romload_unsafe_name(std::string_view name)
{
    return name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
           name.find("..") != std::string_view::npos || name.empty() || name.front() == '/';
}

// Looser test for ROM files, whose names may contain subfolders. Only a whole element equal to
// ".." is refused: "sub/a.bin" and "a..b" pass, "sub/../a.bin" does not. An empty name passes too.
bool romload_unsafe_file_name(std::string_view name)
{
    if (name.starts_with('/') || name.find('\\') != std::string_view::npos)
        return true;
    for (std::size_t start = 0;;)
    {
        // On the last element end is npos and the rest of the name is compared. A name that ends
        // in a slash leaves start equal to the length, which substr accepts and answers with an
        // empty element.
        std::size_t const end = name.find('/', start);
        if (name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == "..")
            return true;
        if (end == std::string_view::npos)
            return false;
        start = end + 1;
    }
}

// ---------------------------------------------------------------------------------------------
// construction

rom_load_manager::rom_load_manager(running_machine &machine) : m_machine(machine)
{
    // Cards get the BIOS their slot's option names; the first record for a card wins.
    std::map<std::string, std::string> card_bios;
    // BIOS choices must be settled for all devices before count_roms and process_region_list,
    // since both compare rows with system_bios(). The pass also relies on a slot being met before
    // its card: the slot records the choice and the card uses it up.
    for (device_t &device : device_enumerator(machine.root_device()))
    {
        device_slot_interface *slot = nullptr;
        if (device.interface(slot))
        {
            if (device_t const *const card = slot->get_card_device())
            {
                ::slot_option const *const option = machine.options().find_slot_option(device.tag() + 1);
                if (option && !option->specified_bios().empty())
                    card_bios.emplace(card->tag(), option->specified_bios());
            }
        }

        if (device.rom_region())
        {
            std::string specbios;
            // The root device has no owner and takes its BIOS from the general option; other
            // devices can get one only through the slot that holds them.
            if (!device.owner())
            {
                char const *const bios = machine.options().value(emu_options::OPTION_BIOS);
                specbios = bios ? bios : "";
            }
            else if (auto const found = card_bios.find(device.tag()); found != card_bios.end())
            {
                specbios = std::move(found->second);
                card_bios.erase(found);
            }
            determine_bios_rom(device, specbios.c_str());
        }
    }

    count_roms();
    m_open_disks.clear();
    {
        folder_case_scope const listings; // one listing of a folder serves the whole load
        process_region_list();
    }
    // Throws if a required file failed, so in that case the manager is never constructed.
    display_rom_load_results(false);
}

rom_load_manager::~rom_load_manager() = default;

// Accepts either the BIOS name or its number, ignoring case. An empty request or "default" leaves
// the device's present choice alone, and so does one that matches nothing, which adds a warning
// but does not stop the load.
void rom_load_manager::determine_bios_rom(device_t &device, char const *specbios)
{
    if (!specbios || !*specbios || !core_stricmp(specbios, "default"))
        return;

    for (rom_entry const *rom = device.rom_region_vector().data(); !ROMENTRY_ISEND(rom); ++rom)
    {
        if (ROMENTRY_ISSYSTEM_BIOS(rom))
        {
            // Rows number their BIOS from 1, because 0 marks a row that belongs to no particular
            // BIOS, while users count from 0. A request of "0" therefore matches the row numbered
            // 1 and stores 1 in the device.
            u32 const bios_no = ROM_GETBIOSFLAGS(rom);
            if (!core_stricmp(util::string_format("%d", int(bios_no) - 1), specbios) ||
                !core_stricmp(rom->name(), specbios))
            {
                device.set_system_bios(u8(bios_no));
                return;
            }
        }
    }

    m_error_text.append(util::string_format("%s: invalid BIOS \"%s\", reverting to default\n", device.tag(), specbios));
    ++m_warning_count;
}

// Sets the totals against which the progress percentage is measured. It has to apply the same BIOS
// rule as process_rom_entries, or the display would not end near 100 %.
void rom_load_manager::count_roms()
{
    m_files_total = 0;
    m_bytes_total = 0;
    for (device_t &device : device_enumerator(machine().root_device()))
    {
        for (rom_entry const *region = rom_first_region(device); region; region = rom_next_region(region))
        {
            for (rom_entry const *rom = rom_first_file(region); rom; rom = rom_next_file(rom))
            {
                u32 const bios = ROM_GETBIOSFLAGS(rom);
                // Rows without a BIOS number are loaded whatever the choice; numbered ones count
                // only when they match it.
                if (!bios || bios == device.system_bios())
                {
                    ++m_files_total;
                    m_bytes_total += rom_file_size(rom);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// regions

void rom_load_manager::process_region_list()
{
    // Three passes over all devices. Regions are loaded first, in order, because a copy row can
    // read a region loaded earlier, even one of another device. Inversion and byte swapping wait
    // for the second pass, so copies see data as it was loaded and nothing is converted twice.
    for (device_t &device : device_enumerator(machine().root_device()))
    {
        std::vector<std::string> searchpath;
        // Created at the device's first disk region and then reused. Each disk search takes the
        // walker by value and so starts again from the nearest ancestor.
        parent_walker next_parent;
        for (rom_entry const *region = rom_first_region(device); region; region = rom_next_region(region))
        {
            std::string const regiontag = device.subtag(region->name());
            if (ROMREGION_ISROMDATA(region))
            {
                u32 const regionlength = ROMREGION_GETLENGTH(region);
                // The row gives the width in bits and the allocator takes bytes, so 16 becomes 2.
                // Both values are only defaults that a device of the region's name can override on
                // the next lines.
                u8 width = u8(ROMREGION_GETWIDTH(region) / 8);
                util::endianness endian =
                    ROMREGION_ISBIGENDIAN(region) ? util::endianness::big : util::endianness::little;
                normalize_flags_for_device(regiontag, width, endian);

                if (regionlength > MAX_REGION_BYTES)
                    throw emu_fatalerror("Error in RomModule definition: region %s is larger than 1 GiB\n", regiontag);
                m_current_region = machine().memory().region_alloc(regiontag, regionlength, width, endian);
                if (ROMREGION_ISERASE(region) && m_current_region->base())
                    std::memset(m_current_region->base(), ROMREGION_GETERASEVAL(region), m_current_region->bytes());

                if (searchpath.empty())
                    searchpath = device.searchpath();
                // The search path is passed by reference wrapper, so the local vector must live
                // until the call returns. Starting at region + 1 skips the header row, which is
                // passed separately for its erase flag.
                process_rom_entries({std::cref(searchpath)}, device.system_bios(), region, region + 1, false);
            }
            else if (ROMREGION_ISDISKDATA(region))
            {
                if (searchpath.empty())
                    searchpath = device.searchpath();
                if (!next_parent)
                    next_parent = parent_walker_for(device);
                process_disk_entries({std::cref(searchpath)}, regiontag, region + 1, next_parent);
            }
        }
    }

    for (device_t &device : device_enumerator(machine().root_device()))
    {
        // Disk regions have no memory region of their own; the null result is ignored by
        // region_post_process.
        for (rom_entry const *region = rom_first_region(device); region; region = rom_next_region(region))
            region_post_process(device.memregion(region->name()), ROMREGION_ISINVERTED(region));
    }

    for (device_t &device : device_enumerator(machine().root_device()))
    {
        // Parameter rows reuse the hash field to carry the parameter's value.
        for (rom_entry const *param = rom_first_parameter(device); param; param = rom_next_parameter(param))
            machine().parameters().add(device.subtag(param->name()), param->hashdata());
    }
}

// If a device with a memory interface has the same tag as the region, its bus decides width and
// byte order instead of the row. Without such a device both arguments stay unchanged.
void rom_load_manager::normalize_flags_for_device(std::string_view rgntag, u8 &width, util::endianness &endian)
{
    device_t *const device = machine().root_device().subdevice(rgntag);
    device_memory_interface *memory = nullptr;
    if (!device || !device->interface(memory))
        return;
    for (int spacenum = 0; spacenum < memory->max_space_count(); ++spacenum)
    {
        // The first configured address space decides alone. Spaces without a configuration are
        // skipped, and if none has one the row's values stand.
        address_space_config const *const config = memory->space_config(spacenum);
        if (!config)
            continue;
        endian = config->endianness() == util::endianness::little ? util::endianness::little : util::endianness::big;
        u8 const buswidth = config->data_width();
        // Rounds the bus width up to 1, 2, 4 or 8 bytes: 12 bits give 2 and 24 bits give 4.
        width = buswidth <= 8 ? 1 : buswidth <= 16 ? 2 : buswidth <= 32 ? 4 : 8;
        return;
    }
}

// Works through the rows of one region. A file row takes all the continue, ignore and reload rows
// after it as one group, which is why meeting one of those at the top of the loop is an error in
// the definition.
void rom_load_manager::process_rom_entries(searchpath_vector const &searchpath, u8 bios, rom_entry const *parent_region,
                                           rom_entry const *romp, bool from_list)
{
    std::vector<std::string> tried_file_names;
    // Outlives a single file group, so a row can inherit its layout from an earlier file of the
    // same region.
    u32 last_flags = 0;
    while (!ROMENTRY_ISREGIONEND(romp))
    {
        tried_file_names.clear();
        if (ROMENTRY_ISCONTINUE(romp))
            throw emu_fatalerror("Error in RomModule definition: ROM_CONTINUE not preceded by ROM_LOAD\n");
        if (ROMENTRY_ISIGNORE(romp))
            throw emu_fatalerror("Error in RomModule definition: ROM_IGNORE not preceded by ROM_LOAD\n");
        if (ROMENTRY_ISRELOAD(romp))
            throw emu_fatalerror("Error in RomModule definition: ROM_RELOAD not preceded by ROM_LOAD\n");

        if (ROMENTRY_ISFILL(romp))
        {
            // A fill row obeys the BIOS choice in the same way as a file row. Copy rows are not
            // tested for it.
            u32 const entrybios = ROM_GETBIOSFLAGS(romp);
            if (!entrybios || entrybios == bios)
                fill_rom_data(romp);
            ++romp;
        }
        else if (ROMENTRY_ISCOPY(romp))
        {
            copy_rom_data(romp++);
        }
        else if (ROMENTRY_ISFILE(romp))
        {
            u32 const entrybios = ROM_GETBIOSFLAGS(romp);
            // Rows of another BIOS are still walked to the end of their group, so that their
            // continue and reload rows are used up, but no file is opened and nothing is placed or
            // reported.
            bool const irrelevant = entrybios != 0 && entrybios != bios;
            std::unique_ptr<emu_file> file;
            if (!irrelevant && romload_unsafe_file_name(romp->name()))
            {
                tried_file_names.clear();
                // The error code makes the report show an ERROR line in place of NOT FOUND. The
                // file stays null, and the group then goes on as for any file that was not found.
                handle_missing_file(romp, tried_file_names, std::errc::invalid_argument, false);
            }
            else if (!irrelevant)
            {
                file = open_rom_file(searchpath, romp, tried_file_names, from_list);
                if (!file)
                    handle_missing_file(romp, tried_file_names, std::error_condition(), false);
            }

            rom_entry const *baserom = romp;
            u32 explength = 0;
            // The outer loop runs once for the file and once more for each reload; the inner loop
            // covers the rows that go on through the same file.
            do
            {
                do
                {
                    // Inheriting takes the layout of the last entry that set one; the kind and
                    // the entry's own bits stay its own.
                    u32 flags = romp->get_flags();
                    if (ROM_INHERITSFLAGS(romp))
                        flags = (flags & 0xbf) | (last_flags & ~u32(0xbf));
                    else
                        last_flags = flags;
                    // The rows are const, and read_rom_data takes its whole layout from the flags,
                    // so the resolved flags travel in a temporary copy.
                    rom_entry const modified(std::string(romp->name()), std::string(romp->hashdata()),
                                             romp->get_offset(), romp->get_length(), flags);
                    // Ignored rows count towards the expected length although they place nothing.
                    // A load of 0x8000 followed by an ignore of 0x8000 expects a file of 0x10000
                    // bytes.
                    explength += romp->get_length();
                    if (!ROMENTRY_ISIGNORE(&modified) && !irrelevant)
                        read_rom_data(file.get(), parent_region, &modified);
                    ++romp;
                } while (ROMENTRY_ISCONTINUE(romp) || ROMENTRY_ISIGNORE(romp));

                // The check happens only on the first pass. baserom is cleared below, so a reload
                // of the same file is not measured or reported a second time.
                if (baserom)
                    verify_length_and_hash(file.get(), baserom->name(), explength, parse_hashes(baserom->hashdata()));
                // A reload reads the file again from its start, while a continue row goes on from
                // where the last read ended.
                if (file)
                    file->seek(0, SEEK_SET);
                baserom = nullptr;
                explength = 0;
            } while (ROMENTRY_ISRELOAD(romp));
            file.reset();
        }
        else
        {
            ++romp;
        }
    }
}

std::unique_ptr<emu_file> rom_load_manager::open_rom_file(searchpath_vector const &searchpath, rom_entry const *romp,
                                                          std::vector<std::string> &tried_file_names, bool from_list)
{
    u32 const romsize = rom_file_size(romp);
    tried_file_names.clear();
    // Shown before this file's size is added, so the percentage covers the files already dealt
    // with.
    display_loading_rom_message(romp->name().c_str(), from_list);

    util::hash_collection const hashes = parse_hashes(romp->hashdata());
    u32 crc = 0;
    bool const has_crc = hashes.crc(crc);

    std::error_condition filerr = std::errc::no_such_file_or_directory;
    std::unique_ptr<emu_file> result;
    // Search groups are tried in order and the first one that holds the file wins. The list of
    // tried folders grows across groups, so the report can name every place that was searched.
    for (std::vector<std::string> const &paths : searchpath)
    {
        result = open_rom_file(paths, tried_file_names, has_crc, crc, romp->name(), filerr);
        if (result)
            break;
    }

    // Files that were not found count as well; otherwise the percentage would stay behind for the
    // rest of the load.
    ++m_files_loaded;
    m_bytes_loaded += romsize;
    return result;
}

std::unique_ptr<emu_file> rom_load_manager::open_rom_file(std::vector<std::string> const &paths,
                                                          std::vector<std::string> &tried, bool has_crc, u32 crc,
                                                          std::string_view name, std::error_condition &filerr)
{
    tried.insert(tried.end(), paths.begin(), paths.end());

    // The option may have no value, and a string_view must not be built from a null pointer.
    char const *const rompath = machine().options().value(emu_options::OPTION_ROMPATH);
    auto result = std::make_unique<emu_file>(std::string_view(rompath ? rompath : ""), paths, OPEN_FLAG_READ);
    result->set_mediapath_depth(1);
    filerr = has_crc ? result->open(name, crc) : result->open(name);
    if (filerr)
        result.reset();
    return result;
}

// A null name means that loading is finished. The text is held back while a menu is active, and
// nothing is shown when there is no user interface.
void rom_load_manager::display_loading_rom_message(char const *name, bool from_list)
{
    std::string buffer;
    if (name)
    {
        // An empty set shows 0 %.
        u64 const percent = m_bytes_total ? (m_bytes_loaded * 100) / m_bytes_total : 0;
        buffer = util::string_format("%s (%d%%)", from_list ? "Loading Software" : "Loading Machine", int(percent));
    }
    else
    {
        buffer = "Loading Complete";
    }
    ui_manager *const ui = machine().ui();
    if (ui && !ui->is_menu_active())
        ui->set_startup_text(buffer.c_str(), false);
}

// ---------------------------------------------------------------------------------------------
// data placement

u32 rom_load_manager::read_rom_data(emu_file *file, rom_entry const *parent_region, rom_entry const *romp)
{
    u32 const numbytes = romp->get_length();
    u32 const groupsize = ROM_GETGROUPSIZE(romp);
    u32 const skip = ROM_GETSKIPCOUNT(romp);
    bool const reversed = ROM_ISREVERSED(romp);
    // Rounds up, so a length of 5 in groups of 2 makes 3 groups, the last of them short.
    u32 const numgroups = (u64(numbytes) + groupsize - 1) / groupsize;
    u32 const datashift = ROM_GETBITSHIFT(romp);
    // A width of 4 bits with a shift of 4 gives 0x0f << 4 = 0xf0, the upper half of each byte. A
    // full width of 8 with no shift gives 0xff, meaning whole bytes.
    u32 const datamask = ((1u << ROM_GETBITWIDTH(romp)) - 1) << datashift;
    u8 const bytemask = u8(datamask);

    if (numbytes % groupsize)
        osd_printf_warning("Warning in RomModule definition: %s length not an even multiple of group size\n",
                           romp->name());

    // In 64 bits: a wrapped sum never passes.
    u64 const end = u64(romp->get_offset()) + (numgroups ? u64(numgroups - 1) * skip : 0) + u64(numgroups) * groupsize;
    if (!m_current_region || end > m_current_region->bytes())
        throw emu_fatalerror("Error in RomModule definition: %s out of memory region space\n", romp->name());
    if (numbytes == 0)
        throw emu_fatalerror("Error in RomModule definition: %s has an invalid length\n", romp->name());

    u8 *base = m_current_region->base() + romp->get_offset();

    // Whole bytes without gaps can be read straight into the region. Reversal does not matter for
    // groups of one byte. A short read is not reported here; verify_length_and_hash later compares
    // the file's size.
    if (datamask == 0xff && (groupsize == 1 || !reversed) && skip == 0)
    {
        if (file)
            return file->read(base, numbytes);
        if (!ROMREGION_ISERASE(parent_region))
            fill_random(base, numbytes);
        return numbytes;
    }

    u32 const buffersize = std::min(numbytes, MAX_TEMP_BUFFER);
    std::vector<u8> tempbuf(buffersize, 0);
    // An entry shorter than one group is one short chunk.
    u32 const maxchunk = buffersize >= groupsize ? buffersize - (buffersize % groupsize) : buffersize;

    u32 left = numbytes;
    while (left)
    {
        u32 const bytes = std::min(left, maxchunk);
        // A short read abandons the row: this chunk is not placed, while chunks placed earlier
        // stay in the region.
        if (rom_fread(file, tempbuf.data(), int(bytes), parent_region) != int(bytes))
            return 0;

        u8 const *bufptr = tempbuf.data();
        for (u32 done = 0; done < bytes; done += groupsize)
        {
            u32 const thisgroup = std::min(groupsize, bytes - done);
            for (u32 i = 0; i < thisgroup; ++i)
            {
                // With groups of 2 and reversal, file bytes 12 34 are stored as 34 12. The index
                // counts down from the full group size, so the bytes of a short last group fill
                // its upper end.
                u8 &dest = reversed ? base[groupsize - 1 - i] : base[i];
                u8 const src = *bufptr++;
                // Bits outside the mask keep what an earlier row put there, which lets two files
                // each supply half of a byte. With mask 0xf0 and shift 4, a source of 0x0a over
                // 0x05 gives 0xa5.
                if (datamask != 0xff)
                    dest = u8((dest & ~bytemask) | ((src << datashift) & bytemask));
                else
                    dest = src;
            }
            base += groupsize + skip;
        }
        left -= bytes;
    }
    return numbytes;
}

int rom_load_manager::rom_fread(emu_file *file, u8 *buffer, int length, rom_entry const *parent_region)
{
    if (file)
        return int(file->read(buffer, u32(length)));
    if (!ROMREGION_ISERASE(parent_region))
        fill_random(buffer, u32(length));
    return length;
}

// Gives regions without an erase value some content when a file was not found. The numbers come
// from the machine's own generator, so each call also advances its sequence.
void rom_load_manager::fill_random(u8 *base, u32 length)
{
    while (length--)
        *base++ = u8(machine().rand());
}

void rom_load_manager::fill_rom_data(rom_entry const *romp)
{
    u32 const numbytes = romp->get_length();
    if (!m_current_region || u64(romp->get_offset()) + numbytes > m_current_region->bytes())
        throw emu_fatalerror("Error in RomModule definition: FILL out of memory region space\n");
    if (numbytes == 0)
        throw emu_fatalerror("Error in RomModule definition: FILL has an invalid length\n");

    // The fill value is text in the hash field. Base 0 lets it be written as decimal, as
    // hexadecimal with 0x or as octal with a leading 0, and only its low byte is kept.
    u8 const fill_byte = u8(std::strtoul(romp->hashdata().c_str(), nullptr, 0));
    u8 *const base = m_current_region->base() + romp->get_offset();
    u32 const skip = ROM_GETSKIPCOUNT(romp);
    if (!skip)
    {
        std::memset(base, fill_byte, numbytes);
    }
    else
    {
        // Here the length is the span covered and not the number of bytes written: a length of 8
        // with a skip of 1 writes offsets 0, 2, 4 and 6. In read_rom_data the length counts file
        // bytes instead.
        for (u32 i = 0; i < numbytes; i += skip + 1)
            base[i] = fill_byte;
    }
}

void rom_load_manager::copy_rom_data(rom_entry const *romp)
{
    u32 const numbytes = romp->get_length();
    if (!m_current_region || u64(romp->get_offset()) + numbytes > m_current_region->bytes())
        throw emu_fatalerror("Error in RomModule definition: COPY out of target memory region space\n");
    if (numbytes == 0)
        throw emu_fatalerror("Error in RomModule definition: COPY has an invalid length\n");

    // A copy row uses its name for the source region, looked up from the root device, and its hash
    // field for the offset in it. The source must already exist, so it has to be loaded before
    // this row.
    memory_region *const region = machine().root_device().memregion(romp->name());
    if (!region)
        throw emu_fatalerror("Error in RomModule definition: COPY from an invalid region\n");

    u64 const srcoffs = std::strtoull(romp->hashdata().c_str(), nullptr, 0);
    if (srcoffs + numbytes > region->bytes())
        throw emu_fatalerror("Error in RomModule definition: COPY out of source memory region space\n");

    // The source may be the region being filled and the two ranges may overlap, which memcpy would
    // not allow.
    std::memmove(m_current_region->base() + romp->get_offset(), region->base() + srcoffs, numbytes);
}

// Must run exactly once for each loaded region, since a second run would undo both the inversion
// and the byte swap.
void rom_load_manager::region_post_process(memory_region *region, bool invert)
{
    if (!region || !region->base())
        return;
    u8 *const base = region->base();
    u32 const bytes = region->bytes();

    if (invert)
    {
        for (u32 i = 0; i < bytes; ++i)
            base[i] ^= 0xff;
    }

    // A trailing partial unit stays as loaded.
    u32 const datawidth = region->bytewidth();
    if (datawidth > 1 && region->endianness() == util::endianness::big)
    {
        // A width of 2 turns 12 34 into 34 12. In a region of 5 bytes, two units are swapped and
        // the fifth byte stays. The sum is made in 64 bits so that it cannot wrap near the end.
        for (u32 i = 0; u64(i) + datawidth <= bytes; i += datawidth)
            std::reverse(base + i, base + i + datawidth);
    }
}

// ---------------------------------------------------------------------------------------------
// verification and reporting

void rom_load_manager::verify_length_and_hash(emu_file *file, std::string_view name, u32 explength,
                                              util::hash_collection const &hashes)
{
    // Nothing to check: either the row belongs to another BIOS, or handle_missing_file has already
    // reported the file.
    if (!file)
        return;

    u64 const actlength = file->size();
    if (explength != actlength)
    {
        m_error_text.append(
            util::string_format("%s WRONG LENGTH (expected: %08x found: %08x)\n", name, explength, actlength));
        // Counted apart from the checksum result, so a file with both a wrong length and wrong
        // checksums adds two warnings.
        ++m_warning_count;
    }

    // Without a known good dump there is nothing to compare with, so this ends before any hash is
    // computed.
    if (hashes.flag(util::hash_collection::FLAG_NO_DUMP))
    {
        m_error_text.append(util::string_format("%s NO GOOD DUMP KNOWN\n", name));
        ++m_known_bad_count;
        return;
    }

    // Only the hash types that the row lists are computed at first. The full set is worked out
    // after a mismatch, for the report alone.
    util::hash_collection acthashes = file->hashes(hashes.hash_types());
    if (hashes != acthashes)
    {
        if (acthashes.hash_types() != util::hash_collection::HASH_TYPES_ALL)
            acthashes = file->hashes(util::hash_collection::HASH_TYPES_ALL);
        m_error_text.append(util::string_format("%s WRONG CHECKSUMS:\n", name));
        dump_wrong_and_correct_checksums(hashes, acthashes);
        ++m_warning_count;
    }
    else if (hashes.flag(util::hash_collection::FLAG_BAD_DUMP))
    {
        m_error_text.append(util::string_format("%s ROM NEEDS REDUMP\n", name));
        ++m_known_bad_count;
    }
}

void rom_load_manager::dump_wrong_and_correct_checksums(util::hash_collection const &hashes,
                                                        util::hash_collection const &acthashes)
{
    m_error_text.append(util::string_format("    EXPECTED: %s\n", hashes.macro_string()));
    m_error_text.append(util::string_format("       FOUND: %s\n", acthashes.macro_string()));
}

// The row decides how serious the loss is: optional files add a warning, files with no known good
// dump add to the known bad count, and others add an error, which later makes
// display_rom_load_results throw. A real error code replaces the NOT FOUND text but does not
// change which counter goes up.
void rom_load_manager::handle_missing_file(rom_entry const *romp, std::vector<std::string> const &tried_file_names,
                                           std::error_condition error, bool disk)
{
    std::string tried;
    if (!tried_file_names.empty())
    {
        tried = " (tried in";
        for (std::string const &path : tried_file_names)
            tried.append(" ").append(path);
        tried += ')';
    }

    std::string const name = disk ? romp->name() + ".chd" : romp->name();
    // An empty code and "no such file" both mean that the file was simply not found; other codes
    // say why it could not be used.
    bool const is_chd_error = error && error != std::errc::no_such_file_or_directory;
    if (is_chd_error)
        m_error_text.append(util::string_format("%s %sERROR: %s\n", name, disk ? "CHD " : "", error.message()));

    if (ROM_ISOPTIONAL(romp))
    {
        if (!is_chd_error)
            m_error_text.append(util::string_format("OPTIONAL %s NOT FOUND%s\n", name, tried));
        ++m_warning_count;
    }
    else if (parse_hashes(romp->hashdata()).flag(util::hash_collection::FLAG_NO_DUMP))
    {
        if (!is_chd_error)
            m_error_text.append(util::string_format("%s NOT FOUND (NO GOOD DUMP KNOWN)%s\n", name, tried));
        ++m_known_bad_count;
    }
    else
    {
        if (!is_chd_error)
            m_error_text.append(util::string_format("%s NOT FOUND%s\n", name, tried));
        ++m_error_count;
    }
}

void rom_load_manager::display_rom_load_results(bool from_list)
{
    display_loading_rom_message(nullptr, from_list);

    // Errors are tested first because they end the run; the gathered text is printed before the
    // throw, since the exception carries only a general message. Warnings and known bad files are
    // printed, and the machine goes on.
    if (m_error_count)
    {
        osd_printf_error("%s", m_error_text);
        throw emu_fatalerror(EMU_ERR_MISSING_FILES, "Required files are missing, the machine cannot be run.");
    }
    if (m_warning_count || m_known_bad_count)
    {
        m_error_text.append("WARNING: the machine might not run correctly.");
        osd_printf_warning("%s\n", m_error_text);
    }
}

// ---------------------------------------------------------------------------------------------
// disks

void rom_load_manager::process_disk_entries(searchpath_vector const &searchpath, std::string_view regiontag,
                                            rom_entry const *romp, parent_walker next_parent)
{
    // Closes disks still held for this region from an earlier load, so get_disk_handle cannot
    // return one of them. Pointers it handed out for the region must no longer be used.
    std::erase_if(m_open_disks,
                  [regiontag](std::unique_ptr<open_chd> const &disk) { return disk->region_tag() == regiontag; });

    for (; !ROMENTRY_ISREGIONEND(romp); ++romp)
    {
        if (!ROMENTRY_ISFILE(romp))
            continue;

        auto chd = std::make_unique<open_chd>(regiontag);
        std::string const filename = romp->name() + ".chd";
        // Opened read-only. The walker is copied for each disk, so each search starts again at the
        // nearest parent.
        std::error_condition err = do_open_disk(machine().options(), searchpath, romp, chd->base(), next_parent);
        if (err)
        {
            std::vector<std::string> tried;
            for (std::vector<std::string> const &paths : searchpath)
                tried.insert(tried.end(), paths.begin(), paths.end());
            handle_missing_file(romp, tried, err, true);
            continue;
        }

        util::hash_collection const hashes = parse_hashes(romp->hashdata());
        util::hash_collection acthashes;
        // The SHA-1 is asked of the opened image and not computed from its data here. A mismatch
        // is only a warning, and the disk is still kept.
        acthashes.add_sha1(chd->base().sha1());
        if (hashes != acthashes)
        {
            m_error_text.append(util::string_format("%s WRONG CHECKSUMS:\n", filename));
            dump_wrong_and_correct_checksums(hashes, acthashes);
            ++m_warning_count;
        }
        else if (hashes.flag(util::hash_collection::FLAG_BAD_DUMP))
        {
            m_error_text.append(util::string_format("%s CHD NEEDS REDUMP\n", filename));
            ++m_known_bad_count;
        }

        // Writes to a writable disk go to a separate difference file on top of the image, so the
        // image stays unchanged. If that file cannot be set up, the disk counts as an error and is
        // dropped, base image included.
        if (!DISK_ISREADONLY(romp))
        {
            err = open_disk_diff(machine().options(), romp, chd->base(), chd->difference());
            if (err)
            {
                m_error_text.append(util::string_format("%s DIFF CHD ERROR: %s\n", filename, err.message()));
                ++m_error_count;
                continue;
            }
        }

        m_open_disks.push_back(std::move(chd));
    }
}

// Looks for the disk under its own name first, then under the names of parent disks whose hashes
// are equal, always in the same search paths. For a disk "b" whose parent lists the same hashes as
// "a", "b.chd" is tried and then "a.chd". If no candidate opens, the last error met is returned.
std::error_condition rom_load_manager::do_open_disk(emu_options const &options, searchpath_vector const &searchpath,
                                                    rom_entry const *romp, chd_file &chd, parent_walker next_parent)
{
    util::hash_collection const hashes = parse_hashes(romp->hashdata());
    std::error_condition result = std::errc::no_such_file_or_directory;
    std::set<std::string> tried;
    rom_entry const *parent_region = nullptr;
    rom_entry const *parent_file = nullptr;
    char const *const rompath = options.value(emu_options::OPTION_ROMPATH);

    if (romload_unsafe_name(romp->name()))
        return std::errc::invalid_argument;

    while (romp && result)
    {
        std::string const filename = romp->name() + ".chd";
        // A parent often lists the disk under the same name; the set prevents a second search for
        // a file already tried.
        if (tried.insert(filename).second)
        {
            for (std::vector<std::string> const &paths : searchpath)
            {
                emu_file image_file(std::string_view(rompath ? rompath : ""), paths, OPEN_FLAG_READ);
                image_file.set_mediapath_depth(1);
                if (!image_file.open(filename))
                {
                    // The file is opened only to learn its full path and is closed before the
                    // image is opened by that path.
                    std::string const fullpath = image_file.fullpath();
                    image_file.close();
                    // The first file found under this name ends the search of the paths even if it
                    // is not a valid image. The loop then goes on to the parents' disks, since
                    // result still holds an error.
                    result = chd.open(fullpath, false, nullptr);
                    break;
                }
            }
        }

        // Not there: a parent's disk with the same hashes, scanning on after the last one found.
        romp = nullptr;
        while (result && !romp)
        {
            if (!parent_region)
            {
                // Asked for only when the previous parent's regions are used up, because the
                // walker may discard those rows on this call. A parent without regions leaves
                // parent_region null, and the loop asks again.
                rom_entry const *const parent = next_parent();
                if (!parent)
                    return result;
                parent_region = rom_first_region(parent);
                parent_file = nullptr;
                continue;
            }
            while (parent_region && !romp)
            {
                if (ROMREGION_ISDISKDATA(parent_region))
                {
                    // parent_file is kept from one candidate to the next, so if a candidate fails
                    // to open, the scan goes on with the row after it and cannot repeat itself.
                    parent_file = parent_file ? rom_next_file(parent_file) : rom_first_file(parent_region);
                    while (parent_file && (romload_unsafe_name(parent_file->name()) ||
                                           !(parse_hashes(parent_file->hashdata()) == hashes)))
                        parent_file = rom_next_file(parent_file);
                    if (parent_file)
                    {
                        romp = parent_file;
                        break;
                    }
                }
                parent_region = rom_next_region(parent_region);
                parent_file = nullptr;
            }
        }
    }
    return result;
}

// Opens the existing difference file, or creates one if it cannot be opened. Both are tied to
// source as their parent, so source has to stay open as long as the difference is in use.
std::error_condition rom_load_manager::open_disk_diff(emu_options &options, rom_entry const *romp, chd_file &source,
                                                      chd_file &diff_chd)
{
    if (romload_unsafe_name(romp->name()))
        return std::errc::invalid_argument;
    std::string const fname = romp->name() + ".dif";

    char const *const diffdir = options.value("diff_directory");
    emu_file diff_file(std::string_view(diffdir ? diffdir : ""), OPEN_FLAG_READ | OPEN_FLAG_WRITE);
    std::error_condition filerr = diff_file.open(fname);
    if (!filerr)
    {
        std::string const fullpath = diff_file.fullpath();
        diff_file.close();
        return diff_chd.open(fullpath, true, &source);
    }

    diff_file.close();
    emu_file create_file(std::string_view(diffdir ? diffdir : ""),
                         OPEN_FLAG_READ | OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS);
    filerr = create_file.open(fname);
    if (filerr)
        return std::errc::no_such_file_or_directory;
    std::string const fullpath = create_file.fullpath();
    create_file.close();

    // The difference is written to while the machine runs, and compressed CHD hunks cannot be
    // rewritten in place, so no codec is used.
    chd_file::chd_codec_type const compression[4] = {chd_file::codec_none, chd_file::codec_none, chd_file::codec_none,
                                                     chd_file::codec_none};
    std::error_condition err =
        diff_chd.create(fullpath, source.logical_size(), source.hunk_size(), compression, source);
    if (err)
        return err;
    // A new file starts without the source's metadata, so it is copied over to make the difference
    // describe the same disk.
    return diff_chd.clone_all_metadata(source);
}

// The manager keeps ownership of the returned image. With several disks under one tag the first
// one added is returned, and null means that none is open for the region.
chd_file *rom_load_manager::get_disk_handle(std::string_view region_tag)
{
    for (auto const &disk : m_open_disks)
    {
        if (disk->region_tag() == region_tag)
            return &disk->disk();
    }
    return nullptr;
}

// Attaches an image by path, read-only, with no hash check and no difference file. A failed open
// leaves the list of disks as it was.
std::error_condition rom_load_manager::set_disk_handle(std::string_view region_tag, char const *fullpath)
{
    auto chd = std::make_unique<open_chd>(region_tag);
    std::error_condition const err = chd->base().open(fullpath, false, nullptr);
    if (!err)
        m_open_disks.push_back(std::move(chd));
    return err;
}

// Opens into the caller's own object: the disk is not added to m_open_disks, its hashes are not
// compared, and failures are only returned, not written to the report.
std::error_condition rom_load_manager::open_disk_image(emu_options const &options, device_t const &device,
                                                       rom_entry const *romp, chd_file &image_chd)
{
    std::vector<std::string> const searchpath = device.searchpath();
    return do_open_disk(options, {std::cref(searchpath)}, romp, image_chd, parent_walker_for(device));
}

std::error_condition rom_load_manager::open_disk_image(emu_options const &options, software_list_device &swlist,
                                                       software_info const &swinfo, rom_entry const *romp,
                                                       chd_file &image_chd)
{
    // The walker refers to this vector, so it must stay alive until do_open_disk returns.
    std::vector<software_info const *> parents;
    std::vector<std::string> searchpath = make_software_searchpath(swlist, swinfo, parents);
    // The list's own folder comes last, for disks stored there directly and not in a folder for
    // each item.
    searchpath.emplace_back(swlist.list_name());
    return do_open_disk(options, {std::cref(searchpath)}, romp, image_chd, next_parent_software(parents));
}

std::vector<std::string> rom_load_manager::get_software_searchpath(software_list_device &swlist,
                                                                   software_info const &swinfo)
{
    std::vector<software_info const *> parents;
    return make_software_searchpath(swlist, swinfo, parents);
}

// ---------------------------------------------------------------------------------------------
// software parts

void rom_load_manager::load_software_part_region(device_t &device, software_list_device &swlist,
                                                 std::string_view swname, rom_entry const *start_region)
{
    folder_case_scope const listings;
    // Text and totals start afresh, so the report and the percentage describe this software and
    // not the machine's own load.
    m_error_text.clear();
    m_software_warning_text.clear();
    m_files_total = 0;
    m_bytes_loaded = 0;
    m_bytes_total = 0;

    std::vector<software_info const *> parents;
    std::vector<std::string> swsearch;
    // A known item is searched together with its parents. An unknown name still gets folders of
    // its own, provided the name is acceptable, but parents stays empty and no parent disk is
    // looked for.
    if (software_info const *const swinfo = swlist.find(swname))
    {
        if (swinfo->supported() == software_support::PARTIAL)
        {
            m_error_text.append(util::string_format("WARNING: support for software %s (in list %s) is only partial\n",
                                                    swname, swlist.list_name()));
            m_software_warning_text.append(util::string_format("Support for software %s (in list %s) is only partial\n",
                                                               swname, swlist.list_name()));
        }
        else if (swinfo->supported() == software_support::NO)
        {
            m_error_text.append(util::string_format(
                "WARNING: support for software %s (in list %s) is only preliminary\n", swname, swlist.list_name()));
            m_software_warning_text.append(util::string_format(
                "Support for software %s (in list %s) is only preliminary\n", swname, swlist.list_name()));
        }
        swsearch = make_software_searchpath(swlist, *swinfo, parents);
    }
    else if (!romload_unsafe_name(swname))
    {
        swsearch.emplace_back(util::string_format("%s/%s", swlist.list_name(), swname));
        swsearch.emplace_back(swname);
    }

    // These vectors are passed on by reference, so they are declared outside the loop and live
    // through every region.
    std::vector<std::string> const disksearch{swlist.list_name()};
    std::vector<std::string> devsearch;
    if (device_t const *const owner = swlist.owner())
        devsearch = owner->searchpath();

    parent_walker next_parent;
    for (rom_entry const *region = start_region; region; region = rom_next_region(region))
    {
        std::string const regiontag = device.subtag(region->name());
        u8 width = u8(ROMREGION_GETWIDTH(region) / 8);
        util::endianness endian = ROMREGION_ISBIGENDIAN(region) ? util::endianness::big : util::endianness::little;

        // A replaced region keeps the layout of a device of its name.
        if (machine().memory().region_find(regiontag))
        {
            normalize_flags_for_device(regiontag, width, endian);
            // The old region must go before a new one is allocated under the same tag. Pointers
            // into it are no longer valid after this.
            machine().memory().region_free(regiontag);
        }

        u32 const regionlength = ROMREGION_GETLENGTH(region);
        if (regionlength > MAX_REGION_BYTES)
            throw emu_fatalerror("Error in RomModule definition: region %s is larger than 1 GiB\n", regiontag);
        m_current_region = machine().memory().region_alloc(regiontag, regionlength, width, endian);
        if (ROMREGION_ISERASE(region) && m_current_region->base())
            std::memset(m_current_region->base(), ROMREGION_GETERASEVAL(region), m_current_region->bytes());

        for (rom_entry const *rom = rom_first_file(region); rom; rom = rom_next_file(rom))
        {
            // Totals grow region by region, just before each one is loaded. With two ROM regions
            // of 100 bytes each, the second one starts at 100 of 200, or 50 %.
            ++m_files_total;
            m_bytes_total += rom_file_size(rom);
        }

        if (ROMREGION_ISDISKDATA(region))
        {
            if (!next_parent)
            {
                if (parents.empty())
                    next_parent = &no_parent;
                else
                    next_parent = next_parent_software(parents);
            }
            // Order sets priority: the software's folders, then the list's folder for disks only,
            // then the folders of the device that owns the list.
            searchpath_vector searchpath{std::cref(swsearch), std::cref(disksearch)};
            if (!devsearch.empty())
                searchpath.push_back(std::cref(devsearch));
            process_disk_entries(searchpath, regiontag, region + 1, next_parent);
        }
        else
        {
            searchpath_vector searchpath{std::cref(swsearch)};
            if (!devsearch.empty())
                searchpath.push_back(std::cref(devsearch));
            // BIOS 0 means that rows with a BIOS number are passed over here.
            process_rom_entries(searchpath, 0, region, region + 1, true);
        }
    }

    // Waits until every region is loaded, as in process_region_list, so that copy rows between the
    // part's regions see unconverted data.
    for (rom_entry const *region = start_region; region; region = rom_next_region(region))
        region_post_process(device.memregion(region->name()), ROMREGION_ISINVERTED(region));

    // Throws if a required file failed; the regions allocated above are not released here.
    display_rom_load_results(true);
}
