#include "mconfig.h"

#include <stdexcept>

machine_config::token::token(machine_config &host, device_t &device) noexcept : m_host(&host), m_device(&device)
{
    m_host->m_current_device = m_device;
}

machine_config::token::token(token &&that) noexcept : m_host(that.m_host), m_device(that.m_device)
{
    that.m_host = nullptr;
    that.m_device = nullptr;
}

machine_config::token::~token()
{
    if (m_host)
        m_host->m_current_device = nullptr;
}

machine_config::machine_config(device_type root_type) : m_root_device(root_type.create(*this, "root", nullptr, 0))
{
    // Every lookup by tag walks from the root, so a configuration never stands without one.
    if (!m_root_device)
        throw std::invalid_argument("machine_config: no root device type");
}

machine_config::~machine_config() = default;

machine_config::token machine_config::begin_configuration(device_t &device) noexcept
{
    return token(*this, device);
}
