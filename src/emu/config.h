// Per-system configuration files: handlers by node name, called with each file's settings in
// the load and save passes.
#ifndef ZELK_EMU_CONFIG_H
#define ZELK_EMU_CONFIG_H

#include "delegate.h"

#include <map>
#include <string>

class running_machine;

namespace util::xml
{
class data_node;
}

enum class config_type : int
{
    INIT = 0,      // before any file
    CONTROLLER = 1, // the controller file
    DEFAULT = 2,   // the default.cfg file
    SYSTEM = 3,    // the system's own file
    FINAL = 4      // after every file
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

    explicit configuration_manager(running_machine &machine);
    configuration_manager(configuration_manager const &) = delete;
    configuration_manager &operator=(configuration_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    // Handlers run in node-name order; several may share a name.
    void config_register(std::string_view nodename, load_delegate load, save_delegate save);

    // The files come later: both run only the passes before and after them, with no node.
    bool load_settings();
    void save_settings();

private:
    struct config_handler
    {
        load_delegate load;
        save_delegate save;
    };

    running_machine &m_machine;
    std::multimap<std::string, config_handler, std::less<>> m_typelist;
};

#endif
