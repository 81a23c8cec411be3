// Systems and devices for the settings tests: a system whose configuration a test supplies, in
// a family (a BIOS-flagged parent and a plain grandparent) for the controller file, and a device
// that registers a state of a chosen size.
#ifndef ZELK_TESTS_EMU_SETTINGS_SETTINGSRIG_H
#define ZELK_TESTS_EMU_SETTINGS_SETTINGSRIG_H

#include "emu/device.h"
#include "emu/driver.h"
#include "emu/gamedrv.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace zelk::test
{

class settings_state : public driver_device
{
public:
    settings_state(machine_config const &mconfig, device_type type, char const *tag);

    void settings_config(machine_config &config);

    // Adds the devices of the systems built while it is set.
    static inline std::function<void(machine_config &)> s_configure;
};

class settings_configuration
{
public:
    explicit settings_configuration(std::function<void(machine_config &)> configure)
    {
        settings_state::s_configure = std::move(configure);
    }
    ~settings_configuration() { settings_state::s_configure = nullptr; }
    settings_configuration(settings_configuration const &) = delete;
    settings_configuration &operator=(settings_configuration const &) = delete;
};

// Registers a byte block of m_size bytes in `m_entries` entries, plus a 32-bit and a 16-bit value.
class state_blob_device : public device_t
{
public:
    state_blob_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    std::size_t m_size = 1000;
    std::size_t m_entries = 1;
    std::vector<std::vector<u8>> m_blocks;
    u32 m_word = 0x01020304;
    u16 m_halves[4] = {1, 2, 3, 4};

    // Fills every registered byte from a seed.
    void fill(u8 seed);
    std::vector<u8> snapshot() const;

protected:
    void device_start() override;
};

} // namespace zelk::test

DECLARE_DEVICE_TYPE(STATE_BLOB, zelk::test::state_blob_device)

extern game_driver const driver_cfgsys;  // parent cfgbios
extern game_driver const driver_cfgbios; // a BIOS set; parent cfgroot
extern game_driver const driver_cfgroot;
extern game_driver const driver_cfgother;
extern game_driver const driver_cfgsave; // supports save states

#endif
