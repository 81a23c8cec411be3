/*
 * Turns a table of rows into address space configurations and logs handler calls as text. Numbers
 * and configurations are kept in two lists matched by index, which the device hands to the memory
 * system on request. Reads return a value derived from the offset, so a test can check both the
 * log and the data.
 */
#include "memorydevice.h"

#include "lib/util/strformat.h"

namespace zelk::test
{

emu::detail::device_type_impl_base const TEST_MEMORY_DEVICE(std::type_identity<test_memory_device>(),
                                                            "test_memory_device", "Memory Test Device", __FILE__);

test_memory_device::test_memory_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, TEST_MEMORY_DEVICE, tag, owner, clock), device_memory_interface(mconfig, *this)
{
    // One space by default, so a test that needs nothing special can skip set_spaces.
    set_spaces({{0, "program", endianness_t::little, 16, 16, 0}});
}

// Replaces the whole table. The old configurations are destroyed, so pointers handed out earlier
// by memory_space_config no longer hold.
void test_memory_device::set_spaces(std::vector<memory_space_row> rows)
{
    m_numbers.clear();
    m_configs.clear();
    for (memory_space_row const &row : rows)
    {
        // Copied because the lambda runs after the loop, when the row is gone. m_internal is
        // looked up only at that point, so a test may assign it after this call.
        int const spacenum = row.spacenum;
        m_numbers.push_back(spacenum);
        m_configs.push_back(std::make_unique<address_space_config>(row.name, row.endian, row.data_width, row.addr_width,
                                                                   row.shift,
                                                                   address_map_constructor(
                                                                       [this, spacenum](address_map &map)
                                                                       {
                                                                           if (m_internal)
                                                                               m_internal(map, spacenum);
                                                                       },
                                                                       "test_memory_device::internal")));
    }
}

device_memory_interface::space_config_vector test_memory_device::memory_space_config() const
{
    space_config_vector configs;
    for (size_t i = 0; i < m_configs.size(); i++)
        configs.emplace_back(m_numbers[i], m_configs[i].get());
    return configs;
}

u8 test_memory_device::record_read(char const *what, offs_t offset)
{
    m_calls.push_back(util::string_format("read%s %x", what, offset));
    // The low byte of the offset: 0x1234 reads as 0x34 at every handler width.
    return u8(offset);
}

void test_memory_device::record_write(char const *what, offs_t offset, u64 data)
{
    m_calls.push_back(util::string_format("write%s %x=%x", what, offset, data));
}

} // namespace zelk::test
