// The SH disassembler: one 16-bit instruction to one line of text and the debugger's step word.
// Base mode covers the instructions common to every SH; SH-3/SH-4 mode replaces groups 0000, 0100
// and 1111 with the tables that know the banked and control registers, the cache and TLB
// instructions and the FPU.
#ifndef ZELK_DEVICES_CPU_SH_SH_DASM_H
#define ZELK_DEVICES_CPU_SH_SH_DASM_H

#include "lib/util/disasmintf.h"

#include <ostream>

class sh_disassembler : public util::disasm_interface
{
public:
    explicit sh_disassembler(bool sh34) noexcept : m_sh34_mode(sh34) {}

    u32 opcode_alignment() const override { return 2; }
    u32 disassemble(std::ostream &stream, offs_t pc, data_buffer const &opcodes, data_buffer const &params) override;

    // Writes the text of one opcode (no newline) and returns its result word: bits 0-15 the
    // length (2), 26-27 the delay slots, 28 conditional, 29 step over, 30 step out, 31 valid.
    u32 dasm_one(std::ostream &stream, offs_t pc, u16 opcode) const;

    bool is_sh34() const noexcept { return m_sh34_mode; }

    static char const *const regname[16];

private:
    // Each handler gets the address of the following instruction and returns its step flags.
    static u32 op0000(std::ostream &s, u32 pc, u16 op);
    static u32 op0001(std::ostream &s, u32 pc, u16 op);
    static u32 op0010(std::ostream &s, u32 pc, u16 op);
    static u32 op0011(std::ostream &s, u32 pc, u16 op);
    static u32 op0100(std::ostream &s, u32 pc, u16 op);
    static u32 op0101(std::ostream &s, u32 pc, u16 op);
    static u32 op0110(std::ostream &s, u32 pc, u16 op);
    static u32 op0111(std::ostream &s, u32 pc, u16 op);
    static u32 op1000(std::ostream &s, u32 pc, u16 op);
    static u32 op1001(std::ostream &s, u32 pc, u16 op);
    static u32 op1010(std::ostream &s, u32 pc, u16 op);
    static u32 op1011(std::ostream &s, u32 pc, u16 op);
    static u32 op1100(std::ostream &s, u32 pc, u16 op);
    static u32 op1101(std::ostream &s, u32 pc, u16 op);
    static u32 op1110(std::ostream &s, u32 pc, u16 op);
    static u32 op1111(std::ostream &s, u32 pc, u16 op);
    static u32 op0000_sh34(std::ostream &s, u32 pc, u16 op);
    static u32 op0100_sh34(std::ostream &s, u32 pc, u16 op);
    static u32 op1111_sh34(std::ostream &s, u32 pc, u16 op);

    bool m_sh34_mode;
};

#endif
