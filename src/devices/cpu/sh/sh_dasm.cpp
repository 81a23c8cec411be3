#include "sh_dasm.h"

#include "strformat.h"

u32 sh_disassembler::disassemble(std::ostream &stream, offs_t pc, data_buffer const &opcodes, data_buffer const &)
{
    return dasm_one(stream, pc, opcodes.r16(pc));
}

u32 sh_disassembler::dasm_one(std::ostream &stream, offs_t, u16 opcode)
{
    util::stream_format(stream, "??????  $%04X", opcode);
    return 0x80000002; // supported, two bytes
}
