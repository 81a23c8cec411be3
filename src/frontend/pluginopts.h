// The plug-ins found on disk: one record per "plugin.json" description, in the order found,
// with the start flag that the description, "plugin.ini" and the options set in turn.
#ifndef ZELK_FRONTEND_PLUGINOPTS_H
#define ZELK_FRONTEND_PLUGINOPTS_H

#include <list>
#include <string>

namespace util
{
class core_file;
}

class plugin_options
{
public:
    struct plugin
    {
        std::string name;
        std::string description;
        std::string type;
        std::string directory;
        bool start = false;
    };

    plugin_options() = default;

    std::list<plugin> &plugins() noexcept { return m_plugins; }
    std::list<plugin> const &plugins() const noexcept { return m_plugins; }

    // The first record of that exact name, or null.
    plugin *find(std::string const &name);

    // Loads every "plugin.json" in the folder (and below it when recursive); a folder that
    // cannot be listed is passed over without a word.
    void scan_directory(std::string const &path, bool recursive);
    // False, with the reason printed, when the file is not a valid description.
    bool load_plugin(std::string const &path);

    // Start flags from "plugin.ini"; throws options_exception on a bad line, changing nothing.
    void parse_ini_file(util::core_file &inifile);
    // The text of "plugin.ini" for the current flags; empty without plug-ins.
    std::string output_ini() const;

private:
    std::list<plugin> m_plugins;
};

#endif
