// Executing rig devices: a scripted processor and a plain executing device, both run by the
// real scheduler, recording what reaches their cores and when.
#ifndef ZELK_TESTS_SUPPORT_RIGCPU_H
#define ZELK_TESTS_SUPPORT_RIGCPU_H

#include "emu/devcpu.h"

#include <bitset>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelk::test
{

// One change of an input line as the core saw it.
struct rig_input_event
{
    int line;
    int state;
    attotime time;
    bool operator==(rig_input_event const &) const = default;
};

// What the executing rig devices have in common: a cycle counter spent by a script, and logs.
class rig_execute_log
{
public:
    // Cycles each run of the core uses in turn: a step of n spends n cycles (the whole rest of
    // the slice when the script has run out). The hook, when set, runs after every step.
    std::vector<int> m_script;
    std::size_t m_script_pos = 0;
    std::function<void()> m_step_hook;

    std::vector<rig_input_event> m_inputs;
    std::vector<attotime> m_resets;
    std::vector<attotime> m_runs; // local time at the start of each run
    int m_runs_count = 0;
    int m_icount = 0;

    // Lines that take zero-width pulses.
    std::bitset<INPUT_LINE_COUNT> m_edge_triggered;
    // Runs after each change of a line is recorded, inside the core's execute_set_input.
    std::function<void(int line, int state)> m_input_hook;
    // The default vector of every line is its number plus this.
    int m_vector_base = 0;
    u32 m_min_cycles = 1;
    // Cycles per clock tick: the core's clock is divided by it.
    u32 m_clock_divider = 1;
    // Starts that throw for missing dependencies before one succeeds.
    int m_defer_starts = 0;
};

// A processor whose instructions are two bytes of a 16-bit program space, with a PC, two
// registers and a flags word as state entries, and a disassembler that knows three opcodes.
// Final, as processor cores are, so that its own calls of the execution interface's inline
// operations reach its overrides directly.
class rig_cpu_device final : public cpu_device, public rig_execute_log
{
public:
    rig_cpu_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    // Configuration: an octal program space, no PC entry, no counter, no state entries.
    rig_cpu_device &set_octal(bool octal) noexcept
    {
        m_program_config.m_is_octal = octal;
        return *this;
    }
    rig_cpu_device &set_without_pc(bool without) noexcept
    {
        m_without_pc = without;
        return *this;
    }
    rig_cpu_device &set_without_counter(bool without) noexcept
    {
        m_without_counter = without;
        return *this;
    }
    rig_cpu_device &set_without_state(bool without) noexcept
    {
        m_without_state = without;
        return *this;
    }

    u32 m_pc = 0;
    u32 m_r0 = 0;
    u64 m_r1 = 0;
    u16 m_flags = 0;

    // Each created disassembler, for identity checks.
    int m_disassemblers_created = 0;

    // A disassembly override: "override" at address 0x10, nothing elsewhere.
    offs_t dasm_override(std::ostream &stream, offs_t pc, util::disasm_interface::data_buffer const &opcodes,
                         util::disasm_interface::data_buffer const &params);

    // Acknowledges the interrupt on the line as a core taking it would.
    int take_interrupt(int line) { return standard_irq_callback(line); }
    using device_execute_interface::set_input_line;

protected:
    void device_start() override;
    void device_reset() override;

    u64 execute_clocks_to_cycles(u64 clocks) const noexcept override { return clocks / m_clock_divider; }
    u64 execute_cycles_to_clocks(u64 cycles) const noexcept override { return cycles * m_clock_divider; }
    u32 execute_min_cycles() const noexcept override { return m_min_cycles; }
    u32 execute_input_lines() const noexcept override { return 8; }
    u32 execute_default_irq_vector(int line) const noexcept override { return u32(line + m_vector_base); }
    bool execute_input_edge_triggered(int line) const noexcept override
    {
        return line >= 0 && line < INPUT_LINE_COUNT && m_edge_triggered[std::size_t(line)];
    }
    void execute_run() override;
    void execute_set_input(int line, int state) override;

    space_config_vector memory_space_config() const override { return {{0, &m_program_config}}; }
    std::unique_ptr<util::disasm_interface> create_disassembler() override;

private:
    address_space_config m_program_config;
    bool m_without_pc = false;
    bool m_without_counter = false;
    bool m_without_state = false;
};

// An executing device that is not a processor: it only spends its cycles.
class rig_exec_device : public device_t, public device_execute_interface, public rig_execute_log
{
public:
    rig_exec_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    using device_execute_interface::set_input_line;

protected:
    void device_start() override;
    void device_reset() override;

    u32 execute_min_cycles() const noexcept override { return m_min_cycles; }
    u32 execute_default_irq_vector(int line) const noexcept override { return u32(line + m_vector_base); }
    bool execute_input_edge_triggered(int line) const noexcept override
    {
        return line >= 0 && line < INPUT_LINE_COUNT && m_edge_triggered[std::size_t(line)];
    }
    void execute_run() override;
    void execute_set_input(int line, int state) override;
};

// The disassembler of the rig processor: 0x0000 "nop", 0x1nnn "jmp $nnn", 0x2nnn "mov #$nn,r0"
// (with nn the low byte), anything else "dw $xxxx". Every instruction is one 16-bit unit.
class rig_disassembler : public util::disasm_interface
{
public:
    // Paged, with encrypted opcodes, so that forwarding shows in every answer.
    u32 interface_flags() const override { return PAGED_PC | DECRYPTS_OPCODES; }
    u32 page_address_bits() const override { return 12; }
    u16 decrypt16(u16 value, offs_t pc, bool opcode) const override { return opcode ? u16(value ^ pc) : value; }
    u32 opcode_alignment() const override { return 2; }
    u32 disassemble(std::ostream &stream, offs_t pc, data_buffer const &opcodes, data_buffer const &params) override;
};

} // namespace zelk::test

DECLARE_DEVICE_TYPE(RIG_CPU, zelk::test::rig_cpu_device)
DECLARE_DEVICE_TYPE(RIG_EXEC, zelk::test::rig_exec_device)

#endif
