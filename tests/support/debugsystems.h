// Systems for the host debugger front ends: processors whose short names have GDB register
// maps ("m68000", big-endian; "arm7_le", little-endian), each running a small program from RAM.
//
// Instructions are 32-bit words of a 32-bit program space, read in its byte order:
//   00xxxxxx nop              01rriiii add #iiii,r      02rraaaa st r,@aaaa (32 bits)
//   03aaaaaa bra aaaaaa       anything else: a nop.
// The program at 0: add #1,r0; st r0,@COUNTER; nop; bra 0. DATA holds four known words.
// At reset r[n] = 0x10203040 + n * 0x01010101, the narrow register 0x1234, CPSR 0x600000d3.
#ifndef ZELK_TESTS_SUPPORT_DEBUGSYSTEMS_H
#define ZELK_TESTS_SUPPORT_DEBUGSYSTEMS_H

#include "emu/devcpu.h"
#include "emu/memory/emumem.h"
#include "emu/gamedrv.h"

#include <string>
#include <vector>

namespace zelk::test
{

class gdb_test_cpu_device : public cpu_device
{
public:
    static constexpr offs_t COUNTER = 0x1000;
    static constexpr offs_t DATA = 0x2000;
    static constexpr u32 DATA_WORDS[4] = {0xdeadbeef, 0x01234567, 0x89abcdef, 0xcafef00d};

    // r[0..15], then the status word; the PC is its own.
    u32 m_regs[16] = {};
    u32 m_status = 0;
    u16 m_narrow = 0;
    u32 m_pc = 0;
    int m_icount = 0;

protected:
    gdb_test_cpu_device(machine_config const &mconfig, device_type type, char const *tag, device_t *owner, u32 clock,
                        endianness_t endian);

    void device_reset() override;
    u32 execute_min_cycles() const noexcept override { return 1; }
    u32 execute_max_cycles() const noexcept override { return 1; }
    void execute_run() override;
    space_config_vector memory_space_config() const override { return {{0, &m_program_config}}; }
    std::unique_ptr<util::disasm_interface> create_disassembler() override;

    void program_map(address_map &map);

    address_space_config m_program_config;
};

// D0-D7, A0-A7, SR (16 bits), PC.
class gdb_m68000_device final : public gdb_test_cpu_device
{
public:
    gdb_m68000_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_start() override;
};

// R0-R15 (R15 the PC; R12 only 16 bits wide), CPSR.
class gdb_arm7_device final : public gdb_test_cpu_device
{
public:
    gdb_arm7_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_start() override;
};

} // namespace zelk::test

// The systems: one processor named "maincpu" at 1 MHz, no screen.
extern game_driver const driver_dbgm68k;
extern game_driver const driver_dbgarm;
// The 68000 system with a 320 x 240 black screen and a creatable image device "disk"
// (debugrigsystem.cpp).
extern game_driver const driver_dbgrig;

DECLARE_DEVICE_TYPE(GDB_M68000, zelk::test::gdb_m68000_device)
DECLARE_DEVICE_TYPE(GDB_ARM7, zelk::test::gdb_arm7_device)

#endif
