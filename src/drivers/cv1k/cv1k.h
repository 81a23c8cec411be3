// The CV1000 board: an SH-3 running the game from ROM, main RAM it shares with the EPIC12
// blitter, the serial NAND flash "game", the RTC9701 clock and EEPROM "eeprom" behind a bit-banged
// port, and the YMZ770 into one speaker. cv1k has 8 MB of main RAM, cv1k_d 16 MB.
//
// The speed-up: each game set names the word of main RAM its idle loop polls and the loop's
// address. A read of that word with the program counter in the loop suspends the processor for
// 10 us, so the host does not run the loop. The recompiler is told to leave the word out of its
// fast-RAM ranges, so every read of it reaches the handler.
#ifndef ZELK_DRIVERS_CV1K_CV1K_H
#define ZELK_DRIVERS_CV1K_CV1K_H

#include "devices/video/epic12/epic12.h"
#include "devices/machine/rtc9701/rtc9701.h"
#include "devices/machine/serflash/serflash.h"
#include "devices/cpu/sh/sh4.h"

#include "emu/devfind.h"
#include "emu/driver.h"
#include "emu/gamedrv.h"

#include "lib/util/bitmap.h"
#include "emu/romentry.h"

#include <bit>

class screen_device;

// The views of the 64-bit share (the idle word, the fast-RAM pointer past it) are host order.
static_assert(std::endian::native == std::endian::little, "the CV1000 driver assumes a little-endian host");

class cv1k_state : public driver_device
{
public:
    static constexpr offs_t MAINRAM_BASE = 0x0c000000;
    static constexpr u32 MAINRAM_8MB = 0x800000;
    static constexpr u32 MAINRAM_16MB = 0x1000000;
    static constexpr offs_t BLITTER_START = 0x18000000;
    static constexpr offs_t BLITTER_END = 0x18000057;
    // 0 s + 10 us.
    static constexpr attotime IDLE_SUSPEND{0, 10'000'000'000'000};

    cv1k_state(machine_config const &mconfig, device_type type, char const *tag);

    // Configurations.
    void cv1k(machine_config &config);
    void cv1k_d(machine_config &config);

    // Maps.
    void cv1k_map(address_map &map);
    void cv1k_d_map(address_map &map);
    void cv1k_port(address_map &map);

    // The board's ports.
    u8 flash_io_r(offs_t offset);
    void flash_io_w(offs_t offset, u8 data);
    u8 serial_rtc_eeprom_r(offs_t offset);
    void serial_rtc_eeprom_w(offs_t offset, u8 data);
    u64 flash_port_e_r();

    u32 screen_update(screen_device &screen, bitmap_rgb32 &bitmap, rectangle const &cliprect);

    // The idle-loop speed-up, from each set's initialisation.
    void install_speedups(u32 idle_ram_offset, u32 idle_pc, bool ram_16mb);
    u64 speedup_r();

    // A set's driver initialisation.
    template <u32 IdleRamOffset, u32 IdlePc, bool Ram16mb> void init_speedups()
    {
        install_speedups(IdleRamOffset, IdlePc, Ram16mb);
    }

    // The rows every set's ROM table is made of: program ROM (2 MiB reloaded into the upper half,
    // or 4 MiB), flash image, and the two halves of the sound data, all 16-bit swapped but the
    // flash.
    static constexpr u32 PROGRAM_ROM_FLAGS = ROM_GROUPWORD | ROM_REVERSE;
    static constexpr tiny_rom_entry program_region() noexcept
    {
        return ::rom_region("maincpu", 0x400000, ROMREGION_ERASEFF);
    }
    static constexpr tiny_rom_entry program_rom(char const *name, u32 length, char const *hash) noexcept
    {
        return rom_load(name, 0, length, hash, PROGRAM_ROM_FLAGS);
    }
    static constexpr tiny_rom_entry program_reload() noexcept { return rom_reload(0x200000, 0x200000); }
    static constexpr tiny_rom_entry flash_region() noexcept
    {
        return ::rom_region("game", 0x8400000, ROMREGION_ERASEFF);
    }
    static constexpr tiny_rom_entry flash_image(char const *name, char const *hash) noexcept
    {
        return rom_load(name, 0, 0x8400000, hash);
    }
    static constexpr tiny_rom_entry sound_region() noexcept
    {
        return ::rom_region("ymz770", 0x800000, ROMREGION_ERASEFF);
    }
    static constexpr tiny_rom_entry sound_low(char const *hash) noexcept
    {
        return rom_load("u23", 0, 0x400000, hash, PROGRAM_ROM_FLAGS);
    }
    static constexpr tiny_rom_entry sound_high(char const *hash) noexcept
    {
        return rom_load("u24", 0x400000, 0x400000, hash, PROGRAM_ROM_FLAGS);
    }

    u32 idle_ram_offset() const noexcept { return m_idle_ram_offset; }
    u32 idle_pc() const noexcept { return m_idle_pc; }

protected:
    void machine_reset() override;

private:
    // Both boards' program map, up to the end of main RAM.
    void common_map(address_map &map, offs_t mainram_end);
    // The processor's settings, shared by cv1k and the replacement in cv1k_d.
    void configure_cpu(sh34_base_device &cpu, address_map_constructor program_map);

    required_device<sh34_base_device> m_maincpu;
    required_device<epic12_device> m_blitter;
    required_device<serflash_device> m_serflash;
    required_device<rtc9701_device> m_eeprom;
    required_shared_ptr<u64> m_mainram;
    required_region_ptr<u64> m_maincpu_region;
    required_ioport m_eepromout;

    u32 m_idle_ram_offset = 0;
    u32 m_idle_pc = 0;
};

#endif
