/*
 * Builds the device trees that the information view and the pseudo-terminal menu are shown with.
 * The card's overrides hand the core its child devices, its port constructor and its ROM entries,
 * while two smaller types stand for a card that fails during construction and a sound device that
 * reports no sound. The two functions at the end offer cards as options of a slot and place the
 * terminal ports below an owner.
 */
#include "infocards.h"

#include "rigcpu.h"
#include "slotdevices.h"
#include "periphdevices.h"

#include "emu/ioport.h"
#include "emu/mconfig.h"
#include "emu/romentry.h"
#include "emu/screen.h"

namespace zelk::test
{

DEFINE_DEVICE_TYPE(INFO_CARD, info_card_device, "info_card", "Information Card")
DEFINE_DEVICE_TYPE(INFO_THROWING_CARD, info_throwing_card_device, "info_throwing_card", "Throwing Card")
DEFINE_DEVICE_TYPE(INFO_SILENT, info_silent_device, "info_silent", "Silent Chip")

namespace
{

void info_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer cfg(owner, portlist, errorbuf);
    // Each setting belongs to the field allocated before it, so the order of the chain matters.
    // Lives has mask 0x03 and default 0x01, which picks "5"; the default 0x0c of Odd equals
    // neither 0x00 nor 0x04, so no setting is the current one.
    cfg.port_alloc("DSW")
        .field_alloc(IPT_DIPSWITCH, 0x01, 0x03, "Lives")
        .setting_alloc(0x00, "3")
        .setting_alloc(0x01, "5")
        .field_alloc(IPT_DIPSWITCH, 0x0c, 0x0c, "Odd")
        .setting_alloc(0x00, "A")
        .setting_alloc(0x04, "B")
        .field_alloc(IPT_CONFIG, 0x00, 0x10, "Monitor")
        .setting_alloc(0x00, "Color")
        .setting_alloc(0x10, "Mono");
    // Each input has a bit of its own, 0x01 to 0x08, and rests at 0.
    cfg.port_alloc("IN")
        .field_alloc(IPT_BUTTON1, 0x00, 0x01, "Fire")
        .field_alloc(IPT_BUTTON2, 0x00, 0x02, "Jump")
        .field_alloc(IPT_START1, 0x00, 0x04, "Start")
        .field_alloc(IPT_KEYBOARD, 0x00, 0x08, "Key A");
}

// The default is given by short name, so "v2" must match one of the BIOS entries.
constexpr tiny_rom_entry info_roms[] = {rom_region("bios", 0x100), rom_system_bios(0, "v1", "Version 1"),
                                        rom_system_bios(1, "v2", "Version 2"), rom_default_bios("v2"), rom_end()};

} // namespace

info_card_device::info_card_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, INFO_CARD, tag, owner, clock)
{
}

void info_card_device::device_add_mconfig(machine_config &config)
{
    // cpu1 and cpu2 agree in type and clock; cpu3 and idle differ from them in the clock alone,
    // which tells grouping by type from grouping by type and clock.
    config.device_add("cpu1", RIG_EXEC, 16'000'000);
    config.device_add("cpu2", RIG_EXEC, 16'000'000);
    config.device_add("cpu3", RIG_EXEC, 8'000'000);
    config.device_add("idle", RIG_EXEC, 0);
    // The cast to a reference throws std::bad_cast if the device is no screen, where a pointer
    // cast would yield null.
    dynamic_cast<screen_device &>(*config.device_add("screen", SCREEN, 0))
        .set_size(320, 240)
        .set_visarea(0, 319, 0, 239)
        .set_refresh_hz(59.922743);
    dynamic_cast<screen_device &>(*config.device_add("vector", SCREEN, 0)).set_type(SCREEN_TYPE_VECTOR);
    // set_refresh takes the length of a frame, not a rate: two seconds in attoseconds, which is
    // 0.5 Hz.
    dynamic_cast<screen_device &>(*config.device_add("slow", SCREEN, 0))
        .set_size(64, 32)
        .set_visarea(0, 63, 0, 31)
        .set_refresh(ATTOSECONDS_PER_SECOND * 2)
        .set_orientation(ROT90);
    config.device_add("fm1", TEST_SOUND, 3'579'545);
    config.device_add("fm2", TEST_SOUND, 3'579'545);
    config.device_add("beeper", INFO_SILENT, 1'000);
    test_slot_device::add(config, "sub", nullptr);
}

ioport_constructor info_card_device::device_input_ports() const
{
    return &info_ports;
}

tiny_rom_entry const *info_card_device::device_rom_region() const
{
    return info_roms;
}

info_throwing_card_device::info_throwing_card_device(machine_config const &mconfig, char const *tag, device_t *owner,
                                                     u32 clock)
    : device_t(mconfig, INFO_THROWING_CARD, tag, owner, clock)
{
    // The base is already built here, so device_t is destroyed again before the exception reaches
    // the code that creates the card.
    throw std::runtime_error("this card cannot be built");
}

info_silent_device::info_silent_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, INFO_SILENT, tag, owner, clock), device_sound_interface(mconfig, *this)
{
}

void add_info_options(test_slot_device &slot)
{
    slot.option_add("info", INFO_CARD);
    slot.option_add("throws", INFO_THROWING_CARD);
    slot.option_add("slot", TEST_CARD);
}

void add_pty_ports(machine_config &config, device_t &owner)
{
    // While the token lives, owner is the current device, so the plain tags land below it.
    auto const token = config.begin_configuration(owner);
    for (char const *port : {"port1", "port2"})
    {
        device_t &device = *config.device_add(port, TEST_CARD, 0);
        // This token ends with each turn of the loop, which brings the configuration back to
        // owner; otherwise port2 would land below port1.
        auto const inner = config.begin_configuration(device);
        config.device_add("pty", TEST_PTY, 0);
    }
}

} // namespace zelk::test
