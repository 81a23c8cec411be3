/*
 * Supplies the devices and the driver that slot and sound tests run on. The driver's configuration
 * step adds two slots, a sound device and a speaker. One helper gives slots their three options,
 * and the bus card calls the same helper for a slot of its own, which is how cards nest. The
 * driver's two statics are read while a configuration is being built, so a test must set them
 * before that and restore them afterwards, since they outlive the machine.
 */
#include "slotdevices.h"

#include "emu/mconfig.h"

namespace zelk::test
{

DEFINE_DEVICE_TYPE(TEST_CARD, test_card_device, "test_card", "Test Card")
DEFINE_DEVICE_TYPE(TEST_INTERNAL_CARD, test_internal_card_device, "test_internal_card", "Test Internal Card")
DEFINE_DEVICE_TYPE(TEST_BUS_CARD, test_bus_card_device, "test_bus_card", "Test Bus Card")
DEFINE_DEVICE_TYPE(TEST_SLOT, test_slot_device, "test_slot", "Test Slot")
DEFINE_DEVICE_TYPE(TEST_SOUND, test_sound_device, "test_sound", "Test Sound")
DEFINE_DRIVER_TYPE(TEST_SLOT_SYSTEM_TYPE, test_slot_state, "slotsys", "Slot Test System");

// Holds just the pointer: a test that changes it must keep its string alive at least until the
// configuration is built.
char const *test_slot_state::s_slot_default = "card";
std::function<void(test_slot_device &)> test_slot_state::s_configure_slot;

test_card_device::test_card_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, TEST_CARD, tag, owner, clock)
{
}

// Goes through the base's protected constructor to pass its own type; the public one would make
// the device a TEST_CARD.
test_internal_card_device::test_internal_card_device(machine_config const &mconfig, char const *tag, device_t *owner,
                                                     u32 clock)
    : test_card_device(mconfig, TEST_INTERNAL_CARD, tag, owner, clock)
{
}

test_bus_card_device::test_bus_card_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : test_card_device(mconfig, TEST_BUS_CARD, tag, owner, clock)
{
}

void test_bus_card_device::device_add_mconfig(machine_config &config)
{
    // The plain card ends the nesting. With "bus" as the default, each bus card would bring a slot
    // holding another bus card, without end.
    test_slot_device::add(config, "sub", "card");
}

test_slot_device::test_slot_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, TEST_SLOT, tag, owner, clock), device_slot_interface(mconfig, *this)
{
}

test_slot_device &test_slot_device::add(machine_config &config, char const *tag, char const *default_option, bool fixed)
{
    // The cast to a reference throws std::bad_cast if the created device is of another class, so
    // no null check is needed.
    auto &slot = dynamic_cast<test_slot_device &>(*config.device_add(tag, TEST_SLOT, 0));
    slot.option_add("card", TEST_CARD);
    slot.option_add_internal("internal", TEST_INTERNAL_CARD);
    slot.option_add("bus", TEST_BUS_CARD);
    slot.set_default_option(default_option);
    slot.set_fixed(fixed);
    return slot;
}

test_slot_device &test_slot_device::add_hidden_only(machine_config &config, char const *tag)
{
    auto &slot = dynamic_cast<test_slot_device &>(*config.device_add(tag, TEST_SLOT, 0));
    slot.option_add_internal("internal", TEST_INTERNAL_CARD);
    slot.set_default_option("internal");
    return slot;
}

test_sound_device::test_sound_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, TEST_SOUND, tag, owner, clock), device_sound_interface(mconfig, *this)
{
}

void test_sound_device::device_start()
{
    // The flag is read at start and nowhere else here, so a test must clear it before the device
    // starts.
    if (m_register_state)
        save_item(m_level, "m_level");
}

test_slot_state::test_slot_state(machine_config const &mconfig, device_type type, char const *tag)
    : driver_device(mconfig, type, tag)
{
}

void test_slot_state::config(machine_config &config)
{
    test_slot_device &slot = test_slot_device::add(config, "slot", s_slot_default);
    // Calling an empty std::function would throw, hence the test; by default no hook is set.
    if (s_configure_slot)
        s_configure_slot(slot);
    test_slot_device::add(config, "empty", nullptr);
    config.device_add("sound", TEST_SOUND, 1'000'000);
    dynamic_cast<speaker_device &>(*config.device_add("mono", SPEAKER, 0)).front_center();
}

game_driver const test_slot_system = {TEST_SLOT_SYSTEM_TYPE,
                                      "0",
                                      "2024",
                                      "zelk",
                                      &emu::detail::driver_machine_creator<test_slot_state, &test_slot_state::config>,
                                      nullptr,
                                      &emu::detail::driver_init_function<driver_device, &driver_device::empty_init>,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      machine_flags::ROT0,
                                      "slotsys"};

} // namespace zelk::test
