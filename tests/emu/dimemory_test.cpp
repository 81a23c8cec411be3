#include "emu/dimemory.h"

#include "tests/support/memtestdevice.h"
#include "memrig.h"
#include "tests/support/recordingspace.h"

#include <gtest/gtest.h>

namespace
{

TEST(DeviceMemoryInterfaceTest, ConfigurationTableFollowsTheDeclaredNumbers)
{
    zelk::test::mem_rig machine;
    auto &dev = machine.add<zelk::test::memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "mem");
    EXPECT_EQ(static_cast<device_memory_interface *>(&dev), dev.interfaces().memory()) << "the cached slot";
    EXPECT_STREQ("memory", static_cast<device_memory_interface &>(dev).interface_type());

    // spaces 0 and 2: three slots, the middle one empty
    ASSERT_EQ(3, dev.max_space_count());
    EXPECT_EQ(&dev.m_program_config, dev.space_config(0));
    EXPECT_EQ(nullptr, dev.space_config(1));
    EXPECT_EQ(&dev.m_io_config, dev.space_config(2));
    EXPECT_EQ(nullptr, dev.space_config(3));
    EXPECT_EQ(nullptr, dev.space_config(-1));

    // no space exists before the memory system makes them
    EXPECT_EQ(0, dev.num_spaces());
    EXPECT_FALSE(dev.has_space(0));
    address_space &io =
        dev.set_space(2, std::make_unique<zelk::test::recording_space>(machine.machine().memory(), dev, 2, 8));
    EXPECT_EQ(3, dev.num_spaces());
    EXPECT_FALSE(dev.has_space(0));
    EXPECT_EQ(&io, dev.space_ptr(2));
    EXPECT_EQ(&dev, &io.device());
    EXPECT_EQ(8, io.data_width());
    EXPECT_STREQ("io", io.name());
    EXPECT_EQ(2, io.spacenum());
}

} // namespace
