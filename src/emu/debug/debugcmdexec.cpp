// Execution control: stepping, running until a condition, choosing the observed and suspended
// processors, the processor list, the machine time and the resets.
#include "debugcmd.h"

#include "debugbuf.h"
#include "debugcon.h"
#include "debugcpu.h"
#include "emu/device.h"
#include "emu/diexec.h"
#include "emu/distate.h"
#include "express.h"
#include "emu/machine.h"
#include "emu/schedule.h"

#include <functional>

namespace
{

// Bounds the number of instructions that execute_go_next_instruction disassembles for one command.
constexpr u64 GNI_LIMIT = 512;

using cpu_test = bool (*)(device_debug const &);

} // namespace

// Gives the CPU that the stepping and running commands act on. A null result has already been
// reported on the console, so callers just stop.
device_t *debugger_commands::visible_cpu_or_complain()
{
    device_t *const cpu = m_console.get_visible_cpu();
    if (!cpu)
        m_console.printf("No valid CPU is currently selected\n");
    return cpu;
}

// A condition parsed on the CPU's table; "1" when absent or empty.
bool debugger_commands::condition_text(std::string_view param, device_t &cpu, std::string &text)
{
    // Parsing against this CPU's own symbols checks the condition before it is handed on; an
    // invalid one is reported by the validator and the caller does not run the machine.
    parsed_expression condition(cpu.debug()->symtable());
    if (!m_console.validate_expression_parameter(param, condition))
        return false;
    // The text is passed on, not the parsed expression, because the go calls take a string. "1" is
    // true at each test, so an omitted condition does not filter anything.
    text = condition.is_empty() ? "1" : condition.original_string();
    return true;
}

// The count is checked before a CPU is looked up, so a bad number is the error reported when both
// are wrong. This order recurs in the commands below that take a number.
void debugger_commands::execute_step(params const &params)
{
    u64 steps = 1;
    if (!params.empty() && !m_console.validate_number_parameter(params[0], steps))
        return;
    // The casts keep the low 32 bits and read them as signed: 0x100000005 steps 5 times, and
    // 0xFFFFFFFF is passed as -1.
    if (device_t *const cpu = visible_cpu_or_complain())
        cpu->debug()->single_step(int(s32(u32(steps))));
}

void debugger_commands::execute_over(params const &params)
{
    u64 steps = 1;
    if (!params.empty() && !m_console.validate_number_parameter(params[0], steps))
        return;
    if (device_t *const cpu = visible_cpu_or_complain())
        cpu->debug()->single_step_over(int(s32(u32(steps))));
}

void debugger_commands::execute_out(params const &)
{
    if (device_t *const cpu = visible_cpu_or_complain())
        cpu->debug()->single_step_out();
}

void debugger_commands::execute_go(params const &params)
{
    // Without a parameter, go receives the all-ones address, cut to the width of offs_t.
    u64 address = ~u64(0);
    if (!params.empty() && !m_console.validate_number_parameter(params[0], address))
        return;
    if (device_t *const cpu = visible_cpu_or_complain())
        cpu->debug()->go(offs_t(address));
}

void debugger_commands::execute_go_vblank(params const &)
{
    if (device_t *const cpu = visible_cpu_or_complain())
        cpu->debug()->go_vblank();
}

void debugger_commands::execute_go_interrupt(params const &params)
{
    // When no line is given, the all-ones value narrows to 0xFFFFFFFF and reaches go_interrupt as
    // -1.
    u64 irqline = ~u64(0);
    if (!params.empty() && !m_console.validate_number_parameter(params[0], irqline))
        return;
    if (device_t *const cpu = visible_cpu_or_complain())
        cpu->debug()->go_interrupt(int(s32(u32(irqline))));
}

void debugger_commands::execute_go_exception(params const &params)
{
    u64 exception = ~u64(0);
    if (!params.empty() && !m_console.validate_number_parameter(params[0], exception))
        return;
    device_t *const cpu = visible_cpu_or_complain();
    if (!cpu)
        return;
    std::string condition;
    // Unlike the number, the condition can be checked only once the CPU is known, since its
    // symbols are needed to parse it.
    if (!condition_text(params.size() > 1 ? params[1] : std::string_view(), *cpu, condition))
        return;
    cpu->debug()->go_exception(int(s32(u32(exception))), condition.c_str());
}

void debugger_commands::execute_go_time(params const &params)
{
    u64 milliseconds = ~u64(0);
    if (!params.empty() && !m_console.validate_number_parameter(params[0], milliseconds))
        return;
    // The full 64-bit count is passed, without the narrowing that the step counts go through.
    if (device_t *const cpu = visible_cpu_or_complain())
        cpu->debug()->go_milliseconds(milliseconds);
}

void debugger_commands::execute_go_privilege(params const &params)
{
    device_t *const cpu = visible_cpu_or_complain();
    std::string condition;
    // The test of cpu must stand first, because condition_text takes a reference and the pointer
    // may be null. On a failure the message is already printed and nothing runs.
    if (cpu && condition_text(params.empty() ? std::string_view() : params[0], *cpu, condition))
        cpu->debug()->go_privilege(condition.c_str());
}

// One handler for both branch commands; `sense` is fixed when the command is registered and is
// passed through unchanged.
void debugger_commands::execute_go_branch(bool sense, params const &params)
{
    device_t *const cpu = visible_cpu_or_complain();
    std::string condition;
    if (cpu && condition_text(params.empty() ? std::string_view() : params[0], *cpu, condition))
        cpu->debug()->go_branch(sense, condition.c_str());
}

// Finds the address that lies `count` instructions further on in memory and runs to it. The
// instructions are measured by disassembly, not executed, so the target follows the layout of the
// code and takes no account of branches, calls or returns on the way.
void debugger_commands::execute_go_next_instruction(params const &params)
{
    u64 count = 1;
    if (!params.empty() && !m_console.validate_number_parameter(params[0], count))
        return;
    // A count of zero ends quietly, without a message and without starting the machine.
    if (count == 0)
        return;
    if (count > GNI_LIMIT)
    {
        m_console.printf("Too many instructions (must be %d or fewer)\n", int(GNI_LIMIT));
        return;
    }
    device_t *const cpu = visible_cpu_or_complain();
    if (!cpu)
        return;
    device_state_interface *state;
    if (!cpu->interface(state))
    {
        m_console.printf("No state interface available for %s\n", cpu->name());
        return;
    }
    if (!debug_disasm_buffer::can_disassemble(*cpu))
    {
        m_console.printf("No disassembler available for %s\n", cpu->name());
        return;
    }
    // A CPU that does not register this state entry is measured from address 0.
    offs_t pc = state->state_find_entry(STATE_GENPCBASE) ? state->pcbase() : 0;
    debug_disasm_buffer const buffer(*cpu);
    // The low 16 bits of the disassembly information serve as the instruction's length. From
    // 0x100, with lengths 1, 3 and 2 and a count of 3, pc goes through 0x101 and 0x104 to 0x106.
    for (u64 i = 0; i < count; ++i)
        pc = buffer.next_pc_wrap(pc, buffer.disassemble_info(pc) & 0xffff);
    cpu->debug()->go(pc);
}

void debugger_commands::execute_next(params const &)
{
    if (device_t *const cpu = visible_cpu_or_complain())
        cpu->debug()->go_next_device();
}

void debugger_commands::execute_focus(params const &params)
{
    device_t *cpu;
    if (!m_console.validate_cpu_parameter(params[0], cpu))
        return;
    // The chosen CPU is observed before the others are ignored, so at no moment is the whole set
    // ignored, even if this one was ignored until now.
    cpu->debug()->ignore(false);
    for (device_execute_interface &exec :
         device_interface_enumerator<device_execute_interface>(m_machine.root_device()))
        if (&exec.device() != cpu)
            exec.device().debug()->ignore(true);
    m_console.printf("Now focused on CPU '%s'\n", cpu->tag());
}

namespace
{

// The four commands that list or change the observed and suspended CPUs.
struct cpu_flag_command
{
    cpu_test listed;
    // A format with one %s, for the first tag; list_cpus appends further tags in quotes after a
    // comma.
    char const *head;
    // Printed instead when no CPU passes the test.
    char const *none;
};

// Tells whether a CPU apart from the given one passes the test. Leaving out the given one answers
// what would remain if its state changed.
bool any_other_cpu(running_machine &machine, device_t const &cpu, cpu_test test)
{
    for (device_execute_interface &exec : device_interface_enumerator<device_execute_interface>(machine.root_device()))
        if (&exec.device() != &cpu && test(*exec.device().debug()))
            return true;
    return false;
}

// Joins the matching tags into one line. For two ignored CPUs a and b it reads "Currently ignoring
// device 'a', 'b'".
void list_cpus(running_machine &machine, debugger_console &console, cpu_flag_command const &command)
{
    std::string line;
    for (device_execute_interface &exec : device_interface_enumerator<device_execute_interface>(machine.root_device()))
    {
        if (!command.listed(*exec.device().debug()))
            continue;
        if (line.empty())
            line = util::string_format(command.head, exec.device().tag());
        else
            line += util::string_format(", '%s'", exec.device().tag());
    }
    console.printf("%s\n", line.empty() ? std::string(command.none) : line);
}

// Looks up the whole list before change_cpus touches anything, so a wrong name in third place
// leaves the first two CPUs unchanged. On false, `cpus` may hold the names found so far.
bool resolve_cpus(debugger_console &console, debugger_commands::params const &params, std::vector<device_t *> &cpus)
{
    for (std::string_view const param : params)
    {
        device_t *cpu;
        if (!console.validate_cpu_parameter(param, cpu))
            return false;
        cpus.push_back(cpu);
    }
    return true;
}

// This and the three tests below are plain functions so that they can serve as cpu_test pointers,
// both for the listings and for the guard.
bool ignored(device_debug const &debug)
{
    return !debug.observing();
}
bool observed(device_debug const &debug)
{
    return debug.observing();
}
bool suspended(device_debug const &debug)
{
    return debug.suspended();
}
bool running(device_debug const &debug)
{
    return !debug.suspended();
}

} // namespace

namespace
{

// One of the four: the listing, the guard that keeps one CPU in the state (none for observe and
// resume), the change and the report.
struct cpu_change
{
    cpu_flag_command listing;
    cpu_test keep_one; // null: no guard
    // May be null when keep_one is, as it is not read then.
    char const *refusal;
    void (*apply)(device_debug &);
    char const *done;
};

// The shared body of ignore, observe, suspend and resume: no parameters lists the CPUs, otherwise
// the named ones are changed in order.
void change_cpus(running_machine &machine, debugger_console &console, debugger_commands::params const &params,
                 cpu_change const &change)
{
    if (params.empty())
        return list_cpus(machine, console, change.listing);
    std::vector<device_t *> cpus;
    if (!resolve_cpus(console, params, cpus))
        return;
    for (device_t *const cpu : cpus)
    {
        // The guard sees the changes of the parameters before it.
        if (change.keep_one && !any_other_cpu(machine, *cpu, change.keep_one))
        {
            console.printf(change.refusal);
            return;
        }
        change.apply(*cpu->debug());
        console.printf(change.done, cpu->tag());
    }
}

} // namespace

// The guard asks for another observed CPU, so the last one under observation cannot be ignored.
void debugger_commands::execute_ignore(params const &params)
{
    change_cpus(m_machine, m_console, params,
                {{ignored, "Currently ignoring device '%s'", "Not currently ignoring any devices"},
                 observed,
                 "Can't ignore all devices!\n",
                 [](device_debug &d) { d.ignore(true); },
                 "Now ignoring device '%s'\n"});
}

void debugger_commands::execute_observe(params const &params)
{
    change_cpus(m_machine, m_console, params,
                {{observed, "Currently observing CPU '%s'", "Not currently observing any devices"},
                 nullptr,
                 nullptr,
                 [](device_debug &d) { d.ignore(false); },
                 "Now observing device '%s'\n"});
}

// The guard asks for another running CPU, so that one is left to execute after the change.
void debugger_commands::execute_suspend(params const &params)
{
    change_cpus(m_machine, m_console, params,
                {{suspended, "Currently suspended device '%s'", "No currently suspended devices"},
                 running,
                 "Can't suspend all devices!\n",
                 [](device_debug &d) { d.suspend(true); },
                 "Suspended device '%s'\n"});
}

// Without parameters this lists the suspended CPUs, as suspend does, since those are the ones it
// can act on.
void debugger_commands::execute_resume(params const &params)
{
    change_cpus(m_machine, m_console, params,
                {{suspended, "Currently suspended device '%s'", "No currently suspended devices"},
                 nullptr,
                 nullptr,
                 [](device_debug &d) { d.suspend(false); },
                 "Resumed device '%s'\n"});
}

void debugger_commands::execute_cpulist(params const &)
{
    // Advances only for CPUs that are printed, so the numbers stay consecutive when one without
    // the needed state entry is skipped.
    int index = 0;
    for (device_execute_interface &exec :
         device_interface_enumerator<device_execute_interface>(m_machine.root_device()))
    {
        device_state_interface const *state;
        // The interface test must come first, since it is what fills in `state`. The asterisk
        // marks the CPU that the stepping commands act on.
        if (exec.device().interface(state) && state->state_find_entry(STATE_GENPCBASE))
            m_console.printf("[%s%d] %s\n", &exec.device() == m_console.get_visible_cpu() ? "*" : "", index++,
                             exec.device().tag());
    }
}

void debugger_commands::execute_time(params const &)
{
    // Nine decimals show the machine's time down to the nanosecond.
    m_console.printf("%s\n", m_machine.time().as_string(9));
}

void debugger_commands::execute_softreset(params const &)
{
    // The reset is scheduled and not carried out inside the handler; the hard reset below works
    // the same way.
    m_machine.schedule_soft_reset();
}

void debugger_commands::execute_hardreset(params const &)
{
    m_machine.schedule_hard_reset();
}
