// The interface every processor disassembler implements for the debugger.
#ifndef ZELK_LIB_UTIL_DISASMINTF_H
#define ZELK_LIB_UTIL_DISASMINTF_H

#include "coretypes.h"

#include <ostream>

namespace util
{

// Optional features are announced by interface_flags(); the operations a flag implies must
// then be implemented, and the others keep their defaults, which throw their own message as a
// C string.
class disasm_interface
{
public:
    // Where disassemble() reads opcode or parameter units, in the program space's byte order.
    class data_buffer
    {
    public:
        virtual ~data_buffer() = default;
        virtual u8 r8(offs_t pc) const = 0;
        virtual u16 r16(offs_t pc) const = 0;
        virtual u32 r32(offs_t pc) const = 0;
        virtual u64 r64(offs_t pc) const = 0;
    };

    // interface_flags(); a two-bit value counts only when both its bits are set.
    enum : u32
    {
        NONSEQUENTIAL_PC = 0x01,          // program counter values are not linear
        PAGED_PC = 0x02,                  // the program counter runs within pages
        TWO_LEVEL_PAGED_PC = 0x06,        // a second paging level above the first
        DECRYPTS_OPCODES = 0x08,          // what is read passes through decrypt8 .. decrypt64
        SEPARATE_PARAM_DECRYPTION = 0x18, // opcodes and parameters decrypt differently
    };

    // The result word of disassemble(): the length in address units and the stepping flags.
    enum : u32
    {
        LENGTHMASK = 0x0000ffff,
        STEP_COND = 0x10000000, // a conditional branch or return
        STEP_OVER = 0x20000000, // a call: stepping over runs the called code uncounted
        STEP_OUT = 0x40000000,  // a return
        SUPPORTED = 0x80000000  // the opcode is known
    };
    // The delay slots after the instruction, in the result word.
    static constexpr u32 step_over_extra(u32 slots) noexcept { return slots << 26; }

    virtual ~disasm_interface() = default;

    virtual u32 interface_flags() const;
    virtual u32 page_address_bits() const;
    virtual u32 page2_address_bits() const;
    virtual offs_t pc_linear_to_real(offs_t pc) const;
    virtual offs_t pc_real_to_linear(offs_t pc) const;
    virtual u8 decrypt8(u8 value, offs_t pc, bool opcode) const;
    virtual u16 decrypt16(u16 value, offs_t pc, bool opcode) const;
    virtual u32 decrypt32(u32 value, offs_t pc, bool opcode) const;
    virtual u64 decrypt64(u64 value, offs_t pc, bool opcode) const;

    // Instruction granularity in address units.
    virtual u32 opcode_alignment() const = 0;

    // Writes the text of the instruction at pc and returns its length in address units (bits
    // 0-15) with the debugger's stepping flags above.
    virtual u32 disassemble(std::ostream &stream, offs_t pc, const data_buffer &opcodes, const data_buffer &params) = 0;
};

} // namespace util

#endif
