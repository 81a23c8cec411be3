// A device with address spaces for the memory tests: its spaces come from a table of rows and
// its internal map from a function each test chooses; its member handlers record every call.
#ifndef ZELK_TESTS_SUPPORT_MEMORYDEVICE_H
#define ZELK_TESTS_SUPPORT_MEMORYDEVICE_H

#include "emu/memory/addrmap.h"
#include "emu/device.h"
#include "emu/dimemory.h"
#include "emu/memory/emumem.h"
#include "emu/romentry.h"

#include <functional>
#include <string>
#include <vector>

namespace zelk::test
{

// One address space as a test describes it; set_spaces builds a configuration from each row.
struct memory_space_row
{
    // Reported with the configuration and passed to m_internal, so one function can tell several
    // spaces apart. It is independent of the row's place in the table.
    int spacenum;
    // Passed on as a bare pointer; a string literal lives long enough whether or not the
    // configuration copies it.
    char const *name;
    endianness_t endian;
    // In bits, like the address width: the constructor's default row uses 16 for both.
    u8 data_width;
    // A width of 16 covers addresses 0 to 0xffff.
    u8 addr_width;
    // Signed, so a row can give a shift in either direction; the default row has none.
    s8 shift;
};

// A test sets the spaces, ROM table and hooks while the machine is being configured, and the
// device then answers the framework's queries from those members. Once the machine runs, handlers
// bound to this device append to m_calls in the order they are called. Nothing in the class
// empties that list, so a test that checks one access at a time clears it in between.
class test_memory_device : public device_t, public device_memory_interface
{
public:
    // Leaves the device with a single little-endian space numbered 0, which a later set_spaces
    // replaces.
    test_memory_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    // Set before the configuration completes.
    void set_spaces(std::vector<memory_space_row> rows);
    // The device's own map of a space, built after the owner's.
    std::function<void(address_map &, int spacenum)> m_internal;
    // Not owned: the table must outlive each use of the device's ROM list, so a static array
    // suits. It stays null for a device without ROMs.
    tiny_rom_entry const *m_rom = nullptr;
    // What the device does in its start (configure its banks, for example).
    std::function<void(test_memory_device &)> m_on_start;

    // Every handler call, as "read8 12" or "write16 12=34".
    std::vector<std::string> m_calls;
// Makes twelve handlers for one width, six reads and six writes, one for each parameter list a
// delegate may take. The suffix spells the list: s for the address space, o for the offset, m for
// the mask, and plain for neither. The space and the mask are accepted but not recorded; the
// suffix in the log shows which form was called. Forms without an offset log 0, and their reads
// therefore return 0.
#define ZELK_TEST_HANDLERS(T, bits)                                                                                    \
    T read##bits##som(address_space &, offs_t offset, T)                                                               \
    {                                                                                                                  \
        return record_read(#bits "som", offset);                                                                       \
    }                                                                                                                  \
    T read##bits##so(address_space &, offs_t offset)                                                                   \
    {                                                                                                                  \
        return record_read(#bits "so", offset);                                                                        \
    }                                                                                                                  \
    T read##bits##om(offs_t offset, T)                                                                                 \
    {                                                                                                                  \
        return record_read(#bits "om", offset);                                                                        \
    }                                                                                                                  \
    T read##bits##o(offs_t offset)                                                                                     \
    {                                                                                                                  \
        return record_read(#bits "o", offset);                                                                         \
    }                                                                                                                  \
    T read##bits##s(address_space &)                                                                                   \
    {                                                                                                                  \
        return record_read(#bits "s", 0);                                                                              \
    }                                                                                                                  \
    T read##bits##plain()                                                                                              \
    {                                                                                                                  \
        return record_read(#bits "plain", 0);                                                                          \
    }                                                                                                                  \
    void write##bits##som(address_space &, offs_t offset, T data, T)                                                   \
    {                                                                                                                  \
        record_write(#bits "som", offset, data);                                                                       \
    }                                                                                                                  \
    void write##bits##so(address_space &, offs_t offset, T data)                                                       \
    {                                                                                                                  \
        record_write(#bits "so", offset, data);                                                                        \
    }                                                                                                                  \
    void write##bits##om(offs_t offset, T data, T)                                                                     \
    {                                                                                                                  \
        record_write(#bits "om", offset, data);                                                                        \
    }                                                                                                                  \
    void write##bits##o(offs_t offset, T data)                                                                         \
    {                                                                                                                  \
        record_write(#bits "o", offset, data);                                                                         \
    }                                                                                                                  \
    void write##bits##s(address_space &, T data)                                                                       \
    {                                                                                                                  \
        record_write(#bits "s", 0, data);                                                                              \
    }                                                                                                                  \
    void write##bits##plain(T data)                                                                                    \
    {                                                                                                                  \
        record_write(#bits "plain", 0, data);                                                                          \
    }
    // For example, write16om(0x12, 0x34, mask) logs "write16om 12=34", and read32o(0x1ff) logs
    // "read32o 1ff" and returns 0xff. The widths must match their types, because the number is
    // used only to form names and log text.
    ZELK_TEST_HANDLERS(u8, 8)
    ZELK_TEST_HANDLERS(u16, 16)
    ZELK_TEST_HANDLERS(u32, 32)
    ZELK_TEST_HANDLERS(u64, 64)
#undef ZELK_TEST_HANDLERS

protected:
    // Builds a new list on each call, but the configurations it points to still belong to this
    // device.
    space_config_vector memory_space_config() const override;
    // Reads the member at the time of the call, so m_rom has to be set before the framework first
    // asks for the ROM list.
    tiny_rom_entry const *device_rom_region() const override
    {
        return m_rom;
    }
    void device_start() override
    {
        // Calling an empty std::function throws std::bad_function_call, so a test without a start
        // hook needs this check.
        if (m_on_start)
            m_on_start(*this);
    }

private:
    // Logs the call and returns the low byte of the offset; the wider handlers extend it with
    // zeros, so read64o(0x1234) gives 0x34.
    u8 record_read(char const *what, offs_t offset);
    // Takes the data as u64 so that one function serves all four widths; narrower values arrive
    // zero-extended.
    void record_write(char const *what, offs_t offset, u64 data);

    // Matched by index with m_configs: entry i numbers configuration i. set_spaces clears and
    // fills both together to keep them in step.
    std::vector<int> m_numbers;
    // Held by pointer so that a configuration keeps its address while the list grows, since
    // memory_space_config gives out raw pointers to them.
    std::vector<std::unique_ptr<address_space_config>> m_configs;
};

// This declaration also gives the const definition in the source file external linkage, which
// tests need to add the device by type.
extern emu::detail::device_type_impl_base const TEST_MEMORY_DEVICE;

} // namespace zelk::test

#endif
