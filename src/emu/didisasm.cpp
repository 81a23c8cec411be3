/*
 * Hands out one disassembler per device, made at the first get_disassembler call and kept for
 * later ones. If an override is bound by then, the device's disassembler is wrapped and
 * instructions are offered to the override before it; address mapping, decryption and alignment
 * queries go straight to the wrapped one. interface_pre_start resolves the override, and does so
 * once even if it is entered again.
 */
#include "didisasm.h"

namespace
{

// Asks the configuration's override first; everything else is the device's own disassembler.
class device_disasm_indirect : public util::disasm_interface
{
public:
    // Takes ownership of the disassembler but only refers to the override, which must outlive the
    // wrapper.
    device_disasm_indirect(std::unique_ptr<util::disasm_interface> &&upper, dasm_override_delegate &dasm_override)
        : m_dasm(std::move(upper)), m_dasm_override(dasm_override)
    {
    }

    u32 interface_flags() const override { return m_dasm->interface_flags(); }
    u32 page_address_bits() const override { return m_dasm->page_address_bits(); }
    u32 page2_address_bits() const override { return m_dasm->page2_address_bits(); }
    offs_t pc_linear_to_real(offs_t pc) const override { return m_dasm->pc_linear_to_real(pc); }
    offs_t pc_real_to_linear(offs_t pc) const override { return m_dasm->pc_real_to_linear(pc); }
    u8 decrypt8(u8 value, offs_t pc, bool opcode) const override { return m_dasm->decrypt8(value, pc, opcode); }
    u16 decrypt16(u16 value, offs_t pc, bool opcode) const override { return m_dasm->decrypt16(value, pc, opcode); }
    u32 decrypt32(u32 value, offs_t pc, bool opcode) const override { return m_dasm->decrypt32(value, pc, opcode); }
    u64 decrypt64(u64 value, offs_t pc, bool opcode) const override { return m_dasm->decrypt64(value, pc, opcode); }
    u32 opcode_alignment() const override { return m_dasm->opcode_alignment(); }

    u32 disassemble(std::ostream &stream, offs_t pc, data_buffer const &opcodes, data_buffer const &params) override
    {
        // Any nonzero return is final: 2 goes back to the caller as it is. On 0 the device's
        // disassembler writes to the same stream, after any text the override has already put
        // there.
        if (u32 const result = m_dasm_override(stream, pc, opcodes, params))
            return result;
        return m_dasm->disassemble(stream, pc, opcodes, params);
    }

private:
    std::unique_ptr<util::disasm_interface> m_dasm;
    // The interface's own delegate, so that a bind made after wrapping is seen.
    dasm_override_delegate &m_dasm_override;
};

} // namespace

device_disasm_interface::device_disasm_interface(machine_config const &, device_t &device)
    : device_interface(device, "disasm"), m_disasm_override(device)
{
}

// The override goes before the disassembler; the wrapper's destructor never calls it.
device_disasm_interface::~device_disasm_interface() = default;

util::disasm_interface &device_disasm_interface::get_disassembler()
{
    // The choice between wrapped and plain is made only here, so an override set after a plain
    // disassembler exists is not consulted.
    if (!m_disassembler)
    {
        std::unique_ptr<util::disasm_interface> dasm = create_disassembler();
        if (!m_disasm_override.isnull())
            m_disassembler = std::make_unique<device_disasm_indirect>(std::move(dasm), m_disasm_override);
        else
            m_disassembler = std::move(dasm);
    }
    return *m_disassembler;
}

void device_disasm_interface::interface_pre_start()
{
    if (m_pre_started)
        return;
    m_pre_started = true;
    m_disasm_override.resolve();
}
