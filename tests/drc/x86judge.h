// objdump as the judge of the x86 disassembler: runs it over bytes and compares its instructions
// with ours after one normalisation of both texts.
#ifndef ZELK_TESTS_DRC_X86JUDGE_H
#define ZELK_TESTS_DRC_X86JUDGE_H

#include "drc/i386dasm.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zelk::test::x86
{

// Reads bytes of a host buffer; past its end bytes read as 0xFF.
class span_buffer : public util::disasm_interface::data_buffer
{
public:
    span_buffer(u8 const *data, std::size_t size, offs_t base) : m_data(data), m_size(size), m_base(base) {}
    u8 r8(offs_t pc) const override
    {
        offs_t const at = pc - m_base;
        return at < m_size ? m_data[at] : 0xff;
    }
    u16 r16(offs_t pc) const override { return u16(r8(pc) | (r8(pc + 1) << 8)); }
    u32 r32(offs_t pc) const override { return r16(pc) | (u32(r16(pc + 2)) << 16); }
    u64 r64(offs_t pc) const override { return r32(pc) | (u64(r32(pc + 4)) << 32); }

private:
    u8 const *m_data;
    std::size_t m_size;
    offs_t m_base;
};

class fixed_mode : public i386_disassembler::config
{
public:
    explicit fixed_mode(int mode) : m_mode(mode) {}
    int get_mode() const override { return m_mode; }
    int m_mode;
};

struct line
{
    u32 address = 0;
    u32 length = 0;
    std::string text;
};

// objdump's instructions over the bytes, for a machine "i386:x86-64", "i386" or "i8086".
std::vector<line> objdump_lines(std::string const &bytes, std::string const &machine, std::string const &folder);

// Our text and length of the instruction at the offset.
line ours(i386_disassembler &dasm, std::string const &bytes, u32 offset, u32 *flags = nullptr);

// The texts brought to one form: lower case, hex as 0x.., sizes and comments dropped, synonyms
// mapped. Empty when the instruction is one whose text is not compared.
std::string normalise_ours(std::string text);
std::string normalise_objdump(std::string text);

// Compares one of objdump's instructions with ours; an empty result means they agree.
std::string compare(line const &theirs, line const &mine);

} // namespace zelk::test::x86

#endif
