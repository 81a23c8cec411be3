#include "mconfig.h"

#include "emucore.h"
#include "testdevice.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <utility>

using namespace zelk::test;

TEST(MachineConfig, InstallsTheRootDevice)
{
    test_config const config(DERIVED_TEST_DEVICE);
    device_t &root = config.root_device();
    EXPECT_NE(dynamic_cast<derived_test_device *>(&root), nullptr);
    EXPECT_TRUE(root.type() == DERIVED_TEST_DEVICE);
    EXPECT_STREQ(root.tag(), ":");
    EXPECT_STREQ(root.basetag(), "root");
    EXPECT_EQ(root.owner(), nullptr);
    EXPECT_EQ(&root.mconfig(), &config);
    EXPECT_EQ(config.current_device(), nullptr);
}

TEST(MachineConfig, RefusesTheRecordOfNoType)
{
    emu::detail::device_type_impl_base const none(nullptr);
    EXPECT_THROW(test_config{none}, emu_fatalerror);
}

TEST(MachineConfig, TokenHoldsTheCurrentDevice)
{
    test_config config(TEST_DEVICE);
    device_t &cpu = add_test_device(config.root_device(), TEST_DEVICE, "cpu");
    {
        auto const token = config.begin_configuration(cpu);
        EXPECT_EQ(config.current_device(), &cpu);
    }
    EXPECT_EQ(config.current_device(), nullptr);

    // One after another, as each device's configuration runs in turn.
    {
        auto const token = config.begin_configuration(config.root_device());
        EXPECT_EQ(config.current_device(), &config.root_device());
    }
    {
        auto const token = config.begin_configuration(cpu);
        EXPECT_EQ(config.current_device(), &cpu);
    }
    EXPECT_EQ(config.current_device(), nullptr);
}

TEST(MachineConfig, MovedTokenEndsConfigurationOnce)
{
    test_config config(TEST_DEVICE);
    device_t &cpu = add_test_device(config.root_device(), TEST_DEVICE, "cpu");
    std::optional<machine_config::token> outer;
    {
        auto inner = config.begin_configuration(cpu);
        outer.emplace(std::move(inner));
    }
    // The moved-from token ended without touching the configuration.
    EXPECT_EQ(config.current_device(), &cpu);
    outer.reset();
    EXPECT_EQ(config.current_device(), nullptr);
}
