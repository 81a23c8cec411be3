// Real address spaces on the rig's memory test device: each test reshapes the program space and
// lets the memory manager build it, so the choice of class is under test too.
#ifndef ZELK_TESTS_EMU_MEMORY_SPACEFIXTURE_H
#define ZELK_TESTS_EMU_MEMORY_SPACEFIXTURE_H

#include "tests/emu/memrig.h"
#include "emu/emucore.h"
#include "tests/support/fataltext.h"
#include "emu/memory/emumem.h"
#include "tests/support/memtestdevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zelk::test
{

class space_fixture : public testing::Test
{
protected:
    space_fixture()
    {
        // Other suites of this program put recording spaces into the table.
        memory_manager::restore_space_factories();
        m_rig.bind_devices();
    }

    memory_test_device &dev() { return m_dev; }
    memory_manager &manager() { return m_rig.machine().memory(); }
    running_machine &machine() { return m_rig.machine(); }

    // The program space of that shape, built by the manager.
    address_space &make_space(int databits, int shift, endianness_t endian, int addrwidth)
    {
        m_dev.m_program_config.m_data_width = u8(databits);
        m_dev.m_program_config.m_addr_shift = s8(shift);
        m_dev.m_program_config.m_endianness = endian;
        m_dev.m_program_config.m_addr_width = u8(addrwidth);
        m_dev.m_program_config.m_logaddr_width = u8(addrwidth);
        manager().allocate(m_dev);
        return *m_dev.space_ptr(0);
    }

    // Counts the notifications of a space by side.
    struct notification_log
    {
        std::vector<int> sides;
        util::notifier_subscription subscription;
    };
    void listen(address_space &space, notification_log &log)
    {
        log.subscription = space.add_change_notifier([&log](read_or_write side) { log.sides.push_back(int(side)); });
    }

    mem_rig m_rig;
    memory_test_device &m_dev = m_rig.add<memory_test_device>(MEMORY_TEST_DEVICE, "dev");
};

} // namespace zelk::test

#endif
