/*
 * Exercises the ZIP side of archive_file through its public calls, comparing error codes, exact
 * log text and extracted bytes. Input comes from two sources: images assembled byte by byte and
 * then patched at known field offsets, and archives written by zip, 7zz and Python, whose contents
 * are judged against unzip and zipfile. The fixtures share a captured log, a temporary folder and
 * helpers that make, open and extract archives. Because closing a file-backed archive moves it
 * into a process-wide cache, the order of opens, resets and log clears decides what a test sees.
 * Most tests therefore clear the log directly before the step whose messages they compare.
 */
#include "lib/util/unzip.h"

#include "tests/support/archivesupport.h"
#include "lib/util/ioprocs.h"
#include "tests/support/outputcapture.h"
#include "lib/util/strformat.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using util::archive_file;
using zelk::test::counting_read;
using zelk::test::output_capture;
using zelk::test::run_command;
using zelk::test::shell_quote;

using error = archive_file::error;

// ---------------------------------------------------------------------------------------------
// Bytes and hand-made archives

void put16(std::string &s, std::uint16_t v)
{
    // ZIP fields are little-endian, so the low byte goes first whatever the host's byte order:
    // 0x4b50 appends 50 4b, the letters "PK".
    s += char(v & 0xff);
    s += char(v >> 8);
}

// Built from two 16-bit halves, low half first, so 0x04034b50 becomes the bytes 50 4b 03 04.
void put32(std::string &s, std::uint32_t v)
{
    put16(s, std::uint16_t(v));
    put16(s, std::uint16_t(v >> 16));
}

// Same scheme once more, low 32 bits first; the ZIP64 records and blocks need this width.
void put64(std::string &s, std::uint64_t v)
{
    put32(s, std::uint32_t(v));
    put32(s, std::uint32_t(v >> 32));
}

// Reads without a bounds check: the caller must know that pos + 1 is inside the string.
std::uint16_t get16(std::string const &s, std::size_t pos)
{
    // The casts to an unsigned byte matter where char is signed: a byte such as 0xff would
    // otherwise be sign-extended and fill the upper half with ones.
    return std::uint16_t(std::uint8_t(s[pos]) | (std::uint8_t(s[pos + 1]) << 8));
}

std::uint32_t get32(std::string const &s, std::size_t pos)
{
    // The upper half is widened before the shift, since a 16-bit value promotes to int and a shift
    // by 16 could reach its sign bit.
    return get16(s, pos) | (std::uint32_t(get16(s, pos + 2)) << 16);
}

std::uint64_t get64(std::string const &s, std::size_t pos)
{
    // Widening first is essential here: shifting a 32-bit value by 32 is undefined.
    return get32(s, pos) | (std::uint64_t(get32(s, pos + 4)) << 32);
}

// Overwrites in place and never grows the string, so the offsets recorded in a zip_image stay
// valid after a patch. Both bytes must already exist.
void set16(std::string &s, std::size_t pos, std::uint16_t v)
{
    s[pos] = char(v & 0xff);
    s[pos + 1] = char(v >> 8);
}

void set32(std::string &s, std::size_t pos, std::uint32_t v)
{
    set16(s, pos, std::uint16_t(v));
    set16(s, pos + 2, std::uint16_t(v >> 16));
}

void set64(std::string &s, std::size_t pos, std::uint64_t v)
{
    set32(s, pos, std::uint32_t(v));
    set32(s, pos + 4, std::uint32_t(v >> 32));
}

// Returns 0 for empty data, the same CRC that build_zip gives a folder entry; the CRC search test
// depends on that clash. The length is narrowed to uInt, so the data must stay below 4 GiB.
std::uint32_t crc_of(std::string_view data)
{
    return std::uint32_t(::crc32(0, reinterpret_cast<Bytef const *>(data.data()), uInt(data.size())));
}

std::string raw_deflate(std::string_view data)
{
    // Negative window bits ask zlib for a bare deflate stream without the zlib header and trailer,
    // which is the form that ZIP method 8 stores.
    return zelk::test::zlib_deflate(data, 9, -MAX_WBITS, 9);
}

// The standard fixes the sequence of mt19937 for a given seed, so the bytes are the same in every
// run. They hardly compress, and tests use different seeds to get different contents.
std::string random_bytes(std::size_t size, unsigned seed)
{
    std::mt19937 engine(seed);
    std::string result(size, '\0');
    for (auto &c : result)
        c = char(engine());
    return result;
}

// Produces "1\n2\n3\n" and so on: compressible, yet different at every line. For 100 lines the
// length is 9 * 2 + 90 * 3 + 4 = 292 bytes.
std::string counting_text(int lines)
{
    std::string result;
    for (int i = 1; i <= lines; ++i)
        result += std::to_string(i) + '\n';
    return result;
}

// Describes a member by its plain content; build_zip derives the payload, the CRC and both sizes
// from it. Thanks to the defaults a braced list may stop early: {"one", "first"} is a stored
// member without flags or extra blocks.
struct zip_member
{
    zip_member(std::string name, std::string content, std::uint16_t method = 0, std::uint16_t flags = 0,
               std::string central_extra = {}, std::uint16_t dos_time = 0, std::uint16_t dos_date = 0x21)
        : name(std::move(name)), content(std::move(content)), method(method), flags(flags),
          central_extra(std::move(central_extra)), dos_time(dos_time), dos_date(dos_date)
    {
    }

    std::string name;
    std::string content;
    std::uint16_t method; // 0 stored, 8 deflated here; anything else stores the content as is
    // Written to the local header and the central entry alike. A test that wants the two to differ
    // patches the central one afterwards.
    std::uint16_t flags;
    // Goes into the central entry only; the local header declares an extra length of zero. It is
    // copied unchecked, so a test can pass a block that is cut short.
    std::string central_extra;
    std::uint16_t dos_time;
    std::uint16_t dos_date; // 0x21 is 1980-01-01
};

// An archive together with the positions a test needs for patching it. The positions hold as long
// as bytes are overwritten rather than inserted in front of them.
struct zip_image
{
    std::string bytes;
    std::vector<std::size_t> central; // each member's central directory entry
    // Also the end of the local headers and payloads: bytes below this offset do not belong to the
    // directory.
    std::size_t cd_offset = 0;
    // Offset of the end record's signature; the ECD_ constants are relative to it.
    std::size_t ecd = 0;
};

// Central directory entry fields.
constexpr std::size_t CD_FLAGS = 8, CD_METHOD = 10, CD_CRC = 16, CD_CSIZE = 20, CD_USIZE = 24, CD_DISK = 34,
                      CD_OFFSET = 42, CD_VERSION = 6;
// End record fields.
constexpr std::size_t ECD_DISK = 4, ECD_CD_DISK = 6, ECD_DISK_ENTRIES = 8, ECD_ENTRIES = 10, ECD_CD_SIZE = 12,
                      ECD_CD_OFFSET = 16, ECD_COMMENT = 20;

// Writes the three parts of an archive in file order: local headers with their payloads, the
// central directory, then the end record with the comment. Values that the directory repeats,
// payload sizes and local offsets, are kept from the first pass. An empty member list gives a bare
// end record.
zip_image build_zip(std::vector<zip_member> const &members, std::string_view comment = {})
{
    zip_image image;
    std::vector<std::string> payloads;
    std::vector<std::size_t> locals;
    for (auto const &m : members)
    {
        // Method 8 alone is compressed. Another number, such as 99, keeps the content as is,
        // giving a well-formed archive whose method the reader has to refuse.
        payloads.push_back((m.method == 8) ? raw_deflate(m.content) : m.content);
        locals.push_back(image.bytes.size());
        std::string &b = image.bytes;
        put32(b, 0x04034b50);
        // The version needed to extract, as ten times the version number: 20 means 2.0.
        put16(b, 20);
        put16(b, m.flags);
        put16(b, m.method);
        put16(b, m.dos_time);
        put16(b, m.dos_date);
        put32(b, crc_of(m.content));
        put32(b, std::uint32_t(payloads.back().size()));
        put32(b, std::uint32_t(m.content.size()));
        put16(b, std::uint16_t(m.name.size()));
        // No local extra field, so the payload starts right after the name, at local + 30 + name
        // length.
        put16(b, 0);
        b += m.name;
        b += payloads.back();
    }
    image.cd_offset = image.bytes.size();
    for (std::size_t i = 0; i < members.size(); ++i)
    {
        auto const &m = members[i];
        // Recorded before the entry is written, so it points at the signature and the CD_
        // constants can be added to it directly.
        image.central.push_back(image.bytes.size());
        std::string &b = image.bytes;
        put32(b, 0x02014b50);
        // Two version fields here, "made by" and "needed"; the local header has the second one
        // only. CD_VERSION = 6 addresses the second.
        put16(b, 20);
        put16(b, 20);
        put16(b, m.flags);
        put16(b, m.method);
        put16(b, m.dos_time);
        put16(b, m.dos_date);
        put32(b, crc_of(m.content));
        put32(b, std::uint32_t(payloads[i].size()));
        put32(b, std::uint32_t(m.content.size()));
        put16(b, std::uint16_t(m.name.size()));
        put16(b, std::uint16_t(m.central_extra.size()));
        // Comment length, disk number and internal attributes, then the 32-bit external
        // attributes. The zero disk number means the member lies in this file; tests patch it
        // through CD_DISK.
        put16(b, 0);
        put16(b, 0);
        put16(b, 0);
        put32(b, 0);
        // The link from the directory to the local header, counted from the start of the file.
        put32(b, std::uint32_t(locals[i]));
        b += m.name;
        b += m.central_extra;
    }
    image.ecd = image.bytes.size();
    std::string &b = image.bytes;
    put32(b, 0x06054b50);
    // This disk and the disk where the directory starts: both zero for an archive in one piece.
    put16(b, 0);
    put16(b, 0);
    // Entries on this disk and entries in total. They agree in a single-file archive, and the
    // 16-bit fields cap this builder at 65,535 members.
    put16(b, std::uint16_t(members.size()));
    put16(b, std::uint16_t(members.size()));
    put32(b, std::uint32_t(image.ecd - image.cd_offset));
    put32(b, std::uint32_t(image.cd_offset));
    // The comment has to end exactly at the end of the file. Tests pass a comment that itself
    // looks like an end record to check that the search honours this.
    put16(b, std::uint16_t(comment.size()));
    b += comment;
    return image;
}

// Inserts a ZIP64 end record (at image.ecd before the call) and its locator before the end
// record; returns the record's offset. The locator follows the record.
std::size_t add_zip64_end(zip_image &image)
{
    // Holds the 56-byte record and the 20-byte locator, 76 bytes together.
    std::string z64;
    std::size_t const count = image.central.size();
    put32(z64, 0x06064b50);
    // The record's size without its first 12 bytes, the signature and this field: 56 - 12 = 44.
    put64(z64, 44);
    // Version 4.5, the one that introduced ZIP64, for "made by" and "needed".
    put16(z64, 45);
    put16(z64, 45);
    put32(z64, 0);
    put32(z64, 0);
    put64(z64, count);
    put64(z64, count);
    put64(z64, image.ecd - image.cd_offset);
    put64(z64, image.cd_offset);
    put32(z64, 0x07064b50);
    put32(z64, 0);
    // The locator stores the record's offset. It is image.ecd as it stands before the insertion,
    // because the record takes the place where the plain end record was.
    put64(z64, image.ecd);
    // The total number of disks; the reader refuses an archive that claims more than one.
    put32(z64, 1);
    std::size_t const at = image.ecd;
    image.bytes.insert(at, z64);
    // Only the end record moves. The directory lies in front of the insertion point, so cd_offset,
    // the central offsets and the offset stored in the plain record all remain right.
    image.ecd += z64.size();
    return at;
}

// A tag, the data length and the data, which is the layout of one block in a ZIP extra field.
// Cutting the result with substr leaves a block that declares more data than follows.
std::string extra_block(std::uint16_t tag, std::string_view data)
{
    std::string block;
    put16(block, tag);
    put16(block, std::uint16_t(data.size()));
    block += data;
    return block;
}

// The central directory entries of an archive written by a tool, found from its end records.
std::vector<std::size_t> central_entries(std::string const &zip)
{
    // Takes the last signature in the file, which is enough for the archives tested here, whose
    // comments do not contain one.
    std::size_t const ecd = zip.rfind(std::string("PK\x05\x06", 4));
    std::vector<std::size_t> result;
    // 22 is the size of an end record without its comment. An empty result signals failure, so
    // callers check the number of entries before they index.
    if ((ecd == std::string::npos) || (ecd + 22 > zip.size()))
        return result;
    std::uint64_t pos = get32(zip, ecd + ECD_CD_OFFSET);
    std::uint64_t count = get16(zip, ecd + ECD_ENTRIES);
    // A ZIP64 locator, when there is one, occupies the 20 bytes directly before the end record and
    // takes precedence over the 16-bit and 32-bit fields.
    if ((ecd >= 20) && (get32(zip, ecd - 20) == 0x07064b50))
    {
        // The locator holds the record's offset after its signature and a disk number, 4 + 4 = 8
        // bytes in.
        std::uint64_t const record = get64(zip, ecd - 20 + 8);
        if (record + 56 > zip.size())
            return result;
        // In the 56-byte record the total entry count sits at 32 and the directory offset at 48.
        count = get64(zip, record + 32);
        pos = get64(zip, record + 48);
    }
    for (std::uint64_t i = 0; (i < count) && (pos + 46 <= zip.size()); ++i)
    {
        result.push_back(std::size_t(pos));
        // An entry is 46 fixed bytes followed by name, extra field and comment, whose lengths are
        // at 28, 30 and 32.
        pos += 46 + get16(zip, pos + 28) + get16(zip, pos + 30) + get16(zip, pos + 32);
    }
    return result;
}

// Finds where a member's payload begins from its central entry. The name and extra lengths must
// come from the local header, because a tool may write a different extra field there than in the
// directory.
std::size_t data_offset(std::string const &zip, std::size_t central)
{
    std::size_t const local = get32(zip, central + CD_OFFSET);
    return local + 30 + get16(zip, local + 26) + get16(zip, local + 28);
}

// ---------------------------------------------------------------------------------------------
// Fixture

struct extracted_member
{
    std::string name;
    bool directory = false;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point modified;
    // Stays empty for a folder, whose data is not extracted.
    std::string data;
};

using zelk::test::pinned_timezone;

// Base of the fixtures below: adds whole-archive extraction, log counting and the two comparisons
// against outside tools to the general archive helpers.
class UnzipTest : public zelk::test::ArchiveTest
{
protected:
    // open_zip is overloaded for a path and for a reader; the type of each constructor parameter
    // picks its overload, which is why the same name appears twice.
    UnzipTest() : ArchiveTest(&archive_file::open_zip, &archive_file::open_zip) {}

    // Every member in directory order, files extracted.
    std::vector<extracted_member> extract_all(archive_file &archive)
    {
        std::vector<extracted_member> result;
        // first_file and next_file return a negative value at the end. The current_ calls and
        // extract refer to the member the walk stands on, so everything is collected before moving
        // on.
        for (int found = archive.first_file(); found >= 0; found = archive.next_file())
        {
            extracted_member m;
            m.name = archive.current_name();
            m.directory = archive.current_is_directory();
            m.crc = archive.current_crc();
            m.size = archive.current_uncompressed_length();
            m.modified = archive.current_last_modified();
            if (!m.directory)
                m.data = extract(archive);
            result.push_back(std::move(m));
        }
        return result;
    }

    // Counts since the last clear of the log. Tests use it to check that a failure is reported
    // once rather than not at all or repeatedly.
    std::size_t error_count() const
    {
        auto const &messages = m_output.messages();
        return std::size_t(std::count_if(messages.begin(), messages.end(),
                                         [](auto const &m) { return m.first == OSD_OUTPUT_CHANNEL_ERROR; }));
    }

    static std::size_t count_text(std::string const &text, std::string const &needle)
    {
        std::size_t count = 0;
        // Resuming one character after a hit counts overlapping matches too, so "aa" occurs twice
        // in "aaa".
        for (std::size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1))
            ++count;
        return count;
    }

    // Runs an inline Python program with Debian's interpreter; its arguments follow.
    zelk::test::command_result python(std::string const &program, std::string const &args = {})
    {
        // The counter gives each script of a test its own file. The arguments are appended to the
        // command line untouched, so callers quote them.
        std::string const script = tmp("script-" + std::to_string(m_scripts++) + ".py");
        zelk::test::write_file(script, program);
        return run_command(shell_quote(ZELK_PYTHON3) + " " + shell_quote(script) + " " + args);
    }

    // Compares the archive with what Info-ZIP's unzip lists and extracts.
    void judge_with_unzip(std::string const &path);
    // Compares the archive with what python3's zipfile lists and reads (MS-DOS times in UTC).
    void judge_with_python(std::string const &path, bool with_data = true, bool with_times = true);

    int m_scripts = 0;
};

// Splits captured output at newlines. Empty lines are kept, and a last line without a newline
// still counts.
std::vector<std::string> lines_of(std::string const &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The tools list a folder as "sub/" while archive_file reports "sub" and a separate folder flag,
// so names are brought to one form before comparison. At most one slash is removed.
std::string without_slash(std::string name)
{
    if (!name.empty() && name.back() == '/')
        name.pop_back();
    return name;
}

void UnzipTest::judge_with_unzip(std::string const &path)
{
    SCOPED_TRACE(path);
    archive_file::ptr archive = open(path);
    ASSERT_TRUE(archive);
    auto const members = extract_all(*archive);

    // -Z1 prints one bare member name per line, in directory order, the order of the walk.
    auto const names = lines_of(run_command("unzip -Z1 " + shell_quote(path)).out);
    // Fatal on a mismatch because the loop further down indexes names with the position in
    // members.
    ASSERT_EQ(names.size(), members.size());

    // unzip -v: the CRC is the seventh column, between the dashed lines.
    std::vector<std::uint32_t> crcs;
    // The verbose listing has one dashed line above the members and one below. The first switches
    // collection on, the second ends it, which keeps the header and the totals out.
    bool inside = false;
    for (auto const &line : lines_of(run_command("unzip -v " + shell_quote(path)).out))
    {
        // rfind with position 0 can match only at the start, so this is a prefix test.
        if (line.rfind("--------", 0) == 0)
        {
            if (inside)
                break;
            inside = true;
            continue;
        }
        if (!inside)
            continue;
        std::istringstream fields(line);
        std::string field;
        // Length, method, size, ratio, date and time come before the CRC. Each read overwrites
        // field, so the seventh value remains.
        for (int i = 0; i < 7; ++i)
            fields >> field;
        crcs.push_back(std::uint32_t(std::stoul(field, nullptr, 16)));
    }
    ASSERT_EQ(crcs.size(), members.size());

    for (std::size_t i = 0; i < members.size(); ++i)
    {
        auto const &m = members[i];
        EXPECT_EQ(m.name, without_slash(names[i]));
        EXPECT_EQ(m.directory, names[i].back() == '/') << names[i];
        EXPECT_EQ(m.crc, crcs[i]) << m.name;
        if (!m.directory)
        {
            // -p writes the member's bytes alone to standard output, giving an independent copy
            // for the size and the data.
            auto const expected = run_command("unzip -p " + shell_quote(path) + " " + shell_quote(names[i])).out;
            EXPECT_EQ(m.size, expected.size()) << m.name;
            // A plain comparison inside EXPECT_TRUE keeps kilobytes of binary data out of the log
            // on failure, which EXPECT_EQ would print.
            EXPECT_TRUE(m.data == expected) << m.name;
        }
    }
}

void UnzipTest::judge_with_python(std::string const &path, bool with_data, bool with_times)
{
    SCOPED_TRACE(path);
    std::string const out = tmp("python-read");
    std::filesystem::create_directories(out);
    // The script prints one line per member. Names travel as hexadecimal because the line is split
    // at spaces below, and "-" fills the path column when no data was written. Data files are
    // named by index, so slashes in member names cannot matter.
    auto const listing = python(R"(
import os, sys, zipfile
path, out, with_data = sys.argv[1], sys.argv[2], sys.argv[3] == '1'
with zipfile.ZipFile(path) as z:
    for i, info in enumerate(z.infolist()):
        data_path = ''
        if with_data and not info.is_dir():
            data_path = os.path.join(out, str(i))
            with open(data_path, 'wb') as f:
                f.write(z.read(info))
        print(info.filename.encode('utf-8').hex(), '%08x' % info.CRC, info.file_size,
              '%d-%d-%d-%d-%d-%d' % info.date_time, info.flag_bits, data_path or '-')
)",
                                shell_quote(path) + " " + shell_quote(out) + (with_data ? " 1" : " 0"));
    ASSERT_EQ(listing.status, 0);
    auto const lines = lines_of(listing.out);

    // MS-DOS times carry no zone and are read as local time. With the zone pinned to UTC they
    // equal what timegm computes from the listed fields.
    pinned_timezone const utc("UTC");
    archive_file::ptr archive = open(path);
    ASSERT_TRUE(archive);
    std::size_t count = 0;
    for (int found = archive->first_file(); found >= 0; found = archive->next_file(), ++count)
    {
        // Guards the index: an archive that yields more members than Python listed fails here, one
        // that yields fewer fails at the final count.
        ASSERT_LT(count, lines.size());
        std::istringstream fields(lines[count]);
        std::string hexname, crc, datetime, data_path;
        std::uint64_t size = 0;
        unsigned flags = 0;
        fields >> hexname >> crc >> size >> datetime >> flags >> data_path;
        std::string name;
        // Two digits make one byte; testing i + 1 keeps the last pair inside the string.
        for (std::size_t i = 0; i + 1 < hexname.size(); i += 2)
            name += char(std::stoi(hexname.substr(i, 2), nullptr, 16));

        EXPECT_EQ(archive->current_name(), without_slash(name));
        EXPECT_EQ(archive->current_is_directory(), name.back() == '/');
        EXPECT_EQ(archive->current_crc(), std::stoul(crc, nullptr, 16)) << name;
        EXPECT_EQ(archive->current_uncompressed_length(), size) << name;
        if (with_times)
        {
            std::tm parts{};
            std::sscanf(datetime.c_str(), "%d-%d-%d-%d-%d-%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                        &parts.tm_hour, &parts.tm_min, &parts.tm_sec);
            // std::tm counts years from 1900 and months from 0, so 2019-7-14 becomes 119 and 6.
            parts.tm_year -= 1900;
            parts.tm_mon -= 1;
            EXPECT_EQ(archive->current_last_modified(), std::chrono::system_clock::from_time_t(::timegm(&parts)))
                << name;
        }
        if (data_path != "-")
        {
            // Extracted through archive_file and compared with the file that the script wrote for
            // this member.
            EXPECT_TRUE(extract(*archive) == zelk::test::read_file(data_path)) << name;
        }
    }
    EXPECT_EQ(count, lines.size());
}

// Nothing but the 22 bytes of an end record: the smallest archive that opens, enough for tests
// that care about the cache and not about members.
std::string const empty_zip = build_zip({}).bytes;

// ---------------------------------------------------------------------------------------------
// The error category

TEST(ArchiveCategory, NamesItselfAndItsConditions)
{
    auto const &category = util::archive_category();
    EXPECT_STREQ(category.name(), "archive");
    char const *const texts[] = {"No error",
                                 "Bad archive signature",
                                 "Decompression error",
                                 "Archive file truncated",
                                 "Archive file corrupt",
                                 "Archive file uses unsupported features",
                                 "Buffer too small for data"};
    // The position in the table is the numeric value of the condition, so reordering the error
    // enumeration breaks this check.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(category.message(i), texts[i]);
    // Just past the last condition, negative, and both ends of int: the message lookup has to
    // check its range before using the value as an index.
    for (int value : {7, -1, INT_MIN, INT_MAX})
        EXPECT_EQ(category.message(value), "Unknown error") << value;

    // The enumeration converts implicitly to std::error_condition, which is what lets tests
    // compare returned conditions directly with error values.
    std::error_condition const err = error::BAD_SIGNATURE;
    // Error categories are compared by address, so there must be a single instance behind
    // archive_category().
    EXPECT_EQ(&err.category(), &category);
    EXPECT_EQ(err.value(), 1);
    EXPECT_TRUE(err == error::BAD_SIGNATURE);
    EXPECT_FALSE(err == error::FILE_TRUNCATED);
    // NONE has the value 0, and a condition with value 0 tests false. Hence a failed call is the
    // one whose result is true.
    EXPECT_FALSE(std::error_condition(error::NONE));
}

// ---------------------------------------------------------------------------------------------
// The closed-archive cache

class ArchiveCache : public UnzipTest
{
protected:
    using slots = std::array<std::string, 8>;
    // The file name in each of the eight slots, the latest closed first; a free slot gives an
    // empty string.
    slots cache() const { return util::detail::zip_file_cache_names(); }
};

TEST_F(ArchiveCache, NinthCloseEvictsTheOldest)
{
    std::vector<std::string> paths;
    for (int i = 1; i <= 9; ++i)
        paths.push_back(make(std::to_string(i) + ".zip", empty_zip));
    // Closes in order, so paths[0] is the oldest when the ninth close needs a slot.
    for (auto const &path : paths)
        open_close(path);

    EXPECT_EQ(cache(), (slots{paths[8], paths[7], paths[6], paths[5], paths[4], paths[3], paths[2], paths[1]}));
    auto const &messages = m_output.messages();
    ASSERT_GE(messages.size(), 2u);
    // The close is announced before the eviction it causes, hence the last message but one.
    EXPECT_EQ(messages[messages.size() - 2].second,
              "unzip: closing archive file " + paths[8] + " and sending to cache\n");
    EXPECT_EQ(messages.back().second, "unzip: removing " + paths[0] + " from cache to make space\n");
    EXPECT_EQ(count_text(m_output.verbose(), "from cache to make space"), 1u);

    // The evicted archive is read afresh; the others come from the cache.
    m_output.clear();
    // Closing paths[0] again fills the front slot and pushes out paths[1]. paths[5] is still held,
    // which the next open relies on.
    open_close(paths[0]);
    EXPECT_NE(m_output.verbose().find("unzip: read " + paths[0] + " central directory\n"), std::string::npos);
    m_output.clear();
    archive_file::ptr archive = open(paths[5]);
    EXPECT_EQ(m_output.verbose(), "unzip: found " + paths[5] + " in cache\n");
}

TEST_F(ArchiveCache, TakingFromASlotLeavesAGapThatStopsTheShift)
{
    std::vector<std::string> paths;
    for (char c = 'a'; c <= 'h'; ++c)
        paths.push_back(make(std::string(1, c) + ".zip", empty_zip));
    for (auto const &path : paths)
        open_close(path);
    ASSERT_EQ(cache(), (slots{paths[7], paths[6], paths[5], paths[4], paths[3], paths[2], paths[1], paths[0]}));

    // Opening takes the archive out of the cache and leaves its slot empty; the neighbours do not
    // close up.
    archive_file::ptr taken = open(paths[4]); // slot 3
    EXPECT_EQ(cache(), (slots{paths[7], paths[6], paths[5], "", paths[3], paths[2], paths[1], paths[0]}));

    std::string const other = make("x.zip", empty_zip);
    m_output.clear();
    open_close(other);
    // The new entry goes to slot 0 and slots 0 to 2 move down by one, which fills the gap at slot
    // 3. Slots 4 to 7 stay as they were and nothing is evicted.
    EXPECT_EQ(cache(), (slots{other, paths[7], paths[6], paths[5], paths[3], paths[2], paths[1], paths[0]}));
    EXPECT_EQ(m_output.verbose().find("to make space"), std::string::npos);

    taken.reset();
    // Now all slots are taken, so this close shifts the whole array and the oldest entry,
    // paths[0], falls out at the end.
    EXPECT_EQ(cache(), (slots{paths[4], other, paths[7], paths[6], paths[5], paths[3], paths[2], paths[1]}));
    EXPECT_NE(m_output.verbose().find("unzip: removing " + paths[0] + " from cache to make space\n"),
              std::string::npos);
}

TEST_F(ArchiveCache, OpenCopiesAreCachedTogetherAndTheLaterCloseComesBackFirst)
{
    std::string const path = make("a.zip", build_zip({{"one", "first"}, {"two", "second"}, {"three", "third"}}).bytes);
    std::string const upper = make("A.ZIP", build_zip({{"one", "first"}, {"two", "second"}}).bytes);

    archive_file::ptr first = open(path);
    archive_file::ptr second = open(path);
    // The first copy is in use and so not in the cache when the second open comes; each open reads
    // the directory for itself.
    EXPECT_EQ(count_text(m_output.verbose(), "unzip: read " + path + " central directory\n"), 2u);
    // The two copies are left at different members, "one" and "three", so that the test can tell
    // them apart after they have been cached.
    ASSERT_EQ(first->first_file(), 0);
    ASSERT_EQ(second->first_file(), 0);
    ASSERT_EQ(second->next_file(), 0);
    ASSERT_EQ(second->next_file(), 0);
    first.reset();
    second.reset();
    EXPECT_EQ(cache(), (slots{path, path, "", "", "", "", "", ""}));

    // Only an exact name matches.
    m_output.clear();
    open_close(upper);
    EXPECT_NE(m_output.verbose().find("unzip: read " + upper + " central directory\n"), std::string::npos);
    // Names are compared with case, so "A.ZIP" does not take a copy of "a.zip". Its close moves
    // the two copies to slots 1 and 2.
    EXPECT_EQ(cache(), (slots{upper, path, path, "", "", "", "", ""}));

    // Iteration goes on where the previous user stopped: slot 1 is the copy closed last.
    archive_file::ptr again = open(path);
    // This copy stood on "three", the last member, so it has nothing left. The other stood on
    // "one" and goes on to "two". A user who needs the start must call first_file.
    EXPECT_EQ(again->next_file(), -1);
    archive_file::ptr older = open(path);
    ASSERT_EQ(older->next_file(), 0);
    EXPECT_EQ(older->current_name(), "two");
    // Both copies are in use again, which leaves their slots empty.
    EXPECT_EQ(cache(), (slots{upper, "", "", "", "", "", "", ""}));
}

TEST_F(ArchiveCache, StreamsAndFailedOpensNeverEnterIt)
{
    std::string const good = build_zip({{"one", "first"}}).bytes;
    {
        // An archive opened from memory has no file name by which it could be found again. The
        // inner block closes it before the cache is looked at.
        archive_file::ptr archive = open_bytes(good);
        ASSERT_TRUE(archive);
        ASSERT_EQ(archive->first_file(), 0);
        EXPECT_EQ(extract(*archive), "first");
    }
    EXPECT_EQ(m_output.verbose().find("closing archive file"), std::string::npos);
    EXPECT_EQ(cache(), slots{});

    archive_file::ptr archive;
    EXPECT_EQ(archive_file::open_zip(make("junk.zip", std::string(100, 'x')), archive), error::BAD_SIGNATURE);
    EXPECT_FALSE(archive);
    // A missing file comes back as the system's own condition, not as one from the archive
    // category.
    EXPECT_EQ(archive_file::open_zip(tmp("missing.zip"), archive), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(archive);
    EXPECT_EQ(cache(), slots{});

    // A failed open still resets what the pointer held, which goes to the cache.
    std::string const path = make("good.zip", good);
    archive = open(path);
    // The pointer is emptied even though the open fails. The archive it held counts as closed and
    // lands in slot 0.
    EXPECT_EQ(archive_file::open_zip(tmp("missing.zip"), archive), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(archive);
    EXPECT_EQ(cache()[0], path);

    archive_file::cache_clear();
    EXPECT_EQ(cache(), slots{});
    m_output.clear();
    // The cache was cleared while archive was empty, so this open has to go back to the file.
    archive = open(path);
    EXPECT_EQ(m_output.verbose().find("in cache"), std::string::npos);
    EXPECT_NE(m_output.verbose().find("unzip: read " + path + " central directory\n"), std::string::npos);
}

TEST_F(ArchiveCache, FilesChangedOnDiskAreReadAfresh)
{
    std::string const path = make("a.zip", build_zip({{"one", "first"}}).bytes);
    open_close(path);

    // Unchanged: reused.
    m_output.clear();
    open_close(path);
    // Establishes that an unchanged file is reused; without this the later checks could pass with
    // a cache that never hits.
    EXPECT_NE(m_output.verbose().find("unzip: found " + path + " in cache\n"), std::string::npos);

    // Another size.
    make("a.zip", build_zip({{"one", "first"}, {"two", "second"}}).bytes);
    m_output.clear();
    {
        archive_file::ptr archive = open(path);
        // Prefix test: the stale copy has to be dropped before the file is opened and read again.
        EXPECT_EQ(m_output.verbose().rfind("unzip: " + path + " changed on disk, dropping cached copy\n", 0), 0u)
            << m_output.verbose();
        EXPECT_EQ(m_output.verbose().find("in cache"), std::string::npos);
        EXPECT_EQ(extract_all(*archive).size(), 2u);
    }

    // Same size, new modification time.
    struct timespec const times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 123'456'789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    m_output.clear();
    open_close(path);
    EXPECT_NE(m_output.verbose().find("unzip: " + path + " changed on disk, dropping cached copy\n"),
              std::string::npos);
    EXPECT_NE(m_output.verbose().find("unzip: read " + path + " central directory\n"), std::string::npos);

    // Gone.
    std::filesystem::remove(path);
    m_output.clear();
    archive_file::ptr archive;
    EXPECT_EQ(archive_file::open_zip(path, archive), std::errc::no_such_file_or_directory);
    // Equality, not a search: a file that has vanished produces the drop message and no other
    // verbose line.
    EXPECT_EQ(m_output.verbose(), "unzip: " + path + " changed on disk, dropping cached copy\n");
    EXPECT_EQ(cache(), slots{});
}

TEST_F(ArchiveCache, ReusedArchiveReopensItsFileOnlyToDecompress)
{
    std::string const path = make("a.zip", build_zip({{"one", "first"}, {"two", "second"}}).bytes);
    {
        archive_file::ptr archive = open(path);
        // next_file on an archive that has not been walked yields the first member, the same as
        // first_file would.
        EXPECT_EQ(archive->next_file(), 0); // a fresh archive starts at its first member
        EXPECT_EQ(archive->current_name(), "one");
    }
    m_output.clear();
    archive_file::ptr archive = open(path);
    // Exact match: taking the archive from the cache neither opens the file nor reads the
    // directory.
    EXPECT_EQ(m_output.verbose(), "unzip: found " + path + " in cache\n");
    // The walk position survived in the cache. The lookup works on the directory in memory, so the
    // log stays empty until the data itself is needed.
    ASSERT_EQ(archive->next_file(), 0);
    EXPECT_EQ(archive->current_name(), "two");
    m_output.clear();
    EXPECT_EQ(extract(*archive), "second");
    EXPECT_EQ(m_output.verbose(), "unzip: opened archive file " + path + "\n");
}

// A listener that opens an archive while the cache reports an eviction.
class reentrant_listener : public osd_output
{
public:
    // Registers itself for its lifetime. While it exists it receives messages ahead of the
    // recording listener.
    explicit reentrant_listener(std::string path) : m_path(std::move(path)) { osd_output::push(this); }
    ~reentrant_listener() override { osd_output::pop(this); }

    void output_callback(osd_output_channel channel,
                         util::detail::format_argument_pack<std::ostream> const &args) override
    {
        // m_busy stops recursion: the nested open and close below write messages of their own, and
        // the close can evict again, which would bring control back to this branch.
        if (!m_busy && (channel == OSD_OUTPUT_CHANNEL_VERBOSE) &&
            (util::string_format(args).rfind("unzip: removing ", 0) == 0))
        {
            m_busy = true;
            archive_file::ptr archive;
            m_result = archive_file::open_zip(m_path, archive);
            // Closing here enters the cache while it is still reporting an eviction. A cache that
            // held an ordinary mutex during the message would hang at this point.
            archive.reset();
            ++m_reactions;
            m_busy = false;
        }
        // Passes the message on, so m_output still records everything.
        chain_output(channel, args);
    }

    std::string const m_path;
    bool m_busy = false;
    // Completed nested opens; the eviction caused by the nested close itself is not counted, since
    // m_busy is set then.
    int m_reactions = 0;
    std::error_condition m_result;
};

TEST_F(ArchiveCache, ListenerMayOpenArchivesWhileEvictionIsReported)
{
    reentrant_listener listener(make("extra.zip", empty_zip));
    for (int i = 0; i < 9; ++i)
        open_close(make(std::to_string(i) + ".zip", empty_zip));
    // The ninth close evicts "0.zip" and triggers the listener. Its own close puts "extra.zip" in
    // front and evicts a second archive, which the busy flag ignores, so the count is 1.
    EXPECT_EQ(listener.m_reactions, 1);
    EXPECT_FALSE(listener.m_result);
    EXPECT_EQ(cache()[0], listener.m_path);
}

// Swallows every message: the threads below would race on a recording listener.
class silent_listener : public osd_output
{
public:
    // Does not chain, so nothing reaches the recording listener while this one is in place.
    silent_listener() { osd_output::push(this); }
    ~silent_listener() override { osd_output::pop(this); }
    void output_callback(osd_output_channel, util::detail::format_argument_pack<std::ostream> const &) override {}
};

TEST_F(ArchiveCache, ThreadsShareItSafely)
{
    std::vector<std::string> paths;
    // Twelve archives for eight slots, so hits, fresh reads and evictions all occur. Each content
    // names its archive, which exposes a mix-up between threads.
    for (int i = 0; i < 12; ++i)
        paths.push_back(make(std::to_string(i) + ".zip", build_zip({{"m", "member " + std::to_string(i)}}).bytes));

    std::atomic<int> failures = 0;
    {
        // Declared before the threads and destroyed after they are joined, so no thread can write
        // to the recording listener.
        silent_listener const quiet;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
        {
            threads.emplace_back(
                [&, t]
                {
                    for (int i = 0; i < 150; ++i)
                    {
                        // 5 and 12 have no common factor, so each thread passes through all twelve
                        // archives, 0, 5, 10, 3 and so on for t = 0. The offset t makes the
                        // threads overlap without moving in step.
                        int const which = (i * 5 + t) % 12;
                        archive_file::ptr archive;
                        // "member 7" has 8 characters and "member 10" has 9; the comparison adds
                        // the extra one for two-digit numbers.
                        std::string data(8 + (which >= 10), '\0');
                        // The conditions run left to right and stop at the first failure, so
                        // archive is not used after a failed open.
                        if (archive_file::open_zip(paths[which], archive) || (archive->first_file() != 0) ||
                            archive->decompress(data.data(), data.size()) ||
                            (data != "member " + std::to_string(which)))
                            ++failures;
                    }
                });
        }
        for (auto &thread : threads)
            thread.join();
    }
    EXPECT_EQ(failures, 0);
    // An empty name is not among the paths either, so this also demands that all eight slots are
    // filled at the end.
    for (auto const &name : cache())
        EXPECT_NE(std::find(paths.begin(), paths.end(), name), paths.end()) << name;
}

// ---------------------------------------------------------------------------------------------
// Archives made by outside tools

class UnzipTools : public UnzipTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first; the folders and files below are created with tmp(), in its
        // temporary folder.
        UnzipTest::SetUp();
        std::filesystem::create_directories(tmp("src/sub/deeper"));
        // Four kinds of input: data that hardly compresses, data that compresses well, an empty
        // file, and a mixture inside a subfolder. The folder "deeper" stays empty and can appear
        // in an archive only as a folder entry.
        zelk::test::write_file(tmp("src/random.bin"), random_bytes(100'000, 1));
        zelk::test::write_file(tmp("src/text.txt"), counting_text(30'000));
        zelk::test::write_file(tmp("src/empty.txt"), "");
        zelk::test::write_file(tmp("src/sub/nested.dat"), counting_text(500) + random_bytes(3000, 2));
    }

    // Runs a command in the source folder.
    void in_src(std::string const &command)
    {
        // Running inside the source folder keeps the member names relative; the archives go to
        // ".." so that "zip -r ." does not pick them up.
        auto const result = run_command("cd " + shell_quote(tmp("src")) + " && " + command);
        // A fatal failure in a helper leaves the helper, not the calling test, which goes on with
        // whatever archives exist.
        ASSERT_EQ(result.status, 0) << command;
    }
};

TEST_F(UnzipTools, InfoZipStoredDeflatedCommentedAndFolders)
{
    ZELK_REQUIRE_TOOL("zip");
    ZELK_REQUIRE_TOOL("unzip");
    in_src("zip -q -0 ../stored.zip random.bin text.txt empty.txt");
    in_src("zip -q -9 ../deflated.zip random.bin text.txt empty.txt");
    // -z reads the archive comment from standard input, which puts text after the end record.
    in_src("echo 'a comment for the archive' | zip -q -9 -z ../commented.zip text.txt");
    in_src("zip -q -r ../folders.zip .");
    for (char const *name : {"stored.zip", "deflated.zip", "commented.zip", "folders.zip"})
        judge_with_unzip(tmp(name));

    // Folder entries are listed, as folders, without their slash.
    archive_file::ptr archive = open(tmp("folders.zip"));
    auto const members = extract_all(*archive);
    auto const folder = std::find_if(members.begin(), members.end(), [](auto const &m) { return m.name == "sub"; });
    ASSERT_NE(folder, members.end());
    EXPECT_TRUE(folder->directory);
    // "sub" and "sub/deeper"; the source folder itself gets no entry.
    EXPECT_EQ(std::count_if(members.begin(), members.end(), [](auto const &m) { return m.directory; }), 2);
}

TEST_F(UnzipTools, InfoZipEncryptedMemberIsRefusedBeforeItsDataIsRead)
{
    ZELK_REQUIRE_TOOL("zip");
    in_src("zip -q -e -P secret ../encrypted.zip text.txt");
    // Shared, because the reader is moved into the archive and the test still has to read the
    // count.
    auto const reads = std::make_shared<std::atomic<int>>(0);
    std::string const bytes = zelk::test::read_file(tmp("encrypted.zip"));
    archive_file::ptr archive;
    ASSERT_FALSE(archive_file::open_zip(
        std::make_unique<counting_read>(util::ram_read(bytes.data(), bytes.size()), reads), archive));
    ASSERT_EQ(archive->search("text.txt", false), 0);
    // Opening and searching have read already, so the test compares against this value instead of
    // zero.
    int const before = *reads;
    std::string buffer(archive->current_uncompressed_length(), '\0');
    m_output.clear();
    EXPECT_EQ(archive->decompress(buffer.data(), buffer.size()), error::UNSUPPORTED_FEATURE);
    // The two spaces are right: an archive opened from a reader has an empty file name in its
    // messages.
    EXPECT_EQ(m_output.errors(), "unzip: text.txt in  is encrypted\n");
    EXPECT_EQ(*reads, before);
}

TEST_F(UnzipTools, InfoZipBzip2MemberIsRefused)
{
    ZELK_REQUIRE_TOOL("zip");
    in_src("zip -q -Z bzip2 ../bzip2.zip text.txt");
    archive_file::ptr archive = open(tmp("bzip2.zip"));
    ASSERT_EQ(archive->first_file(), 0);
    std::string buffer(archive->current_uncompressed_length(), '\0');
    m_output.clear();
    // The buffer has the right size, so the method is the sole reason left for the refusal; 12 is
    // the ZIP method number of bzip2.
    EXPECT_EQ(archive->decompress(buffer.data(), buffer.size()), error::UNSUPPORTED_FEATURE);
    EXPECT_EQ(m_output.errors(),
              "unzip: text.txt in " + tmp("bzip2.zip") + " uses unsupported compression method 12\n");
}

TEST_F(UnzipTools, InfoZipStreamedZip64MemberTakesItsSizeFromTheExtraBlock)
{
    ZELK_REQUIRE_TOOL("zip");
    ZELK_REQUIRE_TOOL("unzip");
    in_src("zip -q -fz ../streamed.zip - < text.txt");
    // The central entry records only the uncompressed size in its ZIP64 block.
    std::string const bytes = zelk::test::read_file(tmp("streamed.zip"));
    auto const entries = central_entries(bytes);
    ASSERT_EQ(entries.size(), 1u);
    // Checks that zip wrote the shape this test is about: all ones in the uncompressed size, a
    // real compressed size, and an extra field of 4 + 8 = 12 bytes that holds one 64-bit value. A
    // reader that expected both sizes there would go wrong.
    ASSERT_EQ(get32(bytes, entries[0] + CD_USIZE), 0xffffffffu);
    ASSERT_NE(get32(bytes, entries[0] + CD_CSIZE), 0xffffffffu);
    ASSERT_EQ(get16(bytes, entries[0] + 30), 12);

    judge_with_unzip(tmp("streamed.zip"));
    archive_file::ptr archive = open(tmp("streamed.zip"));
    ASSERT_EQ(archive->first_file(), 0);
    // 9 * 2 + 90 * 3 + 900 * 4 + 9,000 * 5 + 20,001 * 6 = 168,894 bytes, a value that the 32-bit
    // field does not hold.
    EXPECT_EQ(archive->current_uncompressed_length(), counting_text(30'000).size());
}

TEST_F(UnzipTools, PythonMethodsNamesAndTimes)
{
    // The times reach both ends of the MS-DOS range, 1980 and 2107, with even seconds because the
    // format counts in steps of two. Folder, UTF-8 name and empty members are included, seven
    // entries in all.
    auto const made = python(R"(
import sys, zipfile
data = open(sys.argv[2], 'rb').read()
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name, method, when in (('stored.txt', zipfile.ZIP_STORED, (1999, 12, 31, 23, 59, 58)),
                               ('deflated.txt', zipfile.ZIP_DEFLATED, (2019, 7, 14, 13, 45, 2)),
                               ('lzma.txt', zipfile.ZIP_LZMA, (2107, 12, 31, 23, 59, 58)),
                               ('caf\u00e9/\u65e5\u672c\u8a9e.bin', zipfile.ZIP_DEFLATED, (1980, 1, 1, 0, 0, 0))):
        info = zipfile.ZipInfo(name, when)
        info.compress_type = method
        z.writestr(info, data)
    z.writestr(zipfile.ZipInfo('folder/', (2000, 2, 29, 12, 0, 0)), b'')
    z.writestr(zipfile.ZipInfo('empty.lzma', (2001, 1, 1, 0, 0, 0)), b'', compress_type=zipfile.ZIP_LZMA)
    z.writestr(zipfile.ZipInfo('empty.deflate', (2001, 1, 1, 0, 0, 0)), b'', compress_type=zipfile.ZIP_DEFLATED)
)",
                             shell_quote(tmp("python.zip")) + " " + shell_quote(tmp("src/text.txt")));
    ASSERT_EQ(made.status, 0);
    judge_with_python(tmp("python.zip"));

    // The LZMA members end with a marker, which python announces with flag bit 1.
    std::string const bytes = zelk::test::read_file(tmp("python.zip"));
    auto const entries = central_entries(bytes);
    ASSERT_EQ(entries.size(), 7u);
    // Entries follow the order of writing, so index 2 is "lzma.txt", 3 the UTF-8 name and 6
    // "empty.deflate". 14 is the method number of LZMA.
    EXPECT_EQ(get16(bytes, entries[2] + CD_METHOD), 14);
    EXPECT_EQ(get16(bytes, entries[2] + CD_FLAGS) & 0x0002, 0x0002);
    // Flag bit 11 declares the name to be UTF-8.
    EXPECT_EQ(get16(bytes, entries[3] + CD_FLAGS) & 0x0800, 0x0800);

    // Empty members decompress into no buffer at all, the deflated one from its two bytes 03 00.
    EXPECT_EQ(get16(bytes, entries[6] + CD_METHOD), 8);
    EXPECT_EQ(get32(bytes, entries[6] + CD_CSIZE), 2u);
    archive_file::ptr archive = open(tmp("python.zip"));
    for (char const *name : {"empty.lzma", "empty.deflate"})
    {
        ASSERT_GE(archive->search(name, false), 0) << name;
        EXPECT_EQ(archive->current_uncompressed_length(), 0u) << name;
        // A null buffer is valid here because the size is 0; the call still has to succeed for
        // both methods.
        EXPECT_FALSE(archive->decompress(nullptr, 0)) << name;
    }
}

TEST_F(UnzipTools, PythonForcedZip64)
{
    // force_zip64 puts a ZIP64 block into the local headers even though the files are small. The
    // data is found only if the local extra length is taken into account.
    auto const made = python(R"(
import sys, zipfile
data = open(sys.argv[2], 'rb').read()
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name in ('a.txt', 'b.txt'):
        with z.open(name, 'w', force_zip64=True) as f:
            f.write(data)
)",
                             shell_quote(tmp("zip64.zip")) + " " + shell_quote(tmp("src/text.txt")));
    ASSERT_EQ(made.status, 0);
    judge_with_python(tmp("zip64.zip"));
}

TEST_F(UnzipTools, Python65536MembersNeedTheZip64EndRecord)
{
    // 65,536 is one more than the 16-bit entry count can express, so the true number is in the
    // ZIP64 record alone.
    auto const made = python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for i in range(65536):
        z.writestr('m%05d' % i, b'%d' % i)
)",
                             shell_quote(tmp("many.zip")));
    ASSERT_EQ(made.status, 0);
    m_output.clear();
    archive_file::ptr archive = open(tmp("many.zip"));
    EXPECT_NE(m_output.verbose().find("unzip: found " + tmp("many.zip") + " ZIP64 ECD\n"), std::string::npos);
    int count = 0;
    for (int found = archive->first_file(); found >= 0; found = archive->next_file())
        ++count;
    EXPECT_EQ(count, 65536);
    // The search ignores case, and finding the very last member shows that the whole directory is
    // reachable.
    ASSERT_EQ(archive->search("M65535", false), 0);
    EXPECT_EQ(extract(*archive), "65535");
    // Names, CRCs and sizes only: comparing data would mean writing and extracting 65,536 separate
    // files.
    judge_with_python(tmp("many.zip"), false, false);
}

TEST_F(UnzipTools, PythonCommentPlacesTheEndRecordFarFromTheEnd)
{
    // The sizes add up to a round million: 30 + 8 for the local header, 959,908 of data, 46 + 8
    // for the central entry, and 22 + 39,978 for the end record with its comment.
    auto const made = python(R"(
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('fill.bin', os.urandom(1000000 - 40000 - 30 - 46 - 16))
    z.comment = b'c' * (40000 - 22)
)",
                             shell_quote(tmp("comment.zip")));
    ASSERT_EQ(made.status, 0);
    std::string const bytes = zelk::test::read_file(tmp("comment.zip"));
    ASSERT_EQ(bytes.size(), 1'000'000u);
    // Confirms the layout before judging: the end record begins exactly 40,000 bytes before the
    // end, so a search of just the last few kilobytes would miss it.
    ASSERT_EQ(get32(bytes, bytes.size() - 40'000), 0x06054b50u);
    judge_with_python(tmp("comment.zip"));
}

TEST_F(UnzipTools, SevenZipMethodsAndNtfsTimes)
{
    ZELK_REQUIRE_TOOL("7zz");
    ZELK_REQUIRE_TOOL("unzip");
    in_src("touch -d '2021-03-04 05:06:07.1234567 UTC' text.txt random.bin");
    in_src("7zz a -bd -tzip -mm=LZMA ../lzma.zip text.txt sub/nested.dat >/dev/null");
    // eos=off leaves out the end marker, so the decoder has to stop by the member's size instead.
    in_src("7zz a -bd -tzip -mm=LZMA:eos=off ../lzma-noeos.zip text.txt sub/nested.dat >/dev/null");
    in_src("7zz a -bd -tzip -mm=Copy ../copy.zip text.txt random.bin >/dev/null");
    in_src("7zz a -bd -tzip -mm=Deflate64 ../deflate64.zip text.txt >/dev/null");
    in_src("7zz a -bd -tzip -mm=Deflate -mtc=on ../ntfs.zip text.txt random.bin >/dev/null");

    judge_with_python(tmp("lzma.zip"), true, false);
    judge_with_python(tmp("lzma-noeos.zip"), true, false);
    judge_with_unzip(tmp("copy.zip"));
    judge_with_unzip(tmp("ntfs.zip"));

    // With and without the end marker.
    std::string const marked = zelk::test::read_file(tmp("lzma.zip"));
    std::string const unmarked = zelk::test::read_file(tmp("lzma-noeos.zip"));
    // Flag bit 1 tells the reader of an LZMA member whether to expect the marker.
    EXPECT_EQ(get16(marked, central_entries(marked)[0] + CD_FLAGS) & 0x0002, 0x0002);
    EXPECT_EQ(get16(unmarked, central_entries(unmarked)[0] + CD_FLAGS) & 0x0002, 0);

    archive_file::ptr archive = open(tmp("deflate64.zip"));
    ASSERT_EQ(archive->first_file(), 0);
    std::string buffer(archive->current_uncompressed_length(), '\0');
    m_output.clear();
    // 9 is Deflate64, a method of its own that an ordinary inflate cannot decode.
    EXPECT_EQ(archive->decompress(buffer.data(), buffer.size()), error::UNSUPPORTED_FEATURE);
    EXPECT_EQ(m_output.errors(),
              "unzip: text.txt in " + tmp("deflate64.zip") + " uses unsupported compression method 9\n");

    // NTFS times to the 100 ns, whatever the time zone.
    pinned_timezone const elsewhere("JST-9");
    archive = open(tmp("ntfs.zip"));
    for (char const *name : {"text.txt", "random.bin"})
    {
        ASSERT_EQ(archive->search(name, false), 0) << name;
        // 1,614,834,367 seconds is 2021-03-04 05:06:07 UTC, and 1,234,567 units of 100 ns make
        // 123,456,700 ns.
        auto const expected = std::chrono::system_clock::time_point(std::chrono::seconds(1614834367)) +
                              std::chrono::nanoseconds(123'456'700);
        EXPECT_EQ(archive->current_last_modified(), expected) << name;
    }
}

// ---------------------------------------------------------------------------------------------
// Searching and the directory walk

class UnzipDirectory : public UnzipTest
{
};

TEST_F(UnzipDirectory, SearchesMatchWholeNamesOrPathTailsAndSkipFolders)
{
    // "setrom.bin" comes first as a trap: it ends in "rom.bin" without a slash before it.
    // "set/rom.bin" precedes "rom.bin", so a path search that stops at the first hit shows in the
    // result.
    std::vector<zip_member> const members = {
        {"setrom.bin", "x"}, {"dir/", ""}, {"set/rom.bin", "y"}, {"rom.bin", "z"}, {"empty.bin", ""}};
    archive_file::ptr archive = open(make("search.zip", build_zip(members).bytes));

    struct row
    {
        // Selects the overload together with name: CRC alone, name alone, or both, in which case
        // both have to match.
        std::optional<std::uint32_t> crc;
        char const *name; // null for a CRC search
        bool partialpath;
        char const *found; // null when nothing matches
    };
    // Directory order decides between several candidates: a partial search for "rom.bin" returns
    // "set/rom.bin" although an exact match follows. Adding a CRC passes over candidates with
    // other content, so crc_of("z") leads on to the plain "rom.bin".
    row const rows[] = {
        {std::nullopt, "ROM.BIN", false, "rom.bin"},
        {std::nullopt, "rom.bin", true, "set/rom.bin"},
        {std::nullopt, "Set/Rom.Bin", false, "set/rom.bin"},
        {std::nullopt, "etrom.bin", true, nullptr}, // the tail must follow a "/"
        {std::nullopt, "om.bin", true, nullptr},
        {std::nullopt, "dir", false, nullptr}, // folders never match a name
        {std::nullopt, "dir", true, nullptr},
        {std::nullopt, "rom.bi", false, nullptr},
        {std::nullopt, "", false, nullptr},
        {crc_of(""), nullptr, false, "empty.bin"}, // nor a CRC: the folder's is 0 as well
        {crc_of("z"), nullptr, false, "rom.bin"},
        {crc_of("nothing"), nullptr, false, nullptr},
        {crc_of("y"), "rom.bin", true, "set/rom.bin"},
        {crc_of("z"), "rom.bin", true, "rom.bin"},
        {crc_of("x"), "rom.bin", true, nullptr},
        {crc_of("z"), "set/rom.bin", false, nullptr},
    };
    for (auto const &r : rows)
    {
        SCOPED_TRACE(std::string(r.name ? r.name : "(crc)") + (r.partialpath ? " partial" : ""));
        archive->next_file(); // searches start from the first member, wherever the walk stands
        // With neither a name nor a CRC a row would have nothing to search for; each row sets at
        // least one.
        int const found = !r.name ? archive->search(*r.crc)
                          : r.crc ? archive->search(*r.crc, r.name, r.partialpath)
                                  : archive->search(r.name, r.partialpath);
        if (!r.found)
        {
            EXPECT_EQ(found, -1);
            continue;
        }
        ASSERT_EQ(found, 0);
        EXPECT_EQ(archive->current_name(), r.found);
        EXPECT_FALSE(archive->current_is_directory());
    }

    // The walk yields folders too, and stays at its end.
    std::vector<std::string> walked;
    for (int found = archive->first_file(); found >= 0; found = archive->next_file())
        walked.push_back(archive->current_name() + (archive->current_is_directory() ? " (dir)" : ""));
    EXPECT_EQ(walked, (std::vector<std::string>{"setrom.bin", "dir (dir)", "set/rom.bin", "rom.bin", "empty.bin"}));
    // Asked twice to show that the end is a lasting state and the walk does not wrap around.
    EXPECT_EQ(archive->next_file(), -1);
    EXPECT_EQ(archive->next_file(), -1);
}

TEST_F(UnzipDirectory, UnicodePathBlockReplacesTheNameOnlyWhenItsCrcMatches)
{
    std::string const raw = "caf\x82.txt"; // a code-page name
    std::string const utf8 = "caf\xc3\xa9.txt";
    // The hexadecimal digits are the bytes of raw. Python computes the CRC independently, so a
    // mistake in crc_of could not hide by appearing on both sides.
    auto const crc = python("import sys, zlib; print(zlib.crc32(bytes.fromhex(sys.argv[1])))", "636166822e747874");
    ASSERT_EQ(crc.status, 0);
    auto const name_crc = std::uint32_t(std::stoul(crc.out));
    ASSERT_EQ(name_crc, crc_of(raw));

    // Layout of a Unicode path block: a version byte, the CRC of the name in the header, then the
    // UTF-8 name. The CRC ties the block to the name, so that a tool which renamed the member
    // without updating the block does not bring the old name back.
    auto const block = [&](std::uint8_t version, std::uint32_t crc32, std::string const &name)
    {
        std::string data(1, char(version));
        put32(data, crc32);
        data += name;
        return extra_block(0x7075, data);
    };
    struct row
    {
        std::string extra;
        std::uint16_t flags;
        std::string expected;
    };
    // Each row spoils one condition: the CRC, the version, the name flag, and the length, where
    // four bytes cannot hold the version and CRC that take five. Foreign blocks in front are
    // stepped over.
    row const rows[] = {
        {block(1, name_crc, utf8), 0, utf8},
        {block(1, name_crc ^ 1, utf8), 0, raw},
        {block(2, name_crc, utf8), 0, raw},
        {block(1, name_crc, utf8), 0x0800, raw}, // already UTF-8
        {extra_block(0x7075, std::string("\x01\x00\x00\x00", 4)), 0, raw},
        {extra_block(0x1234, "skipped") + block(1, name_crc, utf8), 0, utf8},
        {block(1, name_crc, utf8) + block(1, name_crc, "other"), 0, utf8}, // the first one wins
    };
    std::vector<zip_member> members;
    // All members share the same raw name, so the extra field and the flags alone account for the
    // differences.
    for (auto const &r : rows)
        members.push_back({raw, "data", 0, r.flags, r.extra});
    archive_file::ptr archive = open(make("unicode.zip", build_zip(members).bytes));
    int i = 0;
    for (int found = archive->first_file(); found >= 0; found = archive->next_file(), ++i)
        EXPECT_EQ(archive->current_name(), rows[i].expected) << "row " << i;
    // Makes sure that the walk visited each row, since a walk that ended early would skip the
    // checks silently.
    EXPECT_EQ(i, int(std::size(rows)));
}

TEST_F(UnzipDirectory, Zip64BlockReplacesOnlyTheFieldsThatHoldAllOnes)
{
    // A ZIP64 block has no field names: it lists values just for the header fields that hold all
    // ones, in a fixed order. The same eight bytes can therefore be right for one member and too
    // short for another.
    std::string eight;
    put64(eight, 12345);
    std::string offset_and_disk;
    // Offset 0 and disk 0, 8 + 4 = 12 bytes, for a member whose sizes are both real.
    put64(offset_and_disk, 0);
    put32(offset_and_disk, 0);
    std::vector<zip_member> const members = {
        {"both", "data", 0, 0, extra_block(0x0001, eight)},         // too short for two fields: ignored
        {"uncompressed", "data", 0, 0, extra_block(0x0001, eight)}, // replaced
        {"moved", "data", 0, 0, extra_block(0x0001, offset_and_disk)},
        {"long", "data", 0, 0, extra_block(0x0001, std::string(64, '\xff'))}, // no field holds all ones
    };
    zip_image image = build_zip(members);
    // Two fields with all ones call for 16 bytes, but the block has 8. It is ignored as a whole
    // and the size stays 0xffffffff instead of being filled in part.
    set32(image.bytes, image.central[0] + CD_USIZE, 0xffffffff);
    set32(image.bytes, image.central[0] + CD_CSIZE, 0xffffffff);
    set32(image.bytes, image.central[1] + CD_USIZE, 0xffffffff);
    // "moved" finds its data through the block (the first member's local header, at 0) and its
    // disk there too; its own local header is broken.
    set32(image.bytes, get32(image.bytes, image.central[2] + CD_OFFSET), 0);
    set32(image.bytes, image.central[2] + CD_OFFSET, 0xffffffff);
    set16(image.bytes, image.central[2] + CD_DISK, 0xffff);
    archive_file::ptr archive = open(make("zip64.zip", image.bytes));

    ASSERT_EQ(archive->first_file(), 0);
    EXPECT_EQ(archive->current_uncompressed_length(), 0xffffffffu);
    ASSERT_EQ(archive->next_file(), 0);
    EXPECT_EQ(archive->current_uncompressed_length(), 12345u);
    ASSERT_EQ(archive->next_file(), 0);
    EXPECT_EQ(archive->current_name(), "moved");
    // The content "data" can come only from the first member's local header, because the member's
    // own has lost its signature.
    EXPECT_EQ(extract(*archive), "data");
    ASSERT_EQ(archive->next_file(), 0);
    // The block is 64 bytes of ones, so a reader that applied it without need would report a huge
    // size instead of 4.
    EXPECT_EQ(archive->current_uncompressed_length(), 4u);
}

TEST_F(UnzipDirectory, TimesFromNtfsBlockOrMsDosFields)
{
    // An NTFS block starts with four reserved bytes, followed by attributes made of a tag, a
    // length and data. Attribute 1 holds three 64-bit times, 24 bytes, the modification time
    // first.
    std::string attrs(4, '\0'); // reserved
    std::string times;
    put16(times, 1);
    put16(times, 24);
    // NTFS counts units of 100 ns from 1601. The first number leads to 1970, the second is
    // 946,684,800 seconds on to 2000, and 1,234,567 units are the fraction.
    put64(times, 116'444'736'000'000'000ull + 9'466'848'000'000'000ull + 1234567); // 2000-01-01 + 123.4567 ms
    put64(times, 0);
    put64(times, 0);
    std::string short_times;
    put16(short_times, 1);
    // A length of 16 is consistent but too short for three times. The reader has to pass over the
    // attribute and may still find a usable one behind it.
    put16(short_times, 16);
    short_times += std::string(16, '\x11');
    std::string overlong;
    put16(overlong, 1);
    // Claims 200 bytes while 24 follow, so the attribute runs past its block and must not be read.
    put16(overlong, 200);
    overlong += std::string(24, '\x22');

    // Hours, minutes and half seconds in 5, 6 and 5 bits: 26,624 + 1,440 + 29 = 28,093.
    std::uint16_t const dos_time = (13 << 11) | (45 << 5) | (58 / 2);
    // Years since 1980, month and day in 7, 4 and 5 bits: 19,968 + 224 + 14 = 20,206.
    std::uint16_t const dos_date = ((2019 - 1980) << 9) | (7 << 5) | 14;
    // The last two rows damage the block itself. Seven bytes cannot hold the reserved part and an
    // attribute header, 4 + 4, and the cut block declares 32 bytes while 16 remain. Members
    // without a usable NTFS time fall back to the MS-DOS fields.
    std::vector<zip_member> members = {
        {"ntfs", "a", 0, 0, extra_block(0x000a, attrs + times), dos_time, dos_date},
        {"ntfs-after-other", "a", 0, 0, extra_block(0x000a, attrs + short_times + times), dos_time, dos_date},
        {"short", "a", 0, 0, extra_block(0x000a, attrs + short_times), dos_time, dos_date},
        {"overlong", "a", 0, 0, extra_block(0x000a, attrs + overlong), dos_time, dos_date},
        {"tiny-block", "a", 0, 0, extra_block(0x000a, std::string(7, '\0')), dos_time, dos_date},
        {"cut-block", "a", 0, 0, extra_block(0x000a, attrs + times).substr(0, 20), dos_time, dos_date},
    };
    archive_file::ptr archive = open(make("times.zip", build_zip(members).bytes));

    auto const ntfs = std::chrono::system_clock::time_point(std::chrono::seconds(946'684'800)) +
                      std::chrono::nanoseconds(123'456'700);
    // MS-DOS fields are local time: 13:45:58 in summer on the US east coast is 17:45:58 UTC.
    pinned_timezone const zone("EST5EDT,M3.2.0,M11.1.0");
    auto const local = std::chrono::system_clock::time_point(std::chrono::seconds(1'563'126'358));

    // In the order of the members. The array behind the list lives as long as expected does, so
    // the iterator remains valid throughout the loop.
    auto const expected = {ntfs, ntfs, local, local, local, local};
    auto it = expected.begin();
    for (int found = archive->first_file(); found >= 0; found = archive->next_file(), ++it)
    {
        ASSERT_NE(it, expected.end());
        EXPECT_EQ(archive->current_last_modified(), *it) << archive->current_name();
        // Asking again must not change the answer.
        EXPECT_EQ(archive->current_last_modified(), *it) << archive->current_name() << " again";
    }
    EXPECT_EQ(it, expected.end());
}

// ---------------------------------------------------------------------------------------------
// Decompression

class UnzipDecompress : public UnzipTest
{
};

TEST_F(UnzipDecompress, DeflatedMemberNeedsABufferOfExactlyItsSize)
{
    // 18 + 270 + 3,600 + 4,001 * 5 = 23,893 bytes, long enough to compress.
    std::string const content = counting_text(5000);
    std::string const path = make("deflated.zip", build_zip({{"text", content, 8}}).bytes);
    archive_file::ptr archive = open(path);
    ASSERT_EQ(archive->first_file(), 0);

    // One byte more than the content, so that each of the lengths tried below fits the memory
    // really allocated.
    std::string buffer(content.size() + 1, '\0');
    m_output.clear();
    EXPECT_EQ(archive->decompress(buffer.data(), content.size() - 1), error::BUFFER_TOO_SMALL);
    EXPECT_EQ(m_output.errors(), "unzip: buffer too small to decompress text from " + path + "\n");
    m_output.clear();
    // The stream ends with one byte of the buffer unused, and this counts as a failure. For
    // deflate the length passed has to equal the member's size.
    EXPECT_EQ(archive->decompress(buffer.data(), content.size() + 1), error::DECOMPRESSION_ERROR);
    EXPECT_EQ(m_output.errors(),
              "unzip: inflation of text from " + path + " doesn't appear to have completed correctly\n");

    // The failures left the archive usable.
    m_output.clear();
    // Erases what the failed attempts left behind, so that the comparison proves this call wrote
    // the data.
    std::fill(buffer.begin(), buffer.end(), '\0');
    EXPECT_FALSE(archive->decompress(buffer.data(), content.size()));
    EXPECT_EQ(buffer.substr(0, content.size()), content);
    EXPECT_EQ(m_output.errors(), "");
}

TEST_F(UnzipDecompress, StoredMemberAcceptsALargerBufferButNotUnequalSizes)
{
    std::string const content = random_bytes(5000, 3);
    zip_image image = build_zip({{"stored", content}, {"unequal", content}, {"stored", "tail"}});
    // Patches the central entry alone: 5,100 bytes compressed against 5,000 uncompressed,
    // impossible for a member that is merely stored.
    set32(image.bytes, image.central[1] + CD_CSIZE, std::uint32_t(content.size() + 100));
    std::string const path = make("stored.zip", image.bytes);
    archive_file::ptr archive = open(path);

    ASSERT_EQ(archive->first_file(), 0);
    std::string buffer(content.size() + 64, '\x5a');
    EXPECT_FALSE(archive->decompress(buffer.data(), buffer.size()));
    EXPECT_EQ(buffer.substr(0, content.size()), content);
    // The 64 bytes beyond the member are untouched, so the read was limited by the member's size
    // and not by the buffer's.
    EXPECT_EQ(buffer.substr(content.size()), std::string(64, '\x5a'));

    // A canary after the member's size stays intact.
    ASSERT_EQ(archive->next_file(), 0);
    std::fill(buffer.begin(), buffer.end(), '\x5a');
    m_output.clear();
    EXPECT_EQ(archive->decompress(buffer.data(), content.size()), error::DECOMPRESSION_ERROR);
    EXPECT_EQ(m_output.errors(),
              "unzip: stored data for unequal in " + path + " has compressed size different from uncompressed size\n");
    // The whole buffer still holds the fill value: the mismatch is noticed before anything is
    // copied.
    EXPECT_EQ(buffer, std::string(content.size() + 64, '\x5a'));
}

TEST_F(UnzipDecompress, DamagedStoredMemberFailsItsCrcCheck)
{
    ZELK_REQUIRE_TOOL("unzip");
    std::string const content = random_bytes(3000, 4);
    zip_image image = build_zip({{"rom.bin", content}});
    // Flips one bit inside the payload and leaves the headers alone, so the CRC is the only check
    // that can notice.
    image.bytes[data_offset(image.bytes, image.central[0]) + 1234] ^= 0x10;
    std::string const path = make("damaged.zip", image.bytes);

    archive_file::ptr archive = open(path);
    ASSERT_EQ(archive->first_file(), 0);
    std::string buffer(content.size(), '\0');
    m_output.clear();
    EXPECT_EQ(archive->decompress(buffer.data(), buffer.size()), error::DECOMPRESSION_ERROR);
    // Repeats the damage on the plain content to predict the CRC that the reader will compute and
    // print.
    std::string damaged = content;
    damaged[1234] ^= 0x10;
    EXPECT_EQ(m_output.errors(), util::string_format("unzip: rom.bin in %s has incorrect CRC-32 %08x (expected %08x)\n",
                                                     path, crc_of(damaged), crc_of(content)));
    // A cross-check that Info-ZIP also rejects this file.
    EXPECT_NE(run_command("unzip -tq " + shell_quote(path) + " >/dev/null 2>&1").status, 0);
}

TEST_F(UnzipDecompress, DeflateBombStopsAtTheBuffer)
{
    std::string const zeros(8 << 20, '\0');
    zip_image image = build_zip({{"bomb", zeros, 8}});
    // 8 MiB of zeros that the directory declares as 1,000 bytes, so inflating has to stop at the
    // length of the buffer.
    set32(image.bytes, image.central[0] + CD_USIZE, 1000);
    std::string const path = make("bomb.zip", image.bytes);
    archive_file::ptr archive = open(path);
    ASSERT_EQ(archive->first_file(), 0);
    std::string buffer(1000 + 16, '\x5a');
    m_output.clear();
    EXPECT_EQ(archive->decompress(buffer.data(), 1000), error::DECOMPRESSION_ERROR);
    // -5 is zlib's Z_BUF_ERROR: the output space ran out before the stream ended.
    EXPECT_EQ(m_output.errors(), "unzip: error inflating bomb from " + path + " (-5)\n");
    // The 16 bytes after the permitted length show that nothing was written beyond it.
    EXPECT_EQ(buffer.substr(1000), std::string(16, '\x5a'));
}

TEST_F(UnzipDecompress, RefusalsComeInOrderAndBeforeAnyRead)
{
    struct row
    {
        char const *what;
        std::size_t field;
        std::uint16_t value;
        error expected;
        char const *message; // %s: member, then archive (empty: a stream)
    };
    // Versions are stored times ten, so 64 prints as 6.4. The flags 0x0021 set encryption and
    // patch data together, and the message shows that encryption is tested first.
    row const rows[] = {
        {"other disk", CD_DISK, 1, error::UNSUPPORTED_FEATURE, "unzip: %s does not reside in segment %s\n"},
        {"version 6.4", CD_VERSION, 64, error::UNSUPPORTED_FEATURE,
         "unzip: %s in %s requires unsupported version 6.4\n"},
        {"encrypted", CD_FLAGS, 0x0001, error::UNSUPPORTED_FEATURE, "unzip: %s in %s is encrypted\n"},
        {"strong encryption", CD_FLAGS, 0x0040, error::UNSUPPORTED_FEATURE, "unzip: %s in %s is encrypted\n"},
        {"patch data", CD_FLAGS, 0x0020, error::UNSUPPORTED_FEATURE, "unzip: %s in %s is compressed patch data\n"},
        {"encrypted patch", CD_FLAGS, 0x0021, error::UNSUPPORTED_FEATURE, "unzip: %s in %s is encrypted\n"},
    };
    for (auto const &r : rows)
    {
        SCOPED_TRACE(r.what);
        zip_image image = build_zip({{"member", "content"}});
        // Patches the central entry alone; the refusal has to come from the directory, as the read
        // count below confirms that the local header is not consulted.
        set16(image.bytes, image.central[0] + r.field, r.value);
        auto const reads = std::make_shared<std::atomic<int>>(0);
        archive_file::ptr archive;
        ASSERT_FALSE(archive_file::open_zip(
            std::make_unique<counting_read>(util::ram_read(image.bytes.data(), image.bytes.size()), reads), archive));
        ASSERT_EQ(archive->first_file(), 0);
        int const before = *reads;
        // Exactly the length of "content", so the size check passes and the patched field decides.
        std::string buffer(7, '\0');
        m_output.clear();
        EXPECT_EQ(archive->decompress(buffer.data(), buffer.size()), r.expected);
        EXPECT_EQ(m_output.errors(), util::string_format(r.message, "member", ""));
        EXPECT_EQ(*reads, before);
        // A short buffer is refused before all of them.
        m_output.clear();
        // Six bytes are one too few. This error replaces the row's own, which shows that the size
        // is checked first.
        EXPECT_EQ(archive->decompress(buffer.data(), 6), error::BUFFER_TOO_SMALL);
    }
}

TEST_F(UnzipDecompress, LocalHeaderAndMethodProblems)
{
    zip_image image = build_zip({{"past", "abc"}, {"badsig", "abc"}, {"method", "abc", 99}, {"cut", "abcdef"}});
    // An offset near 2 GiB in a file of a few hundred bytes: reading the local header hits the end
    // of the file at once.
    set32(image.bytes, image.central[0] + CD_OFFSET, 0x7fffff00);
    set32(image.bytes, get32(image.bytes, image.central[1] + CD_OFFSET), 0x12345678);
    // The last member's data runs past its directory into the next record: cut the file there.
    set32(image.bytes, image.central[3] + CD_USIZE, 6000);
    set32(image.bytes, image.central[3] + CD_CSIZE, 6000);
    std::string const path = make("local.zip", image.bytes);
    archive_file::ptr archive = open(path);

    struct row
    {
        char const *name;
        error expected;
        std::string message;
    };
    row const rows[] = {
        {"past", error::FILE_TRUNCATED,
         "unzip: unexpectedly reached end-of-file while reading local file header for past in " + path + "\n"},
        {"badsig", error::BAD_SIGNATURE,
         "unzip: local file header for badsig in " + path + " has incorrect signature 12345678\n"},
        {"method", error::UNSUPPORTED_FEATURE,
         "unzip: method in " + path + " uses unsupported compression method 99\n"},
        {"cut", error::FILE_TRUNCATED, "unzip: unexpectedly reached end-of-file while reading cut from " + path + "\n"},
    };
    for (auto const &r : rows)
    {
        // The rows are found by name, so one broken member must not keep the others from being
        // reached.
        ASSERT_EQ(archive->search(r.name, false), 0) << r.name;
        std::string buffer(std::size_t(archive->current_uncompressed_length()), '\0');
        m_output.clear();
        EXPECT_EQ(archive->decompress(buffer.data(), buffer.size()), r.expected) << r.name;
        EXPECT_EQ(m_output.errors(), r.message);
    }
}

// ---------------------------------------------------------------------------------------------
// LZMA members

class UnzipLzma : public UnzipTest
{
protected:
    // An LZMA member made by 7-Zip, and where its data starts.
    struct lzma_archive
    {
        std::string bytes;
        // Offset of the member's central entry, for patches through the CD_ constants.
        std::size_t central = 0;
        // Offset of the payload: four bytes of LZMA header, then the properties, then the stream.
        std::size_t data = 0;
        std::string content;
    };

    // Returns nothing when 7zz is missing or its archive does not hold one entry; callers then
    // leave the test early.
    std::optional<lzma_archive> make_lzma(bool end_marker)
    {
        if (!zelk::test::require_tool("7zz"))
            return std::nullopt;
        lzma_archive result;
        result.content = counting_text(20'000) + random_bytes(10'000, 5);
        zelk::test::write_file(tmp("content.bin"), result.content);
        // The command "a" adds to an archive that exists already, so the file from an earlier call
        // has to go first.
        std::filesystem::remove(tmp("made.zip"));
        auto const made = run_command("cd " + shell_quote(m_tmp.str()) + " && 7zz a -bd -tzip -mm=LZMA" +
                                      (end_marker ? "" : ":eos=off") + " made.zip content.bin >/dev/null");
        EXPECT_EQ(made.status, 0);
        result.bytes = zelk::test::read_file(tmp("made.zip"));
        auto const entries = central_entries(result.bytes);
        EXPECT_EQ(entries.size(), 1u);
        if (entries.size() != 1)
            return std::nullopt;
        result.central = entries[0];
        result.data = data_offset(result.bytes, result.central);
        // Confirms that the tool used LZMA, because the patches below assume the layout of method
        // 14.
        EXPECT_EQ(get16(result.bytes, result.central + CD_METHOD), 14);
        return result;
    }

    // Opens the bytes as an archive and decompresses its one member into a buffer of its size.
    std::error_condition try_decompress(std::string const &bytes, std::string *data = nullptr)
    {
        // A new name for each call, so that no earlier variant can come out of the cache.
        std::string const path = make("lzma-" + std::to_string(m_made++) + ".zip", bytes);
        archive_file::ptr archive = open(path);
        // A condition that is not among the archive errors, so a failure to open cannot pass for
        // an expected result of decompressing.
        if (!archive || (archive->first_file() != 0))
            return std::errc::invalid_argument;
        std::string buffer(std::size_t(archive->current_uncompressed_length()), '\0');
        // Clears the messages of opening. Afterwards the log holds what decompress reported, which
        // callers compare.
        m_output.clear();
        auto const err = archive->decompress(buffer.data(), buffer.size());
        if (data)
            *data = buffer;
        // The expected messages contain the path, which the caller cannot know otherwise.
        m_last = path;
        return err;
    }

    int m_made = 0;
    std::string m_last;
};

TEST_F(UnzipLzma, WithAndWithoutEndMarker)
{
    for (bool marker : {true, false})
    {
        SCOPED_TRACE(marker ? "marker" : "no marker");
        auto const made = make_lzma(marker);
        if (!made)
            return;
        std::string data;
        EXPECT_FALSE(try_decompress(made->bytes, &data)) << m_output.errors();
        EXPECT_TRUE(data == made->content);
        EXPECT_EQ(m_output.errors(), "");

        // A larger buffer is fine for LZMA.
        archive_file::ptr archive = open(m_last);
        // The archive may come from the cache with its walk already begun, so it is sent back to
        // the first member.
        ASSERT_EQ(archive->first_file(), 0);
        std::string buffer(made->content.size() + 10, '\0');
        EXPECT_FALSE(archive->decompress(buffer.data(), buffer.size()));
        EXPECT_TRUE(buffer.substr(0, made->content.size()) == made->content);
    }

    // A stream without its marker, announced as having one.
    auto made = make_lzma(false);
    if (!made)
        return;
    // Sets flag bit 1 on a stream that was written without a marker. The decoder delivers all the
    // data and then misses the announced end, which has to count as a failure.
    set16(made->bytes, made->central + CD_FLAGS, get16(made->bytes, made->central + CD_FLAGS) | 0x0002);
    EXPECT_EQ(try_decompress(made->bytes), error::DECOMPRESSION_ERROR);
    EXPECT_EQ(m_output.errors(),
              "unzip: LZMA decoding of content.bin from " + m_last + " doesn't appear to have completed correctly\n");
}

TEST_F(UnzipLzma, HeaderAndPropertiesChecks)
{
    auto const made = make_lzma(true);
    if (!made)
        return;
    std::uint32_t const csize = get32(made->bytes, made->central + CD_CSIZE);
    struct row
    {
        char const *what;
        std::function<void(std::string &)> damage;
        error expected;
        char const *message; // %s: member, archive
    };
    // The payload begins with a two-byte version and a two-byte properties size, hence data + 2
    // and data + 4. Compressed sizes of 3 and 8 fall short of the 4-byte header and of the header
    // with its 5 property bytes. The first property byte packs three parameters as 9 * 5 * 5
    // combinations, so 225 is the first value out of range.
    row const rows[] = {
        {"properties size 3", [&](std::string &b) { set16(b, made->data + 2, 3); }, error::UNSUPPORTED_FEATURE,
         "unzip: LZMA decoder does not support properties for %s in %s\n"},
        {"properties size 16385", [&](std::string &b) { set16(b, made->data + 2, 16385); }, error::UNSUPPORTED_FEATURE,
         "unzip: %s in %s has excessively large LZMA properties\n"},
        {"no room for the header", [&](std::string &b) { set32(b, made->central + CD_CSIZE, 3); },
         error::DECOMPRESSION_ERROR,
         "unzip:compressed data for %s in %s is too small to hold LZMA properties header\n"},
        {"no room for the properties", [&](std::string &b) { set32(b, made->central + CD_CSIZE, 8); },
         error::DECOMPRESSION_ERROR, "unzip:compressed data for %s in %s is too small to hold LZMA properties\n"},
        {"bad properties byte", [&](std::string &b) { b[made->data + 4] = char(225); }, error::UNSUPPORTED_FEATURE,
         "unzip: LZMA decoder does not support properties for %s in %s\n"},
        {"cut stream", [&](std::string &b) { set32(b, made->central + CD_CSIZE, csize / 2); }, error::FILE_TRUNCATED,
         "unzip: unexpectedly reached end-of-file while reading compressed data for %s in %s\n"},
        {"longer than its stream", [&](std::string &b) { set32(b, made->central + CD_USIZE, 40'000'000); },
         error::DECOMPRESSION_ERROR, "unzip: LZMA decoding of %s from %s doesn't appear to have completed correctly\n"},
    };
    for (auto const &r : rows)
    {
        SCOPED_TRACE(r.what);
        // Works on a copy, so the damage of one row does not carry over to the next.
        std::string bytes = made->bytes;
        r.damage(bytes);
        EXPECT_EQ(try_decompress(bytes), r.expected);
        EXPECT_EQ(m_output.errors(), util::string_format(r.message, "content.bin", m_last));
    }

    // Damaged data: one message, one failure, whatever the decoder makes of it.
    for (std::size_t at = made->data + 9; at < made->data + csize; at += 997)
    {
        std::string bytes = made->bytes;
        bytes[at] ^= 0x55;
        std::error_condition const err = try_decompress(bytes);
        EXPECT_TRUE(err) << at;
        // Wrong output and a decoder error are different paths inside decompress; each of them may
        // report just once.
        EXPECT_EQ(error_count(), 1u) << at << "\n" << m_output.errors();
    }
}

TEST_F(UnzipLzma, HugeDictionarySizeAllocatesNothingLarge)
{
    auto made = make_lzma(true);
    if (!made)
        return;
    // The dictionary size is the 32-bit value after the first property byte. It now claims almost
    // 4 GiB, although the content is far smaller.
    set32(made->bytes, made->data + 4 + 1, 0xffffffff);
    std::string const path = make("huge-dictionary.zip", made->bytes);

    // In a child limited to 256 MiB of address space (the sanitizers need their large shadow
    // mappings, so there the limit is left off).
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (!child)
    {
#if !defined(__SANITIZE_ADDRESS__)
        struct rlimit const limit = {256 << 20, 256 << 20};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        archive_file::ptr archive;
        // Each stage has its own exit code, 2, 3 or 4, so the parent's failure shows which step
        // went wrong. _exit leaves without running the exit handlers and destructors inherited
        // from the test process.
        if (archive_file::open_zip(path, archive) || (archive->first_file() != 0))
            ::_exit(2);
        std::string buffer(made->content.size(), '\0');
        if (archive->decompress(buffer.data(), buffer.size()))
            ::_exit(3);
        ::_exit(buffer == made->content ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False if a signal ended the child, for example the abort after an uncaught std::bad_alloc.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---------------------------------------------------------------------------------------------
// Opening damaged and hostile archives

class UnzipOpen : public UnzipTest
{
protected:
    // Opens the bytes and demands the given condition, an empty pointer and a log that equals the
    // one message, so a second report fails as well. The message takes the path for its %s.
    void expect_failure(std::string const &bytes, std::error_condition expected, std::string const &message)
    {
        std::string const path = make("hostile-" + std::to_string(m_made++) + ".zip", bytes);
        m_output.clear();
        archive_file::ptr archive;
        EXPECT_EQ(archive_file::open_zip(path, archive), expected);
        EXPECT_FALSE(archive);
        EXPECT_EQ(m_output.errors(), util::string_format(message, path));
    }

    int m_made = 0;
};

TEST_F(UnzipOpen, EndRecordSearch)
{
    zip_image const plain = build_zip({{"one", "first"}});

    // Too short for an end record, or none at all.
    for (std::size_t size : {0, 1, 21})
        expect_failure(std::string(size, 'P'), error::BAD_SIGNATURE, "unzip: %s couldn't find ECD\n");
    expect_failure(random_bytes(5000, 6), error::BAD_SIGNATURE, "unzip: %s couldn't find ECD\n");
    // The two conditions differ in what the reader knows. A file of 5,000 bytes was searched
    // completely, whereas in 70,000 bytes a record could lie before the part that was searched.
    expect_failure(random_bytes(70'000, 7), error::UNSUPPORTED_FEATURE, "unzip: %s couldn't find ECD in last 64KiB\n");

    // A record whose comment does not fit is passed over for the one before it.
    std::string fake;
    put32(fake, 0x06054b50);
    fake += std::string(16, '\0');
    put16(fake, 1000);
    zip_image const hidden = build_zip({{"one", "first"}}, fake);
    m_output.clear();
    archive_file::ptr archive = open(make("hidden.zip", hidden.bytes));
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->first_file(), 0);

    // A record 40,000 bytes before the end of a 1 MB file.
    std::string const padding = random_bytes(1'000'000 - 40'000 - (30 + 7) - (46 + 7), 8);
    zip_image const far = build_zip({{"padding", padding}}, std::string(40'000 - 22, 'c'));
    ASSERT_EQ(far.bytes.size(), 1'000'000u);
    archive = open(make("far.zip", far.bytes));
    ASSERT_TRUE(archive);
    ASSERT_EQ(archive->first_file(), 0);
    EXPECT_TRUE(extract(*archive) == padding);

    // Without a locator the plain record holds.
    std::string const path = make("plain.zip", plain.bytes);
    // Closing writes messages too. It is done before the clear so that the exact comparison below
    // sees only the messages of the new open.
    archive.reset();
    m_output.clear();
    archive = open(path);
    EXPECT_EQ(m_output.verbose(), "unzip: opened archive file " + path + "\nunzip: found " + path + " ECD\nunzip: " +
                                      path + " has no ZIP64 ECD locator\nunzip: read " + path + " central directory\n");
    std::string const empty = make("empty.zip", empty_zip);
    m_output.clear();
    // The file is just the end record, so no 20 bytes lie in front of it for a locator. The
    // assignment also closes the previous archive and logs that, which is why the text is searched
    // for and not compared as a whole.
    archive = open(empty);
    EXPECT_NE(m_output.verbose().find("unzip: " + empty + " too small to contain ZIP64 ECD locator\n"),
              std::string::npos);
    EXPECT_EQ(archive->first_file(), -1);
}

TEST_F(UnzipOpen, HostileDirectoriesAndZip64Records)
{
    zip_image const plain = build_zip({{"one", "first"}, {"two", "second"}});
    // Returns a copy with one end record field replaced, so each case starts from the same valid
    // archive.
    auto const with = [&](std::size_t field, std::uint32_t value, int width)
    {
        std::string bytes = plain.bytes;
        if (width == 2)
            set16(bytes, plain.ecd + field, std::uint16_t(value));
        else
            set32(bytes, plain.ecd + field, value);
        return bytes;
    };
    // The directory starts at 77 in a file of 197 bytes. In 32-bit arithmetic 77 + 0xfffffff0
    // wraps to 61 and would seem to fit, so the sum has to be formed in a wider type.
    expect_failure(with(ECD_CD_SIZE, 0xfffffff0, 4), error::FILE_TRUNCATED,
                   "unzip: %s central directory extends past end of file\n");
    expect_failure(with(ECD_CD_OFFSET, 0xfffffff0, 4), error::FILE_TRUNCATED,
                   "unzip: %s central directory extends past end of file\n");
    expect_failure(with(ECD_DISK, 1, 2), error::UNSUPPORTED_FEATURE,
                   "unzip: %s central directory starts in another segment\n");
    // One entry on this disk against two in total means that the rest would lie elsewhere.
    expect_failure(with(ECD_DISK_ENTRIES, 1, 2), error::UNSUPPORTED_FEATURE,
                   "unzip: %s not all central directory entries reside in this segment\n");

    // ZIP64 end records.
    zip_image z64 = plain;
    std::size_t const record = add_zip64_end(z64);
    // The locator follows the 56-byte record; its offset field is at 8 and its disk count at 16.
    std::size_t const locator = record + 56;
    auto const patched = [&](std::size_t at, std::uint64_t value, int width)
    {
        std::string bytes = z64.bytes;
        if (width == 8)
            set64(bytes, at, value);
        else if (width == 4)
            set32(bytes, at, std::uint32_t(value));
        else
            set16(bytes, at, std::uint16_t(value));
        return bytes;
    };
    // Points to the end of the file, where no byte of a record can be read.
    expect_failure(patched(locator + 8, z64.bytes.size(), 8), error::FILE_TRUNCATED,
                   "unzip: unexpectedly reached end-of-file while reading %s ZIP64 ECD\n");
    expect_failure(patched(locator + 16, 2, 4), error::UNSUPPORTED_FEATURE,
                   "unzip: %s ZIP64 ECD resides in a different segment\n");
    expect_failure(patched(record, 0x06064b51, 4), error::BAD_SIGNATURE,
                   "unzip: %s ZIP64 ECD has incorrect signature 0x06064b51\n");
    // One less than the 44 that a full record declares.
    expect_failure(patched(record + 4, 43, 8), error::UNSUPPORTED_FEATURE,
                   "unzip: %s ZIP64 ECD appears to be too small\n");
    expect_failure(patched(record + 14, 64, 2), error::UNSUPPORTED_FEATURE,
                   "unzip: %s ZIP64 ECD requires unsupported version 6.4\n");
    // The size field is at 40. The value is 2^64 - 9, and adding the directory offset of 77 wraps
    // to 68 even in 64 bits, so a comparison of the plain sum would accept it.
    expect_failure(patched(record + 40, ~std::uint64_t(0) - 8, 8), error::FILE_TRUNCATED,
                   "unzip: %s central directory extends past end of file\n");

    // A valid locator wins over whatever the plain record says.
    std::string bytes = z64.bytes;
    // All ones in the plain record, as large archives have them. The archive opens only if count,
    // size and offset come from the ZIP64 record.
    set16(bytes, z64.ecd + ECD_ENTRIES, 0xffff);
    set32(bytes, z64.ecd + ECD_CD_SIZE, 0xffffffff);
    set32(bytes, z64.ecd + ECD_CD_OFFSET, 0xffffffff);
    std::string const path = make("zip64-end.zip", bytes);
    m_output.clear();
    archive_file::ptr archive = open(path);
    EXPECT_NE(m_output.verbose().find("unzip: found " + path + " ZIP64 ECD\n"), std::string::npos);
    EXPECT_EQ(extract_all(*archive).size(), 2u);
}

TEST_F(UnzipOpen, CentralDirectoryOver4GiBIsRefused)
{
    // A sparse file: 5 GiB of nothing, then a ZIP64 end claiming a 4.5 GiB directory.
    std::string tail;
    std::uint64_t const record = 5ull << 30;
    put32(tail, 0x06064b50);
    put64(tail, 44);
    put16(tail, 45);
    put16(tail, 45);
    put32(tail, 0);
    put32(tail, 0);
    put64(tail, 1);
    put64(tail, 1);
    // 4.5 GiB starting at offset 0 fits into the file of more than 5 GiB, so the bounds check
    // passes and the limit on the size itself has to refuse it.
    put64(tail, (9ull << 30) / 2);
    put64(tail, 0);
    put32(tail, 0x07064b50);
    put32(tail, 0);
    put64(tail, record);
    put32(tail, 1);
    put32(tail, 0x06054b50);
    // Fills the rest of the plain record, 22 - 4 = 18 bytes, with ones. The comment length among
    // them is then set to 0, because a record whose comment does not fit would be passed over.
    tail += std::string(18, '\xff');
    set16(tail, tail.size() - 2, 0);
    std::string const path = tmp("sparse.zip");
    {
        int const fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Writing far behind the end leaves a hole, so the file occupies little space on file
        // systems that support it.
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), off_t(record)), ssize_t(tail.size()));
        ::close(fd);
    }
    m_output.clear();
    archive_file::ptr archive;
    EXPECT_EQ(archive_file::open_zip(path, archive), error::UNSUPPORTED_FEATURE);
    EXPECT_EQ(m_output.errors(), "unzip: " + path + " central directory is too large\n");
}

TEST_F(UnzipOpen, EntriesRunningPastTheDirectoryEndTheWalkSilently)
{
    zip_image image =
        build_zip({{"one", "first"}, {"two", "second", 0, 0, extra_block(0x0001, "12345678")}, {"three", "third"}});
    // The second entry's name runs past the directory: the walk ends before it.
    set16(image.bytes, image.central[1] + 28, 0xfff0);
    archive_file::ptr archive = open(make("long-name.zip", image.bytes));
    m_output.clear();
    ASSERT_EQ(archive->first_file(), 0);
    EXPECT_EQ(archive->next_file(), -1);
    // A search uses the same directory as the walk, so "three" is out of reach behind the broken
    // entry.
    EXPECT_EQ(archive->search("three", false), -1);
    EXPECT_EQ(m_output.errors(), "");

    // A broken signature does the same; extra blocks that run past their field are ignored.
    image = build_zip({{"one", "first", 0, 0, extra_block(0x000a, std::string(30, '\0')).substr(0, 20)},
                       {"two", "second"},
                       {"three", "third"}});
    set32(image.bytes, image.central[2], 0x02014b51);
    archive = open(make("bad-entry.zip", image.bytes));
    auto const members = extract_all(*archive);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].data, "first");
    EXPECT_EQ(members[1].data, "second");
}

TEST_F(UnzipOpen, CutAtEveryLength)
{
    // Small, but with the three kinds of member: stored, deflated and folder. The 22-byte end
    // record closes the file, so each shorter length loses a part of it.
    zip_image const image =
        build_zip({{"stored", random_bytes(200, 9)}, {"deflated", counting_text(100), 8}, {"dir/", ""}});
    for (std::size_t size = 0; size <= image.bytes.size(); ++size)
    {
        SCOPED_TRACE(size);
        std::string const cut = image.bytes.substr(0, size);
        std::string const path = make("cut.zip", cut);
        for (bool by_name : {true, false})
        {
            // The same path is written again for each length. Emptying the cache first makes every
            // open start from the file, and clearing the log afterwards drops any messages from
            // that.
            archive_file::cache_clear();
            m_output.clear();
            archive_file::ptr archive;
            std::error_condition const err =
                by_name ? archive_file::open_zip(path, archive)
                        : archive_file::open_zip(util::ram_read(cut.data(), cut.size()), archive);
            if (size < image.bytes.size())
            {
                EXPECT_TRUE(err);
                EXPECT_EQ(error_count(), 1u) << m_output.errors();
                // Reads as an implication: below 22 bytes the condition must be BAD_SIGNATURE, and
                // from there on other errors are allowed.
                EXPECT_TRUE((size >= 22) || (err == error::BAD_SIGNATURE)) << err.message();
            }
            else
            {
                ASSERT_FALSE(err) << m_output.errors();
                EXPECT_EQ(extract_all(*archive).size(), 3u);
                EXPECT_EQ(error_count(), 0u);
            }
        }
    }

    // A byte flipped anywhere before the directory: every failing step reports exactly once.
    for (std::size_t at = 0; at < image.cd_offset; ++at)
    {
        SCOPED_TRACE(at);
        std::string damaged = image.bytes;
        damaged[at] ^= 0x21;
        archive_file::ptr archive;
        ASSERT_FALSE(archive_file::open_zip(util::ram_read(damaged.data(), damaged.size()), archive));
        for (int found = archive->first_file(); found >= 0; found = archive->next_file())
        {
            if (archive->current_is_directory())
                continue;
            std::string buffer(std::size_t(archive->current_uncompressed_length()), '\0');
            m_output.clear();
            std::error_condition const err = archive->decompress(buffer.data(), buffer.size());
            // A flip need not fail, since it may hit a field that the reader does not compare. The
            // rule tested is that an error comes with exactly one message and a success with none.
            EXPECT_EQ(error_count(), err ? 1u : 0u) << archive->current_name() << "\n" << m_output.errors();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// A member past 4 GiB (several GiB of memory: CTest runs these one at a time)

class UnzipBigMember : public UnzipTest
{
protected:
    // 4,294,967,297: kept in 32 bits this would be 1, so a size cut short anywhere on the way is
    // noticed.
    static constexpr std::uint64_t SIZE = (std::uint64_t(1) << 32) + 1;

    void expect_zeros(std::string const &path)
    {
        SCOPED_TRACE(path);
        archive_file::ptr archive = open(path);
        ASSERT_TRUE(archive);
        ASSERT_EQ(archive->first_file(), 0);
        ASSERT_EQ(archive->current_uncompressed_length(), SIZE);
        // Uninitialised on purpose of speed is not needed to know: without enough memory the
        // result is null, which the next check turns into a test failure instead of an exception.
        std::unique_ptr<std::uint8_t[]> const buffer(new (std::nothrow) std::uint8_t[SIZE]);
        ASSERT_TRUE(buffer);
        std::uint64_t const probes[] = {0, 1, (SIZE >> 1), SIZE - 2, SIZE - 1};
        // The expected content is zeros, so the probes are set to 0xff first; a zero afterwards
        // proves that the decoder wrote there. They cover both ends, the middle and the byte at
        // 2^32, which is SIZE - 1.
        for (auto at : probes)
            buffer[at] = 0xff;
        m_output.clear();
        EXPECT_FALSE(archive->decompress(buffer.get(), SIZE)) << m_output.errors();
        for (auto at : probes)
            EXPECT_EQ(buffer[at], 0) << at;
    }
};

TEST_F(UnzipBigMember, DeflatedAndStoredPast4GiB)
{
    // Deflated by python3's zipfile.
    auto made = python(R"(
import sys, zipfile
size = (1 << 32) + 1
chunk = bytes(1 << 24)
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:
    with z.open('zeros.bin', 'w', force_zip64=True) as f:
        left = size
        while left:
            f.write(chunk[:min(left, len(chunk))])
            left -= min(left, len(chunk))
)",
                       shell_quote(tmp("deflated.zip")));
    ASSERT_EQ(made.status, 0);
    expect_zeros(tmp("deflated.zip"));
    // The archive is no longer needed, and its disk space is released before the second one is
    // made.
    std::filesystem::remove(tmp("deflated.zip"));

    // Stored, written by hand around a hole so that it takes no disk space; python3's zipfile
    // checks its structure.
    made = zelk::test::write_sparse_zip64(tmp("stored.zip"), "zeros.bin");
    ASSERT_EQ(made.status, 0);
    expect_zeros(tmp("stored.zip"));
}

} // namespace
