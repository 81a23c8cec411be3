/*
 * Implements the device that stands for one software list in a machine: it reads the list's XML
 * file on demand, searches it, matches parts to image devices and checks its contents. parse()
 * fills the file name, names, items and error text once, and release() drops them so that the list
 * can be read again. Searches return pointers into the item list, which release() invalidates. The
 * static functions work across all list or image devices of a machine configuration. The validity
 * check parses, reports problems and releases again.
 */
#include "softlist_dev.h"

#include "diimage.h"
#include "emuopts.h"
#include "fileio.h"
#include "machine.h"
#include "mconfig.h"

#include "lib/util/corestr.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/util/unicode.h"
#include "validity.h"

#include <cstring>
#include <map>
#include <set>

#include <sstream>
#include <stdexcept>
#include <vector>

DEFINE_DEVICE_TYPE(SOFTWARE_LIST, software_list_device, "software_list", "Software List")

false_software_list_loader const false_software_list_loader::s_instance;

// Ignores its arguments and refuses the load by returning false.
bool false_software_list_loader::load_software(device_image_interface &, software_list_device &, std::string_view,
                                               rom_entry const *) const
{
    return false;
}

software_list_device::software_list_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, SOFTWARE_LIST, tag, owner, clock)
{
}

software_list_device::~software_list_device() = default;

// Nothing is read at start; the file is opened by the first call of parse().
void software_list_device::device_start() {}

void software_list_device::parse()
{
    // The flag makes repeated calls cheap and also protects the items: parse_software_list
    // appends, so a second run without release() would add each item twice.
    if (m_parsed)
        return;

    m_errors.clear();
    emu_file file(mconfig().options().value(emu_options::OPTION_HASHPATH), OPEN_FLAG_READ);
    std::error_condition const filerr = file.open(m_list_name + ".xml");
    // Taken after open() and kept whether or not it succeeded, because the messages below and the
    // validity check print it.
    m_file_name = file.filename();
    if (!filerr)
    {
        // The parser writes its messages here. The collected text becomes m_errors, and if that is
        // not empty the validity check reports it and goes no further.
        std::ostringstream errs;
        parse_software_list(static_cast<util::core_file &>(file), m_file_name, m_short_name, m_description, m_items,
                            errs);
        file.close();
        m_errors = std::move(errs).str();
    }
    else if (filerr == std::errc::no_such_file_or_directory)
        osd_printf_verbose("%s: Software list %s not found\n", tag(), m_file_name);
    else
        m_errors = util::string_format("Error opening file: %s\n", m_file_name);

    // Set after a failure too, so a missing or unreadable file is not tried again until release().
    // A missing file leaves m_errors empty and is mentioned only in verbose output; other open
    // errors are recorded.
    m_parsed = true;
}

void software_list_device::release()
{
    osd_printf_verbose("%s: Resetting %s\n", tag(), m_list_name);
    m_parsed = false;
    m_file_name.clear();
    m_short_name.clear();
    m_description.clear();
    m_errors.clear();
    // Destroys the items with their parts, so pointers from find() and find_approx_matches() must
    // not be used after this. The list name and the filter are left alone, which allows the same
    // list to be parsed again.
    m_items.clear();
}

software_info const *software_list_device::find(std::string_view look_for)
{
    if (look_for.empty())
        return nullptr;
    // A pattern can fit several items; the first in list order is returned. The wildcard
    // comparison gives zero for a match, hence the negation below.
    bool const iswild = look_for.find_first_of("*?") != std::string_view::npos;
    for (software_info const &info : get_info())
    {
        if ((iswild && !core_strwildcmp(look_for, info.short_name())) || util::streqlower(look_for, info.short_name()))
            return &info;
    }
    return nullptr;
}

namespace
{

std::u32string prepare_for_matching(std::string_view text)
{
    // Both sides of a comparison must go through this. Form D splits an accented letter into its
    // base letter and a mark, so it still shares the base with a plain spelling. UTF-32 makes the
    // edit distance count code points, not bytes.
    return ustr_from_utf8(normalize_unicode(text, unicode_normalization_form::D, true));
}

} // namespace

void software_list_device::find_approx_matches(std::string_view name, int matches, software_info const **list,
                                               char const *interface)
{
    // Returns before `list` is touched, so a caller that may pass an empty name has to initialise
    // the array itself.
    if (name.empty())
        return;
    if (matches < 0)
        throw std::length_error("software_list_device::find_approx_matches: negative count");

    // Parallel to `list`, best match first. The starting value of 2.0 marks a free slot: a
    // candidate with a lower penalty displaces it. A negative count has to be refused earlier, as
    // the cast would make it a huge size.
    std::vector<double> penalty(std::size_t(matches), 2.0);
    for (int i = 0; i < matches; ++i)
        list[i] = nullptr;

    std::u32string const search = prepare_for_matching(name);
    for (software_info const &swinfo : get_info())
    {
        for (software_part const &swpart : swinfo.parts())
        {
            if ((interface && !swpart.matches_interface(interface)) || is_compatible(swpart) != FILTER_COMPATIBLE)
                continue;

            // An item scores by the better of its two names, so a search for either the
            // description or the short name can find it.
            double const longpenalty = util::edit_distance(search, prepare_for_matching(swinfo.long_name()));
            double const shortpenalty = util::edit_distance(search, prepare_for_matching(swinfo.short_name()));
            double const curpenalty = std::min(longpenalty, shortpenalty);

            // An item with several matching parts is listed once.
            bool duplicate = false;
            // The penalty depends only on the item's names, so another part of the same item gives
            // exactly the same value and comparing doubles for equality works. Filled slots come
            // first, so the scan can stop at the first null.
            for (int i = 0; i < matches && list[i]; ++i)
            {
                if (penalty[std::size_t(i)] == curpenalty && list[i]->long_name() == swinfo.long_name() &&
                    list[i]->short_name() == swinfo.short_name())
                {
                    duplicate = true;
                    break;
                }
            }
            if (duplicate)
                continue;

            // Insertion from the back, shifting worse entries down. With penalties 0.1, 0.4, 2.0
            // and a new 0.2, the new entry takes slot 2, then 0.4 moves to slot 2 and the new one
            // to slot 1, and 0.1 ends the loop. On a tie the earlier item keeps its place.
            for (int i = matches - 1; i >= 0; --i)
            {
                if (curpenalty >= penalty[std::size_t(i)])
                    break;
                if (i < matches - 1)
                {
                    list[i + 1] = list[i];
                    penalty[std::size_t(i) + 1] = penalty[std::size_t(i)];
                }
                list[i] = &swinfo;
                penalty[std::size_t(i)] = curpenalty;
            }
        }
    }
}

softlist_filter_result software_list_device::is_compatible(software_part const &swpart) const
{
    if (!m_filter)
        return FILTER_COMPATIBLE;

    std::vector<std::string> filters;
    std::string const filt = std::string(m_filter) + ",";
    // Each filter keeps its comma: "NTSC,PAL" becomes "NTSC," and "PAL,". The comma appended above
    // guarantees that find() succeeds in each round; without it the last word would give npos.
    for (std::string::size_type start = 0; start < filt.size();)
    {
        std::string::size_type const comma = filt.find(',', start);
        filters.emplace_back(filt.substr(start, comma + 1 - start));
        start = comma + 1;
    }

    auto const contains_any = [&filters](std::string const &text)
    {
        // A substring search, for which the callers also append a comma to the feature text. The
        // comma marks the end of a word, so the filter "PAL," is not found in "PAL60,".
        for (std::string const &word : filters)
            if (text.find(word) != std::string::npos)
                return true;
        return false;
    };

    // Tested first, so a part that names a filter in both features is incompatible. One without a
    // compatibility feature passes, while one whose feature names none of the filters gives
    // FILTER_MISSING.
    char const *const incompatibility = swpart.feature("incompatibility");
    if (incompatibility && contains_any(std::string(incompatibility) + ","))
        return FILTER_INCOMPATIBLE;

    char const *const compatibility = swpart.feature("compatibility");
    if (!compatibility)
        return FILTER_COMPATIBLE;
    return contains_any(std::string(compatibility) + ",") ? FILTER_COMPATIBLE : FILTER_MISSING;
}

software_list_device *software_list_device::find_by_name(machine_config const &config, std::string_view name)
{
    // Compares the configured list name exactly, so no list file has to be parsed for the lookup.
    for (software_list_device &swlistdev : device_type_enumerator<software_list_device>(config.root_device()))
        if (swlistdev.list_name() == name)
            return &swlistdev;
    return nullptr;
}

device_image_interface *
software_list_device::find_mountable_image(machine_config const &config, software_part const &part,
                                           std::function<bool(device_image_interface const &)> filter)
{
    // Only the exact value "no" stops the search; a missing feature or another value lets it go
    // on.
    char const *const mount = part.feature("automount");
    if (mount && !std::strcmp(mount, "no"))
        return nullptr;

    for (device_image_interface &image : device_interface_enumerator<device_image_interface>(config.root_device()))
    {
        // Devices without an interface are skipped before the comparison, which needs a real
        // string. The image's interface may be a comma-separated list, and a part without
        // interface fits each of the remaining devices. The filter has the last word.
        char const *const interface = image.image_interface();
        if (interface && part.matches_interface(interface) && filter(image))
            return &image;
    }
    return nullptr;
}

device_image_interface *software_list_device::find_mountable_image(machine_config const &config,
                                                                   software_part const &part)
{
    // Accepts only devices for which exists() is false, so an image already present is not chosen.
    return find_mountable_image(config, part, [](device_image_interface const &image) { return !image.exists(); });
}

void software_list_device::display_matches(machine_config const &config, char const *interface, std::string_view name)
{
    device_type_enumerator<software_list_device> iter(config.root_device());
    // The heading is printed when the machine has at least one list, before it is known whether
    // anything matches.
    if (iter.first())
        osd_printf_error(
            "\n\"%s\" approximately matches the following\nsupported software items (best match first):\n\n", name);

    for (software_list_device &swlistdev : iter)
    {
        // Must start out null: for an empty name find_approx_matches returns without writing to
        // it, and the test of the first slot then skips the list.
        software_info const *matches[16] = {};
        swlistdev.find_approx_matches(name, 16, matches, interface);
        if (!matches[0])
            continue;

        if (swlistdev.list_status() == softlist_status::ORIGINAL)
            osd_printf_error("* Software list \"%s\" (%s) matches: \n", swlistdev.list_name(), swlistdev.description());
        else
            osd_printf_error("* Compatible software list \"%s\" (%s) matches: \n", swlistdev.list_name(),
                             swlistdev.description());
        for (software_info const *match : matches)
            if (match)
                osd_printf_error("%-18s%s\n", match->short_name(), match->long_name());
        osd_printf_error("\n");
    }
}

//--------------------------------------------------------------------------------------------
// Validity checks

namespace
{

constexpr std::size_t MAX_LIST_NAME = 24;
constexpr std::size_t MAX_SOFTWARE_NAME = 16;
constexpr std::size_t MAX_PART_NAME = 16;
// The message for this limit spells out 127 in its text, so both have to change together. This and
// the other limits count bytes, not characters.
constexpr std::size_t MAX_ROM_LABEL = 127;
// Used only in the message; the check itself is a test for an empty name, which agrees with a
// minimum of 1.
constexpr int MIN_DATAAREA_NAME = 1;

bool is_name_char(char ch) noexcept
{
    return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
}

bool is_dataarea_char(char ch) noexcept
{
    return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || std::strchr("$.:_", ch) != nullptr;
}

bool is_rom_label_char(char ch) noexcept
{
    unsigned char const uch = static_cast<unsigned char>(ch);
    // The range test comes first so that a null character never reaches std::strchr, which would
    // find the string's terminator. The unsigned value puts bytes from 0x80 up above 0x7e whatever
    // the sign of char, so labels are limited to printable ASCII.
    return uch >= 0x20 && uch <= 0x7e && !std::strchr("!$%/:\\", ch);
}

bool is_year_char(char ch) noexcept
{
    // Only the characters are checked, not their order or number: "1987", "198?" and "1990+" all
    // pass.
    return (ch >= '0' && ch <= '9') || ch == '?' || ch == '+';
}

template <typename Pred> bool all_chars(std::string const &text, Pred pred)
{
    // An empty text passes, so callers that require content test for that separately.
    for (char ch : text)
        if (!pred(ch))
            return false;
    return true;
}

} // namespace

void software_list_device::device_validity_check(validity_checker &valid) const
{
    // Keyed by the list name and not by the device tag, so devices that share a list share one
    // check.
    if (!valid.check_once("softlist/" + m_list_name))
        return;
    if (valid.quick_mode())
        return;
    // Checking parses and releases the list: it is state of the device, not of its configuration.
    const_cast<software_list_device *>(this)->internal_validity_check(valid);
}

void software_list_device::internal_validity_check(validity_checker &valid)
{
    (void)valid;
    parse();

    // With parse errors the records may be incomplete, and the checks below would report the
    // consequences as further problems. The list is released on this path as well, so both exits
    // leave the device unparsed.
    if (!m_errors.empty())
    {
        osd_printf_error("%s: Errors parsing software list:\n%s", m_file_name, m_errors);
        release();
        return;
    }

    // Empty when the file was not found or its root gives no name; there is then nothing to
    // compare.
    if (!m_short_name.empty())
    {
        if (m_short_name != m_list_name)
            osd_printf_error("%s: Software list name %s does not match filename %s\n", m_file_name, m_short_name,
                             m_list_name);
        if (m_short_name.size() > MAX_LIST_NAME)
            osd_printf_error("%s: %s software list name must be %d characters or less\n", m_file_name, m_short_name,
                             int(MAX_LIST_NAME));
    }

    // Both maps point into m_items and are valid until the release() at the end. emplace() keeps
    // the first entry, so a message about a repeat can name the item that came before.
    std::map<std::string, software_info const *> names;
    std::map<std::string, software_info const *> descriptions;
    for (software_info const &swinfo : m_items)
    {
        std::string const &shortname = swinfo.short_name();
        char const *const file = m_file_name.c_str();

        if (swinfo.long_name().empty())
            osd_printf_error("%s: %s has no description\n", file, shortname);
        if (swinfo.year().empty())
            osd_printf_error("%s: %s has no year\n", file, shortname);
        if (swinfo.publisher().empty())
            osd_printf_error("%s: %s has no publisher\n", file, shortname);
        if (swinfo.parts().empty())
            osd_printf_error("%s: %s has no parts\n", file, shortname);

        auto const [namepos, newname] = names.emplace(shortname, &swinfo);
        if (!newname)
            osd_printf_error("%s: %s is a duplicate name (%s)\n", file, shortname, namepos->second->short_name());

        auto const [descpos, newdesc] = descriptions.emplace(swinfo.long_name(), &swinfo);
        if (!newdesc)
            osd_printf_error("%s: %s has duplicate description '%s' (%s)\n", file, shortname, swinfo.long_name(),
                             descpos->second->short_name());

        bool const is_clone = !swinfo.parent_name().empty();
        if (is_clone)
        {
            if (swinfo.parent_name() == shortname)
                osd_printf_error("%s: %s is set as a clone of itself\n", file, shortname);
            else
            {
                // Searches the whole list, so a parent may stand after its clone. Only one level
                // is allowed: a parent that has a parent of its own is an error.
                software_info const *const parent = find(swinfo.parent_name());
                if (!parent)
                    osd_printf_error("%s: %s is a clone of non-existent parent %s\n", file, shortname,
                                     swinfo.parent_name());
                else if (!parent->parent_name().empty())
                    osd_printf_error("%s: %s is a clone %s which is a clone of %s\n", file, shortname,
                                     swinfo.parent_name(), parent->parent_name());
            }
        }

        if (shortname.size() > MAX_SOFTWARE_NAME)
            osd_printf_error("%s: %s %s software name must be %d characters or less\n", file, shortname,
                             is_clone ? "clone" : "parent", int(MAX_SOFTWARE_NAME));

        if (!all_chars(shortname, is_name_char))
            osd_printf_error("%s: %s contains invalid characters\n", file, shortname);

        if (!swinfo.year().empty() && !all_chars(swinfo.year(), is_year_char))
            osd_printf_error("%s: %s has an invalid year '%s'\n", file, shortname, swinfo.year());

        std::set<std::string> part_names;
        for (software_part const &part : swinfo.parts())
        {
            std::string const &partname = part.name();
            if (part.interface().empty())
                osd_printf_error("%s: %s part %s has no interface\n", file, shortname, partname);
            if (part.rom_data().empty())
                osd_printf_error("%s: %s part %s has no data areas\n", file, shortname, partname);
            if (!part_names.insert(partname).second)
                osd_printf_error("%s: %s part %s has duplicate name\n", file, shortname, partname);
            if (partname.size() > MAX_PART_NAME)
                osd_printf_error("%s: %s part %s name must be %d characters or less\n", file, shortname, partname,
                                 int(MAX_PART_NAME));
            if (!all_chars(partname, is_name_char))
                osd_printf_error("%s: %s part %s contains invalid characters\n", file, shortname, partname);

            if (part.rom_data().empty())
                continue;

            std::map<std::string, u32> data_area_map;
            std::string area_name = "???";
            std::string file_name = "???";
            u32 area_size = 0;
            // Rows seen in the current area. It starts at 1 so that the first region row does not
            // report an empty area before it.
            unsigned placed = 1;
            for (rom_entry const &row : part.rom_data())
            {
                u32 const type = row.get_flags() & ROMENTRY_TYPEMASK;
                if (type == ROMENTRYTYPE_END)
                    break;
                if (type == ROMENTRYTYPE_REGION)
                {
                    if (placed == 0)
                        osd_printf_verbose("%s: %s part %s has empty data area '%s' (warning)\n", file, shortname,
                                           partname, area_name);
                    // The parser sets 0x4000 on disk areas, so these count as filled from the
                    // start and are not reported as empty.
                    placed = (row.get_flags() & (0x2000 | 0x4000)) ? 1 : 0;
                    area_name = row.name();
                    if (area_name.empty())
                        osd_printf_error(
                            "%s: %s part %s data area name '%s' is too short (must be at least %d characters)\n", file,
                            shortname, partname, area_name, MIN_DATAAREA_NAME);
                    if (!all_chars(area_name, is_dataarea_char))
                        osd_printf_error("%s: %s part %s data area name '%s' contains invalid characters\n", file,
                                         shortname, partname, area_name);
                    area_size = row.get_length();
                    if (!data_area_map.emplace(area_name, area_size).second)
                        osd_printf_error("%s: %s part %s data area has duplicate name '%s'\n", file, shortname,
                                         partname, area_name);
                    continue;
                }
                if (type == ROMENTRYTYPE_ROM)
                {
                    // Kept for the rows that follow: reload, continue and fill rows have no name
                    // of their own, and a message about them shows the file they belong to.
                    file_name = row.name();
                    if (file_name.size() > MAX_ROM_LABEL)
                        osd_printf_error("%s: %s part %s ROM label '%s' exceeds maximum 127 characters\n", file,
                                         shortname, partname, file_name);
                    if (!all_chars(file_name, is_rom_label_char))
                        osd_printf_error("%s: %s part %s ROM label '%s' contains invalid characters\n", file, shortname,
                                         partname, file_name);
                    util::hash_collection hashes;
                    if (!hashes.from_internal_string(row.hashdata()))
                        osd_printf_error("%s: %s part %s ROM '%s' has invalid hash string '%s'\n", file, shortname,
                                         partname, row.name(), row.hashdata());
                }
                // Rows in an area of size zero are neither counted nor measured. The end of a row
                // may equal the size: offset 0x4000 with length 0x4000 fits an area of 0x8000.
                // Offset 0xfffffff0 with length 0x20 sums to 0x100000010 and is caught, where 32
                // bits would give 0x10. Ignore rows count as content but are not measured.
                if (type != ROMENTRYTYPE_PARAMETER && area_size != 0)
                {
                    ++placed;
                    // In 64 bits, so that an offset near the top of the range cannot wrap past the check.
                    if (type != ROMENTRYTYPE_IGNORE && u64(area_size) < u64(row.get_offset()) + row.get_length())
                        osd_printf_error("%s: %s part %s ROM '%s' extends past the defined data area\n", file,
                                         shortname, partname, file_name);
                }
            }
            // An area is judged when the next region row arrives, so the last one has to be judged
            // after the loop.
            if (placed == 0)
                osd_printf_verbose("%s: %s part %s has empty data area '%s' (warning)\n", file, shortname, partname,
                                   area_name);
        }
    }

    // Frees the items once the checks are done; a later use has to parse the file again.
    release();
}
