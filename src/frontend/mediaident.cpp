/*
 * Identifies files by content: each input is reduced to a size and a set of hashes in a file_info,
 * the hashes are compared with those of known ROMs, and the hits are printed. The three public
 * entry points differ only in how they fill the vector; each then runs match_hashes before
 * print_results, because printing reads the lists that matching fills. A name's suffix picks the
 * way a file is decoded but plays no part in a match. The vector lives for one call, while the
 * counters and the driver enumerator stay with the object.
 */
#include "mediaident.h"

#include "devicetypes.h"

#include "emu/emuopts.h"
#include "emu/mconfig.h"
#include "emu/romentry.h"
#include "emu/softlist.h"
#include "emu/softlist_dev.h"

#include "lib/util/chd.h"
#include "lib/util/corefile.h"
#include "lib/util/filename.h"
#include "lib/util/ioprocs.h"
#include "lib/util/jedparse.h"
#include "lib/util/unzip.h"

#include "lib/osdcore/osdfile.h"
#include "lib/osdcore/osdoutput.h"

#include <exception>

namespace
{

// No ROM is larger: the loader refuses regions above 1 GiB.
constexpr std::uint64_t MAX_MEMBER_BYTES = 0x40000000;

util::hash_collection hashes_of(std::string const &text)
{
    util::hash_collection hashes;
    hashes.from_internal_string(text);
    return hashes;
}

// A JEDEC text hashed in its binary fuse map's form; false when it does not parse.
bool jed_hashes(util::random_read &src, util::hash_collection &hashes, std::uint64_t &size)
{
    auto data = std::make_unique<jed_data>();
    // A failed parse returns before hashes or size is written, so callers may read size only after
    // a true result.
    if (jed_parse(src, data.get()) != JED_OK)
        return false;
    // The first call, with no buffer, only yields the byte count; the second fills a vector of
    // that size.
    std::vector<std::uint8_t> binary(jedbin_output(data.get(), nullptr, 0), 0);
    jedbin_output(data.get(), binary.data(), binary.size());
    hashes.compute(binary.data(), std::uint32_t(binary.size()), util::hash_collection::HASH_TYPES_CRC_SHA1);
    size = binary.size();
    return true;
}

} // namespace

void media_identifier::file_info::match(device_t const &device, std::string const &rom_name,
                                        util::hash_collection const &romhashes)
{
    // Neither size nor file name is compared. Each equal ROM appends another entry, so one file
    // can list several systems. The bad-dump flag comes from the ROM's declared hashes, and a
    // device with an owner is marked as a device rather than a system.
    if (hashes == romhashes)
        match_list.push_back({device.shortname(), device.name(), rom_name,
                              romhashes.flag(util::hash_collection::FLAG_BAD_DUMP), device.owner() != nullptr});
}

void media_identifier::file_info::match(std::string const &list, software_info const &swinfo,
                                        std::string const &rom_name, util::hash_collection const &romhashes)
{
    // The list name keeps equal item names apart: item "xyz" of list "abc" is shown as "abc:xyz".
    if (hashes == romhashes)
        match_list.push_back({list + ":" + swinfo.short_name(), swinfo.long_name(), rom_name,
                              romhashes.flag(util::hash_collection::FLAG_BAD_DUMP), false});
}

// The options are held by reference and must outlive this object.
media_identifier::media_identifier(emu_options &options) : m_options(options), m_drivlist(options) {}

void media_identifier::identify(std::string const &path)
{
    std::vector<file_info> info;
    collect_files(info, path);
    match_hashes(info);
    print_results(info);
}

// Takes the path as one file: an archive is hashed as a whole here, not member by member as in
// identify.
void media_identifier::identify_file(std::string const &path)
{
    std::vector<file_info> info;
    digest_file(info, path);
    match_hashes(info);
    print_results(info);
}

// The name serves for display and for the .jed test; data named .chd is hashed like any other
// bytes.
void media_identifier::identify_data(std::string const &name, void const *data, std::size_t length)
{
    std::vector<file_info> info;
    digest_data(info, name, data, length);
    match_hashes(info);
    print_results(info);
}

void media_identifier::collect_files(std::vector<file_info> &info, std::string const &path)
{
    // Trying the path as a folder comes before the suffix tests, so a folder named "x.zip" is
    // still read as a folder. Archives inside a folder go to digest_file and are hashed whole.
    if (osd::directory::ptr const directory = osd::directory::open(path))
    {
        for (osd::directory::entry const *entry = directory->read(); entry; entry = directory->read())
        {
            // Regular files only (and links that lead nowhere, for their open error): a FIFO,
            // socket or device is never opened.
            if (entry->type == osd::directory::entry::entry_type::FILE)
                digest_file(info, path + "/" + entry->name);
        }
        return;
    }

    if (core_filename_ends_with(path, ".7z") || core_filename_ends_with(path, ".zip") ||
        core_filename_ends_with(path, ".imz"))
    {
        util::archive_file::ptr archive;
        if (core_filename_ends_with(path, ".7z"))
            util::archive_file::open_7z(path, archive);
        else
            util::archive_file::open_zip(path, archive);
        // The pointer alone decides whether the open succeeded, for either archive type.
        if (!archive)
        {
            osd_printf_error("%s: error opening archive\n", path);
            return;
        }

        // One buffer serves all members, resized to each in turn.
        std::vector<std::uint8_t> data;
        // A negative result ends the walk; zero is a valid find.
        for (int found = archive->first_file(); found >= 0; found = archive->next_file())
        {
            std::uint64_t const length = archive->current_uncompressed_length();
            // Empty members and folders are passed over without being counted.
            if (!length || archive->current_is_directory())
                continue;
            // The entry's name is only printed: nothing is opened or created from it.
            std::string const member = path + "/" + archive->current_name();
            // A member of exactly 0x40000000 bytes is still accepted. The limit also keeps the
            // length within the 32 bits that digest_data passes to the hash.
            if (length > MAX_MEMBER_BYTES)
            {
                osd_printf_error("%s: file too large to decompress into memory\n", member);
                continue;
            }
            // A failed allocation or a throwing decoder costs only this member; the loop goes on
            // with the next.
            try
            {
                data.resize(std::size_t(length));
                std::error_condition const err = archive->decompress(data.data(), data.size());
                if (err)
                    osd_printf_error("%s: error decompressing file (%s:%d %s)\n", member, err.category().name(),
                                     err.value(), err.message());
                else
                    digest_data(info, member, data.data(), data.size());
            }
            catch (std::exception const &)
            {
                osd_printf_error("%s: error decompressing file\n", member);
            }
        }
        util::archive_file::cache_clear();
        return;
    }

    digest_file(info, path);
}

void media_identifier::digest_data(std::vector<file_info> &info, std::string const &name, void const *data,
                                   std::size_t length)
{
    if (core_filename_ends_with(name, ".jed"))
    {
        // A null stream, a failed parse or an exception all fall through to the raw hash below, so
        // an unreadable .jed is still recorded, as RAW.
        try
        {
            util::hash_collection hashes;
            std::uint64_t size;
            auto const stream = util::ram_read(data, length);
            if (stream && jed_hashes(*stream, hashes, size))
            {
                // The size kept is that of the binary form, not of the JEDEC text.
                info.push_back({name, size, hashes, file_flavour::JED, {}});
                ++m_total;
                return;
            }
        }
        catch (std::exception const &)
        {
            // hashed as stored
        }
    }

    util::hash_collection hashes;
    hashes.compute(data, std::uint32_t(length), util::hash_collection::HASH_TYPES_CRC_SHA1);
    info.push_back({name, length, hashes, file_flavour::RAW, {}});
    ++m_total;
}

void media_identifier::digest_file(std::vector<file_info> &info, std::string const &path)
{
    std::string const base(core_filename_extract_base(path));
    if (core_filename_ends_with(path, ".chd"))
    {
        chd_file chd;
        std::error_condition const err = chd.open(path);
        // Counted before the error check, so a CHD that fails to open still adds to the total,
        // unlike a plain file, which counts only once hashed.
        ++m_total;
        if (err)
        {
            osd_printf_info("%-20s NOT A CHD\n", base);
            ++m_nonroms;
        }
        else if (!chd.compressed())
        {
            // A writeable CHD adds to the total only: it gets no entry to match and is not counted
            // as a non-ROM.
            osd_printf_info("%-20s is a writeable CHD\n", base);
        }
        else
        {
            util::hash_collection hashes;
            util::sha1_t const sha1 = chd.sha1();
            // A null SHA-1 is not added, but the entry is still pushed, so the file gets its line
            // in the results.
            if (!(sha1 == util::sha1_t::null))
                hashes.add_sha1(sha1);
            info.push_back({path, chd.logical_size(), hashes, file_flavour::CHD, {}});
        }
        return;
    }

    if (core_filename_ends_with(path, ".jed"))
    {
        try
        {
            util::core_file::ptr file;
            util::hash_collection hashes;
            std::uint64_t size;
            // An error condition is true on failure, hence the negation. The size is read only
            // when the whole test holds.
            if (!util::core_file::open(path, OPEN_FLAG_READ, file) && file && jed_hashes(*file, hashes, size))
            {
                info.push_back({path, size, hashes, file_flavour::JED, {}});
                ++m_total;
                return;
            }
        }
        catch (std::exception const &)
        {
            // hashed as stored
        }
    }

    // Opened afresh, so a failed JEDEC attempt leaves no read position behind. Each failure from
    // here on returns before the push, and the file then shows up in neither the results nor the
    // total.
    util::core_file::ptr file;
    std::error_condition err = util::core_file::open(path, OPEN_FLAG_READ, file);
    if (err || !file)
    {
        osd_printf_error("%s: error opening file (%s)\n", path,
                         err ? err.message() : std::string("could not allocate pointer"));
        return;
    }
    std::uint64_t length = 0;
    if ((err = file->length(length)))
    {
        osd_printf_error("%s: error getting file length (%s)\n", path, err.message());
        return;
    }
    util::hash_collection hashes;
    std::uint64_t actual = 0;
    if ((err = hashes.compute(*file, 0, length, actual, util::hash_collection::HASH_TYPES_CRC_SHA1)))
    {
        osd_printf_error("%s: error reading file (%s)\n", path, err.message());
        return;
    }
    info.push_back({path, length, hashes, file_flavour::RAW, {}});
    ++m_total;
}

void media_identifier::match_hashes(std::vector<file_info> &info)
{
    // With nothing to compare, the walk over every system and device type is skipped.
    if (info.empty())
        return;

    // Shared by both passes below, so a software list met under a system is not searched again
    // under a device type.
    std::unordered_set<std::string> listnames;
    // The enumerator is a member and the last identification ran it to its end; without the reset
    // a second call would find no systems.
    m_drivlist.reset();
    while (m_drivlist.next())
        match_device_roms(info, m_drivlist.config()->root_device(), listnames);

    device_type_config types(m_options);
    // The pass above hands over only root devices; this one hands over a device of each registered
    // type, which lets ROMs belonging to a device type be matched in their own right.
    for (device_type type : registered_device_types)
        types.visit(type, [&](device_t &device) { match_device_roms(info, device, listnames); });
}

void media_identifier::match_device_roms(std::vector<file_info> &info, device_t &device,
                                         std::unordered_set<std::string> &listnames)
{
    for (rom_entry const *region = rom_first_region(device); region; region = rom_next_region(region))
    {
        for (rom_entry const *rom = rom_first_file(region); rom; rom = rom_next_file(rom))
        {
            // Parsed once per ROM, outside the loop over the files.
            util::hash_collection const romhashes = hashes_of(rom->hashdata());
            // A ROM flagged as not dumped has no known content to compare with.
            if (romhashes.flag(util::hash_collection::FLAG_NO_DUMP))
                continue;
            for (file_info &file : info)
                file.match(device, rom->name(), romhashes);
        }
    }

    for (software_list_device &swlist : device_type_enumerator<software_list_device>(device))
    {
        // Insertion fails for a name already in the set, so a list shared by ten systems is
        // searched once and its items are not reported ten times.
        if (!listnames.insert(swlist.list_name()).second)
            continue;
        for (software_info const &swinfo : swlist.get_info())
        {
            for (software_part const &part : swinfo.parts())
            {
                // The data pointer of an empty vector must not be read, and the region walk starts
                // by reading it.
                if (part.rom_data().empty())
                    continue;
                for (rom_entry const *region = rom_first_region(part.rom_data().data()); region;
                     region = rom_next_region(region))
                {
                    for (rom_entry const *rom = rom_first_file(region); rom; rom = rom_next_file(rom))
                    {
                        util::hash_collection const romhashes = hashes_of(rom->hashdata());
                        if (romhashes.flag(util::hash_collection::FLAG_NO_DUMP))
                            continue;
                        for (file_info &file : info)
                            file.match(swlist.list_name(), swinfo, rom->name(), romhashes);
                    }
                }
            }
        }
    }
}

void media_identifier::print_results(std::vector<file_info> &info)
{
    for (file_info const &file : info)
    {
        // Only the base name is shown, so folder and archive names are left out of the results.
        osd_printf_info("%-20s ", core_filename_extract_base(file.path));
        if (file.match_list.empty())
        {
            osd_printf_info("NO MATCH\n");
            continue;
        }
        // Counts files, not hits: a file with three matches adds one.
        ++m_matches;
        bool first = true;
        for (match_data const &match : file.match_list)
        {
            // Later hits of the same file start with 21 blanks, the width of the padded name and
            // its space, to line up under the first.
            if (!first)
                osd_printf_info("%-20s ", "");
            first = false;
            osd_printf_info("= %s%-20s  %-10s  %s%s\n", match.bad_dump ? "(BAD) " : "", match.rom_name,
                            match.system_name, match.description, match.from_device ? " (device)" : "");
        }
    }
}
