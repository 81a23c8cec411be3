// Test devices for slots and sound: a slot device and the cards it offers, a sound device, and
// a system that plugs them together. Include from test programs that link the emulation core.
#ifndef ZELK_TESTS_SUPPORT_SLOTDEVICES_H
#define ZELK_TESTS_SUPPORT_SLOTDEVICES_H

#include "emu/device.h"
#include "emu/dislot.h"
#include "emu/disound.h"
#include "emu/driver.h"
#include "emu/gamedrv.h"
#include "emu/speaker.h"

#include <functional>
#include <string>

namespace zelk::test
{

DECLARE_DEVICE_TYPE(TEST_CARD, test_card_device)
DECLARE_DEVICE_TYPE(TEST_INTERNAL_CARD, test_internal_card_device)
DECLARE_DEVICE_TYPE(TEST_BUS_CARD, test_bus_card_device)
DECLARE_DEVICE_TYPE(TEST_SLOT, test_slot_device)
DECLARE_DEVICE_TYPE(TEST_SOUND, test_sound_device)

// A plain card.
class test_card_device : public device_t
{
public:
    test_card_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    test_card_device(machine_config const &mconfig, device_type type, char const *tag, device_t *owner, u32 clock)
        : device_t(mconfig, type, tag, owner, clock)
    {
    }
    void device_start() override {}
};

// A card that only serves as a slot's default: a user may not name it.
class test_internal_card_device : public test_card_device
{
public:
    test_internal_card_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);
};

// A card that has a slot of its own, ":sub" below it, offering the plain card by default.
class test_bus_card_device : public test_card_device
{
public:
    test_bus_card_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_add_mconfig(machine_config &config) override;
};

// A slot offering "card" (selectable), "internal" (not selectable) and "bus" (a card with its
// own slot); the configuration that adds it picks the default.
class test_slot_device : public device_t, public device_slot_interface
{
public:
    test_slot_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    // Adds a slot with the three options and the given default (null: none).
    static test_slot_device &add(machine_config &config, char const *tag, char const *default_option,
                                 bool fixed = false);
    // Adds a slot whose one option, "internal" and its default, is hidden from the user.
    static test_slot_device &add_hidden_only(machine_config &config, char const *tag);

protected:
    void device_start() override {}
};

// A device with a sound interface; optionally it registers one save item at start.
class test_sound_device : public device_t, public device_sound_interface
{
public:
    test_sound_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    bool m_register_state = true;
    u32 m_level = 0;

protected:
    void device_start() override;
};

// The system of the slot tests: a driver with slots ":slot" (default "card") and ":empty" (no
// default), and of the sound tests: a sound device ":sound" and a speaker ":mono".
class test_slot_state : public driver_device
{
public:
    test_slot_state(machine_config const &mconfig, device_type type, char const *tag);

    void config(machine_config &config);

    // The default of ":slot" for the next configuration built; "card" unless a test changes it.
    static char const *s_slot_default;
    // Runs on ":slot" right after it is added, to configure its options.
    static std::function<void(test_slot_device &)> s_configure_slot;
};

extern game_driver const test_slot_system;

} // namespace zelk::test

#endif
