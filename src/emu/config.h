// Per-system configuration files ("default.cfg", one per system, and an optional controller
// file): subsystems register an element name with a load and a save callback; elements nobody
// claims are carried from the files read to the files written.
#ifndef ZELK_EMU_CONFIG_H
#define ZELK_EMU_CONFIG_H

#include "lib/util/delegate.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

class emu_file;
class running_machine;
class game_driver;

namespace util
{
class core_file;
}

namespace util::xml
{
class data_node;
class file;
} // namespace util::xml

enum class config_type : int
{
    INIT = 0,       // before any file
    CONTROLLER = 1, // the controller file
    DEFAULT = 2,    // the default.cfg file
    SYSTEM = 3,     // the system's own file
    FINAL = 4       // after every file
};

enum class config_level : int
{
    DEFAULT = 0,
    SOURCE = 1,
    BIOS = 2,
    PARENT = 3,
    SYSTEM = 4
};

class configuration_manager
{
public:
    using load_delegate = delegate<void(config_type, config_level, util::xml::data_node const *)>;
    using save_delegate = delegate<void(config_type, util::xml::data_node *)>;

    static constexpr int CONFIG_VERSION = 10;

    explicit configuration_manager(running_machine &machine);
    ~configuration_manager();
    configuration_manager(configuration_manager const &) = delete;
    configuration_manager &operator=(configuration_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    // Handlers run in byte order of their names; several under one name share one element.
    void config_register(std::string_view nodename, load_delegate load, save_delegate save);

    // Whether the system's own file supplied settings. A controller file that was asked for
    // and cannot be used is fatal.
    bool load_settings();
    void save_settings();

private:
    struct config_handler
    {
        load_delegate load;
        save_delegate save;
    };

    // A default or system file that existed but could not be used: kept aside at save time
    // instead of being replaced by a file that lost its settings.
    struct unusable_file
    {
        bool unusable = false;
        std::string path;
    };

    bool attempt_load(game_driver const &system, emu_file &file, std::string_view name, config_type which_type);
    bool load_xml(game_driver const &system, emu_file &file, config_type which_type);
    bool save_xml(util::core_file &file, config_type which_type);
    void save_file(std::string const &name, config_type which_type);
    void save_unhandled(std::unique_ptr<util::xml::file> &tree, util::xml::data_node const &systemnode);
    void restore_unhandled(util::xml::file const &tree, util::xml::data_node &systemnode);
    unusable_file *unusable_for(config_type which_type) noexcept;

    running_machine &m_machine;
    std::multimap<std::string, config_handler, std::less<>> m_typelist;
    std::unique_ptr<util::xml::file> m_unhandled_default;
    std::unique_ptr<util::xml::file> m_unhandled_system;
    unusable_file m_unusable_default;
    unusable_file m_unusable_system;
};

#endif
