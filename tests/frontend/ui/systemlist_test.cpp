// The system list: built on its own thread, published in steps, translated from a system names
// file, sorted in browser order and reset for the next build.
#include "systemlist.h"

#include "uiopts.h"

#include "drivenum.h"
#include "gamedrv.h"
#include "emuopts.h"

#include "outputcapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

using ui::system_list;

class SystemList : public ::testing::Test
{
protected:
    SystemList() : m_list(system_list::instance())
    {
        m_list.reset_cache();
        char pattern[] = "/tmp/zelk_syslist_XXXXXX";
        m_dir = mkdtemp(pattern);
    }

    ~SystemList() override
    {
        m_list.reset_cache();
        m_list.set_build_hook(nullptr);
        std::filesystem::remove_all(m_dir);
    }

    // Builds with the names file (none when empty) and waits for every step.
    void build(std::string const &names_text, bool with_file = true)
    {
        ui_options options;
        if (with_file)
        {
            std::ofstream(m_dir / "names.lst", std::ios::binary) << names_text;
            options.set_value("historypath", m_dir.string(), OPTION_PRIORITY_CMDLINE);
            options.set_value("system_names", "names.lst", OPTION_PRIORITY_CMDLINE);
        }
        m_list.cache_data(options);
        m_list.wait_available(system_list::AVAIL_ALL);
    }

    ui_system_info const &record(char const *name)
    {
        int const index = driver_list::find(name);
        if (index < 0)
            throw std::runtime_error(name);
        return m_list.systems().at(std::size_t(index));
    }

    system_list &m_list;
    std::filesystem::path m_dir;
};

TEST_F(SystemList, WithoutANamesFileEveryNameIsTheDeviceTypesAndNoReadingIsSet)
{
    build("", false);
    ASSERT_EQ(m_list.systems().size(), driver_list::total());
    for (std::size_t i = 0; i < driver_list::total(); ++i)
    {
        ui_system_info const &info = m_list.systems()[i];
        EXPECT_EQ(info.driver, &driver_list::driver(i));
        EXPECT_EQ(info.index, int(i));
        EXPECT_FALSE(info.available);
        EXPECT_TRUE(info.description_reading.empty());
        EXPECT_TRUE(info.search_default_description.empty());
        EXPECT_TRUE(info.search_manufacturer_default_description.empty());
    }
    EXPECT_TRUE(record("___empty").description.empty());
    EXPECT_EQ(record("uiplain").description, "UI Plain");

    struct parent_row
    {
        char const *name;
        bool is_clone;
        char const *parent;
    };
    for (parent_row const &row : {parent_row{"uiplain", false, ""}, parent_row{"uiclone", false, "UI BIOS"},
                                  parent_row{"uiclonek", true, "UI Clone"}, parent_row{"uiorphan", false, "uigone"}})
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(record(row.name).is_clone, row.is_clone);
        EXPECT_EQ(record(row.name).parent, row.parent);
    }
    EXPECT_EQ(m_list.bios_count(), 1);

    // Keys of the sorted records only, folded and decomposed.
    EXPECT_EQ(record("uiplain").search_shortname, U"uiplain");
    EXPECT_EQ(record("uiplain").search_description, U"ui plain");
    EXPECT_EQ(record("uiplain").search_manufacturer_description, U"test ui plain");
    EXPECT_TRUE(record("___empty").search_shortname.empty());

    std::vector<std::string> const &manufacturers = m_list.filter_data().manufacturers();
    EXPECT_EQ(manufacturers, std::vector<std::string>{"Test"});
}

TEST_F(SystemList, NamesFileTranslatesWarnsAndKeepsTheFirstDescriptionAndTheLastReading)
{
    zelk::test::output_capture capture;
    build("\xEF\xBB\xBFuiplain\tPlaine\tplaine\r\n"
          "uiplain\tPlain Two\t  Zed reading  \r\n"
          "uikbd\t Clavier \t   \n"
          "UIDIPS\tWrong case\n"
          "uiinfo\t  \n"
          "no tab here\n"
          "nosuchsys\tNothing\n"
          "uiclone\tLe Clone\tclone reading\textra ignored\n"
          "uiorphan\tOrphelin\n");
    EXPECT_EQ(capture.warnings(), "Multiple translated descriptions for system 'uiplain' ('Plaine' and 'Plain Two')\n"
                                  "Empty translated description reading for system 'uikbd'\n"
                                  "Empty translated description for system 'uiinfo'\n");
    EXPECT_EQ(record("uiplain").description, "Plaine");
    EXPECT_EQ(record("uiplain").description_reading, L"Zed reading");
    EXPECT_EQ(record("uiplain").search_description_reading, U"zed reading");
    EXPECT_EQ(record("uiplain").search_manufacturer_reading, U"test zed reading");
    EXPECT_EQ(record("uiplain").search_default_description, U"ui plain");
    EXPECT_EQ(record("uiplain").search_manufacturer_default_description, U"test ui plain");
    EXPECT_EQ(record("uikbd").description, "Clavier");
    EXPECT_TRUE(record("uikbd").description_reading.empty());
    EXPECT_EQ(record("uidips").description, "UI DIP Switches");
    EXPECT_TRUE(record("uidips").search_default_description.empty());
    EXPECT_EQ(record("uiinfo").description, "UI Information");
    EXPECT_EQ(record("___empty").description, driver_list::driver(0).type.fullname());
    EXPECT_EQ(record("uiclonek").parent, "Le Clone");
    EXPECT_EQ(record("uiclonek").parent_reading, L"clone reading");
    EXPECT_EQ(record("uiorphan").parent, "uigone");
    EXPECT_EQ(record("uiorphan").description, "Orphelin");
}

TEST_F(SystemList, BrowserOrderKeepsFamiliesUnderTheirParentAndLeavesTheEmptyDriverOut)
{
    // Readings reorder: "uiplain" sorts first by its reading, the clone follows its parent.
    build("uiplain\tPlain\t   AAA first\nuiclone\tZZ Clone\nuiclonek\tAAA Clone kid\n");
    std::vector<ui_system_info const *> sorted;
    for (ui_system_info const &info : m_list.sorted_list())
        sorted.push_back(&info);
    ASSERT_EQ(sorted.size(), driver_list::total() - 1);
    EXPECT_EQ(sorted.front(), &record("uiplain"));
    EXPECT_EQ(sorted.back()->driver->name, std::string("uiclonek"));
    EXPECT_EQ(sorted[sorted.size() - 2], &record("uiclone"));
    for (ui_system_info const *info : sorted)
        EXPECT_NE(info->driver->name, std::string("___empty"));

    // Every other record is ordered by its own key (no readings, the C collation: code points).
    for (std::size_t i = 1; i + 2 < sorted.size(); ++i)
        EXPECT_LT(sorted[i]->description, sorted[i + 1]->description) << i;
}

TEST_F(SystemList, WaitingForTwoBitsReturnsOnlyWhenBothAreSet)
{
    std::mutex gate_mutex;
    std::condition_variable gate;
    bool release = false;
    m_list.set_build_hook(
        [&](unsigned bit)
        {
            if (bit == system_list::AVAIL_SORTED)
            {
                std::unique_lock<std::mutex> lock(gate_mutex);
                gate.wait(lock, [&] { return release; });
            }
        });
    ui_options const options;
    m_list.cache_data(options);
    m_list.wait_available(system_list::AVAIL_NAMES);
    std::atomic<bool> returned = false;
    std::thread waiter(
        [&]
        {
            m_list.wait_available(system_list::AVAIL_NAMES | system_list::AVAIL_SORTED);
            returned = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(m_list.is_available(system_list::AVAIL_NAMES | system_list::AVAIL_BIOS_COUNT));
    EXPECT_FALSE(m_list.is_available(system_list::AVAIL_SORTED));
    {
        std::lock_guard<std::mutex> lock(gate_mutex);
        release = true;
    }
    gate.notify_all();
    waiter.join();
    EXPECT_TRUE(returned.load());
}

TEST_F(SystemList, CacheDataTwiceBuildsOnceAndAfterAResetBuildsAgain)
{
    build("uiplain\tFirst\n");
    // A second call while built reads no options: the old names stay.
    build("uiplain\tSecond\n");
    EXPECT_EQ(record("uiplain").description, "First");
    m_list.reset_cache();
    EXPECT_FALSE(m_list.is_available(system_list::AVAIL_BIOS_COUNT));
    EXPECT_TRUE(m_list.systems().empty());
    build("uiplain\tSecond\n");
    EXPECT_EQ(record("uiplain").description, "Second");
}

TEST_F(SystemList, AFailingBuildIsReportedAndPublishesEveryBit)
{
    zelk::test::output_capture capture;
    m_list.set_build_hook(
        [](unsigned bit)
        {
            if (bit == system_list::AVAIL_FILTER_DATA)
                throw std::runtime_error("injected");
        });
    ui_options const options;
    m_list.cache_data(options);
    m_list.wait_available(system_list::AVAIL_ALL); // would hang without the fallback
    m_list.reset_cache();
    EXPECT_EQ(capture.errors(), "Error building the system list: injected\n");
    EXPECT_TRUE(m_list.systems().empty());
}

TEST_F(SystemList, ManyWaitersAndAResetDuringTheBuild)
{
    ui_options const options;
    std::vector<std::thread> waiters;
    std::vector<std::size_t> seen(4, 0);
    m_list.cache_data(options);
    for (std::size_t i = 0; i < seen.size(); ++i)
        waiters.emplace_back(
            [this, &seen, i]
            {
                m_list.wait_available(system_list::AVAIL_SORTED);
                seen[i] = m_list.sorted_list().size();
            });
    for (std::thread &waiter : waiters)
        waiter.join();
    for (std::size_t count : seen)
        EXPECT_EQ(count, driver_list::total() - 1);
    m_list.reset_cache();
    m_list.cache_data(options);
    m_list.reset_cache(); // joins the running build
    EXPECT_FALSE(m_list.is_available(system_list::AVAIL_BIOS_COUNT));
}

} // namespace
