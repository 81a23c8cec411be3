// Gives a device a disassembler for the debugger's views, with an optional override from the
// machine configuration that sees each instruction first.
#ifndef ZELK_EMU_DIDISASM_H
#define ZELK_EMU_DIDISASM_H

#include "devdelegate.h"
#include "device.h"

#include "lib/util/disasmintf.h"

#include <memory>
#include <ostream>

// Disassembles one instruction, or returns 0 to leave it to the device's own disassembler.
using dasm_override_delegate = emu::device_delegate<offs_t(
    std::ostream &, offs_t, util::disasm_interface::data_buffer const &, util::disasm_interface::data_buffer const &)>;

class device_disasm_interface : public device_interface
{
public:
    device_disasm_interface(machine_config const &mconfig, device_t &device);
    ~device_disasm_interface() override;

    // Made on the first request; wrapped when an override is configured.
    util::disasm_interface &get_disassembler();

    // Configuration.
    void set_disasm_override(dasm_override_delegate callback) { m_disasm_override = std::move(callback); }

protected:
    virtual std::unique_ptr<util::disasm_interface> create_disassembler() = 0;

    void interface_pre_start() override;

private:
    std::unique_ptr<util::disasm_interface> m_disassembler;
    dasm_override_delegate m_disasm_override;
    bool m_pre_started = false;
};

#endif
