/*
 * Defines small devices, machine configurations, input ports and drivers for testing a user
 * interface. A driver entry names a ui_state configuration function, which adds devices through
 * the add and add_screen helpers and finishes in run_config, directly or through gfx. Most drivers
 * come from two macros that also turn the system name into a string; machine_start compares that
 * string to decide whether to create a tilemap, so renaming a system can change its behaviour. ROM
 * tables and parent names link drivers to each other, and graphics tiles are computed at device
 * start instead of loaded.
 */
#include "uisystems.h"

#include "runsystems.h"

#include "emu/emupal.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/romentry.h"
#include "emu/screen.h"
#include "emu/speaker.h"
#include "emu/tilemap.h"

#include "periphdevices.h"

#include <cstring>

namespace zelk::test
{

ui_proc_device::ui_proc_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, UI_PROC, tag, owner, clock), device_execute_interface(mconfig, *this)
{
}

void ui_proc_device::device_start()
{
    // Hands the execute interface the address of this device's cycle counter, so m_icount has to
    // live as long as the device does.
    set_icountptr(m_icount);
}

ui_chip_device::ui_chip_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, UI_CHIP, tag, owner, clock), device_sound_interface(mconfig, *this)
{
}

void ui_chip_device::device_start()
{
    // No inputs, one output, 48000 samples a second. The single output is number 0, the one the
    // configurations below route to the speakers.
    stream_alloc(0, 1, 48000);
}

void ui_chip_device::sound_stream_update(sound_stream &, std::vector<read_stream_view> const &,
                                         std::vector<write_stream_view> &outputs)
{
    // Writes silence explicitly to each output, so the mix never depends on what the buffers held
    // before.
    for (write_stream_view &out : outputs)
        out.fill(0.0f);
}

namespace
{

// 8 x 8 tiles of one byte a pixel.
constexpr gfx_layout tiles8x8{8, 8, RGN_FRAC(1, 1), 8, {RAW_LAYOUT_MARK}, {0}, {8 * 8}, 8 * 8 * 8};
// Tiles in each of the three sets. Every set gets the same 4096 bytes, room for 64 tiles of 64
// bytes, so the sets of 32 and 16 tiles leave the rest of their share erased.
constexpr u32 SET_TILES[] = {64, 32, 16};
constexpr u32 SET_BYTES = 64 * 64;

// The sets start at bytes 0, 4096 and 8192 of the region "gfx" inside the device tagged "gfx", so
// that device tag, the region name and SET_BYTES must change together with this table.
gfx_decode_entry const ui_gfx_table[]{
    {"gfx:gfx", 0, &tiles8x8, 0, 16, 0},            // 16 colours from pen 0, 256 pens apart (8 planes)
    {"gfx:gfx", SET_BYTES, &tiles8x8, 16, 1, 0},    // one colour of 16 pens from pen 16
    {"gfx:gfx", 2 * SET_BYTES, &tiles8x8, 8, 1, 0}, // pens 8 + 4 and up: past a 10-entry palette
    GFXDECODE_END};

} // namespace

ui_gfx_device::ui_gfx_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, UI_GFX, tag, owner, clock), device_gfx_interface(mconfig, *this, ui_gfx_table, "^palette")
{
}

// The formula behind the tile contents, used to fill the region. Set 0 stays within pens 0 to 3:
// tile 1 at x 2, y 3 gives (1 + 2 + 6) & 3 = 1. The other sets ignore y and use all 16 pens, so
// they show vertical stripes: tile 5 at x 7 gives 12 on each row.
u8 ui_gfx_device::pixel(int set, u32 tile, int x, int y) noexcept
{
    return (set == 0) ? u8((tile + u32(x) + 2u * u32(y)) & 3) : u8((tile + u32(x)) & 15);
}

tiny_rom_entry const *ui_gfx_device::device_rom_region() const
{
    // Drawn by the device at start, so erased rather than loaded.
    static tiny_rom_entry const rows[]{::rom_region("gfx", 3 * SET_BYTES, ROMREGION_ERASE), rom_end()};
    // The table is static because the caller receives a pointer to it. The region is 12288 bytes,
    // 4096 for each set.
    return rows;
}

// Fills the region first, then decodes it, then narrows each set, since the gfx elements adjusted
// at the end are the ones the decode creates.
void ui_gfx_device::device_start()
{
    // One byte a pixel, rows of 8, tiles of 64: set 1, tile 2, x 4, y 3 lands at 4096 + 128 + 24 +
    // 4 = 4252 and holds pen 6.
    u8 *const base = memregion("gfx")->base();
    for (int set = 0; set < 3; ++set)
        for (u32 tile = 0; tile < SET_TILES[set]; ++tile)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    base[u32(set) * SET_BYTES + tile * 64 + u32(y) * 8 + u32(x)] = pixel(set, tile, x, y);
    // The whole region decodes into more tiles than the sets hold: keep the counts above.
    decode_gfx(ui_gfx_table);
    // Points each set at its own 4096-byte share with its own count, so set 2 ends after 16 tiles
    // and does not run on into erased bytes.
    for (int set = 0; set < 3; ++set)
        gfx(set)->set_source_and_total(base + u32(set) * SET_BYTES, SET_TILES[set]);
}

ui_image_device::ui_image_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, UI_IMAGE, tag, owner, clock), device_image_interface(mconfig, *this)
{
}

// Takes the device type as a parameter so that derived devices can share this class while carrying
// the feature flags of their own type.
ui_feature_device::ui_feature_device(machine_config const &mconfig, device_type type, char const *tag, device_t *owner,
                                     u32 clock)
    : device_t(mconfig, type, tag, owner, clock)
{
}

// The constructor with the usual device signature, which fixes the type to UI_IMPERFECT.
ui_feature_device::ui_feature_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : ui_feature_device(mconfig, UI_IMPERFECT, tag, owner, clock)
{
}

// Differs from its base only in the type passed on, and that type is what carries the unemulated
// features.
ui_unemulated_device::ui_unemulated_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : ui_feature_device(mconfig, UI_UNEMULATED, tag, owner, clock)
{
}

ui_nosound_device::ui_nosound_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : ui_feature_device(mconfig, UI_NOSOUND, tag, owner, clock)
{
}

// Leaves all setup to run_state; what sets one UI system apart from another is its configuration
// function, its driver entry and the name check in machine_start.
ui_state::ui_state(machine_config const &mconfig, device_type type, char const *tag) : run_state(mconfig, type, tag) {}

namespace
{

// Creates a device of the given type below the owner, gives it to the configuration and returns it
// as its concrete class. The cast is to a reference, so a type that does not match DeviceClass
// throws std::bad_cast instead of yielding null. A clock left out is 0.
template <class DeviceClass>
DeviceClass &add(machine_config &config, device_t &owner, device_type type, char const *tag, u32 clock = 0)
{
    return dynamic_cast<DeviceClass &>(config.add_device(type.create(config, tag, &owner, clock), &owner));
}

} // namespace

namespace
{

// Gives each screen the same 320 x 240 size at 60 Hz, all of it visible; only the tag, the type
// and the update function vary. The reference returned lets a caller adjust the screen further, as
// sliders does with the container offsets.
screen_device &add_screen(machine_config &config, ui_state &owner, char const *tag, screen_type_enum type,
                          u32 (ui_state::*update)(screen_device &, bitmap_rgb32 &, rectangle const &))
{
    auto &screen = add<screen_device>(config, owner, SCREEN, tag);
    screen.set_type(type);
    screen.set_refresh_hz(60);
    screen.set_size(320, 240);
    screen.set_visarea(0, 319, 0, 239);
    screen.set_screen_update(owner, update, "ui_state::update");
    return screen;
}

} // namespace

// The smallest configuration with a picture: one raster screen.
void ui_state::plain(machine_config &config)
{
    add_screen(config, *this, "screen", SCREEN_TYPE_RASTER, &ui_state::update);
    run_config(config);
}

// One processor and one sound chip, with the chip's single output routed at full gain to two
// speakers. The leading colon in the route targets makes the tags absolute, counted from the root
// device.
void ui_state::info(machine_config &config)
{
    add<ui_proc_device>(config, *this, UI_PROC, "maincpu", 8'000'000);
    auto &chip = add<ui_chip_device>(config, *this, UI_CHIP, "chip", 1'500);
    add<speaker_device>(config, *this, SPEAKER, "left").front_center();
    add<speaker_device>(config, *this, SPEAKER, "right").front_center();
    chip.add_route(0, ":left", 1.0);
    chip.add_route(0, ":right", 1.0);
    add_screen(config, *this, "screen", SCREEN_TYPE_RASTER, &ui_state::update);
    run_config(config);
}

// Three processors of one type and no screen. The first and third share a clock of 8 MHz while the
// second, between them, runs at 4 MHz, so equal entries are not neighbours.
void ui_state::cpus(machine_config &config)
{
    add<ui_proc_device>(config, *this, UI_PROC, "cpu1", 8'000'000);
    add<ui_proc_device>(config, *this, UI_PROC, "cpu2", 4'000'000);
    add<ui_proc_device>(config, *this, UI_PROC, "cpu3", 8'000'000);
    run_config(config);
}

// Both screens use the same update function and size, so they show the same picture and differ
// only in tag.
void ui_state::dual(machine_config &config)
{
    add_screen(config, *this, "screen", SCREEN_TYPE_RASTER, &ui_state::update);
    add_screen(config, *this, "screen2", SCREEN_TYPE_RASTER, &ui_state::update);
    run_config(config);
}

// Mixes one raster screen, two vector screens and two sound chips, of which chip2 has clock 0. The
// raster screen starts with container offsets and scales away from neutral: 0.0125 and -0.25 for
// position, 0.9 and 1.1 for size.
void ui_state::sliders(machine_config &config)
{
    add<ui_proc_device>(config, *this, UI_PROC, "maincpu", 8'000'000);
    auto &chip = add<ui_chip_device>(config, *this, UI_CHIP, "chip", 1'500);
    auto &chip2 = add<ui_chip_device>(config, *this, UI_CHIP, "chip2", 0);
    add<speaker_device>(config, *this, SPEAKER, "mono").front_center();
    chip.add_route(0, ":mono", 1.0);
    chip2.add_route(0, ":mono", 1.0);
    add_screen(config, *this, "screen", SCREEN_TYPE_RASTER, &ui_state::update)
        .set_container_offsets(0.0125f, -0.25f, 0.9f, 1.1f);
    add_screen(config, *this, "vector", SCREEN_TYPE_VECTOR, &ui_state::update);
    add_screen(config, *this, "vector2", SCREEN_TYPE_VECTOR, &ui_state::update);
    run_config(config);
}

// The palette must carry the tag "palette" beside the decoder, because ui_gfx_device looks it up
// as "^palette". It has 10 entries over 4 indirect colours, fewer than the decoded sets can
// address.
void ui_state::gfx(machine_config &config)
{
    add_screen(config, *this, "screen", SCREEN_TYPE_RASTER, &ui_state::update);
    add<test_palette_device>(config, *this, TEST_PALETTE, "palette").set_entries(10).set_indirect_entries(4);
    add<ui_gfx_device>(config, *this, UI_GFX, "gfx");
    run_config(config);
}

// Builds exactly the devices of gfx. The tilemap itself is made in machine_start by system name,
// so another system using this configuration gets none until its name is added there.
void ui_state::tilemap(machine_config &config)
{
    gfx(config);
}

// As tilemap, with the larger map size likewise chosen in machine_start.
void ui_state::bigmap(machine_config &config)
{
    gfx(config);
}

// Two image devices of one type: "cart" has display text, while "quiet" keeps whatever its class
// starts with.
void ui_state::image(machine_config &config)
{
    add_screen(config, *this, "screen", SCREEN_TYPE_RASTER, &ui_state::update);
    add<ui_image_device>(config, *this, UI_IMAGE, "cart").m_display = "Cart: one.bin";
    add<ui_image_device>(config, *this, UI_IMAGE, "quiet");
    run_config(config);
}

// One device with imperfect features and one with unemulated features. Both types include TIMING,
// so that feature is reported at two levels in one machine.
void ui_state::features(machine_config &config)
{
    add_screen(config, *this, "screen", SCREEN_TYPE_RASTER, &ui_state::update);
    add<ui_feature_device>(config, *this, UI_IMPERFECT, "imperfect");
    add<ui_unemulated_device>(config, *this, UI_UNEMULATED, "unemulated");
    run_config(config);
}

// As features, plus a second device of the imperfect type, so the same type and its flags occur
// twice under different tags.
void ui_state::twofeat(machine_config &config)
{
    add_screen(config, *this, "screen", SCREEN_TYPE_RASTER, &ui_state::update);
    add<ui_feature_device>(config, *this, UI_IMPERFECT, "imperfect");
    add<ui_unemulated_device>(config, *this, UI_UNEMULATED, "unemulated");
    add<ui_feature_device>(config, *this, UI_IMPERFECT, "imperfect2");
    run_config(config);
}

// A single device whose type declares SOUND unemulated.
void ui_state::severe(machine_config &config)
{
    add_screen(config, *this, "screen", SCREEN_TYPE_RASTER, &ui_state::update);
    add<ui_nosound_device>(config, *this, UI_NOSOUND, "nosound");
    run_config(config);
}

// The same devices as plain. The systems that use it, uinosnd and uiart, get their character from
// their driver flags.
void ui_state::silent(machine_config &config)
{
    add_screen(config, *this, "screen", SCREEN_TYPE_RASTER, &ui_state::update);
    run_config(config);
}

// Lets the base class start first, then creates a tilemap for uitmap and uibigmap only. Each other
// system leaves here without looking for a "gfx" device, which most of them do not have.
void ui_state::machine_start()
{
    run_state::machine_start();
    char const *const name = system().name;
    bool const big = !std::strcmp(name, "uibigmap");
    if (big || !std::strcmp(name, "uitmap"))
    {
        // Relies on the configuration having added a device tagged "gfx"; a device there without
        // the gfx interface makes the reference cast throw.
        auto &decoder = dynamic_cast<device_gfx_interface &>(*subdevice("gfx"));
        // Tiles are 8 x 8, so uitmap's 64 x 32 tiles make a map of 512 x 256 pixels and uibigmap's
        // 512 x 512 tiles one of 4096 x 4096. The lambda captures this state object, which
        // therefore has to outlive the tilemap.
        machine().tilemap().create(
            decoder,
            tilemap_get_info_delegate(
                *this, [this](tilemap_t &t, tile_data &d, u32 i) { tile_info(t, d, i); }, "ui_state::tile_info"),
            MAPPER_ROWS, 8, 8, big ? 512 : 64, big ? 512 : 32);
    }
}

// Picks the tile from the memory index modulo 64, the number of tiles in set 0, so no map size can
// ask for a tile past the set: index 130 shows tile 2.
void ui_state::tile_info(tilemap_t &, tile_data &tile, u32 index)
{
    // Colour 0 of set 0 only (pens 0 to 3): its colours are 256 pens apart, the tilemap draws
    // through the palette's pens unchecked, and the palette holds 10.
    tile.set(0, index % 64, 0, 0);
}

// Draws diagonal stripes 16 pixels wide from the position alone. At (0, 0) the sum divided by 16
// is even and gives light grey; at (16, 0) it is 1 and gives blue. Only pixels inside the clip are
// written, both edges included.
u32 ui_state::update(screen_device &, bitmap_rgb32 &bitmap, rectangle const &cliprect)
{
    // Still stripes: a picture taken at one frame equals one taken at the next.
    for (s32 y = cliprect.min_y; y <= cliprect.max_y; ++y)
        for (s32 x = cliprect.min_x; x <= cliprect.max_x; ++x)
            bitmap.pix(y, x)[0] = (((x + y) / 16) & 1) ? 0xff2060a0u : 0xffc0c0c0u;
    return 0;
}

// A single key on bit 0, idle at 0, that also types the character 'a' for the natural keyboard.
void ui_keyboard_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("keys")
        .field_alloc(IPT_KEYBOARD, 0, 0x01, "A")
        .field_add_char({'a'});
}

// Two one-bit switches, both off by default, where a set bit means off: untouched, the port reads
// 0x03, and turning on only Flip leaves 0x01. The cast number stands for a built-in string in
// place of a pointer.
void ui_dip_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("dsw")
        .field_alloc(IPT_DIPSWITCH, 0x01, 0x01, reinterpret_cast<char const *>(53)) // "Service Mode"
        .setting_alloc(0x01, "Off")
        .setting_alloc(0x00, "On")
        .field_alloc(IPT_DIPSWITCH, 0x02, 0x02, "Flip")
        .setting_alloc(0x02, "Off")
        .setting_alloc(0x00, "On");
}

// Lives takes two bits and so lists two switches in its location; Bonus takes the next bit and one
// switch. The defaults are 0x01, shown as "2", and 0x00. Setting values are not the lives shown:
// 0x03 reads "5".
void ui_dip_bank_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("dsw")
        .field_alloc(IPT_DIPSWITCH, 0x01, 0x03, "Lives")
        .setting_alloc(0x00, "1")
        .setting_alloc(0x01, "2")
        .setting_alloc(0x02, "3")
        .setting_alloc(0x03, "5")
        .field_set_diplocation("SW1:1,2")
        .field_alloc(IPT_DIPSWITCH, 0x00, 0x04, "Bonus")
        .setting_alloc(0x00, reinterpret_cast<char const *>(121)) // the built-in "None"
        .setting_alloc(0x04, "Extra")
        .field_set_diplocation("SW1:3");
}

// The adjuster starts at 50 and is held to 10 to 90, narrower than the 0 to 255 its mask could
// carry.
void ui_adjuster_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("adj")
        .field_alloc(IPT_ADJUSTER, 50, 0xff, "Volume Adjust")
        .field_set_min_max(10, 90);
}

} // namespace zelk::test

using zelk::test::ui_state;

// After the full name come the unemulated features, then the imperfect ones. UI_GFX and
// UI_IMPERFECT pass NONE first to reach the second position, while UI_UNEMULATED and UI_NOSOUND
// stop at the first. A flag moved between the two positions changes how the system is reported.
DEFINE_DEVICE_TYPE(UI_PROC, zelk::test::ui_proc_device, "uiproc", "P")
DEFINE_DEVICE_TYPE(UI_CHIP, zelk::test::ui_chip_device, "uichip", "S")
DEFINE_DEVICE_TYPE(UI_GFX, zelk::test::ui_gfx_device, "uigfxdec", "UI Graphics Decoder", device_feature::NONE,
                   device_feature::GRAPHICS)
DEFINE_DEVICE_TYPE(UI_IMAGE, zelk::test::ui_image_device, "uiimage", "UI Image")
DEFINE_DEVICE_TYPE(UI_IMPERFECT, zelk::test::ui_feature_device, "uiimperfect", "UI Imperfect", device_feature::NONE,
                   device_feature::type(device_feature::TIMING | device_feature::CONTROLS))
DEFINE_DEVICE_TYPE(UI_UNEMULATED, zelk::test::ui_unemulated_device, "uiunemul", "UI Unemulated",
                   device_feature::type(device_feature::TIMING | device_feature::PRINTER))
DEFINE_DEVICE_TYPE(UI_NOSOUND, zelk::test::ui_nosound_device, "uinosound", "UI Without Sound", device_feature::SOUND)

namespace
{

// Holds just the end marker, so systems made with UI_SYSTEM have no ROM files of their own to
// find.
tiny_rom_entry const no_roms[] = {rom_end()};

// Turns a ui_state configuration member into the plain function pointer a driver entry stores,
// fixed at compile time as a template argument.
template <void (ui_state::*Config)(machine_config &)>
constexpr auto creator = &emu::detail::driver_machine_creator<ui_state, Config>;

// Shortens the flag combinations in the driver entries below.
constexpr machine_flags::type ARCADE = machine_flags::TYPE_ARCADE;

} // namespace

// Name serves as part of the type and variable identifiers and, as a string, as the short name
// that machine_start and the Parent fields of other systems refer to. Config is the bare name of a
// ui_state member. Flags are cast back because combining them with | need not keep the enumeration
// type.
#define UI_SYSTEM(Name, Parent, FullName, Config, Ports, Flags)                                                        \
    DEFINE_DRIVER_TYPE(UI_##Name##_TYPE, ui_state, #Name, FullName);                                                   \
    game_driver const driver_##Name                                                                                    \
    {                                                                                                                  \
        UI_##Name##_TYPE, Parent, "2024", "Test", creator<&ui_state::Config>, Ports, nullptr, no_roms, nullptr,        \
            nullptr, machine_flags::type(Flags), #Name                                                                 \
    }

UI_SYSTEM(uiplain, "0", "UI Plain", plain, nullptr, ARCADE);
// The one entry from this macro marked as a computer and not as an arcade system; it supplies the
// keyboard port.
UI_SYSTEM(uikbd, "0", "UI Keyboard", plain, zelk::test::ui_keyboard_ports, machine_flags::TYPE_COMPUTER);
UI_SYSTEM(uidips, "0", "UI DIP Switches", plain, zelk::test::ui_dip_ports, ARCADE);
UI_SYSTEM(uiadjust, "0", "UI Adjuster", plain, zelk::test::ui_adjuster_ports, ARCADE);
// Uses the bank ports, whose fields have switch locations; uidips above has switches without them.
UI_SYSTEM(uidipsw, "0", "UI DIP Banks", plain, zelk::test::ui_dip_bank_ports, ARCADE | machine_flags::NO_SOUND_HW);
UI_SYSTEM(uiinfo, "0", "UI Information", info, nullptr, ARCADE);
UI_SYSTEM(uicpus, "0", "UI Processors", cpus, nullptr, ARCADE);
// Shares its configuration with uiart below; only the flags tell the two apart.
UI_SYSTEM(uinosnd, "0", "UI No Sound", silent, nullptr, ARCADE | machine_flags::NO_SOUND_HW);
UI_SYSTEM(uiart, "0", "UI Artwork", silent, nullptr, ARCADE | machine_flags::REQUIRES_ARTWORK);
UI_SYSTEM(uifeat, "0", "UI Features", features, nullptr, ARCADE);
UI_SYSTEM(uitwofeat, "0", "UI Two Imperfect", twofeat, nullptr, ARCADE);
UI_SYSTEM(uisevere, "0", "UI Severe", severe, nullptr, ARCADE);
// The same machine as uiplain, with NOT_WORKING added.
UI_SYSTEM(uinotwork, "0", "UI Not Working", plain, nullptr, ARCADE | machine_flags::NOT_WORKING);
UI_SYSTEM(uidual, "0", "UI Two Screens", dual, nullptr, ARCADE);
UI_SYSTEM(uisliders, "0", "UI Sliders", sliders, zelk::test::ui_adjuster_ports, ARCADE);
// The same devices as uitmap and uibigmap, but machine_start creates no tilemap for this name.
UI_SYSTEM(uigfx, "0", "UI Graphics", gfx, nullptr, ARCADE | machine_flags::NO_SOUND_HW);
UI_SYSTEM(uitmap, "0", "UI Tilemap", tilemap, nullptr, ARCADE);
UI_SYSTEM(uibigmap, "0", "UI Big Tilemap", bigmap, nullptr, ARCADE);
UI_SYSTEM(uiimage, "0", "UI Image", image, nullptr, ARCADE);
// Root of a small family: uiclone and uisibling name it as parent, and uiclonek names uiclone, two
// levels down. Of these only uiclone is marked not working, so a working system sits below one
// that is not.
UI_SYSTEM(uibios, "0", "UI BIOS", plain, nullptr, ARCADE | machine_flags::IS_BIOS_ROOT);
UI_SYSTEM(uiclone, "uibios", "UI Clone", plain, nullptr, ARCADE | machine_flags::NOT_WORKING);
UI_SYSTEM(uiclonek, "uiclone", "UI Working Clone", plain, nullptr, ARCADE);
UI_SYSTEM(uisibling, "uibios", "UI Sibling", plain, nullptr, ARCADE);
// Names a parent that is not in the build.
UI_SYSTEM(uiorphan, "uigone", "UI Orphan", plain, nullptr, ARCADE);

// ROM sets for the availability scan: a parent with one ROM; a clone listing the same ROM in a
// definition of its own, and one with a ROM the parent lacks; systems whose only ROMs are
// optional or undumped.
namespace
{

// These hash strings are shared on purpose of identity: ROM sets count as listing the same ROM
// through them, so uiroms, uiromsame and uiromown must keep using the same constant for a.bin.
constexpr char const *ROM_A = "R12345678S0123456789abcdef0123456789abcdef01234567";
constexpr char const *ROM_B = "R87654321S89abcdef0123456789abcdef0123456789abcdef";
// The file fills only the first 0x100 bytes of a 0x200 region.
tiny_rom_entry const uiroms_roms[] = {rom_region("maincpu", 0x200), rom_load("a.bin", 0, 0x100, ROM_A), rom_end()};
// Beside the parent's ROM it lists u.bin with "!" in place of hashes, an undumped entry that has
// nothing to compare with a file.
tiny_rom_entry const uiromsame_roms[] = {rom_region("maincpu", 0x200), rom_load("a.bin", 0, 0x100, ROM_A),
                                         rom_load("u.bin", 0x100, 0x100, "!"), rom_end()};
tiny_rom_entry const uiromown_roms[] = {rom_region("maincpu", 0x200), rom_load("a.bin", 0, 0x100, ROM_A),
                                        rom_load("b.bin", 0x100, 0x100, ROM_B), rom_end()};
// Carries the same hash as b.bin of uiromown under another file name, and its only entry is
// optional.
tiny_rom_entry const uiromopt_roms[] = {rom_region("maincpu", 0x200), rom_load("o.bin", 0, 0x100, ROM_B, ROM_OPTIONAL),
                                        rom_end()};
// Its only entry is undumped. uibadfeat uses this table too, so a change here affects both
// systems.
tiny_rom_entry const uiromnodump_roms[] = {rom_region("maincpu", 0x200), rom_load("n.bin", 0, 0x100, "!"), rom_end()};

} // namespace

// Finds the ROM table by pasting _roms to the name, so an array called Name_roms must be declared
// above each use. Configuration and flags are fixed to plain and ARCADE, and there are no ports.
#define UI_ROM_SYSTEM(Name, Parent, FullName)                                                                          \
    DEFINE_DRIVER_TYPE(UI_##Name##_TYPE, ui_state, #Name, FullName);                                                   \
    game_driver const driver_##Name                                                                                    \
    {                                                                                                                  \
        UI_##Name##_TYPE, Parent, "2024", "Test", creator<&ui_state::plain>, nullptr, nullptr, Name##_roms, nullptr,   \
            nullptr, machine_flags::type(ARCADE), #Name                                                                \
    }

UI_ROM_SYSTEM(uiroms, "0", "UI ROMs");
// This clone and the next refer to their parent by the string "uiroms", which the compiler does
// not check against the driver's name.
UI_ROM_SYSTEM(uiromsame, "uiroms", "UI ROMs Same");
UI_ROM_SYSTEM(uiromown, "uiroms", "UI ROMs Own");
UI_ROM_SYSTEM(uiromopt, "0", "UI Optional ROMs");
UI_ROM_SYSTEM(uiromnodump, "0", "UI Undumped ROMs");

// An undumped ROM on a system whose devices have feature problems.
DEFINE_DRIVER_TYPE(UI_uibadfeat_TYPE, ui_state, "uibadfeat", "UI Undumped Features");
// Written out in full because it needs both a ROM table and a configuration other than plain, and
// neither macro accepts the two together.
game_driver const driver_uibadfeat{UI_uibadfeat_TYPE,
                                   "0",
                                   "2024",
                                   "Test",
                                   creator<&ui_state::twofeat>,
                                   nullptr,
                                   nullptr,
                                   uiromnodump_roms,
                                   nullptr,
                                   nullptr,
                                   machine_flags::type(ARCADE),
                                   "uibadfeat"};

// Three system BIOS sets, the second the default.
tiny_rom_entry const uibios3_roms[] = {rom_default_bios("two"), rom_system_bios(1, "one", "First BIOS"),
                                       rom_system_bios(2, "two", "Second BIOS"),
                                       rom_system_bios(3, "three", "Third BIOS"), rom_end()};
// The default is chosen by the name "two", not by a number, so renaming that set means changing
// both entries. With no region in the table, the choice of BIOS loads no file.
DEFINE_DRIVER_TYPE(UI_uibios3_TYPE, ui_state, "uibios3", "UI Three BIOS Sets");
game_driver const driver_uibios3{
    UI_uibios3_TYPE, "0",          "2024",  "Test",  creator<&ui_state::plain>,   nullptr,
    nullptr,         uibios3_roms, nullptr, nullptr, machine_flags::type(ARCADE), "uibios3"};

// A vertical system without cocktail support whose own ROM definition holds a disk region.
tiny_rom_entry const uidiskcab_roms[] = {disk_region("ide"), rom_end()};
DEFINE_DRIVER_TYPE(UI_uidiskcab_TYPE, ui_state, "uidiskcab", "UI Disk Cabinet");
// Combines ROT90, which makes the screen vertical, with the cocktail, save and mechanical flags in
// one entry. Its ROM table has a disk region and no ROM region.
game_driver const driver_uidiskcab{UI_uidiskcab_TYPE,
                                   "0",
                                   "2024",
                                   "Test",
                                   creator<&ui_state::plain>,
                                   nullptr,
                                   nullptr,
                                   uidiskcab_roms,
                                   nullptr,
                                   nullptr,
                                   machine_flags::type(ARCADE | ROT90 | machine_flags::NO_COCKTAIL |
                                                       machine_flags::SUPPORTS_SAVE | machine_flags::MECHANICAL),
                                   "uidiskcab"};

// BIOS names that read as the numbers of other sets: "2" (number 0), "0" (number 1), "c".
tiny_rom_entry const uibiosnum_roms[] = {rom_system_bios(1, "2", "Named Two"), rom_system_bios(2, "0", "Named Zero"),
                                         rom_system_bios(3, "c", "Third"), rom_end()};
// The table numbers sets from 1 while the numbers in the comment above count from 0. The text "2"
// therefore matches the first set by name but the third by number, and "0" the second by name but
// the first by number. No default is named.
DEFINE_DRIVER_TYPE(UI_uibiosnum_TYPE, ui_state, "uibiosnum", "UI Numbered BIOS Names");
game_driver const driver_uibiosnum{UI_uibiosnum_TYPE,
                                   "0",
                                   "2024",
                                   "Test",
                                   creator<&ui_state::plain>,
                                   nullptr,
                                   nullptr,
                                   uibiosnum_roms,
                                   nullptr,
                                   nullptr,
                                   machine_flags::type(ARCADE),
                                   "uibiosnum"};

// Systems whose ROM files a test can write: uigenrom's 256 zero bytes; uigenbios with two
// system BIOS sets (the second the default), 256 bytes of 0x11 or of 0x22 for each.
tiny_rom_entry const uigenrom_roms[] = {
    rom_region("maincpu", 0x100), rom_load("zero.bin", 0, 0x100, "R0d968558Sb376885ac8452b6cbf9ced81b1080bfd570d9b91"),
    rom_end()};
// The file spans the whole 0x100-byte region, and the hash in the table belongs to that exact
// content, so a test's file must match in size and in each byte.
DEFINE_DRIVER_TYPE(UI_uigenrom_TYPE, ui_state, "uigenrom", "UI Generated ROM");
game_driver const driver_uigenrom{
    UI_uigenrom_TYPE, "0",           "2024",  "Test",  creator<&ui_state::plain>,   nullptr,
    nullptr,          uigenrom_roms, nullptr, nullptr, machine_flags::type(ARCADE), "uigenrom"};

// Both files load at offset 0 of the same region. ROM_BIOS(n) ties each to the set declared with
// the same number, so only the chosen set's file applies: late.bin by default, early.bin when
// "early" is selected. Renumbering a set means changing both places.
tiny_rom_entry const uigenbios_roms[] = {
    rom_default_bios("late"),
    rom_system_bios(1, "early", "Early BIOS"),
    rom_system_bios(2, "late", "Late BIOS"),
    rom_region("maincpu", 0x100),
    rom_load("early.bin", 0, 0x100, "R1dc7b163S77dc555ab34e26fdc593dbd9cd39881f812edb5c", ROM_BIOS(1)),
    rom_load("late.bin", 0, 0x100, "R2d34ed2eS1cd7d97974e3f6144e67ddaa657f3ff15dcb8fe1", ROM_BIOS(2)),
    rom_end()};
DEFINE_DRIVER_TYPE(UI_uigenbios_TYPE, ui_state, "uigenbios", "UI Generated BIOS ROMs");
// Takes the plain configuration, so the choice of BIOS changes the contents of the "maincpu"
// region but none of the devices.
game_driver const driver_uigenbios{UI_uigenbios_TYPE,
                                   "0",
                                   "2024",
                                   "Test",
                                   creator<&ui_state::plain>,
                                   nullptr,
                                   nullptr,
                                   uigenbios_roms,
                                   nullptr,
                                   nullptr,
                                   machine_flags::type(ARCADE),
                                   "uigenbios"};
