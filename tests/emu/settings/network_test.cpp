/*
 * Checks how network devices take an adapter number and a MAC address from a configuration tree,
 * and how they write both back. The fixture registers three test adapters, and build() starts a
 * machine whose three network devices begin with interface -1. load() parses a piece of XML and
 * hands its network element straight to the machine's network manager, so no configuration file on
 * disk takes part. The tests read the devices back through net() and mac(), and the last one loads
 * what one machine saved into a second machine.
 */
#include "emu/network.h"

#include "emu/config.h"
#include "emu/dinetwork.h"
#include "lib/util/xmlfile.h"

#include "tests/support/periphdevices.h"
#include "settingsrig.h"
#include "tests/support/testmachine.h"

#include "osd/modules/osdnet.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

using mac_bytes = std::array<u8, 6>;

class NetworkSettings : public ::testing::Test
{
protected:
    NetworkSettings()
    {
        // The adapter list is global, so entries left by an earlier test would shift the indexes.
        // From an empty list, test0, test1 and test2 become interfaces 0, 1 and 2.
        clear_netdev();
        test_netdev::register_adapter("test0");
        test_netdev::register_adapter("test1");
        test_netdev::register_adapter("test2");
    }
    ~NetworkSettings() override
    {
        // As a member, m_machines would be destroyed only after this body. Clearing it here lets
        // the devices go while the adapters they use are still registered.
        m_machines.clear();
        clear_netdev();
    }

    // A machine with network devices at :net1 and :net1:inner (inside it in the tree) and :net2.
    test_machine &build()
    {
        // The callback sits in a global that the system's configuration function reads, so this
        // scope must stay alive until the machine is built.
        settings_configuration scope(
            [](machine_config &config)
            {
                device_t *const net1 = config.device_add("net1", TEST_NETWORK, 0);
                config.device_add("net2", TEST_NETWORK, 0);
                // While the token lives, devices are added below net1, which gives the tag
                // :net1:inner. net2 was added earlier but comes later in the tree, so the round
                // trip can tell tree order from adding order.
                machine_config::token const token = config.begin_configuration(*net1);
                config.device_add("inner", TEST_NETWORK, 0);
            });
        // Each machine is held by pointer, so a reference returned earlier stays valid when the
        // vector grows.
        m_machines.push_back(std::make_unique<test_machine>(driver_cfgsys));
        m_machines.back()->start_all_devices();
        return *m_machines.back();
    }

    static device_network_interface &net(test_machine &machine, char const *tag)
    {
        return machine.device<test_network_device>(tag);
    }
    static mac_bytes mac(test_machine &machine, char const *tag)
    {
        // get_mac() points at six raw bytes, not at text; the array copy can be compared with ==.
        mac_bytes bytes;
        std::memcpy(bytes.data(), net(machine, tag).get_mac(), 6);
        return bytes;
    }

    // ASSERT_TRUE returns only from this helper, so after a parse failure the calling test goes on
    // with nothing loaded.
    static void load(test_machine &machine, std::string const &element, config_type type = config_type::SYSTEM)
    {
        util::xml::file::ptr const tree = util::xml::file::string_read(element.c_str(), nullptr);
        ASSERT_TRUE(tree);
        machine.machine().network().config_load(type, config_level::SYSTEM, tree->get_child("network"));
    }

    std::vector<std::unique_ptr<test_machine>> m_machines;
};

TEST_F(NetworkSettings, LoadsTheInterfaceAndOnlyWellFormedAddresses)
{
    mac_bytes const initial{0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    struct row
    {
        char const *attributes;
        int interface;
        mac_bytes mac;
    };
    // An accepted address has 17 characters: six pairs of hexadecimal digits and five colons. A
    // malformed one leaves the old address in place, while the interface of the same element still
    // takes effect.
    row const rows[] = {
        {"interface=\"2\" mac=\"0a:1b:2c:3d:4e:5f\"", 2, {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f}},
        {"interface=\"1\" mac=\"FF:00:A0:0B:c0:0d\"", 1, {0xff, 0x00, 0xa0, 0x0b, 0xc0, 0x0d}},
        {"interface=\"2\" mac=\"0a:1b:2c:3d:4e:5\"", 2, initial},   // 16 characters
        {"interface=\"2\" mac=\"0a:1b:2c:3d:4e:5f0\"", 2, initial}, // 18 characters
        {"interface=\"1\" mac=\"zz:1b:2c:3d:4e:5f\"", 1, initial},  // 17, not hexadecimal
        {"interface=\"1\" mac=\"0a-1b-2c-3d-4e-5f\"", 1, initial},  // 17, other separators
        {"interface=\"1\" mac=\" a:1b:2c:3d:4e:5f\"", 1, initial},  // 17, a space for a digit
        {"mac=\"01:02:03:04:05:06\"", 0, {1, 2, 3, 4, 5, 6}},       // no interface: the first adapter
        {"interface=\"2\"", 2, initial},
        {"interface=\"7\"", -1, initial}, // no such adapter
    };
    for (row const &r : rows)
    {
        // A new machine for each row, so an interface set by an earlier row cannot satisfy a later
        // one.
        test_machine &machine = build();
        // The raw bytes give the device a known address first; without it a rejected address could
        // not be told from one that was applied.
        net(machine, ":net2").set_mac(reinterpret_cast<char const *>(initial.data()));
        load(machine, std::string("<network><device tag=\":net2\" ") + r.attributes + "/></network>");
        EXPECT_EQ(net(machine, ":net2").get_interface(), r.interface) << r.attributes;
        EXPECT_EQ(mac(machine, ":net2"), r.mac) << r.attributes;
        // Only the tagged device changes.
        EXPECT_EQ(net(machine, ":net1").get_interface(), -1) << r.attributes;
    }
}

TEST_F(NetworkSettings, TagsMustNameADeviceExactly)
{
    test_machine &machine = build();
    // In turn: wrong case, no leading colon, an unknown device, no tag at all and an empty tag.
    load(machine, "<network><device tag=\":NET1\" interface=\"1\"/><device tag=\"net1\" interface=\"1\"/>"
                  "<device tag=\":nosuch\" interface=\"1\"/><device interface=\"1\"/><device tag=\"\" interface=\"1\"/>"
                  "</network>");
    for (char const *tag : {":net1", ":net1:inner", ":net2"})
        EXPECT_EQ(net(machine, tag).get_interface(), -1) << tag;

    // Other files and passes set nothing.
    load(machine, "<network><device tag=\":net1\" interface=\"1\"/></network>", config_type::DEFAULT);
    load(machine, "<network><device tag=\":net1\" interface=\"1\"/></network>", config_type::CONTROLLER);
    EXPECT_EQ(net(machine, ":net1").get_interface(), -1);
}

TEST_F(NetworkSettings, ARoundTripRestoresEveryDeviceInTreeOrder)
{
    test_machine &first = build();
    u8 const macs[3][6] = {
        {0xde, 0xad, 0xbe, 0xef, 0x00, 0x01}, {2, 3, 4, 5, 6, 7}, {0xa0, 0xb0, 0xc0, 0xd0, 0xe0, 0xf0}};
    char const *const tags[] = {":net1", ":net1:inner", ":net2"};
    // The interfaces become 2, 1 and 0, a different one for each device, so settings swapped
    // between devices would show.
    for (int i = 0; i < 3; ++i)
    {
        net(first, tags[i]).set_interface(2 - i);
        net(first, tags[i]).set_mac(reinterpret_cast<char const *>(macs[i]));
    }
    util::xml::file::ptr const tree = util::xml::file::create();
    util::xml::data_node *const node = tree->add_child("network", nullptr);
    first.machine().network().config_save(config_type::DEFAULT, node);
    // Saving for the DEFAULT file adds nothing, which leaves the same node empty for the SYSTEM
    // save that follows.
    EXPECT_EQ(node->count_children(), 0u);
    first.machine().network().config_save(config_type::SYSTEM, node);

    std::vector<std::string> saved;
    // Each element is flattened to its name and attributes in stored order, so the comparison
    // covers attribute order as well as values.
    for (auto const *device = node->get_first_child(); device; device = device->get_next())
    {
        std::string entry = device->get_name();
        for (auto const &attr : device->attributes())
            entry += " " + attr.name + "=" + attr.value;
        saved.push_back(entry);
    }
    EXPECT_EQ(saved, (std::vector<std::string>{"device tag=:net1 interface=2 mac=de:ad:be:ef:00:01",
                                               "device tag=:net1:inner interface=1 mac=02:03:04:05:06:07",
                                               "device tag=:net2 interface=0 mac=a0:b0:c0:d0:e0:f0"}));

    test_machine &second = build();
    second.machine().network().config_load(config_type::SYSTEM, config_level::SYSTEM, node);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(net(second, tags[i]).get_interface(), 2 - i) << tags[i];
        EXPECT_EQ(std::memcmp(net(second, tags[i]).get_mac(), macs[i], 6), 0) << tags[i];
    }
}

} // anonymous namespace
