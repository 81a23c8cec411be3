// The program-wide list of known systems for the system browser: display and translated names,
// parents, browser order, the machine filters' lists and search keys. Built on its own thread at
// every machine start unless already built, and published in steps: a reader touches a piece only
// after the bit that publishes it is set.
#ifndef ZELK_FRONTEND_UI_SYSTEMLIST_H
#define ZELK_FRONTEND_UI_SYSTEMLIST_H

#include "utils.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class game_driver;
class ui_options;

namespace util
{
class core_file;
}

struct ui_system_info
{
    ui_system_info(game_driver const &d, int i, bool a) : driver(&d), index(i), available(a) {}

    game_driver const *driver;
    std::int32_t index;
    bool is_clone = false;
    bool available = false;

    std::string description;
    std::string parent;

    std::wstring description_reading;
    std::wstring parent_reading;

    std::u32string search_shortname;
    std::u32string search_description;
    std::u32string search_description_reading;
    std::u32string search_manufacturer_description;
    std::u32string search_manufacturer_reading;
    std::u32string search_default_description;
    std::u32string search_manufacturer_default_description;
};

void swap(ui_system_info &a, ui_system_info &b) noexcept;

namespace ui
{

// A text as the search compares it: decomposed, case folded, one code point per element.
std::u32string search_key(std::string_view text);

class system_list
{
public:
    enum available : unsigned
    {
        AVAIL_NONE = 0,
        AVAIL_NAMES = 1,
        AVAIL_SORTED = 2,
        AVAIL_BIOS_COUNT = 4,
        AVAIL_SEARCH_SHORTNAME = 8,
        AVAIL_SEARCH_DESCRIPTION = 16,
        AVAIL_SEARCH_MANUF_DESCRIPTION = 32,
        AVAIL_SEARCH_DEFAULT_DESCRIPTION = 64,
        AVAIL_SEARCH_MANUF_DEFAULT_DESCRIPTION = 128,
        AVAIL_FILTER_DATA = 256,
        AVAIL_ALL = 511
    };

    using system_vector = std::vector<ui_system_info>;
    using system_reference_vector = std::vector<std::reference_wrapper<ui_system_info>>;

    static system_list &instance();

    ~system_list();
    system_list(system_list const &) = delete;
    system_list &operator=(system_list const &) = delete;

    // Starts the build unless one was started since creation or the last reset.
    void cache_data(ui_options const &options);
    // Waits for a running build, then forgets everything so that the next cache_data builds anew.
    void reset_cache();
    // Blocks until every bit asked for is set.
    void wait_available(unsigned bits);
    bool is_available(unsigned bits) const noexcept { return (m_available.load() & bits) == bits; }

    system_vector &systems() noexcept { return m_systems; }
    system_reference_vector const &sorted_list() const noexcept { return m_sorted_list; }
    int bios_count() const noexcept { return m_bios_count; }
    machine_filter_data &filter_data() noexcept { return m_filter_data; }

    // Browser order: each family under its parent, by reading (else description) in the
    // collation; a stable sort.
    static void sort_browser_order(system_reference_vector &list, wide_collation const &coll);

    // Tests only: run before every build step, so that a failing step can be injected.
    void set_build_hook(std::function<void(unsigned)> hook) { m_build_hook = std::move(hook); }

private:
    system_list();

    void notify_available(unsigned bits);
    void do_cache_data(std::string const &historypath, std::string const &system_names);
    void build(std::string const &historypath, std::string const &system_names);
    void populate_list(bool copydesc);
    void load_titles(util::core_file &file);
    void populate_parents();
    ui_system_info *find_system(std::string_view shortname);

    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::thread m_thread;
    std::atomic<bool> m_started = false;
    std::atomic<unsigned> m_available = AVAIL_NONE;
    system_vector m_systems;
    system_reference_vector m_sorted_list;
    machine_filter_data m_filter_data;
    int m_bios_count = 0;
    std::function<void(unsigned)> m_build_hook;
    std::unique_ptr<wide_collation> m_collation; // made on the calling thread before the build
};

} // namespace ui

#endif
