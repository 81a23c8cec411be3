// The debugger's entry points that the rest of the system calls.
#ifndef ZELK_EMU_DEBUGGER_H
#define ZELK_EMU_DEBUGGER_H

class running_machine;

// Flushes the trace file of every device being traced, for a process about to die of a fault.
// Does nothing while no debugger is active. Async-signal-safe: the crash report calls it from
// its signal handler.
void debugger_flush_all_traces_on_abnormal_exit() noexcept;

// The debugger of one machine, made only when the machine has it enabled. Its console, command
// engine and comments come with the debugger core.
class debugger_manager
{
public:
    explicit debugger_manager(running_machine &machine);
    debugger_manager(debugger_manager const &) = delete;
    debugger_manager &operator=(debugger_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    // Stops the machine in the debugger; with no debugger core, a warning says so.
    void debug_break();
    // Writes the comments of every device; with no debugger core there are none.
    bool comment_save() { return true; }
    // Whether the debugger stands inside its instruction hook, mid-frame; never without a core.
    bool within_instruction_hook() const noexcept { return false; }

private:
    running_machine &m_machine;
};

#endif
