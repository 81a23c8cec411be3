/*
 * Runs SH guest code in a small emulated machine and reports its output and exit code. A device
 * type selects a system, whose configuration adds the matching processor, RAM and call port; the
 * rig then loads code, sets the registers and runs it, either through the scheduler or by calling
 * the processor directly. The guest talks back through port_w(), which fills the state that
 * run_to_exit() polls. The machine must be started before code is loaded, and a boot image, when
 * set, replaces the loading and register setup at each reset.
 */
#include "shrig.h"

#include "emu/memory/addrmap.h"
#include "emu/mconfig.h"
#include "emu/romentry.h"
#include "lib/util/strformat.h"

#include <cstdio>

namespace zelk::test
{

namespace
{

// The execute interface's core entries, reached the way the scheduler reaches them.
struct execute_access : device_execute_interface
{
    // Naming the member through a derived type gets past its protected access, while the pointer's
    // type still belongs to device_execute_interface. It therefore applies to any device, with no
    // cast to execute_access.
    static void run(device_execute_interface &exec) { (exec.*(&execute_access::execute_run))(); }
    static void set_input(device_execute_interface &exec, int line, int state)
    {
        (exec.*(&execute_access::execute_set_input))(line, state);
    }
};

} // anonymous namespace

sh_rig_state::sh_rig_state(machine_config const &mconfig, device_type type, char const *tag)
    : driver_device(mconfig, type, tag)
{
}

void sh_rig_state::rig_config(machine_config &config)
{
    // Types are compared by address, so each branch must pair with the driver that sh_rig_system()
    // picks for the same processor. Big-endian SH-3 is the fallback in both places.
    device_type cpu_type = (&type() == &driver_shrig3le.type)   ? SH3LE
                           : (&type() == &driver_shrig4le.type) ? SH4LE
                           : (&type() == &driver_shrig4be.type) ? SH4BE
                                                                : SH3BE;
    device_t *const cpu = config.device_add("maincpu", cpu_type, SH_RIG_CLOCK);
    m_cpu = &dynamic_cast<sh34_base_device &>(*cpu);
    m_cpu->set_addrmap(0, address_map_constructor(FUNC(sh_rig_state::program_map), this));
    m_cpu->set_addrmap(2, address_map_constructor(FUNC(sh_rig_state::io_map), this));
    // The hook runs last, so it sees the processor with its maps set. Being static, it applies to
    // every rig configured until it is cleared.
    if (s_configure_cpu)
        s_configure_cpu(*m_cpu);
}

void sh_rig_state::program_map(address_map &map)
{
    map(SH_RIG_RAM, SH_RIG_RAM_END).ram().share("ram");
    // The handlers are 32 bits wide, so they get word offsets: the guest's +0x0C arrives as 3 and
    // +0x10 as 4.
    map(SH_RIG_PORT, SH_RIG_PORT + 0x1f).rw(FUNC(sh_rig_state::port_r), FUNC(sh_rig_state::port_w));
}

void sh_rig_state::io_map(address_map &map)
{
    map(0x00, 0xff).ram();
}

void sh_rig_state::machine_start() {}

void sh_rig_state::machine_reset()
{
    // Without a boot image the registers are left for start_at() to set.
    if (s_boot_image.empty())
        return;
    address_space &space = *m_cpu->space_ptr(0);
    for (std::size_t i = 0; i < s_boot_image.size(); ++i)
        space.write_byte(u32(SH_RIG_RAM + i) & 0x1fffffff, s_boot_image[i]);
    m_cpu->set_state_int(1, SH_RIG_RAM);
    m_cpu->set_state_int(5, SH_RIG_RAM);
    m_cpu->set_state_int(2, 0);
}

u32 sh_rig_state::port_r(offs_t offset)
{
    return offset == 4 ? m_result : 0;
}

void sh_rig_state::port_w(offs_t offset, u32 data)
{
    if (offset > 3)
        return;
    // Arguments stay latched between calls, so the guest must write the number and the first two
    // before the word at offset 3, which triggers the call.
    m_args[offset] = data;
    if (offset != 3)
        return;
    switch (m_args[0])
    {
    case 4:
    { // write(fd, buffer, count)
        address_space &space = *m_cpu->space_ptr(0);
        // A longer request is cut to 1 MiB and the answer is the shortened count, so a guest
        // asking for 0x200000 bytes is told 0x100000.
        u32 const count = std::min<u32>(m_args[3], 1u << 20);
        std::size_t const first = m_stdout.size();
        // The mask drops the top three address bits, so a guest pointer such as 0x8C000100 reads
        // the RAM at 0x0C000100.
        for (u32 i = 0; i < count; ++i)
            m_stdout.push_back(char(space.read_byte((m_args[2] + i) & 0x1fffffff)));
        if (!s_boot_image.empty())
        {
            std::fwrite(m_stdout.data() + first, 1, count, stdout);
            std::fflush(stdout);
        }
        m_result = count;
        break;
    }
    case 1: // exit(code)
        m_exit_code = m_args[1];
        m_result = 0;
        // The suspend keeps the processor from being scheduled again, and the abort gives up the
        // rest of its current slice. A booted image has no run_to_exit() watching the exit code,
        // so the machine itself is told to end.
        m_cpu->suspend(SUSPEND_REASON_HALT, true);
        m_cpu->abort_timeslice();
        if (!s_boot_image.empty())
            machine().schedule_exit();
        break;
    default:
        m_result = u32(-38); // ENOSYS
        break;
    }
}

namespace
{

tiny_rom_entry const no_roms[] = {rom_end()};
constexpr auto sh_rig_creator = &emu::detail::driver_machine_creator<sh_rig_state, &sh_rig_state::rig_config>;

} // anonymous namespace

// m_state refers to a device inside m_machine, which is why m_machine is declared, and so built,
// first. The drc default is set before setup runs, so that setup can override it.
sh_rig::sh_rig(device_type type, std::function<void(emu_options &)> const &setup, bool start_now)
    : m_machine(sh_rig_system(type),
                [&setup](emu_options &options)
                {
                    // The rig interprets unless a test asks for the recompiler.
                    options.set_value("drc", 0, 151);
                    if (setup)
                        setup(options);
                }),
      m_state(dynamic_cast<sh_rig_state &>(m_machine.root()))
{
    if (start_now)
        start();
}

void sh_rig::start()
{
    m_machine.machine().memory().initialize();
    m_machine.start_and_reset();
}

void sh_rig::load(u32 address, std::vector<u8> const &bytes)
{
    address_space &space = program();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        space.write_byte(u32(address + i) & 0x1fffffff, bytes[i]);
}

void sh_rig::load_opcodes(u32 address, std::vector<u16> const &opcodes)
{
    address_space &space = program();
    // Writing whole words leaves the byte order to the space: 0xE110 is stored as E1 10 on a
    // big-endian device and as 10 E1 on a little-endian one.
    for (std::size_t i = 0; i < opcodes.size(); ++i)
        space.write_word(u32(address + 2 * i) & 0x1fffffff, opcodes[i]);
}

void sh_rig::start_at(u32 pc, u32 vbr, u32 sr)
{
    cpu().set_state_int(1, pc);
    cpu().set_state_int(5, vbr);
    cpu().set_state_int(2, sr);
}

int sh_rig::run_slice(int cycles)
{
    sh_state_record &s = state();
    s.icount = cycles;
    execute_access::run(cpu());
    // An instruction that costs more than what is left drives icount below zero, so the result can
    // exceed the request: a slice of 1 that ends at -1 returns 2.
    return cycles - s.icount;
}

void sh_rig::step(int count)
{
    for (int i = 0; i < count; ++i)
        run_slice(1);
}

void sh_rig::set_input(int line, int state)
{
    execute_access::set_input(cpu(), line, state);
}

bool sh_rig::run_to_exit(u64 cycle_cap, std::string *failure)
{
    attotime const slice = attotime::from_usec(100);
    attotime target = m_machine.machine().scheduler().time();
    // The exit is tested before the cap, so a guest that exits in the slice that crosses the cap
    // still succeeds. The cap is only checked between slices, about 10,240 cycles apart at
    // SH_RIG_CLOCK, and it is compared with the processor's total, not with the cycles of this
    // call.
    while (!m_state.m_exit_code)
    {
        if (cpu().total_cycles() > cycle_cap)
        {
            if (failure)
                *failure = util::string_format("run cap of %d cycles passed at pc %08X", cycle_cap, state().pc);
            return false;
        }
        target += slice;
        m_machine.run_until(target);
    }
    return true;
}

game_driver const &sh_rig_system(device_type type)
{
    if (&type == &SH3LE)
        return driver_shrig3le;
    if (&type == &SH4LE)
        return driver_shrig4le;
    if (&type == &SH4BE)
        return driver_shrig4be;
    return driver_shrig3be;
}

} // namespace zelk::test

using zelk::test::sh_rig_state;

DEFINE_DRIVER_TYPE(SHRIG3LE_TYPE, sh_rig_state, "shrig3le", "SH Rig (SH-3, little)");
DEFINE_DRIVER_TYPE(SHRIG3BE_TYPE, sh_rig_state, "shrig3be", "SH Rig (SH-3, big)");
DEFINE_DRIVER_TYPE(SHRIG4LE_TYPE, sh_rig_state, "shrig4le", "SH Rig (SH-4, little)");
DEFINE_DRIVER_TYPE(SHRIG4BE_TYPE, sh_rig_state, "shrig4be", "SH Rig (SH-4, big)");

// The name given here must match the extern declarations in the header, which give these const
// objects external linkage, and the short name in the driver type.
#define SH_RIG_SYSTEM(Name, Type)                                                                                      \
    game_driver const driver_##Name                                                                                    \
    {                                                                                                                  \
        Type, "0", "2024", "Rig", zelk::test::sh_rig_creator, nullptr, nullptr, zelk::test::no_roms, nullptr, nullptr, \
            machine_flags::TYPE_OTHER | machine_flags::SUPPORTS_SAVE | machine_flags::NO_SOUND_HW, #Name               \
    }

SH_RIG_SYSTEM(shrig3le, SHRIG3LE_TYPE);
SH_RIG_SYSTEM(shrig3be, SHRIG3BE_TYPE);
SH_RIG_SYSTEM(shrig4le, SHRIG4LE_TYPE);
SH_RIG_SYSTEM(shrig4be, SHRIG4BE_TYPE);
