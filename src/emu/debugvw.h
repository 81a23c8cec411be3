// The debugger's views of the machine. The views themselves come with the debugger's commands;
// until then there is no view to update or to tell the host about.
#ifndef ZELK_EMU_DEBUGVW_H
#define ZELK_EMU_DEBUGVW_H

class running_machine;

enum debug_view_type
{
    DVT_NONE = 0, // every view
    DVT_CONSOLE = 1,
    DVT_STATE = 2,
    DVT_DISASSEMBLY = 3,
    DVT_LOG = 5
};

class debug_view_manager
{
public:
    explicit debug_view_manager(running_machine &machine) noexcept : m_machine(machine) {}
    debug_view_manager(debug_view_manager const &) = delete;
    debug_view_manager &operator=(debug_view_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    // Recomputes every view of the type (every view for DVT_NONE).
    void update_all(debug_view_type type = DVT_NONE) noexcept { (void)type; }
    // Tells the host's front end about the views changed since the last flush.
    void flush_osd_updates() noexcept {}

private:
    running_machine &m_machine;
};

#endif
