// A machine with one memory test device whose program space takes whatever bus shape a test
// gives it, built as a recording space.
#ifndef ZELK_TESTS_EMU_MEMORY_MEMFIXTURE_H
#define ZELK_TESTS_EMU_MEMORY_MEMFIXTURE_H

#include "tests/emu/memrig.h"
#include "emu/emucore.h"
#include "tests/support/fataltext.h"
#include "tests/support/memtestdevice.h"
#include "tests/support/recordingspace.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace zelk::test
{

class memory_fixture : public testing::Test
{
protected:
    memory_fixture() { m_rig.bind_devices(); }

    memory_test_device &dev() { return m_dev; }
    memory_manager &manager() { return m_rig.machine().memory(); }
    mem_rig &rig() { return m_rig; }

    // A space over the program configuration, reshaped.
    std::unique_ptr<recording_space> make_space(int databits, int shift, endianness_t endian = endianness_t::little,
                                                int addrwidth = 32)
    {
        m_dev.m_program_config.m_data_width = u8(databits);
        m_dev.m_program_config.m_addr_shift = s8(shift);
        m_dev.m_program_config.m_endianness = endian;
        m_dev.m_program_config.m_addr_width = u8(addrwidth);
        m_dev.m_program_config.m_logaddr_width = u8(addrwidth);
        return std::make_unique<recording_space>(manager(), m_dev, 0, addrwidth);
    }

    mem_rig m_rig;
    memory_test_device &m_dev = m_rig.add<memory_test_device>(MEMORY_TEST_DEVICE, "dev");
};

} // namespace zelk::test

#endif
