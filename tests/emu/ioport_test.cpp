#include "emu/ioport.h"

#include "emu/emucore.h"
#include "emu/machine.h"
#include "tests/support/memtestdevice.h"
#include "tests/support/outputcapture.h"
#include "memrig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using zelk::test::memory_test_device;
using output_call = memory_test_device::output_call;

class IoportTest : public ::testing::Test
{
protected:
    IoportTest()
        : m_first(m_machine.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "first")),
          m_second(m_machine.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "second"))
    {
        m_machine.bind_devices();
    }

    // The ports of both devices, as the machine's manager builds them.
    ioport_list &build()
    {
        std::string errors;
        for (device_t *device : {static_cast<device_t *>(&m_first), static_cast<device_t *>(&m_second)})
        {
            m_ports.append(*device, errors);
            if (!errors.empty())
                m_errors += errors;
        }
        for (auto &entry : m_ports)
        {
            entry.second->init_live_state();
            entry.second->update_defvalue(true);
        }
        m_machine.machine().ioport().load_config(config_type::FINAL, config_level::DEFAULT, nullptr);
        return m_ports;
    }

    ioport_port *port(char const *tag)
    {
        auto const found = m_ports.find(tag);
        return found != m_ports.end() ? found->second.get() : nullptr;
    }

    ioport_list m_ports;
    std::string m_errors;

    zelk::test::mem_rig m_machine;
    memory_test_device &m_first;
    memory_test_device &m_second;
};

// "in": a button at rest high, DIP bits 0x0c at 0x08, unused bits; "out": an output field
// on bit 2 reporting to the second device, and one inverted on bit 4.
void test_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("in")
        .field_alloc(IPT_BUTTON1, 0x01, 0x01)
        .field_alloc(IPT_DIPSWITCH, 0xfb, 0x0c, "Lives")
        .field_alloc(IPT_UNUSED, 0x00, 0xf0)
        .port_alloc("out")
        .field_alloc(IPT_OUTPUT, 0, 0x04)
        .field_set_dynamic_write(ioport_field_write_delegate(owner, "^second", &memory_test_device::output_changed,
                                                             "memory_test_device::output_changed"),
                                 7)
        .field_alloc(IPT_OUTPUT, 0x10, 0x10)
        .field_set_dynamic_write(ioport_field_write_delegate(owner, "^second", &memory_test_device::output_changed,
                                                             "memory_test_device::output_changed"),
                                 9)
        .field_alloc(IPT_BUTTON2, 0, 0x20);
    errorbuf += "a note\n";
}

TEST_F(IoportTest, PortsOfEveryDeviceInTagOrder)
{
    m_second.m_ports = test_ports;
    m_first.m_ports = [](device_t &owner, ioport_list &portlist, std::string &errorbuf)
    { ioport_configurer(owner, portlist, errorbuf).port_alloc("zz").port_alloc(":aa"); };
    build();
    EXPECT_EQ("a note\n", m_errors) << "definition errors do not stop the build";

    std::vector<std::string> tags;
    for (auto const &[tag, port] : m_ports)
    {
        EXPECT_EQ(tag, port->tag());
        tags.push_back(tag);
    }
    EXPECT_EQ((std::vector<std::string>{":aa", ":first:zz", ":second:in", ":second:out"}), tags);
    EXPECT_EQ(&m_first, &port(":aa")->device());
    EXPECT_EQ(nullptr, port(":second:nothing"));

    ioport_port &in = *port(":second:in");
    EXPECT_EQ(3, in.field_count());
    EXPECT_EQ(0x0du, in.active()) << "unused bits are not active";
    EXPECT_EQ(0x09u, in.read()) << "defaults are cut to their masks";
    ioport_field const &dip = *in.first_field()->next();
    EXPECT_EQ(IPT_DIPSWITCH, dip.type());
    EXPECT_EQ(0x08u, dip.defvalue());
    EXPECT_STREQ("Lives", dip.specific_name());
    EXPECT_EQ(&in, &dip.port());
    EXPECT_EQ(&m_second, &dip.device());
}

TEST_F(IoportTest, ManagerBuildsThePortsAndReportsTheirErrors)
{
    m_second.m_ports = test_ports;
    ioport_manager &manager = m_machine.machine().ioport();
    zelk::test::output_capture out;
    manager.initialize();
    manager.load_config(config_type::FINAL, config_level::DEFAULT, nullptr);
    EXPECT_EQ("Input port errors:\na note\n", out.errors());
    ASSERT_EQ(2u, manager.ports().size());
    ioport_port *const in = manager.port(":second:in");
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(in, m_first.ioport("^second:in")) << "devices find the ports relative to their tags";
    EXPECT_EQ(0x09u, in->read());

    // the callbacks are bound
    manager.port(":second:out")->write(0x04, 0x04);
    EXPECT_EQ((std::vector<output_call>{{7, 0, 1}}), m_second.m_output_calls);
}

TEST_F(IoportTest, WritesReachOutputFieldsOnChange)
{
    m_first.m_ports = test_ports;
    build();
    ioport_port &out = *port(":first:out");
    EXPECT_EQ(0x10u, out.read());

    out.write(0x04, 0x04);
    EXPECT_EQ((std::vector<output_call>{{7, 0, 1}}), m_second.m_output_calls)
        << "the inverted field's first value is its default";
    m_second.m_output_calls.clear();

    out.write(0x04, 0x04);
    EXPECT_TRUE(m_second.m_output_calls.empty()) << "no change, no call";
    out.write(0xff, 0x01); // outside the fields
    EXPECT_TRUE(m_second.m_output_calls.empty()) << "bits outside the mask keep their value";
    out.write(0x30, 0x30); // bit 5 belongs to an input field
    EXPECT_EQ((std::vector<output_call>{{9, 1, 0}}), m_second.m_output_calls) << "inverted";
    m_second.m_output_calls.clear();
    out.write(0x00);
    EXPECT_EQ((std::vector<output_call>{{7, 1, 0}, {9, 0, 1}}), m_second.m_output_calls);
    EXPECT_TRUE(m_first.m_output_calls.empty()) << "the tag named the second device";
}

TEST_F(IoportTest, DefinitionErrors)
{
    ioport_list ports;
    std::string errors = "kept";
    ports.append(m_first, errors);
    EXPECT_EQ("kept", errors) << "a device without definitions leaves the text alone";

    ioport_configurer config(m_first, ports, errors);
    try
    {
        config.field_alloc(IPT_BUTTON1, 0xab, 0x1f0);
        FAIL() << "a field without a port";
    }
    catch (emu_fatalerror const &err)
    {
        EXPECT_STREQ("alloc_field called with no active port (mask=1F0 defval=AB)\n", err.what());
    }

    config.port_alloc("p");
    try
    {
        ioport_configurer(m_first, ports, errors).port_alloc(":first:p");
        FAIL() << "a second port under one full tag";
    }
    catch (tag_add_exception const &err)
    {
        EXPECT_EQ(":first:p", err.tag());
        EXPECT_STREQ("Tag ':first:p' already exists in tagged map", err.what());
    }
    EXPECT_EQ(1u, ports.size());
}

TEST(IoportTypeTest, NumbersFollowTheTypeTable)
{
    std::pair<ioport_type, u32> const pins[] = {
        {IPT_INVALID, 0},       {IPT_UNUSED, 1},         {IPT_UNKNOWN, 3},        {IPT_DIPSWITCH, 5},
        {IPT_START1, 7},        {IPT_COIN1, 17},         {IPT_COIN12, 28},        {IPT_JOYSTICK_UP, 51},
        {IPT_BUTTON1, 64},      {IPT_MAHJONG_KAN, 98},   {IPT_HANAFUDA_YES, 120}, {IPT_POKER_HOLD1, 138},
        {IPT_ANALOG_LAST, 171}, {IPT_UI_CONFIGURE, 174}, {IPT_UI_SNAPSHOT, 188},  {IPT_UI_TOGGLE_UI, 213},
        {IPT_OSD_1, 224},       {IPT_OSD_4, 227},        {IPT_OUTPUT, 244},       {IPT_COUNT, 245},
    };
    for (auto const &[type, number] : pins)
        EXPECT_EQ(number, u32(type));
}

} // namespace
