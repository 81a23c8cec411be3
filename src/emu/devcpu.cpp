/*
 * Builds the common processor base by giving the device and its four interfaces the same
 * configuration, and answers whether the recompiler may run.
 */
#include "devcpu.h"

#include "emuopts.h"
#include "mconfig.h"

cpu_device::cpu_device(machine_config const &mconfig, device_type type, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, type, tag, owner, clock), device_execute_interface(mconfig, *this),
      device_memory_interface(mconfig, *this), device_state_interface(mconfig, *this),
      device_disasm_interface(mconfig, *this), m_force_interpreter(false)
{
}

cpu_device::~cpu_device() = default;

bool cpu_device::allow_drc() const
{
    // Any non-zero option value counts as on.
    return mconfig().options().int_value("drc") != 0 && !m_force_interpreter;
}
