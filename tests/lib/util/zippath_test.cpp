/*
 * Checks paths that run through archives as if these were folders: taking a path apart and joining
 * it, opening a member as a file, and listing an archive or host folder. The path tables need no
 * files; the other tests build archives in a temporary folder with zip or 7zz and take the
 * expected names and contents largely from unzip and 7zz. Opened archives are cached for the whole
 * process, so the fixture clears that cache around each test. Error output is captured, because a
 * damaged archive is reported there before it is treated as a plain file.
 */
#include "lib/util/zippath.h"

#include "lib/util/corefile.h"
#include "lib/util/corestr.h"
#include "lib/osdcore/osdfile.h"
#include "tests/support/outputcapture.h"
#include "tests/support/testsupport.h"
#include "lib/util/unzip.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace
{

using util::zippath_directory;
using zelk::test::run_command;
using zelk::test::shell_quote;
using entry_type = osd::directory::entry::entry_type;

// A newline ends a line rather than separating two, so "a\nb\n" and "a\nb" both give two lines,
// and empty text gives none. Empty lines in the middle are kept.
std::vector<std::string> lines_of(std::string const &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Reads from offset 0 whatever the current position of the file. The buffer is cut to the count
// actually read, so a short read shows up as a difference in the contents rather than as trailing
// zero bytes.
std::string read_all(util::core_file &file)
{
    std::uint64_t size = 0;
    EXPECT_FALSE(file.length(size));
    std::string data(std::size_t(size), '\0');
    std::size_t actual = 0;
    EXPECT_FALSE(file.read_at(0, data.data(), data.size(), actual));
    data.resize(actual);
    return data;
}

// Makes the current folder another one for its lifetime.
class current_folder
{
public:
    // The old folder is saved by the initializer, before the body changes it. An object local to a
    // test body goes back on leaving the body, before the fixture removes the temporary folder.
    explicit current_folder(std::filesystem::path const &path) : m_old(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~current_folder() { std::filesystem::current_path(m_old); }
    // A copy would restore the old folder a second time, at some other moment.
    current_folder(current_folder const &) = delete;
    current_folder &operator=(current_folder const &) = delete;

private:
    std::filesystem::path m_old;
};

// A copy of a directory entry that owns its name, so a whole listing can be kept and compared
// after readdir() has moved on.
struct listed
{
    std::string name;
    entry_type type;
    std::uint64_t size;

    // Compares name, type and size, which lets EXPECT_EQ compare whole vectors, order included.
    bool operator==(listed const &) const = default;
};

// googletest finds this through the namespace of its argument and uses it in failure messages;
// without it a mismatch would be printed as raw bytes.
void PrintTo(listed const &e, std::ostream *os)
{
    *os << e.name << (e.type == entry_type::DIR ? "/" : "") << " (" << e.size << ")";
}

// Reads from the current position until readdir() gives null, so a second call on the same object
// finds nothing more. The order is that of the directory object.
std::vector<listed> list(zippath_directory &dir)
{
    std::vector<listed> result;
    while (osd::directory::entry const *const e = dir.readdir())
        result.push_back({e->name, e->type, e->size});
    return result;
}

// ---------------------------------------------------------------------------------------------
// Paths alone

TEST(ZippathParent, Table)
{
    struct row
    {
        char const *path, *parent;
    };
    // A parent is a leading part of the path itself, cut after a separator: nothing is normalized,
    // so "a//b" keeps both separators in "a//". Where no name is left above, the result is empty.
    row const rows[] = {
        {"/roms/pacman.zip", "/roms/"},
        {"/roms", "/"},
        {"/roms//", "/"}, // trailing separators are skipped first
        {"a/b/", "a/"},
        {"a//b", "a//"},
        {"/a", "/"},
        {"abc", ""},
        {"/", ""},
        {"///", ""},
        {"", ""},
        {"C:\\roms\\pacman.zip", ""}, // "\" and ":" are name characters here
        {"/roms/disks.zip/side1.dsk", "/roms/disks.zip/"},
    };
    for (row const &r : rows)
        EXPECT_EQ(util::zippath_parent(r.path), r.parent) << r.path;
}

TEST(ZippathCombine, Table)
{
    struct row
    {
        char const *first, *second, *combined;
    };
    // ".." goes through the same cut as zippath_parent, hence the separator left at the end of
    // "/roms/". An empty second part still adds a separator, while "." leaves the first part as it
    // is.
    row const rows[] = {
        {"/roms", "pacman.zip", "/roms/pacman.zip"},
        {"/roms/", "pacman.zip", "/roms/pacman.zip"}, // no second separator
        {"", "pacman.zip", "pacman.zip"},
        {"/roms/pacman.zip", "..", "/roms/"},
        {"/roms//", "..", "/"},
        {"abc", "..", ""},
        {"/roms", ".", "/roms"},
        {"", ".", ""},
        {"/roms", "/other/x.zip", "/other/x.zip"}, // absolute stands alone
        {"/roms", "./x", "/roms/./x"},             // only "." and ".." exactly are special
        {"/roms", "...", "/roms/..."},
        {"/roms", "", "/roms/"},
    };
    for (row const &r : rows)
    {
        EXPECT_EQ(util::zippath_combine(r.first, r.second), r.combined) << r.first << " + " << r.second;
        // Starts with some text to show that the result replaces the destination instead of being
        // appended to it.
        std::string dst = "old";
        EXPECT_EQ(&util::zippath_combine(dst, r.first, r.second), &dst);
        EXPECT_EQ(dst, r.combined) << r.first << " + " << r.second;
    }

    // The destination may be an argument.
    std::string path = "/roms";
    // The path is both source and destination, so the first part must be read before the
    // destination is overwritten.
    util::zippath_combine(path, path, "pacman.zip");
    EXPECT_EQ(path, "/roms/pacman.zip");
    util::zippath_combine(path, path, "..");
    EXPECT_EQ(path, "/roms/");
}

// ---------------------------------------------------------------------------------------------
// Opening files through archives

class ZippathTest : public zelk::test::TempDirTest
{
protected:
    // The tests build their archives with zip and judge them with unzip, so without both tools
    // they are skipped. GTEST_SKIP returns from here at once, but TearDown still runs.
    void SetUp() override
    {
        if (!zelk::test::require_tool("zip") || !zelk::test::require_tool("unzip"))
            GTEST_SKIP();
        // The cache is shared by the whole process. Emptying it here and in TearDown keeps an
        // archive opened in one test from being held into the next.
        util::archive_file::cache_clear();
    }
    void TearDown() override { util::archive_file::cache_clear(); }

    // Files under a staging folder, then an archive made by zip from `args` (the file names in
    // order when empty).
    std::string make_zip(std::string const &archive, std::vector<std::pair<std::string, std::string>> const &files,
                         std::string const &options = "-D", std::string const &args = {})
    {
        // With -D zip records no folder entries, so folders exist only through the names of their
        // members. For recorded folders pass "-r" and name the folders in args. -X leaves out
        // extra file attributes.
        return make_archive("zip -q -X " + options, archive, files, args);
    }

    // The same by 7-Zip.
    std::string make_7z(std::string const &archive, std::vector<std::pair<std::string, std::string>> const &files,
                        std::string const &args = {})
    {
        // The switches silence 7-Zip. Files named one by one get no folder entries; a folder named
        // in args is recorded together with its contents.
        return make_archive("7zz a -bd -bso0 -bsp0", archive, files, args);
    }

    // Writes the files to a staging folder and runs the tool from inside it, so that member names
    // come out relative to that folder. The args go to the shell unquoted, so they may hold
    // several names; names taken from files are quoted. A failed tool marks the test as failed,
    // but the path is still returned.
    std::string make_archive(std::string const &command, std::string const &archive,
                             std::vector<std::pair<std::string, std::string>> const &files, std::string args)
    {
        std::filesystem::path const stage = staging(archive);
        for (auto const &[name, data] : files)
        {
            std::filesystem::path const path = stage / name;
            // Files may share a folder: creating one that exists already is no error.
            std::filesystem::create_directories(path.parent_path());
            zelk::test::write_file(path.string(), data);
        }
        if (args.empty())
        {
            for (auto const &file : files)
                args += " " + shell_quote(file.first);
        }
        // Used after the cd into the staging folder, so it must not depend on the current folder.
        std::string const path = tmp(archive);
        auto const made =
            run_command("cd " + shell_quote(stage.string()) + " && " + command + " " + shell_quote(path) + " " + args);
        EXPECT_EQ(made.status, 0) << command;
        return path;
    }

    // The folder stays after the archive is made: expected_listing takes the file sizes from it.
    // Its name carries the archive's name, so two archives in one test do not mix their files.
    std::filesystem::path staging(std::string const &archive) const { return m_tmp.path() / (archive + ".stage"); }

    // The contents of a member according to unzip, as a reference that does not pass through the
    // code under test.
    std::string unzip_p(std::string const &archive, std::string const &member)
    {
        return run_command("unzip -p " + shell_quote(archive) + " " + shell_quote(member)).out;
    }

    // The fixture archive: its first member, a folder that exists only through its members, and
    // names in mixed case.
    std::string make_fixture()
    {
        // Other tests build on these details: first.bin comes first in the archive, and the
        // contents of dir/file.bin are 21 bytes long, the size that ListingErrors expects.
        return make_zip("x.zip", {{"first.bin", "the first member\n"},
                                  {"dir/file.bin", "dir/file.bin contents"},
                                  {"dir/sub/deep.bin", std::string(5000, 'd')},
                                  {"Mixed/Case.TXT", "mixed"}});
    }

    // Made absolute and tidied as text alone; symbolic links are not followed.
    std::string full(std::string const &path) { return std::filesystem::absolute(path).lexically_normal().string(); }

    // Collects the messages that the archive readers print on failure, for the tests that look for
    // "unzip: " or "un7z: ".
    zelk::test::output_capture m_output;
};

TEST_F(ZippathTest, MemberFoundWhateverTheCaseAndSeparators)
{
    std::string const zip = make_fixture();
    std::string const expected = unzip_p(zip, "dir/file.bin");
    ASSERT_EQ(expected, "dir/file.bin contents");

    struct row
    {
        char const *below, *revised;
    };
    // The revised path has single separators but keeps the caller's spelling: "/Dir//File.BIN"
    // becomes "/Dir/File.BIN", not the archive's "/dir/file.bin".
    row const rows[] = {
        {"/dir/file.bin", "/dir/file.bin"},
        {"/Dir//File.BIN", "/Dir/File.BIN"},
        {"//DIR///FILE.bin", "/DIR/FILE.bin"},
    };
    for (row const &r : rows)
    {
        util::core_file::ptr file;
        std::string revised = "stale";
        ASSERT_FALSE(util::zippath_fopen(zip + r.below, OPEN_FLAG_READ, file, revised)) << r.below;
        ASSERT_TRUE(file);
        EXPECT_EQ(read_all(*file), expected) << r.below;
        EXPECT_EQ(revised, full(zip) + r.revised);

        // The memory file is read-only and independent of the archive.
        std::size_t actual = 1;
        EXPECT_TRUE(file->write_at(0, "x", 1, actual));
    }

    // A name relative to the current folder revises to its full path; the deep member with it.
    current_folder const here(m_tmp.path());
    util::core_file::ptr file;
    std::string revised;
    ASSERT_FALSE(util::zippath_fopen("x.zip/dir/sub/deep.bin", OPEN_FLAG_READ, file, revised));
    EXPECT_EQ(read_all(*file), unzip_p(zip, "dir/sub/deep.bin"));
    // Compared with current_path() rather than m_tmp, because the system may report the folder
    // with its symbolic links resolved.
    EXPECT_EQ(revised, (std::filesystem::current_path() / "x.zip").string() + "/dir/sub/deep.bin");
}

TEST_F(ZippathTest, ArchiveEndingsInAnyCase)
{
    std::string const zip = make_fixture();
    for (char const *name : {"copy.ZIP", "copy.imz", "COPY.IMZ", "copy.Zip"})
    {
        // The names differ partly by case alone, and copy_file fails on an existing target, so the
        // temporary folder must be on a case-sensitive file system.
        std::filesystem::copy_file(zip, tmp(name));
        util::core_file::ptr file;
        std::string revised;
        ASSERT_FALSE(util::zippath_fopen(tmp(name) + "/mixed/case.txt", OPEN_FLAG_READ, file, revised)) << name;
        EXPECT_EQ(read_all(*file), "mixed") << name;
        // The archive holds Mixed/Case.TXT, yet the revised path repeats the lower case that was
        // asked for.
        EXPECT_EQ(revised, full(tmp(name)) + "/mixed/case.txt");
    }

    // Any other ending is a plain file, even when it holds an archive.
    std::filesystem::copy_file(zip, tmp("copy.zipx"));
    util::core_file::ptr file;
    std::string revised;
    EXPECT_EQ(util::zippath_fopen(tmp("copy.zipx") + "/first.bin", OPEN_FLAG_READ, file, revised),
              std::errc::no_such_file_or_directory);
}

TEST_F(ZippathTest, ArchiveNamedAloneOpensItsFirstMember)
{
    std::string const zip = make_fixture();
    // unzip -Z1 prints one member name a line in archive order, so unzip decides which member is
    // the first.
    std::vector<std::string> const names = lines_of(run_command("unzip -Z1 " + shell_quote(zip)).out);
    ASSERT_FALSE(names.empty());

    util::core_file::ptr file;
    std::string revised;
    ASSERT_FALSE(util::zippath_fopen(zip, OPEN_FLAG_READ, file, revised));
    EXPECT_EQ(read_all(*file), unzip_p(zip, names.front()));
    // The caller learns which member was chosen: its name is added to the path of the archive.
    EXPECT_EQ(revised, full(zip) + "/" + names.front());

    // With trailing separators the archive is still a folder, and a folder is no member.
    EXPECT_EQ(util::zippath_fopen(zip + "/", OPEN_FLAG_READ, file, revised), std::errc::no_such_file_or_directory);
    // The file still held the first member from the open above; a failed open drops it and empties
    // the revised path.
    EXPECT_FALSE(file);
    EXPECT_EQ(revised, "");
}

TEST_F(ZippathTest, Refusals)
{
    std::string const zip = make_fixture();
    // Unlike make_fixture, where the folders are only implied, this gives an entry for the folder
    // itself, so both kinds are tried below.
    std::string const withdirs =
        make_zip("dirs.zip", {{"folder/inner.bin", "inner"}}, "-r", "folder"); // with a folder entry
    // Its 22 bytes are a 4-byte signature and 18 zero bytes, which include the entry counts and
    // the comment length.
    std::string const empty = tmp("empty.zip");
    // An empty archive: the end record alone.
    zelk::test::write_file(empty, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    zelk::test::write_file(tmp("plain.bin"), "plain");

    std::uint32_t const read = OPEN_FLAG_READ;
    std::uint32_t const write = OPEN_FLAG_READ | OPEN_FLAG_WRITE;
    std::uint32_t const create = OPEN_FLAG_READ | OPEN_FLAG_WRITE | OPEN_FLAG_CREATE;
    struct row
    {
        std::string path;
        std::uint32_t flags;
        std::errc error;
    };
    // The three flag sets separate the checks. For a missing member, read and write alone report
    // it missing, and only the create flag turns that into a refusal; for one that exists, the
    // write flag is enough. A folder reports itself as one even when asked for writing.
    row const rows[] = {
        // Nothing inside an archive opens for writing; a missing member asked to be created is
        // refused, not reported missing.
        {zip + "/dir/file.bin", write, std::errc::permission_denied},
        {zip + "/dir/file.bin", create, std::errc::permission_denied},
        {zip, write, std::errc::permission_denied},
        {zip + "/nosuch.bin", read, std::errc::no_such_file_or_directory},
        {zip + "/nosuch.bin", write, std::errc::no_such_file_or_directory},
        {zip + "/nosuch.bin", create, std::errc::permission_denied},
        {empty, read, std::errc::no_such_file_or_directory},
        {empty, create, std::errc::permission_denied},
        // Folders, whether implied by members or recorded, come before the write check.
        {zip + "/dir", read, std::errc::is_a_directory},
        {zip + "/DIR/Sub", write, std::errc::is_a_directory},
        {withdirs + "/folder", read, std::errc::is_a_directory},
        {withdirs + "/folder/", read, std::errc::is_a_directory},
        // A trailing separator names a member of exactly that name, not a folder implied above
        // deeper members.
        {zip + "/dir/", read, std::errc::no_such_file_or_directory},
        // Below a member, below a plain file, and nothing at all.
        {zip + "/first.bin/more", read, std::errc::no_such_file_or_directory},
        {tmp("plain.bin") + "/x", read, std::errc::no_such_file_or_directory},
        {tmp("nosuch") + "/deeper/file.bin", read, std::errc::no_such_file_or_directory},
        {tmp("nosuch.zip") + "/file.bin", read, std::errc::no_such_file_or_directory},
        // A folder of the host fails the first open; the walk up then finds nothing.
        {m_tmp.str(), read, std::errc::no_such_file_or_directory},
        {"", read, std::errc::no_such_file_or_directory},
    };
    for (row const &r : rows)
    {
        util::core_file::ptr file;
        // Filled beforehand, so that the empty string expected below proves that a failed open
        // clears it.
        std::string revised = "stale";
        EXPECT_EQ(util::zippath_fopen(r.path, r.flags, file, revised), r.error) << r.path << " " << r.flags;
        EXPECT_FALSE(file) << r.path;
        EXPECT_EQ(revised, "") << r.path;
    }
}

// Follows files that lie on the host itself: a damaged archive, a newly created file and names
// relative to the current folder.
TEST_F(ZippathTest, PlainFiles)
{
    // Not an archive despite its name: it opens as what it is.
    zelk::test::write_file(tmp("bad.zip"), "this is not an archive");
    util::core_file::ptr file;
    std::string revised;
    ASSERT_FALSE(util::zippath_fopen(tmp("bad.zip"), OPEN_FLAG_READ, file, revised));
    EXPECT_EQ(read_all(*file), "this is not an archive");
    EXPECT_EQ(revised, full(tmp("bad.zip")));
    // The open first tries the name as an archive, which leaves this message, and then falls back
    // to the plain file.
    EXPECT_NE(m_output.errors().find("unzip: "), std::string::npos);
    // Without a readable archive there is nothing to look in, so the same file gives no member
    // below it.
    EXPECT_EQ(util::zippath_fopen(tmp("bad.zip") + "/member", OPEN_FLAG_READ, file, revised),
              std::errc::no_such_file_or_directory);

    // Host files take the caller's flags.
    ASSERT_FALSE(util::zippath_fopen(tmp("new.bin"), OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file, revised));
    std::size_t actual = 0;
    EXPECT_FALSE(file->write_at(0, "abc", 3, actual));
    // Closes the file, so that what was written is on disk before read_file looks at it by name.
    file.reset();
    EXPECT_EQ(zelk::test::read_file(tmp("new.bin")), "abc");
    EXPECT_EQ(revised, full(tmp("new.bin")));

    // A name without a separator gives the error of its one open.
    std::filesystem::create_directory(tmp("folder"));
    current_folder const here(m_tmp.path());
    // The full path of a folder reports a missing file in Refusals, since the walk up replaces the
    // first error. Here there is no separator to walk up by, so the first error stands.
    EXPECT_EQ(util::zippath_fopen("folder", OPEN_FLAG_READ, file, revised), std::errc::is_a_directory);
    EXPECT_EQ(util::zippath_fopen("folder/nosuch", OPEN_FLAG_READ, file, revised),
              std::errc::no_such_file_or_directory);
    ASSERT_FALSE(util::zippath_fopen("bad.zip", OPEN_FLAG_READ, file, revised));
    EXPECT_EQ(revised, (std::filesystem::current_path() / "bad.zip").string());
}

// A megabyte of components, many with archive endings: each pass costs its component alone.
TEST_F(ZippathTest, HugePathsEndInAnError)
{
    // Nine characters are added a round, about 116,500 rounds in all with two names in each.
    // Scanning the whole path again at every step would cost hundreds of thousands of passes over
    // a megabyte.
    std::string path = m_tmp.str();
    while (path.size() < (1 << 20))
        path += "/a.zip//b";
    util::core_file::ptr file;
    std::string revised;
    EXPECT_EQ(util::zippath_fopen(path, OPEN_FLAG_READ, file, revised), std::errc::no_such_file_or_directory);
    zippath_directory::ptr dir;
    EXPECT_EQ(zippath_directory::open(path, dir), std::errc::no_such_file_or_directory);

    // The same under a real archive: found nothing, still in one pass.
    std::string const zip = make_fixture();
    // The path now starts with the archive and goes on with a megabyte of names below it, so the
    // walk up does reach something real, but no member matches.
    EXPECT_EQ(util::zippath_fopen(zip + path, OPEN_FLAG_READ, file, revised), std::errc::no_such_file_or_directory);
    EXPECT_EQ(zippath_directory::open(zip + path, dir), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(dir);
}

// ---------------------------------------------------------------------------------------------
// Listings

// The listing that the member names call for: the sub-folders of `prefix` once each at their
// first member (without regard to case), the files there, the prefix compared with case.
std::vector<listed> expected_listing(std::vector<std::string> const &names, std::string const &prefix,
                                     std::filesystem::path const &stage)
{
    // An archive listing starts with "..", at its root as well as in its folders.
    std::vector<listed> result{{"..", entry_type::DIR, 0}};
    for (std::string name : names)
    {
        bool const is_dir = name.ends_with('/');
        // Kept in full because name is shortened below, while the staged file has to be found by
        // its whole path.
        std::string const source = name;
        if (is_dir)
            name.pop_back();
        if (!prefix.empty())
        {
            // The separator belongs to the comparison: prefix "sub" must not take in "subway.bin".
            // It also drops the entry of the folder itself, as "sub/" has become "sub" by now.
            if (!name.starts_with(prefix + "/"))
                continue;
            name = name.substr(prefix.size() + 1);
        }
        if (name.empty())
            continue;
        // For "sub/b.bin" at the root the separator is at 3 and the folder is "sub". A folder
        // entry such as "sub/" has none left, and substr up to npos then takes the whole name.
        std::size_t const slash = name.find('/');
        if (slash != std::string::npos || is_dir)
        {
            std::string const folder = name.substr(0, slash);
            // The sizes are compared too, because core_strnicmp looks at no more than the given
            // number of characters and would take "subway" for "sub". The first spelling wins:
            // with "sub" listed, "SUB" adds nothing.
            bool seen = false;
            for (listed const &e : result)
                seen = seen || (e.type == entry_type::DIR && e.name.size() == folder.size() &&
                                !core_strnicmp(e.name.c_str(), folder.c_str(), folder.size()));
            if (!seen)
                result.push_back({folder, entry_type::DIR, 0});
        }
        else
        {
            // The size of the staged original, which is what the archive was made from.
            result.push_back({name, entry_type::FILE, std::filesystem::file_size(stage / source)});
        }
    }
    return result;
}

TEST_F(ZippathTest, ArchiveListingFollowsUnzipNames)
{
    // Three spellings of one folder: at the root they merge into a single entry, but each spelling
    // used as a prefix lists its own members alone. subway.bin catches a prefix compared without
    // its separator.
    std::vector<std::pair<std::string, std::string>> const files = {
        {"a.bin", "aaaa"},         {"sub/b.bin", "bb"},          {"sub/c.bin", "ccc"},     {"SUB/d.bin", "d"},
        {"sub/deep/e.bin", "eee"}, {"Sub/deep/f.bin", "ffffff"}, {"subway.bin", "similar"}};
    // Without and with folder entries of their own.
    for (std::string const options : {"-D", "-r"})
    {
        SCOPED_TRACE(options);
        // The option is part of the name, so the two rounds have separate archives and staging
        // folders.
        std::string const archive = "list" + options + ".zip";
        std::string const zip =
            make_zip(archive, files, options, options == "-D" ? "" : "a.bin sub SUB Sub subway.bin");
        std::vector<std::string> const names = lines_of(run_command("unzip -Z1 " + shell_quote(zip)).out);
        // At least as many names as files, since -r adds entries for the folders.
        ASSERT_GE(names.size(), files.size());
        std::filesystem::path const stage = staging(archive);

        for (char const *prefix : {"", "sub", "SUB", "Sub", "sub/deep"})
        {
            SCOPED_TRACE(prefix);
            zippath_directory::ptr dir;
            // The separator is added for a prefix alone, so the root is opened by the bare path of
            // the archive.
            ASSERT_FALSE(zippath_directory::open(zip + (*prefix ? "/" : "") + prefix, dir));
            EXPECT_TRUE(dir->is_archive());
            EXPECT_EQ(list(*dir), expected_listing(names, prefix, stage));
            EXPECT_EQ(dir->readdir(), nullptr); // and stays at the end
        }
    }

    // The cases themselves: a.bin and sub once at the root, b.bin and c.bin in sub.
    std::string const zip =
        make_zip("plain.zip", {{"a.bin", "aaaa"}, {"sub/b.bin", "bb"}, {"sub/c.bin", "ccc"}, {"SUB/d.bin", "d"}});
    zippath_directory::ptr dir;
    ASSERT_FALSE(zippath_directory::open(zip, dir));
    EXPECT_EQ(
        list(*dir),
        (std::vector<listed>{{"..", entry_type::DIR, 0}, {"a.bin", entry_type::FILE, 4}, {"sub", entry_type::DIR, 0}}));
    // Doubled and trailing separators do not change the folder that is opened. d.bin is absent,
    // because its folder is spelled SUB.
    ASSERT_FALSE(zippath_directory::open(zip + "//sub//", dir));
    EXPECT_EQ(list(*dir),
              (std::vector<listed>{
                  {"..", entry_type::DIR, 0}, {"b.bin", entry_type::FILE, 2}, {"c.bin", entry_type::FILE, 3}}));
}

// Keeps bare pointers to folder names while reading on to the end. They must stay valid as long as
// the directory object lives, not merely until the next readdir().
TEST_F(ZippathTest, FolderNamesOutliveTheEntries)
{
    std::string const zip = make_zip("many.zip", {{"one/a", "1"}, {"two/b", "2"}, {"three/c", "3"}, {"x", "4"}});
    zippath_directory::ptr dir;
    ASSERT_FALSE(zippath_directory::open(zip, dir));
    std::vector<char const *> folders;
    while (osd::directory::entry const *const e = dir->readdir())
    {
        // File names are left out: nothing here relies on their pointers after the next call.
        if (e->type == entry_type::DIR && std::string_view(e->name) != "..")
            folders.push_back(e->name);
    }
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_STREQ(folders[0], "one");
    EXPECT_STREQ(folders[1], "two");
    EXPECT_STREQ(folders[2], "three");
}

TEST_F(ZippathTest, HostListing)
{
    // Leaves two entries on the host: x.zip, shown as a folder, and x.zip.stage, a real folder
    // whose name merely contains the ending.
    make_fixture();
    // The ending alone makes it a folder in the listing; the contents are not looked at until
    // someone opens it.
    zelk::test::write_file(tmp("BIG.IMZ"), "not even an archive");
    zelk::test::write_file(tmp("plain.txt"), "12345");
    std::filesystem::create_directory(tmp("folder"));

    zippath_directory::ptr dir;
    ASSERT_FALSE(zippath_directory::open(m_tmp.str() + "//", dir));
    EXPECT_FALSE(dir->is_archive());
    std::vector<listed> entries = list(*dir);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), (listed{"..", entry_type::DIR, 0}));

    std::vector<listed> expected;
    for (auto const &e : std::filesystem::directory_iterator(m_tmp.path()))
    {
        std::string const name = e.path().filename().string();
        // Two spellings are enough here, as the files made above have no other archive endings.
        bool const archive = name.ends_with(".zip") || name.ends_with(".IMZ");
        // stat gives a size for folders as well, and real folders are listed with that size, while
        // archives are listed with 0.
        struct stat st;
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        if (archive)
            expected.push_back({name, entry_type::DIR, 0});
        else if (e.is_directory())
            expected.push_back({name, entry_type::DIR, std::uint64_t(st.st_size)}); // as the host has it
        else
            expected.push_back({name, entry_type::FILE, std::uint64_t(st.st_size)});
    }
    // directory_iterator leaves out "..", which was checked above, so it is removed before the
    // comparison.
    entries.erase(entries.begin());
    auto const by_name = [](listed const &a, listed const &b) { return a.name < b.name; };
    // Neither side promises an order for host entries, so both are sorted by name.
    std::sort(entries.begin(), entries.end(), by_name);
    std::sort(expected.begin(), expected.end(), by_name);
    EXPECT_EQ(entries, expected);

    // A root has no "..", another folder does.
    for (char const *root : {"/", "//"})
    {
        ASSERT_FALSE(zippath_directory::open(root, dir)) << root;
        for (listed const &e : list(*dir))
            EXPECT_NE(e.name, "..") << root;
    }
    current_folder const here(m_tmp.path());
    ASSERT_FALSE(zippath_directory::open(".", dir)); // "." is not trimmed away
    entries = list(*dir);
    // One more than the entries counted on the host, for the "..".
    EXPECT_EQ(entries.size(), expected.size() + 1);
    EXPECT_EQ(entries.front().name, "..");
    ASSERT_FALSE(zippath_directory::open("folder/", dir));
    // An empty folder still lists its way up.
    EXPECT_EQ(list(*dir), (std::vector<listed>{{"..", entry_type::DIR, 0}}));
}

TEST_F(ZippathTest, ListingErrors)
{
    std::string const zip = make_fixture();
    zelk::test::write_file(tmp("bad.zip"), "not an archive");
    zelk::test::write_file(tmp("plain.txt"), "text");
    struct row
    {
        std::string path;
        std::errc error;
    };
    // What exists but is no folder gives not_a_directory, even with a trailing separator; a name
    // below such a thing, or a name that does not exist, gives no_such_file_or_directory. The
    // damaged archive appears in both groups, alone and with a member below it.
    row const rows[] = {
        {tmp("plain.txt"), std::errc::not_a_directory},
        {tmp("bad.zip"), std::errc::not_a_directory},
        {zip + "/first.bin", std::errc::not_a_directory},
        {zip + "/DIR/FILE.BIN/", std::errc::not_a_directory},
        {zip + "/nosuch", std::errc::no_such_file_or_directory},
        {zip + "/first.bin/below", std::errc::no_such_file_or_directory},
        {tmp("bad.zip") + "/member", std::errc::no_such_file_or_directory},
        {tmp("plain.txt") + "/below", std::errc::no_such_file_or_directory},
        {tmp("nosuch") + "/deeper", std::errc::no_such_file_or_directory},
        {tmp("nosuch"), std::errc::no_such_file_or_directory},
        {"", std::errc::no_such_file_or_directory},
    };
    for (row const &r : rows)
    {
        zippath_directory::ptr dir;
        // Every row starts from a directory that is open, so there is something to lose.
        // zippath_fopen differs: it empties its file on failure.
        ASSERT_FALSE(zippath_directory::open(m_tmp.str(), dir));
        zippath_directory const *const before = dir.get();
        EXPECT_EQ(zippath_directory::open(r.path, dir), r.error) << r.path;
        EXPECT_EQ(dir.get(), before) << r.path; // untouched on error
    }

    // Folders inside the archive list, whatever their case in the path; their contents are
    // matched with case, so only the spelling of the archive lists anything.
    zippath_directory::ptr dir;
    ASSERT_FALSE(zippath_directory::open(zip + "/DIR", dir));
    EXPECT_EQ(list(*dir), (std::vector<listed>{{"..", entry_type::DIR, 0}}));
    ASSERT_FALSE(zippath_directory::open(zip + "/dir", dir));
    // 21 is the length of "dir/file.bin contents". sub stands there through its member deep.bin
    // alone, as the archive has no folder entries.
    EXPECT_EQ(list(*dir),
              (std::vector<listed>{
                  {"..", entry_type::DIR, 0}, {"file.bin", entry_type::FILE, 21}, {"sub", entry_type::DIR, 0}}));
}

// ---------------------------------------------------------------------------------------------
// 7-Zip archives, made and judged by 7-Zip itself

// Member names in archive order as 7zz lists them, folders with a trailing "/".
std::vector<std::string> names_by_7zz(std::string const &archive)
{
    std::vector<std::string> names;
    // 7zz first describes the archive itself, with a "Path = " line of its own. Members start
    // after the line of dashes, so what comes before is passed over.
    bool members = false;
    for (std::string const &line : lines_of(run_command("7zz l -slt " + shell_quote(archive)).out))
    {
        // In a member's block the attributes come after the path, so a folder mark belongs to the
        // name added last. "Path = " has 7 characters, hence the substr.
        if (line.starts_with("----------"))
            members = true;
        else if (members && line.starts_with("Path = "))
            names.push_back(line.substr(7));
        else if (members && line.starts_with("Attributes = D") && !names.empty())
            names.back() += '/';
    }
    return names;
}

TEST_F(ZippathTest, SevenZipArchives)
{
    // Asked for here and not in SetUp, because the zip tests can run without 7-Zip.
    ZELK_REQUIRE_TOOL("7zz");
    std::vector<std::pair<std::string, std::string>> const files = {
        {"a.bin", "aaaa"},  {"sub/b.bin", "bb"},       {"sub/c.bin", "ccc"},
        {"SUB/d.bin", "d"}, {"sub/deep/e.bin", "eee"}, {"subway.bin", "similar"}};
    std::string const listed7z = make_7z("list.7z", files, "a.bin sub SUB subway.bin"); // folder entries too
    // The expected order comes from 7zz's own listing, as the archive need not keep the order in
    // which the files were given.
    std::vector<std::string> const names = names_by_7zz(listed7z);
    ASSERT_GE(names.size(), files.size());
    for (char const *prefix : {"", "sub", "SUB", "sub/deep"})
    {
        SCOPED_TRACE(prefix);
        zippath_directory::ptr dir;
        ASSERT_FALSE(zippath_directory::open(listed7z + (*prefix ? "/" : "") + prefix, dir));
        EXPECT_TRUE(dir->is_archive());
        EXPECT_EQ(list(*dir), expected_listing(names, prefix, staging("list.7z")));
    }

    // Members by any case and separators; the archive named alone gives its first member.
    std::string const zip7 = make_7z("x.7z", {{"first.bin", "the first member\n"},
                                              {"dir/file.bin", "dir/file.bin contents"},
                                              {"dir/sub/deep.bin", std::string(5000, 'd')}});
    std::vector<std::string> const members = names_by_7zz(zip7);
    // No folder entries here, since the files were named one by one; "/dir" below is therefore a
    // folder implied by its members.
    ASSERT_EQ(members.size(), 3u);
    // The same archive under an ending in upper case; the loop expects equal results from both.
    std::filesystem::copy_file(zip7, tmp("COPY.7Z"));
    for (std::string const &archive : {zip7, tmp("COPY.7Z")})
    {
        util::core_file::ptr file;
        std::string revised;
        ASSERT_FALSE(util::zippath_fopen(archive + "/Dir//File.BIN", OPEN_FLAG_READ, file, revised)) << archive;
        // Extracted from the original in both rounds, since the copy holds the same bytes. -so
        // sends the member to stdout instead of to a file.
        EXPECT_EQ(read_all(*file), run_command("7zz x -so " + shell_quote(zip7) + " dir/file.bin").out);
        EXPECT_EQ(revised, full(archive) + "/Dir/File.BIN");

        ASSERT_FALSE(util::zippath_fopen(archive, OPEN_FLAG_READ, file, revised)) << archive;
        // The first member according to 7zz, so the choice does not rest on the order of the file
        // list above.
        EXPECT_EQ(read_all(*file), run_command("7zz x -so " + shell_quote(zip7) + " " + members.front()).out);
        EXPECT_EQ(revised, full(archive) + "/" + members.front());

        EXPECT_EQ(util::zippath_fopen(archive + "/dir", OPEN_FLAG_READ, file, revised), std::errc::is_a_directory);
        EXPECT_EQ(util::zippath_fopen(archive + "/first.bin", OPEN_FLAG_READ | OPEN_FLAG_WRITE, file, revised),
                  std::errc::permission_denied);
        zippath_directory::ptr dir;
        EXPECT_EQ(zippath_directory::open(archive + "/first.bin", dir), std::errc::not_a_directory);
    }

    // A damaged one is a plain file; the host lists both kinds as folders.
    zelk::test::write_file(tmp("bad.7z"), "7z but not really");
    util::core_file::ptr file;
    std::string revised;
    ASSERT_FALSE(util::zippath_fopen(tmp("bad.7z"), OPEN_FLAG_READ, file, revised));
    EXPECT_EQ(read_all(*file), "7z but not really");
    // The failed attempt as an archive leaves its message, as with the damaged zip, before the
    // file opens as plain data.
    EXPECT_NE(m_output.errors().find("un7z: "), std::string::npos);
    zippath_directory::ptr dir;
    EXPECT_EQ(zippath_directory::open(tmp("bad.7z"), dir), std::errc::not_a_directory);
    ASSERT_FALSE(zippath_directory::open(m_tmp.str(), dir));
    // bad.7z is among the names looked for although it could not be listed a moment ago: a host
    // listing goes by the ending. Size 0 marks these as archives and not as real folders with the
    // host's size.
    std::vector<listed> const host = list(*dir);
    for (char const *name : {"x.7z", "COPY.7Z", "bad.7z", "list.7z"})
        EXPECT_NE(std::find(host.begin(), host.end(), listed{name, entry_type::DIR, 0}), host.end()) << name;
}

} // namespace
