// The x86 disassembler over arbitrary bytes in every mode: it reads only through the buffer it
// is given (a heap copy that ends exactly at the input; past the end the buffer answers 0xFF, as
// the native log's does), stops on every sequence, and gives every instruction a length from 1
// to the mode's maximum.
#include "fuzzsupport.h"

#include "drc/i386dasm.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>

namespace
{

class exact_buffer : public util::disasm_interface::data_buffer
{
public:
    exact_buffer(std::uint8_t const *data, std::size_t size) : m_data(data), m_size(size) {}
    u8 r8(offs_t pc) const override { return pc < m_size ? m_data[pc] : 0xff; }
    u16 r16(offs_t pc) const override { return u16(r8(pc) | (r8(pc + 1) << 8)); }
    u32 r32(offs_t pc) const override { return r16(pc) | (u32(r16(pc + 2)) << 16); }
    u64 r64(offs_t pc) const override { return r32(pc) | (u64(r32(pc + 4)) << 32); }

private:
    std::uint8_t const *m_data;
    std::size_t m_size;
};

class mode_of : public i386_disassembler::config
{
public:
    explicit mode_of(int mode) : m_mode(mode) {}
    int get_mode() const override { return m_mode; }

private:
    int m_mode;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    auto const bytes = std::make_unique<std::uint8_t[]>(size ? size : 1);
    if (size)
        std::memcpy(bytes.get(), data, size);
    exact_buffer const buffer(bytes.get(), size);
    for (int mode : {1, 2, 16, 32, 64})
    {
        mode_of config(mode);
        i386_disassembler dasm(&config);
        u32 const limit = mode == 1 ? 8 : mode == 2 ? 10 : 15;
        for (offs_t pc = 0; pc < size;)
        {
            std::ostringstream out;
            u32 const result = dasm.disassemble(out, pc, buffer, buffer);
            u32 const length = result & 0xffff;
            if (length < 1 || length > limit)
                zelk::fuzz::contract_broken("an instruction length outside 1 to the maximum");
            if (!(result & 0x80000000))
                zelk::fuzz::contract_broken("a result without the supported flag");
            pc += length;
        }
    }
    return 0;
}
