/*
 * Compares folder listings with what the find tool reports for the same folder, then covers the
 * edges: empty folders, the empty name, paths that must not open, and files removed during a
 * listing. A helper reads a whole listing into a map keyed by name, so the host's order of entries
 * does not matter. Fixtures are created beneath a temporary folder supplied by the base class.
 */
#include "lib/osdcore/osdfile.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using zelk::test::run_command;
using zelk::test::shell_quote;
using entry_type = osd::directory::entry::entry_type;

namespace
{

// Holds the compared part of an entry; the defaulted equality lets whole maps be compared at once.
struct listed
{
    entry_type type;
    std::uint64_t size;
    std::int64_t seconds;
    std::int64_t nanoseconds;

    bool operator==(listed const &) const = default;
};

// Lets GoogleTest print readable values when two listings differ.
std::ostream &operator<<(std::ostream &out, listed const &l)
{
    return out << "type " << int(l.type) << " size " << l.size << " mtime " << l.seconds << "." << l.nanoseconds;
}

// Reads a whole listing; fails the test on a repeated name.
std::map<std::string, listed> list(std::string const &folder, osd::directory::fill what = osd::directory::fill::full)
{
    std::map<std::string, listed> result;
    auto dir = osd::directory::open(folder, what);
    // The ASSERT macros return without a value and cannot be used in a function that returns a
    // map, hence the explicit early return below.
    EXPECT_TRUE(dir) << folder;
    if (!dir)
        return result;
    while (auto const *entry = dir->read())
    {
        auto const since = entry->last_modified.time_since_epoch();
        // Floor keeps the nanoseconds non-negative before 1970 too: half a second before the epoch
        // becomes -1 s and 500,000,000 ns, where truncation would give 0 and -500,000,000.
        auto const seconds = std::chrono::floor<std::chrono::seconds>(since);
        listed const item{entry->type, entry->size, seconds.count(),
                          std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count()};
        EXPECT_TRUE(result.emplace(entry->name, item).second) << "listed twice: " << entry->name;
    }
    return result;
}

} // namespace

class OsdDirectory : public zelk::test::TempDirTest
{
};

TEST_F(OsdDirectory, ListingMatchesFind)
{
    ZELK_REQUIRE_TOOL("find");
    ZELK_REQUIRE_TOOL("truncate");
    std::string const root = tmp("fixture");
    ASSERT_EQ(::mkdir(root.c_str(), 0777), 0);
    zelk::test::write_file(root + "/small.txt", "some text");
    zelk::test::write_file(root + "/empty", "");
    ASSERT_EQ(::mkdir((root + "/folder").c_str(), 0777), 0);
    // Would show up as an extra name if the listing descended into subfolders.
    zelk::test::write_file(root + "/folder/inside", "not listed");
    ASSERT_EQ(::symlink("small.txt", (root + "/file-link").c_str()), 0);
    ASSERT_EQ(::symlink("folder", (root + "/folder-link").c_str()), 0);
    // With no target to follow, find reports the link itself, so the expected size is 7, the
    // length of "nowhere".
    ASSERT_EQ(::symlink("nowhere", (root + "/dangling").c_str()), 0);
    ASSERT_EQ(::symlink("folder-link", (root + "/link-to-link").c_str()), 0);
    ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0666), 0);
    // Pipes and devices, also behind links, are of their own kind: never opened to read.
    ASSERT_EQ(::symlink("pipe", (root + "/pipe-link").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", (root + "/device-link").c_str()), 0);
    zelk::test::write_file(root + "/latin1-\xE9\xFF", "bytes as the host gives them");
    // 5 GiB is 5,368,709,120 bytes, more than 32 bits can hold, so a truncated size would show.
    ASSERT_EQ(run_command("truncate -s 5G " + shell_quote(root + "/huge")).status, 0);

    // With -L, find describes the target of a link, as the listing must; -mindepth 1 leaves out
    // the folder itself.
    auto const judged =
        run_command("find -L " + shell_quote(root) + " -mindepth 1 -maxdepth 1 -printf '%f %y %s %T@\\n'");
    ASSERT_EQ(judged.status, 0);
    std::map<std::string, listed> expected;
    std::istringstream lines(judged.out);
    for (std::string line; std::getline(lines, line);)
    {
        // name type size seconds.fraction; the fixture's names hold no spaces.
        std::istringstream fields(line);
        std::string name, type, size, mtime;
        fields >> name >> type >> size >> mtime;
        auto const dot = mtime.find('.');
        // Brings the fraction to exactly nine digits, whole nanoseconds: "5" becomes "500000000",
        // and a tenth digit is cut off.
        std::string const fraction = (mtime.substr(dot + 1) + "000000000").substr(0, 9);
        // find -L says "l" for a link that leads nowhere.
        entry_type const kind = (type == "d")                  ? entry_type::DIR
                                : (type == "f" || type == "l") ? entry_type::FILE
                                                               : entry_type::OTHER;
        expected[name] = {kind, std::stoull(size), std::stoll(mtime.substr(0, dot)), std::stoll(fraction)};
    }
    // Guards the reference itself: a line lost or misread in find's output stops the test here.
    ASSERT_EQ(expected.size(), 12u) << judged.out;
    EXPECT_EQ(expected.at("device-link").type, entry_type::OTHER);

    auto actual = list(root);
    // Asserted before the lookups below, because operator[] would silently insert a missing name.
    // Both period entries are then erased, as find does not print them.
    ASSERT_EQ(actual.count("."), 1u);
    ASSERT_EQ(actual.count(".."), 1u);
    EXPECT_EQ(actual["."].type, entry_type::DIR);
    EXPECT_EQ(actual[".."].type, entry_type::DIR);
    actual.erase(".");
    actual.erase("..");
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actual["huge"].size, 5ull << 30);

    // Names and types only: the same types (links followed), no sizes or times.
    auto typed = list(root, osd::directory::fill::types);
    typed.erase(".");
    typed.erase("..");
    // Overwrites the expected sizes and times in place, so this must stay after the full
    // comparison.
    for (auto &[name, item] : expected)
        item = {item.type, 0, 0, 0};
    EXPECT_EQ(typed, expected);
}

TEST_F(OsdDirectory, EmptyFolderGivesOnlyThePeriodEntries)
{
    auto dir = osd::directory::open(m_tmp.str());
    ASSERT_TRUE(dir);
    std::set<std::string> names;
    // The two entries may come in either order, so they are gathered in a set.
    for (int i = 0; i < 2; ++i)
    {
        auto const *entry = dir->read();
        ASSERT_TRUE(entry);
        names.insert(entry->name);
    }
    EXPECT_EQ(names, (std::set<std::string>{".", ".."}));
    EXPECT_EQ(dir->read(), nullptr);
    // Reading past the end must keep giving null and not start over.
    EXPECT_EQ(dir->read(), nullptr);
}

TEST_F(OsdDirectory, EmptyNameListsTheCurrentFolder)
{
    zelk::test::write_file(tmp("here"), "x");
    ::mkdir(tmp("there").c_str(), 0777);
    char previous[4096];
    ASSERT_TRUE(::getcwd(previous, sizeof(previous)));
    ASSERT_EQ(::chdir(m_tmp.str().c_str()), 0);
    // The working folder belongs to the whole process. The helper reports failures without
    // aborting, so the old folder is restored before the listing is judged.
    auto const listing = list("");
    ASSERT_EQ(::chdir(previous), 0);
    std::set<std::string> names;
    for (auto const &[name, item] : listing)
        names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "here", "there"}));
    EXPECT_EQ(listing.at("there").type, entry_type::DIR);
    EXPECT_EQ(listing.at("here").type, entry_type::FILE);
}

TEST_F(OsdDirectory, OnlyFoldersOpen)
{
    zelk::test::write_file(tmp("plain"), "x");
    ASSERT_EQ(::symlink("plain", tmp("link").c_str()), 0);
    // The last path has a zero byte after a real folder's name. Cut off at that byte it would
    // open, so it must be refused as a whole.
    for (std::string const &path :
         {tmp("plain"), tmp("link"), tmp("missing"), tmp("plain/x"), m_tmp.str() + std::string(1, '\0')})
        EXPECT_FALSE(osd::directory::open(path)) << path;
    EXPECT_TRUE(osd::directory::open(m_tmp.str() + "/"));
}

TEST_F(OsdDirectory, EntriesThatVanishWhileListedHaveTypeNone)
{
    for (int i = 0; i < 20; ++i)
        zelk::test::write_file(tmp("f" + std::to_string(i)), "data");
    auto dir = osd::directory::open(m_tmp.str());
    ASSERT_TRUE(dir);
    // The host fetches a small folder's names in one batch with the first entry.
    ASSERT_TRUE(dir->read());
    // Removal has to follow the first read: the names are already fetched, but the details of
    // later entries are not, so looking them up fails.
    for (int i = 0; i < 20; ++i)
        std::remove(tmp("f" + std::to_string(i)).c_str());
    int vanished = 0;
    while (auto const *entry = dir->read())
    {
        // The period entries still exist and keep their real type.
        if (entry->name[0] != 'f')
            continue;
        EXPECT_EQ(entry->type, entry_type::NONE) << entry->name;
        EXPECT_EQ(entry->size, 0u);
        EXPECT_EQ(entry->last_modified.time_since_epoch().count(), 0);
        ++vanished;
    }
    // Without this the test would pass with nothing checked if the host no longer returned the
    // removed names. The exact count is open, since the first read may already have used up one
    // file.
    EXPECT_GT(vanished, 0);
}
