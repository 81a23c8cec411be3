// The system list: built once on its own thread, waited on from others, indexed like the
// driver list.
#include "systemlist.h"

#include "uiopts.h"

#include "drivenum.h"
#include "gamedrv.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

TEST(SystemList, OneBuildServesEveryWaiter)
{
    ui::system_list &list = ui::system_list::instance();
    ui_options const options;
    std::vector<std::thread> waiters;
    std::vector<std::size_t> seen(4, 0);
    for (std::size_t i = 0; i < seen.size(); ++i)
        waiters.emplace_back([&list, &seen, i] {
            list.wait_available(ui::system_list::AVAIL_SYSTEM_NAMES);
            seen[i] = list.systems().size();
        });
    list.cache_data(options);
    list.cache_data(options);
    for (std::thread &waiter : waiters)
        waiter.join();
    for (std::size_t count : seen)
        EXPECT_EQ(count, driver_list::total());
    ASSERT_EQ(list.systems().size(), driver_list::total());
    for (std::size_t i = 0; i < driver_list::total(); ++i)
    {
        ui_system_info const &info = list.systems()[i];
        EXPECT_EQ(info.driver, &driver_list::driver(i));
        EXPECT_EQ(info.index, i);
        EXPECT_EQ(info.description, driver_list::driver(i).type.fullname());
    }
    EXPECT_TRUE(list.is_available(ui::system_list::AVAIL_SYSTEM_NAMES));
}

} // namespace
