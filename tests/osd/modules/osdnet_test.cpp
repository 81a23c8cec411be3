#include "osd/modules/osdnet.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using zelk::test::stdout_of;

// The adapter class arrives with the adapters themselves; the list only stores and hands out
// the creator, so a stand-in address that is never called serves.
void never_called() {}
create_netdev const no_adapter = reinterpret_cast<create_netdev>(&never_called);

class OsdNet : public ::testing::Test
{
protected:
    // Entries left by earlier code would shift the ids and counts expected below.
    void SetUp() override { clear_netdev(); }
    void TearDown() override { clear_netdev(); }
};

TEST_F(OsdNet, ListingOfAnEmptyList)
{
    EXPECT_EQ(netdev_count(), 0);
    EXPECT_EQ(stdout_of(osd_list_network_adapters), "No network adapters were found\n");
}

TEST_F(OsdNet, ListingShowsEachDescriptionInOrder)
{
    add_netdev("{A1}", "Ethernet 2", no_adapter);
    add_netdev("{B2}", "TAP", no_adapter);
    EXPECT_EQ(stdout_of(osd_list_network_adapters), "Available network adapters:\n"
                                                    "    Ethernet 2\n"
                                                    "    TAP\n");
}

TEST_F(OsdNet, EntriesKeepTheirPositionTruncatedTextsAndCreator)
{
    std::string const long_name(300, 'n');
    // One character over the 255 that are kept, the smallest length that gets cut.
    std::string const long_description(256, 'd');
    add_netdev(long_name.c_str(), long_description.c_str(), no_adapter);
    // A null description becomes "(no name)", whereas the empty one in the next entry stays empty;
    // a null name becomes an empty string.
    add_netdev("tap0", nullptr, nullptr);
    add_netdev(nullptr, "", no_adapter);

    netdev_list const &list = get_netdev_list();
    ASSERT_EQ(netdev_count(), 3);
    ASSERT_EQ(list.size(), 3u);
    // An entry's id equals its index in the list.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list[std::size_t(i)]->id, i);
    EXPECT_EQ(list[0]->name, long_name.substr(0, 255));
    EXPECT_EQ(list[0]->description, long_description.substr(0, 255));
    EXPECT_EQ(list[0]->create, no_adapter);
    EXPECT_STREQ(list[1]->name, "tap0");
    EXPECT_STREQ(list[1]->description, "(no name)");
    EXPECT_EQ(list[1]->create, nullptr);
    EXPECT_STREQ(list[2]->name, "");
    EXPECT_STREQ(list[2]->description, "");
    EXPECT_EQ(stdout_of(osd_list_network_adapters),
              "Available network adapters:\n    " + long_description.substr(0, 255) + "\n    (no name)\n    \n");

    // Cleared, the list numbers from 0 again.
    clear_netdev();
    EXPECT_EQ(netdev_count(), 0);
    add_netdev("again", "Again", no_adapter);
    EXPECT_EQ(get_netdev_list().front()->id, 0);
}

} // namespace
