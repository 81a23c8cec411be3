// The debugger's views of the machine.
#ifndef ZELK_EMU_DEBUGVW_H
#define ZELK_EMU_DEBUGVW_H

class running_machine;

class debug_view_manager
{
public:
    explicit debug_view_manager(running_machine &machine) noexcept : m_machine(machine) {}
    debug_view_manager(debug_view_manager const &) = delete;
    debug_view_manager &operator=(debug_view_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

private:
    running_machine &m_machine;
};

#endif
