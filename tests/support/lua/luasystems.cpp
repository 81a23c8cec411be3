/*
 * Defines small devices with known registers, save items, BIOS choices and keys, and a driver that
 * assembles them with two screens, a palette, a slot, an image device and a tape deck. Contents
 * come from fixed fills or from static formulas in the header, so a test can compute the value it
 * expects instead of storing a picture. The driver builds on the run scenario: its configuration
 * and its machine start both end by calling the base class.
 */
#include "luasystems.h"

#include "devices/imagedev/cassette.h"
#include "emu/emupal.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/output.h"
#include "emu/parameters.h"
#include "emu/save.h"
#include "emu/speaker.h"

#include "tests/support/imagedevices.h"
#include "tests/support/slotdevices.h"

// The header declares the four device types at global scope, so their definitions stand outside
// the namespace too.
DEFINE_DEVICE_TYPE(LUA_STATE_DEVICE, zelk::test::lua_state_device, "lua_state", "Lua State Device")
DEFINE_DEVICE_TYPE(LUA_ITEMS_DEVICE, zelk::test::lua_items_device, "lua_items", "Lua Items Device")
DEFINE_DEVICE_TYPE(LUA_BIOS_CARD, zelk::test::lua_bios_card_device, "lua_bios_card", "Lua BIOS Card")
DEFINE_DEVICE_TYPE(LUA_KEYBOARD_DEVICE, zelk::test::lua_keyboard_device, "lua_keyboard", "Lua Keyboard")
DEFINE_DRIVER_TYPE(LUATEST_TYPE, zelk::test::luatest_state, "luatest", "Lua Test System");

namespace zelk::test
{

lua_state_device::lua_state_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, LUA_STATE_DEVICE, tag, owner, clock), device_state_interface(mconfig, *this)
{
}

tiny_rom_entry const *lua_state_device::device_rom_region() const
{
    // Static, because the caller keeps only a pointer to the table after this returns.
    static tiny_rom_entry const roms[] = {::rom_region("rgn", 0x10), ::rom_fill(0, 0x10, 0xaa), ::rom_end()};
    return roms;
}

void lua_state_device::device_start()
{
    // The first argument is the entry's index; state_export recognises FRAME by its index 6, so
    // the two must change together.
    state_add(1, "R8", m_r8);
    state_add(2, "WIDE", m_wide);
    state_add(3, "PRESAVES", m_presaves);
    state_add(4, "HID", m_hidden).noshow();
    state_add_divider(5);
    // callexport has state_export run before the value is read; without it FRAME would stay at its
    // initial 0.
    state_add(6, "FRAME", m_frame).callexport();
    // Counts notifications, not files written. The counter is not registered as a save item here,
    // so reading PRESAVES shows how often a save was announced.
    machine().save().register_presave(save_prepost_delegate([this] { ++m_presaves; }, "count"));
}

void lua_state_device::state_export(device_state_entry const &entry)
{
    // The cast gives null when the root has no "screen" or it is another kind of device, and
    // m_frame then keeps its last value.
    if (entry.index() == 6)
        if (auto const *const screen = dynamic_cast<screen_device const *>(machine().root_device().subdevice("screen")))
            m_frame = u64(screen->frame_number());
}

lua_items_device::lua_items_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, LUA_ITEMS_DEVICE, tag, owner, clock)
{
}

void lua_items_device::device_start()
{
    // Each array is registered whole, giving one item of four 16-bit values and one of six bytes.
    save_item(m_words, "m_words");
    save_item(m_bytes, "m_bytes");
}

lua_bios_card_device::lua_bios_card_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, LUA_BIOS_CARD, tag, owner, clock)
{
}

tiny_rom_entry const *lua_bios_card_device::device_rom_region() const
{
    // Both versions share the same 0x55 fill, so the chosen BIOS shows in the selection and not in
    // the region's bytes. The default "v1" applies unless the slot option names another.
    static tiny_rom_entry const roms[] = {::rom_system_bios(1, "v1", "Version 1"),
                                          ::rom_system_bios(2, "v2", "Version 2"),
                                          ::rom_default_bios("v1"),
                                          ::rom_region("bios", 0x10),
                                          ::rom_fill(0, 0x10, 0x55),
                                          ::rom_end()};
    return roms;
}

namespace
{

// 26 letters and three more keys; the bits must fit the port's 32-bit value.
constexpr unsigned KEY_BITS = 29;

void keyboard_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    // Indexed by bit, in the same order as the host key choice below and key_char; a new key needs
    // a place in all three.
    static char const *const names[KEY_BITS] = {"A", "B", "C", "D", "E", "F", "G",     "H", "I",     "J",
                                                "K", "L", "M", "N", "O", "P", "Q",     "R", "S",     "T",
                                                "U", "V", "W", "X", "Y", "Z", "Space", "'", "Return"};
    ioport_configurer ports(owner, portlist, errorbuf);
    ports.port_alloc("keys");
    for (unsigned bit = 0; bit < KEY_BITS; ++bit)
    {
        // Relies on the letter ids being consecutive: bit 0 gives ITEM_ID_A and bit 25 the id 25
        // places on, for Z.
        input_item_id const id = (bit < 26)    ? input_item_id(ITEM_ID_A + bit)
                                 : (bit == 26) ? ITEM_ID_SPACE
                                 : (bit == 27) ? ITEM_ID_QUOTE
                                               : ITEM_ID_ENTER;
        // The default value 0 makes every key active high: holding "C" (bit 2) reads as 0x04.
        ports.field_alloc(IPT_KEYBOARD, 0, 1u << bit, names[bit])
            .field_add_code(SEQ_TYPE_STANDARD,
                            input_code(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, id))
            .field_add_char({lua_keyboard_device::key_char(bit)});
    }
}

} // namespace

lua_keyboard_device::lua_keyboard_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, LUA_KEYBOARD_DEVICE, tag, owner, clock)
{
}

// Shared by the port definition and the tests, so both agree on what a bit types. Return is the
// carriage return, 13, not a line feed.
char32_t lua_keyboard_device::key_char(unsigned bit) noexcept
{
    if (bit < 26)
        return char32_t('a' + bit);
    switch (bit)
    {
    case 26:
        return ' ';
    case 27:
        return '\'';
    case 28:
        return 13;
    default:
        return 0;
    }
}

ioport_constructor lua_keyboard_device::device_input_ports() const
{
    return keyboard_ports;
}

luatest_state::luatest_state(machine_config const &mconfig, device_type type, char const *tag)
    : run_state(mconfig, type, tag)
{
}

void luatest_state::luatest(machine_config &config)
{
    auto &screen = dynamic_cast<screen_device &>(*config.device_add("screen", SCREEN, 0));
    // The visible area has inclusive bounds, so 0 to 319 by 0 to 239 shows 320 x 240 of the 320 x
    // 262 frame.
    screen.set_refresh_hz(60).set_size(320, 262).set_visarea(0, 319, 0, 239);
    screen.set_screen_update(*this, &luatest_state::update_screen, "luatest_state::update_screen");
    // Snapshots and pixel reads need frames drawn with no window showing the screens.
    screen.set_video_attributes(VIDEO_UPDATE_EVEN_WHEN_HIDDEN);

    auto &palette = dynamic_cast<palette_device &>(*config.device_add("palette", PALETTE, 0));
    palette.set_entries(16, 8).enable_shadows().enable_hilights();
    // Fills the colours first and then points the pens at them. Sixteen pens share eight colours:
    // pens 3 and 11 both use entry 1, since 9 % 8 and 33 % 8 are 1, so changing that entry alters
    // both.
    palette.set_init(palette_device::init_delegate(
        palette,
        [](palette_device &p)
        {
            for (int i = 0; i < 8; ++i)
                p.set_indirect_color(i, indirect_colour(i));
            for (int pen = 0; pen < 16; ++pen)
                p.set_pen_indirect(pen, pen_indirect(pen));
        },
        "luatest palette"));
    auto &lcd = dynamic_cast<screen_device &>(*config.device_add("lcd", SCREEN, 0));
    lcd.set_refresh_hz(60).set_size(256, 262).set_visarea(0, 255, 0, 223);
    lcd.set_screen_update(*this, &luatest_state::update_lcd, "luatest_state::update_lcd");
    // This screen's bitmap holds pen numbers, which need a palette to become colours; the other
    // screen writes RGB directly.
    lcd.set_palette("palette");
    lcd.set_video_attributes(VIDEO_UPDATE_EVEN_WHEN_HIDDEN);

    auto &slot = dynamic_cast<test_slot_device &>(*config.device_add("slot", TEST_SLOT, 0));
    slot.option_add_internal("internal", TEST_INTERNAL_CARD);
    // The option's default is set apart from the card's own "v1", so a test can see which of the
    // two wins.
    slot.option_add("card", LUA_BIOS_CARD).default_bios("v2");
    slot.set_default_option("card");

    auto &img = dynamic_cast<test_image_device &>(*config.device_add("img", TEST_IMAGE_DEVICE, 0));
    img.add_format("fa", "Format A", "x,y,z", "");
    img.add_format("fb", "Format B", "b", "S[1]-2;");
    auto &speaker = dynamic_cast<speaker_device &>(*config.device_add("mono", SPEAKER, 0));
    speaker.front_center();
    auto &cass = dynamic_cast<cassette_image_device &>(*config.device_add("cass", CASSETTE, 0));
    cass.add_route(ALL_OUTPUTS, "mono", 1.0);

    config.device_add("dev", LUA_ITEMS_DEVICE, 0);
    config.device_add("dev1", LUA_ITEMS_DEVICE, 0);
    config.device_add("regs", LUA_STATE_DEVICE, 0);
    config.device_add("kbd", LUA_KEYBOARD_DEVICE, 0);
    // Adds the scenario's own parts after the devices above.
    run_config(config);
}

void luatest_state::machine_start()
{
    // Set before the base class starts, so whatever its start runs finds the output and the
    // parameter in place.
    machine().output().set_value("led0", 1);
    machine().parameters().add(":regs:mode", "a");
    run_state::machine_start();
}

u32 luatest_state::update_screen(screen_device &screen, bitmap_rgb32 &bitmap, rectangle const &cliprect)
{
    // The frame count as an output, for layouts that follow it.
    machine().output().set_value("frame", s32(screen.frame_number()));
    // The pattern depends on coordinates alone, so a frame drawn in several clipped bands still
    // joins up. At (319, 239) red is 255, green 239 and blue 0xd0, giving 0xffffefd0.
    for (s32 y = cliprect.min_y; y <= cliprect.max_y; ++y)
        for (s32 x = cliprect.min_x; x <= cliprect.max_x; ++x)
            *bitmap.pix(y, x) = rgb_pattern(x, y);
    return 0;
}

u32 luatest_state::update_lcd(screen_device &, bitmap_ind16 &bitmap, rectangle const &cliprect)
{
    // Draws 16 x 16 squares of one pen each: (40, 20) gives 2 + 1 = pen 3, which the starting
    // palette maps to colour entry 1.
    for (s32 y = cliprect.min_y; y <= cliprect.max_y; ++y)
        for (s32 x = cliprect.min_x; x <= cliprect.max_x; ++x)
            *bitmap.pix(y, x) = lcd_pen(x, y);
    return 0;
}

} // namespace zelk::test

game_driver const driver_luatest = {
    LUATEST_TYPE,
    "0",
    "2024",
    "zelk",
    &emu::detail::driver_machine_creator<zelk::test::luatest_state, &zelk::test::luatest_state::luatest>,
    nullptr,
    &emu::detail::driver_init_function<driver_device, &driver_device::empty_init>,
    nullptr,
    nullptr,
    nullptr,
    machine_flags::ROT0 | machine_flags::SUPPORTS_SAVE,
    "luatest"};
