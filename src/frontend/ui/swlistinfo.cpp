/*
 * Flattens a software item and one of its parts, or a bare system, into a record with its own
 * copies of the texts, and composes the info text shown for it. The alternate titles are the
 * exception to plain copying: they are references to strings inside the record's own info vector.
 * Whatever fills or replaces that vector must therefore keep its elements in place or rebuild the
 * references, which is why copying is written out by hand.
 */
#include "swlistinfo.h"

#include "emu/gamedrv.h"

#include "lib/util/language.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace
{

// Info names with a label of their own, in byte order for the binary search.
constexpr std::pair<char const *, char const *> SOFTWARE_INFO_NAMES[] = {{"alt_title", "Alternate Title"},
                                                                         {"author", "Author"},
                                                                         {"barcode", "Barcode Number"},
                                                                         {"developer", "Developer"},
                                                                         {"distributor", "Distributor"},
                                                                         {"install", "Installation Instructions"},
                                                                         {"isbn", "ISBN"},
                                                                         {"oem", "OEM"},
                                                                         {"original_publisher", "Original Publisher"},
                                                                         {"partno", "Part Number"},
                                                                         {"pcb", "PCB"},
                                                                         {"programmer", "Programmer"},
                                                                         {"release", "Release Date"},
                                                                         {"serial", "Serial Number"},
                                                                         {"usage", "Usage Instructions"},
                                                                         {"version", "Version"}};

// Returns either a translated label or the characters of name itself, so the result may be used
// only while name is alive. The constructor below appends it at once.
char const *info_label(std::string const &name)
{
    auto const found =
        std::lower_bound(std::begin(SOFTWARE_INFO_NAMES), std::end(SOFTWARE_INFO_NAMES), name,
                         [](auto const &entry, std::string const &key) { return std::string_view(entry.first) < key; });
    // The search yields the first name not less than the key, which need not be equal: "author2"
    // lands on "barcode", and a key past "version" lands on the end. Both then fall through to the
    // raw name.
    if (found != std::end(SOFTWARE_INFO_NAMES) && name == found->first)
        return util::lang_translate("swlist-info", found->second);
    return name.c_str();
}

} // namespace

// Leaves parentlongname empty and available false; neither can be told from the item and part
// alone.
ui_software_info::ui_software_info(software_info const &item, software_part const &p, game_driver const &d,
                                   std::string const &li, std::string const &is, std::string const &de)
    : shortname(item.short_name()), longname(item.long_name()), parentname(item.parent_name()), year(item.year()),
      publisher(item.publisher()), supported(item.supported()), part(p.name()), driver(&d), listname(li),
      interface(p.interface()), instance(is), devicetype(de)
{
    // The text opens with the long name and then a "list:item" line. A list "disks" and an item
    // "game" give "disks:game".
    infotext.append(longname)
        .append("\n\n")
        .append(util::lang_translate("swlist-info", "Software list/item"))
        .append("\n")
        .append(listname)
        .append(":")
        .append(shortname);
    // Reserving the full count is required for correctness, not just speed: alttitles keeps
    // references into these elements, and a reallocation during the loop would leave the earlier
    // ones dangling.
    info.reserve(item.info().size());
    for (software_info_item const &entry : item.info())
    {
        infotext.append("\n\n").append(info_label(entry.name())).append("\n").append(entry.value());
        // The entry is copied first, so that the title reference below binds to this record's copy
        // and not to the list's own item.
        info.emplace_back(entry);
        if (entry.name() == "alt_title")
            alttitles.emplace_back(info.back().value());
    }
}

// With startempty set to 1 and no list, part or interface, the record stands for the system
// started without software. It is marked available from the start.
ui_software_info::ui_software_info(game_driver const &d)
    : shortname(d.name), longname(d.type.fullname()), driver(&d), startempty(1), available(true)
{
}

ui_software_info::ui_software_info(ui_software_info const &that)
    : shortname(that.shortname), longname(that.longname), parentname(that.parentname), year(that.year),
      publisher(that.publisher), supported(that.supported), part(that.part), driver(that.driver),
      listname(that.listname), interface(that.interface), instance(that.instance), startempty(that.startempty),
      parentlongname(that.parentlongname), infotext(that.infotext), devicetype(that.devicetype), info(that.info),
      available(that.available)
{
    // The titles are missing from the initialisers above because copied references would still
    // point into the other record and dangle once it is gone.
    rebuild_alttitles();
}

ui_software_info &ui_software_info::operator=(ui_software_info const &that)
{
    if (this == &that)
        return *this;
    shortname = that.shortname;
    longname = that.longname;
    parentname = that.parentname;
    year = that.year;
    publisher = that.publisher;
    supported = that.supported;
    part = that.part;
    driver = that.driver;
    listname = that.listname;
    interface = that.interface;
    instance = that.instance;
    startempty = that.startempty;
    parentlongname = that.parentlongname;
    infotext = that.infotext;
    devicetype = that.devicetype;
    // From here until the rebuild below, the old title references may point at replaced strings,
    // so nothing may read alttitles in between.
    info = that.info;
    available = that.available;
    rebuild_alttitles();
    return *this;
}

// Needs info to be complete already. Entries named "alt_title", "serial", "alt_title" give two
// references, to the values of the first and third.
void ui_software_info::rebuild_alttitles()
{
    alttitles.clear();
    alttitles.reserve(std::count_if(info.begin(), info.end(),
                                    [](software_info_item const &entry) { return entry.name() == "alt_title"; }));
    for (software_info_item const &entry : info)
        if (entry.name() == "alt_title")
            alttitles.emplace_back(entry.value());
}
