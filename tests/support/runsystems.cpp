/*
 * Provides drivers, devices and a machine manager that write the callbacks they receive as text
 * into one shared log, so the order of a whole run can be compared line by line. A scenario,
 * shared in the same way, supplies the configuration, the exit time and a start hook. The scope
 * object installs it and must still be alive when the machine is configured and started, because
 * the driver state reads the current scenario at both points.
 */
#include "runsystems.h"

#include "emu/config.h"
#include "emu/emucore.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/save.h"
#include "emu/schedule.h"

#include "lib/util/ioprocs.h"

#include <stdexcept>
#include <typeinfo>

namespace zelk::test
{

std::vector<std::string> &run_log()
{
    static std::vector<std::string> log;
    return log;
}

run_scenario &run_scenario::current()
{
    static run_scenario scenario;
    return scenario;
}

run_scenario_scope::run_scenario_scope(run_scenario scenario)
{
    // The log is cleared on entry only, so it can still be read after the scope has ended.
    run_scenario::current() = std::move(scenario);
    run_log().clear();
}

run_scenario_scope::~run_scenario_scope()
{
    // Puts back an empty scenario rather than the previous one, so scopes must not be nested: the
    // end of an inner scope would also drop the outer scenario.
    run_scenario::current() = run_scenario();
}

run_state::run_state(machine_config const &mconfig, device_type type, char const *tag)
    : driver_device(mconfig, type, tag)
{
}

void run_state::run_config(machine_config &config)
{
    if (run_scenario::current().configure)
        run_scenario::current().configure(config, *this);
}

void run_state::machine_start()
{
    // A permanent timer: it never keeps a state from being saved.
    m_exit_timer = machine().scheduler().timer_alloc(
        timer_expired_delegate(&run_state::exit_expired, "run_state::exit_expired", this));
    attotime const &after = run_scenario::current().exit_after;
    // With a time of never the timer stays unarmed, and something else has to end the run.
    if (!after.is_never())
        m_exit_timer->adjust(after);
    // Called last, when the exit timer is already allocated and, if wanted, armed.
    if (run_scenario::current().on_machine_start)
        run_scenario::current().on_machine_start(machine());
}

void run_state::exit_expired(s32)
{
    run_log().push_back("exit timer");
    machine().schedule_exit();
}

run_log_device::run_log_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, RUN_LOG_DEVICE, tag, owner, clock), device_nvram_interface(mconfig, *this),
      device_rtc_interface(mconfig, *this)
{
}

void run_log_device::device_resolve_objects()
{
    run_log().push_back(std::string("resolve ") + tag());
}

void run_log_device::device_start()
{
    // Counts attempts that throw as well: with m_defer at 2 and nothing else in the way, the
    // device starts with a count of 3.
    ++m_start_attempts;
    if (m_defer > 0)
    {
        --m_defer;
        throw device_missing_dependencies();
    }
    // Throws again on each attempt until the named sibling has started. The name must belong to an
    // existing sibling, as the lookup result is used directly.
    if (!m_wait_for.empty() && !siblingdevice(m_wait_for.c_str())->started())
        throw device_missing_dependencies();
    // Reached only once the dependencies are met, and placed before the log entry and the
    // registrations, so a failing device leaves no "start" line and nothing registered.
    switch (m_failure)
    {
    case failure::NONE:
        break;
    case failure::FATAL_WITH_CODE:
        throw emu_fatalerror(2, "device %s gave up", tag());
    case failure::FATAL:
        throw emu_fatalerror("device %s gave up", tag());
    case failure::RUNTIME:
        throw std::runtime_error("device start went wrong");
    case failure::EMU_EXCEPTION:
        throw emu_exception();
    case failure::LATE_BIND:
        throw binding_type_exception(typeid(run_state), typeid(device_t));
    case failure::TAG_ADD:
        throw tag_add_exception(":dup");
    // An int does not derive from std::exception, so only a handler for int or a catch-all
    // receives it.
    case failure::OTHER:
        throw 42;
    }
    run_log().push_back(std::string("start ") + tag());
    save_item(m_value, "m_value");
    // These two callbacks log no tag, so with several log devices their lines are identical and
    // only their number tells the devices apart.
    machine().save().register_presave(
        save_prepost_delegate([] { run_log().push_back("presave callback"); }, "run_log_device::presave"));
    machine().save().register_postload(
        save_prepost_delegate([] { run_log().push_back("postload callback"); }, "run_log_device::postload"));
    // Copied into both closures, so the log lines do not depend on the string returned by tag()
    // staying valid.
    std::string const name = tag();
    machine().configuration().config_register(
        "run_log",
        configuration_manager::load_delegate(
            [this, name](config_type type, config_level, util::xml::data_node const *)
            {
                // Read when the callback runs, not when it is registered, so the line shows
                // whether save registration was open at the moment the settings were loaded.
                char const *const registration =
                    machine().save().registration_allowed() ? " (registration open)" : " (registration closed)";
                // Loads of other types leave no line, whereas the save callback below logs each
                // type it is given.
                if (type == config_type::INIT)
                    run_log().push_back("config load INIT " + name + registration);
                else if (type == config_type::FINAL)
                    run_log().push_back("config load FINAL " + name + registration);
            }),
        configuration_manager::save_delegate(
            [name](config_type type, util::xml::data_node *)
            {
                // Indexed by the numeric value of config_type, so the order must follow that enum,
                // and a type added there needs a name here.
                static char const *const names[] = {"INIT", "CONTROLLER", "DEFAULT", "SYSTEM", "FINAL"};
                run_log().push_back(std::string("config save ") + names[int(type)] + " " + name);
            }));
}

void run_log_device::device_pre_save()
{
    run_log().push_back(std::string("pre_save ") + tag());
}

void run_log_device::device_post_load()
{
    run_log().push_back(std::string("post_load ") + tag());
}

void run_log_device::device_reset()
{
    run_log().push_back(std::string("reset ") + tag());
}

void run_log_device::device_stop()
{
    run_log().push_back(std::string("stop ") + tag());
}

void run_log_device::nvram_default()
{
    // Only logs the call: m_nvram keeps whatever it held.
    run_log().push_back(std::string("nvram default ") + tag() +
                        (machine().save().registration_allowed() ? " (registration open)" : " (registration closed)"));
}

bool run_log_device::nvram_read(util::read_stream &file)
{
    run_log().push_back(std::string("nvram read ") + tag() +
                        (machine().save().registration_allowed() ? " (registration open)" : " (registration closed)"));
    std::size_t actual = 0;
    // A short read may come back without an error, so the byte count is checked too. A file
    // smaller than m_nvram therefore reports failure, possibly with part of the array already
    // overwritten.
    return !file.read(m_nvram.data(), m_nvram.size(), actual) && actual == m_nvram.size();
}

bool run_log_device::nvram_write(util::write_stream &file)
{
    run_log().push_back(std::string("nvram write ") + tag());
    std::size_t actual = 0;
    // As with reading, success needs both no error and the full byte count.
    return !file.write(m_nvram.data(), m_nvram.size(), actual) && actual == m_nvram.size();
}

void run_log_device::rtc_clock_updated(int, int, int, int, int, int, int)
{
    // The time values are ignored; only the fact that the clock was set is logged.
    run_log().push_back(std::string("rtc set ") + tag());
}

run_image_device::run_image_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, RUN_IMAGE_DEVICE, tag, owner, clock), device_image_interface(mconfig, *this)
{
}

void recording_ui_manager::popup_time_string(int seconds, std::string message)
{
    // Keeps the popup with its duration in order of arrival, so it can be inspected later.
    m_popups.emplace_back(seconds, std::move(message));
}

ui_manager *recording_machine_manager::create_ui(running_machine &machine)
{
    run_log().push_back("create_ui");
    // The manager owns the interface and hands out a plain pointer. A second call destroys the
    // previous interface, so pointers to it, and the popups it recorded, are gone from then on.
    m_ui = std::make_unique<recording_ui_manager>(machine);
    return m_ui.get();
}

void recording_machine_manager::create_custom(running_machine &)
{
    run_log().push_back("create_custom");
}

void recording_machine_manager::load_cheatfiles(running_machine &)
{
    run_log().push_back("load_cheatfiles");
}

void recording_machine_manager::ui_initialize(running_machine &)
{
    run_log().push_back("ui_initialize");
}

void recording_machine_manager::before_load_settings(running_machine &)
{
    run_log().push_back("before_load_settings");
}

void recording_machine_manager::update_machine()
{
    run_log().push_back("update_machine");
}

namespace
{

// A system without ROMs still needs a table, holding just the end marker.
tiny_rom_entry const no_roms[] = {rom_end()};
constexpr auto run_creator = &emu::detail::driver_machine_creator<run_state, &run_state::run_config>;

} // namespace

} // namespace zelk::test

using zelk::test::run_state;

DEFINE_DEVICE_TYPE(RUN_LOG_DEVICE, zelk::test::run_log_device, "run_log", "Run Log Device")
DEFINE_DEVICE_TYPE(RUN_IMAGE_DEVICE, zelk::test::run_image_device, "run_image", "Run Image Device")
DEFINE_DRIVER_TYPE(ABC_TYPE, run_state, "abc", "Test ABC");
DEFINE_DRIVER_TYPE(TESTSYS_TYPE, run_state, "testsys", "Test System");
DEFINE_DRIVER_TYPE(TESTSAVE_TYPE, run_state, "testsave", "Test Saving System");
DEFINE_DRIVER_TYPE(TESTNEXT_TYPE, run_state, "testnext", "Test Next System");

// Without sound hardware of their own: a scenario that wants sound adds its devices.
#define RUN_SYSTEM(Name, Type, Flags)                                                                                  \
    game_driver const driver_##Name                                                                                    \
    {                                                                                                                  \
        Type, "0", "2024", "Test", zelk::test::run_creator, nullptr, nullptr, zelk::test::no_roms, nullptr, nullptr,   \
            machine_flags::NO_SOUND_HW | (Flags), #Name                                                                \
    }

RUN_SYSTEM(testsys, TESTSYS_TYPE, machine_flags::TYPE_OTHER);
// The only one of the four declared with SUPPORTS_SAVE; the others differ from one another in type
// and name alone.
RUN_SYSTEM(testsave, TESTSAVE_TYPE, machine_flags::TYPE_OTHER | machine_flags::SUPPORTS_SAVE);
RUN_SYSTEM(testnext, TESTNEXT_TYPE, machine_flags::TYPE_OTHER);
RUN_SYSTEM(abc, ABC_TYPE, machine_flags::TYPE_OTHER);
