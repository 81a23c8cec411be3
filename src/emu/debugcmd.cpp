#include "debugcmd.h"

#include "debugcon.h"
#include "emuopts.h"
#include "machine.h"

debugger_commands::debugger_commands(running_machine &machine, debugger_cpu &cpu, debugger_console &console)
    : m_machine(machine), m_cpu(cpu), m_console(console)
{
    // Opened while the machine initialises: a script that cannot be read is a fatal error.
    char const *const script = m_machine.options().value("debugscript");
    if (script && *script)
        m_console.source_script(script);
}
