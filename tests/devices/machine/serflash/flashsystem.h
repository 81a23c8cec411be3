// A test machine whose only device is a serial flash ":game" over a region the test sizes and
// fills (or none), started and reset, with the chip enabled.
#ifndef ZELK_TESTS_DEVICES_MACHINE_SERFLASH_FLASHSYSTEM_H
#define ZELK_TESTS_DEVICES_MACHINE_SERFLASH_FLASHSYSTEM_H

#include "devices/machine/serflash/serflash.h"

#include "emu/memory/emumem.h"
#include "emu/mconfig.h"

#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

namespace zelk::test
{

constexpr u32 FLASH_PAGE = 2112;

// The image's byte at a position of a page: differs from page to page and byte to byte.
inline u8 image_byte(u32 page, u32 offset) noexcept
{
    return u8(page * 31 + (page >> 8) + offset * 7 + 1);
}

class flash_system
{
public:
    // A region of `length` bytes filled with image_byte, or no region at all.
    explicit flash_system(std::optional<u32> length)
        : m_rig([](machine_config &config, rig_state &) { config.device_add("game", SERFLASH, 0); }),
          m_machine(driver_rigplain)
    {
        if (length)
        {
            m_region = m_machine.machine().memory().region_alloc(":game", *length, 1, endianness_t::little);
            for (u32 i = 0; i < *length; ++i)
                m_region->base()[i] = image_byte(i / FLASH_PAGE, i % FLASH_PAGE);
        }
        m_machine.start_and_reset();
        flash().flash_enab_w(1);
    }
    static flash_system of_pages(u32 pages) { return flash_system(pages * FLASH_PAGE); }

    serflash_device &flash() { return m_machine.device<serflash_device>("game"); }
    running_machine &machine() { return m_machine.machine(); }
    test_machine &rig() { return m_machine; }
    u8 *page(u32 number) { return m_region->base() + u64(number) * FLASH_PAGE; }
    std::vector<u8> page_copy(u32 number) { return std::vector<u8>(page(number), page(number) + FLASH_PAGE); }

    void cmd(std::initializer_list<u8> bytes)
    {
        for (u8 b : bytes)
            flash().flash_cmd_w(b);
    }
    void addr(std::initializer_list<u8> bytes)
    {
        for (u8 b : bytes)
            flash().flash_addr_w(b);
    }
    void data(std::vector<u8> const &bytes)
    {
        for (u8 b : bytes)
            flash().flash_data_w(b);
    }
    std::vector<u8> read(std::size_t count)
    {
        std::vector<u8> result;
        for (std::size_t i = 0; i < count; ++i)
            result.push_back(flash().flash_io_r());
        return result;
    }
    // A read of a page from a column, for chips of 257 to 65,536 pages (two row bytes).
    void read_page(u32 number, u16 column = 0)
    {
        cmd({0x00});
        addr({u8(column), u8(column >> 8), u8(number), u8(number >> 8)});
        cmd({0x30});
    }
    void program_page(u32 number, std::vector<u8> const &bytes)
    {
        cmd({0x80});
        addr({0x00, 0x00, u8(number), u8(number >> 8)});
        data(bytes);
        cmd({0x10});
    }
    void erase_page(u32 number)
    {
        cmd({0x60});
        addr({u8(number), u8(number >> 8)});
        cmd({0xd0});
    }

private:
    rig_configuration m_rig;
    test_machine m_machine;
    memory_region *m_region = nullptr;
};

} // namespace zelk::test

#endif
