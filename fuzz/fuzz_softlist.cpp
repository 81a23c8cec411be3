// The software list parser over any bytes: every item, part, feature and row is read back,
// the identifier split runs on the first item's name and the unsafe-name check on every row's.
#include "fuzzsupport.h"

#include "emu/romload.h"
#include "emu/softlist.h"

#include "lib/util/corefile.h"

#include <cstdint>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    util::core_file::ptr file;
    if (util::core_file::open_ram(data, size, OPEN_FLAG_READ, file))
        return 0;
    std::string name, description;
    std::list<software_info> items;
    std::ostringstream errors;
    parse_software_list(*file, "fuzz.xml", name, description, items, errors);

    std::size_t total = 0;
    for (software_info const &item : items)
    {
        total += item.short_name().size() + item.long_name().size() + item.info().size();
        (void)item.find_part("", nullptr);
        (void)item.has_multiple_parts("a,b");
        for (software_part const &part : item.parts())
        {
            (void)part.matches_interface(part.interface().c_str());
            (void)part.feature("compatibility");
            for (rom_entry const &row : part.rom_data())
            {
                total += row.name().size() + row.hashdata().size() + row.get_length();
                total += romload_unsafe_file_name(row.name()) ? 1 : 0;
            }
        }
    }
    if (!items.empty())
    {
        std::string list, software, part;
        (void)software_name_parse(items.front().short_name(), &list, &software, &part);
    }
    return total == 1 ? 1 : 0;
}
