// Devices as nodes of a tree: their type records, tags, children and lookups by tag.
//
// A tag is a path of names separated by colons. The root's full tag is ":", a child maincpu
// of the root is ":maincpu" and a child sub of that is ":maincpu:sub". A tag written relative
// to a device may climb with "^" (to the parent) or start again from the root with ":".
#ifndef ZELK_EMU_DEVICE_H
#define ZELK_EMU_DEVICE_H

#include "coretypes.h"
#include "delegate.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

class device_t;
class machine_config;

// Emulation features that a device type, or a whole system, lacks or gets wrong.
struct device_feature
{
    enum type : u32
    {
        PROTECTION = 1u << 0,
        TIMING = 1u << 1,
        GRAPHICS = 1u << 2,
        PALETTE = 1u << 3,
        SOUND = 1u << 4,
        CAPTURE = 1u << 5,
        CAMERA = 1u << 6,
        MICROPHONE = 1u << 7,
        CONTROLS = 1u << 8,
        KEYBOARD = 1u << 9,
        MOUSE = 1u << 10,
        MEDIA = 1u << 11,
        DISK = 1u << 12,
        PRINTER = 1u << 13,
        TAPE = 1u << 14,
        PUNCH = 1u << 15,
        DRUM = 1u << 16,
        ROM = 1u << 17,
        COMMS = 1u << 18,
        LAN = 1u << 19,
        WAN = 1u << 20,

        NONE = 0,
        ALL = (1u << 21) - 1
    };
};

constexpr device_feature::type operator|(device_feature::type a, device_feature::type b) noexcept
{
    return device_feature::type(u32(a) | u32(b));
}

constexpr device_feature::type operator&(device_feature::type a, device_feature::type b) noexcept
{
    return device_feature::type(u32(a) & u32(b));
}

namespace emu::detail
{

class device_registrar;

// The one constant record describing a class of device. Records are never copied; a type is
// its record, so two types are equal only when they are the same object.
class device_type_impl_base
{
public:
    using create_func = std::unique_ptr<device_t> (*)(device_type_impl_base const &type, machine_config const &mconfig,
                                                      char const *tag, device_t *owner, u32 clock);

    // The absence of a type.
    constexpr device_type_impl_base(std::nullptr_t) noexcept
        : m_creator(nullptr), m_type(typeid(std::nullptr_t)), m_shortname(nullptr), m_fullname(nullptr),
          m_source(nullptr), m_unemulated_features(device_feature::NONE), m_imperfect_features(device_feature::NONE),
          m_parent_rom(nullptr), m_next(nullptr)
    {
    }

    // The record of an ordinary device class, which has a constructor taking the configuration,
    // the base tag, the owner and the clock.
    template <class DeviceClass>
    device_type_impl_base(std::type_identity<DeviceClass>, char const *shortname, char const *fullname,
                          char const *source, device_feature::type unemulated = device_feature::NONE,
                          device_feature::type imperfect = device_feature::NONE,
                          device_type_impl_base const *parent_rom = nullptr) noexcept
        : m_creator(&create_device<DeviceClass>), m_type(typeid(DeviceClass)), m_shortname(shortname),
          m_fullname(fullname), m_source(source), m_unemulated_features(unemulated), m_imperfect_features(imperfect),
          m_parent_rom(parent_rom), m_next(nullptr)
    {
    }

    device_type_impl_base(device_type_impl_base const &) = delete;
    device_type_impl_base &operator=(device_type_impl_base const &) = delete;

    std::type_info const &type() const noexcept { return m_type; }
    char const *shortname() const noexcept { return m_shortname; }
    char const *fullname() const noexcept { return m_fullname; }
    char const *source() const noexcept { return m_source; }
    device_feature::type unemulated_features() const noexcept { return m_unemulated_features; }
    device_feature::type imperfect_features() const noexcept { return m_imperfect_features; }
    device_type_impl_base const *parent_rom_device_type() const noexcept { return m_parent_rom; }

    // A new instance; null from the record of no type.
    std::unique_ptr<device_t> create(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock) const;

    explicit operator bool() const noexcept { return m_creator != nullptr; }
    bool operator==(device_type_impl_base const &that) const noexcept { return this == &that; }

    template <class DeviceClass>
    static std::unique_ptr<device_t> create_device(device_type_impl_base const &, machine_config const &mconfig,
                                                   char const *tag, device_t *owner, u32 clock)
    {
        static_assert(std::is_base_of_v<device_t, DeviceClass>, "a device type must name a device class");
        return std::make_unique<DeviceClass>(mconfig, tag, owner, clock);
    }

private:
    friend class device_registrar;

    create_func const m_creator;
    std::type_info const &m_type;
    char const *const m_shortname; // "screen"
    char const *const m_fullname;  // "Video Screen": the device's name
    char const *const m_source;    // the defining source file
    device_feature::type const m_unemulated_features;
    device_feature::type const m_imperfect_features;
    device_type_impl_base const *const m_parent_rom; // another type whose ROM set also holds ours
    device_type_impl_base const *m_next;             // the registry's chain; null when unregistered
};

} // namespace emu::detail

using device_type = emu::detail::device_type_impl_base const &;

// The base of every emulated component, and a node of the device tree that a machine
// configuration owns. Any device can be the late-bound object of a delegate.
class device_t : public delegate_late_bind
{
public:
    // The children of one device, in the order they were added, with an index by base tag.
    class subdevice_list
    {
    public:
        subdevice_list() noexcept = default;
        ~subdevice_list();

        subdevice_list(subdevice_list const &) = delete;
        subdevice_list &operator=(subdevice_list const &) = delete;

        device_t *first() const noexcept { return m_list.head.get(); }
        int count() const noexcept { return m_list.count; }

        // The child with this base tag: of two that share one, the first added.
        device_t *find(std::string_view basetag) const noexcept;

        // Takes ownership and puts the device last.
        device_t &append(std::unique_ptr<device_t> &&device);

    private:
        // Owns the first child; each child owns its successor through its m_next.
        struct chain
        {
            std::unique_ptr<device_t> head;
            device_t *tail = nullptr;
            int count = 0;
        };

        chain m_list;
        std::unordered_map<std::string_view, device_t *> m_tag_index; // keys view the children's base tags
    };

    // tag is the base tag; the full tag follows from the owner's.
    device_t(machine_config const &mconfig, device_type type, char const *tag, device_t *owner, u32 clock);
    ~device_t() override;

    device_t(device_t const &) = delete;
    device_t &operator=(device_t const &) = delete;

    device_type type() const noexcept { return m_type; }
    char const *tag() const noexcept { return m_tag.c_str(); }
    char const *basetag() const noexcept { return m_basetag.c_str(); }
    device_t *owner() const noexcept { return m_owner; }
    device_t *next() const noexcept { return m_next.get(); }
    machine_config const &mconfig() const noexcept { return m_machine_config; }
    subdevice_list &subdevices() noexcept { return m_subdevices; }
    subdevice_list const &subdevices() const noexcept { return m_subdevices; }

    // The absolute tag of an object named relative to this device.
    std::string subtag(std::string_view tag) const;

    // The device named relative to this one, or null; an empty tag is this device.
    device_t *subdevice(std::string_view tag) const;

    // The same, walking the absolute tag from the root one name at a time.
    device_t *subdevice_slow(std::string_view tag) const;

private:
    device_type m_type;
    device_t *const m_owner;          // null for the root
    std::unique_ptr<device_t> m_next; // next sibling, owned for the parent's child list
    subdevice_list m_subdevices;
    machine_config const &m_machine_config;
    std::string m_tag;     // full tag
    std::string m_basetag; // last element; "root" for the root
};

#endif
