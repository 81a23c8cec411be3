// The front end's user interface: start-up screens, pop-ups, menus. This first version keeps
// what the machine asks of it (the start-up text, the latest pop-up); drawing, menus and the
// start-up screens come with the user-interface issue.
#ifndef ZELK_FRONTEND_ZELKUI_H
#define ZELK_FRONTEND_ZELKUI_H

#include "uimain.h"

#include <string>

class render_container;

class zelk_ui_manager : public ui_manager
{
public:
    explicit zelk_ui_manager(running_machine &machine) noexcept : ui_manager(machine) {}

    void init() {}
    // Readies the interface for a machine; for now only the throttle follows "throttle".
    void initialize(running_machine &machine);
    void display_startup_screens(bool first_time) { m_first_time = first_time; }
    void update_and_render(render_container &container) { (void)container; }

    void popup_time_string(int seconds, std::string message) override;
    void set_startup_text(char const *text, bool force) override;

    std::string const &startup_text() const noexcept { return m_startup_text; }
    std::string const &popup_text() const noexcept { return m_popup_text; }
    int popup_seconds() const noexcept { return m_popup_seconds; }
    bool first_time() const noexcept { return m_first_time; }

private:
    std::string m_startup_text;
    std::string m_popup_text;
    int m_popup_seconds = 0;
    bool m_first_time = false;
};

// The category index (the UI's INI files) and the favourites: read with the UI options once the
// system-selection menus exist.
class inifile_manager
{
public:
    inifile_manager() noexcept = default;
};

class favorite_manager
{
public:
    favorite_manager() noexcept = default;
};

// The cheat engine of one machine: cheat files are read once the cheat issue builds it.
class cheat_manager
{
public:
    explicit cheat_manager(running_machine &machine) noexcept : m_machine(machine) {}
    running_machine &machine() const noexcept { return m_machine; }

private:
    running_machine &m_machine;
};

#endif
