/*
 * Works backwards from the end of a name and returns slices of the caller's characters, valid only
 * while those exist.
 */
#include "filename.h"

#include "path.h"

#include <cctype>
#include <cstddef>

std::string_view core_filename_extract_base(std::string_view name, bool strip_extension)
{
    std::size_t start = name.size();
    while (start != 0 && !util::is_directory_separator(name[start - 1]))
        --start;
    std::string_view const base = name.substr(start);
    if (base.empty())
        return {};

    if (strip_extension)
    {
        std::size_t const period = base.rfind('.');
        // The position counts from the start of the base, so "dir/.rc" keeps ".rc", while
        // "a.tar.gz" gives "a.tar".
        if (period != std::string_view::npos && period != 0)
            return base.substr(0, period);
    }
    return base;
}

std::string_view core_filename_extract_extension(std::string_view name, bool strip_period)
{
    std::size_t const period = name.rfind('.');
    if (period == std::string_view::npos)
        return {};
    // For "name." period + 1 equals the size, which substr accepts, giving an empty view.
    return name.substr(strip_period ? period + 1 : period);
}

bool core_filename_ends_with(std::string_view name, std::string_view ending)
{
    // Must come first: the subtraction below would wrap and make substr throw.
    if (ending.size() > name.size())
        return false;
    std::string_view const tail = name.substr(name.size() - ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i)
    {
        if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(ending[i])))
            return false;
    }
    return true;
}
