/*
 * Defines a complete system that needs no ROMs: a raster screen filled with black, and a start
 * hook that asks the front end for its system chooser. The record at the end ties the parts
 * together, naming the root type, the configuration function, the inherited empty init and a ROM
 * list that holds only its end mark.
 */
#include "empty.h"

#include "emu/emuinfo.h"
#include "emu/mconfig.h"
#include "emu/romentry.h"
#include "emu/screen.h"

#include <memory>

empty_state::empty_state(machine_config const &mconfig, device_type type, char const *tag)
    : driver_device(mconfig, type, tag)
{
}

void empty_state::___empty(machine_config &config)
{
    // Made here and handed over, as configuration code that builds a device itself does.
    std::unique_ptr<device_t> made = SCREEN.create(config, "screen", this, 0);
    // Ownership moves to the configuration here, so only the returned reference is used from now
    // on. The cast throws std::bad_cast if the device is not a screen.
    auto &screen = dynamic_cast<screen_device &>(config.add_device(std::move(made), this));
    screen.set_type(SCREEN_TYPE_RASTER);
    screen.set_screen_update(*this, &empty_state::screen_update, "empty_state::screen_update");
    screen.set_size(640, 480);
    // The bounds are inclusive, so 0 to 639 and 0 to 479 cover the whole 640 by 480 area.
    screen.set_visarea(0, 639, 0, 479);
    screen.set_refresh_hz(30);
}

u32 empty_state::screen_update(screen_device &, bitmap_rgb32 &bitmap, rectangle const &cliprect)
{
    // Opaque black.
    bitmap.fill(0xff000000, cliprect);
    return 0;
}

void empty_state::machine_start()
{
    // Does nothing when no front end has installed the hook, which leaves just the black screen.
    emulator_info::display_ui_chooser(machine());
}

namespace
{

tiny_rom_entry const rom____empty[] = {rom_end()};

// The source path stays as the system list has always reported it.
emu::detail::device_type_impl_base const EMPTY_STATE_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                          std::type_identity<empty_state>(), "___empty",
                                                          "No Driver Loaded", "../../../../../src/emu/drivers/empty");

} // anonymous namespace

// The extern declaration in empty.h gives this constant external linkage. The leading underscore
// of its short name keeps it out of wildcard matches that do not begin with one themselves.
game_driver const driver____empty{EMPTY_STATE_TYPE,
                                  "0",
                                  "2007",
                                  "ZELK",
                                  &emu::detail::driver_machine_creator<empty_state, &empty_state::___empty>,
                                  nullptr,
                                  &emu::detail::driver_init_function<driver_device, &driver_device::empty_init>,
                                  rom____empty,
                                  nullptr,
                                  nullptr,
                                  machine_flags::ROT0 | machine_flags::TYPE_ARCADE | machine_flags::NO_SOUND_HW,
                                  "___empty"};
