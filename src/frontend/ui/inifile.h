// The user's category files: INI files in the "categorypath" folders whose sections list the
// short names of the systems in each category. Indexed once when made; a category's systems are
// read again from its file on request.
#ifndef ZELK_FRONTEND_UI_INIFILE_H
#define ZELK_FRONTEND_UI_INIFILE_H

#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class game_driver;
class ui_options;

namespace util
{
class core_file;
}

class inifile_manager
{
public:
    explicit inifile_manager(ui_options &options);

    std::size_t file_count() const noexcept { return m_files.size(); }
    std::string const &file_name(std::size_t file) const { return m_files[file].first; }
    std::size_t category_count(std::size_t file) const { return m_files[file].second.size(); }
    std::string const &category_name(std::size_t file, std::size_t category) const
    {
        return m_files[file].second[category].first;
    }

    // Adds every system of the build that the category lists; failures are reported and leave
    // the set as it was.
    void load_ini_category(std::size_t file, std::size_t category,
                           std::unordered_set<game_driver const *> &result) const;

private:
    using categoryindex = std::vector<std::pair<std::string, std::int64_t>>;

    void init_category(std::string &&filename, util::core_file &file);

    ui_options &m_options;
    std::vector<std::pair<std::string, categoryindex>> m_files;
};

// Cuts the text at its last LF, then at its last CR (so a line read with its end loses it).
char *chartrimcarriage(char *str);
// The text, or an empty one for null.
char const *strensure(char const *str);
// The number of characters after the first '.', or 1 when there is none.
int getprecisionchr(char const *str);

#endif
