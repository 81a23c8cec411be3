// The debugger's rig: a small processor whose spaces, address translation and disassembler a
// test chooses, and a machine that starts it with the debugger on.
//
// Its instructions are 16-bit units of its program space (two bytes, read in the space's byte
// order), each one cycle:
//   0000 nop                 1nnn jmp nnn*2             2nnn call nnn*2 (a step-over point)
//   3nnn call nnn*2 with one delay slot                 4000 ret (a step-out point)
//   5nnn bz nnn*2 (r0 = 0; conditional)                 6nnn mov #nn,r0
//   7000 inc r0              7001 dec r0
//   8nnn ld r0,@nnn (a byte) 9nnn st r0,@nnn (a byte)
//   Annn trap nn (an exception numbered nn)             B000 priv (privilege changes)
//   anything else: "dw", not supported.
#ifndef ZELK_TESTS_SUPPORT_DEBUGRIG_H
#define ZELK_TESTS_SUPPORT_DEBUGRIG_H

#include "emu/devcpu.h"
#include "emu/memory/emumem.h"
#include "testmachine.h"
#include "testsystems.h"

#include "lib/util/disasmintf.h"

class debugger_console;
class debugger_cpu;
class natural_keyboard;
class debugger_manager;
class device_debug;

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelk::test
{

struct debug_space_row
{
    int spacenum;
    char const *name;
    endianness_t endian;
    u8 data_width;
    u8 addr_width;
    s8 shift = 0;
    u8 logaddr_width = 0; // 0: the address width
    bool octal = false;
};

// A disassembler whose interface flags, alignment, pages, PC conversions and decryption a test
// sets; it records every decryption call.
class debug_test_disassembler : public util::disasm_interface
{
public:
    struct decrypt_call
    {
        int bits;
        u64 value;
        offs_t pc;
        bool opcode;
        bool operator==(decrypt_call const &) const = default;
    };

    u32 flags = 0;
    u32 alignment = 2;
    u32 page_bits = 0;
    u32 page2_bits = 0;
    std::function<offs_t(offs_t)> to_real;
    std::function<offs_t(offs_t)> to_linear;
    std::function<u64(u64 value, offs_t pc, bool opcode)> decrypt;
    mutable std::vector<decrypt_call> decrypt_calls;

    u32 interface_flags() const override { return flags; }
    u32 page_address_bits() const override { return page_bits; }
    u32 page2_address_bits() const override { return page2_bits; }
    offs_t pc_linear_to_real(offs_t pc) const override { return to_real ? to_real(pc) : pc; }
    offs_t pc_real_to_linear(offs_t pc) const override { return to_linear ? to_linear(pc) : pc; }
    u8 decrypt8(u8 value, offs_t pc, bool opcode) const override { return u8(decrypted(8, value, pc, opcode)); }
    u16 decrypt16(u16 value, offs_t pc, bool opcode) const override { return u16(decrypted(16, value, pc, opcode)); }
    u32 decrypt32(u32 value, offs_t pc, bool opcode) const override { return u32(decrypted(32, value, pc, opcode)); }
    u64 decrypt64(u64 value, offs_t pc, bool opcode) const override { return decrypted(64, value, pc, opcode); }
    u32 opcode_alignment() const override { return alignment; }
    u32 disassemble(std::ostream &stream, offs_t pc, data_buffer const &opcodes, data_buffer const &params) override;

private:
    u64 decrypted(int bits, u64 value, offs_t pc, bool opcode) const
    {
        decrypt_calls.push_back({bits, value, pc, opcode});
        return decrypt ? decrypt(value, pc, opcode) : value;
    }
};

class debug_cpu_device : public cpu_device
{
public:
    debug_cpu_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    // Configuration: the spaces (a big-endian 16-bit program space of 16 address bits by
    // default) and their maps; the disassembler's settings.
    void set_spaces(std::vector<debug_space_row> rows);
    std::function<void(address_map &, int spacenum)> m_internal;
    debug_test_disassembler m_dasm_config;

    // Address translation, true (unchanged) by default; every call is recorded.
    std::function<bool(int spacenum, int intention, offs_t &address)> m_translate;
    std::vector<int> m_translations; // the intentions asked for

    u32 m_pc = 0;
    u32 m_r0 = 0;
    bool m_privileged = false;
    std::vector<u32> m_stack;
    u32 m_delayed = 0; // a call's target, taken after its slot
    bool m_in_delay = false;
    int m_icount = 0;
    int m_instructions = 0; // executed since the start

    bool memory_translate(int spacenum, int intention, offs_t &address) override;

protected:
    void device_start() override;
    void device_reset() override;
    u32 execute_min_cycles() const noexcept override { return 1; }
    u32 execute_max_cycles() const noexcept override { return 1; }
    void execute_run() override;

    space_config_vector memory_space_config() const override;
    std::unique_ptr<util::disasm_interface> create_disassembler() override;

private:
    void execute_one();

    std::vector<int> m_numbers;
    std::vector<std::unique_ptr<address_space_config>> m_configs;
};

// A keyboard for the natural keyboard: keys with the characters a, b and Return, and direct
// posting that records what reaches it.
class debug_keyboard_device : public device_t
{
public:
    debug_keyboard_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    std::u32string m_typed;
    // Posts directly into this keyboard; the start connects the machine's natural keyboard.
    void connect(natural_keyboard &keyboard);

protected:
    ioport_constructor device_input_ports() const override;
    void device_start() override;
};

// The console's listed lines (the current, unended one left out), oldest first.
std::vector<std::string> console_lines(running_machine &machine);
// What the console printed since the line count was `from`: the lines after that index.
std::vector<std::string> console_lines_since(running_machine &machine, std::size_t from);

// A machine of driver_rigplain with the debugger on ("debug" set, so the host front end is
// enabled; the test host resumes at once unless a test scripts it), started and reset. The
// default configuration is one DEBUG_CPU ":maincpu" at 1 MHz with RAM over its whole program
// space; `configure` replaces it.
class debug_rig
{
public:
    using configure_function = std::function<void(machine_config &)>;
    explicit debug_rig(configure_function configure = {}, std::function<void(emu_options &)> const &setup = {});
    ~debug_rig();

    test_machine &machine() noexcept { return *m_machine; }
    running_machine &running() noexcept { return m_machine->machine(); }
    debugger_manager &debugger() noexcept;
    debugger_cpu &cpu_state() noexcept;
    debugger_console &console() noexcept;
    debug_cpu_device &cpu(char const *tag = "maincpu") { return m_machine->device<debug_cpu_device>(tag); }
    device_debug &debug(char const *tag = "maincpu");
    test_osd_interface &host() noexcept { return m_machine->osd(); }

    // Writes opcodes (16-bit units, in the program space's byte order) from an address.
    void load(offs_t address, std::vector<u16> const &opcodes, char const *tag = "maincpu");
    std::vector<std::string> lines() { return console_lines(running()); }
    // What the console printed since the last call (or since mark_printed()).
    std::vector<std::string> printed();
    // Prints a separator line and starts the record after it.
    void mark_printed();

private:
    std::unique_ptr<rig_configuration> m_rig;
    std::unique_ptr<test_machine> m_machine;
    std::size_t m_mark = 0;
};

} // namespace zelk::test

DECLARE_DEVICE_TYPE(DEBUG_CPU, zelk::test::debug_cpu_device)
DECLARE_DEVICE_TYPE(DEBUG_KEYBOARD, zelk::test::debug_keyboard_device)

#endif
