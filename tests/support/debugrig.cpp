/*
 * Provides a small test processor with its disassembler, a keyboard that records typed text, and a
 * rig that starts a machine with the debugger on. The disassembler and execute_one decode the same
 * opcodes separately, both choosing the operation by the top four bits, so a change to one needs a
 * matching change to the other. The processor reports instructions, traps and privilege changes to
 * the debugger through hooks. The rig writes opcodes into the program space and returns the
 * console lines printed since its mark.
 */
#include "debugrig.h"

#include "emu/memory/addrmap.h"
#include "emu/debug/debugcon.h"
#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/natkeyboard.h"
#include "emu/debug/textbuf.h"

#include "lib/util/strformat.h"

DEFINE_DEVICE_TYPE(DEBUG_CPU, zelk::test::debug_cpu_device, "debug_cpu", "Debugger Rig CPU")
DEFINE_DEVICE_TYPE(DEBUG_KEYBOARD, zelk::test::debug_keyboard_device, "debug_keyboard", "Debugger Rig Keyboard")

namespace zelk::test
{

namespace
{

using disasm = util::disasm_interface;

void keyboard_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("keys")
        .field_alloc(IPT_KEYBOARD, 0, 0x01, "A")
        .field_add_char({'a'})
        .field_alloc(IPT_KEYBOARD, 0, 0x02, "B")
        .field_add_char({'b'})
        .field_alloc(IPT_KEYBOARD, 0, 0x04, "Return")
        .field_add_char({13});
}

} // namespace

debug_keyboard_device::debug_keyboard_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, DEBUG_KEYBOARD, tag, owner, clock)
{
}

ioport_constructor debug_keyboard_device::device_input_ports() const
{
    return keyboard_ports;
}

void debug_keyboard_device::device_start()
{
    connect(machine().natkeyboard());
}

void debug_keyboard_device::connect(natural_keyboard &keyboard)
{
    // Typed characters are appended to m_typed and reported as all taken. Every character is
    // accepted and the queue always reports itself empty. The first callback captures this device,
    // so the device must exist for as long as the keyboard may call it.
    keyboard.configure(natural_keyboard::ioport_queue_chars_delegate(
                           [this](char32_t const *chars, std::size_t count)
                           {
                               m_typed.append(chars, count);
                               return int(count);
                           }),
                       natural_keyboard::ioport_accept_char_delegate([](char32_t) { return true; }),
                       natural_keyboard::ioport_charqueue_empty_delegate([] { return true; }));
}

u32 debug_test_disassembler::disassemble(std::ostream &stream, offs_t pc, data_buffer const &opcodes,
                                         data_buffer const &)
{
    u16 const op = opcodes.r16(pc);
    // The operand counts 16-bit words and is doubled into a byte address: 0x1010 reads as "jmp
    // $20".
    u32 const target = u32(op & 0x0fff) << 1;
    u32 flags = disasm::SUPPORTED;
    switch (op >> 12)
    {
    case 0x0:
        // Only 0x0000 is a nop; 0x0001 to 0x0fff print as data and lose the SUPPORTED flag.
        if (op != 0)
            flags = 0;
        stream << (op ? "dw" : "nop");
        break;
    case 0x1:
        util::stream_format(stream, "jmp $%X", target);
        break;
    case 0x2:
        util::stream_format(stream, "call $%X", target);
        flags |= disasm::STEP_OVER;
        break;
    case 0x3:
        util::stream_format(stream, "calld $%X", target);
        // The one extra instruction is the delay slot behind the call, which a step over has to
        // pass as well.
        flags |= disasm::STEP_OVER | disasm::step_over_extra(1);
        break;
    case 0x4:
        stream << "ret";
        flags |= disasm::STEP_OUT;
        break;
    case 0x5:
        util::stream_format(stream, "bz $%X", target);
        flags |= disasm::STEP_COND;
        break;
    case 0x6:
        util::stream_format(stream, "mov #$%02X,r0", op & 0xff);
        break;
    case 0x7:
        stream << ((op & 1) ? "dec r0" : "inc r0");
        break;
    case 0x8:
        // Data addresses are byte addresses and aren't doubled, unlike jump targets, so they reach
        // 0x000 to 0xfff.
        util::stream_format(stream, "ld r0,@$%X", op & 0xfff);
        break;
    case 0x9:
        util::stream_format(stream, "st r0,@$%X", op & 0xfff);
        break;
    case 0xa:
        util::stream_format(stream, "trap #$%02X", op & 0xff);
        break;
    case 0xb:
        stream << "priv";
        break;
    default:
        util::stream_format(stream, "dw $%04X", op);
        flags = 0;
        break;
    }
    // Each instruction is 2 bytes long, and the length is returned in the same word as the flags.
    return flags | 2;
}

debug_cpu_device::debug_cpu_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : cpu_device(mconfig, DEBUG_CPU, tag, owner, clock)
{
    set_spaces({{0, "program", endianness_t::big, 16, 16}});
}

void debug_cpu_device::set_spaces(std::vector<debug_space_row> rows)
{
    // Clearing both lists lets a caller replace the space set by the constructor. The lists run in
    // parallel: m_numbers[i] is the space number of m_configs[i].
    m_numbers.clear();
    m_configs.clear();
    for (debug_space_row const &row : rows)
    {
        int const spacenum = row.spacenum;
        m_numbers.push_back(spacenum);
        // m_internal is looked up when the map is built, not here, so it can be assigned after the
        // spaces are set, as debug_rig does.
        address_map_constructor const map(
            [this, spacenum](address_map &map)
            {
                if (m_internal)
                    m_internal(map, spacenum);
            },
            "debug_cpu_device::internal");
        // A logical width of 0 stands for the physical one, so a row with 16 address bits and no
        // logical width gets 16 for both.
        auto config =
            std::make_unique<address_space_config>(row.name, row.endian, row.data_width, row.addr_width, row.shift,
                                                   row.logaddr_width ? row.logaddr_width : row.addr_width, 0, map);
        config->m_is_octal = row.octal;
        m_configs.push_back(std::move(config));
    }
}

device_memory_interface::space_config_vector debug_cpu_device::memory_space_config() const
{
    space_config_vector configs;
    // The pointers handed out still belong to m_configs, so set_spaces must not run again once the
    // spaces are in use.
    for (std::size_t i = 0; i < m_configs.size(); ++i)
        configs.emplace_back(m_numbers[i], m_configs[i].get());
    return configs;
}

std::unique_ptr<util::disasm_interface> debug_cpu_device::create_disassembler()
{
    return std::make_unique<debug_test_disassembler>(m_dasm_config);
}

bool debug_cpu_device::memory_translate(int spacenum, int intention, offs_t &address)
{
    // The intention is recorded even if the translation then fails. Without m_translate the
    // address stays as it is and the call succeeds.
    m_translations.push_back(intention);
    return m_translate ? m_translate(spacenum, intention, address) : true;
}

void debug_cpu_device::device_start()
{
    set_icountptr(m_icount);
    // The two generic states and "PC" are all views of m_pc, so a debugger that sets one changes
    // them all.
    state_add(STATE_GENPC, "GENPC", m_pc).noshow();
    state_add(STATE_GENPCBASE, "CURPC", m_pc).formatstr("%04X").noshow();
    state_add(0, "PC", m_pc).formatstr("%04X");
    state_add(1, "R0", m_r0).formatstr("%08X");
    save_item(m_pc, "m_pc");
    save_item(m_r0, "m_r0");
}

void debug_cpu_device::device_reset()
{
    // The stack and a pending delay slot are dropped too, or the first instruction after a reset
    // could still jump to an old target. m_instructions and m_privileged keep their values.
    m_pc = 0;
    m_r0 = 0;
    m_stack.clear();
    m_in_delay = false;
}

void debug_cpu_device::execute_run()
{
    // At least one instruction runs per call, even if the cycle count is already used up, and each
    // costs one cycle.
    do
    {
        // The hook comes before the fetch, so m_pc still points at the instruction about to run.
        if (machine().debug_flags & DEBUG_FLAG_CALL_HOOK)
            if (device_debug *const dbg = debug())
                dbg->instruction_hook(m_pc);
        execute_one();
        --m_icount;
    } while (m_icount > 0);
}

void debug_cpu_device::execute_one()
{
    address_space &program = *space_ptr(0);
    u16 const op = program.read_word(m_pc);
    u32 const target = u32(op & 0x0fff) << 1;
    u32 next = m_pc + 2;
    // Read before the switch, because calld sets m_in_delay for the instruction after it and not
    // for itself.
    bool const slot = m_in_delay;
    ++m_instructions;
    switch (op >> 12)
    {
    case 0x1:
        next = target;
        break;
    case 0x2:
        m_stack.push_back(next);
        next = target;
        break;
    case 0x3:
        // The return address lies beyond the delay slot: calld at 0x100 pushes 0x104, 0x102 runs
        // next, and then the target is taken.
        m_stack.push_back(m_pc + 4);
        m_delayed = target;
        m_in_delay = true;
        break;
    case 0x4:
        // With an empty stack ret does nothing, and execution goes on at the next instruction.
        if (!m_stack.empty())
        {
            next = m_stack.back();
            m_stack.pop_back();
        }
        break;
    case 0x5:
        if (m_r0 == 0)
            next = target;
        break;
    case 0x6:
        m_r0 = op & 0xff;
        break;
    case 0x7:
        // Adding u32(-1) subtracts one modulo 2^32, so dec turns 0 into 0xffffffff.
        m_r0 += (op & 1) ? u32(-1) : 1;
        break;
    case 0x8:
        // A load replaces all of r0 with one byte, so the upper 24 bits become 0; the store below
        // writes only the low eight.
        m_r0 = program.read_byte(op & 0xfff);
        break;
    case 0x9:
        program.write_byte(op & 0xfff, u8(m_r0));
        break;
    case 0xa:
        if ((machine().debug_flags & DEBUG_FLAG_ENABLED) && debug())
            debug()->exception_hook(op & 0xff);
        break;
    case 0xb:
        m_privileged = !m_privileged;
        if ((machine().debug_flags & DEBUG_FLAG_ENABLED) && debug())
            debug()->privilege_hook();
        break;
    default:
        break;
    }
    if (slot)
    {
        // The pending call's target replaces whatever the slot instruction chose, so a plain jump
        // in the slot has no effect.
        next = m_delayed;
        m_in_delay = false;
    }
    // The program counter wraps at 64 KB: the instruction after 0xfffe is at 0.
    m_pc = next & 0xffff;
}

std::vector<std::string> console_lines(running_machine &machine)
{
    std::vector<std::string> result;
    if (text_buffer const *const text = machine.debugger().console().console_textbuf())
        for (std::string_view const line : text_buffer_lines(*text))
            result.emplace_back(line);
    return result;
}

std::vector<std::string> console_lines_since(running_machine &machine, std::size_t from)
{
    std::vector<std::string> lines = console_lines(machine);
    // The clamp keeps the erase within the list: a start of 10 with 4 lines removes those 4 and
    // returns none.
    lines.erase(lines.begin(), lines.begin() + std::ptrdiff_t(std::min(from, lines.size())));
    return lines;
}

std::vector<std::string> debug_rig::printed()
{
    std::vector<std::string> result = console_lines_since(running(), m_mark);
    // Moving the mark by the lines just returned means that a second call, with nothing printed in
    // between, gives an empty list.
    m_mark += result.size();
    return result;
}

void debug_rig::mark_printed()
{
    console().printf("----\n");
    // The mark is taken after the separator is printed, so printed() begins with the text that
    // follows it.
    m_mark = lines().size();
}

debug_rig::debug_rig(configure_function configure, std::function<void(emu_options &)> const &setup)
{
    // The configuration object is made before the machine and released after it. An empty
    // configure function gives a 1 MHz processor with 64 KB of RAM as its program space.
    m_rig = std::make_unique<rig_configuration>(
        [configure](machine_config &config, rig_state &)
        {
            if (configure)
                configure(config);
            else
            {
                auto &cpu = dynamic_cast<debug_cpu_device &>(*config.device_add("maincpu", DEBUG_CPU, 1'000'000));
                cpu.m_internal = [](address_map &map, int spacenum)
                {
                    if (spacenum == 0)
                        map(0, 0xffff).ram();
                };
            }
        });
    m_machine = std::make_unique<test_machine>(driver_rigplain,
                                               [setup](emu_options &options)
                                               {
                                                   options.set_value("debug", 1, 151);
                                                   if (setup)
                                                       setup(options);
                                               });
    m_machine->machine().memory().initialize();
    m_machine->start_and_reset();
}

debug_rig::~debug_rig()
{
    // The machine goes first, so the configuration it was made under is still there while it is
    // torn down.
    m_machine.reset();
    m_rig.reset();
}

debugger_manager &debug_rig::debugger() noexcept
{
    return running().debugger();
}

debugger_cpu &debug_rig::cpu_state() noexcept
{
    return running().debugger().cpu();
}

debugger_console &debug_rig::console() noexcept
{
    return running().debugger().console();
}

device_debug &debug_rig::debug(char const *tag)
{
    return *m_machine->device<device_t>(tag).debug();
}

void debug_rig::load(offs_t address, std::vector<u16> const &opcodes, char const *tag)
{
    // The tag must name a debug_cpu_device, and the range must be writable in its program space.
    // Three opcodes loaded at 0x100 go to 0x100, 0x102 and 0x104.
    address_space &program = *m_machine->device<debug_cpu_device>(tag).space_ptr(0);
    for (u16 const op : opcodes)
    {
        program.write_word(address, op);
        address += 2;
    }
}

} // namespace zelk::test
