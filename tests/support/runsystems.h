// Systems that run: a driver whose machine start arms an exit timer, devices that log what the
// machine does to them, and a machine manager and user interface that record their calls.
#ifndef ZELK_TESTS_SUPPORT_RUNSYSTEMS_H
#define ZELK_TESTS_SUPPORT_RUNSYSTEMS_H

#include "emu/attotime.h"
#include "emu/device.h"
#include "emu/diimage.h"
#include "emu/dinvram.h"
#include "emu/dirtc.h"
#include "emu/driver.h"
#include "emu/gamedrv.h"
#include "emu/main.h"
#include "emu/uimain.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class emu_timer;

namespace zelk::test
{

// Every event of the run systems, devices and recording manager, in order.
std::vector<std::string> &run_log();

// What the next run system does; installed for one scope with run_scenario_scope.
struct run_scenario
{
    // Emulated time after which the machine start's timer calls schedule_exit; never: no timer.
    attotime exit_after = attotime::from_msec(100);
    // Adds devices below the root.
    std::function<void(machine_config &, device_t &)> configure;
    // Runs at the end of the driver's machine start (notifiers, logerror receivers, timers).
    std::function<void(running_machine &)> on_machine_start;

    static run_scenario &current();
};

class run_scenario_scope
{
public:
    explicit run_scenario_scope(run_scenario scenario);
    ~run_scenario_scope();
    run_scenario_scope(run_scenario_scope const &) = delete;
    run_scenario_scope &operator=(run_scenario_scope const &) = delete;
};

class run_state : public driver_device
{
public:
    run_state(machine_config const &mconfig, device_type type, char const *tag);

    void run_config(machine_config &config);

    emu_timer *exit_timer() const noexcept { return m_exit_timer; }

protected:
    void machine_start() override;

private:
    void exit_expired(s32 param);

    emu_timer *m_exit_timer = nullptr;
};

// Logs "resolve", "start", "reset", "stop", its NVRAM and clock calls and its configuration
// passes, each followed by its tag. Its start can wait or fail as a test asks.
class run_log_device : public device_t, public device_nvram_interface, public device_rtc_interface
{
public:
    enum class failure
    {
        NONE,
        FATAL_WITH_CODE, // emu_fatalerror(2, ...)
        FATAL,           // emu_fatalerror without a code
        RUNTIME,         // std::runtime_error
        EMU_EXCEPTION,   // a bare emu_exception
        LATE_BIND,       // binding_type_exception from device_t to run_state
        TAG_ADD,         // tag_add_exception for ":dup"
        OTHER            // an int
    };

    run_log_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    // Starts only after this many deferred attempts.
    int m_defer = 0;
    // Starts only once the named sibling has started.
    std::string m_wait_for;
    failure m_failure = failure::NONE;
    // A value in the state registry, and the NVRAM contents.
    u32 m_value = 0x12345678;
    std::vector<u8> m_nvram = std::vector<u8>(8, 0xa5);
    int m_start_attempts = 0;
    // A clock without a battery is not set from the host.
    bool m_battery = true;

    void nvram_default() override;
    bool nvram_read(util::read_stream &file) override;
    bool nvram_write(util::write_stream &file) override;

protected:
    void device_resolve_objects() override;
    void device_start() override;
    void device_reset() override;
    void device_stop() override;
    void device_pre_save() override;
    void device_post_load() override;
    void rtc_clock_updated(int year, int month, int day, int day_of_week, int hour, int minute, int second) override;
    bool rtc_battery_backed() const override { return m_battery; }
};

// Media as the image loader will mount them: a file name recorded through the interface.
class run_image_device : public device_t, public device_image_interface
{
public:
    run_image_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    char const *image_type_name() const noexcept override { return "cartridge"; }
    char const *image_brief_type_name() const noexcept override { return "cart"; }
    bool is_readable() const noexcept override { return true; }
    bool is_writeable() const noexcept override { return false; }
    bool is_creatable() const noexcept override { return false; }
    bool is_reset_on_load() const noexcept override { return false; }
    char const *file_extensions() const noexcept override { return "bin"; }
    void mount(std::string const &filename) { set_image_filename(filename); }

protected:
    void device_start() override {}
};

// A user interface that records its pop-ups.
class recording_ui_manager : public ui_manager
{
public:
    using ui_manager::ui_manager;
    void popup_time_string(int seconds, std::string message) override;

    std::vector<std::pair<int, std::string>> m_popups;
};

// A machine manager that logs every hook into run_log() and makes a recording_ui_manager.
class recording_machine_manager : public machine_manager
{
public:
    using machine_manager::machine_manager;

    ui_manager *create_ui(running_machine &machine) override;
    void create_custom(running_machine &machine) override;
    void load_cheatfiles(running_machine &machine) override;
    void ui_initialize(running_machine &machine) override;
    void before_load_settings(running_machine &machine) override;
    void update_machine() override;

    recording_ui_manager *ui() const noexcept { return m_ui.get(); }

private:
    std::unique_ptr<recording_ui_manager> m_ui;
};

} // namespace zelk::test

DECLARE_DEVICE_TYPE(RUN_LOG_DEVICE, zelk::test::run_log_device)
DECLARE_DEVICE_TYPE(RUN_IMAGE_DEVICE, zelk::test::run_image_device)

// A plain system, one that supports save states, and a second plain one to switch to.
extern game_driver const driver_testsys;
extern game_driver const driver_testsave;
extern game_driver const driver_testnext;
// In no driver list: a system whose short name is abc.
extern game_driver const driver_abc;

#endif
