// Small devices made from the real device classes, for tests of the device tree and of what
// binds to devices. Header only, so that the support library itself does not link the
// emulation core: include it from test programs that do.
#ifndef ZELK_TESTS_SUPPORT_TESTDEVICE_H
#define ZELK_TESTS_SUPPORT_TESTDEVICE_H

#include "emu/device.h"
#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "emu/mconfig.h"

#include <type_traits>

namespace zelk::test
{

class test_device : public device_t
{
public:
    test_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    virtual int value(int x) { return m_value + x; }
    int value_const(int x) const { return 2 * m_value + x; }
    static int scaled(test_device &device, int x) { return device.m_value * x; }

    int m_value = 1;

protected:
    void device_start() override {}

    test_device(machine_config const &mconfig, device_type type, char const *tag, device_t *owner, u32 clock)
        : device_t(mconfig, type, tag, owner, clock)
    {
    }
};

// Overrides the virtual member, so that a delegate made from the base's member calls this one.
class derived_test_device : public test_device
{
public:
    derived_test_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    int value(int x) override { return 100 + m_value + x; }
};

// Not a test_device: a late bind of a test_device member to it must fail.
class other_test_device : public device_t
{
public:
    other_test_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_start() override {}
};

// An interface that is a second base of its device, so its members need an adjusted object.
class test_interface
{
public:
    virtual ~test_interface() = default;

    void const *interface_address() const { return this; }
    int interface_value(int x) { return m_interface_value + x; }

    int m_interface_value = 50;
};

class interface_test_device : public device_t, public test_interface
{
public:
    interface_test_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_start() override {}
};

inline emu::detail::device_type_impl_base const TEST_DEVICE(std::type_identity<test_device>(), "test_device",
                                                            "Test Device", __FILE__);
inline emu::detail::device_type_impl_base const DERIVED_TEST_DEVICE(std::type_identity<derived_test_device>(),
                                                                    "derived_test_device", "Derived Test Device",
                                                                    __FILE__);
inline emu::detail::device_type_impl_base const OTHER_TEST_DEVICE(std::type_identity<other_test_device>(),
                                                                  "other_test_device", "Other Test Device", __FILE__);
inline emu::detail::device_type_impl_base const INTERFACE_TEST_DEVICE(std::type_identity<interface_test_device>(),
                                                                      "interface_test_device", "Interface Test Device",
                                                                      __FILE__);

inline test_device::test_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : test_device(mconfig, TEST_DEVICE, tag, owner, clock)
{
}

inline derived_test_device::derived_test_device(machine_config const &mconfig, char const *tag, device_t *owner,
                                                u32 clock)
    : test_device(mconfig, DERIVED_TEST_DEVICE, tag, owner, clock)
{
}

inline other_test_device::other_test_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, OTHER_TEST_DEVICE, tag, owner, clock)
{
}

inline interface_test_device::interface_test_device(machine_config const &mconfig, char const *tag, device_t *owner,
                                                    u32 clock)
    : device_t(mconfig, INTERFACE_TEST_DEVICE, tag, owner, clock)
{
}

// A configuration whose root is a device of the given type, with a system record and options of
// its own; the root's configuration adds nothing.
struct test_config_parts
{
    emu_options options;
    game_driver system;
};

class test_config : private test_config_parts, public machine_config
{
public:
    explicit test_config(device_type root_type)
        : test_config_parts{emu_options(), game_driver{root_type, "0", "2024", "test", nullptr, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr, machine_flags::ROT0, "testroot"}},
          machine_config(test_config_parts::system, test_config_parts::options)
    {
    }

    // device_add as configuration code runs it: relative to the given device, by default the root.
    device_t &add(char const *tag, device_type type, u32 clock, device_t *relative_to = nullptr)
    {
        auto const token = begin_configuration(relative_to ? *relative_to : root_device());
        return *device_add(tag, type, clock);
    }
};

// Creates a device of the type under the owner and appends it to the owner's children.
template <class Device = device_t> Device &add_test_device(device_t &owner, device_type type, char const *tag)
{
    return static_cast<Device &>(owner.subdevices().append(type.create(owner.mconfig(), tag, &owner, 0)));
}

} // namespace zelk::test

#endif
