/*
 * Builds and tears down the debugger of one machine and gets its open traces flushed when the
 * process exits. The constructor makes the shared state first, then the console, then the
 * commands, which are built from both. It then publishes the machine in an atomic pointer that the
 * exit handler reads. The destructor clears that pointer before it frees anything, so a later
 * flush finds null and does nothing.
 */
#include "debugger.h"

#include "debugcmd.h"
#include "debugcon.h"
#include "debugcpu.h"
#include "emu/device.h"
#include "emu/machine.h"
#include "emu/video.h"

#include "lib/osdcore/osdinterface.h"

#include <atomic>
#include <cstdlib>

namespace
{

// The machine whose debugger exists, for the flush at process exit.
std::atomic<running_machine *> s_abnormal_exit_machine{nullptr};
bool s_abnormal_exit_registered = false;
unsigned s_abnormal_exit_registrations = 0;

extern "C" void flush_traces_at_exit()
{
    debugger_flush_all_traces_on_abnormal_exit();
}

} // namespace

void debugger_flush_all_traces_on_abnormal_exit() noexcept
{
    if (running_machine *const machine = s_abnormal_exit_machine.load())
    {
        // An exception leaving this noexcept function would end in std::terminate, so a failed
        // flush is dropped.
        try
        {
            machine->debugger().cpu().flush_traces();
        }
        catch (...)
        {
        }
    }
}

debugger_manager::debugger_manager(running_machine &machine) : m_machine(machine)
{
    m_cpu = std::make_unique<debugger_cpu>(machine);
    m_console = std::make_unique<debugger_console>(machine);
    // A start-up script that cannot be opened ends the construction here.
    m_commands = std::make_unique<debugger_commands>(machine, *m_cpu, *m_console);
    s_abnormal_exit_machine.store(&machine);
    // The handler looks the machine up when it runs, so one registration serves each later
    // debugger; atexit entries cannot be withdrawn.
    if (!s_abnormal_exit_registered)
    {
        std::atexit(flush_traces_at_exit);
        ++s_abnormal_exit_registrations;
        s_abnormal_exit_registered = true;
    }
    // A host debugger that refuses the machine ends the construction: no destructor forgets it.
    try
    {
        machine.osd().init_debugger();
    }
    catch (...)
    {
        s_abnormal_exit_machine.store(nullptr);
        throw;
    }
}

debugger_manager::~debugger_manager()
{
    s_abnormal_exit_machine.store(nullptr);
    m_console.reset();
    m_cpu.reset();
    m_commands.reset();
}

unsigned debugger_manager::abnormal_exit_registrations() noexcept
{
    return s_abnormal_exit_registrations;
}

// The halt is only requested; nothing happens when no CPU is visible or it has no debug state.
void debugger_manager::debug_break()
{
    if (device_t *const visible = m_console->get_visible_cpu())
        if (device_debug *const debug = visible->debug())
            debug->halt_on_next_instruction("Internal breakpoint\n");
}

void debugger_manager::refresh_display()
{
    m_machine.video().frame_update(true);
}

bool debugger_manager::within_instruction_hook() const noexcept
{
    return (m_machine.debug_flags & DEBUG_FLAG_ENABLED) && m_cpu->within_instruction_hook();
}

bool debugger_manager::comment_save()
{
    return m_cpu->comment_save();
}
