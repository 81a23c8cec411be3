/*
 * Registers the processor type and gives its device the least that a CPU here needs: a cycle
 * counter, the generic program counter states and a disassembler.
 */
#include "bus64cpu.h"

#include "rigcpu.h"

DEFINE_DEVICE_TYPE(BUS64_CPU, zelk::test::bus64_cpu_device, "bus64_cpu", "Test CPU (64-bit big-endian bus)")

namespace zelk::test
{

bus64_cpu_device::bus64_cpu_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : cpu_device(mconfig, BUS64_CPU, tag, owner, clock), m_program_config("program", endianness_t::big, 64, 32, 0)
{
}

void bus64_cpu_device::device_start()
{
    set_icountptr(m_icount);
    // Both states show the same m_pc, which execute_run never moves.
    state_add(STATE_GENPC, "GENPC", m_pc).noshow();
    state_add(STATE_GENPCBASE, "CURPC", m_pc).noshow();
}

// No instructions of its own: the rig processor's disassembler stands in.
std::unique_ptr<util::disasm_interface> bus64_cpu_device::create_disassembler()
{
    return std::make_unique<rig_disassembler>();
}

} // namespace zelk::test
