// The user interface's input queue: events from the host's windows for the menus.
#ifndef ZELK_EMU_UIINPUT_H
#define ZELK_EMU_UIINPUT_H

class running_machine;

class ui_input_manager
{
public:
    explicit ui_input_manager(running_machine &machine) noexcept : m_machine(machine) {}
    ui_input_manager(ui_input_manager const &) = delete;
    ui_input_manager &operator=(ui_input_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

private:
    running_machine &m_machine;
};

#endif
