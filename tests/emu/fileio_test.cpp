/*
 * Checks how a file name is turned into a list of places to try and what is then read from the
 * first that answers. The search-path iterator and the folder lister are tested first, then
 * emu_file itself: loose files, names in another case, ZIP and 7-Zip members, and damaged
 * archives. A shared fixture gives its tests a temporary current folder and clears the archive
 * cache. Expected contents and hashes often come from the command-line tools, and the last group
 * runs small probe tests under strace to compare the exact sequence of files opened.
 */
#include "emu/fileio.h"

#include "emu/filecase.h"

#include "tests/support/archivesupport.h"
#include "emu/emucore.h"
#include "lib/util/hashing.h"
#include "tests/support/testsupport.h"
#include "lib/util/unzip.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Member lengths claimed by hostile archives must come back as failed allocations.
extern "C" char const *__asan_default_options()
{
    // Without this option an allocation that large ends the process under AddressSanitizer instead
    // of failing in a way the code can report. The sanitizer's runtime calls this function by
    // name, so its name and C linkage are fixed.
    return "allocator_may_return_null=1";
}
#endif

using namespace zelk::test;

namespace
{

// The archive kinds emu_file tries, in order.
std::vector<std::string> const archive_suffixes = {".zip", ".7z"};

std::uint32_t crc_of(std::string_view data)
{
    util::crc32_creator creator;
    creator.append(data.data(), std::uint32_t(data.size()));
    return creator.finish();
}

// Reads from the current position to the end in chunks, stopping at the first read that returns 0.
// A read error looks the same as the end here, so callers see it as text that is too short.
std::string read_all(emu_file &file)
{
    std::string result;
    char buffer[4096];
    while (std::uint32_t const got = file.read(buffer, sizeof(buffer)))
        result.append(buffer, got);
    return result;
}

// Gives the CRC-32 as text, or "none" when the collection holds none, so that a missing hash fails
// a comparison with something readable. sha1_text does the same for SHA-1.
std::string crc_text(util::hash_collection const &hashes)
{
    std::uint32_t crc = 0;
    return hashes.crc(crc) ? util::crc32_t(crc).as_string() : std::string("none");
}

std::string lower(std::string text)
{
    // The cast matters: tolower is undefined for negative values, which a plain char above 0x7f
    // can have.
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string sha1_text(util::hash_collection const &hashes)
{
    util::sha1_t sha1;
    return hashes.sha1(sha1) ? sha1.as_string() : std::string("none");
}

// The first word of a tool's output for one file (crc32, sha1sum).
std::string tool_digest(std::string const &tool, std::string const &path)
{
    // The path is quoted for the shell, and the output is cut at the first blank because sha1sum
    // prints the file name after the digest. With no blank in it, the whole output is returned.
    auto const result = run_command(tool + " " + shell_quote(path));
    EXPECT_EQ(result.status, 0) << tool;
    return result.out.substr(0, result.out.find_first_of(" \t\n"));
}

// Changes the current folder for its lifetime.
class current_folder
{
public:
    // The old folder is recorded in the initialiser, before the change; if the change throws, no
    // destructor runs and nothing needs to be put back.
    explicit current_folder(std::filesystem::path const &folder) : m_old(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~current_folder()
    {
        // The error_code form keeps a failure to return from throwing out of the destructor, which
        // would end the program.
        std::error_code ec;
        std::filesystem::current_path(m_old, ec);
    }
    current_folder(current_folder const &) = delete;
    current_folder &operator=(current_folder const &) = delete;

private:
    std::filesystem::path m_old;
};

// Each test works in its own folder, which is the current folder meanwhile, so relative search
// paths such as "roms;extra" name folders inside it.
class EmuFileTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        // Tests reuse relative names such as roms.zip for different contents, so an archive cached
        // by an earlier test must not be handed to this one.
        util::archive_file::cache_clear();
        m_cwd.emplace(m_tmp.path());
    }

    void TearDown() override
    {
        // The test's folder is left before the fixture's temporary folder goes away, and the cache
        // is emptied so that no archive from it outlives the test.
        m_cwd.reset();
        util::archive_file::cache_clear();
    }

    // Writes a file, making its folders; the path is relative to the test's folder.
    static void put(std::string const &path, std::string_view data)
    {
        std::filesystem::path const p(path);
        // A bare file name has an empty parent path, which create_directories would reject.
        if (p.has_parent_path())
            std::filesystem::create_directories(p.parent_path());
        write_file(path, data);
    }

    // Info-ZIP zip of `members` (paths relative to `from`) into `archive`.
    void zip(std::string const &archive, std::string const &from, std::vector<std::string> const &members,
             std::string const &options = "-9")
    {
        // The command changes to the source folder before it runs zip, so the target is spelled
        // from the temporary folder's full path; the members stay relative and are stored under
        // those names.
        std::filesystem::path const target = m_tmp.path() / archive;
        if (target.has_parent_path())
            std::filesystem::create_directories(target.parent_path());
        std::string command =
            "cd " + shell_quote(from) + " && zip -q -X " + options + " " + shell_quote(target.string());
        for (auto const &member : members)
            command += " " + shell_quote(member);
        ASSERT_EQ(run_command(command).status, 0) << command;
    }

    // 7-Zip's 7z a of `members` (paths relative to `from`) into `archive`.
    void seven_zip(std::string const &archive, std::string const &from, std::vector<std::string> const &members,
                   std::string const &options = "")
    {
        std::filesystem::path const target = m_tmp.path() / archive;
        if (target.has_parent_path())
            std::filesystem::create_directories(target.parent_path());
        std::string command =
            "cd " + shell_quote(from) + " && 7z a -bd -mmt=1 " + options + " " + shell_quote(target.string());
        for (auto const &member : members)
            command += " " + shell_quote(member);
        ASSERT_EQ(run_command(command + " >/dev/null").status, 0) << command;
    }

    // The "key = value" fields of one member in 7z l -slt.
    static std::map<std::string, std::string> seven_zip_listing(std::string const &archive, std::string const &member)
    {
        // Reads the listing line by line. Each member is a block that starts with its Path and
        // ends at a blank line, so fields are collected from the wanted Path up to the next blank;
        // an absent member gives an empty map.
        std::istringstream lines(run_command("7z l -slt " + shell_quote(archive)).out);
        std::map<std::string, std::string> fields;
        bool in_member = false;
        std::string line;
        while (std::getline(lines, line))
        {
            auto const equals = line.find(" = ");
            if (equals == std::string::npos)
            {
                if (line.empty() && in_member)
                    break;
                continue;
            }
            std::string const key = line.substr(0, equals);
            std::string const value = line.substr(equals + 3);
            // Set at each Path line, so another member's block, or the archive's own header,
            // switches collecting off again.
            if (key == "Path")
                in_member = (value == member);
            if (in_member)
                fields[key] = value;
        }
        return fields;
    }

    // Flips a byte of a stored member's data inside an archive.
    static void damage(std::string const &archive, std::string_view content)
    {
        // Needs a member that was stored, not compressed, since it looks for the content as plain
        // bytes. Changing one byte in the middle leaves the length and the archive's headers as
        // they were, so the archive still opens and just the member's CRC-32 fails to match.
        std::string bytes = read_file(archive);
        auto const at = bytes.find(content);
        ASSERT_NE(at, std::string::npos);
        bytes[at + content.size() / 2] ^= 0x55;
        write_file(archive, bytes);
    }

    std::optional<current_folder> m_cwd;
};

using FileEnumerator = EmuFileTest;

// ---------------------------------------------------------------------------------------------
// path_iterator

std::vector<std::string> entries(path_iterator iterator)
{
    // The iterator came in by value, so going through it leaves the caller's own position alone.
    std::vector<std::string> result;
    std::string entry;
    while (iterator.next(entry))
        result.push_back(entry);
    return result;
}

// A separator splits the text, and one at the very end adds nothing: "a;" gives one entry, while
// ";a" and "a;;b" keep their empty ones. An empty text still gives a single empty entry, and so
// does ";" alone, where the trailing separator is dropped.
TEST(PathIterator, SearchPathTexts)
{
    struct
    {
        char const *text;
        std::vector<std::string> expected;
    } const cases[] = {
        {"a;b", {"a", "b"}},
        {"a;", {"a"}},
        {";a", {"", "a"}},
        {"a;;b", {"a", "", "b"}},
        {"", {""}},
        {";", {""}},
        {"roms;/abs/path;~/x", {"roms", "/abs/path", "~/x"}},
    };
    for (auto const &c : cases)
    {
        // The same text goes through each constructor, as a C string, a temporary string, a named
        // string and a view, and has to split alike.
        EXPECT_EQ(entries(path_iterator(c.text)), c.expected) << c.text;
        EXPECT_EQ(entries(path_iterator(std::string(c.text))), c.expected) << c.text;
        std::string const text(c.text);
        EXPECT_EQ(entries(path_iterator(text)), c.expected) << c.text;
        EXPECT_EQ(entries(path_iterator(std::string_view(text))), c.expected) << c.text;
    }
    EXPECT_EQ(entries(path_iterator(static_cast<char const *>(nullptr))), std::vector<std::string>{""});
}

// A list is taken element by element without splitting, so "x;y" stays one folder name. An empty
// list behaves like an empty text and yields one empty entry.
TEST(PathIterator, ListsOfFolderTexts)
{
    struct
    {
        std::vector<std::string> folders;
        std::vector<std::string> expected;
    } const cases[] = {
        {{"x;y", "z"}, {"x;y", "z"}}, {{}, {""}},
        {{"a", ""}, {"a"}}, // the trailing empty folder goes with the trailing separator
        {{"", "a"}, {"", "a"}},       {{"game", "parent"}, {"game", "parent"}},
    };
    for (auto const &c : cases)
        EXPECT_EQ(entries(path_iterator(c.folders)), c.expected) << ::testing::PrintToString(c.folders);

    std::vector<std::string_view> const views = {"p;q", "r"};
    EXPECT_EQ(entries(path_iterator(views)), (std::vector<std::string>{"p;q", "r"}));
}

TEST(PathIterator, ResetCopiesAndExhaustion)
{
    path_iterator iterator("a;b;c");
    std::string entry;
    ASSERT_TRUE(iterator.next(entry));
    EXPECT_EQ(entry, "a");

    // A copy goes on from the second entry, independently of its original.
    path_iterator copy(iterator);
    EXPECT_EQ(entries(copy), (std::vector<std::string>{"b", "c"}));
    ASSERT_TRUE(iterator.next(entry));
    EXPECT_EQ(entry, "b");
    // Assignment replaces both the text and the position: after two entries of a;b;c were taken,
    // the assigned and then moved iterator has c left.
    path_iterator assigned("unrelated");
    assigned = iterator;
    path_iterator moved(std::move(assigned));
    EXPECT_EQ(entries(moved), std::vector<std::string>{"c"});

    ASSERT_TRUE(iterator.next(entry));
    // A marker in the output string shows that a failed next() leaves it untouched, and that
    // asking again past the end fails again.
    entry = "kept";
    EXPECT_FALSE(iterator.next(entry));
    EXPECT_EQ(entry, "kept");
    EXPECT_FALSE(iterator.next(entry));

    iterator.reset();
    EXPECT_EQ(entries(iterator), (std::vector<std::string>{"a", "b", "c"}));
    path_iterator list(std::vector<std::string>{"x;y", "z"});
    ASSERT_TRUE(list.next(entry));
    list.reset();
    EXPECT_EQ(entries(list), (std::vector<std::string>{"x;y", "z"}));
}

// ---------------------------------------------------------------------------------------------
// file_enumerator

std::vector<std::string> listed(file_enumerator &enumerator, char const *subdir)
{
    // The names are sorted because the host returns a folder's entries in no fixed order; a test
    // that cares about the order of the folders has to call next() itself.
    std::vector<std::string> names;
    while (osd::directory::entry const *const entry = enumerator.next(subdir))
        names.push_back(entry->name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FileEnumerator, EmptyEntryIsTheCurrentFolderAndMissingFoldersAreSkipped)
{
    // Two of the searched folders hold a sub folder: the current one, reached by the empty entry,
    // and other. That is why the dot entries come twice below, once from each.
    put("sub/x.txt", "x");
    put("sub/y.txt", "y");
    put("other/sub/z.txt", "z");
    put("other/w.txt", "w");

    file_enumerator enumerator(";missing;other");
    EXPECT_EQ(listed(enumerator, "sub"), (std::vector<std::string>{".", ".", "..", "..", "x.txt", "y.txt", "z.txt"}));
    EXPECT_EQ(enumerator.next("sub"), nullptr);

    // Folder by folder, in search-path order.
    file_enumerator ordered(std::vector<std::string>{"other", "missing", "", "other"});
    std::vector<std::string> names;
    while (osd::directory::entry const *const entry = ordered.next("sub"))
    {
        if (entry->name[0] != '.')
            names.push_back(entry->name);
    }
    ASSERT_EQ(names.size(), 4u);
    // The middle two names come from one folder and may arrive either way round. The outer two
    // must stay put, as they prove that other was listed first and again at the end.
    std::sort(names.begin() + 1, names.begin() + 3);
    EXPECT_EQ(names, (std::vector<std::string>{"z.txt", "x.txt", "y.txt", "z.txt"}));

    // Without a subfolder the folders themselves are listed.
    file_enumerator plain("other");
    EXPECT_EQ(listed(plain, nullptr), (std::vector<std::string>{".", "..", "sub", "w.txt"}));
}

TEST_F(FileEnumerator, FoldersEndingInASeparatorAndAbsoluteFolders)
{
    put("base/sub/a.txt", "a");
    std::string const absolute = tmp("base");
    // However the folder ends, joining it to the subfolder has to reach the same place, for
    // relative and absolute folders alike.
    for (std::string const &folder : {std::string("base/"), absolute + "/", absolute, std::string("base//")})
    {
        file_enumerator enumerator(folder);
        EXPECT_EQ(listed(enumerator, "sub"), (std::vector<std::string>{".", "..", "a.txt"})) << folder;
    }
    file_enumerator nothing("missing;also-missing");
    EXPECT_EQ(nothing.next("sub"), nullptr);
    EXPECT_EQ(nothing.next("sub"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// emu_file: construction and loose files

TEST(EmuFile, WriteWithCrcIsRefusedAtConstruction)
{
    std::uint32_t const bad = OPEN_FLAG_WRITE | OPEN_FLAG_HAS_CRC;
    // Runs a constructor call that must throw and compares the message. ADD_FAILURE is reached
    // only if nothing was thrown, and without it a silent success would pass.
    auto const expect_refused = [](auto &&make)
    {
        try
        {
            make();
            ADD_FAILURE() << "no exception";
        }
        catch (emu_fatalerror const &e)
        {
            EXPECT_STREQ(e.what(), "Attempted to open a file for write with OPEN_FLAG_HAS_CRC");
        }
    };
    expect_refused([&] { emu_file file(bad); });
    expect_refused([&] { emu_file file("roms", bad); });
    expect_refused([&] { emu_file file(std::vector<std::string>{"a", "b"}, bad | OPEN_FLAG_CREATE); });
    auto const reading = [] { emu_file file("roms", OPEN_FLAG_READ | OPEN_FLAG_HAS_CRC); };
    auto const writing = [] { emu_file file("roms", OPEN_FLAG_WRITE | OPEN_FLAG_CREATE); };
    EXPECT_NO_THROW(reading());
    EXPECT_NO_THROW(writing());
}

TEST_F(EmuFileTest, LevelsTurnLikeAnOdometerWithTheFirstFastest)
{
    // Each file contains its own path, so reading it proves which candidate was opened,
    // independently of what fullpath() claims.
    for (char const *path : {"roms/game/a.bin", "extra/game/a.bin", "roms/parent/a.bin", "extra/parent/a.bin"})
        put(path, path);

    emu_file file("roms;extra", std::vector<std::string>{"game", "parent"}, OPEN_FLAG_READ);
    ASSERT_FALSE(file.open("a.bin"));
    std::vector<std::string> found;
    // open() stops at the first candidate and open_next() goes on from there, so the loop sees
    // every existing candidate once. The search path turns fastest: both folders are tried for
    // game before parent is.
    do
    {
        EXPECT_EQ(read_all(file), file.fullpath());
        found.push_back(file.fullpath());
    } while (!file.open_next());
    EXPECT_EQ(found, (std::vector<std::string>{"roms/game/a.bin", "extra/game/a.bin", "roms/parent/a.bin",
                                               "extra/parent/a.bin"}));
    // The search stays exhausted until the next open.
    EXPECT_EQ(file.open_next(), std::errc::no_such_file_or_directory);
    EXPECT_STREQ(file.fullpath(), "");
    ASSERT_FALSE(file.open("a.bin"));
    EXPECT_STREQ(file.fullpath(), "roms/game/a.bin");

    // Three levels, the folders joined with exactly one separator.
    put("r/x/y/b.bin", "b");
    // A separator is added where the folder has none and the surplus one in "y//" is kept, giving
    // r/x/y//b.bin.
    emu_file three("r/", "x", "y//", OPEN_FLAG_READ);
    ASSERT_FALSE(three.open("b.bin"));
    EXPECT_STREQ(three.fullpath(), "r/x/y//b.bin");
    EXPECT_EQ(read_all(three), "b");
}

TEST_F(EmuFileTest, NameAloneOpensOnceWithoutLevels)
{
    put("plain.bin", "plain");
    std::string const absolute = tmp("plain.bin");
    // With no search folders the name is used as given, absolute or relative to the current
    // folder, and there is no second candidate. EMPTY has to behave like leaving the folders out.
    for (std::string const &name : {absolute, std::string("plain.bin")})
    {
        emu_file file(OPEN_FLAG_READ);
        ASSERT_FALSE(file.open(name)) << name;
        EXPECT_STREQ(file.fullpath(), name.c_str());
        EXPECT_EQ(read_all(file), "plain");
        EXPECT_EQ(file.open_next(), std::errc::no_such_file_or_directory);

        emu_file bare(OPEN_FLAG_READ, emu_file::EMPTY);
        ASSERT_FALSE(bare.open(name)) << name;
        EXPECT_EQ(read_all(bare), "plain");
        EXPECT_EQ(bare.open_next(), std::errc::no_such_file_or_directory);
    }

    emu_file missing(OPEN_FLAG_READ);
    EXPECT_EQ(missing.open("missing.bin"), std::errc::no_such_file_or_directory);
    EXPECT_STREQ(missing.filename(), "missing.bin");
}

TEST_F(EmuFileTest, LastOpensErrorIsReturned)
{
    // A folder where the file should be: the host's answer comes back. Reading goes on to the
    // archives, whose attempt is then the last.
    std::filesystem::create_directories("roms/a.bin");
    emu_file file("roms", OPEN_FLAG_WRITE);
    EXPECT_EQ(file.open("a.bin"), std::errc::is_a_directory);
    emu_file reader("roms", OPEN_FLAG_READ);
    EXPECT_EQ(reader.open("a.bin"), std::errc::no_such_file_or_directory);

    // The create flag makes the file but not its folder; that takes the paths flag as well, as the
    // next opener shows.
    emu_file writer("missing-folder", OPEN_FLAG_WRITE | OPEN_FLAG_CREATE);
    EXPECT_EQ(writer.open("new.bin"), std::errc::no_such_file_or_directory);
    emu_file creator("made/here", OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS);
    ASSERT_FALSE(creator.open("new.bin"));
    // 3 bytes for the mark, 4 for the letters and 2 for the line end make 9.
    EXPECT_EQ(creator.puts("text\n"), 9); // byte-order mark and CR LF
    creator.close();
    EXPECT_EQ(read_file("made/here/new.bin"), "\xef\xbb\xbftext\r\n");
}

TEST_F(EmuFileTest, NulInNameIsRefusedBeforeAnyCandidate)
{
    put("roms/a", "short name");
    emu_file file("roms", OPEN_FLAG_READ);
    // The length is given explicitly so that the string keeps its embedded NUL. Cut at the NUL it
    // would read as "a", a file that does exist in roms, so a missing check would open the wrong
    // file.
    std::string const name("a\0.bin", 6);
    EXPECT_EQ(file.open(name), std::errc::invalid_argument);
    EXPECT_EQ(file.open(std::string(name), 0x12345678), std::errc::invalid_argument);
    // open_next() repeats the refusal instead of starting a search, and a later open with a proper
    // name works normally.
    EXPECT_EQ(file.open_next(), std::errc::invalid_argument);
    EXPECT_EQ(file.size(), 0u);
    ASSERT_FALSE(file.open("a"));
    EXPECT_EQ(read_all(file), "short name");
}

// Sets come with names in any case; a set "mushisam" asking for "u4" finds them all.
TEST_F(EmuFileTest, NamesInAnyCaseAreFoundForReadOnlyOpens)
{
    ZELK_REQUIRE_TOOL("zip");
    ZELK_REQUIRE_TOOL("7z");
    // Each source has its own content, so the text read back tells which of several copies was
    // taken.
    put("src/U4", "zip U4");
    put("src/u23", "zip u23");
    put("src7/U4", "7z U4");
    put("srcx/u4", "exact zip u4");
    struct row
    {
        char const *layout;
        char const *found; // the loose path, or the archive's path for a member
        char const *data;
    };
    // A plus sign in a layout means both are present. The exact spelling wins where there is one;
    // otherwise the first match in byte order is taken, so MUSHISAM comes before Mushisam because
    // U (0x55) is less than u (0x75).
    row const rows[] = {
        {"MUSHISAM.ZIP", "r/MUSHISAM.ZIP", "zip U4"},
        {"Mushisam/", "r/Mushisam/U4", "folder U4"},
        {"mushisam.7z", "r/mushisam.7z", "7z U4"},
        {"mushisam.zip+MUSHISAM.ZIP", "r/mushisam.zip", "exact zip u4"},
        {"MUSHISAM/+Mushisam/", "r/MUSHISAM/u4", "first in byte order"},
    };
    for (row const &r : rows)
    {
        // The rows reuse the same paths, so both the folder and the archive cache have to start
        // empty for each.
        std::filesystem::remove_all("r");
        std::string const layout = r.layout;
        if (layout == "MUSHISAM.ZIP")
            zip("r/MUSHISAM.ZIP", "src", {"U4", "u23"});
        else if (layout == "Mushisam/")
        {
            put("r/Mushisam/U4", "folder U4");
            put("r/Mushisam/U24", "folder U24");
        }
        else if (layout == "mushisam.7z")
            seven_zip("r/mushisam.7z", "src7", {"U4"});
        else if (layout == "mushisam.zip+MUSHISAM.ZIP")
        {
            zip("r/MUSHISAM.ZIP", "src", {"U4", "u23"});
            zip("r/mushisam.zip", "srcx", {"u4"});
        }
        else
        {
            put("r/Mushisam/U4", "later in byte order");
            put("r/MUSHISAM/u4", "first in byte order");
        }
        util::archive_file::cache_clear();
        emu_file file("r", std::vector<std::string>{"mushisam"}, OPEN_FLAG_READ);
        file.set_mediapath_depth(1);
        ASSERT_FALSE(file.open("u4")) << layout;
        EXPECT_EQ(read_all(file), r.data) << layout;
        std::string const fullpath = file.fullpath();
        // For loose files the path found shows the spelling on disk; the archive rows are judged
        // by their content.
        if (layout.find('/') != std::string::npos)
        {
            EXPECT_EQ(fullpath, r.found) << layout;
        }
        EXPECT_STREQ(file.filename(), "u4");
    }

    // The search folders are used as written, and opens that write use the name as given.
    emu_file upper_folder("R", std::vector<std::string>{"mushisam"}, OPEN_FLAG_READ);
    // These checks use the files the last row left behind. R is not taken for r in a search
    // folder, while the same letter inside the name is matched further down.
    EXPECT_EQ(upper_folder.open("u4"), std::errc::no_such_file_or_directory);
    emu_file writer("r", OPEN_FLAG_READ | OPEN_FLAG_WRITE | OPEN_FLAG_CREATE);
    // A new, empty U4 is created beside the existing u4, and the file in Mushisam keeps its
    // content: no other spelling is picked up when writing.
    ASSERT_FALSE(writer.open("MUSHISAM/U4"));
    writer.close();
    EXPECT_EQ(zelk::test::read_file("r/MUSHISAM/U4"), "");
    EXPECT_EQ(zelk::test::read_file("r/Mushisam/U4"), "later in byte order");
    emu_file existing("r", OPEN_FLAG_READ | OPEN_FLAG_WRITE);
    EXPECT_EQ(existing.open("mushisam/u4"), std::errc::no_such_file_or_directory);

    // Components inside the name are matched too, with no search folder at all.
    emu_file folder_in_name("", OPEN_FLAG_READ);
    ASSERT_FALSE(folder_in_name.open("R/Mushisam/U4"));
    EXPECT_STREQ(folder_in_name.fullpath(), "r/Mushisam/U4"); // an exact component wins
}

// Within one scope (one ROM load) a folder is listed once; a look-up with exact names lists none.
TEST_F(EmuFileTest, CaseListingsLastAsLongAsTheirScope)
{
    put("r/Set/A.BIN", "a");
    {
        // The scope keeps the listing of r/Set, so B.BIN, written afterwards, is invisible to a
        // look-up by another case. Its exact name still opens, because that is tried directly.
        folder_case_scope const scope;
        emu_file file("r", std::vector<std::string>{"set"}, OPEN_FLAG_READ);
        ASSERT_FALSE(file.open("a.bin"));
        put("r/Set/B.BIN", "b"); // after the folder was listed
        EXPECT_EQ(file.open("b.bin"), std::errc::no_such_file_or_directory);
        EXPECT_FALSE(file.open("B.BIN")); // exact names need no listing
    }
    emu_file file("r", std::vector<std::string>{"set"}, OPEN_FLAG_READ);
    ASSERT_FALSE(file.open("b.bin"));
    EXPECT_STREQ(file.fullpath(), "r/Set/B.BIN");
}

// A listing kept from an earlier load serves a later one only while its folder is unchanged.
TEST_F(EmuFileTest, KeptCaseListingsFollowChangesToTheirFolders)
{
    put("r/Set/A.BIN", "a");
    std::this_thread::sleep_for(std::chrono::seconds(3)); // settled, so its listings may be kept
    // Each call opens and closes its own scope and so stands for one load; what carries over
    // between calls is what the kept listings provide.
    auto const found_in_a_load = [](char const *name)
    {
        folder_case_scope const scope;
        emu_file file("r", std::vector<std::string>{"set"}, OPEN_FLAG_READ);
        return file.open(name) ? std::string("(none)") : std::string(file.fullpath());
    };
    EXPECT_EQ(found_in_a_load("a.bin"), "r/Set/A.BIN");
    EXPECT_EQ(found_in_a_load("a.bin"), "r/Set/A.BIN"); // from the kept listings
    put("r/Set/B.BIN", "b");
    EXPECT_EQ(found_in_a_load("b.bin"), "r/Set/B.BIN");
    std::filesystem::rename("r/Set/A.BIN", "r/Set/C.BIN");
    EXPECT_EQ(found_in_a_load("a.bin"), "(none)");
    EXPECT_EQ(found_in_a_load("c.bin"), "r/Set/C.BIN");
    // This changes r, not the set's own folder: the kept listing of r must not be reused, or the
    // new spelling SET would be missed.
    std::filesystem::rename("r/Set", "r/SET");
    EXPECT_EQ(found_in_a_load("c.bin"), "r/SET/C.BIN");
}

TEST_F(EmuFileTest, ReadWriteResultsWithNothingOpen)
{
    put("roms/a.bin", "data");
    emu_file file("roms", OPEN_FLAG_READ);
    ASSERT_FALSE(file.open("a.bin"));
    // Closing forgets the path but keeps the name. The calls after it must return their neutral
    // results without a file to act on, down to ungetc() answering 1 and not the character.
    file.close();
    EXPECT_STREQ(file.filename(), "a.bin");
    EXPECT_STREQ(file.fullpath(), "");

    char buffer[8] = "x";
    EXPECT_EQ(file.read(buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(file.write(buffer, 1), 0u);
    EXPECT_EQ(file.seek(0, SEEK_SET), std::errc::bad_file_descriptor);
    EXPECT_EQ(file.tell(), 0u);
    EXPECT_EQ(file.size(), 0u);
    EXPECT_FALSE(file.eof());
    EXPECT_EQ(file.getc(), -1);
    EXPECT_EQ(file.ungetc('a'), 1);
    EXPECT_EQ(file.gets(buffer, sizeof(buffer)), nullptr);
    EXPECT_EQ(file.puts("text"), 0);
    EXPECT_EQ(file.printf("%d", 5), 0);
    file.flush();
    EXPECT_EQ(file.hashes("RS").hash_types(), "");
    try
    {
        static_cast<void>(static_cast<util::core_file &>(file));
        ADD_FAILURE() << "no exception";
    }
    catch (emu_fatalerror const &e)
    {
        EXPECT_STREQ(e.what(), "operator core_file & used on invalid file");
    }

    // Open, every call reaches the file.
    ASSERT_FALSE(file.open("a.bin"));
    EXPECT_EQ(file.size(), 4u);
    EXPECT_EQ(file.getc(), 'd');
    // The character pushed back is read again, which leaves 3 of the 4 bytes; asking for 8 then
    // returns 3 and reaches the end.
    EXPECT_EQ(file.ungetc('d'), 'd');
    EXPECT_EQ(file.getc(), 'd');
    EXPECT_EQ(file.read(buffer, 8), 3u);
    EXPECT_EQ(std::string(buffer, 3), "ata");
    EXPECT_EQ(file.tell(), 4u);
    EXPECT_TRUE(file.eof());
    EXPECT_FALSE(file.seek(-1, SEEK_END));
    EXPECT_EQ(file.getc(), 'a');
    EXPECT_EQ(file.getc(), -1);
    // The reference leads to the same open file, so the seek made through it moves the position
    // that gets() reads from.
    util::core_file &core = file;
    EXPECT_FALSE(core.seek(0, SEEK_SET));
    EXPECT_EQ(file.gets(buffer, sizeof(buffer)), buffer);
    EXPECT_STREQ(buffer, "data");
}

TEST_F(EmuFileTest, OpenRamReadsTheCallersBlockInPlace)
{
    std::string block = "memory block";
    emu_file file(OPEN_FLAG_READ);
    ASSERT_FALSE(file.open_ram(block.data(), std::uint32_t(block.size())));
    EXPECT_STREQ(file.filename(), "RAM");
    EXPECT_EQ(file.size(), block.size());
    // Changed after the open and still seen by the read: the file works on the caller's memory,
    // which must therefore stay valid while the file is open.
    block[0] = 'M';
    EXPECT_EQ(read_all(file), "Memory block");
    EXPECT_EQ(crc_text(file.hashes("R")), util::crc32_t(crc_of("Memory block")).as_string());

    emu_file writer(OPEN_FLAG_WRITE | OPEN_FLAG_CREATE);
    EXPECT_EQ(writer.open_ram(block.data(), std::uint32_t(block.size())), std::errc::invalid_argument);
}

TEST_F(EmuFileTest, HashesAreComputedOnceAndAgainAfterReopening)
{
    ZELK_REQUIRE_TOOL("crc32");
    ZELK_REQUIRE_TOOL("sha1sum");
    std::string first(100000, '\0');
    // The pattern varies over the whole length, so a hash that skips or repeats a chunk of the
    // 100000 bytes gives a different result.
    for (std::size_t i = 0; i < first.size(); ++i)
        first[i] = char((i * 7919) ^ (i >> 5));
    put("roms/a.bin", first);
    // The tools' digests are taken now because the file is replaced later in the test.
    std::string const crc = tool_digest("crc32", "roms/a.bin");
    std::string const sha1 = tool_digest("sha1sum", "roms/a.bin");

    emu_file file("roms", OPEN_FLAG_READ);
    ASSERT_FALSE(file.open("a.bin"));
    // Just the requested kind is computed; asking for RS later adds SHA-1 to the CRC-32 already
    // known.
    EXPECT_EQ(file.hashes("R").hash_types(), "R");
    EXPECT_EQ(crc_text(file.hashes("R")), crc);
    EXPECT_EQ(file.read(&first[0], 10), 10u);
    util::hash_collection const &both = file.hashes("RS");
    EXPECT_EQ(crc_text(both), crc);
    EXPECT_EQ(sha1_text(both), sha1);
    EXPECT_EQ(file.tell(), 10u); // hashing does not move the position

    // Known hashes are not computed again, even when the file changes under them.
    put("roms/a.bin", "replaced");
    EXPECT_EQ(sha1_text(file.hashes("RS")), sha1);
    EXPECT_EQ(crc_text(file.hashes("SR")), crc);

    file.close();
    // Closing drops the cached hashes, so the next open computes them from the replaced file.
    EXPECT_EQ(file.hashes("RS").hash_types(), "");
    ASSERT_FALSE(file.open("a.bin"));
    EXPECT_EQ(crc_text(file.hashes("RS")), tool_digest("crc32", "roms/a.bin"));
    EXPECT_EQ(sha1_text(file.hashes("RS")), tool_digest("sha1sum", "roms/a.bin"));
}

// ---------------------------------------------------------------------------------------------
// emu_file: archives

TEST_F(EmuFileTest, MembersMatchUnzipAndTheHashTools)
{
    ZELK_REQUIRE_TOOL("zip");
    ZELK_REQUIRE_TOOL("unzip");
    ZELK_REQUIRE_TOOL("crc32");
    ZELK_REQUIRE_TOOL("sha1sum");
    std::string data;
    for (int i = 0; i < 5000; ++i)
        data += "line " + std::to_string(i * i) + "\n";
    put("src/game/a.bin", data);
    put("src/game/b.bin", std::string(70000, 'b'));
    put("src/loose.bin", "loose bytes");
    put("roms/loose.bin", "loose bytes");
    // The archive stands beside the folder it is named after: roms/game/a.bin is looked for as
    // game/a.bin inside roms.zip.
    zip("roms.zip", "src", {"game/a.bin", "game/b.bin"});

    emu_file file("roms", std::vector<std::string>{"game"}, OPEN_FLAG_READ);
    for (char const *name : {"a.bin", "b.bin"})
    {
        std::string const member = std::string("game/") + name;
        ASSERT_FALSE(file.open(name)) << name;
        // A member reports the path it would have as a loose file.
        EXPECT_EQ(file.fullpath(), "roms/" + member);
        EXPECT_EQ(file.size(), std::filesystem::file_size("src/" + member));
        EXPECT_EQ(read_all(file), run_command("unzip -p roms.zip " + member).out) << name;
        EXPECT_EQ(crc_text(file.hashes("RS")), tool_digest("crc32", "src/" + member));
        EXPECT_EQ(sha1_text(file.hashes("RS")), tool_digest("sha1sum", "src/" + member));
    }

    emu_file loose("roms", OPEN_FLAG_READ);
    ASSERT_FALSE(loose.open("loose.bin"));
    EXPECT_EQ(sha1_text(loose.hashes("S")), tool_digest("sha1sum", "src/loose.bin"));
    EXPECT_EQ(loose.hashes("S").hash_types(), "S");
}

TEST_F(EmuFileTest, SevenZipMembersMatchTheToolsAndItsListing)
{
    ZELK_REQUIRE_TOOL("7z");
    ZELK_REQUIRE_TOOL("crc32");
    ZELK_REQUIRE_TOOL("sha1sum");
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += "row " + std::to_string(i * 31) + "\n";
    put("src/game/a.bin", text);
    put("src/game/b.bin", std::string(50000, 'b') + "end");
    put("src/game/sub/c.bin", "nested");
    put("src/game/empty.bin", "");
    // Two layouts are made on purpose: one solid archive with a folder tree, where members share a
    // compressed stream, and one with a stream per member using LZMA.
    seven_zip("roms.7z", "src", {"game"}, "-ms=on");
    seven_zip("solo/game.7z", "src/game", {"a.bin", "b.bin"}, "-ms=off -m0=LZMA");

    struct
    {
        char const *root;
        char const *archive;
        char const *name;
        char const *member;
    } const cases[] = {
        {"roms", "roms.7z", "a.bin", "game/a.bin"},         {"roms", "roms.7z", "b.bin", "game/b.bin"},
        {"roms", "roms.7z", "sub/c.bin", "game/sub/c.bin"}, {"roms", "roms.7z", "empty.bin", "game/empty.bin"},
        {"solo", "solo/game.7z", "b.bin", "b.bin"},         {"solo", "solo/game.7z", "a.bin", "a.bin"},
    };
    for (auto const &c : cases)
    {
        std::string const label = std::string(c.archive) + " " + c.member;
        // Members of roms.7z already carry game/ in their names; those of solo/game.7z do not, so
        // it is added: b.bin comes from src/game/b.bin.
        std::string const source = std::string("src/") + (std::string(c.root) == "roms" ? "" : "game/") + c.member;
        auto const listing = seven_zip_listing(c.archive, c.member);
        ASSERT_FALSE(listing.empty()) << label;

        // Without preloading, the length and CRC-32 come from the archive's own records.
        emu_file pending(c.root, std::vector<std::string>{"game"}, OPEN_FLAG_READ | OPEN_FLAG_NO_PRELOAD);
        ASSERT_FALSE(pending.open(c.name)) << label;
        EXPECT_EQ(std::to_string(pending.size()), listing.at("Size")) << label;
        if (listing.count("CRC") && !listing.at("CRC").empty())
        {
            EXPECT_EQ(crc_text(pending.hashes("R")), lower(listing.at("CRC"))) << label;
        }

        emu_file file(c.root, std::vector<std::string>{"game"}, OPEN_FLAG_READ);
        ASSERT_FALSE(file.open(c.name)) << label;
        EXPECT_EQ(file.fullpath(), std::string(c.root) + "/game/" + c.name);
        EXPECT_EQ(read_all(file),
                  run_command("7z x -so " + shell_quote(c.archive) + " " + shell_quote(c.member) + " 2>/dev/null").out)
            << label;
        EXPECT_EQ(crc_text(file.hashes("RS")), tool_digest("crc32", source)) << label;
        EXPECT_EQ(sha1_text(file.hashes("RS")), tool_digest("sha1sum", source)) << label;

        // And by CRC-32 under another name; an empty member has no CRC to be found by.
        std::uint32_t crc = 0;
        ASSERT_TRUE(file.hashes("R").crc(crc));
        if (std::filesystem::file_size(source) == 0)
            continue;
        ASSERT_FALSE(file.open("renamed.bin", crc)) << label;
        EXPECT_EQ(read_all(file), read_file(source)) << label;
    }
}

TEST_F(EmuFileTest, ZipArchivesComeBeforeSevenZipAtEveryLevel)
{
    ZELK_REQUIRE_TOOL("zip");
    ZELK_REQUIRE_TOOL("7z");
    // Per root: which archives exist (Z near: game.zip, Z far: the root's .zip, and the same
    // for 7z), and which of them should deliver a.bin.
    struct
    {
        char const *root;
        std::vector<char const *> archives;
        char const *expected;
    } const cases[] = {
        {"r0", {"zip near", "7z near"}, "zip near"},   {"r1", {"zip far", "7z near"}, "zip far"},
        {"r2", {"7z near", "7z far"}, "7z near"},      {"r3", {"7z far"}, "7z far"},
        {"r4", {"zip without", "7z near"}, "7z near"},
    };
    // The kind of archive outranks its distance: in r1 the root's own .zip beats the nearer
    // game.7z, because the walk is finished for ZIP before it begins for 7-Zip. In r4 a ZIP
    // without the member does not end the search.
    for (auto const &c : cases)
    {
        std::filesystem::create_directories(c.root);
        for (std::string const kind : c.archives)
        {
            // Each archive is built from its own source folder, such as src-r1-zipfar, and the
            // member's text is the kind itself, so the text read names the archive it came from.
            std::string const from =
                std::string("src-") + c.root + "-" + kind.substr(0, kind.find(' ')) + kind.substr(kind.find(' ') + 1);
            // A near archive stands in for the game folder, so its member has no prefix; a far one
            // stands in for the root and needs game/.
            bool const near = kind.ends_with("near");
            std::string const member = near ? "a.bin" : "game/a.bin";
            put(from + "/" + member, kind);
            if (kind == "zip without")
            {
                put(from + "/other.bin", kind);
                zip(std::string(c.root) + "/game.zip", from, {"other.bin"});
            }
            else if (kind.starts_with("zip"))
                zip(near ? std::string(c.root) + "/game.zip" : std::string(c.root) + ".zip", from, {member});
            else
                seven_zip(near ? std::string(c.root) + "/game.7z" : std::string(c.root) + ".7z", from, {member});
        }
        emu_file file(c.root, std::vector<std::string>{"game"}, OPEN_FLAG_READ);
        ASSERT_FALSE(file.open("a.bin")) << c.root;
        EXPECT_EQ(read_all(file), c.expected) << c.root;
    }
}

TEST_F(EmuFileTest, EveryFolderUpThePathMayBeAnArchive)
{
    ZELK_REQUIRE_TOOL("zip");
    // sub/x.bin under roms/game: x.bin in roms/game/sub.zip, sub/x.bin in roms/game.zip,
    // game/sub/x.bin in roms.zip.
    struct
    {
        char const *root;
        char const *archive;
        char const *from;
        char const *member;
    } const cases[] = {
        {"r0", "r0/game/sub.zip", "s0/game/sub", "x.bin"},
        {"r1", "r1/game.zip", "s1/game", "sub/x.bin"},
        {"r2", "r2.zip", "s2", "game/sub/x.bin"},
    };
    for (auto const &c : cases)
    {
        // The member's text is the archive's path, so the read shows which of the three answered,
        // while fullpath() is the loose-file path in all of them.
        put(std::string(c.from) + "/" + c.member, c.archive);
        std::filesystem::create_directories(c.root);
        zip(c.archive, c.from, {c.member});

        emu_file file(c.root, std::vector<std::string>{"game"}, OPEN_FLAG_READ);
        ASSERT_FALSE(file.open("sub/x.bin")) << c.archive;
        EXPECT_EQ(file.fullpath(), std::string(c.root) + "/game/sub/x.bin");
        EXPECT_EQ(read_all(file), c.archive);
    }
}

TEST_F(EmuFileTest, ArchiveSearchesInOrder)
{
    ZELK_REQUIRE_TOOL("zip");
    put("src/a.bin", "AAAA");
    put("src/b.bin", "BBBB");
    put("src/x/c.bin", "CCCC");
    zip("roms/game.zip", "src", {"a.bin", "b.bin", "x/c.bin"});
    std::uint32_t const a = crc_of("AAAA"), b = crc_of("BBBB"), c = crc_of("CCCC");

    // A CRC match beats a name match: a.bin with the CRC of BBBB yields b.bin. The name is used
    // when no member has that CRC. Names are compared without regard to case, and a name may match
    // the end of a member's path, as c.bin does with x/c.bin.
    struct
    {
        char const *name;
        std::optional<std::uint32_t> crc;
        char const *expected; // null: nothing found
    } const cases[] = {
        {"a.bin", a, "AAAA"},          // CRC and name
        {"c.bin", c, "CCCC"},          // CRC and path tail
        {"a.bin", b, "BBBB"},          // CRC alone comes before the name
        {"c.bin", a, "AAAA"},          // likewise over a path tail
        {"a.bin", 0xdeadbeef, "AAAA"}, // no CRC match: the name
        {"c.bin", 0xdeadbeef, "CCCC"}, // the path tail
        {"d.bin", b, "BBBB"},
        {"A.BIN", std::nullopt, "AAAA"},
        {"x/c.bin", std::nullopt, "CCCC"},
        {"c.bin", std::nullopt, "CCCC"},
        {"d.bin", std::nullopt, nullptr},
        {"d.bin", 0xdeadbeef, nullptr},
    };
    // One object serves all the rows, so each open also has to shed the file, the hashes and any
    // error of the one before.
    emu_file file("roms", std::vector<std::string>{"game"}, OPEN_FLAG_READ);
    for (auto const &k : cases)
    {
        std::string const label = std::string(k.name) + (k.crc ? " with a CRC" : "");
        std::error_condition const err = k.crc ? file.open(k.name, *k.crc) : file.open(k.name);
        if (!k.expected)
        {
            EXPECT_EQ(err, std::errc::no_such_file_or_directory) << label;
            continue;
        }
        ASSERT_FALSE(err) << label;
        EXPECT_EQ(read_all(file), k.expected) << label;
        EXPECT_EQ(crc_text(file.hashes("R")), util::crc32_t(crc_of(k.expected)).as_string()) << label;
    }
}

TEST_F(EmuFileTest, OpensThatWriteNeverLookIntoArchives)
{
    ZELK_REQUIRE_TOOL("zip");
    put("src/game/a.bin", "archived");
    zip("roms.zip", "src", {"game/a.bin"});
    // The folder exists but holds no game subfolder, so an open for writing has nothing to find
    // unless it looks into roms.zip.
    std::filesystem::create_directories("roms");

    for (std::uint32_t const flags : {OPEN_FLAG_READ | OPEN_FLAG_WRITE, std::uint32_t(OPEN_FLAG_WRITE)})
    {
        emu_file file("roms", std::vector<std::string>{"game"}, flags);
        EXPECT_EQ(file.open("a.bin"), std::errc::no_such_file_or_directory) << flags;
    }
    emu_file creator("roms", std::vector<std::string>{"game"},
                     OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS);
    ASSERT_FALSE(creator.open("a.bin"));
    EXPECT_EQ(creator.write("new", 3), 3u);
    creator.close();
    EXPECT_EQ(read_file("roms/game/a.bin"), "new");

    emu_file reader("roms", std::vector<std::string>{"game"}, OPEN_FLAG_READ);
    ASSERT_FALSE(reader.open("a.bin"));
    EXPECT_EQ(read_all(reader), "new"); // the loose file now comes first
    // Once the loose file was found, the archived copy of the same path is not offered as a
    // further candidate.
    EXPECT_EQ(reader.open_next(), std::errc::no_such_file_or_directory);
}

TEST_F(EmuFileTest, NoPreloadAnswersSizeAndCrcWithoutDecompressing)
{
    ZELK_REQUIRE_TOOL("zip");
    std::string const good(30000, 'g');
    std::string bad;
    for (int i = 0; i < 300; ++i)
        bad += "damaged member text " + std::to_string(i) + "\n";
    put("src/good.bin", good);
    put("src/bad.bin", bad);
    zip("roms/game.zip", "src", {"good.bin"});
    zip("roms/broken.zip", "src", {"bad.bin"}, "-0");
    damage("roms/broken.zip", bad); // its CRC-32 no longer matches

    emu_file file("roms", std::vector<std::string>{"game"}, OPEN_FLAG_READ | OPEN_FLAG_NO_PRELOAD);
    ASSERT_FALSE(file.open("good.bin"));
    EXPECT_EQ(file.size(), good.size());
    EXPECT_EQ(crc_text(file.hashes("R")), util::crc32_t(crc_of(good)).as_string());
    EXPECT_EQ(read_all(file), good);
    EXPECT_EQ(file.size(), good.size());

    // A damaged member shows only when it is decompressed.
    emu_file broken("roms", std::vector<std::string>{"broken"}, OPEN_FLAG_READ | OPEN_FLAG_NO_PRELOAD);
    // The open succeeds because nothing has been decompressed: the size and CRC-32 come from the
    // archive's records, which describe the text before the damage.
    ASSERT_FALSE(broken.open("bad.bin"));
    EXPECT_EQ(broken.size(), bad.size());
    EXPECT_EQ(crc_text(broken.hashes("R")), util::crc32_t(crc_of(bad)).as_string());
    EXPECT_STREQ(broken.fullpath(), "roms/broken/bad.bin");
    std::error_condition const err = broken.compressed_file_ready();
    EXPECT_TRUE(err);
    EXPECT_EQ(&err.category(), &util::archive_category());

    // After a failed load it stays pending, and each call tries again.
    char buffer[4];
    EXPECT_EQ(broken.read(buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(broken.seek(0, SEEK_SET), err);
    EXPECT_EQ(broken.tell(), 0u);
    EXPECT_FALSE(broken.eof());
    EXPECT_EQ(broken.getc(), -1);
    EXPECT_EQ(broken.ungetc('x'), 1);
    EXPECT_EQ(broken.gets(buffer, sizeof(buffer)), nullptr);
    EXPECT_EQ(broken.write("x", 1), 0u);
    EXPECT_EQ(broken.size(), bad.size());
    // The CRC-32 is known from the archive, but SHA-1 needs the data, so it is left out rather
    // than reported wrongly.
    EXPECT_EQ(broken.hashes("RS").hash_types(), "R");
    EXPECT_THROW(static_cast<void>(static_cast<util::core_file &>(broken)), emu_fatalerror);

    // The conversion decompresses a good pending member.
    ASSERT_FALSE(file.open("good.bin"));
    util::core_file &core = file;
    std::uint64_t length = 0;
    EXPECT_FALSE(core.length(length));
    EXPECT_EQ(length, good.size());
    EXPECT_FALSE(file.compressed_file_ready());
}

TEST_F(EmuFileTest, DamagedMemberGivesWayToALaterCandidate)
{
    ZELK_REQUIRE_TOOL("zip");
    std::string const archived = "archived copy, damaged on purpose";
    put("src/a.bin", archived);
    zip("roms/game.zip", "src", {"a.bin"}, "-0");
    damage("roms/game.zip", archived);
    put("extra/game/a.bin", "loose copy");

    // Without the no-preload flag the member is loaded during the open, so the damage is noticed
    // in time to try the next folder.
    emu_file file("roms;extra", std::vector<std::string>{"game"}, OPEN_FLAG_READ);
    ASSERT_FALSE(file.open("a.bin"));
    EXPECT_STREQ(file.fullpath(), "extra/game/a.bin");
    EXPECT_EQ(read_all(file), "loose copy");
    // The hash belongs to the loose copy; nothing recorded for the failed member may remain.
    EXPECT_EQ(crc_text(file.hashes("R")), util::crc32_t(crc_of("loose copy")).as_string());

    // When it was the last candidate, its error is the result.
    emu_file alone("roms", std::vector<std::string>{"game"}, OPEN_FLAG_READ);
    std::error_condition const err = alone.open("a.bin");
    EXPECT_EQ(err, util::archive_file::error::DECOMPRESSION_ERROR) << err.message();
    EXPECT_EQ(alone.size(), 0u);
    EXPECT_EQ(alone.hashes("R").hash_types(), "");
}

TEST_F(EmuFileTest, DoubledSeparatorsNeverNameAHiddenArchive)
{
    ZELK_REQUIRE_TOOL("zip");
    put("src/game/a.bin", "from roms.zip");
    put("hidden/a.bin", "from a file named .zip");
    zip("roms.zip", "src", {"game/a.bin"});
    zip("hidden.zip", "hidden", {"a.bin"});
    std::filesystem::create_directories("roms/game");
    // A real archive under the bare name .zip is laid as bait: cutting roms/game//a.bin at its
    // last slash and adding the suffix would give roms/game/.zip. The content read shows that this
    // step was skipped.
    std::filesystem::rename("hidden.zip", "roms/game/.zip");

    emu_file file("roms", OPEN_FLAG_READ);
    ASSERT_FALSE(file.open("game//a.bin"));
    EXPECT_EQ(read_all(file), "from roms.zip");
    EXPECT_STREQ(file.fullpath(), "roms/game//a.bin");

    emu_file trailing("roms//", "game", OPEN_FLAG_READ);
    ASSERT_FALSE(trailing.open("a.bin"));
    EXPECT_EQ(read_all(trailing), "from roms.zip");
}

TEST_F(EmuFileTest, MediaPathDepthBoundsTheWalk)
{
    ZELK_REQUIRE_TOOL("zip");
    put("src/roms/game/a.bin", "in emu.zip");
    put("src/game/b.bin", "in roms.zip");
    zip("emu.zip", "src", {"roms/game/a.bin"});
    zip("emu/roms.zip", "src", {"game/b.bin"});
    std::filesystem::create_directories("emu/roms");

    // The loose path is emu/roms/game plus the name, so the walk can reach emu/roms/game.zip, then
    // emu/roms.zip, then emu.zip. Depth 0 sets no limit here, depth 1 stops after roms.zip and so
    // misses a.bin, and depth 2 already misses b.bin. A negative depth reaches neither archive.
    struct
    {
        int depth;
        char const *name;
        bool found;
    } const cases[] = {
        {0, "a.bin", true}, {1, "a.bin", false}, {-1, "a.bin", false}, {0, "b.bin", true},
        {1, "b.bin", true}, {2, "b.bin", false}, {-1, "b.bin", false}, {5, "b.bin", false},
    };
    for (auto const &c : cases)
    {
        emu_file file("emu/roms", std::vector<std::string>{"game"}, OPEN_FLAG_READ);
        file.set_mediapath_depth(c.depth);
        EXPECT_EQ(!file.open(c.name), c.found) << c.name << " at depth " << c.depth;
    }

    // Every folder of a level is a possible prefix.
    emu_file second("elsewhere;emu/roms", std::vector<std::string>{"game"}, OPEN_FLAG_READ);
    second.set_mediapath_depth(1);
    EXPECT_FALSE(second.open("b.bin"));
}

TEST_F(EmuFileTest, HostileMemberLengthsFailCleanly)
{
    // Stored members whose central directory claims 2^50 bytes (ZIP64) or nearly 4 GiB.
    std::string const script = R"(
import struct, sys, zlib
path, claim, name, data = sys.argv[1], int(sys.argv[2]), b'a.bin', b'tiny'
crc = zlib.crc32(data)
if claim >= 0xffffffff:
    extra, field = struct.pack('<HHQ', 1, 8, claim), 0xffffffff
else:
    extra, field = b'', claim
with open(path, 'wb') as f:
    f.write(struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 0, 0, 0x21, crc, len(data), len(data), len(name), 0))
    f.write(name + data)
    cd = f.tell()
    entry = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 45, 45, 0, 0, 0, 0x21, crc, len(data), field,
                        len(name), len(extra), 0, 0, 0, 0, 0) + name + extra
    f.write(entry)
    f.write(struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, len(entry), cd, 0))
)";
    put("make.py", script);
    std::filesystem::create_directories("roms/game");
    // 2^50 does not fit a 32-bit field, so the script puts it in a ZIP64 extra field; 4294967280
    // is 2^32 - 16 and goes in the ordinary one. In both archives the member's real data is 4
    // bytes, and just the uncompressed length is overstated.
    ASSERT_EQ(run_command(std::string(ZELK_PYTHON3) + " make.py roms/game.zip 1125899906842624").status, 0);
    ASSERT_EQ(run_command(std::string(ZELK_PYTHON3) + " make.py roms/other.zip 4294967280").status, 0);
    put("extra/game/a.bin", "loose");

    // Without preloading nothing is allocated at the open, so the claimed length can be reported;
    // the allocation is tried, and fails, when the data is asked for.
    emu_file pending("roms", std::vector<std::string>{"game"}, OPEN_FLAG_READ | OPEN_FLAG_NO_PRELOAD);
    ASSERT_FALSE(pending.open("a.bin"));
    EXPECT_EQ(pending.size(), std::uint64_t(1) << 50);
    EXPECT_EQ(pending.compressed_file_ready(), std::errc::not_enough_memory);

    emu_file nearly("roms", std::vector<std::string>{"other"}, OPEN_FLAG_READ);
    EXPECT_TRUE(nearly.open("a.bin"));

    // The member is dropped and the search goes on.
    emu_file file("roms;extra", std::vector<std::string>{"game"}, OPEN_FLAG_READ);
    ASSERT_FALSE(file.open("a.bin"));
    EXPECT_STREQ(file.fullpath(), "extra/game/a.bin");
    EXPECT_EQ(read_all(file), "loose");
}

// A member past 4 GiB is hashed over its whole length, not over the low 32 bits of it.
TEST_F(EmuFileTest, BigMemberHashedOverItsWholeLength)
{
    ZELK_REQUIRE_TOOL("sha1sum");
    // Stored zeros around a hole, so that the archive takes no disk space.
    std::filesystem::create_directories("roms");
    auto const made = write_sparse_zip64("roms.zip", "a.bin");
    ASSERT_EQ(made.status, 0);
    // 4294967297 is 2^32 + 1. Kept in 32 bits the length would wrap to 1, and the hashes would be
    // those of a single zero byte.
    auto const expected = run_command("head -c 4294967297 /dev/zero | sha1sum");
    ASSERT_EQ(expected.status, 0);

    emu_file file("roms", OPEN_FLAG_READ);
    ASSERT_FALSE(file.open("a.bin"));
    EXPECT_EQ(file.size(), (std::uint64_t(1) << 32) + 1);
    util::hash_collection const &hashes = file.hashes("RS");
    EXPECT_EQ(crc_text(hashes) + "\n", made.out);
    EXPECT_EQ(sha1_text(hashes), expected.out.substr(0, 40));
}

// ---------------------------------------------------------------------------------------------
// emu_file: the files really tried, seen by strace

// The folder a probe works in: given by its driver, or its own when run alone.
class probe_folder
{
public:
    probe_folder()
    {
        // When a tracing test starts the probe, the variable names the folder it prepared and will
        // look at afterwards. Unset or empty means the probe runs by itself and needs a temporary
        // folder of its own.
        char const *const given = std::getenv("ZELK_FILEIO_PROBE_DIR");
        if (given && *given)
        {
            m_path = given;
        }
        else
        {
            m_own.emplace();
            m_path = m_own->str();
        }
        prepare(m_path);
        m_cwd.emplace(m_path);
    }

    std::string const &path() const { return m_path; }

    // Both probes expect these folders, empty.
    static void prepare(std::string const &folder)
    {
        for (char const *sub : {"roms", "extra", "emu/roms"})
            std::filesystem::create_directories(std::filesystem::path(folder) / sub);
    }

private:
    // The order of the members matters for destruction: m_cwd goes first and leaves the folder,
    // and only then does m_own remove it.
    std::optional<temp_folder> m_own;
    std::string m_path;
    std::optional<current_folder> m_cwd;
};

// roms.zip holding game/a.bin, in the current folder.
void write_folder_archive()
{
    std::filesystem::create_directories("zipsrc/game");
    write_file("zipsrc/game/a.bin", "in roms.zip");
    ASSERT_EQ(run_command("cd zipsrc && zip -q -X ../roms.zip game/a.bin").status, 0);
    // Leaves nothing of its own but roms.zip behind, so the probe sees no extra files in its
    // folder.
    std::filesystem::remove_all("zipsrc");
}

// Run alone it checks that the search fails; run under strace it also produces the list of opens
// its tracing test compares. It must therefore make no other opens under roms or extra.
TEST(EmuFileProbe, WorkedExample)
{
    probe_folder const folder;
    emu_file file("roms;extra", std::vector<std::string>{"game", "parent"}, OPEN_FLAG_READ);
    file.set_mediapath_depth(1);
    EXPECT_EQ(file.open("a.bin"), std::errc::no_such_file_or_directory);
}

TEST(EmuFileProbe, ExactNames)
{
    probe_folder const folder;
    std::filesystem::create_directories("roms/game");
    write_file("roms/game/a.bin", "exact");
    folder_case_scope const scope;
    emu_file file("roms;extra", std::vector<std::string>{"game", "parent"}, OPEN_FLAG_READ);
    file.set_mediapath_depth(1);
    ASSERT_FALSE(file.open("a.bin"));
    EXPECT_EQ(read_all(file), "exact");
    // in another case, the set folder and the file are matched after listing
    std::filesystem::rename("roms/game", "roms/GAME");
    std::filesystem::rename("roms/GAME/a.bin", "roms/GAME/A.Bin");
    ASSERT_FALSE(file.open("a.bin"));
    EXPECT_EQ(read_all(file), "exact");
    EXPECT_STREQ(file.fullpath(), "roms/GAME/A.Bin");
}

TEST(EmuFileProbe, AbsolutePathWithoutDepth)
{
    probe_folder const folder;
    // No depth is set and the folder is absolute, so the walk for archives climbs through each
    // parent up to the root.
    emu_file file(folder.path() + "/emu/roms", OPEN_FLAG_READ);
    EXPECT_EQ(file.open("game/a.bin"), std::errc::no_such_file_or_directory);
}

// The Part of the worked example where a.bin lies only in roms.zip, as game/a.bin.
TEST(EmuFileProbe, WorkedExampleFoundInRomsZip)
{
    probe_folder const folder;
    // The driver has to have made the archive beforehand, since building it here would put further
    // opens of roms.zip into the trace.
    if (!std::filesystem::exists("roms.zip"))
    {
        // Alone, the probe makes the archive its driver would have made.
        ZELK_REQUIRE_TOOL("zip");
        write_folder_archive();
    }
    emu_file file("roms;extra", std::vector<std::string>{"game", "parent"}, OPEN_FLAG_READ);
    file.set_mediapath_depth(1);
    ASSERT_FALSE(file.open("a.bin"));
    EXPECT_STREQ(file.fullpath(), "roms/game/a.bin");
    EXPECT_EQ(read_all(file), "in roms.zip");
}

// Every path the probe passed to openat, in order; the folders listed to match names in
// another case (opened as folders) go to `listed` instead, when given.
std::vector<std::string> traced_opens(temp_folder const &folder, char const *probe,
                                      std::vector<std::string> *listed = nullptr)
{
    return zelk::test::traced_opens(folder / "trace.log", "ZELK_FILEIO_PROBE_DIR=" + shell_quote(folder.str()), probe,
                                    listed);
}

TEST(EmuFileTrace, WorkedExampleOpensExactlyTheseFiles)
{
    ZELK_REQUIRE_TOOL("strace");
    temp_folder const folder;
    probe_folder::prepare(folder.str());
    std::vector<std::string> opened;
    // A process also opens libraries and its own files, so only paths under the two search folders
    // are kept. Failed opens count as well: nothing is found in this search.
    for (auto const &path : traced_opens(folder, "EmuFileProbe.WorkedExample"))
    {
        if (path.starts_with("roms") || path.starts_with("extra"))
            opened.push_back(path);
    }

    // Each pair of set and folder gives 5 attempts, for instance roms/game/a.bin, roms/game.zip,
    // roms.zip, roms/game.7z and roms.7z, which makes 20 in all. The folders change fastest, and
    // roms.zip is tried again for parent, as the member sought is then another.
    std::vector<std::string> expected;
    for (char const *set : {"game", "parent"})
    {
        for (char const *level : {"roms", "extra"})
        {
            expected.push_back(std::string(level) + "/" + set + "/a.bin");
            for (auto const &suffix : archive_suffixes)
            {
                expected.push_back(std::string(level) + "/" + set + suffix);
                expected.push_back(level + suffix);
            }
        }
    }
    EXPECT_EQ(opened, expected);
}

TEST(EmuFileTrace, AHitWithExactNamesListsNoFolder)
{
    ZELK_REQUIRE_TOOL("strace");
    temp_folder const folder;
    probe_folder::prepare(folder.str());
    std::vector<std::string> listed;
    std::vector<std::string> opened;
    for (auto const &path : traced_opens(folder, "EmuFileProbe.ExactNames", &listed))
    {
        if (path.starts_with("roms") || path.starts_with("extra"))
            opened.push_back(path);
    }
    // the probe writes the file, the exact hit opens it alone; the miss after the renames lists
    // roms/ and the set's folder once each (and nothing more), and opens the file found
    EXPECT_EQ(opened,
              (std::vector<std::string>{"roms/game/a.bin", "roms/game/a.bin", "roms/game/a.bin", "roms/GAME/A.Bin"}));
    // The folders are compared in order, and each appears once: roms/ to find GAME, then
    // roms/GAME/ to find A.Bin.
    std::vector<std::string> under_roms;
    for (auto const &path : listed)
    {
        if (path.starts_with("roms"))
            under_roms.push_back(path);
    }
    EXPECT_EQ(under_roms, (std::vector<std::string>{"roms/", "roms/GAME/"}));
}

TEST(EmuFileTrace, MemberInRomsZipEndsTheSearchThere)
{
    ZELK_REQUIRE_TOOL("strace");
    ZELK_REQUIRE_TOOL("zip");
    temp_folder const folder;
    probe_folder::prepare(folder.str());
    {
        current_folder const cwd(folder.path());
        write_folder_archive();
    }
    std::vector<std::string> opened;
    for (auto const &path : traced_opens(folder, "EmuFileProbe.WorkedExampleFoundInRomsZip"))
    {
        if (path.starts_with("roms") || path.starts_with("extra"))
            opened.push_back(path);
    }
    // No 7-Zip archive is opened: the ZIP search found the member first.
    EXPECT_EQ(opened, (std::vector<std::string>{"roms/game/a.bin", "roms/game.zip", "roms.zip"}));
}

TEST(EmuFileTrace, AbsolutePathWithoutDepthStopsAtTheRoot)
{
    ZELK_REQUIRE_TOOL("strace");
    temp_folder const folder;
    probe_folder::prepare(folder.str());
    std::string const candidate = folder.str() + "/emu/roms/game/a.bin";
    std::vector<std::string> opened;
    for (auto const &path : traced_opens(folder, "EmuFileProbe.AbsolutePathWithoutDepth"))
    {
        bool archive = false;
        for (auto const &suffix : archive_suffixes)
            archive = archive || path.ends_with(suffix);
        // An absolute search gives no short prefix to filter by, so the candidate itself and
        // anything with an archive suffix are kept.
        if ((path == candidate) || archive)
            opened.push_back(path);
    }

    // Each folder up to the root, but never the root's nameless ".zip".
    std::vector<std::string> folders;
    // Cuts the candidate at each slash from the right and stops before the one at index 0. For
    // /tmp/x/emu/roms/game/a.bin it gives the folders game, roms, emu, x and tmp, each with its
    // full path.
    for (std::size_t sep = candidate.rfind('/'); sep != std::string::npos && sep > 0;
         sep = candidate.rfind('/', sep - 1))
        folders.push_back(candidate.substr(0, sep));
    std::vector<std::string> expected = {candidate};
    for (auto const &suffix : archive_suffixes)
    {
        for (auto const &f : folders)
            expected.push_back(f + suffix);
    }
    EXPECT_EQ(opened, expected);
    // Guards the fixed indexes below: expected[1] to expected[3] are the .zip names for game, roms
    // and emu.
    ASSERT_GE(expected.size(), 4u);
    EXPECT_EQ(expected[1], folder.str() + "/emu/roms/game.zip");
    EXPECT_EQ(expected[3], folder.str() + "/emu.zip");
    for (auto const &path : opened)
        EXPECT_FALSE(path.ends_with("/.zip") || (path == ".zip")) << path;
}

} // namespace
