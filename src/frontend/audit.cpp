/*
 * Compares the ROMs, disks and samples found on the search paths with what the definitions expect
 * and condenses the outcome into a summary. Each audit entry point empties the shared record list,
 * adds a record per file and counts required and found files; if the counts say the set is absent,
 * the list is emptied again and the set reported missing. Otherwise summarize picks the worst
 * outcome among the records. ROMs and disks are opened by the audit_one functions and judged by
 * compute_status. ROM hashing uses m_validation, so it has to be stored before the first ROM is
 * audited.
 */
#include "audit.h"

#include "emu/drivenum.h"
#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/filecase.h"
#include "emu/gamedrv.h"
#include "emu/mconfig.h"
#include "emu/romload.h"
#include "emu/softlist.h"
#include "emu/softlist_dev.h"
#include "devices/sound/samples/samples.h"

#include "lib/util/chd.h"
#include "lib/util/strformat.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{

using record = media_auditor::audit_record;
using rs = record::record_status;
using rd = record::record_detail;

util::hash_collection parse_hashes(std::string const &text)
{
    util::hash_collection hashes;
    hashes.from_internal_string(text);
    return hashes;
}

// Such a file has no reference hashes: it is matched by name and length instead, and its absence
// does not count against a set.
bool no_dump(util::hash_collection const &hashes)
{
    return hashes.flag(util::hash_collection::FLAG_NO_DUMP);
}

// One ROM of a parent system, for telling shared and misplaced files apart.
struct parent_rom
{
    // Also marks the runs in the list: entries are appended parent by parent, so a change of type
    // is where the next parent begins.
    emu::detail::device_type_impl_base const *type;
    std::string name;
    util::hash_collection hashes;
    std::uint64_t length;
};

// Each file entry of each region, in definition order.
template <typename Visit> void for_each_file(rom_entry const *first_region, Visit &&visit)
{
    for (rom_entry const *region = first_region; region; region = rom_next_region(region))
        for (rom_entry const *rom = rom_first_file(region); rom; rom = rom_next_file(rom))
            visit(region, rom);
}

} // namespace

// Takes only the expectations from the definition; the actual length and hashes are added once a
// file has been opened.
media_auditor::audit_record::audit_record(rom_entry const &media, media_type type)
    : m_type(type), m_name(media.name()), m_explength(rom_file_size(&media)),
      m_exphashes(parse_hashes(media.hashdata()))
{
}

// Used for samples, which have just a name to look for.
media_auditor::audit_record::audit_record(std::string const &name, media_type type) : m_type(type), m_name(name) {}

media_auditor::media_auditor(driver_enumerator const &enumerator) : m_enumerator(enumerator), m_validation("RS") {}

// Audits the selected system with all its devices. Finding a file that a parent or a device also
// uses does not prove that the system's own set is present, so such files are counted apart and
// the final decision rests on comparing the counts.
media_auditor::summary media_auditor::audit_media(char const *validation)
{
    m_record_list.clear();
    m_validation = validation;
    folder_case_scope const listings;

    game_driver const &system = m_enumerator.driver();

    // The parents' ROMs, closest parent first.
    // A chain longer than the table has a loop in it.
    std::vector<parent_rom> parentroms;
    std::size_t steps = 0;
    for (int drvindex = driver_list::find(system.parent); drvindex >= 0 && steps < driver_list::total();
         drvindex = driver_list::find(driver_list::driver(drvindex).parent), ++steps)
    {
        game_driver const &parent = driver_list::driver(drvindex);
        std::vector<rom_entry> const entries = rom_build_entries(parent.rom);
        for_each_file(
            rom_first_region(entries.data()),
            [&](rom_entry const *, rom_entry const *rom) {
                parentroms.push_back({&parent.type, rom->name(), parse_hashes(rom->hashdata()), rom_file_size(rom)});
            });
    }

    // A first parent whose dumped ROMs all appear further up adds nothing: drop it.
    while (!parentroms.empty())
    {
        auto const type = parentroms.front().type;
        auto const end =
            std::find_if(parentroms.begin(), parentroms.end(), [type](parent_rom const &r) { return r.type != type; });
        // Files without a dump never keep a parent in the list. For the last remaining parent
        // nothing lies beyond end, so a single dumped ROM is enough to keep it. Example: if the
        // closest parent has X and Y and the next one X, Y and Z, the closest is dropped.
        bool const redundant = std::all_of(
            parentroms.begin(), end,
            [&](parent_rom const &r)
            {
                return no_dump(r.hashes) ||
                       std::any_of(end, parentroms.end(),
                                   [&](parent_rom const &o) { return o.length == r.length && o.hashes == r.hashes; });
            });
        if (!redundant)
            break;
        // The following parent is now first and is tested in turn. Whichever stands first when the
        // loop ends is the "closest parent" for the rest of the audit.
        parentroms.erase(parentroms.begin(), end);
    }

    // The two required counts cover dumped, non-optional files; the found counts also take in
    // optional and undumped ones. The shared counts are the part that a device or parent has too,
    // and parent_found counts content traced to the closest parent.
    unsigned required = 0, shared_required = 0, found = 0, shared_found = 0, parent_found = 0;

    // Held until the end of the audit, since the devices walked below belong to this
    // configuration.
    std::shared_ptr<machine_config> const config = m_enumerator.config();
    for (device_t &device : device_enumerator(config->root_device()))
    {
        searchpath_vector searchpath;
        // The search path is fetched at the first ROM that needs it and then reused for the
        // device; a device with disks only never asks for it.
        bool have_searchpath = false;
        for_each_file(rom_first_region(device),
                      [&](rom_entry const *region, rom_entry const *rom)
                      {
                          util::hash_collection const hashes = parse_hashes(rom->hashdata());
                          bool const dumped = !no_dump(hashes);
                          std::uint64_t const length = rom_file_size(rom);

                          emu::detail::device_type_impl_base const *shared_device = nullptr;
                          if (device.owner())
                          {
                              // Only the root device has no owner. The files of any other device
                              // belong to that device and not to the system, so they are shared by
                              // definition.
                              shared_device = &device.type();
                          }
                          else if (!parentroms.empty())
                          {
                              if (dumped)
                              {
                                  // Walks from the farthest parent towards the closest and stops
                                  // at the first match, so a ROM that both parent and grandparent
                                  // hold is credited to the grandparent. The names may differ;
                                  // length and hashes decide.
                                  for (auto it = parentroms.rbegin(); it != parentroms.rend() && !shared_device; ++it)
                                      if (it->length == length && it->hashes == hashes)
                                          shared_device = it->type;
                              }
                              else
                              {
                                  // Without hashes only name and length can match. A parent entry
                                  // that is undumped as well settles it at once; failing that, the
                                  // first match from the far end is kept.
                                  emu::detail::device_type_impl_base const *first = nullptr;
                                  for (auto it = parentroms.rbegin(); it != parentroms.rend(); ++it)
                                  {
                                      if (it->length != length || it->name != rom->name())
                                          continue;
                                      if (no_dump(it->hashes))
                                      {
                                          first = it->type;
                                          break;
                                      }
                                      if (!first)
                                          first = it->type;
                                  }
                                  shared_device = first;
                              }
                          }

                          if (dumped && !ROM_ISOPTIONAL(rom))
                          {
                              // Undumped and optional files stay out, so their absence alone
                              // cannot make the set missing.
                              ++required;
                              if (shared_device)
                                  ++shared_required;
                          }

                          audit_record *rec;
                          if (ROMREGION_ISDISKDATA(region))
                          {
                              rec = &audit_one_disk(rom, device);
                          }
                          else
                          {
                              if (!have_searchpath)
                              {
                                  searchpath = device.searchpath();
                                  have_searchpath = true;
                              }
                              rec = &audit_one_rom(searchpath, rom);
                          }

                          if (rec->status() == rs::RS_GOOD || rec->status() == rs::RS_FOUND_BAD)
                          {
                              // What the found content really is.
                              emu::detail::device_type_impl_base const *match = nullptr;
                              // A hash match is final and sets decided. A match by name and length
                              // with an undumped entry is only noted, and used if no hash match
                              // turns up. closest tells whether the content is credited to the
                              // closest parent.
                              bool closest = false, decided = false;
                              rom_entry const *noted_own = nullptr;
                              if (device.owner())
                              {
                                  // The file may hold another ROM of the same device, so its
                                  // content is compared with all of them. The visit cannot be cut
                                  // short, hence the test of decided at its start.
                                  for_each_file(rom_first_region(device),
                                                [&](rom_entry const *, rom_entry const *own)
                                                {
                                                    if (decided || rom_file_size(own) != rec->actual_length())
                                                        return;
                                                    util::hash_collection const ownhashes =
                                                        parse_hashes(own->hashdata());
                                                    if (ownhashes == rec->actual_hashes())
                                                    {
                                                        match = &device.type();
                                                        // Without parents the device's own files take the
                                                        // place of the closest parent's. This lets a system
                                                        // whose required files all come from devices pass
                                                        // the final test once one of them is found.
                                                        closest = parentroms.empty();
                                                        decided = true;
                                                    }
                                                    else if (no_dump(ownhashes) && own->name() == rec->name())
                                                    {
                                                        noted_own = own;
                                                    }
                                                });
                              }
                              parent_rom const *noted_parent = nullptr;
                              // Skipped when the device's own files already gave a hash match.
                              // Again the farthest parent is tried first, so content held by
                              // several parents counts as the closest one's only if no farther
                              // parent has it.
                              for (auto it = parentroms.rbegin(); !decided && it != parentroms.rend(); ++it)
                              {
                                  if (it->length != rec->actual_length())
                                      continue;
                                  if (it->hashes == rec->actual_hashes())
                                  {
                                      match = it->type;
                                      closest = it->type == parentroms.front().type;
                                      decided = true;
                                  }
                                  else if (no_dump(it->hashes) && it->name == rec->name())
                                  {
                                      // Overwritten by later matches, so the entry nearest to the
                                      // system remains, unlike the hash match above, where the
                                      // farthest one wins.
                                      noted_parent = &*it;
                                  }
                              }
                              if (!decided)
                              {
                                  // No hashes agreed: an undumped entry of a parent is preferred
                                  // to one of the device itself.
                                  if (noted_parent)
                                  {
                                      match = noted_parent->type;
                                      closest = noted_parent->type == parentroms.front().type;
                                  }
                                  else if (noted_own)
                                  {
                                      match = &device.type();
                                      closest = parentroms.empty();
                                  }
                              }

                              if (rec->status() == rs::RS_GOOD || !match)
                              {
                                  // Bad content counts only if it belongs to nothing known. When a
                                  // clone's file turns out to hold the parent's ROM, the status is
                                  // bad and match is set, so it is no sign of the clone's set.
                                  // Good files count whatever match says.
                                  ++found;
                                  if (shared_device)
                                      ++shared_found;
                                  if (closest)
                                      ++parent_found;
                              }
                          }
                          // Lets summarize name the device or parent a missing file is shared
                          // with.
                          rec->set_shared_device(shared_device);
                      });
    }

    // Nothing but shared files found: the set is not here, unless every required file is shared
    // and one came from the closest parent.
    if (required != 0 && found == shared_found && (parent_found == 0 || required != shared_required))
    {
        // Example: of 4 required files 2 are shared, and only those 2 are found. Both found counts
        // are 2, but 4 differs from 2, so the set is missing. Had all 4 been shared and one been
        // credited to the closest parent, the records would have stayed. Finding nothing at all
        // also ends here, as 0 equals 0.
        m_record_list.clear();
        return SUMMARY_SET_MISSING;
    }
    return summarize(system.name);
}

// Audits the files of one region list and adds to the caller's counts, which lets software with
// several parts sum them up. The disk callback chooses how images are opened. Sharing plays no
// role here, so a file with wrong content still counts as found.
template <typename Disk>
void media_auditor::audit_regions(rom_entry const *first_region, searchpath_vector const &searchpath, Disk &&disk,
                                  unsigned &required, unsigned &found)
{
    for_each_file(first_region,
                  [&](rom_entry const *region, rom_entry const *rom)
                  {
                      if (!no_dump(parse_hashes(rom->hashdata())) && !ROM_ISOPTIONAL(rom))
                          ++required;
                      // Both branches have to yield a reference; a callback returning by value
                      // would make this a copy of the record.
                      audit_record const &rec =
                          ROMREGION_ISDISKDATA(region) ? disk(rom) : audit_one_rom(searchpath, rom);
                      if (rec.status() == rs::RS_GOOD || rec.status() == rs::RS_FOUND_BAD)
                          ++found;
                  });
}

media_auditor::summary media_auditor::audit_device(device_t &device, char const *validation)
{
    m_record_list.clear();
    m_validation = validation;
    folder_case_scope const listings;

    unsigned required = 0, found = 0;
    searchpath_vector const searchpath = device.searchpath();
    // The lambda spells out its return type because deduction would drop the reference.
    audit_regions(
        rom_first_region(device), searchpath,
        [&](rom_entry const *rom) -> audit_record & { return audit_one_disk(rom, device); }, required, found);

    // One found file, even a bad one, keeps the records. With nothing but optional or undumped
    // files, required is 0 and the result comes from summarize even if none was found.
    if (found == 0 && required != 0)
    {
        m_record_list.clear();
        return SUMMARY_SET_MISSING;
    }
    return summarize(device.shortname());
}

media_auditor::summary media_auditor::audit_software(software_list_device &swlist, software_info const &swinfo,
                                                     char const *validation)
{
    m_record_list.clear();
    m_validation = validation;
    folder_case_scope const listings;

    // Counted over all parts together: the software is missing only if no part yields a file. They
    // also share one search path, fetched at the first part with ROM data.
    unsigned required = 0, found = 0;
    searchpath_vector searchpath;
    bool have_searchpath = false;
    for (software_part const &part : swinfo.parts())
    {
        // If no part has ROM data, no record is made and summarize reports that there is nothing
        // to check.
        if (part.rom_data().empty())
            continue;
        if (!have_searchpath)
        {
            searchpath = rom_load_manager::get_software_searchpath(swlist, swinfo);
            have_searchpath = true;
        }
        audit_regions(
            rom_first_region(part.rom_data().data()), searchpath,
            [&](rom_entry const *rom) -> audit_record & { return audit_one_disk(rom, swlist, swinfo); }, required,
            found);
    }

    if (found == 0 && required != 0)
    {
        m_record_list.clear();
        return SUMMARY_SET_MISSING;
    }
    return summarize(swlist.list_name().c_str());
}

// Samples have no expected length or hashes, so being able to open the file is all that is asked.
media_auditor::summary media_auditor::audit_samples()
{
    m_record_list.clear();
    folder_case_scope const listings;

    unsigned required = 0, found = 0;
    game_driver const &system = m_enumerator.driver();
    std::shared_ptr<machine_config> const config = m_enumerator.config();
    char const *const samplepath = m_enumerator.options().value(emu_options::OPTION_SAMPLEPATH);

    for (samples_device &device : device_type_enumerator<samples_device>(config->root_device()))
    {
        char const *const *names = device.sample_names();
        if (!names)
            continue;
        std::string searchlist = system.name;
        // A first name with a leading '*' is no sample but a further folder to search after the
        // system's own: system "abc" with "*def" gives the list "abc;def". Stepping past it keeps
        // it from being counted as required.
        if (*names && (*names)[0] == '*')
        {
            searchlist.append(";").append(*names + 1);
            ++names;
        }
        for (; *names; ++names)
        {
            ++required;
            audit_record &rec = m_record_list.emplace_back(*names, SAMPLE);
            // The option may be null, and a string_view must not be built from a null pointer.
            emu_file file(std::string_view(samplepath ? samplepath : ""), OPEN_FLAG_READ | OPEN_FLAG_NO_PRELOAD);
            bool hit = false;
            path_iterator entries(searchlist);
            for (std::string entry; !hit && entries.next(entry);)
            {
                std::string path = entry;
                if (!path.empty() && path.back() != '/')
                    path += '/';
                path += *names;
                // open returns an error that is false on success, so the WAV name is tried only
                // after the FLAC one failed: "abc/boom.flac", then "abc/boom.wav".
                hit = !file.open(path + ".flac") || !file.open(path + ".wav");
                // Closed after each folder, so that the same object can open the next candidate.
                file.close();
            }
            if (hit)
            {
                rec.set_status(rs::RS_GOOD, rd::RD_GOOD);
                ++found;
            }
            else
            {
                rec.set_status(rs::RS_MISSING, rd::RD_MISSING);
            }
        }
    }

    if (found == 0 && required != 0)
    {
        m_record_list.clear();
        return SUMMARY_SET_MISSING;
    }
    return summarize(system.name);
}

// Reduces the records to one result and, if output is given, writes a line or more about each that
// is not entirely good. The audit functions pass only a name and use the result. A null name
// leaves out the prefix.
media_auditor::summary media_auditor::summarize(char const *name, std::ostream *output) const
{
    // Told apart from a good result: with no records nothing was verified.
    if (m_record_list.empty())
        return SUMMARY_NOTHING_TO_CHECK;

    summary overall = SUMMARY_GOOD;
    for (audit_record const &rec : m_record_list)
    {
        if (rec.substatus() == rd::RD_GOOD)
            continue;
        if (output)
        {
            if (name)
                util::stream_format(*output, "%-12s: %s", name, rec.name());
            else
                util::stream_format(*output, "%s", rec.name());
            if (rec.expected_length() != 0)
                util::stream_format(*output, " (%d bytes)", rec.expected_length());
            *output << " - ";
        }

        // The worst is assumed, so a wrong hash, a wrong length, a missing file or an unexpected
        // detail is bad without further ado. The cases that no better file could mend, or that are
        // optional, lower it to SUMMARY_BEST_DUMP.
        summary value = SUMMARY_BAD;
        switch (rec.substatus())
        {
        case rd::RD_GOOD_BAD_DUMP:
            if (output)
                *output << "NEEDS REDUMP\n";
            value = SUMMARY_BEST_DUMP;
            break;
        case rd::RD_FOUND_NO_DUMP:
            if (output)
                *output << "NO GOOD DUMP KNOWN\n";
            value = SUMMARY_BEST_DUMP;
            break;
        case rd::RD_WRONG_HASH:
            if (output)
                util::stream_format(*output, "INCORRECT CHECKSUM:\nEXPECTED: %s\n   FOUND: %s\n",
                                    rec.expected_hashes().macro_string(), rec.actual_hashes().macro_string());
            break;
        case rd::RD_WRONG_LENGTH:
            if (output)
                util::stream_format(*output, "INCORRECT LENGTH: %d bytes\n", rec.actual_length());
            break;
        case rd::RD_MISSING:
            if (output)
            {
                if (rec.shared_device())
                    util::stream_format(*output, "NOT FOUND (%s)\n", rec.shared_device()->shortname());
                else
                    *output << "NOT FOUND\n";
            }
            break;
        case rd::RD_MISSING_NO_DUMP:
            if (output)
                *output << "NOT FOUND - NO GOOD DUMP KNOWN\n";
            value = SUMMARY_BEST_DUMP;
            break;
        case rd::RD_MISSING_OPTIONAL:
            if (output)
                *output << "NOT FOUND BUT OPTIONAL\n";
            value = SUMMARY_BEST_DUMP;
            break;
        default:
            break;
        }
        // Relies on the enumerators rising from good over best dump to bad: one file needing a
        // redump and one not found give SUMMARY_BAD.
        overall = std::max(overall, value);
    }
    return overall;
}

// Adds the record first, so a ROM that cannot be opened is listed as well. The length is recorded
// even when hashing fails, so a wrong length is still reported as such.
media_auditor::audit_record &media_auditor::audit_one_rom(searchpath_vector const &searchpath, rom_entry const *rom)
{
    audit_record &rec = m_record_list.emplace_back(*rom, ROM);

    std::uint32_t crc = 0;
    bool const has_crc = rec.expected_hashes().crc(crc);

    char const *const rompath = m_enumerator.options().value(emu_options::OPTION_ROMPATH);
    emu_file file(std::string_view(rompath ? rompath : ""), searchpath, OPEN_FLAG_READ | OPEN_FLAG_NO_PRELOAD);
    file.set_mediapath_depth(1);
    std::error_condition const filerr = has_crc ? file.open(rec.name(), crc) : file.open(rec.name());
    if (!filerr)
    {
        // The bytes themselves are hashed: a member the reader refuses keeps no hashes at all.
        util::hash_collection actual;
        std::uint64_t const length = file.size();
        if (!file.compressed_file_ready())
        {
            util::hash_collection computed;
            std::uint64_t read = 0;
            util::core_file &core = file;
            // The hashes are kept only if compute reports no error and has read the whole length;
            // a short read would give hashes of a part of the file.
            if (!computed.compute(core, 0, length, read, m_validation.c_str()) && read == length)
                actual = computed;
        }
        rec.set_actual(actual, length);
    }
    // An empty file is treated as not found.
    compute_status(rec, rom, !filerr && rec.actual_length() != 0);
    return rec;
}

// This overload and the next differ only in how the image is located: through a device here,
// through a software list item there.
media_auditor::audit_record &media_auditor::audit_one_disk(rom_entry const *rom, device_t const &device)
{
    return audit_disk_with(rom, [&](chd_file &source)
                           { return rom_load_manager::open_disk_image(m_enumerator.options(), device, rom, source); });
}

media_auditor::audit_record &media_auditor::audit_one_disk(rom_entry const *rom, software_list_device &swlist,
                                                           software_info const &swinfo)
{
    return audit_disk_with(
        rom, [&](chd_file &source)
        { return rom_load_manager::open_disk_image(m_enumerator.options(), swlist, swinfo, rom, source); });
}

// A disk is known by the SHA-1 in its header alone; an all-zero one is none.
template <typename Open> media_auditor::audit_record &media_auditor::audit_disk_with(rom_entry const *rom, Open &&open)
{
    audit_record &rec = m_record_list.emplace_back(*rom, DISK);
    chd_file source;
    // open returns an error, so a false value means the image is open.
    bool const opened = !open(source);
    if (opened)
    {
        util::hash_collection hashes;
        util::sha1_t const sha1 = source.sha1();
        if (!(sha1 == util::sha1_t::null))
            hashes.add_sha1(sha1);
        rec.set_actual(hashes);
    }
    compute_status(rec, rom, opened);
    return rec;
}

// The order of the tests matters. Length comes first because it can be checked even without a
// dump: a file of 2048 bytes where 4096 are expected is bad, and its hashes are not looked at. An
// undumped file is settled before the hash comparison, as it has nothing to compare with. Content
// equal to a known bad dump has good status and counts as found, but its detail keeps the summary
// from being entirely good.
void media_auditor::compute_status(audit_record &rec, rom_entry const *rom, bool found)
{
    util::hash_collection const &expected = rec.expected_hashes();
    if (!found)
    {
        // Tested before the optional flag, so a file that is both is reported as having no good
        // dump.
        if (no_dump(expected))
            rec.set_status(rs::RS_MISSING, rd::RD_MISSING_NO_DUMP);
        else if (ROM_ISOPTIONAL(rom))
            rec.set_status(rs::RS_MISSING, rd::RD_MISSING_OPTIONAL);
        else
            rec.set_status(rs::RS_MISSING, rd::RD_MISSING);
    }
    else if (rec.expected_length() != rec.actual_length())
        rec.set_status(rs::RS_FOUND_BAD, rd::RD_WRONG_LENGTH);
    else if (no_dump(expected))
        rec.set_status(rs::RS_GOOD, rd::RD_FOUND_NO_DUMP);
    else if (expected == rec.actual_hashes())
        rec.set_status(rs::RS_GOOD,
                       expected.flag(util::hash_collection::FLAG_BAD_DUMP) ? rd::RD_GOOD_BAD_DUMP : rd::RD_GOOD);
    else
        rec.set_status(rs::RS_FOUND_BAD, rd::RD_WRONG_HASH);
}
