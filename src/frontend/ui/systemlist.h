// The program-wide list of known systems for the system browser, built once on a background
// thread. cache_data starts the build (once per program run); wait_available blocks until the
// levels asked for are reached; systems() may be read once level 1 is. The thread is joined at
// program exit.
#ifndef ZELK_FRONTEND_UI_SYSTEMLIST_H
#define ZELK_FRONTEND_UI_SYSTEMLIST_H

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class game_driver;
class ui_options;

struct ui_system_info
{
    game_driver const *driver = nullptr;
    std::size_t index = 0;   // in the driver list
    std::string description; // the display name
};

namespace ui
{

class system_list
{
public:
    enum available : unsigned
    {
        AVAIL_NONE = 0,
        AVAIL_SYSTEM_NAMES = 1 // every system with its description
    };

    static system_list &instance();

    ~system_list();
    system_list(system_list const &) = delete;
    system_list &operator=(system_list const &) = delete;

    // Starts the background build the first time; later calls do nothing.
    void cache_data(ui_options const &options);
    // Blocks until every level in the bits is reached.
    void wait_available(unsigned bits);
    bool is_available(unsigned bits);

    // Indexed like the driver list; read only once level 1 is available.
    std::vector<ui_system_info> const &systems() const noexcept { return m_systems; }

private:
    system_list() = default;
    void build();

    std::mutex m_mutex;
    std::condition_variable m_condition;
    unsigned m_available = AVAIL_NONE;
    bool m_started = false;
    std::thread m_thread;
    std::vector<ui_system_info> m_systems;
};

} // namespace ui

#endif
