#include "datapath.h"

#include "fileio.h"

#include "lib/osdcore/osdlib.h"
#include "lib/util/options.h"

std::string emu_data_path(core_options const &options, std::string_view name)
{
    core_options::entry::shared_const_ptr const found = options.get_entry(name);
    char const *const value = found ? found->value() : nullptr;
    if (!value)
        return {};
    // A value equal to the default, as a written INI file holds it, is searched like the default.
    char const *const given = found->value_unsubstituted();
    if (!given || found->default_value() != given)
        return value;
    std::string result;
    path_iterator paths(value);
    for (std::string folder; paths.next(folder);)
    {
        if (!result.empty())
            result += ';';
        result += osd_find_shipped_folder(folder);
    }
    return result;
}
