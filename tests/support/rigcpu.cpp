/*
 * Implements two executing devices and the disassembler of one of them. Each run logs its local
 * time, then a shared loop spends the cycle counter step by step, either by script or all at once.
 * Resets and input line changes are logged with the scheduler's time instead.
 */
#include "rigcpu.h"

#include "emu/machine.h"
#include "emu/schedule.h"

#include "lib/util/strformat.h"

DEFINE_DEVICE_TYPE(RIG_CPU, zelk::test::rig_cpu_device, "rig_cpu", "Rig Scripted CPU")
DEFINE_DEVICE_TYPE(RIG_EXEC, zelk::test::rig_exec_device, "rig_exec", "Rig Executing Device")

namespace zelk::test
{

namespace
{

// Spends the slice as the script says; each step is one instruction of the core.
template <typename Step> void run_script(rig_execute_log &log, Step &&on_instruction)
{
    do
    {
        // With a script of 3, 4 and a counter of 10, the steps spend 3, 4 and then the remaining
        // 3. The script position carries over to later slices, and a scripted step larger than the
        // counter leaves it negative.
        int const step = (log.m_script_pos < log.m_script.size()) ? log.m_script[log.m_script_pos++] : log.m_icount;
        on_instruction();
        log.m_icount -= step;
        // Runs after the subtraction, so the hook sees the step already charged, and a change it
        // makes to the counter decides whether the loop goes on.
        if (log.m_step_hook)
            log.m_step_hook();
    } while (log.m_icount > 0);
}

} // namespace

rig_cpu_device::rig_cpu_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : cpu_device(mconfig, RIG_CPU, tag, owner, clock), m_program_config("program", endianness_t::big, 16, 16, 0)
{
}

void rig_cpu_device::device_start()
{
    if (!m_without_counter)
        set_icountptr(m_icount);
    if (!m_without_state)
    {
        // The three entries share m_pc; only the visible "PC" is masked to 16 bits.
        if (!m_without_pc)
        {
            state_add(STATE_GENPC, "GENPC", m_pc).noshow();
            state_add(STATE_GENPCBASE, "CURPC", m_pc).noshow();
            state_add(0, "PC", m_pc).mask(0xffff);
        }
        state_add(1, "R0", m_r0);
        state_add(2, "R1", m_r1);
        state_add(STATE_GENFLAGS, "GENFLAGS", m_flags).formatstr("%4s").noshow();
    }
    save_item(m_pc, "m_pc");
    save_item(m_r0, "m_r0");
}

void rig_cpu_device::device_reset()
{
    // Only the PC is cleared; the registers and flags keep their values over a reset.
    m_resets.push_back(machine().scheduler().time());
    m_pc = 0;
}

void rig_cpu_device::execute_run()
{
    m_runs.push_back(local_time());
    ++m_runs_count;
    // The PC wraps at 16 bits: 0xfffe is followed by 0.
    run_script(*this, [this] { m_pc = (m_pc + 2) & 0xffff; });
}

void rig_cpu_device::execute_set_input(int line, int state)
{
    m_inputs.push_back({line, state, machine().scheduler().time()});
    if (m_input_hook)
        m_input_hook(line, state);
}

offs_t rig_cpu_device::dasm_override(std::ostream &stream, offs_t pc, util::disasm_interface::data_buffer const &,
                                     util::disasm_interface::data_buffer const &)
{
    if (pc != 0x10)
        return 0;
    stream << "override";
    return 4;
}

std::unique_ptr<util::disasm_interface> rig_cpu_device::create_disassembler()
{
    ++m_disassemblers_created;
    return std::make_unique<rig_disassembler>();
}

rig_exec_device::rig_exec_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, RIG_EXEC, tag, owner, clock), device_execute_interface(mconfig, *this)
{
}

void rig_exec_device::device_start()
{
    // Each throw uses up one deferral, so a count of 2 makes the third attempt succeed. Nothing is
    // registered before the throw, which lets a retry start afresh.
    if (m_defer_starts > 0)
    {
        --m_defer_starts;
        throw device_missing_dependencies();
    }
    set_icountptr(m_icount);
    save_item(m_icount, "m_icount");
}

void rig_exec_device::device_reset()
{
    m_resets.push_back(machine().scheduler().time());
}

void rig_exec_device::execute_run()
{
    m_runs.push_back(local_time());
    ++m_runs_count;
    run_script(*this, [] {});
}

void rig_exec_device::execute_set_input(int line, int state)
{
    // Recorded before the hook runs, so the hook finds its own event at the end of the log.
    m_inputs.push_back({line, state, machine().scheduler().time()});
    if (m_input_hook)
        m_input_hook(line, state);
}

u32 rig_disassembler::disassemble(std::ostream &stream, offs_t pc, data_buffer const &opcodes, data_buffer const &)
{
    // 0x1234 gives "jmp $234" and 0x2fab gives "mov #$AB,r0", dropping bits 8 to 11. Only an exact
    // zero is "nop"; 0x0001 comes out as "dw $0001".
    u16 const op = opcodes.r16(pc);
    if (op == 0)
        stream << "nop";
    else if ((op & 0xf000) == 0x1000)
        util::stream_format(stream, "jmp $%03X", op & 0x0fff);
    else if ((op & 0xf000) == 0x2000)
        util::stream_format(stream, "mov #$%02X,r0", op & 0x00ff);
    else
        util::stream_format(stream, "dw $%04X", op);
    return 2;
}

} // namespace zelk::test
