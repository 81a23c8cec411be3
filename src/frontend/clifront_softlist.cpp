// Software lists written back out as one XML document on standard output, valid against the
// inline definition below: each list once, every text escaped, a part's data areas before its
// disk areas as the definition's content model asks.
#include "clifront.h"

#include "devicetypes.h"

#include "emu/drivenum.h"
#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "emu/mconfig.h"
#include "emu/romentry.h"
#include "emu/softlist.h"
#include "emu/softlist_dev.h"

#include "lib/util/corestr.h"
#include "lib/util/hash.h"
#include "lib/util/strformat.h"
#include "lib/util/xmlfile.h"

#include <functional>
#include <iostream>
#include <unordered_set>

// The text opens with the XML declaration, so nothing may be written before it; softlist_writer
// prints it ahead of the root element. output_single_softlist must keep the order of children
// declared here: description, year, publisher, info, sharedfeat, part. Attributes with a default,
// such as supported "yes", can be left out by the writer. An element or attribute newly written
// below needs its declaration here as well.
char const cli_frontend::s_softlist_xml_dtd[] =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE softwarelists [\n"
    "<!ELEMENT softwarelists (softwarelist*)>\n"
    "\t<!ELEMENT softwarelist (notes?, software+)>\n"
    "\t\t<!ATTLIST softwarelist name CDATA #REQUIRED>\n"
    "\t\t<!ATTLIST softwarelist description CDATA #IMPLIED>\n"
    "\t\t<!ELEMENT notes (#PCDATA)>\n"
    "\t\t<!ELEMENT software (description, year, publisher, notes?, info*, sharedfeat*, part*)>\n"
    "\t\t\t<!ATTLIST software name CDATA #REQUIRED>\n"
    "\t\t\t<!ATTLIST software cloneof CDATA #IMPLIED>\n"
    "\t\t\t<!ATTLIST software supported (yes|partial|no) \"yes\">\n"
    "\t\t\t<!ELEMENT description (#PCDATA)>\n"
    "\t\t\t<!ELEMENT year (#PCDATA)>\n"
    "\t\t\t<!ELEMENT publisher (#PCDATA)>\n"
    "\t\t\t<!ELEMENT info EMPTY>\n"
    "\t\t\t\t<!ATTLIST info name CDATA #REQUIRED>\n"
    "\t\t\t\t<!ATTLIST info value CDATA #IMPLIED>\n"
    "\t\t\t<!ELEMENT sharedfeat EMPTY>\n"
    "\t\t\t\t<!ATTLIST sharedfeat name CDATA #REQUIRED>\n"
    "\t\t\t\t<!ATTLIST sharedfeat value CDATA #IMPLIED>\n"
    "\t\t\t<!ELEMENT part (feature*, dataarea*, diskarea*, dipswitch*)>\n"
    "\t\t\t\t<!ATTLIST part name CDATA #REQUIRED>\n"
    "\t\t\t\t<!ATTLIST part interface CDATA #REQUIRED>\n"
    "\t\t\t\t<!ELEMENT feature EMPTY>\n"
    "\t\t\t\t\t<!ATTLIST feature name CDATA #REQUIRED>\n"
    "\t\t\t\t\t<!ATTLIST feature value CDATA #IMPLIED>\n"
    "\t\t\t\t<!ELEMENT dataarea (rom*)>\n"
    "\t\t\t\t\t<!ATTLIST dataarea name CDATA #REQUIRED>\n"
    "\t\t\t\t\t<!ATTLIST dataarea size CDATA #REQUIRED>\n"
    "\t\t\t\t\t<!ATTLIST dataarea databits (8|16|32|64) \"8\">\n"
    "\t\t\t\t\t<!ATTLIST dataarea endian (big|little) \"little\">\n"
    "\t\t\t\t\t<!ELEMENT rom EMPTY>\n"
    "\t\t\t\t\t\t<!ATTLIST rom name CDATA #IMPLIED>\n"
    "\t\t\t\t\t\t<!ATTLIST rom size CDATA #IMPLIED>\n"
    "\t\t\t\t\t\t<!ATTLIST rom length CDATA #IMPLIED>\n"
    "\t\t\t\t\t\t<!ATTLIST rom crc CDATA #IMPLIED>\n"
    "\t\t\t\t\t\t<!ATTLIST rom sha1 CDATA #IMPLIED>\n"
    "\t\t\t\t\t\t<!ATTLIST rom offset CDATA #IMPLIED>\n"
    "\t\t\t\t\t\t<!ATTLIST rom value CDATA #IMPLIED>\n"
    "\t\t\t\t\t\t<!ATTLIST rom status (baddump|nodump|good) \"good\">\n"
    "\t\t\t\t\t\t<!ATTLIST rom loadflag (load16_byte|load16_word|load16_word_swap|load32_byte|load32_word|"
    "load32_word_swap|load32_dword|load64_word|load64_word_swap|reload|fill|continue|reload_plain) #IMPLIED>\n"
    "\t\t\t\t<!ELEMENT diskarea (disk*)>\n"
    "\t\t\t\t\t<!ATTLIST diskarea name CDATA #REQUIRED>\n"
    "\t\t\t\t\t<!ELEMENT disk EMPTY>\n"
    "\t\t\t\t\t\t<!ATTLIST disk name CDATA #REQUIRED>\n"
    "\t\t\t\t\t\t<!ATTLIST disk sha1 CDATA #IMPLIED>\n"
    "\t\t\t\t\t\t<!ATTLIST disk status (baddump|nodump|good) \"good\">\n"
    "\t\t\t\t\t\t<!ATTLIST disk writeable (yes|no) \"no\">\n"
    "\t\t\t\t<!ELEMENT dipswitch (dipvalue*)>\n"
    "\t\t\t\t\t<!ATTLIST dipswitch name CDATA #REQUIRED>\n"
    "\t\t\t\t\t<!ATTLIST dipswitch tag CDATA #REQUIRED>\n"
    "\t\t\t\t\t<!ATTLIST dipswitch mask CDATA #REQUIRED>\n"
    "\t\t\t\t\t<!ELEMENT dipvalue EMPTY>\n"
    "\t\t\t\t\t\t<!ATTLIST dipvalue name CDATA #REQUIRED>\n"
    "\t\t\t\t\t\t<!ATTLIST dipvalue value CDATA #REQUIRED>\n"
    "\t\t\t\t\t\t<!ATTLIST dipvalue default (yes|no) \"no\">\n"
    "]>\n"
    "\n";

namespace
{

using util::xml::normalize_string;

// Names and other free text pass through here on their way into the document. Each call gives its
// own string, so two results can stand in one stream_format call.
std::string escaped(std::string const &text)
{
    return normalize_string(text.c_str());
}

// The interleave a parsed list produces, as its load flag; any other setting writes none.
char const *load_flag(u32 flags)
{
    // The skip field is the number of bytes passed over after each group, and the group field is
    // the group's size less one. So skip 1 means one byte in two (load16_byte), skip 3 one in four
    // (load32_byte), and skip 2 with group 1 two bytes in four (load32_word). Skips 1 and 3 are
    // decided without a look at group or reversal. A non-empty result begins with a blank, so it
    // can directly follow the other attributes.
    u32 const skip = (flags & ROM_SKIPMASK) >> ROM_SKIPSHIFT;
    u32 const group = (flags & ROM_GROUPMASK) >> ROM_GROUPSHIFT;
    bool const reverse = (flags & ROM_REVERSEMASK) != 0;
    if (skip == 1)
        return " loadflag=\"load16_byte\"";
    if (skip == 3)
        return " loadflag=\"load32_byte\"";
    if (skip == 2 && group == 1)
        return reverse ? " loadflag=\"load32_word_swap\"" : " loadflag=\"load32_word\"";
    if (skip == 0 && group == 1 && reverse)
        return " loadflag=\"load16_word_swap\"";
    return "";
}

void output_region(std::ostream &out, rom_entry const *region)
{
    bool const disk = ROMREGION_ISDISKDATA(region);
    if (disk)
        util::stream_format(out, "\t\t\t\t<diskarea name=\"%s\">\n", escaped(region->name()));
    else
        util::stream_format(out, "\t\t\t\t<dataarea name=\"%s\" size=\"%d\">\n", escaped(region->name()),
                            region->get_length());

    // Steps through the raw entries and not with rom_next_file, because reload and fill entries
    // must be written in their place among the files. The region end marker stops the walk, which
    // would otherwise run on into the next region. A null start leaves the area without children.
    for (rom_entry const *rom = rom_first_file(region); rom && !ROMENTRY_ISREGIONEND(rom); ++rom)
    {
        if (ROMENTRY_ISFILE(rom))
        {
            if (disk)
                util::stream_format(out, "\t\t\t\t\t<disk name=\"%s\"", escaped(rom->name()));
            else // with its offset, or the list would read back with every file at 0
                util::stream_format(out, "\t\t\t\t\t<rom name=\"%s\" size=\"%d\" offset=\"0x%x\"", escaped(rom->name()),
                                    rom_file_size(rom), rom->get_offset());
            util::hash_collection hashes;
            hashes.from_internal_string(rom->hashdata());
            // A file without a dump gets the status in place of hashes; the definition makes all
            // of these attributes optional.
            if (!hashes.flag(util::hash_collection::FLAG_NO_DUMP))
                util::stream_format(out, " %s", hashes.attribute_string());
            else
                out << " status=\"nodump\"";
            if (disk)
                util::stream_format(out, " writeable=\"%s\"", DISK_ISREADONLY(rom) ? "no" : "yes");
            out << load_flag(rom->get_flags()) << "/>\n";
        }
        else if (ROMENTRY_ISRELOAD(rom))
        {
            // A reload entry is written without name or hashes, which the definition allows for
            // rom. It must keep its place in the sequence of entries.
            util::stream_format(out, "\t\t\t\t\t<rom size=\"%d\" offset=\"0x%x\" loadflag=\"reload\" />\n",
                                rom->get_length(), rom->get_offset());
        }
        else if (ROMENTRY_ISFILL(rom))
        {
            // The fill byte too, as the list gave it.
            util::stream_format(out, "\t\t\t\t\t<rom size=\"%d\" offset=\"0x%x\"", rom->get_length(),
                                rom->get_offset());
            // For a fill entry the hash data field holds the fill value as text. When it is empty,
            // the optional attribute is left out.
            if (!rom->hashdata().empty())
                util::stream_format(out, " value=\"%s\"", escaped(rom->hashdata()));
            out << " loadflag=\"fill\" />\n";
        }
    }
    out << (disk ? "\t\t\t\t</diskarea>\n" : "\t\t\t\t</dataarea>\n");
}

// Writes each non-empty list once, opening the document before the first.
class softlist_writer
{
public:
    softlist_writer(bool dtd) : m_dtd(dtd) {}

    void handle(software_list_device &swlist)
    {
        // The name is recorded before the list is known to have entries, so an empty list is
        // looked at just once too. Of several devices with the same list name the first one
        // decides, and get_info() is not asked again.
        if (!m_written.insert(swlist.list_name()).second)
            return;
        if (swlist.get_info().empty())
            return;
        // Opening is put off to this point so that a run without lists writes no markup, and close
        // can print a plain message instead. Once m_empty is false the root element is open, and
        // close must follow the last list.
        if (m_empty)
        {
            if (m_dtd)
                std::cout << cli_frontend::s_softlist_xml_dtd;
            std::cout << "<softwarelists>\n";
            m_empty = false;
        }
        cli_frontend::output_single_softlist(std::cout, swlist);
    }

    // An empty filter takes all lists. The filter runs before handle, so a rejected name is not
    // recorded in m_written.
    void walk(device_t &root, std::function<bool(software_list_device const &)> const &filter = nullptr)
    {
        for (software_list_device &swlist : device_type_enumerator<software_list_device>(root))
            if (!filter || filter(swlist))
                handle(swlist);
    }

    bool empty() const noexcept { return m_empty; }

    void close(char const *message)
    {
        if (m_empty)
            std::cout << message;
        else
            std::cout << "</softwarelists>\n";
    }

private:
    bool const m_dtd;
    bool m_empty = true;
    std::unordered_set<std::string> m_written;
};

} // namespace

// Writes one softwarelist element with its children in the order the definition asks for, but
// neither declaration nor root element: for a complete document the caller must have written those
// to the same stream.
void cli_frontend::output_single_softlist(std::ostream &out, software_list_device &swlist)
{
    util::stream_format(out, "\t<softwarelist name=\"%s\" description=\"%s\">\n", escaped(swlist.list_name()),
                        escaped(swlist.description()));
    for (software_info const &swinfo : swlist.get_info())
    {
        util::stream_format(out, "\t\t<software name=\"%s\"", escaped(swinfo.short_name()));
        if (!swinfo.parent_name().empty())
            util::stream_format(out, " cloneof=\"%s\"", escaped(swinfo.parent_name()));
        // Full support writes nothing, because the definition's default is "yes".
        if (swinfo.supported() == software_support::PARTIAL)
            out << " supported=\"partial\"";
        else if (swinfo.supported() == software_support::NO)
            out << " supported=\"no\"";
        out << ">\n";
        util::stream_format(out, "\t\t\t<description>%s</description>\n", escaped(swinfo.long_name()));
        util::stream_format(out, "\t\t\t<year>%s</year>\n", escaped(swinfo.year()));
        util::stream_format(out, "\t\t\t<publisher>%s</publisher>\n", escaped(swinfo.publisher()));

        for (software_info_item const &info : swinfo.info())
            util::stream_format(out, "\t\t\t<info name=\"%s\" value=\"%s\"/>\n", escaped(info.name()),
                                escaped(info.value()));
        for (software_info_item const &feature : swinfo.shared_features())
            util::stream_format(out, "\t\t\t<sharedfeat name=\"%s\" value=\"%s\"/>\n", escaped(feature.name()),
                                escaped(feature.value()));

        for (software_part const &part : swinfo.parts())
        {
            // The attribute is required: an empty interface is written empty, not left out.
            util::stream_format(out, "\t\t\t<part name=\"%s\" interface=\"%s\">\n", escaped(part.name()),
                                escaped(part.interface()));
            for (software_info_item const &feature : part.features())
                util::stream_format(out, "\t\t\t\t<feature name=\"%s\" value=\"%s\" />\n", escaped(feature.name()),
                                    escaped(feature.value()));
            // An empty table has no first entry to search from; the part is then written without
            // areas.
            if (!part.rom_data().empty())
            {
                rom_entry const *const first = rom_first_region(part.rom_data().data());
                // Two passes run over the same regions, data first and disks second, each in table
                // order: disk A, data B, data C come out as B, C, A. A single pass would put A
                // first and break the content model.
                for (bool const disks : {false, true})
                    for (rom_entry const *region = first; region; region = rom_next_region(region))
                        if (ROMREGION_ISDISKDATA(region) == disks)
                            output_region(out, region);
            }
            out << "\t\t\t</part>\n";
        }
        out << "\t\t</software>\n";
    }
    out << "\t</softwarelist>\n";
}

void cli_frontend::listsoftware(std::vector<std::string> const &args)
{
    // One writer serves both callbacks, so a list shared by several systems and device types
    // appears once, in a single document.
    softlist_writer writer(m_options.int_value(cli_frontend::OPTION_DTD) != 0);
    driver_enumerator drivlist(m_options);
    device_type_config types(m_options);
    select_by_pattern_list(
        drivlist, args, [&](driver_enumerator &) { writer.walk(drivlist.config()->root_device()); },
        [&](device_type type) { types.visit(type, [&](device_t &device) { writer.walk(device); }); });
    // A selection without lists is no error here: the message is printed and the verb returns
    // normally, unlike getsoftlist when it was given a pattern.
    writer.close("No software lists found for this system\n");
}

void cli_frontend::getsoftlist(std::vector<std::string> const &args)
{
    // Without an argument the pattern takes all lists, and arguments after the first are not read.
    // core_strwildcmp gives 0 on a match, hence the negation in the filter.
    char const *const pattern = args.empty() ? "*" : args[0].c_str();
    auto const filter = [pattern](software_list_device const &swlist)
    { return !core_strwildcmp(pattern, swlist.list_name()); };

    softlist_writer writer(m_options.int_value(cli_frontend::OPTION_DTD) != 0);
    driver_enumerator drivlist(m_options);
    while (drivlist.next())
        writer.walk(drivlist.config()->root_device(), filter);

    // The systems have been walked by now; this pass reaches lists that belong to a device type
    // but to no system's configuration. Lists already written are skipped by name in the shared
    // writer.
    device_type_config types(m_options);
    for (device_type type : registered_device_types)
        types.visit(type, [&](device_t &device) { writer.walk(device, filter); });

    // A name that matched no list is not success, and its error is the one line said of it.
    if (writer.empty() && !args.empty())
        throw emu_fatalerror(EMU_ERR_NO_SUCH_SYSTEM, "No matching software lists found for '%s'", pattern);
    // Reached with an empty writer only when no argument was given, so the message and the
    // exception cannot both appear. When the throw above happens, the writer has not opened the
    // document, so no half-written XML is left behind.
    writer.close("No such software lists found\n");
}
