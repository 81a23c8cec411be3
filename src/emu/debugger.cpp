#include "debugger.h"

#include "osdoutput.h"

void debugger_flush_all_traces_on_abnormal_exit() noexcept
{
    // No machine can enable the debugger yet, so there is never a trace file to flush.
}

debugger_manager::debugger_manager(running_machine &machine) : m_machine(machine)
{
}

void debugger_manager::debug_break()
{
    osd_printf_warning("Debugger break ignored: the debugger is not available yet\n");
}
