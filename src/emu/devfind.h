// Object finders: members through which a device names the objects it needs (other devices,
// memory regions, shares, banks, I/O ports, address spaces, the data of regions and shares),
// checked while the configuration is validated and looked up when the machine starts. Creators
// are finders that make their share or bank when nobody has made it yet.
#ifndef ZELK_EMU_DEVFIND_H
#define ZELK_EMU_DEVFIND_H

#include "device.h"
#include "emu/memory/emumem.h"
#include "lib/util/endianness.h"
#include "lib/osdcore/osdoutput.h"

#include <cstddef>
#include <functional>
#include <utility>

class address_space;
class ioport_port;
class validity_checker;

// The tag naming a finder's own device, or a map entry's.
constexpr char DEVICE_SELF[] = "";

// The base of every finder and creator: its registration with its device, its tag, and the
// lookups and reports the typed finders share.
class finder_base
{
public:
    // The tag of a finder that was given none. Tested by address: a tag that merely spells
    // the same text is a real tag.
    static constexpr char DUMMY_TAG[] = "finder_dummy_tag";

    virtual ~finder_base();

    finder_base(finder_base const &) = delete;
    finder_base &operator=(finder_base const &) = delete;

    // The finder constructed before this one on the same device.
    finder_base *next() const noexcept { return m_next; }
    char const *finder_tag() const noexcept { return m_tag; }
    std::pair<device_t &, char const *> finder_target() const noexcept { return {m_base.get(), m_tag}; }

    // With a checker, validates; with null, looks the object up. False only when the object is
    // required and missing.
    virtual bool findit(validity_checker *valid) = 0;
    // Forgets the target: nothing found while configuring survives into a run.
    virtual void end_configuration() = 0;

    void set_tag(device_t &base, char const *tag) noexcept
    {
        m_base = base;
        m_tag = tag;
    }
    // Relative to the device whose configuration is running.
    void set_tag(char const *tag) noexcept;
    void set_tag(finder_base const &finder) noexcept
    {
        m_base = finder.m_base;
        m_tag = finder.m_tag;
    }

protected:
    // Registers with base at once.
    finder_base(device_t &base, char const *tag) noexcept;

    // The common report of a missing object; true when the search may go on without it.
    bool report_missing(bool found, char const *objname, bool required) const;

    // A region's data when its byte width is width; length in units of that width.
    void *find_memregion(u8 width, size_t &length, bool required) const;
    // A share's data when its bit width is width (0 accepts any); bytes is left alone on failure.
    void *find_memshare(u8 width, size_t &bytes, bool required) const;
    // A created space of another device whose data width in bits is width (0 accepts any).
    address_space *find_addrspace(int spacenum, u8 width, bool required) const;

    // Before the machine exists: regions from the configuration's ROM rows, spaces from the
    // devices' space configurations.
    bool validate_memregion(bool required) const;
    bool validate_addrspace(int spacenum, u8 width, bool required) const;

    finder_base *const m_next;
    std::reference_wrapper<device_t> m_base;
    char const *m_tag;
};

// A finder with a target of one class, null until found.
template <class ObjectClass, bool Required> class object_finder_common_base : public finder_base
{
public:
    void end_configuration() override { m_target = nullptr; }

    ObjectClass *target() const noexcept { return m_target; }

protected:
    object_finder_common_base(device_t &base, char const *tag) noexcept : finder_base(base, tag) {}

    ObjectClass *m_target = nullptr;
};

template <class ObjectClass, bool Required>
class object_finder_base : public object_finder_common_base<ObjectClass, Required>
{
public:
    bool found() const noexcept { return this->m_target != nullptr; }
    explicit operator bool() const noexcept { return found(); }
    operator ObjectClass *() const noexcept { return this->m_target; }
    ObjectClass *operator->() const noexcept { return this->m_target; }
    ObjectClass &operator*() const noexcept { return *this->m_target; }

protected:
    using object_finder_common_base<ObjectClass, Required>::object_finder_common_base;
};

// Another device, of a device class or of an interface class.
template <class DeviceClass, bool Required> class device_finder : public object_finder_base<DeviceClass, Required>
{
public:
    device_finder(device_t &base, char const *tag) noexcept : object_finder_base<DeviceClass, Required>(base, tag) {}

    // The tree exists while configuring, so validation looks the device up as the start does.
    bool findit(validity_checker *valid) override
    {
        (void)valid;
        device_t *const device = this->m_tag ? this->m_base.get().subdevice(this->m_tag) : nullptr;
        this->m_target = dynamic_cast<DeviceClass *>(device);
        if (device && !this->m_target)
            osd_printf_warning("Device '%s' found but is of incorrect type (actual type is %s)\n", this->m_tag,
                               device->name());
        return this->report_missing(this->m_target != nullptr, "device", Required);
    }
};

template <class DeviceClass> using required_device = device_finder<DeviceClass, true>;
template <class DeviceClass> using optional_device = device_finder<DeviceClass, false>;

template <bool Required> class memory_region_finder : public object_finder_base<memory_region, Required>
{
public:
    memory_region_finder(device_t &base, char const *tag) noexcept
        : object_finder_base<memory_region, Required>(base, tag)
    {
    }

    bool findit(validity_checker *valid) override;
};

using required_memory_region = memory_region_finder<true>;
using optional_memory_region = memory_region_finder<false>;

template <bool Required> class memory_bank_finder : public object_finder_base<memory_bank, Required>
{
public:
    memory_bank_finder(device_t &base, char const *tag) noexcept : object_finder_base<memory_bank, Required>(base, tag)
    {
    }

    // Banks are made as the machine starts: validation has nothing to test.
    bool findit(validity_checker *valid) override;
};

using required_memory_bank = memory_bank_finder<true>;
using optional_memory_bank = memory_bank_finder<false>;

template <bool Required> class ioport_finder : public object_finder_base<ioport_port, Required>
{
public:
    ioport_finder(device_t &base, char const *tag) noexcept : object_finder_base<ioport_port, Required>(base, tag) {}

    // Validation asks the checker for the port tags it has built; a card added only for the
    // check passes, its ports being built under another tree.
    bool findit(validity_checker *valid) override;
};

using required_ioport = ioport_finder<true>;
using optional_ioport = ioport_finder<false>;

template <bool Required> class address_space_finder : public object_finder_base<address_space, Required>
{
public:
    address_space_finder(device_t &base, char const *tag, int spacenum, u8 width = 0) noexcept
        : object_finder_base<address_space, Required>(base, tag), m_spacenum(spacenum), m_data_width(width)
    {
    }

    void set_tag(device_t &base, char const *tag, int spacenum) noexcept
    {
        finder_base::set_tag(base, tag);
        m_spacenum = spacenum;
    }
    void set_tag(char const *tag, int spacenum) noexcept
    {
        finder_base::set_tag(tag);
        m_spacenum = spacenum;
    }
    void set_tag(finder_base const &finder, int spacenum) noexcept
    {
        finder_base::set_tag(finder);
        m_spacenum = spacenum;
    }
    void set_data_width(u8 width) noexcept { m_data_width = width; }

    int spacenum() const noexcept { return m_spacenum; }

    bool findit(validity_checker *valid) override;

private:
    int m_spacenum;
    u8 m_data_width; // bits; 0 accepts any
};

using required_address_space = address_space_finder<true>;
using optional_address_space = address_space_finder<false>;

// A region's data as an array of T.
template <typename PointerType, bool Required>
class region_ptr_finder : public object_finder_base<PointerType, Required>
{
public:
    region_ptr_finder(device_t &base, char const *tag) noexcept : object_finder_base<PointerType, Required>(base, tag)
    {
    }

    // No bounds check.
    PointerType &operator[](int index) const noexcept { return this->m_target[index]; }
    u32 length() const noexcept { return u32(m_length); }
    u32 bytes() const noexcept { return u32(m_length * sizeof(PointerType)); }

    bool findit(validity_checker *valid) override;

private:
    size_t m_length = 0; // elements
};

template <typename PointerType> using required_region_ptr = region_ptr_finder<PointerType, true>;
template <typename PointerType> using optional_region_ptr = region_ptr_finder<PointerType, false>;

// A share's data as an array of T.
template <typename PointerType, bool Required>
class shared_ptr_finder : public object_finder_base<PointerType, Required>
{
public:
    shared_ptr_finder(device_t &base, char const *tag) noexcept : object_finder_base<PointerType, Required>(base, tag)
    {
    }

    // No bounds check.
    PointerType &operator[](int index) const noexcept { return this->m_target[index]; }
    u32 length() const noexcept { return u32(m_bytes / sizeof(PointerType)); }
    size_t bytes() const noexcept { return m_bytes; }

    // Shares are made as the machine starts: validation has nothing to test.
    bool findit(validity_checker *valid) override;

private:
    size_t m_bytes = 0;
};

template <typename PointerType> using required_shared_ptr = shared_ptr_finder<PointerType, true>;
template <typename PointerType> using optional_shared_ptr = shared_ptr_finder<PointerType, false>;

// A share that is found when some other device or map made it, and made otherwise.
template <typename PointerType> class memory_share_creator : public finder_base
{
public:
    memory_share_creator(device_t &base, char const *tag, size_t bytes, endianness_t endianness) noexcept
        : finder_base(base, tag), m_width(u8(8 * sizeof(PointerType))), m_bytes(bytes), m_endianness(endianness)
    {
    }

    // Only once resolved.
    memory_share *share() const noexcept { return m_target; }
    PointerType *target() const noexcept { return static_cast<PointerType *>(m_target->ptr()); }
    operator PointerType *() const noexcept { return target(); }
    // No bounds check.
    PointerType &operator[](int index) const noexcept { return target()[index]; }
    size_t length() const noexcept { return m_target->bytes() / sizeof(PointerType); }
    size_t bytes() const noexcept { return m_target->bytes(); }
    endianness_t endianness() const noexcept { return m_target->endianness(); }
    u8 bitwidth() const noexcept { return m_target->bitwidth(); }
    u8 bytewidth() const noexcept { return m_target->bytewidth(); }

    bool findit(validity_checker *valid) override;
    void end_configuration() override { m_target = nullptr; }

private:
    memory_share *m_target = nullptr;
    u8 const m_width; // bits
    size_t const m_bytes;
    endianness_t const m_endianness;
};

// A bank that is found when some other device or map made it, and made otherwise.
class memory_bank_creator : public finder_base
{
public:
    memory_bank_creator(device_t &base, char const *tag) noexcept : finder_base(base, tag) {}

    // Only once resolved.
    memory_bank *target() const noexcept { return m_target; }
    operator memory_bank *() const noexcept { return m_target; }
    memory_bank *operator->() const noexcept { return m_target; }

    bool findit(validity_checker *valid) override;
    void end_configuration() override { m_target = nullptr; }

private:
    memory_bank *m_target = nullptr;
};

// The parameter sets built once, in devfind.cpp.
extern template class memory_region_finder<false>;
extern template class memory_region_finder<true>;
extern template class memory_bank_finder<false>;
extern template class memory_bank_finder<true>;
extern template class ioport_finder<false>;
extern template class ioport_finder<true>;
extern template class address_space_finder<false>;
extern template class address_space_finder<true>;

#define ZELK_DEVFIND_POINTER_SETS(T)                                                                                   \
    extern template class region_ptr_finder<T, false>;                                                                 \
    extern template class region_ptr_finder<T, true>;                                                                  \
    extern template class shared_ptr_finder<T, false>;                                                                 \
    extern template class shared_ptr_finder<T, true>;                                                                  \
    extern template class memory_share_creator<T>;
ZELK_DEVFIND_POINTER_SETS(u8)
ZELK_DEVFIND_POINTER_SETS(u16)
ZELK_DEVFIND_POINTER_SETS(u32)
ZELK_DEVFIND_POINTER_SETS(u64)
ZELK_DEVFIND_POINTER_SETS(s8)
ZELK_DEVFIND_POINTER_SETS(s16)
ZELK_DEVFIND_POINTER_SETS(s32)
ZELK_DEVFIND_POINTER_SETS(s64)
#undef ZELK_DEVFIND_POINTER_SETS

#endif
