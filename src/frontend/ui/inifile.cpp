#include "inifile.h"

#include "uiopts.h"
#include "utils.h"

#include "drivenum.h"
#include "fileio.h"

#include "corefile.h"
#include "filename.h"
#include "unicode.h"

#include "osdoutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace
{

constexpr std::size_t LINE_SIZE = 256;

// Reads one line into the buffer, keeping its first LINE_SIZE - 1 bytes and consuming the rest up
// to its end, so that a piece of a long line is never taken for a line of its own. The text stops
// at the line end (removed). False at the end of the file.
bool read_line(util::core_file &file, char (&buffer)[LINE_SIZE], std::string_view &line)
{
    if (!file.gets(buffer, int(LINE_SIZE)))
        return false;
    std::size_t const stored = ::strnlen(buffer, LINE_SIZE);
    line = std::string_view(buffer, stored);
    bool ended = !line.empty() && (line.back() == '\r' || line.back() == '\n');
    if (!ended && stored == LINE_SIZE - 1)
    {
        char rest[LINE_SIZE];
        while (file.gets(rest, int(LINE_SIZE)))
        {
            std::size_t const n = ::strnlen(rest, LINE_SIZE);
            if (n && (rest[n - 1] == '\r' || rest[n - 1] == '\n'))
                break;
            if (n < LINE_SIZE - 1)
                break; // the end of the file without a line end
        }
    }
    line = line.substr(0, std::min(line.find('\r'), line.find('\n')));
    return true;
}

} // namespace

inifile_manager::inifile_manager(ui_options &options) : m_options(options)
{
    std::string const searchpath(options.value("categorypath"));
    file_enumerator path(searchpath);
    for (osd::directory::entry const *dir = path.next(); dir; dir = path.next())
    {
        std::string name(dir->name);
        if (!core_filename_ends_with(name, ".ini"))
            continue;
        emu_file file(std::string(searchpath), OPEN_FLAG_READ);
        if (!file.open(name))
            init_category(std::move(name), file);
    }

    ui::wide_collation const collation;
    std::stable_sort(m_files.begin(), m_files.end(),
                     [&collation](auto const &a, auto const &b)
                     { return collation.before(wstring_from_utf8(a.first), wstring_from_utf8(b.first)); });
}

void inifile_manager::init_category(std::string &&filename, util::core_file &file)
{
    categoryindex index;
    char buffer[LINE_SIZE];
    std::string_view line;
    while (read_line(file, buffer, line))
    {
        if (line.empty() || line.front() != '[')
            continue;
        std::string_view name = line.substr(1);
        name = name.substr(0, std::min(name.find(']'), std::size_t(255)));
        if (name == "FOLDER_SETTINGS")
            continue;
        std::uint64_t offset = 0;
        if (file.tell(offset))
            continue;
        index.emplace_back(std::string(name), std::int64_t(offset));
    }
    if (index.empty())
        return;

    ui::wide_collation const collation;
    std::stable_sort(index.begin(), index.end(),
                     [&collation](auto const &a, auto const &b)
                     { return collation.before(wstring_from_utf8(a.first), wstring_from_utf8(b.first)); });
    m_files.emplace_back(std::move(filename), std::move(index));
}

void inifile_manager::load_ini_category(std::size_t file, std::size_t category,
                                        std::unordered_set<game_driver const *> &result) const
{
    std::string const &filename = m_files[file].first;
    std::int64_t const offset = m_files[file].second[category].second;

    emu_file fp(std::string(m_options.value("categorypath")), OPEN_FLAG_READ);
    if (fp.open(filename))
    {
        osd_printf_error("Failed to open category file %s for reading\n", filename);
        return;
    }
    util::core_file &input = fp;
    std::uint64_t position = 0;
    if (input.seek(offset, SEEK_SET) || input.tell(position) || position != std::uint64_t(offset))
    {
        osd_printf_error("Failed to seek to category offset in file %s\n", filename);
        return;
    }

    char buffer[LINE_SIZE];
    std::string_view line;
    while (read_line(input, buffer, line))
    {
        if (buffer[0] == '[' || buffer[0] == '\0')
            break;
        std::string const name(line.substr(0, 255));
        int const found = driver_list::find(name.c_str());
        if (found >= 0)
            result.insert(&driver_list::driver(std::size_t(found)));
    }
}

char *chartrimcarriage(char *str)
{
    if (char *const lf = std::strrchr(str, '\n'))
        *lf = '\0';
    if (char *const cr = std::strrchr(str, '\r'))
        *cr = '\0';
    return str;
}

char const *strensure(char const *str)
{
    return str ? str : "";
}

int getprecisionchr(char const *str)
{
    char const *const point = std::strchr(str, '.');
    return point ? int(std::strlen(point + 1)) : 1;
}
