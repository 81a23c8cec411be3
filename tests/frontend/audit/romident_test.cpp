// -romident over files, folders and archives: each file's line and matches, and the exit code
// the counters give.
#include "auditrig.h"

#include "lib/util/chd.h"

#include <sys/stat.h>

using namespace zelk::test;

namespace
{

class RomIdent : public AuditTest
{
protected:
    spawn_result ident(std::string const &path) { return run({"-romident", path, "-hashpath", m_tmp / "hash"}); }

    static std::string line(std::string const &base, std::string const &rom, std::string const &system,
                            std::string const &description, std::string const &tail = "", bool bad = false)
    {
        char buffer[256];
        std::snprintf(buffer, sizeof(buffer), "%-20s = %s%-20s  %-10s  %s%s\n", base.c_str(), bad ? "(BAD) " : "",
                      rom.c_str(), system.c_str(), description.c_str(), tail.c_str());
        return buffer;
    }

    void SetUp() override
    {
        std::filesystem::create_directories(m_tmp / "hash");
        for (auto const &[name, text] : audit_list_files())
            write_file(m_tmp / "hash" + "/" + name, text);
    }
};

// A 16-fuse map: fuses 0 and 2 set, then 8 to 11. Its binary form, by hand: the count 16 as four
// big-endian bytes, then 0x05 and 0x0f.
constexpr char JEDEC_TEXT[] = "\x02"
                              "hand-written test map*\n"
                              "QF16*\n"
                              "F0*\n"
                              "L0 1010 0000\n1111 0000*\n"
                              "C0014*\n"
                              "\x03"
                              "0000";

TEST_F(RomIdent, Table)
{
    std::string const folder = m_tmp / "f";
    std::filesystem::create_directories(folder);
    auto const reset = [&]
    {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    };

    // path that does not exist
    spawn_result r = ident(m_tmp / "nosuch");
    EXPECT_EQ(r.exit_code(), 2);
    EXPECT_EQ(r.out, "Identifying " + (m_tmp / "nosuch") + "....\n");
    EXPECT_EQ(r.err, m_tmp / "nosuch" + ": error opening file (No such file or directory)\nNo files found.\n");

    // an empty folder, and one of sub-folders only
    EXPECT_EQ(ident(folder).exit_code(), 2);
    std::filesystem::create_directories(folder + "/sub");
    write_file(folder + "/sub/a.bin", file_bytes("a.bin"));
    EXPECT_EQ(ident(folder).exit_code(), 2);

    // all match
    reset();
    write_file(folder + "/a.bin", file_bytes("a.bin"));
    r = ident(folder);
    EXPECT_EQ(r.exit_code(), 0) << r.err;
    EXPECT_EQ(r.out, "Identifying " + folder + "....\n" + line("a.bin", "a.bin", "aparent", "Audit Parent"));

    // one match, one miss
    write_file(folder + "/other", "nothing known");
    r = ident(folder);
    EXPECT_EQ(r.exit_code(), 8);
    EXPECT_NE(r.out.find("other                NO MATCH\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "Out of 2 files, 1 matched, 1 did not match.\n");

    // a bogus CHD alone
    write_file(m_tmp / "bogus.CHD", "not a chd at all");
    r = ident(m_tmp / "bogus.CHD");
    EXPECT_EQ(r.exit_code(), 7);
    EXPECT_NE(r.out.find("bogus.CHD            NOT A CHD\n"), std::string::npos);
    EXPECT_EQ(r.err, "Out of 1 files, 0 matched, 1 are not roms.\n");

    // an uncompressed CHD
    {
        chd_file chd;
        chd_file::chd_codec_type const none[4] = {0, 0, 0, 0};
        ASSERT_FALSE(chd.create(m_tmp / "w.chd", 0x1000, 0x1000, 0x200, none));
    }
    r = ident(m_tmp / "w.chd");
    EXPECT_EQ(r.exit_code(), 9);
    EXPECT_EQ(r.out, "Identifying " + (m_tmp / "w.chd") + "....\nw.chd                is a writeable CHD\n");
    EXPECT_EQ(r.err, "No roms matched.\n");

    // a folder whose name holds a blank and bytes beyond ASCII
    std::string const odd = m_tmp / "f \xc3\xbc\xff";
    std::filesystem::create_directories(odd);
    write_file(odd + "/a.bin", file_bytes("a.bin"));
    r = ident(odd);
    EXPECT_EQ(r.exit_code(), 0) << r.err;
    EXPECT_EQ(r.out, "Identifying " + odd + "....\n" + line("a.bin", "a.bin", "aparent", "Audit Parent"));

    // a FIFO beside a matching file is never opened (the run would block)
    reset();
    write_file(folder + "/a.bin", file_bytes("a.bin"));
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
    r = ident(folder);
    EXPECT_EQ(r.exit_code(), 0) << r.err;
}

// A version 5 header with a zlib codec and a disk's SHA-1, as another tool would write it; its
// map offset of 0 says no hunk has been recorded yet, so the header stands alone.
TEST_F(RomIdent, CompressedChdHeaderMatchesBySha1)
{
    std::string const script = R"(
import struct, sys
sha1 = bytes.fromhex('0123456789abcdef0123456789abcdef01234567')
header = b'ZComprHD' + struct.pack('>II', 124, 5) + b'zlib' + b'\0' * 12
header += struct.pack('>QQQII', 0x100000, 0, 0, 0x1000, 0x200)
header += b'\0' * 20 + sha1 + b'\0' * 20
assert len(header) == 124
open(sys.argv[1], 'wb').write(header)
)";
    write_file(tmp("mk.py"), script);
    ASSERT_EQ(run_command(std::string(ZELK_PYTHON3) + " " + shell_quote(tmp("mk.py")) + " " + shell_quote(tmp("z.chd")))
                  .status,
              0);
    spawn_result const r = ident(tmp("z.chd"));
    EXPECT_EQ(r.exit_code(), 0) << r.err;
    // in the order found: aclone's list (systems in table order), aclone2's own disk, aparent's
    // compatible list
    EXPECT_EQ(r.out, "Identifying " + tmp("z.chd") +
                         "....\n"
                         "z.chd                = idisk                 alist:item1  Item <One>\n"
                         "                     = adisk                 aclone2     Audit Clone Of Clone\n"
                         "                     = cdisk                 clist:citem  Disks First\n");
}

TEST_F(RomIdent, MatchLines)
{
    std::string const folder = m_tmp / "f";
    std::filesystem::create_directories(folder);
    for (char const *name : {"g.bin", "bd.bin", "dev.bin"})
        write_file(folder + "/" + name, file_bytes(name));
    // a list's file, and one the definition knows by SHA-1 alone
    for (auto const &[name, size] : {std::pair<char const *, std::size_t>{"i1.bin", 0x40}, {"sonly.bin", 0x20}})
    {
        std::vector<std::uint8_t> const bytes = rom_file_bytes(name, size);
        write_file(folder + "/" + name, std::string(bytes.begin(), bytes.end()));
    }
    write_file(folder + "/PAL.JED", JEDEC_TEXT);
    // too many fuses: the text is hashed as stored, and nothing beyond the map is touched
    write_file(folder + "/big.jed", "\x02x*QF70000*F1*L69999 1*\x03");

    spawn_result const r = ident(folder);
    EXPECT_EQ(r.exit_code(), 8) << r.err;
    EXPECT_EQ(r.err, "Out of 7 files, 6 matched, 1 did not match.\n");
    for (std::string const &expected : {
             line("g.bin", "g.bin", "abios", "Audit BIOS") + std::string(21, ' ') +
                 "= g.bin                 abiosc      Audit BIOS Clone\n",
             line("bd.bin", "bd.bin", "adump", "Audit Dumps", "", true),
             line("dev.bin", "dev.bin", "arom", "Audit ROM Device", " (device)"),
             line("sonly.bin", "sonly.bin", "abios", "Audit BIOS"),
             line("i1.bin", "i1.bin", "alist:item1", "Item <One>"),
             line("PAL.JED", "pal.jed", "abios", "Audit BIOS"),
             std::string("big.jed              NO MATCH\n"),
         })
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\nin:\n" << r.out;
}

// The JEDEC fixture's binary form, written by hand, is what the definition's hashes describe.
TEST_F(RomIdent, JedecBinaryFormAgreesWithRhash)
{
    ZELK_REQUIRE_TOOL("rhash");
    write_file(tmp("pal.bin"), std::string("\0\0\0\x10\x05\x0f", 6));
    command_result const h = run_command("rhash --printf 'R%{crc32}S%{sha1}' " + shell_quote(tmp("pal.bin")));
    EXPECT_EQ(h.out, "R402ceb07S47ceff31a4131b555d28eb9c60ee918ec9361f25");
}

TEST_F(RomIdent, Archives)
{
    ZELK_REQUIRE_TOOL("zip");
    ZELK_REQUIRE_TOOL("7zz");
    std::string const folder = m_tmp / "f";
    std::filesystem::create_directories(folder);
    write_file(folder + "/a.bin", file_bytes("a.bin"));
    write_file(folder + "/empty.bin", "");
    std::string const in = "cd " + shell_quote(folder) + " && ";
    ASSERT_EQ(run_command(in + "zip -X -q ../SET.ZIP a.bin empty.bin").status, 0);
    ASSERT_EQ(run_command(in + "7zz a -bso0 -bsp0 ../SET.7Z a.bin empty.bin").status, 0);
    // BZip2 is outside the 7z reader's set
    ASSERT_EQ(run_command(in + "7zz a -bso0 -bsp0 -m0=BZip2 ../bzip2.7z a.bin").status, 0);
    ASSERT_EQ(run_command(in + "zip -X -q -0 ../damaged.zip a.bin").status, 0);

    // zero-length members are neither listed nor counted; names join with "/"
    for (char const *archive : {"SET.ZIP", "SET.7Z"})
    {
        SCOPED_TRACE(archive);
        spawn_result const r = ident(m_tmp / archive);
        EXPECT_EQ(r.exit_code(), 0) << r.err;
        EXPECT_EQ(r.out,
                  "Identifying " + (m_tmp / archive) + "....\n" + line("a.bin", "a.bin", "aparent", "Audit Parent"));
    }

    // a method outside the supported set, and a stored member with a flipped byte
    std::string damaged = read_file(m_tmp / "damaged.zip");
    std::size_t const at = damaged.find(file_bytes("a.bin"));
    ASSERT_NE(at, std::string::npos);
    damaged[at + 9] = char(damaged[at + 9] ^ 1);
    write_file(m_tmp / "damaged.zip", damaged);
    for (char const *archive : {"bzip2.7z", "damaged.zip"})
    {
        SCOPED_TRACE(archive);
        spawn_result const r = ident(m_tmp / archive);
        EXPECT_EQ(r.exit_code(), 2);
        // after whatever the reader itself says
        EXPECT_NE(r.err.find(m_tmp / archive + "/a.bin: error decompressing file ("), std::string::npos) << r.err;
        EXPECT_TRUE(r.err.ends_with("No files found.\n")) << r.err;
    }

    // a member named to climb out is only printed: nothing is created from its name
    std::string const script = "import zipfile, sys\n"
                               "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                               "    z.writestr('../climb.bin', open(sys.argv[2], 'rb').read())\n";
    write_file(tmp("climb.py"), script);
    ASSERT_EQ(run_command(std::string(ZELK_PYTHON3) + " " + shell_quote(tmp("climb.py")) + " " +
                          shell_quote(tmp("climb.zip")) + " " + shell_quote(folder + "/a.bin"))
                  .status,
              0);
    spawn_result const climb = ident(tmp("climb.zip"));
    EXPECT_EQ(climb.exit_code(), 0) << climb.err;
    EXPECT_NE(climb.out.find(line("climb.bin", "a.bin", "aparent", "Audit Parent")), std::string::npos) << climb.out;
    EXPECT_FALSE(std::filesystem::exists(m_tmp.path().parent_path() / "climb.bin"));

    write_file(m_tmp / "junk.zip", "PK not really");
    spawn_result const junk = ident(m_tmp / "junk.zip");
    EXPECT_EQ(junk.exit_code(), 2);
    EXPECT_TRUE(junk.err.ends_with(m_tmp / "junk.zip" + ": error opening archive\nNo files found.\n")) << junk.err;
}

} // namespace
