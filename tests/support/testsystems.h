// Test system records over one rig driver class, and the machine that tests start them in.
#ifndef ZELK_TESTS_SUPPORT_TESTSYSTEMS_H
#define ZELK_TESTS_SUPPORT_TESTSYSTEMS_H

#include "emu/driver.h"
#include "emu/gamedrv.h"

#include <functional>
#include <string>
#include <vector>

namespace zelk::test
{

// The root of every rig system. Its configuration runs the function a test installs with
// rig_configuration, or else adds ":parent" (8 MHz, with ":parent:child" and the half-clock
// ":parent:half"), ":trace" (1 MHz) and ":bios"; its start and reset hooks are traced.
class rig_state : public driver_device
{
public:
    using configure_function = std::function<void(machine_config &, rig_state &)>;

    rig_state(machine_config const &mconfig, device_type type, char const *tag);

    void rig_config(machine_config &config);
    void rig_init();

    static inline configure_function s_configure;

    // The hooks that ran, in order.
    std::vector<std::string> m_hooks;

protected:
    void driver_start() override;
    void machine_start() override;
    void sound_start() override;
    void video_start() override;
    void driver_reset() override;
    void machine_reset() override;
    void sound_reset() override;
    void video_reset() override;
};

// Installs the configuration of the rig systems for one scope.
class rig_configuration
{
public:
    explicit rig_configuration(rig_state::configure_function configure)
    {
        rig_state::s_configure = std::move(configure);
    }
    ~rig_configuration() { rig_state::s_configure = nullptr; }
    rig_configuration(rig_configuration const &) = delete;
    rig_configuration &operator=(rig_configuration const &) = delete;
};

} // namespace zelk::test

// A plain system; a clone of a clone of it; two systems naming each other as parent; a system
// that claims save-state support; and one that no driver list holds.
extern game_driver const driver_rigplain;
extern game_driver const driver_rigclone1;
extern game_driver const driver_rigclone2;
extern game_driver const driver_rigloopa;
extern game_driver const driver_rigloopb;
extern game_driver const driver_rigsave;
extern game_driver const driver_rigabsent;
// In no driver list either: a short name of the greatest length, 16 letters, in the 18 bytes
// of a state file's name field.
extern game_driver const driver_rigsixteenletter;
// A plain system whose screen is turned a quarter anticlockwise (ROT270), as the CV1000 sets are.
extern game_driver const driver_rigrot270;
// A BIOS, a system on it and that system's clone.
extern game_driver const driver_rigbios;
extern game_driver const driver_rigbiosgame;
extern game_driver const driver_rigbiosclone;
// A plain system naming a built-in layout of its own (the two screens side by side).
extern game_driver const driver_riglayout;

#endif
