// The system list: built on its own thread, published in steps, translated from a system names
// file, sorted in browser order and reset for the next build.
#include "frontend/ui/inifile.h"
#include "frontend/ui/systemlist.h"

#include "frontend/ui/uiopts.h"

#include "emu/drivenum.h"
#include "emu/gamedrv.h"
#include "emu/emuopts.h"

#include "tests/support/outputcapture.h"
#include "tests/support/testlocale.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

using ui::system_list;

// The system list is one object shared by the whole process, so every test resets it before and
// after use to keep records and bits from leaking into the next test.
class SystemList : public ::testing::Test
{
protected:
    SystemList() : m_list(system_list::instance())
    {
        m_list.reset_cache();
        // mkdtemp() writes the final name into its argument, so the pattern must be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/zelk_syslist_XXXXXX";
        m_dir = mkdtemp(pattern);
    }

    ~SystemList() override
    {
        // The order matters: the reset joins a build that is still running, and only then can the
        // hook be taken away and the folder with the names file be removed without the build
        // thread using either.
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
            // The stream is a temporary, closed at the end of the statement, so the whole file is
            // on disk before the build starts. Binary mode keeps the line ends and the byte order
            // mark as given.
            std::ofstream(m_dir / "names.lst", std::ios::binary) << names_text;
            options.set_value("historypath", m_dir.string(), OPTION_PRIORITY_CMDLINE);
            options.set_value("system_names", "names.lst", OPTION_PRIORITY_CMDLINE);
        }
        m_list.cache_data(options);
        // Waiting for every bit also keeps the options alive until the build has done its steps.
        m_list.wait_available(system_list::AVAIL_ALL);
    }

    // Relies on the records standing in the order of the driver list, so that a driver's index is
    // also its record's. Usable once a build has made the records; an unknown name throws instead
    // of reading a wrong record.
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
    // Every driver has a record here, "___empty" included; only the sorted list leaves that one
    // out.
    ASSERT_EQ(m_list.systems().size(), driver_list::total());
    for (std::size_t i = 0; i < driver_list::total(); ++i)
    {
        ui_system_info const &info = m_list.systems()[i];
        EXPECT_EQ(info.driver, &driver_list::driver(i));
        EXPECT_EQ(info.index, int(i));
        EXPECT_FALSE(info.available);
        EXPECT_TRUE(info.description_reading.empty());
        // The default description has a search key of its own only where a translation has
        // replaced it, so without a names file both of these stay empty.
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
    // A system whose parent is a BIOS shows the parent's name but is not a clone; uiclonek is a
    // true clone; uiorphan is no clone either and shows its parent's short name, as no description
    // stands for it.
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
    // The manufacturer and the description are joined by a space before folding: "Test" and "UI
    // Plain" give "test ui plain".
    EXPECT_EQ(record("uiplain").search_manufacturer_description, U"test ui plain");
    EXPECT_TRUE(record("___empty").search_shortname.empty());

    // The drivers share the manufacturer "Test", and the filter data keeps it once.
    std::vector<std::string> const &manufacturers = m_list.filter_data().manufacturers();
    EXPECT_EQ(manufacturers, std::vector<std::string>{"Test"});
}

TEST_F(SystemList, NamesFileTranslatesWarnsAndKeepsTheFirstDescriptionAndTheLastReading)
{
    // Has to exist before the build, because the warnings are given while the names file is read.
    zelk::test::output_capture capture;
    // Each line holds a short name, a description and an optional reading, parted by tabs; a
    // fourth field is dropped. The rows cover a byte order mark, both kinds of line end, padding,
    // a repeated system, blank fields, a name in the wrong case, a line without a tab and an
    // unknown system.
    build("\xEF\xBB\xBFuiplain\tPlaine\tplaine\r\n"
          "uiplain\tPlain Two\t  Zed reading  \r\n"
          "uikbd\t Clavier \t   \n"
          "UIDIPS\tWrong case\n"
          "uiinfo\t  \n"
          "no tab here\n"
          "nosuchsys\tNothing\n"
          "uiclone\tLe Clone\tclone reading\textra ignored\n"
          "uiorphan\tOrphelin\n");
    // Only three rows warn. The wrong case, the missing tab, the unknown system and the extra
    // field pass without a word.
    EXPECT_EQ(capture.warnings(), "Multiple translated descriptions for system 'uiplain' ('Plaine' and 'Plain Two')\n"
                                  "Empty translated description reading for system 'uikbd'\n"
                                  "Empty translated description for system 'uiinfo'\n");
    EXPECT_EQ(record("uiplain").description, "Plaine");
    // The repeated row loses its description to the first one but still replaces the reading,
    // which is trimmed of the blanks around it.
    EXPECT_EQ(record("uiplain").description_reading, L"Zed reading");
    EXPECT_EQ(record("uiplain").search_description_reading, U"zed reading");
    EXPECT_EQ(record("uiplain").search_manufacturer_reading, U"test zed reading");
    // With a translation in place, the untranslated name gets keys as well, so that a search can
    // still find the system by it.
    EXPECT_EQ(record("uiplain").search_default_description, U"ui plain");
    EXPECT_EQ(record("uiplain").search_manufacturer_default_description, U"test ui plain");
    EXPECT_EQ(record("uikbd").description, "Clavier");
    EXPECT_TRUE(record("uikbd").description_reading.empty());
    // Short names are matched with their case, so the row for "UIDIPS" leaves this system
    // untranslated.
    EXPECT_EQ(record("uidips").description, "UI DIP Switches");
    EXPECT_TRUE(record("uidips").search_default_description.empty());
    EXPECT_EQ(record("uiinfo").description, "UI Information");
    // With a names file the empty driver gets its type's full name, while without one its
    // description stays empty.
    EXPECT_EQ(record("___empty").description, driver_list::driver(0).type.fullname());
    // A clone takes both the translated description and the reading of its parent.
    EXPECT_EQ(record("uiclonek").parent, "Le Clone");
    EXPECT_EQ(record("uiclonek").parent_reading, L"clone reading");
    EXPECT_EQ(record("uiorphan").parent, "uigone");
    EXPECT_EQ(record("uiorphan").description, "Orphelin");
}

TEST_F(SystemList, BrowserOrderKeepsFamiliesUnderTheirParentAndLeavesTheEmptyDriverOut)
{
    // Readings reorder: "uiplain" sorts first by its reading, the clone follows its parent.
    build("uiplain\tPlain\t   AAA first\nuiclone\tZZ Clone\nuiclonek\tAAA Clone kid\n");
    // The pointers stay good because nothing resets the list before the test ends.
    std::vector<ui_system_info const *> sorted;
    for (ui_system_info const &info : m_list.sorted_list())
        sorted.push_back(&info);
    ASSERT_EQ(sorted.size(), driver_list::total() - 1);
    EXPECT_EQ(sorted.front(), &record("uiplain"));
    // By its own name, "AAA Clone kid", this clone would come near the front; it stands last
    // because its parent "ZZ Clone" sorts last among the families.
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
    // The hook runs on the build thread and refers to these locals, so the gate must be opened
    // before the test returns; otherwise the reset in the fixture's destructor would wait for
    // ever.
    std::mutex gate_mutex;
    std::condition_variable gate;
    bool release = false;
    m_list.set_build_hook(
        [&](unsigned bit)
        {
            // The hook is called before its bit is published, so holding it here keeps
            // AVAIL_SORTED unset while the earlier bits are already out.
            if (bit == system_list::AVAIL_SORTED)
            {
                std::unique_lock<std::mutex> lock(gate_mutex);
                // The predicate makes the wait return at once if the gate was opened before the
                // build got here.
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
    // Gives the waiter time to return wrongly. Too short a pause could only let such a return go
    // unnoticed; it cannot make correct code fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(m_list.is_available(system_list::AVAIL_NAMES | system_list::AVAIL_BIOS_COUNT));
    EXPECT_FALSE(m_list.is_available(system_list::AVAIL_SORTED));
    {
        // Changing the flag under the mutex means that the build thread cannot miss the
        // notification between testing the flag and going to sleep.
        std::lock_guard<std::mutex> lock(gate_mutex);
        release = true;
    }
    gate.notify_all();
    waiter.join();
    EXPECT_TRUE(returned.load());
}

TEST_F(SystemList, CacheDataTwiceBuildsOnceAndAfterAResetBuildsAgain)
{
    // The second call rewrites the names file as well, so the old name below shows that the file
    // was not read again.
    build("uiplain\tFirst\n");
    // A second call while built reads no options: the old names stay.
    build("uiplain\tSecond\n");
    EXPECT_EQ(record("uiplain").description, "First");
    // The reset drops the records and clears the bits, which is what allows the next call to start
    // a new build.
    m_list.reset_cache();
    EXPECT_FALSE(m_list.is_available(system_list::AVAIL_BIOS_COUNT));
    EXPECT_TRUE(m_list.systems().empty());
    build("uiplain\tSecond\n");
    EXPECT_EQ(record("uiplain").description, "Second");
}

TEST_F(SystemList, AFailingBuildIsReportedAndPublishesEveryBit)
{
    zelk::test::output_capture capture;
    // The exception is thrown on the build thread. The build has to catch it there, as an
    // exception leaving a thread's function ends the process, and has to set the remaining bits
    // for those who wait.
    m_list.set_build_hook(
        [](unsigned bit)
        {
            if (bit == system_list::AVAIL_FILTER_DATA)
                throw std::runtime_error("injected");
        });
    ui_options const options;
    m_list.cache_data(options);
    m_list.wait_available(system_list::AVAIL_ALL); // would hang without the fallback
    // Joins the build thread, so the error output is complete before it is read.
    m_list.reset_cache();
    EXPECT_EQ(capture.errors(), "Error building the system list: injected\n");
    EXPECT_TRUE(m_list.systems().empty());
}

TEST_F(SystemList, ManyWaitersAndAResetDuringTheBuild)
{
    ui_options const options;
    std::vector<std::thread> waiters;
    // One slot for each thread, sized in advance, so the threads can write without a lock; the
    // joins below make the values visible here.
    std::vector<std::size_t> seen(4, 0);
    m_list.cache_data(options);
    for (std::size_t i = 0; i < seen.size(); ++i)
        waiters.emplace_back(
            [this, &seen, i]
            {
                // The sorted list may be read as soon as this bit is set, even though the build
                // may still be working on later steps.
                m_list.wait_available(system_list::AVAIL_SORTED);
                seen[i] = m_list.sorted_list().size();
            });
    for (std::thread &waiter : waiters)
        waiter.join();
    for (std::size_t count : seen)
        EXPECT_EQ(count, driver_list::total() - 1);
    // The second reset comes right after the start, so it may meet the build at any step; none of
    // its bits may remain set afterwards.
    m_list.reset_cache();
    m_list.cache_data(options);
    m_list.reset_cache(); // joins the running build
    EXPECT_FALSE(m_list.is_available(system_list::AVAIL_BIOS_COUNT));
}

TEST_F(SystemList, PublishedPiecesAreReadWhileTheBuildGoesOn)
{
    // Each later step waits a little, so the reads below overlap the build's writes of later keys.
    m_list.set_build_hook(
        [](unsigned bit)
        {
            // The bits are compared as numbers: each one above AVAIL_FILTER_DATA is delayed, and
            // the two search keys are named in case they lie below it.
            if (bit > system_list::AVAIL_FILTER_DATA || bit == system_list::AVAIL_SEARCH_SHORTNAME ||
                bit == system_list::AVAIL_SEARCH_DESCRIPTION)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
    ui_options const options;
    m_list.cache_data(options);
    m_list.wait_available(system_list::AVAIL_SORTED | system_list::AVAIL_FILTER_DATA);
    std::size_t reads = 0;
    bool saw_partial = false;
    while (!m_list.is_available(system_list::AVAIL_ALL))
    {
        // Read once for each round, before the loop over the records, so the short name keys are
        // touched only when their bit was already seen set. Reading them on a guess would race
        // with the build thread.
        bool const short_names = m_list.is_available(system_list::AVAIL_SEARCH_SHORTNAME);
        // Notes a round in which one key was out and a later one was not, and stays true from then
        // on. It proves that the reads really ran beside the build.
        saw_partial = saw_partial || (short_names && !m_list.is_available(system_list::AVAIL_SEARCH_MANUF_DESCRIPTION));
        for (ui_system_info const &info : m_list.sorted_list())
        {
            // Descriptions and manufacturers belong to the bits waited for above, so they can be
            // read in any round.
            reads += info.description.size() + m_list.filter_data().manufacturers().size();
            if (short_names)
                reads += info.search_shortname.size();
        }
    }
    // The sum matters little; using the values keeps the reads from being pointless.
    EXPECT_GT(reads, 0u);
    EXPECT_TRUE(saw_partial) << "the reads overlapped the later steps";
}

TEST(SystemListExit, AProcessEndingDuringABuildEndsCleanly)
{
    // In this style the child process runs the test binary afresh instead of carrying on from a
    // fork, which suits a process that has already used threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The hook makes each step take 30 ms, so the build is still under way when the child exits
    // after the names. Code 3 tells the wanted exit from a crash, and the empty pattern accepts
    // whatever the child prints.
    EXPECT_EXIT(
        {
            system_list &list = system_list::instance();
            list.reset_cache();
            list.set_build_hook([](unsigned) { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
            ui_options const options;
            list.cache_data(options);
            list.wait_available(system_list::AVAIL_NAMES);
            std::exit(3); // the list's destructor joins the running build
        },
        ::testing::ExitedWithCode(3), "");
}

// Made-up names: accents, capitals, letters that sort after Z in Swedish, Greek and Cyrillic.
std::vector<std::string> const COLLATION_NAMES = {
    "Zebra Run", "Äpple Quest", "apple quest", "Apple Quest", "Ångström", "Öl Tower", "Ola",    "olé",       "Ole",
    "Éclair",    "eclair",      "Eclair 2",    "Émile",       "Ω Omega",  "Alpha",    "alpha",  "Ärlig",     "Ås",
    "Åsa",       "Zorro",       "Øre",         "Yngve",       "Ünder",    "Under",    "vågen",  "Vagen",     "Wagen",
    "Straße",    "Strasse",     "Ça va",       "Cava",        "Ñandú",    "Nandu",    "Ζήτα",   "Альфа",     "Яблоко",
    "Борщ",      "Æble",        "Aeble",       "Île",         "Ile",      "Œuvre",    "Oeuvre", "Ärta",      "Årstid",
    "Örn",       "Ödla",        "Zäta",        "Zeta",        "Bäver",    "Baver",    "Ängel",  "Ängelholm", "Ängla",
    "Å",         "Ä",           "Ö",           "Z",           "A",        "Ø Dansk"};

// The order "sort -s" gives the names under the current locale, and the order of Python's
// sorted(key=locale.strxfrm); both must agree for the judgement to mean anything.
std::vector<std::string> judged_order(std::vector<std::string> const &names)
{
    zelk::test::temp_folder folder;
    std::string const input = (folder.path() / "names").string();
    {
        // The inner block closes the file, so that every name is written before the commands read
        // it.
        std::ofstream out(input, std::ios::binary);
        for (std::string const &name : names)
            out << name << '\n';
    }
    // A null argument only asks for the current collation. It has to be passed on by name, because
    // a child process does not take over what setlocale() set in this one.
    std::string const locale = std::setlocale(LC_COLLATE, nullptr);
    // With -s, names that compare equal keep their input order instead of being parted by their
    // bytes. Python's sorted() is stable as well, so ties cannot make the two judges differ.
    zelk::test::command_result const sorted = zelk::test::run_command("LC_ALL=" + zelk::test::shell_quote(locale) +
                                                                      " sort -s " + zelk::test::shell_quote(input));
    zelk::test::command_result const python = zelk::test::run_command(
        std::string(ZELK_PYTHON3) + " -c " +
        zelk::test::shell_quote("import locale, sys\nlocale.setlocale(locale.LC_ALL, sys.argv[1])\n"
                                "names = open(sys.argv[2], encoding='utf-8').read().splitlines()\n"
                                "print('\\n'.join(sorted(names, key=locale.strxfrm)))\n") +
        " " + zelk::test::shell_quote(locale) + " " + zelk::test::shell_quote(input));
    EXPECT_EQ(sorted.status, 0);
    EXPECT_EQ(python.status, 0) << python.out;
    EXPECT_EQ(sorted.out, python.out) << "the two judges disagree under " << locale;
    std::vector<std::string> order;
    std::istringstream lines(sorted.out);
    for (std::string line; std::getline(lines, line);)
        order.push_back(line);
    return order;
}

// Every collation the browsers use, under one locale: the category files and groups, and the
// browser order of systems named from a names file.
void check_collation(system_list &list, std::filesystem::path const &dir)
{
    std::vector<std::string> const expected = judged_order(COLLATION_NAMES);
    ASSERT_EQ(expected.size(), COLLATION_NAMES.size());
    // If the names were already in order, a build that sorted nothing would pass.
    EXPECT_NE(expected, COLLATION_NAMES);

    std::filesystem::create_directories(dir / "categories");
    {
        // One group for each name, each with the same system in it, so that only the order of the
        // groups is tested.
        std::ofstream file(dir / "categories" / "groups.ini", std::ios::binary);
        for (std::string const &name : COLLATION_NAMES)
            file << '[' << name << "]\nuiplain\n";
    }
    // The first twelve names serve as file names as well; with groups.ini that makes thirteen
    // files.
    for (std::size_t i = 0; i < 12; ++i)
        std::ofstream(dir / "categories" / (COLLATION_NAMES[i] + ".ini"), std::ios::binary) << "[One]\nuiplain\n";
    ui_options options;
    options.set_value("categorypath", (dir / "categories").string(), OPTION_PRIORITY_CMDLINE);
    // Made after the files are written and under the locale being tested, since it reads and sorts
    // them as it is built.
    inifile_manager const files(options);
    std::vector<std::string> file_names;
    for (std::size_t i = 0; i < files.file_count(); ++i)
        file_names.push_back(files.file_name(i));
    // Judged afresh rather than taken from the expected order, because the ending takes part in
    // the comparison of whole file names.
    std::vector<std::string> ini_names(COLLATION_NAMES.begin(), COLLATION_NAMES.begin() + 12);
    for (std::string &name : ini_names)
        name += ".ini";
    ini_names.push_back("groups.ini");
    EXPECT_EQ(file_names, judged_order(ini_names));
    auto const groups = std::find(file_names.begin(), file_names.end(), "groups.ini") - file_names.begin();
    std::vector<std::string> group_names;
    for (std::size_t i = 0; i < files.category_count(std::size_t(groups)); ++i)
        group_names.push_back(files.category_name(std::size_t(groups), i));
    EXPECT_EQ(group_names, expected);

    // Each system gets a name; parents follow the judged order, clones stay under their parent.
    std::string names_file;
    std::vector<std::string> parents;
    std::size_t next = 0;
    for (std::size_t i = 0; i < driver_list::total(); ++i)
    {
        game_driver const &driver = driver_list::driver(i);
        if (!std::strcmp(driver.name, "___empty"))
            continue;
        // The names are used again from the start when there are more systems than names, so
        // several systems may share one. The counter moves on only for systems that get a line.
        names_file += std::string(driver.name) + '\t' + COLLATION_NAMES[next++ % COLLATION_NAMES.size()] + '\n';
    }
    std::ofstream(dir / "names.lst", std::ios::binary) << names_file;
    options.set_value("historypath", dir.string(), OPTION_PRIORITY_CMDLINE);
    options.set_value("system_names", "names.lst", OPTION_PRIORITY_CMDLINE);
    // Without the reset a list that is already built would ignore the new options and keep the
    // order of the previous locale.
    list.reset_cache();
    list.cache_data(options);
    list.wait_available(system_list::AVAIL_ALL);
    std::vector<std::string> sorted_parents;
    for (ui_system_info const &info : list.sorted_list())
        if (!info.is_clone)
            sorted_parents.push_back(info.description);
    // Judging the list's own output is enough: if it is in order, a stable sort gives it back
    // unchanged, equal names included.
    EXPECT_EQ(sorted_parents, judged_order(sorted_parents));
    // Follows the list from family to family: each system that is no clone opens a new one, and
    // the clones after it must name it as their parent.
    std::string current_parent;
    for (ui_system_info const &info : list.sorted_list())
    {
        if (!info.is_clone)
            current_parent = info.description;
        else
            EXPECT_EQ(info.parent, current_parent) << info.driver->name << " sits outside its family";
    }
}

TEST_F(SystemList, CollationFollowsTheCLibraryAndPythonInTwoLocales)
{
    // Copied into a string, because the text that setlocale() returns may be overwritten by the
    // next call.
    std::string const previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    check_collation(m_list, m_dir / "c");
    // By code point: Ä (U+00C4) before Å (U+00C5), capitals before small letters.
    EXPECT_EQ(judged_order({"Åsa", "Ärta", "apple", "Apple"}),
              (std::vector<std::string>{"Apple", "apple", "Ärta", "Åsa"}));
    // Put back before the second half, so that the Swedish part starts from the locale the process
    // had.
    std::setlocale(LC_ALL, previous.c_str());

    zelk::test::generated_locale const swedish("sv_SE", "UTF-8");
    // Where the locale cannot be had, the test ends here, with the first half already checked.
    if (!zelk::test::require_locale(swedish))
        return;
    // Its own subfolder keeps the category files of the first run out of this one.
    check_collation(m_list, m_dir / "sv");
    // In Swedish Å, Ä and Ö come after Z, in that order.
    EXPECT_EQ(judged_order({"Ärta", "Zeta", "Åsa", "Alpha"}),
              (std::vector<std::string>{"Alpha", "Zeta", "Åsa", "Ärta"}));
}

// The search keys of 500 made-up names against Python's NFD with case folding, code point for
// code point. Known differences of the folding: none.
TEST(SearchKeys, MatchPythonsDecompositionAndCaseFolding)
{
    // The fixed seed gives the same names on every run. Each output line holds a name, a tab and
    // the key's code points in hexadecimal. Folding can lengthen a key: "Straße" becomes the seven
    // letters of "strasse", 73 74 72 61 73 73 65.
    std::string const script = R"(
import random, unicodedata
random.seed(71)
pieces = ["Straße", "ǅemal", "Ωμέγα", "ΣΊΣΥΦΟΣ", "Ёлка", "Щука", "ＦＵＬＬ", "ﬁne", "ﬀ", "Æther", "Œuvre", "İstanbul",
          "ǰ", "ẞig", "Ĳssel", "Ångström", "Über", "ﬅ", "Ⅻ", "K", "µ", "Ǆ", "ῼ", "Ⓐ", "ｶﾀ", "e\u0301", "naïve", "Ça", "Ø",
          "plain", "Zelk", "42", "İi", "ß", "ΐ", "ﬃ"]
for i in range(500):
    name = " ".join(random.choice(pieces) for _ in range(random.randint(1, 4)))
    key = unicodedata.normalize("NFD", name).casefold()
    print(name + "\t" + " ".join("%x" % ord(c) for c in key))
)";
    zelk::test::command_result const made =
        zelk::test::run_command(std::string(ZELK_PYTHON3) + " -c " + zelk::test::shell_quote(script));
    ASSERT_EQ(made.status, 0);
    std::istringstream lines(made.out);
    int compared = 0;
    for (std::string line; std::getline(lines, line); ++compared)
    {
        // The pieces contain no tab, so the first one parts the name from its key.
        std::size_t const tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos);
        std::u32string expected;
        std::istringstream points(line.substr(tab + 1));
        // Reads numbers until the line is used up, so a key may have any length.
        for (unsigned long point; points >> std::hex >> point;)
            expected.push_back(char32_t(point));
        EXPECT_EQ(ui::search_key(line.substr(0, tab)), expected) << line.substr(0, tab);
    }
    // Guards against output that is empty or cut short, for which the loop alone would report
    // nothing.
    EXPECT_EQ(compared, 500);
}

} // namespace
