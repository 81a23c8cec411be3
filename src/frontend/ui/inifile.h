// The user's category files: INI files in the "categorypath" folders whose sections list the
// short names of the systems in each category. Indexed once when made; a category's systems are
// read again from its file on request. And the user's favourite systems and software, kept in
// favorites.ini in the UI folder.
#ifndef ZELK_FRONTEND_UI_INIFILE_H
#define ZELK_FRONTEND_UI_INIFILE_H

#include "swlistinfo.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

class device_image_interface;
class game_driver;
class running_machine;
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

// System favourites (records that start the system empty) and software favourites, at most one
// per system and one per list, item and system. Every change rewrites favorites.ini at once; an
// empty set removes it.
class favorite_manager
{
public:
    explicit favorite_manager(ui_options &options);

    void add_favorite_system(game_driver const &driver);
    void add_favorite_software(ui_software_info const &swinfo);
    // The software mounted from lists in the machine's image devices, else its system.
    void add_favorite(running_machine &machine);

    bool is_favorite_system(game_driver const &driver) const;
    // The same list and item under any system.
    bool is_favorite_software(ui_software_info const &swinfo) const;
    bool is_favorite_system_software(ui_software_info const &swinfo) const;
    bool is_favorite(running_machine &machine) const;

    void remove_favorite_system(game_driver const &driver);
    void remove_favorite_software(ui_software_info const &swinfo);
    // The first mounted item that is a favourite, else (with no software mounted) the system.
    void remove_favorite(running_machine &machine);

    // Brings the display-ordered view up to date.
    void update_sorted();

    template <typename T> void for_each_favorite(T &&action) const
    {
        for (ui_software_info const &favorite : m_favorites)
            action(favorite);
    }
    template <typename T> void for_each_sorted(T &&action)
    {
        update_sorted();
        for (ui_software_info const &favorite : m_sorted)
            action(favorite);
    }

private:
    // A mounted item: the system, the list name and the item's short name.
    using running_software_key = std::tuple<game_driver const &, char const *, std::string const &>;

    struct favorite_compare
    {
        using is_transparent = void;

        bool operator()(ui_software_info const &lhs, ui_software_info const &rhs) const;
        bool operator()(ui_software_info const &lhs, game_driver const &rhs) const;
        bool operator()(game_driver const &lhs, ui_software_info const &rhs) const;
        bool operator()(ui_software_info const &lhs, running_software_key const &rhs) const;
        bool operator()(running_software_key const &lhs, ui_software_info const &rhs) const;
    };

    using favorites_set = std::set<ui_software_info, favorite_compare>;
    using sorted_favorites = std::vector<std::reference_wrapper<ui_software_info const>>;

    // Calls the action with each image device that holds an item from a software list, in tree
    // order, until it returns true; false when no device holds one.
    template <typename T> static bool apply_running_machine(running_machine &machine, T &&action);
    template <typename Key> void add_impl(Key &&key);
    template <typename Key> bool remove_impl(Key const &key);
    void load_favorites();
    void save_favorites();

    ui_options &m_options;
    favorites_set m_favorites;
    sorted_favorites m_sorted;
    bool m_need_sort = true;
};

// Cuts the text at its last LF, then at its last CR (so a line read with its end loses it).
char *chartrimcarriage(char *str);
// The text, or an empty one for null.
char const *strensure(char const *str);
// The number of characters after the first '.', or 1 when there is none.
int getprecisionchr(char const *str);

#endif
