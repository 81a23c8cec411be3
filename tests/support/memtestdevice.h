// Test devices for finders, creators, address spaces, I/O ports and memory views, made from
// the real classes. Header only, like testdevice.h: include it from test programs that link
// the emulation core.
#ifndef ZELK_TESTS_SUPPORT_MEMTESTDEVICE_H
#define ZELK_TESTS_SUPPORT_MEMTESTDEVICE_H

#include "emu/devfind.h"
#include "emu/device.h"
#include "emu/dimemory.h"
#include "emu/memory/emumem.h"
#include "emu/ioport.h"
#include "emu/mconfig.h"
#include "emu/romentry.h"

#include <type_traits>

namespace zelk::test
{

// Space 0 "program" (16-bit, big-endian) and space 2 "io" (8-bit); space 1 is left out. The
// ROM rows and the port definitions are chosen per instance, before validation or start.
class memory_test_device : public device_t, public device_memory_interface
{
public:
    memory_test_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    tiny_rom_entry const *m_rom = nullptr;
    ioport_constructor m_ports = nullptr;
    address_space_config m_program_config{"program", endianness_t::big, 16, 24, 0};
    address_space_config m_io_config{"io", endianness_t::little, 8, 16, 0};

    // A port output callback's calls: (parameter, old value, new value).
    struct output_call
    {
        u32 param;
        ioport_value oldval;
        ioport_value newval;
        bool operator==(output_call const &) const = default;
    };
    std::vector<output_call> m_output_calls;
    void output_changed(ioport_field &, u32 param, ioport_value oldval, ioport_value newval)
    {
        m_output_calls.push_back({param, oldval, newval});
    }
    // A port read callback's answer.
    ioport_value m_read_value = 0;
    ioport_value read_value() { return m_read_value; }

protected:
    space_config_vector memory_space_config() const override { return {{0, &m_program_config}, {2, &m_io_config}}; }
    tiny_rom_entry const *device_rom_region() const override { return m_rom; }
    ioport_constructor device_input_ports() const override { return m_ports; }
    void device_start() override {}
};

// One finder and one creator of every family, all required or all optional, every finder
// untagged until a test points it somewhere. The creators make a 16-bit share "share" of 0x100
// bytes and a bank "bank" below the device.
template <bool Required> class finder_test_device : public device_t
{
public:
    finder_test_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    device_finder<memory_test_device, Required> m_device{*this, finder_base::DUMMY_TAG};
    memory_region_finder<Required> m_region{*this, finder_base::DUMMY_TAG};
    memory_bank_finder<Required> m_bank{*this, finder_base::DUMMY_TAG};
    ioport_finder<Required> m_ioport{*this, finder_base::DUMMY_TAG};
    address_space_finder<Required> m_space{*this, finder_base::DUMMY_TAG, 0};
    region_ptr_finder<u16, Required> m_region_ptr{*this, finder_base::DUMMY_TAG};
    shared_ptr_finder<u16, Required> m_shared_ptr{*this, finder_base::DUMMY_TAG};
    memory_share_creator<u16> m_share_creator{*this, "share", 0x100, endianness_t::little};
    memory_bank_creator m_bank_creator{*this, "bank"};

protected:
    void device_start() override {}
};

// Owns two memory views, which register their state when the device starts.
class view_test_device : public device_t
{
public:
    view_test_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    memory_view m_view1{*this, "view1"};
    memory_view m_view2{*this, "view2"};

protected:
    void device_start() override {}
};

inline emu::detail::device_type_impl_base const
    MEMORY_TEST_DEVICE(std::type_identity<memory_test_device>(), "memory_test_device", "Memory Test Device", __FILE__);
template <bool Required>
inline emu::detail::device_type_impl_base const
    FINDER_TEST_DEVICE(std::type_identity<finder_test_device<Required>>(),
                       Required ? "required_finder_test_device" : "optional_finder_test_device",
                       Required ? "Required Finder Test Device" : "Optional Finder Test Device", __FILE__);
inline emu::detail::device_type_impl_base const VIEW_TEST_DEVICE(std::type_identity<view_test_device>(),
                                                                 "view_test_device", "View Test Device", __FILE__);

inline memory_test_device::memory_test_device(machine_config const &mconfig, char const *tag, device_t *owner,
                                              u32 clock)
    : device_t(mconfig, MEMORY_TEST_DEVICE, tag, owner, clock), device_memory_interface(mconfig, *this)
{
}

template <bool Required>
finder_test_device<Required>::finder_test_device(machine_config const &mconfig, char const *tag, device_t *owner,
                                                 u32 clock)
    : device_t(mconfig, FINDER_TEST_DEVICE<Required>, tag, owner, clock)
{
}

inline view_test_device::view_test_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, VIEW_TEST_DEVICE, tag, owner, clock)
{
}

} // namespace zelk::test

#endif
