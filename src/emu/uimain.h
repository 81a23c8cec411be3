// The user interface a machine draws over its screens, as the core sees it. The front end's
// user interface derives from it.
#ifndef ZELK_EMU_UIMAIN_H
#define ZELK_EMU_UIMAIN_H

#include <string>

class running_machine;

class ui_manager
{
public:
    explicit ui_manager(running_machine &machine) noexcept : m_machine(machine) {}
    virtual ~ui_manager() = default;
    ui_manager(ui_manager const &) = delete;
    ui_manager &operator=(ui_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    // Shows text for the given number of seconds; the base interface shows nothing.
    virtual void popup_time_string(int seconds, std::string message) { (void)seconds, (void)message; }
    virtual void set_startup_text(char const *text, bool force) { (void)text, (void)force; }
    virtual bool is_menu_active() { return false; }
    // Closes every menu; the host calls it before a window changes between windowed and full
    // screen.
    virtual void menu_reset() {}

protected:
    running_machine &m_machine;
};

#endif
