// The base of every emulated processor: a device that executes, owns address spaces, shows its
// registers and disassembles its code.
#ifndef ZELK_EMU_DEVCPU_H
#define ZELK_EMU_DEVCPU_H

#include "device.h"
#include "didisasm.h"
#include "diexec.h"
#include "dimemory.h"
#include "distate.h"

class cpu_device : public device_t,
                   public device_execute_interface,
                   public device_memory_interface,
                   public device_state_interface,
                   public device_disasm_interface
{
public:
    ~cpu_device() override;

    // Whether the core may use its recompiler: the "drc" option, unless the core forbids it.
    bool allow_drc() const;

protected:
    cpu_device(machine_config const &mconfig, device_type type, char const *tag, device_t *owner, u32 clock);

private:
    bool m_force_interpreter;
};

#endif
