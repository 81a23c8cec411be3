#include "path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace util
{

namespace
{

constexpr char ascii_lower(char c) noexcept
{
    return ((c >= 'A') && (c <= 'Z')) ? char(c - 'A' + 'a') : c;
}

} // namespace

bool same_name_folded(std::string_view a, std::string_view b) noexcept
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// Names only, straight from the host's listing: the folder enumerator's entries carry a size and
// a date, one stat each, which a folder of thousands of sets would pay on every miss.
std::vector<std::string> list_folder_names(std::string const &folder)
{
    std::vector<std::string> names;
    if (DIR *const dir = ::opendir(folder.empty() ? "." : folder.c_str()))
    {
        while (dirent const *const entry = ::readdir(dir))
        {
            std::string_view const name(entry->d_name);
            if (name != "." && name != "..")
                names.emplace_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

// One pass, no sort: only the matches are compared.
std::string const *first_folded_match(std::vector<std::string> const &names, std::string_view name)
{
    std::string const *best = nullptr;
    for (std::string const &entry : names)
    {
        if (same_name_folded(entry, name) && (!best || entry < *best))
            best = &entry;
    }
    return best;
}

std::string resolve_file_case(std::string const &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return path;
    std::size_t const slash = path.find_last_of('/');
    std::string const folder = (slash == std::string::npos) ? std::string() : path.substr(0, slash + 1);
    std::string_view const name = std::string_view(path).substr(folder.size());
    if (name.empty())
        return std::string();
    std::vector<std::string> const names = list_folder_names(folder);
    std::string const *const match = first_folded_match(names, name);
    return match ? folder + *match : std::string();
}

} // namespace util
