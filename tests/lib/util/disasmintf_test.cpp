/*
 * Checks what a disassembler gets when it overrides only the opcode alignment and the disassembly:
 * interface flags of zero, and a throw from each optional address or decryption call that names
 * the method called.
 */
#include "lib/util/disasmintf.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

// Implements only what every disassembler must.
class minimal_disassembler : public util::disasm_interface
{
public:
    u32 opcode_alignment() const override { return 2; }
    u32 disassemble(std::ostream &stream, offs_t, const data_buffer &, const data_buffer &) override
    {
        stream << "nop";
        return 2;
    }
};

} // namespace

TEST(DisasmInterface, DefaultsThrowTheirOwnText)
{
    minimal_disassembler const dis;
    EXPECT_EQ(dis.interface_flags(), 0u);

    struct row
    {
        // Serves as both the expected text and the trace label, so a failure in the shared loop
        // shows which method it came from.
        const char *message;
        // Returning void lets methods with different result types share one table; the results are
        // dropped.
        std::function<void()> call;
    };
    row const rows[] = {
        {"unimplemented page_address_bits called", [&] { dis.page_address_bits(); }},
        {"unimplemented page2_address_bits called", [&] { dis.page2_address_bits(); }},
        {"unimplemented pc_linear_to_real called", [&] { dis.pc_linear_to_real(0x100); }},
        {"unimplemented pc_real_to_linear called", [&] { dis.pc_real_to_linear(0x100); }},
        {"unimplemented decrypt8 called", [&] { dis.decrypt8(0x12, 0, true); }},
        {"unimplemented decrypt16 called", [&] { dis.decrypt16(0x1234, 0, false); }},
        {"unimplemented decrypt32 called", [&] { dis.decrypt32(0x12345678, 0, true); }},
        {"unimplemented decrypt64 called", [&] { dis.decrypt64(0x123456789abcdef0, 0, false); }},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.message);
        try
        {
            r.call();
            ADD_FAILURE() << "no exception";
        }
        catch (const char *text)
        {
            // The handler matches only a thrown C string, and the characters are compared, not the
            // pointers. A std::exception, for example, would land in the handler below.
            EXPECT_STREQ(text, r.message);
        }
        catch (...)
        {
            ADD_FAILURE() << "not thrown as a C string";
        }
    }
}
