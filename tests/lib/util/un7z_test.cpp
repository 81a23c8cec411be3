/*
 * Opens, searches and decompresses 7z archives through the archive_file interface and compares the
 * results with 7-Zip's own tools, rhash and known data. The inputs are archives that the tools
 * make from one tree of files, and archives put together byte by byte for headers the tools would
 * not write. Messages gather in m_output, which tests clear before a step whose text they compare.
 * Archives opened by path go to a shared cache when closed, so a later open of the same path may
 * not read the file afresh. The last test drives the stream adapter directly.
 */
#include "lib/util/un7z.h"

#include "tests/support/archivesupport.h"
#include "lib/util/ioprocs.h"
#include "tests/support/outputcapture.h"
#include "tests/support/sevenzipwriter.h"
#include "lib/util/strformat.h"
#include "tests/support/testsupport.h"
#include "lib/util/un7zstream.h"
#include "lib/util/unzip.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

namespace sz = zelk::test::sevenzip;
using util::archive_file;
using zelk::test::counting_read;
using zelk::test::output_capture;
using zelk::test::read_file;
using zelk::test::run_command;
using zelk::test::shell_quote;
using zelk::test::write_file;
using error = archive_file::error;
using slots = std::array<std::string, 8>;

// The search goes on one character after a match, so overlapping matches count: "aa" is found
// twice in "aaa".
std::size_t count_text(std::string const &text, std::string const &what)
{
    std::size_t count = 0;
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++count;
    return count;
}

// Eight uppercase digits with leading zeros, the form in which both 7z's listing and rhash's %C
// print a CRC, so the strings can be compared directly.
std::string hex_crc(std::uint32_t crc)
{
    return util::string_format("%08X", crc);
}

// ---------------------------------------------------------------------------------------------
// Test data: text-like, pseudo-random, run-length, x86 code and 16-bit samples

std::string text_data(std::size_t size)
{
    std::string result;
    // The product wraps modulo 2^32, which scatters the numbers: 0, then 35761. Lines thus share
    // their words but not their numbers. The last line is cut to reach the exact size, so a
    // shorter result is a prefix of a longer one.
    for (unsigned i = 0; result.size() < size; ++i)
        result += "entry " + std::to_string(i * 2654435761u % 100000u) + ": the quick brown fox\n";
    result.resize(size);
    return result;
}

std::string noise_data(std::size_t size, std::uint32_t state)
{
    std::string result(size, '\0');
    for (char &c : result)
    {
        // A linear congruential step modulo 2^32. The top byte is used because the low bits of
        // such a generator repeat after short periods. The same seed gives the same bytes in every
        // run.
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    return result;
}

std::string run_data(std::size_t size)
{
    std::string result;
    // Runs are 1 to 500 bytes long and go through the alphabet: one A, 38 B, 75 C and so on.
    for (unsigned i = 0; result.size() < size; ++i)
        result.append(1 + (i * 37) % 500, char('A' + (i % 26)));
    result.resize(size);
    return result;
}

std::string samples_data(std::size_t count)
{
    std::string result;
    for (std::size_t i = 0; i < count; ++i)
    {
        // The peak of 12000 fits a signed 16-bit sample. The low byte is stored first, so equal
        // bytes of neighbouring samples lie two apart, the distance that Delta:2 works with.
        auto const sample = std::int16_t(std::lround(12000.0 * std::sin(double(i) / 9.0)));
        result += char(sample & 0xff);
        result += char((sample >> 8) & 0xff);
    }
    return result;
}

// The start of this very test program: x86 code for the branch filter.
std::string elf_data()
{
    // The bytes depend on how the test was built, so tests compare with this string and hold no
    // constant sizes or sums for it.
    return read_file("/proc/self/exe").substr(0, 256 << 10);
}

// The path is relative to the tree's root and is also the name expected in the archive. A
// directory has no data.
struct tree_file
{
    std::string path;
    std::string data;
    bool directory = false;
};

// What the archives are made from, with the modification times set.
std::vector<tree_file> const &tree_files()
{
    // The order matters: mtime_of() derives a time from the index, and the block tests take
    // text.txt as entry 0 and runs.bin as entry 2. Eight entries are files and three are
    // directories, which the damage test counts on.
    static std::vector<tree_file> const files = {
        {"text.txt", text_data(200000)},
        {"noise.bin", noise_data(50000, 7)},
        {"runs.bin", run_data(120000)},
        {"empty.txt", ""},
        {"sub", "", true},
        {"sub/nested", "", true},
        {"sub/nested/deep.txt", text_data(3000)},
        {"sub/emptydir", "", true},
        {"\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80.txt", "caf\xc3\xa9\n"}, // é and an emoji outside the BMP
        {"prog.elf", elf_data()},
        {"wave.pcm", samples_data(40000)},
    };
    return files;
}

std::int64_t mtime_of(std::size_t index)
{
    // The step is one day and 61 seconds, so neighbouring entries differ in date, minute and
    // second, and a time given to the wrong member is noticed.
    return 1500000000 + std::int64_t(index) * 86461;
}

void make_tree(std::string const &root, std::vector<tree_file> const &files = tree_files())
{
    // With set -e the shell stops at the first touch that fails. Without it the status would be
    // that of the last command alone, and a wrong time would go unnoticed here.
    std::string touches = "set -e";
    std::filesystem::create_directories(root);
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        std::string const path = root + "/" + files[i].path;
        if (files[i].directory)
            std::filesystem::create_directories(path);
        else
            write_file(path, files[i].data);
    }
    // Folders last, deepest first, so that filling them does not move their times again.
    for (std::size_t i = files.size(); i-- > 0;)
        touches += "; touch -d @" + std::to_string(mtime_of(i)) + " " + shell_quote(root + "/" + files[i].path);
    ASSERT_EQ(0, run_command(touches).status);
}

struct listed_entry
{
    std::uint64_t size = 0;
    std::string crc;
    bool directory = false;
};

// `7z l -slt`, by path.
std::map<std::string, listed_entry> list_archive(std::string const &archive)
{
    std::map<std::string, listed_entry> result;
    std::istringstream listing(run_command("LC_ALL=C.UTF-8 7z l -slt " + shell_quote(archive)).out);
    std::string line;
    bool entries = false;
    std::string path;
    // A Path line opens a record, and the Size, CRC and Attributes lines after it belong to that
    // path until the next one.
    while (std::getline(listing, line))
    {
        // The lines before this rule describe the archive itself and have a Path of their own,
        // which must not become an entry.
        if (line == "----------")
            entries = true;
        // Splits at the first " = ", so a value may contain the same characters. Lines without it,
        // such as the blank ones between entries, are skipped.
        std::size_t const eq = line.find(" = ");
        if (!entries || (eq == std::string::npos))
            continue;
        std::string const key = line.substr(0, eq);
        std::string const value = line.substr(eq + 3);
        if (key == "Path")
            result[path = value];
        else if (key == "Size")
            result[path].size = std::stoull(value);
        else if (key == "CRC")
            result[path].crc = value;
        else if (key == "Attributes")
            result[path].directory = !value.empty() && (value[0] == 'D');
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Fixture

class Un7zTest : public zelk::test::ArchiveTest
{
protected:
    // open_7z is overloaded for a path and for a random_read stream; the base's parameter types
    // pick one overload for each argument.
    Un7zTest() : ArchiveTest(&archive_file::open_7z, &archive_file::open_7z) {}

    // Runs 7z a with the switches over the tree (made once per test).
    std::string make_with_7z(std::string const &name, std::string const &switches, std::string const &tool = "7z")
    {
        std::string const source = tmp("src");
        if (!std::filesystem::exists(source))
            make_tree(source);
        std::string const archive = tmp(name);
        // Runs inside the tree and adds ".", so member names are relative to its root and match
        // tree_file::path. The archive lies outside the tree and so does not take itself in. The
        // UTF-8 locale is for the name with the accents and the emoji.
        auto const result = run_command("cd " + shell_quote(source) + " && LC_ALL=C.UTF-8 " + tool + " a -bd " +
                                        switches + " " + shell_quote(archive) + " . >/dev/null");
        EXPECT_EQ(0, result.status) << switches;
        return archive;
    }

    // Slot 0 is the most recently closed archive, and an empty string marks a free slot.
    slots cache() const { return util::detail::m7z_file_cache_names(); }
};

// ---------------------------------------------------------------------------------------------
// Against 7-Zip's own tools

class Un7zTools : public Un7zTest
{
protected:
    // Every member against the tree, `7z x -so` and `7z l -slt`, in order and then backwards.
    void check_archive(std::string const &archive_path, bool times, std::string const &tool = "7z")
    {
        auto const listing = list_archive(archive_path);
        ASSERT_EQ(tree_files().size(), listing.size());
        archive_file::ptr archive = open(archive_path);
        ASSERT_TRUE(archive);

        std::vector<std::string> names;
        // first_file() and next_file() return the member's index and make it current; a negative
        // result ends the walk.
        for (int i = archive->first_file(); i >= 0; i = archive->next_file())
        {
            std::string const name = archive->current_name();
            SCOPED_TRACE(name);
            names.push_back(name);
            auto const listed = listing.find(name);
            ASSERT_NE(listing.end(), listed);
            // The position in tree_files() is needed as well as the data, because the expected
            // modification time is computed from it.
            auto const source = std::find_if(tree_files().begin(), tree_files().end(),
                                             [&name](tree_file const &f) { return f.path == name; });
            ASSERT_NE(tree_files().end(), source);
            std::size_t const index = std::size_t(source - tree_files().begin());

            EXPECT_EQ(listed->second.directory, archive->current_is_directory());
            EXPECT_EQ(source->directory, archive->current_is_directory());
            EXPECT_EQ(listed->second.size, archive->current_uncompressed_length());
            // 7z prints no CRC for directories and empty files, so there is nothing to compare for
            // them.
            if (!listed->second.crc.empty())
            {
                EXPECT_EQ(listed->second.crc, hex_crc(archive->current_crc()));
            }
            // Without stored times the reader reports a default time_point, the clock's epoch, and
            // not the time of the file on disk.
            auto const expected_time =
                times ? std::chrono::system_clock::time_point(std::chrono::seconds(mtime_of(index)))
                      : std::chrono::system_clock::time_point();
            EXPECT_EQ(expected_time, archive->current_last_modified());
            if (archive->current_is_directory())
                continue;
            std::string const data = extract(*archive);
            // A plain bool comparison keeps hundreds of kilobytes of binary data out of the
            // failure message, which EXPECT_EQ would print.
            EXPECT_TRUE(data == source->data);
            EXPECT_TRUE(data == run_command("LC_ALL=C.UTF-8 " + tool + " x -so " + shell_quote(archive_path) + " " +
                                            shell_quote(name) + " 2>/dev/null")
                                    .out);
        }
        EXPECT_EQ(tree_files().size(), names.size());

        // Backwards, which switches blocks at every step in archives of several blocks.
        for (auto name = names.rbegin(); name != names.rend(); ++name)
        {
            // A search for the full path makes the member current in the same way as iteration
            // does, so extract() can follow directly.
            ASSERT_GE(archive->search(*name, false), 0) << *name;
            if (archive->current_is_directory())
                continue;
            auto const source = std::find_if(tree_files().begin(), tree_files().end(),
                                             [&name](tree_file const &f) { return f.path == *name; });
            EXPECT_TRUE(extract(*archive) == source->data) << *name;
        }
        EXPECT_EQ("", m_output.errors());
    }
};

TEST_F(Un7zTools, MethodsSolidModesAndHeadersMatch7z)
{
    ZELK_REQUIRE_TOOL("7z");
    struct method_case
    {
        char const *switches;
        bool times;
    };
    // -mf=off stops 7z from adding a filter of its own choice, so the chain is what -m0 and -m1
    // say. -ms sets the solid mode, with 2f meaning at most two files to a block, and -mhc=off
    // stores the header uncompressed.
    method_case const cases[] = {
        {"-mf=off -m0=Copy", true},
        {"-mf=off -m0=LZMA", true},
        {"-mf=off -m0=LZMA2", true},
        {"-mf=off -m0=Deflate", true},
        {"-mf=off -m0=BCJ -m1=LZMA2", true},
        {"-mf=off -m0=BCJ -m1=LZMA", true},
        {"-mf=off -m0=Delta:2 -m1=LZMA2", true},
        {"-mf=off -ms=on", true},
        {"-mf=off -ms=off", true},
        {"-mf=off -ms=2f", true},
        {"-mf=off -mhc=off", true},
        {"", true}, // what 7z does by default: solid LZMA2 with its own filter choice, encoded header
        {"-mf=off -mtm=off", false},
    };
    // Numbers the archives, because 7z a updates an archive that already exists instead of
    // starting a new one.
    int n = 0;
    for (method_case const &c : cases)
    {
        SCOPED_TRACE(c.switches);
        std::string const archive = make_with_7z("a" + std::to_string(n++) + ".7z", c.switches);
        check_archive(archive, c.times);
    }
}

// Branch filters through liblzma; PPMd and BCJ2 through libarchive. Every member equals what
// 7zz extracts, and rhash finds the same CRC-32 and SHA-1 in both.
TEST_F(Un7zTools, BranchFiltersPpmdAndBcj2MatchSevenZip)
{
    ZELK_REQUIRE_TOOL("7zz");
    ZELK_REQUIRE_TOOL("rhash");
    char const *const methods[] = {"-m0=PPMd -mf=off", "-mf=BCJ2",  "-mf=ARM",
                                   "-mf=ARMT",         "-mf=ARM64", "-mf=PPC",
                                   "-mf=SPARC",        "-mf=IA64",  "-m0=PPMd:o=32:mem=16m -mf=off"};
    int n = 0;
    for (char const *method : methods)
    {
        // Solid and separate blocks differ in how a member is reached: in a solid one, the data
        // packed before it must be decoded first.
        for (char const *solid : {"-ms=on", "-ms=off"})
        {
            std::string const switches = std::string(method) + " " + solid;
            SCOPED_TRACE(switches);
            std::string const path = make_with_7z("f" + std::to_string(n++) + ".7z", switches, "7zz");
            check_archive(path, true, "7zz");

            archive_file::ptr archive = open(path);
            ASSERT_TRUE(archive);
            // Noise hardly compresses and the program holds the code that branch filters rewrite,
            // so these two are compared by hash as well.
            for (char const *name : {"noise.bin", "prog.elf"})
            {
                ASSERT_GE(archive->search(name, false), 0) << name;
                write_file(tmp("ours.bin"), extract(*archive));
                std::string const theirs = tmp("theirs.bin");
                ASSERT_EQ(run_command("7zz x -so " + shell_quote(path) + " " + name + " > " + shell_quote(theirs) +
                                      " 2>/dev/null")
                              .status,
                          0);
                std::string const hashes = "rhash --printf='%C %h\\n' ";
                std::string const ours = run_command(hashes + shell_quote(tmp("ours.bin"))).out;
                EXPECT_EQ(ours.substr(0, 8), hex_crc(archive->current_crc())) << name;
                // Eight digits of CRC-32, a space, forty of SHA-1 and a newline make 50
                // characters. This shows that rhash printed both sums, so the equality below does
                // not rest on two short outputs.
                EXPECT_EQ(ours.size(), 8u + 1 + 40 + 1) << ours;
                EXPECT_EQ(ours, run_command(hashes + shell_quote(theirs)).out) << name;
            }
        }
    }
}

// Words and short runs of noise: PPMd packs them to sizes and boundaries that vary with the seed.
std::string mixed_data(std::size_t size, std::uint32_t state)
{
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    std::string result;
    while (result.size() < size)
    {
        // One draw decides a whole run: bits 8 and up give its length of 1 to 40, and the top bit
        // chooses between letters from a to p and raw noise.
        std::uint32_t const r = next();
        std::size_t const length = 1 + (r >> 8) % 40;
        for (std::size_t i = 0; i < length; ++i)
            result += (r & 0x80000000u) ? char('a' + (next() >> 24) % 16) : char(next() >> 24);
        result += ' ';
    }
    result.resize(size);
    return result;
}

// Wherever a PPMd folder's packed bytes fall, it is read whole: libarchive's reader fails with
// "Truncated 7z file data" when its look-ahead crosses the end of a block the client gave it.
TEST_F(Un7zTools, PpmdFoldersReadWholeWhereverTheirPackedBytesEnd)
{
    ZELK_REQUIRE_TOOL("7zz");
    for (std::uint32_t seed = 0; seed < 8; ++seed)
    {
        SCOPED_TRACE(seed);
        m_output.clear();
        // The usual tree with its program replaced by the seed's data.
        std::vector<tree_file> files = tree_files();
        std::string const data = mixed_data(std::size_t(256) << 10, seed);
        // The entry is known to be in the tree, so the result of find_if is used without a check.
        // This is a copy, and the shared tree stays as it was.
        std::find_if(files.begin(), files.end(), [](tree_file const &f) { return f.path == "prog.elf"; })->data = data;
        std::string const source = tmp("mixed" + std::to_string(seed));
        make_tree(source, files);
        std::string const path = tmp("ppmd" + std::to_string(seed) + ".7z");
        // Runs 7zz directly, because make_with_7z() packs the fixed tree under src and not this
        // seed's copy.
        ASSERT_EQ(0, run_command("cd " + shell_quote(source) + " && 7zz a -bd -m0=PPMd:o=32:mem=16m -mf=off -ms=on " +
                                 shell_quote(path) + " . >/dev/null")
                         .status);
        archive_file::ptr archive = open(path);
        ASSERT_TRUE(archive);
        for (tree_file const &file : files)
        {
            if (file.directory)
                continue;
            // Members are looked up in the order of the tree and not of the archive, so a search
            // may go backwards within the solid block.
            ASSERT_GE(archive->search(file.path, false), 0) << file.path;
            EXPECT_TRUE(extract(*archive) == file.data) << file.path;
        }
        EXPECT_EQ("", m_output.errors());
    }
}

// A folder for libarchive whose packed data is damaged gives an error for its members, never
// wrong bytes; a cut archive is refused at its header.
TEST_F(Un7zTools, DamagedLibarchiveFoldersAreRefused)
{
    ZELK_REQUIRE_TOOL("7zz");
    for (char const *method : {"-m0=PPMd -mf=off -ms=off", "-mf=BCJ2 -ms=off", "-m0=PPMd -mf=off -ms=on"})
    {
        SCOPED_TRACE(method);
        std::string const good =
            read_file(make_with_7z(std::string("g") + method[4] + method[5] + ".7z", method, "7zz"));
        ASSERT_GT(good.size(), 2000u);
        // The signature header takes the first 32 bytes and packed data follows it, so these
        // offsets hit the data near its start, about 1000 bytes in and a third of the way through
        // the file.
        for (std::size_t at : {std::size_t(32 + 10), std::size_t(32 + 1000), good.size() / 3})
        {
            std::string damaged = good;
            damaged[at] ^= 0x55;
            std::string const path = make("d" + std::to_string(at) + ".7z", damaged);
            archive_file::ptr archive;
            // open_7z() returns an error condition, which is true on failure.
            if (archive_file::open_7z(path, archive))
                continue; // the damage hit the header
            int failed = 0;
            for (int i = archive->first_file(); i >= 0; i = archive->next_file())
            {
                if (archive->current_is_directory())
                    continue;
                std::string const name = archive->current_name();
                std::string data(std::size_t(archive->current_uncompressed_length()), '\0');
                m_output.clear();
                std::error_condition const err = archive->decompress(data.data(), data.size());
                if (err)
                {
                    ++failed;
                    EXPECT_TRUE(err == make_error_condition(error::DECOMPRESSION_ERROR) ||
                                err == make_error_condition(error::FILE_TRUNCATED))
                        << name << ": " << err.message();
                    continue;
                }
                auto const source = std::find_if(tree_files().begin(), tree_files().end(),
                                                 [&](tree_file const &f) { return f.path == name; });
                // A member may still succeed, as when the damage lies in another folder, but then
                // its bytes must be right.
                EXPECT_TRUE(data == source->data) << name;
            }
            // The damage must show somewhere; if no member failed, it would have been passed over
            // in silence.
            EXPECT_GE(failed, 1) << at;
        }
        std::string const cut_path = make("cut.7z", good.substr(0, good.size() / 2));
        archive_file::ptr archive;
        // The header that lists the members is at the end of the file, so a file cut in half has
        // lost it.
        EXPECT_EQ(make_error_condition(error::FILE_TRUNCATED), archive_file::open_7z(cut_path, archive));
    }
}

TEST_F(Un7zTools, UnsupportedMethodsAreRefusedWithOneError)
{
    ZELK_REQUIRE_TOOL("7z");
    // method is the hexadecimal id that the message must name, and at_open tells whether the
    // refusal already comes from opening.
    struct refusal_case
    {
        char const *switches;
        char const *method;
        bool at_open;
    };
    // With -mhe=on the header itself is encrypted, so not even the names can be read and opening
    // fails. In the other cases the header is readable, the archive opens, and the refusal waits
    // until a member is decompressed.
    refusal_case const cases[] = {
        {"-mf=off -m0=BZip2", "040202", false},
        {"-mf=off -psecret", "06F10701", false},
        {"-mf=off -psecret -mhe=on", "06F10701", true},
        {"-mf=BCJ2 -m1=BZip2", "040202", false}, // BCJ2 alone would go to libarchive
    };
    int n = 0;
    for (refusal_case const &c : cases)
    {
        SCOPED_TRACE(c.switches);
        std::string const path = make_with_7z("r" + std::to_string(n++) + ".7z", c.switches);
        m_output.clear();
        archive_file::ptr archive;
        std::error_condition const err = archive_file::open_7z(path, archive);
        std::string const method_message =
            "un7z: unsupported compression method " + std::string(c.method) + " in " + path + "\n";
        if (c.at_open)
        {
            EXPECT_EQ(make_error_condition(error::UNSUPPORTED_FEATURE), err);
            EXPECT_EQ("un7z: error opening " + path + " as 7z archive (4)\n", m_output.errors());
            // The method's id goes to the verbose channel. The error channel holds just the one
            // line with code 4, the LZMA SDK's SZ_ERROR_UNSUPPORTED.
            EXPECT_NE(std::string::npos, m_output.verbose().find(method_message));
            continue;
        }
        ASSERT_FALSE(err) << m_output.errors();
        ASSERT_GE(archive->search("text.txt", false), 0);
        std::string data(std::size_t(archive->current_uncompressed_length()), '\0');
        EXPECT_EQ(make_error_condition(error::UNSUPPORTED_FEATURE), archive->decompress(data.data(), data.size()));
        EXPECT_EQ("un7z: error decompressing text.txt from " + path + " (4)\n", m_output.errors());
        EXPECT_NE(std::string::npos, m_output.verbose().find(method_message));
    }
}

TEST_F(Un7zTools, DamagedCopiesGiveTheirConditions)
{
    ZELK_REQUIRE_TOOL("7z");
    // With -ms=off each file has a block of its own, which the single damaged byte further down
    // needs in order to spoil one member alone.
    std::string const good = read_file(make_with_7z("good.7z", "-mf=off -m0=LZMA2 -ms=off"));
    ASSERT_GT(good.size(), 1000u);

    struct cut_case
    {
        std::size_t length;
        std::error_condition expected;
        int code;
    };
    // With fewer than the six signature bytes the file is not known as 7z, code 17
    // (SZ_ERROR_NO_ARCHIVE). From there on it is a truncated 7z file, code 6 (SZ_ERROR_INPUT_EOF):
    // at 20 and 31 bytes within the 32-byte signature header, at 32 and more because the header at
    // the end is incomplete.
    cut_case const cuts[] = {
        {0, std::errc::io_error, 17},
        {5, std::errc::io_error, 17},
        {20, error::FILE_TRUNCATED, 6},
        {31, error::FILE_TRUNCATED, 6},
        {32, error::FILE_TRUNCATED, 6},
        {good.size() / 2, error::FILE_TRUNCATED, 6},
        {good.size() - 1, error::FILE_TRUNCATED, 6},
    };
    for (cut_case const &c : cuts)
    {
        SCOPED_TRACE(c.length);
        std::string const path = make("cut" + std::to_string(c.length) + ".7z", good.substr(0, c.length));
        m_output.clear();
        archive_file::ptr archive;
        EXPECT_EQ(c.expected, archive_file::open_7z(path, archive));
        EXPECT_EQ("un7z: error opening " + path + " as 7z archive (" + std::to_string(c.code) + ")\n",
                  m_output.errors());
    }

    // The start header's CRC, and a byte of the first member's packed data (text.txt comes first
    // among files with data: members are sorted by type and name).
    std::string bad_crc = good;
    // Six signature bytes and two version bytes come first, so bytes 8 to 11 hold the start
    // header's CRC. Code 3 below is SZ_ERROR_CRC.
    bad_crc[9] ^= 0x10;
    std::string const crc_path = make("crc.7z", bad_crc);
    m_output.clear();
    archive_file::ptr archive;
    EXPECT_EQ(std::error_condition(std::errc::io_error), archive_file::open_7z(crc_path, archive));
    EXPECT_EQ("un7z: error opening " + crc_path + " as 7z archive (3)\n", m_output.errors());

    // A byte of packed data: exactly one member fails, with one message, and the archive stays
    // usable for all the others.
    std::string packed = good;
    // Offset 132 is 100 bytes into the packed data of the first block.
    packed[32 + 100] ^= 0x55;
    std::string const packed_path = make("packed.7z", packed);
    archive = open(packed_path);
    ASSERT_TRUE(archive);
    int failed = 0;
    int passed = 0;
    for (int i = archive->first_file(); i >= 0; i = archive->next_file())
    {
        if (archive->current_is_directory())
            continue;
        std::string const name = archive->current_name();
        std::string data(std::size_t(archive->current_uncompressed_length()), '\0');
        m_output.clear();
        std::error_condition const err = archive->decompress(data.data(), data.size());
        if (err)
        {
            ++failed;
            EXPECT_EQ(make_error_condition(error::DECOMPRESSION_ERROR), err);
            EXPECT_EQ(1u, count_text(m_output.errors(), "un7z: "));
            // rfind with position 0 is a test for a prefix. The code in parentheses is left open,
            // since damaged data may be noticed by the decoder or by the CRC check afterwards.
            EXPECT_EQ(0u,
                      m_output.errors().rfind("un7z: error decompressing " + name + " from " + packed_path + " (", 0));
            continue;
        }
        ++passed;
        auto const source =
            std::find_if(tree_files().begin(), tree_files().end(), [&](tree_file const &f) { return f.path == name; });
        EXPECT_TRUE(data == source->data) << name;
    }
    EXPECT_EQ(1, failed);
    // The tree has eight files, and the empty one counts among those that pass. Members after the
    // failed one are decompressed from the same open archive.
    EXPECT_EQ(7, passed);
}

// ---------------------------------------------------------------------------------------------
// Archives made by the test writer

std::vector<sz::member> const listing_members = {
    {u"a", "", true},      {u"a/b.bin", "xyz", false, 132000000000000000ULL}, {u"empty", ""}, {u"c.bin", "xyz"},
    {u"A/B.BIN", "other"},
};

// Walks one small archive through the rules that callers rely on: what is current before and after
// a step, how names and CRCs match, and what a wrong buffer size does. The order matters, since
// several checks look at the member that the step before left current.
TEST_F(Un7zTest, IterationAndSearchFollowTheirRules)
{
    std::string const path = make("list.7z", sz::copy_archive(listing_members));
    archive_file::ptr archive = open(path);
    ASSERT_TRUE(archive);

    // Nothing is current yet.
    EXPECT_EQ(-1, archive->next_file());
    std::string buffer(16, '\0');
    EXPECT_EQ(make_error_condition(error::DECOMPRESSION_ERROR), archive->decompress(buffer.data(), buffer.size()));
    EXPECT_EQ("un7z: no current file to decompress from " + path + "\n", m_output.errors());

    std::vector<std::string> names;
    for (int i = archive->first_file(); i >= 0; i = archive->next_file())
    {
        EXPECT_EQ(int(names.size()), i); // the index is the result
        names.push_back(archive->current_name());
    }
    EXPECT_EQ((std::vector<std::string>{"a", "a/b.bin", "empty", "c.bin", "A/B.BIN"}), names);
    EXPECT_EQ("A/B.BIN", archive->current_name()); // a failed step leaves the current member

    // Names match without regard to case, and a directory can be found like a file.
    EXPECT_EQ(0, archive->search("A", false));
    EXPECT_TRUE(archive->current_is_directory());
    EXPECT_EQ(0u, archive->current_uncompressed_length());

    std::uint32_t const xyz = sz::crc32("xyz");
    // Two members hold "xyz", at 1 and 3; a search by CRC alone gives the first.
    EXPECT_EQ(1, archive->search(xyz));
    EXPECT_FALSE(archive->current_is_directory());
    EXPECT_EQ(xyz, archive->current_crc());
    // The stored 132000000000000000 ticks of 100 ns are 13,200,000,000 seconds since 1601; taking
    // off the 11,644,473,600 seconds up to 1970 gives 1,555,526,400.
    EXPECT_EQ(std::chrono::system_clock::time_point(std::chrono::seconds(13200000000LL - 11644473600LL)),
              archive->current_last_modified());
    EXPECT_EQ(-1, archive->search(sz::crc32(""))); // neither the folder nor the empty file has a CRC
    // A member without a stored CRC must not be found as if its CRC were 0.
    EXPECT_EQ(-1, archive->search(0));
    EXPECT_EQ("a/b.bin", archive->current_name()); // unchanged by the failed searches

    // CRC and name must both fit: member 1 has the same CRC but another name, so the search goes
    // on to 3.
    EXPECT_EQ(3, archive->search(xyz, "C.BIN", false));
    EXPECT_EQ(-1, archive->search(xyz, "b.bin", false));
    EXPECT_EQ(1, archive->search(xyz, "b.bin", true));
    // The last argument allows a match on the end of a path after a separator: "b.bin" finds
    // "a/b.bin". The checks below show that the text may not include that separator and must reach
    // to the end of the name.
    EXPECT_EQ(1, archive->search("b.bin", true));
    EXPECT_EQ(-1, archive->search("b.bin", false));
    EXPECT_EQ(-1, archive->search("/b.bin", true));
    EXPECT_EQ(-1, archive->search("a/b.bi", true));
    EXPECT_EQ(1, archive->search("A/B.bin", false)); // the first of the two equal names
    EXPECT_EQ(2, archive->search("empty", true));
    EXPECT_FALSE(archive->current_is_directory());
    EXPECT_EQ(std::chrono::system_clock::time_point(), archive->current_last_modified());

    // A longer buffer gets the member's bytes and nothing more; a shorter one is refused.
    ASSERT_EQ(3, archive->search("c.bin", false));
    m_output.clear();
    // The marks after the third byte show whether more than the member's length is written.
    buffer.assign(8, '#');
    EXPECT_FALSE(archive->decompress(buffer.data(), buffer.size()));
    EXPECT_EQ("xyz#####", buffer);
    EXPECT_EQ(make_error_condition(error::BUFFER_TOO_SMALL), archive->decompress(buffer.data(), 2));
    EXPECT_EQ("un7z: buffer too small to decompress c.bin from " + path + "\n", m_output.errors());
    EXPECT_EQ("xyz#####", buffer);
}

TEST_F(Un7zTest, EmptyArchiveHasNoFirstMember)
{
    archive_file::ptr archive = open_bytes(sz::archive("", ""));
    ASSERT_TRUE(archive);
    EXPECT_EQ(-1, archive->first_file());
    EXPECT_EQ(-1, archive->next_file());
    // The empty name finds nothing here because there is no member; a member stored with an empty
    // name can be found, as the next test shows.
    EXPECT_EQ(-1, archive->search("", false));
}

TEST_F(Un7zTest, NamesBecomeUtf8WithReplacementForLoneSurrogates)
{
    std::vector<sz::member> const members = {
        {std::u16string(u"a") + char16_t(0xd800) + u"b", "1"},
        {std::u16string(1, char16_t(0xdc00)), "2"},
        {u"\u00e9\U0001F600", "3"},
        {u"dir\\name/x", "4"}, // separators as stored
        {u"", "5"},
    };
    archive_file::ptr archive = open_bytes(sz::copy_archive(members));
    ASSERT_TRUE(archive);
    std::vector<std::string> names;
    for (int i = archive->first_file(); i >= 0; i = archive->next_file())
        names.push_back(archive->current_name());
    // The literal is split before the b because a hexadecimal escape takes in as many digits as
    // follow, and b is one. Each lone surrogate becomes U+FFFD, the bytes ef bf bd, while the
    // proper pair becomes one four-byte character.
    EXPECT_EQ((std::vector<std::string>{"a\xef\xbf\xbd"
                                        "b",
                                        "\xef\xbf\xbd", "\xc3\xa9\xf0\x9f\x98\x80", "dir\\name/x", ""}),
              names);
    EXPECT_EQ(4, archive->search("", false));
    EXPECT_EQ(3, archive->search("x", true));
}

TEST_F(Un7zTest, HostileHeadersGiveOneMessageAndTheirCondition)
{
    // One member named "a". The name block is five bytes long: one zero byte, then the letter and
    // its terminator as two 16-bit units.
    std::string const hello_files =
        sz::FILES_INFO + sz::number(1) + sz::NAME + sz::number(5) + std::string(1, '\0') + sz::utf16(u"a") + sz::END;
    // Puts a streams section between the header's start and the file list, so a case states just
    // the part that is wrong.
    auto const hello = [&](std::string const &streams)
    { return sz::archive("hello", sz::HEADER + streams + hello_files + sz::END); };
    std::string const copy_streams =
        sz::MAIN_STREAMS_INFO + sz::pack_info(0, {5}) + sz::copy_unpack_info({"hello"}) + sz::END;

    struct hostile_case
    {
        char const *what;
        std::string bytes;
        std::error_condition expected;
        int code;
    };
    // The first case claims 2^40 files in a header of a few bytes, and the second 8 GiB of packed
    // data in a file that holds five. Codes 16, 6 and 17 are the SDK's SZ_ERROR_ARCHIVE,
    // SZ_ERROR_INPUT_EOF and SZ_ERROR_NO_ARCHIVE.
    std::vector<hostile_case> const cases = {
        {"counts beyond the header",
         sz::archive("", sz::HEADER + sz::FILES_INFO + sz::number(1ULL << 40) + sz::END + sz::END), std::errc::io_error,
         16},
        {"packed data beyond the file",
         hello(sz::MAIN_STREAMS_INFO + sz::pack_info(0, {1ULL << 33}) + sz::copy_unpack_info({"hello"}) + sz::END),
         error::FILE_TRUNCATED, 6},
        {"coders feeding each other",
         hello(sz::MAIN_STREAMS_INFO + sz::pack_info(0, {5}) + sz::UNPACK_INFO + sz::FOLDER + sz::number(1) + sz::END +
               std::string("\x02\x01\x00\x01\x00\x00\x00", 7) + sz::CODERS_UNPACK_SIZE + sz::number(5) + sz::number(5) +
               sz::END + sz::END),
         std::errc::io_error, 16},
        {"a name without its terminator",
         sz::archive("hello", sz::HEADER + copy_streams + sz::FILES_INFO + sz::number(1) + sz::NAME + sz::number(3) +
                                  std::string("\0a\0", 3) + sz::END + sz::END),
         std::errc::io_error, 16},
        {"a bad signature", "7z\xbc\xaf\x27\x1d and the rest of a signature header", std::errc::io_error, 17},
    };
    for (hostile_case const &c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string const path = make("hostile.7z", c.bytes);
        m_output.clear();
        archive_file::ptr archive;
        EXPECT_EQ(c.expected, archive_file::open_7z(path, archive));
        EXPECT_EQ("un7z: error opening " + path + " as 7z archive (" + std::to_string(c.code) + ")\n",
                  m_output.errors());
        EXPECT_EQ(slots{}, cache()); // a failed open never enters the cache
    }

    // A terabyte folder opens, and its size is checked against the buffer before anything decodes.
    archive_file::ptr archive = open_bytes(sz::folder_archive(
        {{"abc"}, "\x01" + sz::coder(std::string("\x21", 1), std::string(1, '\x18')), {1ULL << 40}, {}, {""}}));
    ASSERT_TRUE(archive);
    ASSERT_EQ(0, archive->first_file());
    EXPECT_EQ(1ULL << 40, archive->current_uncompressed_length());
    std::string buffer(64, '\0');
    m_output.clear();
    EXPECT_EQ(make_error_condition(error::BUFFER_TOO_SMALL), archive->decompress(buffer.data(), buffer.size()));
    // An archive opened from bytes has no file name, so the message ends after "from ".
    EXPECT_EQ("un7z: buffer too small to decompress m0 from \n", m_output.errors());

    // Five coders: refused when decompressing, without a method to name.
    std::string const delta = sz::coder(std::string(1, '\x03'), std::string(1, '\0'));
    // Four delta coders and a copy coder, joined by four bonds, with an unpacked size of 4 for
    // each coder. The 64-byte buffer is large enough, so the refusal comes from the chain and not
    // from the size check.
    archive = open_bytes(sz::folder_archive({{"abcd"},
                                             "\x05" + delta + delta + delta + delta + sz::coder(std::string(1, '\0')) +
                                                 std::string("\x00\x01\x01\x02\x02\x03\x03\x04", 8),
                                             {4, 4, 4, 4, 4},
                                             {},
                                             {"abcd"}}));
    ASSERT_TRUE(archive);
    ASSERT_EQ(0, archive->first_file());
    m_output.clear();
    EXPECT_EQ(make_error_condition(error::UNSUPPORTED_FEATURE), archive->decompress(buffer.data(), buffer.size()));
    EXPECT_EQ("un7z: error decompressing m0 from  (4)\n", m_output.errors());
    EXPECT_EQ(std::string::npos, m_output.verbose().find("unsupported compression method"));
}

TEST_F(Un7zTest, OpenFailuresAndTheirMessages)
{
    archive_file::ptr archive;
    std::error_condition const missing = archive_file::open_7z(tmp("missing.7z"), archive);
    EXPECT_TRUE(missing);
    EXPECT_EQ(make_error_condition(std::errc::no_such_file_or_directory), missing);
    EXPECT_EQ("", m_output.errors()); // the host's failure is passed on without a message

    std::string const text = make("text.7z", "just some text, long enough to fill a signature header\n");
    EXPECT_EQ(std::error_condition(std::errc::io_error), archive_file::open_7z(text, archive));
    EXPECT_EQ("un7z: error opening " + text + " as 7z archive (17)\n", m_output.errors());
    // A failed open leaves the caller's pointer empty.
    EXPECT_FALSE(archive);

    // A null stream is refused with a condition of its own and is not read from.
    EXPECT_EQ(std::error_condition(std::errc::invalid_argument),
              archive_file::open_7z(util::random_read::ptr(), archive));

    std::string const good = make("good.7z", sz::copy_archive(listing_members));
    m_output.clear();
    archive = open(good);
    EXPECT_EQ("un7z: opened archive file " + good + "\n", m_output.verbose());
}

// ---------------------------------------------------------------------------------------------
// The decoded block and the cache

TEST_F(Un7zTools, SecondMemberOfASolidBlockCostsNoRead)
{
    ZELK_REQUIRE_TOOL("7z");
    std::string const bytes = read_file(make_with_7z("solid.7z", "-mf=off -m0=LZMA2 -ms=on"));
    // The archive owns the reading object, so the count is shared with the test, which can still
    // look at it after handing the reader over.
    auto const reads = std::make_shared<std::atomic<int>>(0);
    archive_file::ptr archive;
    ASSERT_FALSE(archive_file::open_7z(
        std::make_unique<counting_read>(util::ram_read(bytes.data(), bytes.size()), reads), archive));
    ASSERT_GE(archive->search("text.txt", false), 0);
    EXPECT_TRUE(extract(*archive) == tree_files()[0].data);
    int const after_first = *reads;
    ASSERT_GE(archive->search("runs.bin", false), 0);
    EXPECT_TRUE(extract(*archive) == tree_files()[2].data);
    // Both files lie in the one solid block. An unchanged count means that the first extraction
    // kept the whole decoded block in memory and the second was served from it.
    EXPECT_EQ(after_first, *reads);
}

TEST_F(Un7zTools, CachedArchiveKeepsItsDecodedBlock)
{
    ZELK_REQUIRE_TOOL("7z");
    std::string const path = make_with_7z("solid.7z", "-mf=off -m0=LZMA2 -ms=on");
    {
        // The scope closes the archive, which sends it to the cache together with the block it
        // decoded.
        archive_file::ptr archive = open(path);
        ASSERT_GE(archive->search("text.txt", false), 0);
        extract(*archive);
    }

    // Spoil the packed data in place, keeping the file's size and time: the cached copy stays
    // valid and never needs the packed data again for this block.
    struct stat before;
    ASSERT_EQ(0, ::stat(path.c_str(), &before));
    std::string bytes = read_file(path);
    // Starts after the 32-byte signature header, so that part of the file stays readable.
    for (std::size_t i = 32; i < 32 + 2000; ++i)
        bytes[i] = char(~bytes[i]);
    write_file(path, bytes);
    // Writing the file has moved its times. Both are put back to the nanosecond, because a cached
    // copy is dropped when the file seems to have changed.
    struct timespec const times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));

    m_output.clear();
    archive_file::ptr archive = open(path);
    ASSERT_TRUE(archive);
    EXPECT_EQ("un7z: found " + path + " in cache\n", m_output.verbose());
    ASSERT_GE(archive->search("runs.bin", false), 0);
    EXPECT_TRUE(extract(*archive) == tree_files()[2].data);
    // The messages add up since the last clear. The second one shows that the extraction opens the
    // file again, although the member then comes from the kept block.
    EXPECT_EQ("un7z: found " + path + " in cache\nun7z: reopened archive file " + path + "\n", m_output.verbose());

    // After a clear the file is read afresh, and its damage shows.
    archive.reset();
    // Must come after the archive is closed: closing puts it into the cache, so a clear before
    // that would leave the old copy to be found.
    util::m7z_file_cache_clear();
    archive_file::ptr fresh;
    std::error_condition const err = archive_file::open_7z(path, fresh);
    // If the spoiled bytes reach the header, opening fails and that is enough; otherwise the
    // member must fail.
    if (!err)
    {
        ASSERT_GE(fresh->search("runs.bin", false), 0);
        std::string data(std::size_t(fresh->current_uncompressed_length()), '\0');
        EXPECT_EQ(make_error_condition(error::DECOMPRESSION_ERROR), fresh->decompress(data.data(), data.size()));
    }
}

TEST_F(Un7zTest, CacheKeepsTheEightMostRecentlyClosed)
{
    std::string const bytes = sz::copy_archive(listing_members);
    std::vector<std::string> paths;
    // Nine archives for eight slots, so exactly one has to go.
    for (int i = 0; i < 9; ++i)
        paths.push_back(make(std::to_string(i) + ".7z", bytes));
    for (std::string const &path : paths)
        open_close(path);
    EXPECT_EQ(cache(), (slots{paths[8], paths[7], paths[6], paths[5], paths[4], paths[3], paths[2], paths[1]}));
    EXPECT_EQ(1u, count_text(m_output.verbose(), "un7z: removing " + paths[0] + " from cache to make space\n"));
    EXPECT_EQ(9u, count_text(m_output.verbose(), " and sending to cache\n"));

    // A hit takes the archive out and reads nothing.
    m_output.clear();
    archive_file::ptr archive = open(paths[5]);
    EXPECT_EQ("un7z: found " + paths[5] + " in cache\n", m_output.verbose());
    // Taking an archive out leaves its slot empty and the others where they are. Closing it again
    // puts it in front, moves the three before the gap back by one and pushes nothing out.
    EXPECT_EQ(cache(), (slots{paths[8], paths[7], paths[6], "", paths[4], paths[3], paths[2], paths[1]}));
    archive.reset();
    EXPECT_EQ(cache(), (slots{paths[5], paths[8], paths[7], paths[6], paths[4], paths[3], paths[2], paths[1]}));

    // The evicted one is read afresh.
    m_output.clear();
    archive = open(paths[0]);
    EXPECT_EQ("un7z: opened archive file " + paths[0] + "\n", m_output.verbose());
    archive.reset();

    // Streams never enter; both clears empty the 7z cache.
    open_bytes(bytes).reset();
    // Closing the archive that was opened from bytes has not changed the front slot.
    EXPECT_EQ(paths[0], cache()[0]);
    util::m7z_file_cache_clear();
    EXPECT_EQ(slots{}, cache());
    open_close(paths[1]);
    archive_file::cache_clear();
    EXPECT_EQ(slots{}, cache());
}

TEST_F(Un7zTest, ReplacedFileIsReadAfresh)
{
    std::string const path = make("r.7z", sz::copy_archive({{u"m", "first"}}));
    open_close(path);
    // The new member is seven bytes long instead of five. The changed size gives the replacement
    // away even if both writes fall within one tick of the file's time.
    write_file(path, sz::copy_archive({{u"m", "second!"}})); // a new size
    m_output.clear();
    archive_file::ptr archive = open(path);
    EXPECT_EQ("un7z: " + path + " changed on disk, dropping cached copy\nun7z: opened archive file " + path + "\n",
              m_output.verbose());
    ASSERT_EQ(0, archive->first_file());
    EXPECT_EQ("second!", extract(*archive));
}

// Swallows every message: the threads below would race on a recording listener.
class silent_listener : public osd_output
{
public:
    // Registers itself for its whole lifetime, so the object must outlive the threads whose
    // messages it takes.
    silent_listener() { osd_output::push(this); }
    ~silent_listener() override { osd_output::pop(this); }
    void output_callback(osd_output_channel, util::detail::format_argument_pack<std::ostream> const &) override {}
};

TEST_F(Un7zTest, TwoThreadsShareOneCachedName)
{
    std::string const path = make("shared.7z", sz::copy_archive({{u"m", "shared member"}}));
    std::atomic<int> failures = 0;
    {
        // Stands before the threads in this scope and they are joined at its end, so it is still
        // registered while they run.
        silent_listener const quiet;
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
        {
            threads.emplace_back(
                [&]
                {
                    // While one thread holds the cached archive the other finds no entry and reads
                    // the file itself, and both send theirs back on closing. A thousand rounds
                    // make these steps overlap in many orders.
                    for (int i = 0; i < 1000; ++i)
                    {
                        archive_file::ptr archive;
                        std::string data(13, '\0');
                        // The conditions stop at the first failure, so a null archive is not used.
                        // The 13 bytes of data are exactly the length of "shared member".
                        if (archive_file::open_7z(path, archive) || (archive->first_file() != 0) ||
                            archive->decompress(data.data(), data.size()) || (data != "shared member"))
                            ++failures;
                    }
                });
        }
        for (auto &thread : threads)
            thread.join();
    }
    EXPECT_EQ(0, failures);
    EXPECT_EQ(path, cache()[0]);
}

// ---------------------------------------------------------------------------------------------
// The stream glue

TEST(Un7zStream, ReadsAndSeeksWithTheirMessages)
{
    output_capture output;
    std::string const data = "0123456789";
    util::CFileInStream stream;
    // The SDK's interface is a C struct of function pointers, so calls go through the base and
    // pass it as their first argument.
    ISeekInStream *const s = &stream;

    char buffer[16];
    std::size_t size = 4;
    EXPECT_EQ(SZ_ERROR_READ, s->Read(s, buffer, &size));
    EXPECT_EQ("un7z: called CFileInStream::read without file\n", output.errors());

    stream.file = util::ram_read(data.data(), data.size());
    // The length is set by hand beside the file; seeking from the end is measured from it.
    stream.length = data.size();
    size = 4;
    EXPECT_EQ(SZ_OK, s->Read(s, buffer, &size));
    EXPECT_EQ("0123", std::string(buffer, size));
    size = 16; // a short read is no error
    EXPECT_EQ(SZ_OK, s->Read(s, buffer, &size));
    EXPECT_EQ("456789", std::string(buffer, size));

    struct seek_case
    {
        Int64 offset;
        ESzSeek origin;
        SRes result;
        Int64 position;
        char const *message;
    };
    // The cases run on one stream and start where the one before ended: 3, then back 2 to 1, then
    // back 2 again, which is refused and leaves it at 1. An unknown origin is refused without a
    // message.
    seek_case const cases[] = {
        {3, SZ_SEEK_SET, SZ_OK, 3, ""},
        {-2, SZ_SEEK_CUR, SZ_OK, 1, ""},
        {-2, SZ_SEEK_CUR, SZ_ERROR_READ, 1, "un7z: attemped to seek back 2 bytes when current offset is 1\n"},
        {-10, SZ_SEEK_END, SZ_OK, 0, ""},
        {-11, SZ_SEEK_END, SZ_ERROR_READ, 0, "un7z: attemped to seek 11 bytes before end of file 10\n"},
        {5, SZ_SEEK_END, SZ_OK, 15, ""}, // beyond the end is allowed
        {1, ESzSeek(3), SZ_ERROR_READ, 15, ""},
    };
    for (seek_case const &c : cases)
    {
        SCOPED_TRACE(c.offset);
        output.clear();
        // Carries the offset in and the new position out; the value is checked after a success
        // alone.
        Int64 pos = c.offset;
        EXPECT_EQ(c.result, s->Seek(s, &pos, c.origin));
        EXPECT_EQ(c.position, Int64(stream.position));
        if (c.result == SZ_OK)
        {
            EXPECT_EQ(c.position, pos);
        }
        EXPECT_EQ(c.message, output.errors());
    }
    size = 4;
    EXPECT_EQ(SZ_OK, s->Read(s, buffer, &size));
    // The stream stands at 15, beyond its ten bytes, so the read succeeds with nothing.
    EXPECT_EQ(0u, size);

    // 64-bit magnitudes and positions print whole.
    output.clear();
    // The length alone grows, with no data behind it, since the seek compares numbers and reads
    // nothing. Both values exceed 32 bits, so a narrowed one would show in the message.
    stream.length = 5000000000ULL;
    Int64 pos = -6000000000LL;
    EXPECT_EQ(SZ_ERROR_READ, s->Seek(s, &pos, SZ_SEEK_END));
    EXPECT_EQ("un7z: attemped to seek 6000000000 bytes before end of file 5000000000\n", output.errors());
}

} // namespace
