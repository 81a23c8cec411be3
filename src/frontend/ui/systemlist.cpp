#include "systemlist.h"

#include "drivenum.h"
#include "gamedrv.h"

namespace ui
{

system_list &system_list::instance()
{
    static system_list list;
    return list;
}

system_list::~system_list()
{
    if (m_thread.joinable())
        m_thread.join();
}

void system_list::cache_data(ui_options const &)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_started)
        return;
    m_started = true;
    m_thread = std::thread([this] { build(); });
}

void system_list::build()
{
    // Filled before the level is published; nobody reads it until then.
    std::vector<ui_system_info> systems;
    systems.reserve(driver_list::total());
    for (std::size_t index = 0; index < driver_list::total(); ++index)
    {
        game_driver const &driver = driver_list::driver(index);
        systems.push_back(ui_system_info{&driver, index, driver.type.fullname()});
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    m_systems = std::move(systems);
    m_available |= AVAIL_SYSTEM_NAMES;
    m_condition.notify_all();
}

void system_list::wait_available(unsigned bits)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_condition.wait(lock, [this, bits] { return (m_available & bits) == bits; });
}

bool system_list::is_available(unsigned bits)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return (m_available & bits) == bits;
}

} // namespace ui
