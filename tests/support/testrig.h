// Rig devices for tests of the device model: a leaf, a parent with children, a device with
// system BIOS rows, a device that defers its start, and a device that traces every hook.
#ifndef ZELK_TESTS_SUPPORT_TESTRIG_H
#define ZELK_TESTS_SUPPORT_TESTRIG_H

#include "emu/device.h"
#include "emu/romentry.h"

#include <string>
#include <vector>

namespace zelk::test
{

// Every hook of every traced device and interface, as "tag hook", in call order.
std::vector<std::string> &rig_trace();

// A device with no children that saves one byte.
class rig_leaf_device : public device_t
{
public:
    rig_leaf_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    u8 m_state = 0;

protected:
    void device_start() override;
};

// Adds two leaves in its configuration: "child" on its own clock and "half" on half of it.
class rig_parent_device : public device_t
{
public:
    rig_parent_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_add_mconfig(machine_config &config) override;
    void device_start() override {}
};

// An interface that traces its hooks.
class rig_trace_interface : public device_interface
{
public:
    explicit rig_trace_interface(device_t &device);

    void interface_config_complete() override;
    void interface_pre_start() override;
    void interface_post_start() override;
    void interface_pre_reset() override;
    void interface_post_reset() override;
    void interface_pre_stop() override;
    void interface_post_stop() override;
    void interface_pre_save() override;
    void interface_post_load() override;
    void interface_clock_changed(bool sync) override;
    void interface_debug_setup() override;
};

// Traces its hooks and those of its interface; counts its clock notices.
class rig_trace_device : public device_t, public rig_trace_interface
{
public:
    rig_trace_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    int m_clock_notices = 0;
    std::size_t m_log_capacity_at_start = 0;

protected:
    void device_config_complete() override;
    void device_start() override;
    void device_stop() override;
    void device_reset() override;
    void device_reset_after_children() override;
    void device_pre_save() override;
    void device_post_load() override;
    void device_clock_changed() override;
    void device_debug_setup() override;
};

// Throws device_missing_dependencies from its first s_defer_count starts (-1: always), then
// registers one item.
class rig_deferring_device : public device_t
{
public:
    rig_deferring_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    static inline int s_defer_count = 0;
    int m_attempts = 0;
    u32 m_value = 0;

protected:
    void device_start() override;
};

// ROM rows with system BIOS 1 "a" and 2 "b"; the variant chooses where the default-BIOS row
// stands and which BIOS it names.
class rig_bios_device : public device_t
{
public:
    enum class variant
    {
        NONE,          // no default-BIOS row
        DEFAULT_AFTER, // after the BIOS rows, naming "b"
        DEFAULT_BEFORE // before the BIOS rows, naming "b"
    };

    rig_bios_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    static inline variant s_variant = variant::DEFAULT_AFTER;

protected:
    tiny_rom_entry const *device_rom_region() const override;
    void device_start() override {}
};

} // namespace zelk::test

DECLARE_DEVICE_TYPE(RIG_LEAF, zelk::test::rig_leaf_device)
DECLARE_DEVICE_TYPE(RIG_PARENT, zelk::test::rig_parent_device)
DECLARE_DEVICE_TYPE(RIG_TRACE, zelk::test::rig_trace_device)
DECLARE_DEVICE_TYPE(RIG_DEFERRING, zelk::test::rig_deferring_device)
DECLARE_DEVICE_TYPE(RIG_BIOS, zelk::test::rig_bios_device)

#endif
