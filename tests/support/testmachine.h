// A machine built the way the program builds one: real options, a real configuration of a
// system record, a real running machine, with its log lines captured.
#ifndef ZELK_TESTS_SUPPORT_TESTMACHINE_H
#define ZELK_TESTS_SUPPORT_TESTMACHINE_H

#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "emu/machine.h"
#include "emu/main.h"
#include "emu/mconfig.h"
#include "emu/save.h"
#include "emu/schedule.h"

#include "testosd.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::test
{

class test_machine
{
public:
    // setup adjusts the options before the configuration is built. Tests of the scheduler and
    // the memory system leave out the sound manager, whose update timer and saved time would
    // stand among the timers and state entries they count, and on a machine without screens
    // the video manager, for its frame timer.
    enum class sound
    {
        WITH,
        WITHOUT
    };
    explicit test_machine(game_driver const &system, std::function<void(emu_options &)> const &setup = {},
                          sound with_sound = sound::WITH);
    // The same over options and a host of the caller's (a real host, as the program has), which
    // must outlive the machine. The host is not started: init_host() does that.
    test_machine(game_driver const &system, emu_options &options, osd_interface &host,
                 std::function<void(emu_options &)> const &setup = {}, sound with_sound = sound::WITH);
    ~test_machine();
    test_machine(test_machine const &) = delete;
    test_machine &operator=(test_machine const &) = delete;

    emu_options &options() noexcept { return m_options; }
    osd_interface &host() noexcept { return m_host; }
    // Starts the host on the machine, as the machine's start does before its video manager.
    void init_host();
    // The devices' pre-save and post-load steps, registered as the machine's start does.
    void register_device_state_steps();
    // The soft reset's timer, as the machine's start allocates it (schedule_soft_reset needs it).
    void allocate_soft_reset_timer();
    machine_config &config() noexcept { return *m_config; }
    running_machine &machine() noexcept { return *m_machine; }
    device_t &root() noexcept { return m_config->root_device(); }
    test_osd_interface &osd() noexcept { return m_osd; }
    template <class DeviceClass> DeviceClass &device(char const *tag)
    {
        return dynamic_cast<DeviceClass &>(*m_config->device(tag));
    }

    // A new crosshair manager, built as the machine's start builds it once the ports exist; the
    // one made with the other managers is kept aside, as its callbacks stay registered.
    void rebuild_crosshairs();
    // A new natural keyboard over the ports as they are now, as the machine's start builds it
    // after the port manager; the earlier one is kept aside, as its timer stays allocated.
    natural_keyboard &rebuild_natkeyboard();

    // The start-up steps that the machine's run takes.
    void set_phase(machine_phase phase) noexcept { m_machine->m_current_phase = phase; }
    // With the debugger enabled, the debugger is made first, as the machine's start makes it.
    void start_all_devices();
    // Stops every device, in tree order.
    void stop_all_devices();
    // Starts every device, then resets the tree as the machine's first soft reset does.
    void start_and_reset();

    // Runs the real scheduler's timeslices until the base time reaches the target exactly.
    void run_until(attotime const &target);

    // What the main loop does with a scheduled save or load after each timeslice.
    void handle_saveload() { m_machine->handle_saveload(); }
    // The latest pop-up the machine showed through its user interface.
    std::string const &popup_text() const noexcept { return m_popup_text; }
    int popup_seconds() const noexcept { return m_popup_seconds; }
    int popup_count() const noexcept { return m_popup_count; }
    // Calls of the interface's menu_reset.
    int menu_resets() const noexcept { return m_menu_resets; }
    // Puts the caller's interface (the front end's, for its own tests) in place of the rig's
    // pop-up recorder; the machine's pop-ups and start-up texts go there from now on.
    void set_ui(std::unique_ptr<ui_manager> ui);
    // Start-up texts go here while set; with a menu active the interface refuses them.
    static inline std::vector<std::string> *s_startup_texts = nullptr;
    static inline bool s_menu_active = false;

    // Destroys the machine's tilemap manager alone, for tests of what outlives it.
    void destroy_tilemap_manager();

    // Every logerror line received, in order.
    std::vector<std::string> const &log() const noexcept { return m_log; }
    void clear_log() { m_log.clear(); }

private:
    emu_options &setup_options(std::function<void(emu_options &)> const &setup);
    void build(sound with_sound);

    std::unique_ptr<emu_options> m_own_options;
    emu_options &m_options;
    test_osd_interface m_osd;
    osd_interface &m_host;
    machine_manager m_manager;
    std::unique_ptr<machine_config> m_config;
    std::unique_ptr<running_machine> m_machine;
    std::vector<std::string> m_log;
    emu_timer *m_run_until_timer = nullptr;
    std::string m_popup_text;
    int m_popup_seconds = 0;
    int m_popup_count = 0;
    int m_menu_resets = 0;
    class popup_ui;
    std::unique_ptr<ui_manager> m_ui;
    std::vector<std::unique_ptr<crosshair_manager>> m_retired_crosshairs;
    std::vector<std::unique_ptr<natural_keyboard>> m_retired_natkeyboards;
};

// The bytes a device registered for save states under an item name, or null; tests read and
// set a device's saved members through it.
void *saved_item(running_machine &machine, device_t const &device, std::string_view item);
template <typename T> T &saved(running_machine &machine, device_t const &device, std::string_view item)
{
    return *static_cast<T *>(saved_item(machine, device, item));
}

// A device's own save-state entries in registration order (the device base's clock items left
// out): the item name after the last "/", the element size and the element count.
struct saved_layout
{
    std::string name;
    unsigned size;
    unsigned count;
    bool operator==(saved_layout const &) const = default;
};
std::vector<saved_layout> device_saved_layout(running_machine &machine, device_t const &device);

// Where an entry's bytes start in a state that write_buffer wrote, its header included; npos
// when no entry has this name.
std::size_t state_offset(save_manager const &save, std::string_view name);
// The machine's state as write_buffer writes it, registration first closed as the run closes it;
// empty when the write fails.
std::vector<u8> saved_state(save_manager &save);

} // namespace zelk::test

#endif
