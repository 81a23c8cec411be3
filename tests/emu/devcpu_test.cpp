// The processor base: recompiler permission, the disassembly interface with its override, and
// the machine's description of who is executing.
#include "tests/support/screensystems.h"
#include "emu/devcpu.h"

#include "lib/util/delegate.h"
#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/schedule.h"
#include "emu/screen.h"

#include "tests/support/rigcpu.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using zelk::test::rig_configuration;
using zelk::test::rig_cpu_device;
using zelk::test::rig_state;
using zelk::test::test_machine;

namespace
{

// Big-endian 16-bit words from address 0.
class word_buffer : public util::disasm_interface::data_buffer
{
public:
    explicit word_buffer(std::vector<u16> words) : m_words(std::move(words)) {}
    // An even address selects the high byte of its word and an odd one the low byte: with 0x1234
    // stored at address 2, r8(2) is 0x12 and r8(3) is 0x34.
    u8 r8(offs_t pc) const override { return u8(r16(pc & ~1u) >> ((pc & 1) ? 0 : 8)); }
    // Addresses count bytes while the vector holds words, hence the division, which also drops bit
    // 0. Reading past the last word gives zero instead of indexing outside the vector, so a
    // decoder may look ahead from the end of the data.
    u16 r16(offs_t pc) const override { return (pc / 2 < m_words.size()) ? m_words[pc / 2] : 0; }
    // The word at the lower address becomes the upper half. r64 is built from two of these in the
    // same way, so the bounds check in r16 covers the wider reads too.
    u32 r32(offs_t pc) const override { return (u32(r16(pc)) << 16) | r16(pc + 2); }
    u64 r64(offs_t pc) const override { return (u64(r32(pc)) << 32) | r32(pc + 4); }

private:
    std::vector<u16> m_words;
};

// Disassembles one instruction at a byte address and hands back its text, with the disassembler's
// own return value in result. The same buffer serves as opcodes and parameters. The index of a
// word is half its address: 0x1234 is at 2, 0x2099 at 4, 0x7777 at 6, and 0x1fff, the ninth word,
// at 0x10.
std::string disassemble(util::disasm_interface &dasm, offs_t pc, u32 &result)
{
    word_buffer const buffer({0x0000, 0x1234, 0x2099, 0x7777, 0x0000, 0x0000, 0x0000, 0x0000, 0x1fff});
    std::ostringstream stream;
    result = dasm.disassemble(stream, pc, buffer, buffer);
    return stream.str();
}

TEST(CpuDevice, AllowDrcFollowsTheOption)
{
    // A new machine is built for each setting because the option is handed over through the
    // constructor's callback. Checking both values keeps a constant answer from passing.
    for (bool drc : {true, false})
    {
        rig_configuration config([](machine_config &config, rig_state &)
                                 { config.device_add("cpu", RIG_CPU, 1'000'000); });
        test_machine m(driver_rigplain, [drc](emu_options &options) { options.set_value("drc", drc ? 1 : 0, 151); });
        EXPECT_EQ(m.device<rig_cpu_device>("cpu").allow_drc(), drc);
    }
}

TEST(CpuDevice, InterfacesInOrderAndScreenCounts)
{
    rig_configuration config(
        [](machine_config &config, rig_state &)
        {
            config.device_add("cpu", RIG_CPU, 1'000'000);
            zelk::test::add_plain_screen(config, "left");
            zelk::test::add_plain_screen(config, "right");
        });
    test_machine m(driver_rigplain);
    std::vector<std::string> kinds;
    // Follows the device's linked list of interfaces. The vector comparison below depends on
    // order, so it fixes the sequence of the interfaces as well as which ones are present.
    for (device_interface *intf = m.device<rig_cpu_device>("cpu").interfaces().first(); intf;
         intf = intf->interface_next())
        kinds.push_back(intf->interface_type());
    EXPECT_EQ(kinds, (std::vector<std::string>{"execute", "memory", "state", "disasm"}));
    EXPECT_EQ(device_type_enumerator<screen_device>(m.root()).count(), 2);
    // The screens are siblings of the processor, not its children, so an enumeration that starts
    // at the processor must not find them although the one from the root finds both.
    EXPECT_EQ(device_type_enumerator<screen_device>(m.device<rig_cpu_device>("cpu")).count(), 0);
}

TEST(DisasmInterface, PlainDisassemblerIsMadeOnceAndReturnedAsIs)
{
    rig_configuration config([](machine_config &config, rig_state &) { config.device_add("cpu", RIG_CPU, 1'000'000); });
    test_machine m(driver_rigplain);
    rig_cpu_device &cpu = m.device<rig_cpu_device>("cpu");
    util::disasm_interface &first = cpu.get_disassembler();
    // Comparing addresses shows that the second call hands out the existing object; the creation
    // counter confirms that no further one was made and dropped.
    EXPECT_EQ(&cpu.get_disassembler(), &first);
    EXPECT_EQ(cpu.m_disassemblers_created, 1);
    // With no override set, the caller gets the device's own disassembler and not a wrapper around
    // it. The override test below expects this same cast to fail.
    EXPECT_NE(dynamic_cast<zelk::test::rig_disassembler *>(&first), nullptr);
    u32 result = 0;
    // The word at address 2 is 0x1234, whose low twelve bits appear as the jump target $234. The
    // result of 2 matches the two bytes of that single word.
    EXPECT_EQ(disassemble(first, 2, result), "jmp $234");
    EXPECT_EQ(result, 2u);
}

TEST(DisasmInterface, OverrideSeesEachInstructionFirst)
{
    // Bound to the processor's own member: one address differs, the rest is the device's.
    rig_configuration config(
        [](machine_config &config, rig_state &root)
        {
            rig_cpu_device *cpu = dynamic_cast<rig_cpu_device *>(config.device_add("cpu", RIG_CPU, 1'000'000));
            // The delegate names its device by a tag relative to the root, so it has no object yet
            // at this point. It is bound when the devices start, which is why the test calls
            // start_all_devices before it disassembles anything.
            cpu->set_disasm_override(
                dasm_override_delegate(root, "cpu", &rig_cpu_device::dasm_override, "rig_cpu_device::dasm_override"));
            rig_cpu_device *quiet = dynamic_cast<rig_cpu_device *>(config.device_add("quiet", RIG_CPU, 1'000'000));
            // Returning 0 means that the override declines the instruction. This one declines at
            // each address, so the text and result must come from the processor's own
            // disassembler.
            quiet->set_disasm_override(dasm_override_delegate(
                root, [](std::ostream &, offs_t, auto const &, auto const &) -> offs_t { return 0; }, "never"));
        });
    test_machine m(driver_rigplain);
    m.start_all_devices();
    rig_cpu_device &cpu = m.device<rig_cpu_device>("cpu");
    util::disasm_interface &dasm = cpu.get_disassembler();
    EXPECT_EQ(dynamic_cast<zelk::test::rig_disassembler *>(&dasm), nullptr);
    u32 result = 0;
    // The override handles address 0x10 and its return value of 4 is passed on as the result. At
    // address 4 it declines, and the word 0x2099 is decoded by the device's disassembler, with the
    // low byte 0x99 as the immediate.
    EXPECT_EQ(disassemble(dasm, 0x10, result), "override");
    EXPECT_EQ(result, 4u);
    EXPECT_EQ(disassemble(dasm, 4, result), "mov #$99,r0");
    EXPECT_EQ(result, 2u);
    // The wrapper must also forward the properties of the disassembler it wraps, or callers would
    // step, page and decrypt wrongly as soon as an override is set.
    EXPECT_EQ(dasm.opcode_alignment(), 2u);
    EXPECT_EQ(dasm.interface_flags(), util::disasm_interface::PAGED_PC | util::disasm_interface::DECRYPTS_OPCODES);
    EXPECT_EQ(dasm.page_address_bits(), 12u);
    // The same word at the same address differs by the last argument alone: 0x1204 when it is
    // true, the unchanged 0x1234 when it is false. This shows that address and flag both reach the
    // wrapped disassembler.
    EXPECT_EQ(dasm.decrypt16(0x1234, 0x0030, true), 0x1204);
    EXPECT_EQ(dasm.decrypt16(0x1234, 0x0030, false), 0x1234);

    zelk::test::rig_disassembler plain;
    util::disasm_interface &quiet = m.device<rig_cpu_device>("quiet").get_disassembler();
    // Address 0x10 is included because the override of the other processor replaces the text
    // there; the quiet one must still give the plain decoding.
    for (offs_t pc : {0u, 2u, 4u, 6u, 0x10u})
    {
        u32 plain_result = 0;
        u32 quiet_result = 0;
        EXPECT_EQ(disassemble(quiet, pc, quiet_result), disassemble(plain, pc, plain_result));
        EXPECT_EQ(quiet_result, plain_result);
    }
}

TEST(DisasmInterface, OverrideOfTheWrongClassFailsAtStart)
{
    rig_configuration config(
        [](machine_config &config, rig_state &root)
        {
            // The tag "other" does resolve, but to a device that is not a rig_cpu_device. The
            // failure is therefore one of type at binding and not a missing device, and it appears
            // when the devices start, after the machine has been constructed.
            config.device_add("other", RIG_EXEC, 1'000'000);
            dynamic_cast<rig_cpu_device *>(config.device_add("cpu", RIG_CPU, 1'000'000))
                ->set_disasm_override(dasm_override_delegate(root, "other", &rig_cpu_device::dasm_override,
                                                             "rig_cpu_device::dasm_override"));
        });
    test_machine m(driver_rigplain);
    EXPECT_THROW(m.start_all_devices(), binding_type_exception);
}

TEST(MachineContext, DescribesTheExecutingProcessor)
{
    struct context_case
    {
        bool octal;
        bool without_pc;
        char const *expected;
    };
    // Four hexadecimal digits and six octal digits are each what a 16-bit value needs, hence 0002
    // and 000002. Without a program counter entry the description falls back to zero but still
    // names the device.
    for (context_case const &c :
         {context_case{false, false, "':cpu' (0002)"}, context_case{true, false, "':cpu' (000002)"},
          context_case{false, true, "':cpu' (0000)"}})
    {
        rig_configuration config(
            [&c](machine_config &config, rig_state &)
            {
                dynamic_cast<rig_cpu_device *>(config.device_add("cpu", RIG_CPU, 1'000'000))
                    ->set_octal(c.octal)
                    .set_without_pc(c.without_pc);
                config.device_add("exec", RIG_EXEC, 1'000'000);
            });
        test_machine m(driver_rigplain);
        m.start_and_reset();
        rig_cpu_device &cpu = m.device<rig_cpu_device>("cpu");
        zelk::test::rig_exec_device &exec = m.device<zelk::test::rig_exec_device>("exec");
        std::vector<std::string> seen;
        cpu.m_script = {3};
        // The two hooks take turns through the size of seen: the processor records while it is
        // empty, the second device while it holds one entry, and later steps add nothing. The
        // result is two entries in a known order, however many steps run.
        cpu.m_step_hook = [&]
        {
            if (seen.empty())
                seen.push_back(m.machine().describe_context());
        };
        exec.m_step_hook = [&]
        {
            if (seen.size() == 1)
                seen.push_back(m.machine().describe_context());
        };
        // Before run_until no device is executing. The second expected entry gives the same text
        // for a different reason: a device is executing then, but not one that the machine
        // describes as a processor.
        EXPECT_EQ(m.machine().describe_context(), "(no context)");
        m.run_until(attotime::from_usec(10));
        EXPECT_EQ(seen, (std::vector<std::string>{c.expected, "(no context)"}));
    }
}

} // namespace
