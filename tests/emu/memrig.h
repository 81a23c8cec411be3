// The machine the memory, finder and I/O port tests run on: the shared test machine over a
// bare root driver, with the devices each test adds.
#ifndef ZELK_TESTS_EMU_MEMRIG_H
#define ZELK_TESTS_EMU_MEMRIG_H

#include "emu/device.h"
#include "emu/driver.h"
#include "emu/gamedrv.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "tests/support/testmachine.h"

#include <type_traits>

namespace zelk::test
{

class mem_rig_driver : public driver_device
{
public:
    mem_rig_driver(machine_config const &mconfig, device_type type, char const *tag) : driver_device(mconfig, type, tag)
    {
    }
};

inline emu::detail::device_type_impl_base const MEM_RIG_DRIVER(emu::detail::device_type_impl_base::driver_tag(),
                                                               std::type_identity<mem_rig_driver>(), "memrig",
                                                               "Memory Test Rig", __FILE__);

// Not in the driver list: its search path is its own name.
inline game_driver const mem_rig_system{
    MEM_RIG_DRIVER,      "0",     "2024", "ZELK", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    machine_flags::ROT0, "memrig"};

class mem_rig
{
public:
    machine_config &config() noexcept { return m_machine.config(); }
    running_machine &machine() noexcept { return m_machine.machine(); }
    test_machine &test() noexcept { return m_machine; }

    // A configured child of the root.
    template <class DeviceClass> DeviceClass &add(device_type type, char const *tag)
    {
        device_t *const device = [&]
        {
            auto const token = config().begin_configuration(config().root_device());
            return config().device_add(tag, type, 0);
        }();
        device->config_complete();
        return dynamic_cast<DeviceClass &>(*device);
    }

    // Every device not yet bound reaches the machine.
    void bind_devices()
    {
        for (device_t &device : device_enumerator(config().root_device()))
            if (!device.has_running_machine())
                device.set_machine(machine());
    }

private:
    test_machine m_machine{mem_rig_system, {}, test_machine::sound::WITHOUT};
};

} // namespace zelk::test

#endif
