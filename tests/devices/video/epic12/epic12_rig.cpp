/*
 * Builds a test machine around the blitter by running the start-up steps by hand, and writes
 * command lists for it. The constructor goes from configuration through finders, memory, device
 * start and reset to the running phase, then gives the blitter its RAM and registers; later steps
 * use what earlier ones made, so the order must hold. list_builder puts words into the program
 * space at an advancing address, and start_list sets the registers that run them.
 */
#include "epic12_rig.h"

#include "tests/support/devcbrig.h"
#include "tests/support/screensystems.h"

#include "emu/memory/addrmap.h"
#include "emu/machine.h"
#include "emu/mconfig.h"

namespace zelk::test
{

epic12_rig::epic12_rig(epic12_rig_options const &options) : m_ram_size(options.ram_size)
{
    m_configuration = std::make_unique<rig_configuration>(
        [options](machine_config &config, rig_state &)
        {
            auto &cpu = dynamic_cast<bus64_cpu_device &>(*config.device_add("maincpu", BUS64_CPU, 10'000'000));
            u64 const size = options.ram_size;
            cpu.set_addrmap(0, address_map_constructor(
                                   [size](address_map &map)
                                   {
                                       // Sizes that are not a power of two of at least 8 map no
                                       // RAM, and ram() is then null.
                                       if (size >= 8 && (size & (size - 1)) == 0)
                                           map(EPIC12_RAM, offs_t(EPIC12_RAM + size - 1)).ram().share("mainram");
                                   },
                                   "epic12 rig program map"));
            add_plain_screen(config, "screen");
            config.device_add("io", DEVCB_IO, 0);
            auto &blitter = dynamic_cast<epic12_device &>(*config.device_add("blitter", EPIC12, 0));
            blitter.set_cpu(":maincpu");
            blitter.set_ram_size(size);
            if (options.bind_dsw)
                blitter.port_r_callback().set_ioport(":DSW");
        });
    m_machine = std::make_unique<test_machine>(driver_rigplain);
    m_machine->machine().ioport().initialize();
    m_machine->machine().ioport().load_config(config_type::FINAL, config_level::DEFAULT, nullptr);
    // The finders and the memory system, as the machine's start makes them.
    for (device_t &device : device_enumerator(m_machine->root()))
        device.resolve_pre_map();
    m_machine->machine().memory().initialize();
    for (device_t &device : device_enumerator(m_machine->root()))
        device.resolve_post_map();
    m_blitter = &m_machine->device<epic12_device>("blitter");
    m_cpu = &m_machine->device<bus64_cpu_device>("maincpu");
    m_machine->start_all_devices();
    if (options.before_reset)
        options.before_reset();
    m_machine->set_phase(machine_phase::RESET);
    m_machine->root().reset();
    m_machine->set_phase(machine_phase::RUNNING);
    memory_share *const share = m_machine->root().memshare("mainram");
    m_ram = share ? static_cast<u16 *>(share->ptr()) : nullptr;
    m_blitter->set_ram_base(m_ram);
    m_blitter->install_handlers(EPIC12_REGS, EPIC12_REGS_END);
    // The machine-wide reset above ran without the RAM base and the handlers; this one has them.
    m_blitter->reset();
}

// The exec write goes last, so that the address and the scroll are in place when the list starts.
void epic12_rig::start_list(u32 address, u32 scroll1_x, u32 scroll1_y)
{
    reg_w(epic12_device::REG_GFX_ADDR, address);
    reg_w(epic12_device::REG_SCROLL_1_X, scroll1_x);
    reg_w(epic12_device::REG_SCROLL_1_Y, scroll1_y);
    reg_w(epic12_device::REG_EXEC, 1);
}

attotime epic12_rig::now() const
{
    return m_machine->machine().scheduler().time();
}

attotime epic12_rig::busy_left() const
{
    emu_timer const *const timer = m_blitter->delay_timer();
    // A disabled timer gives never, which a caller can tell from a period that has just run down
    // to zero.
    return timer->enabled() ? timer->expire() - now() : attotime::never;
}

void epic12_rig::run_for(attotime const &delta)
{
    m_machine->run_until(now() + delta);
}

list_builder &list_builder::word(u16 w)
{
    m_space.write_word(m_addr, w);
    m_addr += 2;
    return *this;
}

list_builder &list_builder::upload(u32 x, u32 y, u32 w, u32 h, std::vector<u16> const &colours)
{
    // Eight header words, with the sizes stored less one. The caller must supply w * h colours:
    // the count is not checked, and run_list takes that many words as pixels whatever they are.
    word(0x2000).word(0).word(0).word(0).word(u16(x)).word(u16(y)).word(u16(w - 1)).word(u16(h - 1));
    for (u16 c : colours)
        word(c);
    return *this;
}

list_builder &list_builder::fill(u32 x, u32 y, u32 w, u32 h, u16 colour)
{
    return upload(x, y, w, h, std::vector<u16>(std::size_t(w) * h, colour));
}

list_builder &list_builder::draw(draw_cmd const &d)
{
    // The masks cut the alphas and tints to their field widths, so an alpha of 33 becomes 1
    // instead of spilling into its neighbour. w and h must be at least 1, as the stored value is
    // one less.
    return word(u16(0x1000 | (d.attr & 0x0fff)))
        .word(u16((d.sa & 0x1f) << 11 | (d.da & 0x1f) << 3))
        .word(d.src_x)
        .word(d.src_y)
        .word(d.dst_x)
        .word(d.dst_y)
        .word(u16(d.w - 1))
        .word(u16(d.h - 1))
        .word(u16((d.tr & 0x3f) << 2))
        .word(u16((d.tg & 0x3f) << 10 | (d.tb & 0x3f) << 2));
}

} // namespace zelk::test
