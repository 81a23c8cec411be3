// The script tests' system luatest, one machine holding what the Lua classes reach:
//   ":screen"  320 x 240 RGB32 raster screen drawing rgb_pattern
//   ":lcd"     256 x 224 IND16 screen drawing lcd_pen through ":palette" (16 pens over 8 indirect
//              colours, shadows and highlights)
//   ":slot"    a slot with two cards: "internal" (not selectable) and "card" (the default, BIOS
//              "v1" or "v2", the option's default BIOS "v2")
//   ":img"     an image device with formats "fa" and "fb"; ":cass" a tape deck into ":mono"
//   ":dev", ":dev1"  save items in two blocks each (a tag that is a prefix of its sibling's)
//   ":regs"    registers (one hidden, one divider, one the frame number), a pre-save count and the
//              ROM region "rgn"
//   ":kbd"     port "keys": the letters, space, apostrophe and Return, typed as characters by the
//              natural keyboard or held as host keys
// At machine start it sets the output "led0" to 1 and the parameter ":regs:mode" to "a". The run
// scenario (runsystems.h) still applies: its exit timer, its machine-start hook and its devices.
#ifndef ZELK_TESTS_SUPPORT_LUA_LUASYSTEMS_H
#define ZELK_TESTS_SUPPORT_LUA_LUASYSTEMS_H

#include "emu/device.h"
#include "emu/distate.h"
#include "emu/gamedrv.h"
#include "emu/screen.h"

#include "tests/support/runsystems.h"

#include <string>

namespace zelk::test
{

// Registers R8, WIDE, PRESAVES (the machine's pre-save notifications), HID (hidden), a divider
// and FRAME (the frame number of the screen ":screen", read-only to scripts that read it);
// the ROM region "rgn" (16 bytes of 0xaa).
class lua_state_device : public device_t, public device_state_interface
{
public:
    lua_state_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    u8 m_r8 = 0;
    u64 m_wide = 0;
    u32 m_presaves = 0;
    u8 m_hidden = 0;
    u64 m_frame = 0;

protected:
    tiny_rom_entry const *device_rom_region() const override;
    void device_start() override;
    void state_export(device_state_entry const &entry) override;
};

// Save items in two blocks: "m_words" (4 x u16) and "m_bytes" (6 x u8).
class lua_items_device : public device_t
{
public:
    lua_items_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    u16 m_words[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    u8 m_bytes[6] = {1, 2, 3, 4, 5, 6};

protected:
    void device_start() override;
};

// A card with two BIOS versions, "v1" (its own default) and "v2", over a filled region "bios".
class lua_bios_card_device : public device_t
{
public:
    lua_bios_card_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    tiny_rom_entry const *device_rom_region() const override;
    void device_start() override {}
};

// Port "keys": a-z on bits 0-25, space on 26, apostrophe on 27, Return on 28, each with its
// character and the host key of the same name.
class lua_keyboard_device : public device_t
{
public:
    lua_keyboard_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    // The character of the key on a bit, 0 for none.
    static char32_t key_char(unsigned bit) noexcept;

protected:
    ioport_constructor device_input_ports() const override;
    void device_start() override {}
};

class luatest_state : public run_state
{
public:
    luatest_state(machine_config const &mconfig, device_type type, char const *tag);

    void luatest(machine_config &config);

    static u32 rgb_pattern(s32 x, s32 y) noexcept
    {
        return 0xff000000u | (u32(x * 255 / 319) << 16) | (u32(y) << 8) | u32((x ^ y) & 0xff);
    }
    static u16 lcd_pen(s32 x, s32 y) noexcept { return u16((x / 16 + y / 16) % 16); }
    // The indirect colours and the pens' indirect entries the palette starts with.
    static rgb_t indirect_colour(int i) noexcept { return rgb_t(u8(i * 32), u8(255 - i * 32), u8((i * 97) & 0xff)); }
    static u16 pen_indirect(int pen) noexcept { return u16((pen * 3) % 8); }

protected:
    void machine_start() override;

private:
    u32 update_screen(screen_device &screen, bitmap_rgb32 &bitmap, rectangle const &cliprect);
    u32 update_lcd(screen_device &screen, bitmap_ind16 &bitmap, rectangle const &cliprect);
};

} // namespace zelk::test

DECLARE_DEVICE_TYPE(LUA_STATE_DEVICE, zelk::test::lua_state_device)
DECLARE_DEVICE_TYPE(LUA_ITEMS_DEVICE, zelk::test::lua_items_device)
DECLARE_DEVICE_TYPE(LUA_BIOS_CARD, zelk::test::lua_bios_card_device)
DECLARE_DEVICE_TYPE(LUA_KEYBOARD_DEVICE, zelk::test::lua_keyboard_device)

extern game_driver const driver_luatest;

#endif
