// The host adapter and MAC address of each emulated network device, kept in the system's
// configuration file ("network").
#ifndef ZELK_EMU_NETWORK_H
#define ZELK_EMU_NETWORK_H

#include "config.h"

class running_machine;

class network_manager
{
public:
    // Registers the "network" element.
    explicit network_manager(running_machine &machine);
    network_manager(network_manager const &) = delete;
    network_manager &operator=(network_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    void config_load(config_type cfg_type, config_level cfg_level, util::xml::data_node const *parentnode);
    void config_save(config_type cfg_type, util::xml::data_node *parentnode);

private:
    running_machine &m_machine;
};

#endif
