// The SH disassembler. This first version knows no mnemonics yet: every opcode shows as data.
#ifndef ZELK_DEVICES_CPU_SH_SH_DASM_H
#define ZELK_DEVICES_CPU_SH_SH_DASM_H

#include "disasmintf.h"

#include <ostream>

class sh_disassembler : public util::disasm_interface
{
public:
    // is_sh34: the SH-3/SH-4 variant, with the system and FPU encodings.
    explicit sh_disassembler(bool is_sh34) noexcept : m_sh34(is_sh34) {}

    u32 opcode_alignment() const override { return 2; }
    u32 disassemble(std::ostream &stream, offs_t pc, data_buffer const &opcodes, data_buffer const &params) override;

    u32 dasm_one(std::ostream &stream, offs_t pc, u16 opcode);

    bool is_sh34() const noexcept { return m_sh34; }

private:
    bool m_sh34;
};

#endif
