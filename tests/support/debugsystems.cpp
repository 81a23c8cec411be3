/*
 * Runs one four-word loop on two test processors, one big-endian and one little-endian, which
 * share their execution, reset and disassembler and differ in byte order and in the registers they
 * show. Each device_start exposes the shared members as named debugger state. device_reset fills
 * the registers and writes the program into RAM, and execute_run steps through it, calling the
 * debugger before an instruction when the machine's flags ask for it. The drivers at the end each
 * wrap one processor in a machine.
 */
#include "debugsystems.h"

#include "emu/memory/addrmap.h"
#include "emu/debug/debugcpu.h"
#include "lib/util/disasmintf.h"
#include "emu/driver.h"
#include "emu/emucore.h"
#include "emu/gamedrv.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/romentry.h"
#include "lib/util/strformat.h"

DEFINE_DEVICE_TYPE(GDB_M68000, zelk::test::gdb_m68000_device, "m68000", "Test 68000")
DEFINE_DEVICE_TYPE(GDB_ARM7, zelk::test::gdb_arm7_device, "arm7_le", "Test ARM7 (little)")

namespace zelk::test
{

namespace
{

class gdb_test_disassembler : public util::disasm_interface
{
public:
    u32 opcode_alignment() const override { return 4; }
    // Decodes by the top byte, as execute_run does, so a new opcode has to be added in both
    // places. Unknown words also count as 4 bytes long, so a listing always moves on.
    u32 disassemble(std::ostream &stream, offs_t pc, data_buffer const &opcodes, data_buffer const &) override
    {
        u32 const op = opcodes.r32(pc);
        switch (op >> 24)
        {
        case 0x01:
            util::stream_format(stream, "add #$%X,r%d", op & 0xffff, (op >> 16) & 0xff);
            break;
        case 0x02:
            util::stream_format(stream, "st r%d,@$%X", (op >> 16) & 0xff, op & 0xffff);
            break;
        case 0x03:
            util::stream_format(stream, "bra $%X", op & 0xffffff);
            break;
        default:
            stream << "nop";
            break;
        }
        return 4 | SUPPORTED;
    }
};

// From reset the first pass stores 0x10203041, and each later pass stores one more. The second
// word holds the address 0x1000 as a literal, so a change to COUNTER must be made here too.
constexpr u32 PROGRAM[] = {0x01000001, 0x02001000, 0x00000000, 0x03000000};

} // namespace

gdb_test_cpu_device::gdb_test_cpu_device(machine_config const &mconfig, device_type type, char const *tag,
                                         device_t *owner, u32 clock, endianness_t endian)
    : cpu_device(mconfig, type, tag, owner, clock),
      m_program_config(
          "program", endian, 32, 32, 0,
          address_map_constructor(&gdb_test_cpu_device::program_map, "gdb_test_cpu_device::program_map", this))
{
}

void gdb_test_cpu_device::program_map(address_map &map)
{
    // Covers the program, COUNTER and DATA. A store carries a 16-bit address and so starts inside
    // this range, while a branch target has 24 bits and can leave it.
    map(0, 0xffff).ram();
}

std::unique_ptr<util::disasm_interface> gdb_test_cpu_device::create_disassembler()
{
    return std::make_unique<gdb_test_disassembler>();
}

void gdb_test_cpu_device::device_reset()
{
    // Known values, each with four different bytes: r[n] = 0x10203040 + n * 0x01010101; the
    // narrow register 0x1234.
    for (u32 i = 0; i < 16; ++i)
        m_regs[i] = 0x10203040u + i * 0x01010101u;
    m_status = 0x600000d3;
    m_narrow = 0x1234;
    m_pc = 0;
    address_space &program = *space_ptr(0);
    // Each reset writes the program again, so words a test has patched are restored. The writes go
    // through the space, which applies its byte order, so one table serves both processors.
    for (u32 i = 0; i < std::size(PROGRAM); ++i)
        program.write_dword(i * 4, PROGRAM[i]);
    program.write_dword(COUNTER, 0);
    for (u32 i = 0; i < 4; ++i)
        program.write_dword(DATA + i * 4, DATA_WORDS[i]);
}

void gdb_test_cpu_device::execute_run()
{
    address_space &program = *space_ptr(0);
    do
    {
        // The hook runs before the fetch, while m_pc still names the instruction about to execute.
        // The opcode is read afterwards, so a change to memory or m_pc made during a stop takes
        // effect at once.
        if (machine().debug_flags & DEBUG_FLAG_CALL_HOOK)
            if (device_debug *const dbg = debug())
                dbg->instruction_hook(m_pc);
        u32 const op = program.read_dword(m_pc);
        u32 next = m_pc + 4;
        // The mask keeps the index within the 16 registers whatever the opcode holds.
        u32 &reg = m_regs[(op >> 16) & 0x0f];
        switch (op >> 24)
        {
        case 0x01:
            reg += op & 0xffff;
            break;
        case 0x02:
            program.write_dword(op & 0xffff, reg);
            break;
        case 0x03:
            next = op & 0xffffff;
            break;
        default:
            break;
        }
        m_pc = next;
        --m_icount;
    } while (m_icount > 0);
}

gdb_m68000_device::gdb_m68000_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : gdb_test_cpu_device(mconfig, GDB_M68000, tag, owner, clock, endianness_t::big)
{
}

void gdb_m68000_device::device_start()
{
    set_icountptr(m_icount);
    state_add(STATE_GENPC, "GENPC", m_pc).noshow();
    state_add(STATE_GENPCBASE, "CURPC", m_pc).noshow();
    state_add(0, "PC", m_pc).formatstr("%08X");
    for (int i = 0; i < 8; ++i)
        state_add(1 + i, util::string_format("D%d", i).c_str(), m_regs[i]).formatstr("%08X");
    // The address registers are the upper half of m_regs: A0 is m_regs[8], which resets to
    // 0x18283848.
    for (int i = 0; i < 8; ++i)
        state_add(9 + i, util::string_format("A%d", i).c_str(), m_regs[8 + i]).formatstr("%08X");
    state_add(17, "SR", m_narrow).formatstr("%04X");
    save_item(m_pc, "m_pc");
}

gdb_arm7_device::gdb_arm7_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : gdb_test_cpu_device(mconfig, GDB_ARM7, tag, owner, clock, endianness_t::little)
{
}

void gdb_arm7_device::device_start()
{
    set_icountptr(m_icount);
    state_add(STATE_GENPC, "GENPC", m_pc).noshow();
    state_add(STATE_GENPCBASE, "CURPC", m_pc).noshow();
    for (int i = 0; i < 15; ++i)
    {
        // R12 shows the 16-bit member, so it reads 0x1234 after reset and not the 0x1c2c3c4c held
        // in m_regs[12]. It keeps its place at index 13, so the registers after it stay in order.
        if (i == 12)
            state_add(1 + i, "R12", m_narrow).formatstr("%04X");
        else
            state_add(1 + i, util::string_format("R%d", i).c_str(), m_regs[i]).formatstr("%08X");
    }
    state_add(16, "R15", m_pc).formatstr("%08X");
    state_add(17, "CPSR", m_status).formatstr("%08X");
    save_item(m_pc, "m_pc");
}

namespace
{

class debug_state : public driver_device
{
public:
    debug_state(machine_config const &mconfig, device_type type, char const *tag) : driver_device(mconfig, type, tag) {}

    void m68k(machine_config &config) { config.device_add("maincpu", GDB_M68000, 1'000'000); }
    void arm(machine_config &config) { config.device_add("maincpu", GDB_ARM7, 1'000'000); }
};

tiny_rom_entry const no_roms[] = {rom_end()};

template <void (debug_state::*Config)(machine_config &)>
constexpr auto creator = &emu::detail::driver_machine_creator<debug_state, Config>;

} // namespace

} // namespace zelk::test

using zelk::test::debug_state;

// Name becomes both the driver's variable name and its short name, so the two can't differ. The
// macro names debug_state at global scope, which is why the using declaration above is needed.
#define DEBUG_SYSTEM(Name, FullName, Config)                                                                           \
    DEFINE_DRIVER_TYPE(DEBUG_##Name##_TYPE, debug_state, #Name, FullName);                                             \
    game_driver const driver_##Name                                                                                    \
    {                                                                                                                  \
        DEBUG_##Name##_TYPE, "0", "2024", "Test", zelk::test::creator<&debug_state::Config>, nullptr, nullptr,         \
            zelk::test::no_roms, nullptr, nullptr, machine_flags::TYPE_OTHER | machine_flags::NO_SOUND_HW, #Name       \
    }

DEBUG_SYSTEM(dbgm68k, "Debugger Test 68000", m68k);
DEBUG_SYSTEM(dbgarm, "Debugger Test ARM7", arm);
