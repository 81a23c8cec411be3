#include "dimemory.h"

device_memory_interface::device_memory_interface(machine_config const &mconfig, device_t &device)
    : device_interface(device, "memory")
{
    (void)mconfig;
    device.m_interfaces.m_memory = this;
}

device_memory_interface::~device_memory_interface() = default;

address_space &device_memory_interface::set_space(int spacenum, std::unique_ptr<address_space> &&space)
{
    if (unsigned(spacenum) >= m_addrspace.size())
        m_addrspace.resize(unsigned(spacenum) + 1);
    m_addrspace[spacenum] = std::move(space);
    return *m_addrspace[spacenum];
}

void device_memory_interface::set_addrmap(int spacenum, address_map_constructor map)
{
    if (spacenum < 0)
        throw emu_fatalerror("set_addrmap called with negative space number %d\n", spacenum);
    if (unsigned(spacenum) >= m_address_map.size())
        m_address_map.resize(unsigned(spacenum) + 1);
    m_address_map[spacenum] = std::move(map);
}

void device_memory_interface::interface_config_complete()
{
    for (auto const &[spacenum, config] : memory_space_config())
    {
        if (unsigned(spacenum) >= m_address_config.size())
            m_address_config.resize(unsigned(spacenum) + 1, nullptr);
        m_address_config[spacenum] = config;
    }
}
