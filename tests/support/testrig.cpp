/*
 * Small devices that let tests watch how the device model treats a tree. The tracing device and
 * its interface write the hooks they receive into one shared list, so the order of calls across
 * devices can be compared as text. The others each cover one case: saving an item, adding clocked
 * children, putting off a start, or offering different BIOS rows. The last two read static
 * settings shared by all their instances, so a test sets these beforehand.
 */
#include "testrig.h"

#include "emu/mconfig.h"

namespace zelk::test
{

// One list serves all traced devices, and entries pile up until a caller clears it through the
// returned reference.
std::vector<std::string> &rig_trace()
{
    static std::vector<std::string> trace;
    return trace;
}

namespace
{

void trace(device_t const &device, char const *hook)
{
    rig_trace().push_back(std::string(device.tag()) + " " + hook);
}

tiny_rom_entry const bios_after[] = {
    rom_system_bios(1, "a", "BIOS A"),
    rom_system_bios(2, "b", "BIOS B"),
    rom_default_bios("b"),
    rom_end(),
};

// The default row names "b" before any BIOS row has defined it, so a reader that resolves the name
// while scanning forward would not find it yet.
tiny_rom_entry const bios_before[] = {
    rom_default_bios("b"),
    rom_system_bios(1, "a", "BIOS A"),
    rom_system_bios(2, "b", "BIOS B"),
    rom_end(),
};

tiny_rom_entry const bios_none[] = {
    rom_system_bios(1, "a", "BIOS A"),
    rom_system_bios(2, "b", "BIOS B"),
    rom_end(),
};

} // anonymous namespace

rig_leaf_device::rig_leaf_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, RIG_LEAF, tag, owner, clock)
{
}

void rig_leaf_device::device_start()
{
    save_item(m_state, "m_state");
}

rig_parent_device::rig_parent_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, RIG_PARENT, tag, owner, clock)
{
}

void rig_parent_device::device_add_mconfig(machine_config &config)
{
    // The first child gets the parent's clock as a number, the second a ratio to it: under a
    // parent at 8000000 they run at 8000000 and 4000000.
    config.device_add("child", RIG_LEAF, clock());
    config.device_add("half", RIG_LEAF, DERIVED_CLOCK(1, 2));
}

rig_trace_interface::rig_trace_interface(device_t &device) : device_interface(device, "rigtrace") {}

void rig_trace_interface::interface_config_complete()
{
    trace(device(), "interface_config_complete");
}

void rig_trace_interface::interface_pre_start()
{
    trace(device(), "interface_pre_start");
}

void rig_trace_interface::interface_post_start()
{
    trace(device(), "interface_post_start");
}

void rig_trace_interface::interface_pre_reset()
{
    trace(device(), "interface_pre_reset");
}

void rig_trace_interface::interface_post_reset()
{
    trace(device(), "interface_post_reset");
}

void rig_trace_interface::interface_pre_stop()
{
    trace(device(), "interface_pre_stop");
}

void rig_trace_interface::interface_post_stop()
{
    trace(device(), "interface_post_stop");
}

void rig_trace_interface::interface_pre_save()
{
    trace(device(), "interface_pre_save");
}

void rig_trace_interface::interface_post_load()
{
    trace(device(), "interface_post_load");
}

void rig_trace_interface::interface_clock_changed(bool sync)
{
    // The suffix lets a test tell the two values of the flag apart in the trace.
    trace(device(), sync ? "interface_clock_changed sync" : "interface_clock_changed");
}

void rig_trace_interface::interface_debug_setup()
{
    trace(device(), "interface_debug_setup");
}

// Without the cast, *this would fit both the interface's constructor from a device and its copy
// constructor, and the call would be ambiguous.
rig_trace_device::rig_trace_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, RIG_TRACE, tag, owner, clock), rig_trace_interface(static_cast<device_t &>(*this))
{
}

void rig_trace_device::device_config_complete()
{
    trace(*this, "device_config_complete");
}

void rig_trace_device::device_start()
{
    trace(*this, "device_start");
}

void rig_trace_device::device_stop()
{
    trace(*this, "device_stop");
}

void rig_trace_device::device_reset()
{
    trace(*this, "device_reset");
}

void rig_trace_device::device_reset_after_children()
{
    trace(*this, "device_reset_after_children");
}

void rig_trace_device::device_pre_save()
{
    trace(*this, "device_pre_save");
}

void rig_trace_device::device_post_load()
{
    trace(*this, "device_post_load");
}

void rig_trace_device::device_clock_changed()
{
    ++m_clock_notices;
    trace(*this, "device_clock_changed");
}

void rig_trace_device::device_debug_setup()
{
    trace(*this, "device_debug_setup");
}

rig_deferring_device::rig_deferring_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, RIG_DEFERRING, tag, owner, clock)
{
}

void rig_deferring_device::device_start()
{
    ++m_attempts;
    // With a count of 2, attempts 1 and 2 throw and attempt 3 goes on; a negative count throws
    // each time. The throw comes before save_item, so a failed attempt leaves nothing registered
    // that a retry would register again.
    if (s_defer_count < 0 || m_attempts <= s_defer_count)
        throw device_missing_dependencies();
    save_item(m_value, "m_value");
}

rig_bios_device::rig_bios_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, RIG_BIOS, tag, owner, clock)
{
}

tiny_rom_entry const *rig_bios_device::device_rom_region() const
{
    switch (s_variant)
    {
    case variant::NONE:
        return bios_none;
    case variant::DEFAULT_BEFORE:
        return bios_before;
    case variant::DEFAULT_AFTER:
        break;
    }
    // DEFAULT_AFTER leaves the switch to arrive here, so the function returns a table on every
    // path.
    return bios_after;
}

} // namespace zelk::test

// These stand at global scope to match the header's declarations, which the constructors above
// already rely on.
DEFINE_DEVICE_TYPE(RIG_LEAF, zelk::test::rig_leaf_device, "rig_leaf", "Rig Leaf")
DEFINE_DEVICE_TYPE(RIG_PARENT, zelk::test::rig_parent_device, "rig_parent", "Rig Parent")
DEFINE_DEVICE_TYPE(RIG_TRACE, zelk::test::rig_trace_device, "rig_trace", "Rig Trace")
DEFINE_DEVICE_TYPE(RIG_DEFERRING, zelk::test::rig_deferring_device, "rig_deferring", "Rig Deferring")
DEFINE_DEVICE_TYPE(RIG_BIOS, zelk::test::rig_bios_device, "rig_bios", "Rig BIOS")
