/*
 * A machine-start hook subscribes a frame callback, which counts unpaused frames and publishes the
 * count through two outputs that a test can read without touching the state class. The driver
 * entry at the end joins that class to an empty ROM list.
 */
#include "lampsystem.h"

#include "emu/emucore.h"
#include "emu/gamedrv.h"
#include "emu/machine.h"
#include "emu/output.h"

namespace zelk::test
{

lamp_state::lamp_state(machine_config const &mconfig, device_type type, char const *tag)
    : driver_device(mconfig, type, tag)
{
}

void lamp_state::machine_start()
{
    // Nothing here sets the outputs on a load, so after one they follow the restored count only
    // from the next counted frame.
    save_item(m_frames, "m_frames");
    machine().add_notifier(MACHINE_NOTIFY_FRAME, machine_notify_delegate(&lamp_state::frame, this));
}

void lamp_state::frame()
{
    // Leaving before the increment keeps the count and both outputs as they were.
    if (machine().paused())
        return;
    ++m_frames;
    // The count has already moved on: the first frame gives lamp0 1 and counter 1, the second 0
    // and 2.
    machine().output().set_value("lamp0", s32(m_frames & 1));
    machine().output().set_value("counter", s32(m_frames));
}

namespace
{

tiny_rom_entry const lamp_roms[] = {rom_end()};
constexpr auto lamp_creator = &emu::detail::driver_machine_creator<lamp_state, &lamp_state::lamp_config>;

} // namespace

} // namespace zelk::test

DEFINE_DRIVER_TYPE(LAMPSYS_TYPE, zelk::test::lamp_state, "lampsys", "Lamp Test System");

// A const object at namespace scope is local to its source file unless declared extern first.
extern game_driver const driver_lampsys;
game_driver const driver_lampsys{LAMPSYS_TYPE,
                                 "0",
                                 "2024",
                                 "Test",
                                 zelk::test::lamp_creator,
                                 nullptr,
                                 nullptr,
                                 zelk::test::lamp_roms,
                                 nullptr,
                                 nullptr,
                                 machine_flags::TYPE_OTHER | machine_flags::SUPPORTS_SAVE,
                                 "lampsys"};
