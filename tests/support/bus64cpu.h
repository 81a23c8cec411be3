// A processor with a 64-bit big-endian program space and 32-bit addresses, the bus shape of the
// SH-3 on boards whose devices it drives. It executes nothing: each run spends its slice, so the
// real scheduler runs around it while tests reach its space directly.
#ifndef ZELK_TESTS_SUPPORT_BUS64CPU_H
#define ZELK_TESTS_SUPPORT_BUS64CPU_H

#include "emu/devcpu.h"

#include <memory>

namespace zelk::test
{

class bus64_cpu_device final : public cpu_device
{
public:
    bus64_cpu_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    address_space &program() const { return *space_ptr(0); }

protected:
    void device_start() override;
    void execute_run() override { m_icount = 0; }
    space_config_vector memory_space_config() const override { return {{0, &m_program_config}}; }
    std::unique_ptr<util::disasm_interface> create_disassembler() override;

private:
    address_space_config m_program_config;
    int m_icount = 0;
    u32 m_pc = 0;
};

} // namespace zelk::test

DECLARE_DEVICE_TYPE(BUS64_CPU, zelk::test::bus64_cpu_device)

#endif
