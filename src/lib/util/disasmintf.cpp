// Disassembler interface: the defaults of the optional operations.
#include "disasmintf.h"

namespace util
{

u32 disasm_interface::interface_flags() const
{
    return 0;
}

// The debugger calls these only for the features interface_flags() announces, so reaching one
// is a disassembler that sets a flag without implementing what it implies.
u32 disasm_interface::page_address_bits() const
{
    throw "unimplemented page_address_bits called";
}

u32 disasm_interface::page2_address_bits() const
{
    throw "unimplemented page2_address_bits called";
}

offs_t disasm_interface::pc_linear_to_real(offs_t) const
{
    throw "unimplemented pc_linear_to_real called";
}

offs_t disasm_interface::pc_real_to_linear(offs_t) const
{
    throw "unimplemented pc_real_to_linear called";
}

u8 disasm_interface::decrypt8(u8, offs_t, bool) const
{
    throw "unimplemented decrypt8 called";
}

u16 disasm_interface::decrypt16(u16, offs_t, bool) const
{
    throw "unimplemented decrypt16 called";
}

u32 disasm_interface::decrypt32(u32, offs_t, bool) const
{
    throw "unimplemented decrypt32 called";
}

u64 disasm_interface::decrypt64(u64, offs_t, bool) const
{
    throw "unimplemented decrypt64 called";
}

} // namespace util
