/*
 * Builds the two board configurations and connects the processor to flash, clock, sound and
 * blitter through a program map and a port map. cv1k_d starts from cv1k, then replaces the
 * processor and enlarges the blitter's RAM. At reset the blitter is given the processor's main RAM
 * and installs its own register handlers, which is why the maps don't list them. install_speedups
 * places speedup_r over one word of main RAM and describes the memory around it to the recompiler;
 * it has to store the offset and address that speedup_r compares and reads.
 */
#include "cv1k.h"

#include "devices/sound/ymz770/ymz770.h"

#include "emu/memory/addrmap.h"
#include "emu/emucore.h"
#include "emu/emupal.h"
#include "emu/mconfig.h"
#include "emu/screen.h"
#include "emu/speaker.h"
#include "emu/xtal.h"
#include "emu/machine.h"

namespace
{

// The crystals: the processor runs at 8 x 12.8 MHz.
constexpr XTAL CPU_XTAL = XTAL(12'800'000);
constexpr XTAL RTC_XTAL = XTAL(32'768);
constexpr XTAL YMZ_XTAL = XTAL(16'384'000);
// The same 102.4 MHz as CPU_XTAL * 8, so the two must change together.
constexpr int CPU_CLOCK_SETTING = 102'400'000;
constexpr std::array<int, 9> CPU_MODE_PINS{0, 0, 0, 0, 0, 1, 0, 1, 0};
// 60.024 Hz.
constexpr attoseconds_t FRAME_PERIOD = 16'660'002'665'600'426;
constexpr u32 PALETTE_ENTRIES = 65'536;
// Map ends are inclusive: 0x0c000000 plus 8 MB, less one, is 0x0c7fffff.
constexpr offs_t MAINRAM_END_8MB = cv1k_state::MAINRAM_BASE + cv1k_state::MAINRAM_8MB - 1;
constexpr offs_t MAINRAM_END_16MB = cv1k_state::MAINRAM_BASE + cv1k_state::MAINRAM_16MB - 1;

} // anonymous namespace

// The tag "maincpu" names both the processor and the ROM region, found by different finder types.
// "mainram" must match the share name given in common_map.
cv1k_state::cv1k_state(machine_config const &mconfig, device_type type, char const *tag)
    : driver_device(mconfig, type, tag), m_maincpu(*this, "maincpu"), m_blitter(*this, "blitter"),
      m_serflash(*this, "game"), m_eeprom(*this, "eeprom"), m_mainram(*this, "mainram"),
      m_maincpu_region(*this, "maincpu"), m_eepromout(*this, "EEPROMOUT")
{
}

// --- configuration ---

void cv1k_state::configure_cpu(sh34_base_device &cpu, address_map_constructor program_map)
{
    cpu.set_mode_pins(CPU_MODE_PINS);
    cpu.set_clock_setting(CPU_CLOCK_SETTING);
    cpu.set_addrmap(0, program_map);
    // Space 2 is the I/O space, where the processor's port reads arrive; space 0 above is the
    // program space.
    cpu.set_addrmap(2, address_map_constructor(FUNC(cv1k_state::cv1k_port), this));
    cpu.set_vblank_int(
        device_interrupt_delegate(*this, nullptr, &driver_device::irq2_line_hold, "cv1k_state::irq2_line_hold"),
        "screen");
}

void cv1k_state::cv1k(machine_config &config)
{
    auto &cpu = dynamic_cast<sh34_base_device &>(*config.device_add("maincpu", SH3BE, CPU_XTAL * 8));
    configure_cpu(cpu, address_map_constructor(FUNC(cv1k_state::cv1k_map), this));

    config.device_add("eeprom", RTC9701, RTC_XTAL);
    config.device_add("game", SERFLASH, 0);

    auto &screen = dynamic_cast<screen_device &>(*config.device_add("screen", SCREEN, 0));
    screen.set_type(SCREEN_TYPE_RASTER);
    screen.set_refresh(FRAME_PERIOD);
    screen.set_vblank_time(0);
    screen.set_size(512, 512);
    // Bounds are inclusive, so 320 by 240 pixels of the 512 by 512 raster are shown.
    screen.set_visarea(0, 320 - 1, 0, 240 - 1);
    screen.set_screen_update(*this, &cv1k_state::screen_update, "cv1k_state::screen_update");

    auto &palette = dynamic_cast<palette_device &>(*config.device_add("palette", PALETTE, 0));
    palette.set_entries(PALETTE_ENTRIES);

    dynamic_cast<speaker_device &>(*config.device_add("mono", SPEAKER, 0)).set_position(0.0, 0.0, 1.0);

    // Output 0 goes nowhere.
    dynamic_cast<ymz770_device &>(*config.device_add("ymz770", YMZ770, YMZ_XTAL)).add_route(1, "mono", 1.0);

    auto &blitter = dynamic_cast<epic12_device &>(*config.device_add("blitter", EPIC12, 0));
    blitter.set_cpu("maincpu");
    blitter.port_r_callback().set_ioport("DSW");
    // Has to agree with the end of main RAM in the program map; cv1k_d changes both.
    blitter.set_ram_size(MAINRAM_8MB);
}

// Replacing the processor creates a new device without the settings cv1k made, so configure_cpu
// runs again with the larger map. The other devices stay as cv1k added them.
void cv1k_state::cv1k_d(machine_config &config)
{
    cv1k(config);
    auto &cpu = dynamic_cast<sh34_base_device &>(*config.device_replace("maincpu", SH3BE, CPU_XTAL * 8));
    configure_cpu(cpu, address_map_constructor(FUNC(cv1k_state::cv1k_d_map), this));
    dynamic_cast<epic12_device &>(*config.device("blitter")).set_ram_size(MAINRAM_16MB);
}

// --- maps ---

void cv1k_state::common_map(address_map &map, offs_t mainram_end)
{
    // Writes to ROM are accepted and ignored.
    map(0x00000000, 0x003fffff).rom().region("maincpu", 0).nop_w();
    // The share makes this RAM reachable as m_mainram, which the blitter and the speed-up use
    // directly.
    map(MAINRAM_BASE, mainram_end).ram().share("mainram");
    map(0x10000000, 0x10000007).rw(FUNC(cv1k_state::flash_io_r), FUNC(cv1k_state::flash_io_w));
    map(0x10400000, 0x10400007).w("ymz770", FUNC(ymz770_device::write));
    map(0x10c00000, 0x10c00007).rw(FUNC(cv1k_state::serial_rtc_eeprom_r), FUNC(cv1k_state::serial_rtc_eeprom_w));
    map(0xf0000000, 0xf0ffffff).ram();
}

void cv1k_state::cv1k_map(address_map &map)
{
    common_map(map, MAINRAM_END_8MB);
}

void cv1k_state::cv1k_d_map(address_map &map)
{
    common_map(map, MAINRAM_END_16MB);
}

void cv1k_state::cv1k_port(address_map &map)
{
    map(0x90, 0x97).port_r("PORT_C");
    map(0x98, 0x9f).port_r("PORT_D");
    // Port E is computed by a handler, since it carries the flash's ready state and not just
    // inputs.
    map(0xa0, 0xa7).r(FUNC(cv1k_state::flash_port_e_r));
    map(0xa8, 0xaf).port_r("PORT_F");
    map(0xc0, 0xc7).rw(m_blitter, FUNC(epic12_device::fpga_r), FUNC(epic12_device::fpga_w));
    map(0xd0, 0xd7).port_r("PORT_L");
}

// --- ports ---

u8 cv1k_state::flash_io_r(offs_t offset)
{
    // Only offset 0 reads flash data; the other offsets of the window return 0xff.
    if (offset == 0)
        return m_serflash->flash_io_r();
    return 0xff;
}

void cv1k_state::flash_io_w(offs_t offset, u8 data)
{
    switch (offset)
    {
    case 0:
        m_serflash->flash_data_w(data);
        break;
    case 1:
        m_serflash->flash_cmd_w(data);
        break;
    case 2:
        m_serflash->flash_addr_w(data);
        break;
    default:
        logerror("unknown flash_io_w offset %04x data %02x\n", offset, data);
        break;
    }
}

// The EEPROM's data line is bit 0 of offset 1 and the other bits read as 1, so a 0 bit gives 0xfe
// and a 1 bit 0xff.
u8 cv1k_state::serial_rtc_eeprom_r(offs_t offset)
{
    if (offset == 1)
        return u8(0xfe | m_eeprom->read_bit());
    return 0;
}

void cv1k_state::serial_rtc_eeprom_w(offs_t offset, u8 data)
{
    switch (offset)
    {
    case 1:
        // The mask 0xff passes all eight bits to the output port, whichever of them the game
        // changed.
        m_eepromout->write(data, 0xff);
        break;
    case 3:
        m_serflash->flash_enab_w(data);
        break;
    default:
        logerror("unknown serial_rtc_eeprom_w access offset %02x data %02x\n", offset, data);
        break;
    }
}

// Bit 5 is the ready line: 0xff when the flash is ready, and 0xdf, which is 0xff without 0x20,
// while it is busy.
u64 cv1k_state::flash_port_e_r()
{
    return m_serflash->flash_ready_r() ? 0xff : 0xdf;
}

u32 cv1k_state::screen_update(screen_device &, bitmap_rgb32 &bitmap, rectangle const &cliprect)
{
    m_blitter->draw_screen(bitmap, cliprect);
    return 0;
}

void cv1k_state::machine_reset()
{
    // The blitter works on the same memory as the processor, seen as 16-bit words, so no copying
    // is needed between them.
    m_blitter->set_ram_base(reinterpret_cast<u16 *>(&m_mainram[0]));
    m_blitter->install_handlers(BLITTER_START, BLITTER_END);
    m_blitter->reset();
}

// --- idle-loop speed-up ---

void cv1k_state::install_speedups(u32 idle_ram_offset, u32 idle_pc, bool ram_16mb)
{
    // An offset of 0 or one off the 8-byte grid would leave a fast range inverted or misaligned.
    u32 const ram_size = ram_16mb ? MAINRAM_16MB : MAINRAM_8MB;
    // The last 16 bytes hold the word and at least 8 bytes above it. With 8 MB the highest offset
    // is 0x7ffff0, which leaves 0x7ffff8 to 0x7fffff for the upper range.
    u32 const highest = ram_size - 16;
    if (idle_ram_offset % 8 != 0 || idle_ram_offset < 8 || idle_ram_offset > highest)
        throw emu_fatalerror("install_speedups: idle RAM offset 0x%x is not a multiple of 8 between 8 and 0x%x\n",
                             idle_ram_offset, highest);

    m_idle_ram_offset = idle_ram_offset;
    m_idle_pc = idle_pc;

    if (m_maincpu->allow_drc())
    {
        m_maincpu->sh2drc_set_options(0);
        // SH instructions are 2 bytes long, so this is the one after the loop address. The
        // recompiler must have written its program counter back there for the comparison in
        // speedup_r to hold.
        m_maincpu->sh2drc_add_pcflush(idle_pc + 2);
    }

    offs_t const idle_word = MAINRAM_BASE + idle_ram_offset;
    // Only reads of these 8 bytes are diverted; writes still reach the RAM, from which speedup_r
    // takes its answer.
    m_maincpu->space_ptr(0)->install_read_handler(
        idle_word, idle_word + 7, 0, 0, 0,
        read64plain_delegate(*this, nullptr, &cv1k_state::speedup_r, "cv1k_state::speedup_r"));

    // The share is indexed in 8-byte units: offset 0x1000 gives 0x1008, hence m_mainram[0x201],
    // the element at the address where the upper range starts.
    u32 const after = (idle_ram_offset + 8) & ~u32(7);
    // The third argument is 1 for ROM, marking it read-only, and 0 for the two RAM ranges.
    m_maincpu->sh2drc_add_fastram(0x00000000, 0x003fffff, 1, &m_maincpu_region[0]);
    m_maincpu->sh2drc_add_fastram(MAINRAM_BASE, idle_word - 1, 0, &m_mainram[0]);
    m_maincpu->sh2drc_add_fastram(idle_word + 8, ram_16mb ? MAINRAM_END_16MB : MAINRAM_END_8MB, 0,
                                  &m_mainram[after / 8]);
}

u64 cv1k_state::speedup_r()
{
    // A debugger's peek (side effects disabled) at a machine stopped in the idle loop suspends
    // nothing.
    u32 const pc = u32(m_maincpu->state_int(STATE_GENPC));
    // Reads of the word from elsewhere in the game are answered without suspending, as they are
    // not the idle loop.
    if ((pc == m_idle_pc || pc == m_idle_pc + 2) && !machine().side_effects_disabled())
        m_maincpu->spin_until_time(IDLE_SUSPEND);
    // The real content is returned in every case, so the loop ends as soon as the game's own code
    // changes the word.
    return m_mainram[m_idle_ram_offset / 8];
}
