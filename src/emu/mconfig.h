// A machine configuration: the not yet running description of a system, owning its device tree.
#ifndef ZELK_EMU_MCONFIG_H
#define ZELK_EMU_MCONFIG_H

#include "attotime.h"
#include "device.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

class XTAL;
class emu_options;
class game_driver;
class internal_layout;

namespace emu::detail
{

// Handed to configuration code that replaces a device instead of adding one.
struct machine_config_replace
{
    machine_config &config;
};

} // namespace emu::detail

class machine_config
{
public:
    // While a token lives, its device is the current device: the one whose configuration is
    // running, and relative to which tags given meanwhile are taken. The one before it comes
    // back when the token ends, so tokens nest.
    class token
    {
    public:
        token(token &&that) noexcept;
        token(token const &) = delete;
        token &operator=(token const &) = delete;
        token &operator=(token &&) = delete;
        ~token();

    private:
        friend class machine_config;

        token(machine_config &host, device_t &device) noexcept;

        machine_config *m_host; // null once moved from
        device_t *m_device;
        device_t *m_previous;
    };

    // Builds the whole tree: the system's root device and its configuration, the slot cards the
    // options choose, then the completion of every device.
    machine_config(game_driver const &gamedrv, emu_options &options);
    ~machine_config();

    machine_config(machine_config const &) = delete;
    machine_config &operator=(machine_config const &) = delete;

    game_driver const &gamedrv() const noexcept { return m_gamedrv; }
    emu_options &options() const noexcept { return m_options; }
    device_t &root_device() const noexcept { return *m_root_device; }
    device_t *current_device() const noexcept { return m_current_device; }
    // The device with this tag relative to the root, or null.
    device_t *device(std::string_view tag) const { return root_device().subdevice(tag); }
    template <class DeviceClass> DeviceClass *device(std::string_view tag) const
    {
        return dynamic_cast<DeviceClass *>(device(tag));
    }

    emu::detail::machine_config_replace replace() noexcept { return emu::detail::machine_config_replace{*this}; }

    [[nodiscard]] token begin_configuration(device_t &device) noexcept;

    // Tags are relative to the current device and may not climb or start at the root.
    device_t *device_add(char const *tag, device_type type, u32 clock);
    device_t *device_replace(char const *tag, device_type type, u32 clock);
    // The crystal is checked against the known values first.
    device_t *device_add(char const *tag, device_type type, XTAL const &clock);
    device_t *device_replace(char const *tag, device_type type, XTAL const &clock);
    // Always null; a missing device is only warned about.
    device_t *device_remove(char const *tag);

    // For configuration code that constructs a device itself; a null owner replaces the root.
    device_t &add_device(std::unique_ptr<device_t> &&device, device_t *owner);

    // Machine-wide settings, for the current device.
    void set_default_layout(internal_layout const &layout);
    void set_maximum_quantum(attotime const &quantum);
    void set_perfect_quantum(device_t &device, std::string tag);

    attotime maximum_quantum(attotime const &default_quantum) const;
    device_execute_interface *perfect_quantum_device() const;

    std::map<std::string, internal_layout const *, std::less<>> const &default_layouts() const noexcept
    {
        return m_default_layouts;
    }
    std::map<std::string, attotime, std::less<>> const &maximum_quantums() const noexcept { return m_maximum_quantums; }

private:
    std::pair<char const *, device_t *> resolve_owner(char const *tag) const;
    std::tuple<char const *, device_t *, device_t *> prepare_replace(char const *tag);
    device_t &replace_device(std::unique_ptr<device_t> &&device, device_t &owner, device_t &existing);
    void remove_references(device_t &device);

    // Plugs the cards the options (or the slots' defaults) choose into every slot of the tree.
    void add_slot_cards(emu_options &options);

    game_driver const &m_gamedrv;
    emu_options &m_options;
    std::unique_ptr<device_t> m_root_device;
    std::map<std::string, internal_layout const *, std::less<>> m_default_layouts;
    device_t *m_current_device = nullptr;
    std::map<std::string, attotime, std::less<>> m_maximum_quantums;
    std::pair<device_t *, std::string> m_perfect_quantum_device;
};

#endif
