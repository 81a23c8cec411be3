// The windowed debugger's system: the test 68000 with a black screen and a creatable medium.
#include "debugsystems.h"
#include "imagedevices.h"
#include "screensystems.h"

#include "emu/driver.h"
#include "emu/gamedrv.h"
#include "emu/mconfig.h"
#include "emu/romentry.h"

namespace zelk::test
{

namespace
{

class debug_rig_state : public driver_device
{
public:
    debug_rig_state(machine_config const &mconfig, device_type type, char const *tag)
        : driver_device(mconfig, type, tag)
    {
    }

    // Runs as the root's configuration, through driver_machine_creator in driver_dbgrig below. The
    // processor has the same tag "maincpu" as in the other debugger systems, so a test finds it
    // the same way in all of them.
    void rig(machine_config &config)
    {
        config.device_add("maincpu", GDB_M68000, 1'000'000);
        add_plain_screen(config, "screen");
        // The cast is to a reference, so a device of another class throws std::bad_cast here
        // instead of receiving the setter calls.
        dynamic_cast<test_image_device &>(*config.device_add("disk", TEST_IMAGE_DEVICE, 0))
            .set_access(true, true, true)
            .set_names("harddisk", "hard");
    }
};

tiny_rom_entry const no_roms[] = {rom_end()};

} // namespace

} // namespace zelk::test

using zelk::test::debug_rig_state;

DEFINE_DRIVER_TYPE(DEBUG_dbgrig_TYPE, debug_rig_state, "dbgrig", "Debugger Test Rig");
// A const object at namespace scope has internal linkage unless an extern declaration comes first,
// so debugsystems.h must stay included for other units to link to this one.
game_driver const driver_dbgrig{DEBUG_dbgrig_TYPE,
                                "0",
                                "2024",
                                "Test",
                                &emu::detail::driver_machine_creator<debug_rig_state, &debug_rig_state::rig>,
                                nullptr,
                                nullptr,
                                zelk::test::no_roms,
                                nullptr,
                                nullptr,
                                machine_flags::TYPE_OTHER | machine_flags::NO_SOUND_HW,
                                "dbgrig"};
