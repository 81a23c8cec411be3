// Light-gun ports for the crosshair tests, and a started screen machine whose crosshair manager
// is built after its ports exist, as the machine's start builds it; the video core draws it.
//
// Ports, in tag order: "GUN0" holds player 0's Y field, an X field enabled while bit 0 of
// "MODE" is set, then the plain X field; "GUN2" holds player 2's X field with the alternate axis
// 0.5; "MODE" is a DIP switch, off. Every crosshair field has scale 0, so its position is its
// offset: set_position moves a field.
#ifndef ZELK_TESTS_SUPPORT_CROSSHAIRSYSTEMS_H
#define ZELK_TESTS_SUPPORT_CROSSHAIRSYSTEMS_H

#include "emu/crosshair.h"
#include "emu/device.h"
#include "emu/ioport.h"

#include "screensystems.h"

#include <functional>
#include <memory>
#include <optional>

namespace zelk::test
{

class crosshair_ports_device : public device_t
{
public:
    crosshair_ports_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    // Without them the machine has no crosshair axis.
    bool with_guns = true;
    // A port "GUN12" with an X field of player 12, beyond the ten crosshairs.
    bool with_player12 = false;

protected:
    void device_start() override {}
    ioport_constructor device_input_ports() const override;
};

class crosshair_machine
{
public:
    struct settings
    {
        screen_system screens = screen_system::DUAL;
        bool guns = true;
        bool player12 = false;
        std::function<void(emu_options &)> options;
    };

    explicit crosshair_machine(settings const &how);
    crosshair_machine() : crosshair_machine(settings{}) {}
    ~crosshair_machine();

    screen_machine &rig() noexcept { return *m_machine; }
    running_machine &machine() noexcept { return m_machine->machine(); }
    crosshair_manager &crosshairs() noexcept { return machine().crosshair(); }
    ioport_field &field(char const *port, int index);
    // The field's crosshair position.
    void set_position(char const *port, int index, float position);
    // "MODE" bit 0, which enables GUN0's conditional X field.
    void set_mode_switch(bool on);
    // Runs the machine for frames, one vblank start of the first screen each.
    void run_vblanks(int count) { m_machine->run_frames(count); }

private:
    std::optional<screen_machine> m_machine;
};

} // namespace zelk::test

DECLARE_DEVICE_TYPE(CROSSHAIR_PORTS, zelk::test::crosshair_ports_device)

#endif
