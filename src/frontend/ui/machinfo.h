// What the user must know about a system: its flags, the features its devices emulate badly or
// not at all, whether it offers BIOS choices and which kinds of inputs it has, with the warning
// predicates and status colours derived from them (machine_static_info, from a configuration
// that need not run); and, for the running machine, the start-up warnings text, the system
// information text and the short names of its screens (machine_info). The texts are built anew
// on every call, so they follow the ROM loader's counters and the clocks of the moment.
#ifndef ZELK_FRONTEND_UI_MACHINFO_H
#define ZELK_FRONTEND_UI_MACHINFO_H

#include "emu/device.h"
#include "emu/gamedrv.h"
#include "lib/util/palette.h"

#include <iosfwd>
#include <string>

class ioport_list;
class machine_config;
class running_machine;
class screen_device;
class ui_options;

namespace ui
{

class machine_static_info
{
public:
    machine_static_info(ui_options const &options, machine_config const &config);
    machine_static_info(ui_options const &options, machine_config const &config, ioport_list const &ports);

    ::machine_flags::type machine_flags() const noexcept { return m_flags; }
    device_feature::type unemulated_features() const noexcept { return m_unemulated_features; }
    device_feature::type imperfect_features() const noexcept { return m_imperfect_features; }
    bool has_bioses() const noexcept { return m_has_bioses; }
    bool has_dips() const noexcept { return m_has_dips; }
    bool has_config() const noexcept { return m_has_config; }
    bool has_keyboard() const noexcept { return m_has_keyboard; }
    bool has_test_switch() const noexcept { return m_has_test_switch; }
    bool has_analog() const noexcept { return m_has_analog; }

    bool has_warnings() const noexcept;
    bool has_severe_warnings() const noexcept;
    rgb_t status_color() const noexcept;
    rgb_t warnings_color() const;

protected:
    // A null list: the ports of the configuration's devices are gathered here.
    machine_static_info(ui_options const &options, machine_config const &config, ioport_list const *ports);

private:
    ui_options const &m_options;
    ::machine_flags::type m_flags;
    device_feature::type m_unemulated_features;
    device_feature::type m_imperfect_features;
    bool m_has_bioses = false;
    bool m_has_dips = false;
    bool m_has_config = false;
    bool m_has_keyboard = false;
    bool m_has_test_switch = false;
    bool m_has_analog = false;
};

class machine_info : public machine_static_info
{
public:
    // The UI options are those of the machine's user interface.
    machine_info(ui_options const &options, running_machine &machine);

    running_machine &machine() const noexcept { return m_machine; }

    std::string warnings_string() const;
    std::string game_info_string() const;
    std::string get_screen_desc(screen_device &screen) const;

private:
    running_machine &m_machine;
};

// The pieces of the warnings text, also listed device by device by the warning information menu.
void get_general_warnings(std::ostream &buf, running_machine &machine, machine_flags::type flags,
                          device_feature::type unemulated, device_feature::type imperfect);
void get_device_warnings(std::ostream &buf, device_feature::type unemulated, device_feature::type imperfect);
void get_system_warnings(std::ostream &buf, running_machine &machine, machine_flags::type flags,
                         device_feature::type unemulated, device_feature::type imperfect);

} // namespace ui

#endif
