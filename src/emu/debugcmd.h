// The debugger's command set. This first version runs the start-up script ("debugscript");
// the commands come with the debug views.
#ifndef ZELK_EMU_DEBUGCMD_H
#define ZELK_EMU_DEBUGCMD_H

class debugger_console;
class debugger_cpu;
class running_machine;

class debugger_commands
{
public:
    debugger_commands(running_machine &machine, debugger_cpu &cpu, debugger_console &console);
    debugger_commands(debugger_commands const &) = delete;
    debugger_commands &operator=(debugger_commands const &) = delete;

private:
    running_machine &m_machine;
    debugger_cpu &m_cpu;
    debugger_console &m_console;
};

#endif
