// Devices as nodes of a tree: their type records, tags, children and lookups by tag.
//
// A tag is a path of names separated by colons. The root's full tag is ":", a child maincpu
// of the root is ":maincpu" and a child sub of that is ":maincpu:sub". A tag written relative
// to a device may climb with "^" (to the parent) or start again from the root with ":".
#ifndef ZELK_EMU_DEVICE_H
#define ZELK_EMU_DEVICE_H

#include "attotime.h"
#include "lib/util/coretypes.h"
#include "lib/util/delegate.h"
#include "emucore.h"
#include "romentry.h"
#include "save.h"
#include "lib/util/vecstream.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

class device_t;
class device_debug;
class device_execute_interface;
class device_memory_interface;
class devcb_base;
class finder_base;
class ioport_list;
class ioport_port;
class machine_config;
class memory_bank;
class memory_region;
class memory_share;
class memory_view;
class running_machine;
class validity_checker;
struct input_device_default;
struct port_default_override;

// Builds a device's input ports; errors go to the string.
using ioport_constructor = void (*)(device_t &owner, ioport_list &portlist, std::string &errorbuf);

// A clock value with the top eight bits set is derived from the owner's clock: multiplier in
// bits 12 to 23, divider in bits 0 to 11.
constexpr u32 DERIVED_CLOCK(u32 num, u32 den) noexcept
{
    return 0xff000000 | ((num & 0xfff) << 12) | (den & 0xfff);
}

// Thrown by a device_start that needs a device not yet started; the machine tries again later.
class device_missing_dependencies : public emu_exception
{
};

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
    struct driver_tag
    {
    };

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

    // The record of a system's driver class, whose constructor takes the configuration, the type
    // record and the tag: a root device has neither owner nor clock.
    template <class DriverClass>
    device_type_impl_base(driver_tag, std::type_identity<DriverClass>, char const *shortname, char const *fullname,
                          char const *source, device_feature::type unemulated = device_feature::NONE,
                          device_feature::type imperfect = device_feature::NONE) noexcept
        : m_creator(&create_driver<DriverClass>), m_type(typeid(DriverClass)), m_shortname(shortname),
          m_fullname(fullname), m_source(source), m_unemulated_features(unemulated), m_imperfect_features(imperfect),
          m_parent_rom(nullptr), m_next(nullptr)
    {
    }

    device_type_impl_base(device_type_impl_base const &) = delete;
    device_type_impl_base(device_type_impl_base &&) = delete;
    device_type_impl_base &operator=(device_type_impl_base const &) = delete;
    device_type_impl_base &operator=(device_type_impl_base &&) = delete;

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

    template <class DriverClass>
    static std::unique_ptr<device_t> create_driver(device_type_impl_base const &type, machine_config const &mconfig,
                                                   char const *tag, device_t *, u32)
    {
        static_assert(std::is_base_of_v<device_t, DriverClass>, "a driver type must name a device class");
        return std::make_unique<DriverClass>(mconfig, type, tag);
    }

    device_type_impl_base const *next() const noexcept { return m_next; }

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
    // The registry's chain, the one field written after construction (by registration, before main).
    mutable device_type_impl_base const *m_next; // null for the last record and unregistered ones
};

// The record of a device class that enters the registry as it is constructed.
template <class DeviceClass> class device_type_impl : public device_type_impl_base
{
public:
    device_type_impl(char const *shortname, char const *fullname, char const *source,
                     device_feature::type unemulated = device_feature::NONE,
                     device_feature::type imperfect = device_feature::NONE,
                     device_type_impl_base const *parent_rom = nullptr) noexcept;
};

// The registry of device types: a chain through the records, in registration order.
class device_registrar
{
public:
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = device_type_impl_base;
        using difference_type = std::ptrdiff_t;
        using pointer = device_type_impl_base const *;
        using reference = device_type_impl_base const &;

        constexpr const_iterator() noexcept = default;
        constexpr explicit const_iterator(pointer type) noexcept : m_type(type) {}

        reference operator*() const noexcept { return *m_type; }
        pointer operator->() const noexcept { return m_type; }
        const_iterator &operator++() noexcept
        {
            m_type = m_type->next();
            return *this;
        }
        const_iterator operator++(int) noexcept
        {
            const_iterator const result(*this);
            ++*this;
            return result;
        }
        bool operator==(const_iterator const &that) const noexcept = default;

    private:
        pointer m_type = nullptr;
    };

    // The first record registered; a null iterator when nothing is.
    const_iterator begin() const noexcept { return cbegin(); }
    const_iterator end() const noexcept { return cend(); }
    const_iterator cbegin() const noexcept;
    const_iterator cend() const noexcept { return const_iterator(nullptr); }

    // Appends at the tail. Static initialisation only: after main the registry is read-only.
    static void register_device(device_type_impl_base const &type) noexcept;

private:
    struct registration_data
    {
        device_type_impl_base const *first = nullptr;
        device_type_impl_base const *last = nullptr;
    };

    // A function-local static, so that records of any file may register before main.
    static registration_data &device_registration_data() noexcept;
};

template <class DeviceClass>
device_type_impl<DeviceClass>::device_type_impl(char const *shortname, char const *fullname, char const *source,
                                                device_feature::type unemulated, device_feature::type imperfect,
                                                device_type_impl_base const *parent_rom) noexcept
    : device_type_impl_base(std::type_identity<DeviceClass>(), shortname, fullname, source, unemulated, imperfect,
                            parent_rom)
{
    device_registrar::register_device(*this);
}

// A source file's name from the project root. The compiler names this header from the same root
// as the file that defines a type: absolutely, or relatively from the build folder when a
// compiler cache rewrote the paths; either prefix is cut.
constexpr char const *project_relative(char const *file) noexcept
{
    constexpr std::string_view self = __FILE__;
    constexpr std::string_view tail = "src/emu/device.h";
    static_assert(self.ends_with(tail));
    constexpr std::string_view root = self.substr(0, self.size() - tail.size());
    return std::string_view(file).starts_with(root) ? file + root.size() : file;
}

} // namespace emu::detail

// Every registered device type, in registration order.
extern emu::detail::device_registrar const registered_device_types;

using device_type = emu::detail::device_type_impl_base const &;

// In a header: names a device class's type record. In the class's source file, outside any
// namespace: defines and registers it.
#define DECLARE_DEVICE_TYPE(Type, Class) extern emu::detail::device_type_impl_base const &Type;

// Optional arguments after the full name: the unemulated and imperfect feature sets and the
// parent-ROM type, as device_type_impl takes them.
#define DEFINE_DEVICE_TYPE(Type, Class, ShortName, FullName, ...)                                                      \
    emu::detail::device_type_impl<Class> const Type##_device_type_record(                                              \
        ShortName, FullName, emu::detail::project_relative(__FILE__) __VA_OPT__(, ) __VA_ARGS__);                      \
    emu::detail::device_type_impl_base const &Type = Type##_device_type_record;

class device_interface;

// The base of every emulated component, and a node of the device tree that a machine
// configuration owns. Any device can be the late-bound object of a delegate.
class device_t : public delegate_late_bind
{
    friend class device_interface;
    friend class device_execute_interface;
    friend class device_memory_interface;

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
        device_t *last() const noexcept { return m_list.tail; }
        int count() const noexcept { return m_list.count; }

        // The child with this base tag: of two that share one, the first added.
        device_t *find(std::string_view basetag) const noexcept;

        // Takes ownership and puts the device last.
        device_t &append(std::unique_ptr<device_t> &&device);

        // Puts device where existing was and deletes existing; appends when existing is not a child.
        device_t &replace_and_remove(std::unique_ptr<device_t> &&device, device_t &existing);

        // Unlinks and deletes the child with its subtree.
        void remove(device_t &device);

    private:
        // Owns the first child; each child owns its successor through its m_next.
        struct chain
        {
            std::unique_ptr<device_t> head;
            device_t *tail = nullptr;
            int count = 0;
        };

        void index_remove(device_t &device) noexcept;
        void index_add(device_t &device);
        void reindex(std::string const &basetag);

        chain m_list;
        std::unordered_map<std::string_view, device_t *> m_tag_index; // keys view the children's base tags
    };

    // The interfaces of a device: a list in construction order, and cached slots for the two
    // that are reached on hot paths.
    class interface_list
    {
        friend class device_t;
        friend class device_interface;
        friend class device_execute_interface;
        friend class device_memory_interface;

    public:
        device_interface *first() const noexcept { return m_head; }
        device_execute_interface *execute() const noexcept { return m_execute; }
        device_memory_interface *memory() const noexcept { return m_memory; }

    private:
        device_interface *m_head = nullptr;
        device_interface *m_tail = nullptr;
        device_execute_interface *m_execute = nullptr;
        device_memory_interface *m_memory = nullptr;
    };

    // tag is the base tag; the full tag follows from the owner's.
    device_t(machine_config const &mconfig, device_type type, char const *tag, device_t *owner, u32 clock);
    ~device_t() override;

    device_t(device_t const &) = delete;
    device_t &operator=(device_t const &) = delete;

    device_type type() const noexcept { return m_type; }
    char const *name() const noexcept { return m_type.fullname(); }
    char const *shortname() const noexcept { return m_type.shortname(); }
    char const *source() const noexcept { return m_type.source(); }
    char const *tag() const noexcept { return m_tag.c_str(); }
    char const *basetag() const noexcept { return m_basetag.c_str(); }
    device_t *owner() const noexcept { return m_owner; }
    device_t *next() const noexcept { return m_next.get(); }
    machine_config const &mconfig() const noexcept { return m_machine_config; }
    subdevice_list &subdevices() noexcept { return m_subdevices; }
    subdevice_list const &subdevices() const noexcept { return m_subdevices; }
    interface_list const &interfaces() const noexcept { return m_interfaces; }
    bool configured() const noexcept { return m_config_complete; }
    bool started() const noexcept { return m_started; }

    // The machine; only between set_machine and stop.
    running_machine &machine() const noexcept { return *m_machine; }
    bool has_running_machine() const noexcept { return m_machine != nullptr; }
    void set_machine(running_machine &machine);

    // The first interface of the class, by a dynamic cast; null when the device has none.
    template <class DeviceClass> bool interface(DeviceClass *&intf) noexcept
    {
        intf = dynamic_cast<DeviceClass *>(this);
        return intf != nullptr;
    }
    template <class DeviceClass> bool interface(DeviceClass *&intf) const noexcept
    {
        intf = dynamic_cast<DeviceClass *>(this);
        return intf != nullptr;
    }

    device_debug *debug() const noexcept { return m_debug.get(); }

    input_device_default const *input_ports_defaults() const noexcept { return m_input_defaults; }
    void set_input_default(input_device_default const *config) noexcept { m_input_defaults = config; }
    // Replacement defaults for the device's DIP switch and configuration fields, ended by a null tag.
    port_default_override const *port_default_overrides() const noexcept { return m_port_default_overrides; }
    void set_port_default_overrides(port_default_override const *table) noexcept { m_port_default_overrides = table; }
    u8 system_bios() const noexcept { return m_system_bios; }
    u8 default_bios() const noexcept { return m_default_bios; }
    std::string const &default_bios_tag() const noexcept { return m_default_bios_tag; }
    void set_system_bios(u8 bios) noexcept { m_system_bios = bios; }
    void set_default_bios_tag(std::string_view tag) { m_default_bios_tag = tag; }

    // The device's ROM rows in expanded form, built on first use.
    std::vector<rom_entry> const &rom_region_vector() const;
    tiny_rom_entry const *rom_region() const { return device_rom_region(); }
    ioport_constructor input_ports() const { return device_input_ports(); }

    // The absolute tag of an object named relative to this device.
    std::string subtag(std::string_view tag) const;

    // The device named relative to this one, or null; an empty tag is this device.
    device_t *subdevice(std::string_view tag) const;

    // The same, walking the absolute tag from the root one name at a time.
    device_t *subdevice_slow(std::string_view tag) const;

    // The device of the class named relative to this one, or null (also for another class).
    template <class DeviceClass> DeviceClass *subdevice(std::string_view tag) const
    {
        return dynamic_cast<DeviceClass *>(subdevice(tag));
    }

    // The same, relative to the owner: an empty tag is this device, "^" the owner itself. The
    // root has no siblings: only absolute tags name anything from it.
    device_t *siblingdevice(std::string_view tag) const;

    // Named objects of the running machine, by tag relative to this device; null when absent.
    ioport_port *ioport(std::string_view tag) const;
    memory_region *memregion(std::string_view tag) const;
    memory_share *memshare(std::string_view tag) const;
    memory_bank *membank(std::string_view tag) const;
    // The value of a machine parameter; empty when unknown.
    std::string parameter(std::string_view tag) const;

    // Finders link themselves in as they are constructed; the result is the previous head.
    finder_base *register_auto_finder(finder_base &autodev) noexcept;
    finder_base *auto_finders() const noexcept { return m_auto_finder_list; }
    void register_callback(devcb_base &callback) { m_callbacks.push_back(&callback); }
    std::vector<devcb_base *> const &callbacks() const noexcept { return m_callbacks; }
    void view_register(memory_view &view) { m_views.push_back(&view); }
    void view_unregister(memory_view &view) noexcept { std::erase(m_views, &view); }
    std::vector<memory_view *> const &views() const noexcept { return m_views; }

    // Lifecycle, driven by the configuration and the machine.
    void add_machine_configuration(machine_config &config);
    void config_complete();
    void validity_check(validity_checker &valid) const;
    bool findit(validity_checker *valid) const;
    void resolve_pre_map();
    void resolve_post_map();
    void start();
    void stop();
    void reset();
    void pre_save();
    void post_load();
    void debug_setup();

    // Clocks.
    u32 configured_clock() const noexcept { return m_configured_clock; }
    u32 unscaled_clock() const noexcept { return m_unscaled_clock; }
    u32 clock() const noexcept { return m_clock; }
    double clock_scale() const noexcept { return m_clock_scale; }
    attoseconds_t attoseconds_per_clock() const noexcept { return m_attoseconds_per_clock; }

    // A clock in Hz or a derived-clock code.
    void set_clock(u32 clock);
    void set_unscaled_clock(u32 clock, bool sync_on_new_clock_domain = false);
    void set_clock_scale(double clockscale);
    void calculate_derived_clock();
    void notify_clock_changed(bool sync_on_new_clock_domain = false);
    // The clock a derived-clock code gives from this device's owner.
    u32 derived_clock_value(u32 code) const;

    // Inline: executing devices ask for it on every local_time() while they run.
    attotime clocks_to_attotime(u64 clocks) const noexcept
    {
        if (m_clock == 0)
            return attotime::never;
        if (clocks < m_clock)
            return attotime(0, attoseconds_t(clocks) * m_attoseconds_per_clock);
        u64 const seconds = clocks / m_clock;
        if (seconds >= u64(ATTOTIME_MAX_SECONDS))
            return attotime::never;
        u64 const remainder = clocks % m_clock;
        return attotime(seconds_t(seconds), attoseconds_t(remainder) * m_attoseconds_per_clock);
    }
    u64 attotime_to_clocks(attotime const &duration) const noexcept;

    // Save-state registration, under this device's name and tag. Only once the machine is set.
    template <typename ItemType> void save_item(ItemType &value, char const *valname, int index = 0)
    {
        m_save->save_item(this, name(), tag(), index, value, valname);
    }
    template <typename StructType, std::size_t N, typename ElementType>
    void save_item(StructType (&value)[N], ElementType StructType::*element, char const *valname, int index = 0)
    {
        m_save->save_item(this, name(), tag(), index, value, element, valname);
    }
    template <typename ItemType> void save_pointer(ItemType *value, char const *valname, u32 count, int index = 0)
    {
        m_save->save_pointer(this, name(), tag(), index, value, valname, count);
    }

    // One line to the machine's log, "[tag] " first; nothing is formatted without listeners.
    template <typename Format, typename... Params> void logerror(Format &&fmt, Params &&...args) const
    {
        if (logging_enabled())
            logerror_impl(util::detail::bind_format_arguments<std::ostream>(fmt, args...));
    }

    // Room of the buffer that log lines are formatted in.
    std::size_t log_buffer_capacity() const noexcept { return m_log_buffer.vec().capacity(); }

    // The ROM search path: this device's short name, its parent-ROM type's, then the nearest
    // driver owner's.
    virtual std::vector<std::string> searchpath() const;

protected:
    // The hooks a device class overrides. device_start is the only one it must provide.
    virtual tiny_rom_entry const *device_rom_region() const;
    virtual void device_add_mconfig(machine_config &config);
    virtual ioport_constructor device_input_ports() const;
    virtual void device_config_complete();
    virtual void device_validity_check(validity_checker &valid) const;
    virtual void device_resolve_objects();
    virtual void device_start() = 0;
    virtual void device_stop();
    virtual void device_reset();
    virtual void device_reset_after_children();
    virtual void device_pre_save();
    virtual void device_post_load();
    virtual void device_clock_changed();
    virtual void device_debug_setup();

private:
    bool logging_enabled() const noexcept;
    void logerror_impl(util::detail::format_argument_pack<std::ostream> const &args) const;
    void end_finder_configuration();
    void register_view_state();
    bool needs_saved_state() const;
    static bool clock_product_valid(u32 unscaled, double scale) noexcept;
    void update_clock_fields();
    void recompute_derived_children();
    bool derived_children_fit(u32 clock) const noexcept;
    void choose_default_bios();

    device_type m_type;
    device_t *const m_owner;          // null for the root
    std::unique_ptr<device_t> m_next; // next sibling, owned for the parent's child list
    subdevice_list m_subdevices;
    interface_list m_interfaces;

    u32 m_configured_clock;
    u32 m_unscaled_clock;
    u32 m_clock;
    double m_clock_scale;
    attoseconds_t m_attoseconds_per_clock;
    // The last unscaled clock and scale known to be sound, for a state that restores bad ones.
    u32 m_valid_unscaled_clock;
    double m_valid_clock_scale;

    std::unique_ptr<device_debug> m_debug;
    machine_config const &m_machine_config;
    input_device_default const *m_input_defaults = nullptr;
    port_default_override const *m_port_default_overrides = nullptr;
    u8 m_system_bios = 0;
    u8 m_default_bios = 0;
    std::string m_default_bios_tag;
    running_machine *m_machine = nullptr;
    save_manager *m_save = nullptr;
    std::string m_tag;     // full tag
    std::string m_basetag; // last element; "root" for the root
    bool m_config_complete = false;
    bool m_started = false;
    finder_base *m_auto_finder_list = nullptr; // newest first
    mutable std::vector<rom_entry> m_rom_entries;
    std::vector<devcb_base *> m_callbacks;
    std::vector<memory_view *> m_views;
    mutable util::ovectorstream m_log_buffer;
};

// The base of a device's optional interfaces. Constructing one links it at the end of its
// device's list.
class device_interface
{
public:
    device_interface(device_t &device, char const *type);
    virtual ~device_interface();

    device_interface(device_interface const &) = delete;
    device_interface &operator=(device_interface const &) = delete;

    char const *interface_type() const noexcept { return m_type_name; }
    device_interface *interface_next() const noexcept { return m_next; }
    device_t &device() noexcept { return m_device; }
    device_t const &device() const noexcept { return m_device; }

    virtual void interface_config_complete();
    virtual void interface_validity_check(validity_checker &valid) const;
    virtual void interface_pre_start();
    virtual void interface_post_start();
    virtual void interface_pre_reset();
    virtual void interface_post_reset();
    virtual void interface_pre_stop();
    virtual void interface_post_stop();
    virtual void interface_pre_save();
    virtual void interface_post_load();
    // sync_on_new_clock_domain: the execution interface realigns its local time to the new clock.
    virtual void interface_clock_changed(bool sync_on_new_clock_domain);
    virtual void interface_debug_setup();

private:
    device_interface *m_next = nullptr;
    device_t &m_device;
    char const *m_type_name;
};

// A pre-order walk of a device and its subtree, never its siblings.
class device_enumerator
{
public:
    class iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = device_t;
        using difference_type = std::ptrdiff_t;
        using pointer = device_t *;
        using reference = device_t &;

        iterator(device_t *start, int maxdepth) noexcept : m_curdevice(start), m_maxdepth(maxdepth) {}

        bool operator==(iterator const &that) const noexcept { return m_curdevice == that.m_curdevice; }
        device_t &operator*() const noexcept { return *m_curdevice; }
        device_t *operator->() const noexcept { return m_curdevice; }
        iterator &operator++() noexcept
        {
            advance();
            return *this;
        }
        iterator operator++(int) noexcept
        {
            iterator const result(*this);
            advance();
            return result;
        }
        device_t *current() const noexcept { return m_curdevice; }
        int depth() const noexcept { return m_curdepth; }

    protected:
        void advance() noexcept;

        device_t *m_curdevice;
        int m_curdepth = 0;
        int const m_maxdepth;
    };

    explicit device_enumerator(device_t &root, int maxdepth = 255) noexcept : m_root(root), m_maxdepth(maxdepth) {}

    iterator begin() const noexcept { return iterator(&m_root, m_maxdepth); }
    iterator end() const noexcept { return iterator(nullptr, m_maxdepth); }

    int count() const noexcept;
    int indexof(device_t &device) const noexcept;
    device_t *byindex(int index) const noexcept;
    device_t *first() const noexcept { return &m_root; }

private:
    device_t &m_root;
    int const m_maxdepth;
};

// The walk restricted to devices whose exact class is DeviceType, seen as DeviceClass.
template <class DeviceType, class DeviceClass = DeviceType> class device_type_enumerator
{
public:
    class iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = DeviceClass;
        using difference_type = std::ptrdiff_t;
        using pointer = DeviceClass *;
        using reference = DeviceClass &;

        iterator(device_enumerator::iterator const &it, device_enumerator::iterator const &end) noexcept
            : m_it(it), m_end(end)
        {
            skip();
        }
        bool operator==(iterator const &that) const noexcept { return m_it == that.m_it; }
        DeviceClass &operator*() const noexcept { return static_cast<DeviceClass &>(*m_it); }
        DeviceClass *operator->() const noexcept { return static_cast<DeviceClass *>(m_it.current()); }
        iterator &operator++() noexcept
        {
            ++m_it;
            skip();
            return *this;
        }
        iterator operator++(int) noexcept
        {
            iterator const result(*this);
            ++*this;
            return result;
        }

    private:
        void skip() noexcept
        {
            while (m_it != m_end && m_it->type().type() != typeid(DeviceType))
                ++m_it;
        }

        device_enumerator::iterator m_it;
        device_enumerator::iterator m_end;
    };

    explicit device_type_enumerator(device_t &root, int maxdepth = 255) noexcept : m_devices(root, maxdepth) {}

    iterator begin() const noexcept { return iterator(m_devices.begin(), m_devices.end()); }
    iterator end() const noexcept { return iterator(m_devices.end(), m_devices.end()); }

    DeviceClass *first() const noexcept
    {
        auto const it = begin();
        return (it != end()) ? &*it : nullptr;
    }
    int count() const noexcept { return int(std::distance(begin(), end())); }

private:
    device_enumerator m_devices;
};

// The walk restricted to devices that have an interface of the class, yielding the interface.
template <class InterfaceClass> class device_interface_enumerator
{
public:
    class iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = InterfaceClass;
        using difference_type = std::ptrdiff_t;
        using pointer = InterfaceClass *;
        using reference = InterfaceClass &;

        iterator(device_enumerator::iterator const &it, device_enumerator::iterator const &end) noexcept
            : m_it(it), m_end(end)
        {
            find_interface();
        }
        bool operator==(iterator const &that) const noexcept { return m_it == that.m_it; }
        InterfaceClass &operator*() const noexcept { return *m_interface; }
        InterfaceClass *operator->() const noexcept { return m_interface; }
        iterator &operator++() noexcept
        {
            ++m_it;
            find_interface();
            return *this;
        }
        iterator operator++(int) noexcept
        {
            iterator const result(*this);
            ++*this;
            return result;
        }

        // Moves to the first device from here on that has the interface.
        void find_interface() noexcept
        {
            m_interface = nullptr;
            while (m_it != m_end && !m_it->interface(m_interface))
                ++m_it;
        }

    private:
        device_enumerator::iterator m_it;
        device_enumerator::iterator m_end;
        InterfaceClass *m_interface = nullptr;
    };

    explicit device_interface_enumerator(device_t &root, int maxdepth = 255) noexcept : m_devices(root, maxdepth) {}

    iterator begin() const noexcept { return iterator(m_devices.begin(), m_devices.end()); }
    iterator end() const noexcept { return iterator(m_devices.end(), m_devices.end()); }

    InterfaceClass *first() const noexcept
    {
        auto const it = begin();
        return (it != end()) ? &*it : nullptr;
    }
    int count() const noexcept { return int(std::distance(begin(), end())); }

private:
    device_enumerator m_devices;
};

#endif
