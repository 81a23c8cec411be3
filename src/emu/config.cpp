#include "config.h"

configuration_manager::configuration_manager(running_machine &machine) : m_machine(machine)
{
}

void configuration_manager::config_register(std::string_view nodename, load_delegate load, save_delegate save)
{
    m_typelist.emplace(std::string(nodename), config_handler{std::move(load), std::move(save)});
}

bool configuration_manager::load_settings()
{
    for (auto &[name, handler] : m_typelist)
        if (!handler.load.isnull())
            handler.load(config_type::INIT, config_level::DEFAULT, nullptr);
    for (auto &[name, handler] : m_typelist)
        if (!handler.load.isnull())
            handler.load(config_type::FINAL, config_level::DEFAULT, nullptr);
    // No file was read, so no controller file failed.
    return true;
}

void configuration_manager::save_settings()
{
    for (auto &[name, handler] : m_typelist)
        if (!handler.save.isnull())
            handler.save(config_type::INIT, nullptr);
    for (auto &[name, handler] : m_typelist)
        if (!handler.save.isnull())
            handler.save(config_type::FINAL, nullptr);
}
