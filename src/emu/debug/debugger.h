// The debugger of one machine: the shared execution state, the console and the command set,
// made only while the machine has the debugger enabled.
#ifndef ZELK_EMU_DEBUG_DEBUGGER_H
#define ZELK_EMU_DEBUG_DEBUGGER_H

#include <memory>

class debugger_commands;
class debugger_console;
class debugger_cpu;
class running_machine;

// Flushes the trace stream of every traced device of the machine whose debugger exists; nothing
// when there is none. Registered to run at process exit, and called by the host's terminate
// handler. Not async-signal-safe: a fatal signal must not call it (every traced line is flushed
// as it is written, so a fault loses at most the line being written).
void debugger_flush_all_traces_on_abnormal_exit() noexcept;

class debugger_manager
{
public:
    explicit debugger_manager(running_machine &machine);
    ~debugger_manager();
    debugger_manager(debugger_manager const &) = delete;
    debugger_manager &operator=(debugger_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }
    debugger_commands &commands() const noexcept { return *m_commands; }
    debugger_cpu &cpu() const noexcept { return *m_cpu; }
    debugger_console &console() const noexcept { return *m_console; }

    // Stops the visible CPU at its next instruction ("Internal breakpoint").
    void debug_break();
    // Redraws the screens while the machine is stopped.
    void refresh_display();
    // Whether the debugger stands inside an instruction hook, mid-frame.
    bool within_instruction_hook() const noexcept;
    bool comment_save();

    // How many times the process registered the exit flush: at most once.
    static unsigned abnormal_exit_registrations() noexcept;

private:
    running_machine &m_machine;
    std::unique_ptr<debugger_commands> m_commands;
    std::unique_ptr<debugger_cpu> m_cpu;
    std::unique_ptr<debugger_console> m_console;
};

#endif
