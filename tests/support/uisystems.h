// Systems for the user interface's tests: each has what one part of the interface looks at (a
// keyboard, DIP switches, an adjuster, mixer inputs, several or vector screens, an image device
// with status text, palettes, graphics sets, a tilemap, flags and device features that make
// warnings), registered only in the test programs that list them.
#ifndef ZELK_TESTS_SUPPORT_UISYSTEMS_H
#define ZELK_TESTS_SUPPORT_UISYSTEMS_H

#include "emu/diexec.h"
#include "emu/digfx.h"
#include "emu/diimage.h"
#include "emu/disound.h"
#include "emu/driver.h"
#include "emu/gamedrv.h"

#include "runsystems.h"

#include <string>

class screen_device;
class tilemap_t;
struct tile_data;

namespace zelk::test
{

// A processor named "P" that does nothing but spend its cycles.
class ui_proc_device : public device_t, public device_execute_interface
{
public:
    ui_proc_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_start() override;
    void execute_run() override { m_icount = 0; }

private:
    int m_icount = 0;
};

// A sound chip named "S": one silent output.
class ui_chip_device : public device_t, public device_sound_interface
{
public:
    ui_chip_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_start() override;
    void sound_stream_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                             std::vector<write_stream_view> &outputs) override;
};

// Graphics with imperfect emulation: three sets over the device's own region, 8 x 8 pixels of
// one byte. Set 0: 64 tiles, 16 colours of granularity 4 from pen 0; set 1: 32 tiles, 1 colour
// of 16 pens from pen 16; set 2: 16 tiles whose colour base plus granularity (8 + 4) lies past
// a 10-entry palette. Tile t pixel (x, y) holds (t + x + 2y) mod 4 in set 0, (t + x) mod 16
// elsewhere.
class ui_gfx_device : public device_t, public device_gfx_interface
{
public:
    ui_gfx_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    static u8 pixel(int set, u32 tile, int x, int y) noexcept;

protected:
    tiny_rom_entry const *device_rom_region() const override;
    void device_start() override;
};

// An image device whose status line is the text set here.
class ui_image_device : public device_t, public device_image_interface
{
public:
    ui_image_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    char const *image_type_name() const noexcept override { return "cartridge"; }
    char const *image_brief_type_name() const noexcept override { return "cart"; }
    bool is_readable() const noexcept override { return true; }
    bool is_writeable() const noexcept override { return false; }
    bool is_creatable() const noexcept override { return false; }
    bool is_reset_on_load() const noexcept override { return false; }
    char const *file_extensions() const noexcept override { return "bin"; }
    std::string call_display() override { return m_display; }

    std::string m_display;

protected:
    void device_start() override {}
};

// Devices whose types carry features: imperfect timing; unemulated timing; unemulated sound.
class ui_feature_device : public device_t
{
public:
    ui_feature_device(machine_config const &mconfig, device_type type, char const *tag, device_t *owner, u32 clock);
    ui_feature_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_start() override {}
};
class ui_unemulated_device : public ui_feature_device
{
public:
    ui_unemulated_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);
};
class ui_nosound_device : public ui_feature_device
{
public:
    ui_nosound_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);
};

// The driver of every UI test system; each system record picks one configuration. As a run
// system it follows the current run_scenario (its exit timer and hooks).
class ui_state : public run_state
{
public:
    ui_state(machine_config const &mconfig, device_type type, char const *tag);

    void plain(machine_config &config);    // one screen
    void info(machine_config &config);     // P at 8 MHz, S at 1.5 kHz into two speakers, a 60 Hz screen
    void cpus(machine_config &config);     // P at 8 MHz twice and at 4 MHz, no screen
    void dual(machine_config &config);     // two screens
    void sliders(machine_config &config);  // a raster and two vector screens, P, S into two mixer inputs
    void gfx(machine_config &config);      // a screen, a 10-entry palette with 4 indirect colours, the sets
    void tilemap(machine_config &config);  // gfx and a 64 x 32 tilemap of 8 x 8 tiles
    void bigmap(machine_config &config);   // gfx and a 4096 x 4096 tilemap
    void image(machine_config &config);    // a screen and an image device
    void features(machine_config &config); // a screen, imperfect timing in one device, unemulated in another
    void twofeat(machine_config &config);  // as features, with a second device of the imperfect type first
    void severe(machine_config &config);   // a screen and unemulated sound
    void silent(machine_config &config);   // a screen only (the record says it has no sound hardware)

protected:
    void machine_start() override;

private:
    u32 update(screen_device &screen, bitmap_rgb32 &bitmap, rectangle const &cliprect);
    void tile_info(tilemap_t &tilemap, tile_data &tile, u32 index);
};

// Ports: a keyboard key; DIP switches with "Service Mode" (and no service input); an adjuster
// from 10 to 90, default 50.
void ui_keyboard_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf);
void ui_dip_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf);
void ui_adjuster_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf);
// DIP switches drawn as a bank: "Lives" (mask 0x03, default "2") at SW1:1,2 and "Bonus" at SW1:3.
void ui_dip_bank_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf);

} // namespace zelk::test

DECLARE_DEVICE_TYPE(UI_PROC, zelk::test::ui_proc_device)
DECLARE_DEVICE_TYPE(UI_CHIP, zelk::test::ui_chip_device)
DECLARE_DEVICE_TYPE(UI_GFX, zelk::test::ui_gfx_device)
DECLARE_DEVICE_TYPE(UI_IMAGE, zelk::test::ui_image_device)
DECLARE_DEVICE_TYPE(UI_IMPERFECT, zelk::test::ui_feature_device)
DECLARE_DEVICE_TYPE(UI_UNEMULATED, zelk::test::ui_unemulated_device)
DECLARE_DEVICE_TYPE(UI_NOSOUND, zelk::test::ui_nosound_device)

// The systems, by short name: uiplain, uikbd (keyboard), uidips, uiadjust, uiinfo, uicpus,
// uidipsw (a DIP switch bank), uinosnd (NO_SOUND_HW alone), uiart (REQUIRES_ARTWORK alone), uifeat, uisevere, uinotwork
// (NOT_WORKING), uidual, uisliders, uigfx, uitmap, uibigmap, uiimage, and a family: uibios (a BIOS
// root), uiclone (its clone, NOT_WORKING), uiclonek (a working clone of uiclone), uisibling (a
// working clone of uibios); uiorphan names a parent that is not in the build.
extern game_driver const driver_uiplain;
extern game_driver const driver_uikbd;
extern game_driver const driver_uidips;
extern game_driver const driver_uiadjust;
extern game_driver const driver_uidipsw;
extern game_driver const driver_uiinfo;
extern game_driver const driver_uicpus;
extern game_driver const driver_uinosnd;
extern game_driver const driver_uiart;
extern game_driver const driver_uifeat;
extern game_driver const driver_uitwofeat;
extern game_driver const driver_uisevere;
extern game_driver const driver_uinotwork;
extern game_driver const driver_uidual;
extern game_driver const driver_uisliders;
extern game_driver const driver_uigfx;
extern game_driver const driver_uitmap;
extern game_driver const driver_uibigmap;
extern game_driver const driver_uiimage;
extern game_driver const driver_uibios;
extern game_driver const driver_uiclone;
extern game_driver const driver_uiclonek;
extern game_driver const driver_uigenrom;
extern game_driver const driver_uigenbios;
extern game_driver const driver_uisibling;
extern game_driver const driver_uibios3;
extern game_driver const driver_uidiskcab;
extern game_driver const driver_uibiosnum;
extern game_driver const driver_uiorphan;
// ROM sets for the availability scan (uiromsame and uiromown are clones of uiroms).
extern game_driver const driver_uiroms;
extern game_driver const driver_uiromsame;
extern game_driver const driver_uiromown;
extern game_driver const driver_uiromopt;
extern game_driver const driver_uiromnodump;
// uiromnodump's undumped ROM on uitwofeat's devices.
extern game_driver const driver_uibadfeat;

#endif
