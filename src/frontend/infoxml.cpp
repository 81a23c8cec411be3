/*
 * Writes an XML listing of systems and device types. The pattern overload turns its patterns into
 * a filter, and the main output call passes the accepted systems in batches to worker tasks, each
 * of which builds configurations and returns finished text plus the device types it met. The
 * calling thread writes the batches in enumeration order and then builds the device types one at a
 * time. The elements of an entry come from a configured device tree and a collected port list,
 * written in the order the DTD's content model demands.
 */
#include "infoxml.h"

#include "devicetypes.h"

#include "stdoutcheck.h"

#include "emu/config.h"
#include "emu/diexec.h"
#include "emu/diimage.h"
#include "emu/dislot.h"
#include "emu/disound.h"
#include "emu/drivenum.h"
#include "emu/emucore.h"
#include "emu/emuinfo.h"
#include "emu/gamedrv.h"
#include "lib/util/hash.h"
#include "emu/ioport.h"
#include "emu/mconfig.h"
#include "devices/machine/ram/ram.h"
#include "emu/romentry.h"
#include "devices/sound/samples/samples.h"
#include "emu/screen.h"
#include "emu/softlist_dev.h"
#include "emu/speaker.h"

#include "lib/osdcore/osdsync.h"

#include "lib/util/corestr.h"
#include "lib/util/strformat.h"
#include "lib/util/xmlfile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <future>
#include <iostream>
#include <limits>
#include <optional>
#include <locale>
#include <map>
#include <sstream>

namespace
{

constexpr char const *XML_ROOT = "zelk";
constexpr char const *XML_TOP = "machine";

// One feature bit with its text in the type attribute. A new row needs its text in the DTD's list
// of feature types too, and its place in the bit order, which feature_name searches by halving.
struct feature_row
{
    device_feature::type bit;
    char const *name;
};

// Sorted by bit, for a lower-bound search.
constexpr feature_row f_feature_names[] = {{device_feature::PROTECTION, "protection"},
                                           {device_feature::TIMING, "timing"},
                                           {device_feature::GRAPHICS, "graphics"},
                                           {device_feature::PALETTE, "palette"},
                                           {device_feature::SOUND, "sound"},
                                           {device_feature::CAPTURE, "capture"},
                                           {device_feature::CAMERA, "camera"},
                                           {device_feature::MICROPHONE, "microphone"},
                                           {device_feature::CONTROLS, "controls"},
                                           {device_feature::KEYBOARD, "keyboard"},
                                           {device_feature::MOUSE, "mouse"},
                                           {device_feature::MEDIA, "media"},
                                           {device_feature::DISK, "disk"},
                                           {device_feature::PRINTER, "printer"},
                                           {device_feature::TAPE, "tape"},
                                           {device_feature::PUNCH, "punch"},
                                           {device_feature::DRUM, "drum"},
                                           {device_feature::ROM, "rom"},
                                           {device_feature::COMMS, "comms"},
                                           {device_feature::LAN, "lan"},
                                           {device_feature::WAN, "wan"}};

// Joined by "\n" with no newline after the last line; __XML_ROOT__ and __XML_TOP__ are replaced
// when the header is written.
constexpr char const f_dtd_string[] =
    "<!DOCTYPE __XML_ROOT__ [\n"
    "<!ELEMENT __XML_ROOT__ (__XML_TOP__+)>\n"
    "\t<!ATTLIST __XML_ROOT__ build CDATA #IMPLIED>\n"
    "\t<!ATTLIST __XML_ROOT__ debug (yes|no) \"no\">\n"
    "\t<!ATTLIST __XML_ROOT__ zelkconfig CDATA #REQUIRED>\n"
    "\t<!ELEMENT __XML_TOP__ (description, year?, manufacturer?, biosset*, rom*, disk*, device_ref*, sample*, chip*, "
    "display*, sound?, input?, dipswitch*, configuration*, port*, adjuster*, driver?, feature*, device*, slot*, "
    "softwarelist*, ramoption*)>\n"
    "\t\t<!ATTLIST __XML_TOP__ name CDATA #REQUIRED>\n"
    "\t\t<!ATTLIST __XML_TOP__ sourcefile CDATA #IMPLIED>\n"
    "\t\t<!ATTLIST __XML_TOP__ isbios (yes|no) \"no\">\n"
    "\t\t<!ATTLIST __XML_TOP__ isdevice (yes|no) \"no\">\n"
    "\t\t<!ATTLIST __XML_TOP__ ismechanical (yes|no) \"no\">\n"
    "\t\t<!ATTLIST __XML_TOP__ runnable (yes|no) \"yes\">\n"
    "\t\t<!ATTLIST __XML_TOP__ cloneof CDATA #IMPLIED>\n"
    "\t\t<!ATTLIST __XML_TOP__ romof CDATA #IMPLIED>\n"
    "\t\t<!ATTLIST __XML_TOP__ sampleof CDATA #IMPLIED>\n"
    "\t\t<!ELEMENT description (#PCDATA)>\n"
    "\t\t<!ELEMENT year (#PCDATA)>\n"
    "\t\t<!ELEMENT manufacturer (#PCDATA)>\n"
    "\t\t<!ELEMENT biosset EMPTY>\n"
    "\t\t\t<!ATTLIST biosset name CDATA #REQUIRED>\n"
    "\t\t\t<!ATTLIST biosset description CDATA #REQUIRED>\n"
    "\t\t\t<!ATTLIST biosset default (yes|no) \"no\">\n"
    "\t\t<!ELEMENT rom EMPTY>\n"
    "\t\t\t<!ATTLIST rom name CDATA #REQUIRED>\n"
    "\t\t\t<!ATTLIST rom bios CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST rom size CDATA #REQUIRED>\n"
    "\t\t\t<!ATTLIST rom crc CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST rom sha1 CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST rom merge CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST rom region CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST rom offset CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST rom status (baddump|nodump|good) \"good\">\n"
    "\t\t\t<!ATTLIST rom optional (yes|no) \"no\">\n"
    "\t\t<!ELEMENT disk EMPTY>\n"
    "\t\t\t<!ATTLIST disk name CDATA #REQUIRED>\n"
    "\t\t\t<!ATTLIST disk sha1 CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST disk merge CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST disk region CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST disk index CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST disk writable (yes|no) \"no\">\n"
    "\t\t\t<!ATTLIST disk status (baddump|nodump|good) \"good\">\n"
    "\t\t\t<!ATTLIST disk optional (yes|no) \"no\">\n"
    "\t\t<!ELEMENT device_ref EMPTY>\n"
    "\t\t\t<!ATTLIST device_ref name CDATA #REQUIRED>\n"
    "\t\t<!ELEMENT sample EMPTY>\n"
    "\t\t\t<!ATTLIST sample name CDATA #REQUIRED>\n"
    "\t\t<!ELEMENT chip EMPTY>\n"
    "\t\t\t<!ATTLIST chip name CDATA #REQUIRED>\n"
    "\t\t\t<!ATTLIST chip tag CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST chip type (cpu|audio) #REQUIRED>\n"
    "\t\t\t<!ATTLIST chip clock CDATA #IMPLIED>\n"
    "\t\t<!ELEMENT display EMPTY>\n"
    "\t\t\t<!ATTLIST display tag CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST display type (raster|vector|lcd|svg|unknown) #REQUIRED>\n"
    "\t\t\t<!ATTLIST display rotate (0|90|180|270) #IMPLIED>\n"
    "\t\t\t<!ATTLIST display flipx (yes|no) \"no\">\n"
    "\t\t\t<!ATTLIST display width CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST display height CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST display refresh CDATA #REQUIRED>\n"
    "\t\t\t<!ATTLIST display pixclock CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST display htotal CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST display hbend CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST display hbstart CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST display vtotal CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST display vbend CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST display vbstart CDATA #IMPLIED>\n"
    "\t\t<!ELEMENT sound EMPTY>\n"
    "\t\t\t<!ATTLIST sound channels CDATA #REQUIRED>\n"
    "\t\t<!ELEMENT condition EMPTY>\n"
    "\t\t\t<!ATTLIST condition tag CDATA #REQUIRED>\n"
    "\t\t\t<!ATTLIST condition mask CDATA #REQUIRED>\n"
    "\t\t\t<!ATTLIST condition relation (eq|ne|gt|le|lt|ge) #REQUIRED>\n"
    "\t\t\t<!ATTLIST condition value CDATA #REQUIRED>\n"
    "\t\t<!ELEMENT input (control*)>\n"
    "\t\t\t<!ATTLIST input service (yes|no) \"no\">\n"
    "\t\t\t<!ATTLIST input tilt (yes|no) \"no\">\n"
    "\t\t\t<!ATTLIST input players CDATA #REQUIRED>\n"
    "\t\t\t<!ATTLIST input coins CDATA #IMPLIED>\n"
    "\t\t\t<!ELEMENT control EMPTY>\n"
    "\t\t\t\t<!ATTLIST control type CDATA #REQUIRED>\n"
    "\t\t\t\t<!ATTLIST control player CDATA #IMPLIED>\n"
    "\t\t\t\t<!ATTLIST control buttons CDATA #IMPLIED>\n"
    "\t\t\t\t<!ATTLIST control reqbuttons CDATA #IMPLIED>\n"
    "\t\t\t\t<!ATTLIST control minimum CDATA #IMPLIED>\n"
    "\t\t\t\t<!ATTLIST control maximum CDATA #IMPLIED>\n"
    "\t\t\t\t<!ATTLIST control sensitivity CDATA #IMPLIED>\n"
    "\t\t\t\t<!ATTLIST control keydelta CDATA #IMPLIED>\n"
    "\t\t\t\t<!ATTLIST control reverse (yes|no) \"no\">\n"
    "\t\t\t\t<!ATTLIST control ways CDATA #IMPLIED>\n"
    "\t\t\t\t<!ATTLIST control ways2 CDATA #IMPLIED>\n"
    "\t\t\t\t<!ATTLIST control ways3 CDATA #IMPLIED>\n"
    "\t\t<!ELEMENT dipswitch (condition?, diplocation*, dipvalue*)>\n"
    "\t\t\t<!ATTLIST dipswitch name CDATA #REQUIRED>\n"
    "\t\t\t<!ATTLIST dipswitch tag CDATA #REQUIRED>\n"
    "\t\t\t<!ATTLIST dipswitch mask CDATA #REQUIRED>\n"
    "\t\t\t<!ELEMENT diplocation EMPTY>\n"
    "\t\t\t\t<!ATTLIST diplocation name CDATA #REQUIRED>\n"
    "\t\t\t\t<!ATTLIST diplocation number CDATA #REQUIRED>\n"
    "\t\t\t\t<!ATTLIST diplocation inverted (yes|no) \"no\">\n"
    "\t\t\t<!ELEMENT dipvalue (condition?)>\n"
    "\t\t\t\t<!ATTLIST dipvalue name CDATA #REQUIRED>\n"
    "\t\t\t\t<!ATTLIST dipvalue value CDATA #REQUIRED>\n"
    "\t\t\t\t<!ATTLIST dipvalue default (yes|no) \"no\">\n"
    "\t\t<!ELEMENT configuration (condition?, conflocation*, confsetting*)>\n"
    "\t\t\t<!ATTLIST configuration name CDATA #REQUIRED>\n"
    "\t\t\t<!ATTLIST configuration tag CDATA #REQUIRED>\n"
    "\t\t\t<!ATTLIST configuration mask CDATA #REQUIRED>\n"
    "\t\t\t<!ELEMENT conflocation EMPTY>\n"
    "\t\t\t\t<!ATTLIST conflocation name CDATA #REQUIRED>\n"
    "\t\t\t\t<!ATTLIST conflocation number CDATA #REQUIRED>\n"
    "\t\t\t\t<!ATTLIST conflocation inverted (yes|no) \"no\">\n"
    "\t\t\t<!ELEMENT confsetting (condition?)>\n"
    "\t\t\t\t<!ATTLIST confsetting name CDATA #REQUIRED>\n"
    "\t\t\t\t<!ATTLIST confsetting value CDATA #REQUIRED>\n"
    "\t\t\t\t<!ATTLIST confsetting default (yes|no) \"no\">\n"
    "\t\t<!ELEMENT port (analog*)>\n"
    "\t\t\t<!ATTLIST port tag CDATA #REQUIRED>\n"
    "\t\t\t<!ELEMENT analog EMPTY>\n"
    "\t\t\t\t<!ATTLIST analog mask CDATA #REQUIRED>\n"
    "\t\t<!ELEMENT adjuster (condition?)>\n"
    "\t\t\t<!ATTLIST adjuster name CDATA #REQUIRED>\n"
    "\t\t\t<!ATTLIST adjuster default CDATA #REQUIRED>\n"
    "\t\t<!ELEMENT driver EMPTY>\n"
    "\t\t\t<!ATTLIST driver status (good|imperfect|preliminary) #REQUIRED>\n"
    "\t\t\t<!ATTLIST driver emulation (good|imperfect|preliminary) #REQUIRED>\n"
    "\t\t\t<!ATTLIST driver cocktail (good|imperfect|preliminary) #IMPLIED>\n"
    "\t\t\t<!ATTLIST driver savestate (supported|unsupported) #REQUIRED>\n"
    "\t\t\t<!ATTLIST driver requiresartwork (yes|no) \"no\">\n"
    "\t\t\t<!ATTLIST driver unofficial (yes|no) \"no\">\n"
    "\t\t\t<!ATTLIST driver nosoundhardware (yes|no) \"no\">\n"
    "\t\t\t<!ATTLIST driver incomplete (yes|no) \"no\">\n"
    "\t\t<!ELEMENT feature EMPTY>\n"
    "\t\t\t<!ATTLIST feature type "
    "(protection|timing|graphics|palette|sound|capture|camera|microphone|controls|keyboard|mouse|media|disk|printer|"
    "tape|punch|drum|rom|comms|lan|wan) #REQUIRED>\n"
    "\t\t\t<!ATTLIST feature status (unemulated|imperfect) #IMPLIED>\n"
    "\t\t\t<!ATTLIST feature overall (unemulated|imperfect) #IMPLIED>\n"
    "\t\t<!ELEMENT device (instance?, extension*)>\n"
    "\t\t\t<!ATTLIST device type CDATA #REQUIRED>\n"
    "\t\t\t<!ATTLIST device tag CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST device fixed_image CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST device mandatory CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST device interface CDATA #IMPLIED>\n"
    "\t\t\t<!ELEMENT instance EMPTY>\n"
    "\t\t\t\t<!ATTLIST instance name CDATA #REQUIRED>\n"
    "\t\t\t\t<!ATTLIST instance briefname CDATA #REQUIRED>\n"
    "\t\t\t<!ELEMENT extension EMPTY>\n"
    "\t\t\t\t<!ATTLIST extension name CDATA #REQUIRED>\n"
    "\t\t<!ELEMENT slot (slotoption*)>\n"
    "\t\t\t<!ATTLIST slot name CDATA #REQUIRED>\n"
    "\t\t\t<!ELEMENT slotoption EMPTY>\n"
    "\t\t\t\t<!ATTLIST slotoption name CDATA #REQUIRED>\n"
    "\t\t\t\t<!ATTLIST slotoption devname CDATA #REQUIRED>\n"
    "\t\t\t\t<!ATTLIST slotoption default (yes|no) \"no\">\n"
    "\t\t<!ELEMENT softwarelist EMPTY>\n"
    "\t\t\t<!ATTLIST softwarelist tag CDATA #REQUIRED>\n"
    "\t\t\t<!ATTLIST softwarelist name CDATA #REQUIRED>\n"
    "\t\t\t<!ATTLIST softwarelist status (original|compatible) #REQUIRED>\n"
    "\t\t\t<!ATTLIST softwarelist filter CDATA #IMPLIED>\n"
    "\t\t<!ELEMENT ramoption (#PCDATA)>\n"
    "\t\t\t<!ATTLIST ramoption name CDATA #REQUIRED>\n"
    "\t\t\t<!ATTLIST ramoption default CDATA #IMPLIED>\n"
    "]>";

using util::xml::normalize_string;
using type_set = info_xml_creator::device_type_set;

// What one batch task hands back: its systems' elements and the device types they use.
struct prepared_info
{
    std::string text;
    type_set types;
};

// Tags below the entry's root: in a system ":maincpu" is "maincpu"; in a device entry the search
// text never occurs, so a subdevice keeps its leading colon after the entry's own tag.
std::string relative_tag(std::string const &tag, std::string const &roottag)
{
    // In a device entry roottag is ":_tmp", so for ":_tmp:cpu" the search text "::_tmp" is not
    // found and the five characters of the root tag are cut, leaving ":cpu". The min calls keep
    // substr from throwing when a tag is shorter than the cut.
    std::string const search = ":" + roottag;
    std::size_t const pos = tag.find(search);
    if (pos != std::string::npos)
        return tag.substr(std::min(tag.size(), pos + 1 + roottag.size()));
    return tag.substr(std::min(tag.size(), roottag.size()));
}

// What follows the first occurrence of one of the markers, when the path is longer than limit.
std::string shortened_source(char const *source, std::size_t limit, char const *slash, char const *backslash)
{
    std::string path = source ? source : "";
    // The limits fit the markers: "src/zelk/" has nine characters, so a path of up to eight cannot
    // hold it. A longer path such as "x/src/zelk/a/b.cpp" becomes "a/b.cpp", and one without a
    // marker stays whole.
    if (path.size() > limit)
    {
        for (char const *marker : {slash, backslash})
        {
            std::size_t const pos = path.find(marker);
            if (pos != std::string::npos)
                return path.substr(pos + std::strlen(marker));
        }
    }
    return path;
}

// Bit sets of device_feature values, or-ed together over a whole device tree. The same bit may
// stand in both; the writers test unemulated first.
struct feature_sets
{
    u32 unemulated = 0;
    u32 imperfect = 0;
};

util::hash_collection hashes_of(tiny_rom_entry const &entry)
{
    util::hash_collection hashes;
    hashes.from_internal_string(entry.hashdata_ ? entry.hashdata_ : "");
    return hashes;
}

// The name of a dumped file of the list whose hashes equal these, or null.
char const *get_merge_name(tiny_rom_entry const *roms, util::hash_collection const &hashes)
{
    if (!roms)
        return nullptr;
    for (tiny_rom_entry const *entry = roms; entry->kind() != ROMENTRYTYPE_END; ++entry)
    {
        // Region, BIOS, continue and reload rows are passed over, so a match is the name of a
        // file.
        if (entry->kind() != ROMENTRYTYPE_ROM)
            continue;
        util::hash_collection const found = hashes_of(*entry);
        // A row flagged as not dumped is never offered, even when its hash collection would
        // compare equal.
        if (!found.flag(util::hash_collection::FLAG_NO_DUMP) && found == hashes)
            return entry->name_;
    }
    return nullptr;
}

void output_bios(std::ostream &out, device_t const &root)
{
    tiny_rom_entry const *const roms = root.rom_region();
    if (!roms)
        return;
    // Two walks over the list: the default row may stand after the BIOS rows it refers to. With
    // several default rows the last one counts.
    char const *default_name = nullptr;
    for (tiny_rom_entry const *entry = roms; entry->kind() != ROMENTRYTYPE_END; ++entry)
        if (entry->kind() == ROMENTRYTYPE_DEFAULT_BIOS)
            default_name = entry->name_;
    for (tiny_rom_entry const *entry = roms; entry->kind() != ROMENTRYTYPE_END; ++entry)
    {
        if (entry->kind() != ROMENTRYTYPE_SYSTEM_BIOS)
            continue;
        util::stream_format(out, "\t\t<biosset name=\"%s\" description=\"%s\"", normalize_string(entry->name_),
                            normalize_string(entry->hashdata_));
        if (default_name && entry->name_ && !std::strcmp(default_name, entry->name_))
            out << " default=\"yes\"";
        out << "/>\n";
    }
}

// The largest load group: a file with the continue and ignore rows that follow it; each reload
// starts a group of its own.
u32 rom_size(tiny_rom_entry const *entry)
{
    // Traced: a file of 0x4000 with a continue row of 0x4000 makes a group of 0x8000. A reload row
    // of 0x2000 then stores 0x8000 as largest and starts again at 0x2000, and the result is
    // 0x8000.
    u32 largest = 0;
    u32 group = entry->get_length();
    // Any other kind of row ends the walk, the end mark included, so the loop stays inside the
    // list as long as the list is terminated.
    for (++entry;; ++entry)
    {
        u32 const kind = entry->kind();
        if (kind == ROMENTRYTYPE_CONTINUE || kind == ROMENTRYTYPE_IGNORE)
            group += entry->get_length();
        else if (kind == ROMENTRYTYPE_RELOAD)
        {
            largest = std::max(largest, group);
            group = entry->get_length();
        }
        else
            break;
    }
    return std::max(largest, group);
}

// BIOS-bound files first, then the other files, then the disks (never BIOS-bound ones).
void output_rom(std::ostream &out, machine_config &config, game_driver const *driver, device_t &root)
{
    tiny_rom_entry const *const roms = root.rom_region();
    if (!roms)
        return;
    enum class pass
    {
        BIOS,
        ROM,
        DISK
    };
    // The list is walked once per pass, which puts all rom elements ahead of the disk elements, as
    // the content model asks.
    for (pass const current : {pass::BIOS, pass::ROM, pass::DISK})
    {
        // Both start afresh in every pass. emplace keeps the first name recorded for a BIOS
        // number, so a later row with the same number changes nothing.
        std::map<u8, char const *> bios_names;
        tiny_rom_entry const *read_to = roms; // the system BIOS rows are recorded up to here
        auto const record_to = [&](tiny_rom_entry const *end)
        {
            for (; read_to != end && read_to->kind() != ROMENTRYTYPE_END; ++read_to)
                if (read_to->kind() == ROMENTRYTYPE_SYSTEM_BIOS)
                    bios_names.emplace(read_to->bios_number(), read_to->name_);
        };
        tiny_rom_entry const *region = nullptr;
        for (tiny_rom_entry const *entry = roms; entry->kind() != ROMENTRYTYPE_END; ++entry)
        {
            // Recorded before the kind test below, so that BIOS rows met on the way are noted
            // although they are not files.
            record_to(entry + 1);
            if (entry->kind() == ROMENTRYTYPE_REGION)
                region = entry;
            if (entry->kind() != ROMENTRYTYPE_ROM)
                continue;
            // Whether a file is a disk follows from the flags of the latest region row, so a file
            // ahead of every region counts as an ordinary one.
            bool const disk = region && (region->get_flags() & ROMREGION_DATATYPEMASK) == ROMREGION_DATATYPEDISK;
            u8 const bios = entry->bios_number();
            // Lets each file through in at most one pass. A file with BIOS number 2 outside a disk
            // region is taken in the BIOS pass, fails the ROM pass since its number is not 0, and
            // fails the DISK pass since it is no disk.
            if ((current == pass::DISK) != disk || (current == pass::BIOS) != (bios != 0))
                continue;

            char const *bios_name = nullptr;
            if (current == pass::BIOS)
            {
                // The BIOS row may also stand after the file. A null end pointer equals no row, so
                // this reads on to the end mark; a number without a row leaves the bios attribute
                // out.
                if (!bios_names.count(bios))
                    record_to(nullptr);
                auto const found = bios_names.find(bios);
                if (found != bios_names.end())
                    bios_name = found->second;
            }
            util::hash_collection const hashes = hashes_of(*entry);
            bool const nodump = hashes.flag(util::hash_collection::FLAG_NO_DUMP);
            char const *merge = nullptr;
            // No merge name is looked for when a file is flagged as not dumped, and the element
            // gets a nodump status in place of hashes.
            if (!nodump)
            {
                if (driver)
                {
                    // Climbs from the parent to its own parent and so on until a system's list
                    // holds a file with equal hashes. The nearest ancestor wins, and a parent
                    // field that names no system ends the climb with a negative index.
                    for (int parent = driver_list::find(driver->parent); !merge && parent >= 0;)
                    {
                        game_driver const &parentdrv = driver_list::driver(parent);
                        merge = get_merge_name(parentdrv.rom, hashes);
                        parent = driver_list::find(parentdrv.parent);
                    }
                }
                else if (auto const *parent_rom = root.type().parent_rom_device_type())
                {
                    // A device has no parent system, so the type that shares its files is built
                    // for a moment to read its list. It goes under the configuration's root,
                    // outside the subtree being described. merge is used after the device is
                    // removed and therefore relies on the name outliving it.
                    device_t &configroot = config.root_device();
                    auto const token = config.begin_configuration(configroot);
                    device_t &parent =
                        config.add_device(parent_rom->create(config, "_parent", &configroot, 0), &configroot);
                    // Declared after the token, so it is destroyed first and the removal still
                    // takes place inside the open configuration.
                    struct remover
                    {
                        machine_config &config;
                        ~remover() { config.device_remove("_parent"); }
                    } const remove{config};
                    merge = get_merge_name(parent.rom_region(), hashes);
                }
            }
            out << (current == pass::DISK ? "\t\t<disk" : "\t\t<rom");
            if (entry->name_ && *entry->name_)
                util::stream_format(out, " name=\"%s\"", normalize_string(entry->name_));
            if (merge)
                util::stream_format(out, " merge=\"%s\"", normalize_string(merge));
            if (bios_name)
                util::stream_format(out, " bios=\"%s\"", normalize_string(bios_name));
            // A disk row gets no size. For a file the size covers the largest load group, in
            // decimal, while offset and index below are hexadecimal without a prefix: 0x8000 is
            // written as 8000.
            if (current != pass::DISK)
                util::stream_format(out, " size=\"%u\"", rom_size(entry));
            if (nodump)
                out << " status=\"nodump\"";
            else
            {
                std::string const attributes = hashes.attribute_string();
                if (!attributes.empty())
                    out << ' ' << attributes;
            }
            // Escaped, unlike the other file texts' origin suggests: a region tag may hold markup.
            util::stream_format(out, " region=\"%s\"", normalize_string(region ? region->name_ : nullptr));
            if (current != pass::DISK)
                util::stream_format(out, " offset=\"%x\"", entry->get_offset());
            else
                util::stream_format(out, " index=\"%x\" writable=\"%s\"", entry->get_offset(),
                                    (entry->get_flags() & DISK_READONLYMASK) == DISK_READONLY ? "no" : "yes");
            if ((entry->get_flags() & ROM_OPTIONALMASK) == ROM_OPTIONAL)
                out << " optional=\"yes\"";
            out << "/>\n";
        }
    }
}

// Every device below the root, repeats kept.
void output_device_refs(std::ostream &out, device_t &root)
{
    for (device_t &device : device_enumerator(root))
        if (&device != &root)
            util::stream_format(out, "\t\t<device_ref name=\"%s\"/>\n", normalize_string(device.shortname()));
}

// The devices of the subtree whose type is exactly the samples device's, with their name lists.
template <typename Visit> void for_each_samples_device(device_t &root, Visit &&visit)
{
    // The exact type test is what makes the static_cast valid. Devices without a name list, or
    // with an empty one, are skipped, so a visitor may read names[0] unchecked. Its return value
    // says whether to go on to the next device.
    for (device_t &device : device_enumerator(root))
        if (device.type() == SAMPLES)
            if (char const *const *const names = static_cast<samples_device &>(device).sample_names();
                names && names[0])
                if (!visit(names))
                    return;
}

// The first shared sample set named by a leading "*" entry.
void output_sampleof(std::ostream &out, device_t &root)
{
    for_each_samples_device(root,
                            [&out](char const *const *names)
                            {
                                // A first name "*shared" gives the attribute value shared. Without
                                // the asterisk the search goes on to the next samples device.
                                if (names[0][0] != '*')
                                    return true;
                                util::stream_format(out, " sampleof=\"%s\"", normalize_string(names[0] + 1));
                                return false;
                            });
}

// Each samples device's names once, the shared-set entry skipped.
void output_sample(std::ostream &out, device_t &root)
{
    for_each_samples_device(root,
                            [&out](char const *const *names)
                            {
                                // Kept per device, so a name used by two samples devices is
                                // written once for each of them. The list ends at a null pointer.
                                std::vector<std::string_view> written;
                                for (char const *const *name = names + (names[0][0] == '*' ? 1 : 0); *name; ++name)
                                    if (std::find(written.begin(), written.end(), *name) == written.end())
                                    {
                                        written.emplace_back(*name);
                                        util::stream_format(out, "\t\t<sample name=\"%s\"/>\n",
                                                            normalize_string(*name));
                                    }
                                return true;
                            });
}

// Whether the device runs code of its own, or makes sound, as its interfaces say.
bool has_execute(device_t &device)
{
    return dynamic_cast<device_execute_interface *>(&device) != nullptr;
}
device_sound_interface *sound_of(device_t &device)
{
    return dynamic_cast<device_sound_interface *>(&device);
}

// The tree is walked twice, which lists all cpu chips ahead of the audio chips. A device with both
// interfaces can appear in both groups, and the entry's root appears in neither.
void output_chips(std::ostream &out, device_t &root, std::string const &roottag)
{
    std::string const rootfull = root.tag();
    auto const chip = [&](device_t &device, char const *kind)
    {
        util::stream_format(out, "\t\t<chip type=\"%s\" tag=\"%s\" name=\"%s\" clock=\"%d\"/>\n", kind,
                            normalize_string(relative_tag(device.tag(), roottag).c_str()),
                            normalize_string(device.name()), device.clock());
    };
    for (device_t &device : device_enumerator(root))
        if (rootfull != device.tag() && has_execute(device))
            chip(device, "cpu");
    for (device_t &device : device_enumerator(root))
    {
        device_sound_interface *const sound = sound_of(device);
        if (rootfull != device.tag() && sound && sound->issound())
            chip(device, "audio");
    }
}

void output_display(std::ostream &out, device_t &root, std::string const &roottag)
{
    static char const *const rotations[8] = {
        " rotate=\"0\"",   " rotate=\"0\" flipx=\"yes\"",  " rotate=\"180\" flipx=\"yes\"",
        " rotate=\"180\"", " rotate=\"90\" flipx=\"yes\"", " rotate=\"90\"",
        " rotate=\"270\"", " rotate=\"270\" flipx=\"yes\""};
    static char const *const types[] = {"unknown", "raster", "vector", "lcd", "svg"};
    std::string const rootfull = root.tag();
    for (device_t &device : device_enumerator(root))
    {
        if (device.type() != SCREEN || rootfull == device.tag())
            continue;
        auto &screen = static_cast<screen_device &>(device);
        util::stream_format(out, "\t\t<display tag=\"%s\"",
                            normalize_string(relative_tag(device.tag(), roottag).c_str()));
        u32 const type = screen.screen_type();
        // The screen type is an index into types; a value past the table is written as unknown,
        // which keeps the attribute within the DTD's list.
        util::stream_format(out, " type=\"%s\"", type < std::size(types) ? types[type] : "unknown");
        u32 const orientation = screen.orientation();
        // An orientation from 0 to 7 selects a ready attribute text; anything else is written as
        // unrotated. A vertical flip has no attribute of its own and comes out as 180 degrees with
        // flipx, which is the same picture.
        out << (orientation < 8 ? rotations[orientation] : rotations[0]);
        rectangle const &visarea = screen.visible_area();
        bool const vector = type == SCREEN_TYPE_VECTOR;
        // The bounds of the visible area are inclusive: 0 to 319 gives a width of 320. Vector
        // screens get no pixel size.
        if (!vector)
            util::stream_format(out, " width=\"%d\" height=\"%d\"", visarea.max_x + 1 - visarea.min_x,
                                visarea.max_y + 1 - visarea.min_y);
        // The period is in attoseconds, 1e18 to the second, so 20000000000000000 gives a refresh
        // of 50.
        attoseconds_t const period = screen.refresh_attoseconds();
        // A period of 0 has no rate: written as 0, and no pixel clock follows from it.
        double const refresh = period ? 1e18 / double(period) : 0.0;
        util::stream_format(out, " refresh=\"%f\"", refresh);
        if (!vector && !screen.vblank_time_given())
        {
            if (period)
            {
                // Total width times total height times rate: 512 by 262 at 60 gives 8048640. The
                // product of the two sizes is formed in 64 bits, as it could pass the 32-bit
                // range.
                double const pixclock = refresh * double(u64(u32(screen.width())) * u64(u32(screen.height())));
                // Converting a double outside the range of s32 is undefined in C++, so such a
                // value is left out instead of written.
                if (std::isfinite(pixclock) && pixclock < 2147483648.0 && pixclock > -2147483649.0)
                    util::stream_format(out, " pixclock=\"%d\"", s32(pixclock));
            }
            util::stream_format(
                out, " htotal=\"%d\" hbend=\"%d\" hbstart=\"%d\" vtotal=\"%d\" vbend=\"%d\" vbstart=\"%d\"",
                screen.width(), visarea.min_x, visarea.max_x + 1, screen.height(), visarea.min_y, visarea.max_y + 1);
        }
        out << " />\n";
    }
}

bool subtree_has_sound(device_t &root)
{
    for (device_t &device : device_enumerator(root))
        if (sound_of(device))
            return true;
    return false;
}

// Counts speakers only when something in the tree has a sound interface; otherwise the element
// says 0 channels. Systems get the element every time, while output_one_device leaves it out for a
// tree without sound.
void output_sound(std::ostream &out, device_t &root)
{
    int speakers = 0;
    if (subtree_has_sound(root))
        for (device_t &device : device_enumerator(root))
            if (device.type() == SPEAKER)
                ++speakers;
    util::stream_format(out, "\t\t<sound channels=\"%d\"/>\n", speakers);
}

// status speaks for the type itself and overall for the tree around it. overall is written only
// where it adds something: a type with imperfect sound and an unemulated sound subdevice gets
// status imperfect and overall unemulated, but an unemulated type gets no overall, as nothing can
// be worse.
void output_features(std::ostream &out, device_type type, feature_sets const &overall)
{
    u32 const own_unemulated = type.unemulated_features();
    u32 const own_imperfect = type.imperfect_features();
    for (feature_row const &row : f_feature_names)
    {
        if (!((overall.unemulated | overall.imperfect | own_unemulated | own_imperfect) & row.bit))
            continue;
        util::stream_format(out, "\t\t<feature type=\"%s\"", row.name);
        if (own_unemulated & row.bit)
            out << " status=\"unemulated\"";
        else
        {
            if (own_imperfect & row.bit)
                out << " status=\"imperfect\"";
            if (overall.unemulated & row.bit)
                out << " overall=\"unemulated\"";
            else if ((overall.imperfect & row.bit) && !(own_imperfect & row.bit))
                out << " overall=\"imperfect\"";
        }
        out << "/>\n";
    }
}

// Derives the status from the collected feature bits and the system's flags. The tests run from
// worst to mildest, so one hit in the first group hides all the imperfect features.
void output_driver(std::ostream &out, game_driver const &driver, feature_sets const &overall)
{
    u32 const flags = driver.flags;
    u32 const unemulated_bad =
        device_feature::GRAPHICS | device_feature::PALETTE | device_feature::SOUND | device_feature::KEYBOARD;
    out << "\t\t<driver";
    // Protection counts here even when only imperfect. An unemulated tape feature, which is not in
    // unemulated_bad, does not lower the status by itself.
    if ((overall.unemulated & unemulated_bad) || (flags & (machine_flags::NOT_WORKING | machine_flags::MECHANICAL)) ||
        ((overall.unemulated | overall.imperfect) & device_feature::PROTECTION))
        out << " status=\"preliminary\"";
    else if (overall.imperfect)
        out << " status=\"imperfect\"";
    else
        out << " status=\"good\"";
    out << ((flags & machine_flags::NOT_WORKING) ? " emulation=\"preliminary\"" : " emulation=\"good\"");
    if (flags & machine_flags::NO_COCKTAIL)
        out << " cocktail=\"preliminary\"";
    out << ((flags & machine_flags::SUPPORTS_SAVE) ? " savestate=\"supported\"" : " savestate=\"unsupported\"");
    if (flags & machine_flags::REQUIRES_ARTWORK)
        out << " requiresartwork=\"yes\"";
    if (flags & machine_flags::UNOFFICIAL)
        out << " unofficial=\"yes\"";
    if (flags & machine_flags::NO_SOUND_HW)
        out << " nosoundhardware=\"yes\"";
    if (flags & machine_flags::IS_INCOMPLETE)
        out << " incomplete=\"yes\"";
    out << "/>\n";
}

// The control summary: 10 players by 15 kinds of control.
struct control_info
{
    // Null marks an unused cell of the table; output_input prints only cells with a kind.
    char const *kind = nullptr;
    int player = 0;
    // nbuttons counts fields, reqbuttons those of them that are not optional, and maxbuttons keeps
    // the highest button number. Fields for buttons 1, 2 and 5 give 3 and a highest number of 5.
    int nbuttons = 0;
    int reqbuttons = 0;
    int maxbuttons = 0;
    int ways = 0;
    bool analog = false;
    u8 helper[3]{}; // main, left and right stick directions: up 1, down 2, left 4, right 8
    // Zero stands for not given, both when the fields are read and when the attributes are
    // written.
    s32 min = 0, max = 0, sensitivity = 0, keydelta = 0;
    bool reverse = false;
};

// The table is one flat vector: the cell of a control is player times 15 plus its index, so kind 3
// of the third player (player 2) is cell 33.
constexpr int CTRL_COUNT = 15;
constexpr int CTRL_PLAYERS = 10;

struct control_kind
{
    char const *text;
    // An inclusive range of field types. The ranges rely on the order of the ioport_type values;
    // row 0 has no range and is not searched.
    ioport_type first, last;
    bool analog;
};

// By their index in a player's row; buttons alone are index 0.
constexpr control_kind control_kinds[CTRL_COUNT] = {
    {"only_buttons", IPT_INVALID, IPT_INVALID, false},
    {"joy", IPT_JOYSTICK_UP, IPT_JOYSTICKLEFT_RIGHT, false},
    {"stick", IPT_AD_STICK_X, ioport_type(IPT_AD_STICK_X + 2), true},
    {"lightgun", IPT_LIGHTGUN_X, ioport_type(IPT_LIGHTGUN_X + 1), true},
    {"dial", IPT_DIAL, ioport_type(IPT_DIAL + 1), true},
    {"positional", IPT_POSITIONAL, ioport_type(IPT_POSITIONAL + 1), true},
    {"trackball", IPT_TRACKBALL_X, ioport_type(IPT_TRACKBALL_X + 1), true},
    {"mouse", IPT_MOUSE_X, IPT_MOUSE_Y, true},
    {"paddle", IPT_PADDLE, ioport_type(IPT_PADDLE + 1), true},
    {"pedal", ioport_type(IPT_PADDLE + 2), IPT_PEDAL3, true},
    {"keypad", IPT_KEYPAD, IPT_KEYPAD, false},
    {"keyboard", IPT_KEYBOARD, IPT_KEYBOARD, false},
    {"mahjong", ioport_type(IPT_MAHJONG_FIRST + 1), ioport_type(IPT_MAHJONG_LAST - 1), false},
    {"hanafuda", ioport_type(IPT_HANAFUDA_FIRST + 1), ioport_type(IPT_HANAFUDA_LAST - 1), false},
    {"gambling", ioport_type(IPT_GAMBLING_FIRST + 1), ioport_type(IPT_GAMBLING_LAST - 1), false},
};

int control_kind_of(ioport_type type)
{
    // Starts past the buttons-only row, which has no types of its own. A type in no range gives
    // -1, and output_input tests for the buttons after the kinds.
    for (int i = 1; i < CTRL_COUNT; ++i)
        if (type >= control_kinds[i].first && type <= control_kinds[i].last)
            return i;
    return -1;
}

char const *ways_text(u8 mask, int ways)
{
    // The mask holds up 1, down 2, left 4 and right 8. Thus 3 is up and down, 12 left and right,
    // and 7, 11, 13 and 14 each lack one direction. A corner such as up with left, 5, is strange2.
    // A full mask of 15 is handled by the caller, and an empty one is not passed.
    switch (mask)
    {
    case 1:
    case 2:
    case 4:
    case 8:
        return "1";
    case 3:
        return "vertical2";
    case 12:
        return "2";
    case 7:
    case 11:
    case 13:
    case 14:
        return ways == 4 ? "3 (half4)" : "5 (half8)";
    default:
        return "strange2";
    }
}

// Collects the fields into a table of controls per player, joins loose buttons to a control, and
// prints the cells in use. A button belongs to the control met last in the same port, so the order
// of fields within a port matters. Player numbers must be final beforehand, which output_system
// sees to with renumber_players.
void output_input(std::ostream &out, ioport_list const &portlist)
{
    std::vector<control_info> controls(CTRL_COUNT * CTRL_PLAYERS);
    int nplayer = 0, ncoin = 0;
    bool service = false, tilt = false;

    for (auto const &[tag, port] : portlist)
    {
        // Reset for each port: buttons at the start of a port go to index 0 until a control is
        // met, and the values of an analog axis do not carry over into the next port.
        int ctrl_type = 0;
        bool ctrl_analog = false;
        for (ioport_field const *field = port->first_field(); field; field = field->next())
        {
            int const player = field->player();
            // Players are numbered from 0 in the fields: a field with player 2 makes the count 3,
            // whatever its type.
            nplayer = std::max(nplayer, player + 1);
            // Players beyond the table do not occur; their fields are only counted.
            control_info *const row = player < CTRL_PLAYERS ? &controls[player * CTRL_COUNT] : nullptr;
            ioport_type const type = field->type();
            int const kind = control_kind_of(type);
            bool const button = type >= IPT_BUTTON1 && type <= IPT_BUTTON16;
            // The highest coin number counts, not the number of coin fields: a system with only
            // the third coin input gives 3.
            if (type >= IPT_COIN1 && type <= IPT_COIN12)
                ncoin = std::max(ncoin, int(type - IPT_COIN1) + 1);
            else if (type == IPT_SERVICE)
                service = true;
            else if (type == IPT_TILT)
                tilt = true;
            else if (kind == 1)
            {
                ctrl_type = 1;
                if (row)
                {
                    control_info &c = row[1];
                    c.kind = "joy";
                    c.player = player + 1;
                    c.ways = field->way();
                    // The joystick types lie in groups of four, each in the order up, down, left,
                    // right. Traced: dir 6 gives 6 / 4 = 1, the second group, kept in helper[2]
                    // for the right stick, and 6 % 4 = 2 sets the bit of value 4, left.
                    int const dir = int(type - IPT_JOYSTICK_UP);
                    c.helper[dir / 4 == 0 ? 0 : dir / 4 == 1 ? 2 : 1] |= u8(1 << (dir % 4));
                }
            }
            else if (kind > 1 && control_kinds[kind].analog)
            {
                ctrl_type = kind;
                if (row)
                {
                    row[kind].kind = control_kinds[kind].text;
                    row[kind].player = player + 1;
                    row[kind].analog = true;
                }
            }
            else if (kind > 1)
            {
                ctrl_type = kind;
                if (row)
                {
                    control_info &c = row[kind];
                    c.kind = control_kinds[kind].text;
                    c.player = player + 1;
                    ++c.nbuttons;
                    if (!field->optional())
                        ++c.reqbuttons;
                }
            }
            else if (button)
            {
                if (row)
                {
                    control_info &c = row[ctrl_type];
                    if (!c.kind)
                    {
                        c.kind = "only_buttons";
                        c.player = player + 1;
                        c.analog = false;
                    }
                    c.maxbuttons = std::max(c.maxbuttons, int(type - IPT_BUTTON1) + 1);
                    ++c.nbuttons;
                    if (!field->optional())
                        ++c.reqbuttons;
                }
                ctrl_analog = false;
            }

            // The statistics of the fields after an analog axis, up to a button, go to that axis.
            bool const analog_kind = kind > 1 && control_kinds[kind].analog;
            if (analog_kind || (!button && ctrl_analog))
            {
                if (row)
                {
                    control_info &c = row[ctrl_type];
                    // A zero is taken as not given and leaves an earlier value standing, so the
                    // second axis of a control can add to the first without erasing it.
                    if (field->minval() != 0)
                        c.min = s32(field->minval());
                    if (field->maxval() != 0)
                        c.max = s32(field->maxval());
                    if (field->sensitivity() != 0)
                        c.sensitivity = field->sensitivity();
                    if (field->delta() != 0)
                        c.keydelta = field->delta();
                    if (field->analog_reverse())
                        c.reverse = true;
                }
                ctrl_analog = true;
            }
        }
    }

    // Buttons seen before their player's control join it.
    for (int player = 0; player < CTRL_PLAYERS; ++player)
    {
        // Only the first control in use gets the loose buttons. A joystick with 1 button and 2
        // loose ones ends with 3, while maxbuttons takes the larger of the two numbers. Resetting
        // the loose cell keeps it from being printed as a control of its own; without any control
        // it stays and is printed as only_buttons.
        control_info &alone = controls[player * CTRL_COUNT];
        if (!alone.kind)
            continue;
        for (int i = 1; i < CTRL_COUNT; ++i)
        {
            control_info &c = controls[player * CTRL_COUNT + i];
            if (!c.kind)
                continue;
            c.nbuttons += alone.nbuttons;
            c.reqbuttons += alone.reqbuttons;
            c.maxbuttons = std::max(c.maxbuttons, alone.maxbuttons);
            alone = control_info();
            break;
        }
    }

    util::stream_format(out, "\t\t<input players=\"%d\"", nplayer);
    if (ncoin != 0)
        util::stream_format(out, " coins=\"%d\"", ncoin);
    if (service)
        out << " service=\"yes\"";
    if (tilt)
        out << " tilt=\"yes\"";
    out << ">\n";

    for (control_info const &c : controls)
    {
        if (!c.kind)
            continue;
        u8 masks[3]{};
        int nmasks = 0;
        if (!c.analog)
        {
            // Empty masks are squeezed out. With nothing on the main stick and 15 on left and
            // right, masks becomes 15, 15, the type gets the prefix double and the two attributes
            // are ways and ways2.
            for (u8 mask : c.helper)
                if (mask)
                    masks[nmasks++] = mask;
            util::stream_format(out, "\t\t\t<control type=\"%s%s\"",
                                nmasks == 2   ? "double"
                                : nmasks == 3 ? "triple"
                                              : "",
                                normalize_string(c.kind));
        }
        else
            util::stream_format(out, "\t\t\t<control type=\"%s\"", normalize_string(c.kind));
        if (nplayer > 1)
            util::stream_format(out, " player=\"%d\"", c.player);
        if (c.nbuttons > 0)
        {
            // Joystick and analog stick report the highest button number, the other kinds the
            // number of fields. reqbuttons is written only when some of the fields are optional.
            bool const highest = std::strcmp(c.kind, c.analog ? "stick" : "joy") == 0;
            util::stream_format(out, " buttons=\"%d\"", highest ? c.maxbuttons : c.nbuttons);
            if (c.reqbuttons < c.nbuttons)
                util::stream_format(out, " reqbuttons=\"%d\"", c.reqbuttons);
        }
        if (!c.analog)
        {
            static char const *const suffixes[3] = {"", "2", "3"};
            for (int i = 0; i < nmasks; ++i)
            {
                // All four directions: the field's own ways value is printed, or 8 when it is 0.
                // Partial masks get a text instead.
                if (masks[i] == 15)
                    util::stream_format(out, " ways%s=\"%d\"", suffixes[i], c.ways ? c.ways : 8);
                else
                    util::stream_format(out, " ways%s=\"%s\"", suffixes[i], ways_text(masks[i], c.ways));
            }
        }
        else
        {
            // The two limits go together: a range of 0 to 255 still writes its minimum of 0.
            if (c.min != 0 || c.max != 0)
                util::stream_format(out, " minimum=\"%d\" maximum=\"%d\"", c.min, c.max);
            if (c.sensitivity != 0)
                util::stream_format(out, " sensitivity=\"%d\"", c.sensitivity);
            if (c.keydelta != 0)
                util::stream_format(out, " keydelta=\"%d\"", c.keydelta);
            if (c.reverse)
                out << " reverse=\"yes\"";
        }
        out << "/>\n";
    }
    out << "\t\t</input>\n";
}

// Whether any field is a player's control (start buttons to adjusters).
bool has_player_inputs(ioport_list const &portlist)
{
    for (auto const &[tag, port] : portlist)
        for (ioport_field const *field = port->first_field(); field; field = field->next())
            if (field->type() >= IPT_START1 && field->type() <= IPT_ADJUSTER)
                return true;
    return false;
}

void output_condition(std::ostream &out, ioport_condition const &condition)
{
    // Indexed by the condition's relation code. The empty text at index 0 goes with no relation;
    // output_switches calls this after testing that none() is false, and writes the indentation
    // itself.
    static char const *const relations[] = {"", "eq", "ne", "gt", "le", "lt", "ge"};
    util::stream_format(out, "<condition tag=\"%s\" mask=\"%u\" relation=\"%s\" value=\"%u\"/>\n",
                        normalize_string(condition.tag()), condition.mask(), relations[condition.condition()],
                        condition.value());
}

// Serves both switch and configuration fields, told apart by the type and the three element names
// passed in. Children follow the DTD's order: the condition first, then the locations, then the
// settings.
void output_switches(std::ostream &out, ioport_list const &portlist, std::string const &roottag, ioport_type type,
                     char const *outertag, char const *loctag, char const *innertag)
{
    for (auto const &[tag, port] : portlist)
        for (ioport_field const *field = port->first_field(); field; field = field->next())
        {
            if (field->type() != type)
                continue;
            util::stream_format(out, "\t\t<%s name=\"%s\" tag=\"%s\" mask=\"%u\">\n", outertag,
                                normalize_string(field->specific_name()),
                                normalize_string(relative_tag(port->tag(), roottag).c_str()), field->mask());
            if (!field->condition().none())
            {
                out << "\t\t\t";
                output_condition(out, field->condition());
            }
            for (ioport_diplocation const &location : field->diplocations())
            {
                util::stream_format(out, "\t\t\t<%s name=\"%s\" number=\"%u\"", loctag,
                                    normalize_string(location.name().c_str()), location.number());
                if (location.inverted())
                    out << " inverted=\"yes\"";
                out << "/>\n";
            }
            for (ioport_setting const &setting : field->settings())
            {
                util::stream_format(out, "\t\t\t<%s name=\"%s\" value=\"%u\"", innertag,
                                    normalize_string(setting.name()), setting.value());
                // The default is found by value, so a setting is marked when its value equals the
                // field's default.
                if (setting.value() == field->defvalue())
                    out << " default=\"yes\"";
                if (!setting.condition().none())
                {
                    // A setting with a condition has to be written as an open element around it;
                    // the others close themselves.
                    out << ">\n\t\t\t\t";
                    output_condition(out, setting.condition());
                    util::stream_format(out, "\t\t\t</%s>\n", innertag);
                }
                else
                    out << "/>\n";
            }
            util::stream_format(out, "\t\t</%s>\n", outertag);
        }
}

void output_all_switches(std::ostream &out, ioport_list const &portlist, std::string const &roottag)
{
    output_switches(out, portlist, roottag, IPT_DIPSWITCH, "dipswitch", "diplocation", "dipvalue");
    output_switches(out, portlist, roottag, IPT_CONFIG, "configuration", "conflocation", "confsetting");
}

void output_adjusters(std::ostream &out, ioport_list const &portlist)
{
    for (auto const &[tag, port] : portlist)
        for (ioport_field const *field = port->first_field(); field; field = field->next())
            if (field->type() == IPT_ADJUSTER)
                util::stream_format(out, "\t\t<adjuster name=\"%s\" default=\"%d\"/>\n",
                                    normalize_string(field->specific_name()), s32(field->defvalue()));
}

// Devices that each number their players from the first get consecutive, distinct numbers;
// each device with keyboard fields moves the keyboards on by one.
void renumber_players(device_t &root, ioport_list &portlist)
{
    // Traced: a first device with players 0 and 1 raises player_offset to 2, and player 0 of the
    // next device becomes 2. Keyboards are numbered apart: the first device with keyboard fields
    // keeps its numbers, the second adds 1. The cap of 255 keeps the sum within a u8.
    int player_offset = 0, keyboard_offset = 0;
    for (device_t &device : device_enumerator(root))
    {
        int players = 0;
        bool keyboard = false;
        for (auto const &[tag, port] : portlist)
        {
            if (&port->device() != &device)
                continue;
            for (ioport_field *field = port->first_field(); field; field = field->next())
            {
                if (field->type() < IPT_START || field->type() > IPT_MOUSE_Y)
                    continue;
                if (field->type() == IPT_KEYBOARD)
                {
                    field->set_player(u8(std::min(field->player() + keyboard_offset, 255)));
                    keyboard = true;
                }
                else
                {
                    // Read before set_player changes the field, since the count must be of the
                    // device's own numbering.
                    players = std::max(players, field->player() + 1);
                    field->set_player(u8(std::min(field->player() + player_offset, 255)));
                }
            }
        }
        player_offset += players;
        if (keyboard)
            ++keyboard_offset;
    }
}

// The sizes the ":ram" device offers; its default last when no extra size equals it.
void output_ramoptions(std::ostream &out, device_t &root)
{
    for (device_t &device : device_enumerator(root))
    {
        // Only the device with the tag ":ram" counts, and the walk ends at it. Other RAM devices
        // in the tree are passed over.
        if (device.type() != RAM || std::strcmp(device.tag(), ":ram") != 0)
            continue;
        auto const &ram = static_cast<ram_device const &>(device);
        u32 const defsize = ram.default_size();
        bool written = false;
        for (auto const &[name, size] : ram.extra_options())
        {
            if (size == defsize)
            {
                util::stream_format(out, "\t\t<ramoption name=\"%s\" default=\"yes\">%u</ramoption>\n",
                                    normalize_string(name.c_str()), size);
                written = true;
            }
            else
                util::stream_format(out, "\t\t<ramoption name=\"%s\">%u</ramoption>\n", normalize_string(name.c_str()),
                                    size);
        }
        // No listed size equals the default, so it gets a line of its own, with the device's
        // default text as the name.
        if (!written)
            util::stream_format(out, "\t\t<ramoption name=\"%s\" default=\"yes\">%u</ramoption>\n",
                                normalize_string(ram.default_text()), defsize);
        return;
    }
}

// Ports by full tag, in tag order; a port without analog fields still gets its element.
void output_ports(std::ostream &out, ioport_list const &portlist)
{
    for (auto const &[tag, port] : portlist)
    {
        util::stream_format(out, "\t\t<port tag=\"%s\">\n", normalize_string(tag.c_str()));
        for (ioport_field const *field = port->first_field(); field; field = field->next())
            if (field->type() > IPT_ANALOG_FIRST && field->type() < IPT_ANALOG_LAST)
                util::stream_format(out, "\t\t\t<analog mask=\"%u\"/>\n", field->mask());
        out << "\t\t</port>\n";
    }
}

void output_images(std::ostream &out, device_t &root, std::string const &roottag)
{
    std::string const rootfull = root.tag();
    for (device_t &device : device_enumerator(root))
    {
        auto *const image = dynamic_cast<device_image_interface *>(&device);
        if (!image || rootfull == device.tag())
            continue;
        util::stream_format(out, "\t\t<device type=\"%s\" tag=\"%s\"", normalize_string(image->image_type_name()),
                            normalize_string(relative_tag(device.tag(), roottag).c_str()));
        // A fixed image gets no instance or extension children, since the user cannot choose a
        // file for it.
        bool const loadable = image->user_loadable();
        if (!loadable)
            out << " fixed_image=\"1\"";
        if (image->must_be_loaded())
            out << " mandatory=\"1\"";
        char const *const interface = image->image_interface();
        if (interface && *interface)
            util::stream_format(out, " interface=\"%s\"", normalize_string(interface));
        out << ">\n";
        if (loadable)
        {
            util::stream_format(out, "\t\t\t<instance name=\"%s\" briefname=\"%s\"/>\n",
                                normalize_string(image->instance_name().c_str()),
                                normalize_string(image->brief_instance_name().c_str()));
            if (char const *const extensions = image->file_extensions())
            {
                // every piece, empty ones too
                std::string_view rest(extensions);
                // Traced: "cas,wav" gives cas and then wav; "a,,b" gives an empty name in the
                // middle. After the last comma find returns npos, substr takes the whole rest, and
                // the loop ends once that piece is written.
                for (;;)
                {
                    std::size_t const comma = rest.find(',');
                    util::stream_format(out, "\t\t\t<extension name=\"%s\"/>\n",
                                        normalize_string(std::string(rest.substr(0, comma)).c_str()));
                    if (comma == std::string_view::npos)
                        break;
                    rest.remove_prefix(comma + 1);
                }
            }
        }
        out << "\t\t</device>\n";
    }
}

// Slots with their selectable options; with a type set, every option's device types go into it,
// those of unlisted slots and unselectable options too.
void output_slots(std::ostream &out, machine_config &config, device_t &root, std::string const &roottag,
                  type_set *types)
{
    // Tries slot options by building each as "_dummy" below the slot and removing it again. With
    // types null this serves the XML alone; with a set it also gathers the types a system could
    // use through its slots, so that they get entries of their own.
    std::string const rootfull = root.tag();
    // Collected first: each option is tried below its slot, which changes the tree.
    std::vector<std::pair<device_t *, device_slot_interface *>> slots;
    for (device_t &device : device_enumerator(root))
        if (auto *const slot = dynamic_cast<device_slot_interface *>(&device))
            slots.emplace_back(&device, slot);
    for (auto const &[device, slot] : slots)
    {
        // A fixed slot, or the entry's own root, gives no slot element. It is still worked through
        // when types are gathered.
        bool const listed = !slot->fixed() && rootfull != device->tag();
        if (!listed && !types)
            continue;
        // Stays open for all options of this slot, as adding and removing the dummy both happen
        // within it.
        auto const token = config.begin_configuration(*device);
        if (listed)
            util::stream_format(out, "\t\t<slot name=\"%s\">\n",
                                normalize_string(relative_tag(device->tag(), roottag).c_str()));
        for (auto const &[name, option] : slot->option_list())
        {
            if (!types && (!option->selectable() || !listed))
                continue;
            device_t *const dummy = config.device_add("_dummy", option->devtype(), option->clock());
            struct remover
            {
                machine_config &config;
                ~remover() { config.device_remove("_dummy"); }
            } const remove{config};
            if (!dummy->configured())
                dummy->config_complete();
            // The walk starts at the dummy itself, so the option's own type is entered along with
            // those of its subdevices.
            if (types)
                for (device_t &sub : device_enumerator(*dummy))
                    types->insert(&sub.type());
            if (listed && option->selectable())
            {
                util::stream_format(out, "\t\t\t<slotoption name=\"%s\" devname=\"%s\"",
                                    normalize_string(option->name()), normalize_string(dummy->shortname()));
                if (slot->default_option() && option->name() && !std::strcmp(slot->default_option(), option->name()))
                    out << " default=\"yes\"";
                out << "/>\n";
            }
        }
        if (listed)
            out << "\t\t</slot>\n";
    }
}

void output_software_lists(std::ostream &out, device_t &root, std::string const &roottag)
{
    for (device_t &device : device_enumerator(root))
    {
        if (&device == &root || device.type() != SOFTWARE_LIST)
            continue;
        auto &swlist = static_cast<software_list_device &>(device);
        util::stream_format(out, "\t\t<softwarelist tag=\"%s\" name=\"%s\" status=\"%s\"",
                            normalize_string(relative_tag(device.tag(), roottag).c_str()),
                            normalize_string(swlist.list_name().c_str()),
                            swlist.list_status() == softlist_status::ORIGINAL ? "original" : "compatible");
        if (swlist.filter())
            util::stream_format(out, " filter=\"%s\"", normalize_string(swlist.filter()));
        out << "/>\n";
    }
}

void gather_features(device_t &device, feature_sets &overall)
{
    overall.unemulated |= device.type().unemulated_features();
    overall.imperfect |= device.type().imperfect_features();
}

// Writes the full entry of one system from a configuration built for this call alone. Ports and
// feature bits are collected over the whole tree first, because players must be renumbered and the
// driver status needs every device's bits before those elements are written.
void output_system(std::ostream &out, game_driver const &driver, emu_options &options, bool include_devices,
                   type_set &types)
{
    machine_config config(driver, options);
    device_t &root = config.root_device();
    ioport_list portlist;
    feature_sets overall{driver.type.unemulated_features(), driver.type.imperfect_features()};
    for (device_t &device : device_enumerator(root))
    {
        std::string errors; // the validity checker reports these; the listing describes what built
        portlist.append(device, errors);
        gather_features(device, overall);
        // The root has no owner and is left out: it is the system itself, which gets its entry
        // here.
        if (include_devices && device.owner())
            types.insert(&device.type());
    }
    renumber_players(root, portlist);

    util::stream_format(out, "\t<%s name=\"%s\"", XML_TOP, normalize_string(driver.name));
    util::stream_format(
        out, " sourcefile=\"%s\"",
        normalize_string(shortened_source(driver.type.source(), 8, "src/zelk/", "src\\zelk\\").c_str()));
    if (driver.flags & machine_flags::IS_BIOS_ROOT)
        out << " isbios=\"yes\"";
    if (driver.flags & machine_flags::MECHANICAL)
        out << " ismechanical=\"yes\"";
    int const parent = driver_list::find(driver.parent);
    if (parent >= 0)
    {
        game_driver const &parentdrv = driver_list::driver(parent);
        // A parent that is a BIOS root lends files but makes no clone, so only romof is written;
        // an ordinary parent gets both attributes.
        if (!(parentdrv.flags & machine_flags::IS_BIOS_ROOT))
            util::stream_format(out, " cloneof=\"%s\"", normalize_string(parentdrv.name));
        util::stream_format(out, " romof=\"%s\"", normalize_string(parentdrv.name));
    }
    output_sampleof(out, root);
    out << ">\n";
    if (driver.type.fullname())
        util::stream_format(out, "\t\t<description>%s</description>\n", normalize_string(driver.type.fullname()));
    // The year may hold digits, question marks and plus signs: 198? passes, 19xx does not and the
    // element is left out. An empty text passes too.
    if (driver.year && std::strspn(driver.year, "0123456789?+") == std::strlen(driver.year))
        util::stream_format(out, "\t\t<year>%s</year>\n", normalize_string(driver.year));
    if (driver.manufacturer)
        util::stream_format(out, "\t\t<manufacturer>%s</manufacturer>\n", normalize_string(driver.manufacturer));
    // From here on the calls follow the order of the DTD's content model; moving one would make
    // the listing invalid.
    output_bios(out, root);
    output_rom(out, config, &driver, root);
    output_device_refs(out, root);
    output_sample(out, root);
    std::string const roottag;
    output_chips(out, root, roottag);
    output_display(out, root, roottag);
    output_sound(out, root);
    output_input(out, portlist);
    output_all_switches(out, portlist, roottag);
    output_ports(out, portlist);
    output_adjusters(out, portlist);
    output_driver(out, driver, overall);
    output_features(out, driver.type, overall);
    output_images(out, root, roottag);
    output_slots(out, config, root, roottag, include_devices ? &types : nullptr);
    output_software_lists(out, root, roottag);
    output_ramoptions(out, root);
    util::stream_format(out, "\t</%s>\n", XML_TOP);
}

// The body of one worker task. It writes into a stream of its own and returns text and types by
// value, so that the calling thread alone touches the output stream. One throwing system loses the
// whole batch, and the exception reaches the caller through the future.
prepared_info prepare_batch(std::vector<game_driver const *> const &batch, emu_options &options, bool include_devices,
                            std::atomic<int> &running)
{
    // Also when a configuration throws: a count left raised would stall the writer.
    struct running_guard
    {
        std::atomic<int> &count;
        ~running_guard() { --count; }
    } const guard{running};

    prepared_info result;
    std::ostringstream out;
    // Without the classic locale a global locale with digit grouping could turn 1024 into 1,024 in
    // the attributes.
    out.imbue(std::locale::classic());
    for (game_driver const *driver : batch)
        output_system(out, *driver, options, include_devices, result.types);
    result.text = std::move(out).str();
    return result;
}

// After every piece of the document: a failed write ends the listing rather than passing for a
// complete one.
void check_output(std::ostream &out)
{
    // Standard output has its own check; any other stream is flushed, so that buffered data that
    // cannot be written shows up here and not after the listing.
    if (&out == &std::cout)
        check_standard_output();
    else if (!out.flush())
        throw emu_fatalerror(EMU_ERR_FATALERROR, "Error writing to standard output\n");
}

} // namespace

bool info_xml_creator::device_type_compare::operator()(emu::detail::device_type_impl_base const *left,
                                                       emu::detail::device_type_impl_base const *right) const noexcept
{
    // Two types with the same short name count as equal, so a set ordered this way holds one of
    // them and yields the entries by name.
    return std::strcmp(left->shortname(), right->shortname()) < 0;
}

// The options passed in are not read: the listing works on a set of its own, made with full
// support.
info_xml_creator::info_xml_creator(emu_options const &, bool dtd)
    : m_options(emu_options::SUPPORT_FULL), m_write_dtd(dtd)
{
}

char const *info_xml_creator::dtd_template() noexcept
{
    return f_dtd_string;
}

char const *info_xml_creator::feature_name(device_feature::type feature)
{
    // lower_bound gives the first row whose bit is not below the wanted one, or the end of the
    // table. The equality test afterwards turns a value between two rows, such as two bits
    // combined, into null.
    auto const found = std::lower_bound(std::begin(f_feature_names), std::end(f_feature_names), feature,
                                        [](feature_row const &row, device_feature::type bit) { return row.bit < bit; });
    return (found != std::end(f_feature_names) && found->bit == feature) ? found->name : nullptr;
}

// Builds a filter that also keeps track of which patterns were used, then reports the first unused
// one after the listing. No patterns means no filter, and everything is listed.
void info_xml_creator::output(std::ostream &out, std::vector<std::string> const &patterns)
{
    if (patterns.empty())
    {
        output(out, filter_func(), true);
        return;
    }
    std::vector<bool> matched(patterns.size(), false);
    std::size_t exact = 0;
    auto const filter = [&](char const *shortname, bool &done)
    {
        bool result = false;
        // Goes on after a hit, as one name can satisfy several patterns and each needs its mark.
        for (std::size_t i = 0; i < patterns.size(); ++i)
        {
            if (core_strwildcmp(patterns[i], shortname) != 0)
                continue;
            result = true;
            if (!matched[i])
            {
                matched[i] = true;
                // Counts plain names at their first match only. With abc and xyz the second one
                // found makes exact 2 and stops the search; with a wildcard in the list exact
                // cannot reach the size, and all names are tried.
                if (!core_iswildstr(patterns[i]) && ++exact == patterns.size())
                    done = true;
            }
        }
        return result;
    };
    output(out, filter, true);
    // Checked after the listing, so what did match has been written before the error is thrown.
    for (std::size_t i = 0; i < patterns.size(); ++i)
        if (!matched[i])
            throw emu_fatalerror(EMU_ERR_NO_SUCH_SYSTEM, "No matching machines found for '%s'\n", patterns[i]);
}

// Does three jobs on the calling thread: it picks systems and starts batches, writes the finished
// batches in order, and at the end lists the device types. The filter is called on this thread
// alone, so its state needs no lock.
void info_xml_creator::output(std::ostream &out, filter_func const &filter, bool include_devices)
{
    out.imbue(std::locale::classic());
    driver_enumerator drivlist(m_options);
    // With devices wanted, an empty optional means no filter and all registered types, while a set
    // holds the types to list: those used by accepted systems and those whose names the filter
    // takes.
    std::optional<device_type_set> filtered;
    if (include_devices && filter)
        filtered.emplace();

    // A negative setting asks for the processor count. With 8 threads up to 18 batches run at once
    // and up to 38 may be held in the queue, finished ones waiting for their turn included, which
    // bounds the memory taken by text.
    int const threads = m_hardware_threads >= 0 ? m_hardware_threads : osd_get_num_processors(true);
    int const max_running = threads + 10;
    std::size_t const max_outstanding = std::size_t(threads) + 30;
    std::atomic<int> running{0};
    bool header = false;
    bool done = false;
    bool exhausted = false;
    // The header waits for the first real output, so a run that matches nothing writes nothing and
    // can end in a plain error.
    auto const write_header = [&]
    {
        if (!header)
        {
            output_header(out);
            header = true;
            check_output(out);
        }
    };

    {
        // Declared after what the tasks use, so that unwinding waits for every task first (the
        // futures of std::async block in their destructors).
        std::deque<std::future<prepared_info>> queue;
        // Ends when no more systems are to come and every started batch has been written; done and
        // exhausted stop the starting but not the draining.
        while ((!exhausted && !done) || !queue.empty())
        {
            while (!done && !exhausted && running < max_running && queue.size() < max_outstanding)
            {
                std::vector<game_driver const *> batch;
                // A batch falls short of 20 systems only at the end of the list or when the filter
                // sets done. An empty one is therefore followed by the end of the filling loop.
                while (batch.size() < 20 && !done)
                {
                    if (!drivlist.next())
                    {
                        exhausted = true;
                        break;
                    }
                    game_driver const &driver = drivlist.driver();
                    if (!filter || filter(driver.name, done))
                        batch.push_back(&driver);
                }
                if (batch.empty())
                    continue;
                // Raised before the task starts: the guard in prepare_batch lowers it again,
                // possibly before async has returned.
                ++running;
                try
                {
                    queue.push_back(std::async(std::launch::async, prepare_batch, std::move(batch), std::ref(m_options),
                                               include_devices, std::ref(running)));
                }
                catch (...)
                {
                    // No task will lower the count when it could not be started.
                    --running;
                    throw;
                }
            }
            if (!queue.empty())
            {
                // Waits for the oldest batch, which keeps the text in enumeration order however
                // the tasks finish. get() also rethrows what a task threw.
                prepared_info info = queue.front().get();
                queue.pop_front();
                write_header();
                out << info.text;
                check_output(out);
                if (filtered)
                    filtered->insert(info.types.begin(), info.types.end());
            }
        }
    }

    // With done set the filter has declared that it needs no more names, so the device names are
    // not searched.
    if (filtered && !done)
    {
        for (auto const &type : registered_device_types)
        {
            if (filter(type.shortname(), done))
                filtered->insert(&type);
            if (done)
                break;
        }
    }
    if ((filtered && !filtered->empty()) || (!filtered && include_devices))
    {
        write_header();
        // One holder serves all types, so its base configuration is built once; visit removes each
        // device before the next is added.
        device_type_config types(m_options);
        // The root tag passed on is the tag of the temporary device, which relative_tag cuts from
        // the tags below it.
        auto const entry = [&](device_type type)
        { types.visit(type, [&](device_t &device) { output_one_device(out, types.config(), device, device.tag()); }); };
        if (filtered)
            for (auto const *type : *filtered)
                entry(*type);
        else
            for (auto const &type : registered_device_types)
                entry(type);
        check_output(out);
    }
    if (header)
    {
        util::stream_format(out, "</%s>\n", XML_ROOT);
        check_output(out);
    }
}

void info_xml_creator::output_header(std::ostream &out)
{
    // The XML declaration belongs to the DTD part, so a listing without the DTD starts at the root
    // element.
    if (m_write_dtd)
    {
        std::string dtd(f_dtd_string);
        strreplace(dtd, "__XML_ROOT__", XML_ROOT);
        strreplace(dtd, "__XML_TOP__", XML_TOP);
        out << "<?xml version=\"1.0\"?>\n" << dtd << "\n\n";
    }
    char const *const version = emulator_info::get_build_version();
    util::stream_format(out, "<%s build=\"%s\" debug=\"no\" zelkconfig=\"%d\">\n", XML_ROOT, normalize_string(version),
                        configuration_manager::CONFIG_VERSION);
}

// The counterpart of output_system for a device type built by device_type_config. It leaves out
// what belongs to a system, namely year, manufacturer, ports, driver status and RAM options, and
// marks the entry as a device that is not runnable. The DTD order holds here too.
void info_xml_creator::output_one_device(std::ostream &out, machine_config &config, device_t &device,
                                         std::string const &roottag)
{
    ioport_list portlist;
    feature_sets overall{device.type().unemulated_features(), device.type().imperfect_features()};
    bool const has_sound = subtree_has_sound(device);
    for (device_t &sub : device_enumerator(device))
    {
        std::string errors;
        portlist.append(sub, errors);
        gather_features(sub, overall);
    }

    util::stream_format(out, "\t<%s name=\"%s\"", XML_TOP, normalize_string(device.shortname()));
    util::stream_format(out, " sourcefile=\"%s\" isdevice=\"yes\" runnable=\"no\"",
                        normalize_string(shortened_source(device.source(), 3, "src/", "src\\").c_str()));
    // romof names the type whose files this one shares, the same type output_rom builds as
    // "_parent" to find merge names.
    if (auto const *parent = device.type().parent_rom_device_type())
        util::stream_format(out, " romof=\"%s\"", normalize_string(parent->shortname()));
    output_sampleof(out, device);
    out << ">\n";
    util::stream_format(out, "\t\t<description>%s</description>\n", normalize_string(device.name()));
    output_bios(out, device);
    output_rom(out, config, nullptr, device);
    output_device_refs(out, device);
    if (device.type() != SAMPLES)
        output_sample(out, device);
    output_chips(out, device, roottag);
    output_display(out, device, roottag);
    if (has_sound)
        output_sound(out, device);
    if (has_player_inputs(portlist))
        output_input(out, portlist);
    output_all_switches(out, portlist, roottag);
    output_adjusters(out, portlist);
    output_features(out, device.type(), overall);
    output_images(out, device, roottag);
    // No set is passed, since the types to list are already settled while entries are being
    // written; inserting into the set here would change what the caller is walking.
    output_slots(out, config, device, roottag, nullptr);
    output_software_lists(out, device, roottag);
    util::stream_format(out, "\t</%s>\n", XML_TOP);
}
