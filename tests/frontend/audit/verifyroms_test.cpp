// -verifyroms and its siblings over the audit sets: each row changes one thing in a good set,
// and every row gives the same report from a loose folder, a zip and a 7z archive.
#include "auditrig.h"

#include <functional>

#include <sys/stat.h>

using namespace zelk::test;

namespace
{

class VerifyRoms : public AuditTest
{
protected:
    // The parent's four files, one of them replaced (or left out, when the bytes are "-").
    void write_parent(std::string const &change = "", std::string const &bytes = "")
    {
        std::vector<std::pair<std::string, std::string>> files;
        for (std::string const name : {"a.bin", "b.bin", "opt.bin", "dev.bin"})
        {
            if (name == change && bytes == "-")
                continue;
            files.emplace_back(name, name == change ? bytes : file_bytes(name));
        }
        write_set("aparent", files);
    }

    static std::string flipped(std::string bytes, std::size_t at = 5)
    {
        bytes[at] = char(bytes[at] ^ 0x40);
        return bytes;
    }
};

TEST_F(VerifyRoms, RowsAgreeInEveryLayout)
{
    ZELK_REQUIRE_TOOL("zip");
    ZELK_REQUIRE_TOOL("7zz");
    ZELK_REQUIRE_TOOL("rhash");

    std::string const a = file_bytes("a.bin");
    std::string const wrong = flipped(a);
    write_file(tmp("wrong.bin"), wrong); // the FOUND line is judged by rhash of the same bytes
    std::string const wrong_crc = rhash_crc(tmp("wrong.bin"));
    std::string const expected_a = "EXPECTED: CRC(f923f321) SHA1(ea4e5a663773bbd02369df3264d95bf64c8c7d63)\n";

    struct row
    {
        char const *name;
        std::function<void()> setup;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> out; // each in order
        std::string err;              // exact
    };
    std::vector<row> const rows{
        {"good set",
         [&] { write_parent(); },
         {"aparent"},
         0,
         {"romset aparent is good\n", "1 romsets found, 1 were OK.\n"},
         ""},
        {"one wrong file",
         [&] { write_parent("a.bin", wrong); },
         {"aparent"},
         2,
         {"aparent     : a.bin (1024 bytes) - INCORRECT CHECKSUM:\n" + expected_a + "   FOUND: CRC(" + wrong_crc +
              ")\n",
          "romset aparent is bad\n"},
         "1 romsets found, 0 were OK.\n"},
        {"one byte short",
         [&] { write_parent("a.bin", a.substr(0, 1023)); },
         {"aparent"},
         2,
         {"aparent     : a.bin (1024 bytes) - INCORRECT LENGTH: 1023 bytes\n", "romset aparent is bad\n"},
         "1 romsets found, 0 were OK.\n"},
        {"length 0",
         [&] { write_parent("a.bin", ""); },
         {"aparent"},
         2,
         {"aparent     : a.bin (1024 bytes) - NOT FOUND\n", "romset aparent is bad\n"},
         "1 romsets found, 0 were OK.\n"},
        {"sub-device file missing",
         [&] { write_parent("dev.bin", "-"); },
         {"aparent"},
         2,
         {"aparent     : dev.bin (64 bytes) - NOT FOUND (arom)\n", "romset aparent is bad\n"},
         "1 romsets found, 0 were OK.\n"},
        {"file shared with the parent missing",
         [&]
         {
             write_parent("b.bin", "-");
             write_set("aclone", {{"c.bin", file_bytes("c.bin")}});
         },
         {"aclone"},
         2,
         {"aclone      : b.bin (256 bytes) - NOT FOUND (aparent)\n", "romset aclone [aparent] is bad\n"},
         "1 romsets found, 0 were OK.\n"},
        {"only an optional file missing",
         [&] { write_parent("opt.bin", "-"); },
         {"aparent"},
         0,
         {"aparent     : opt.bin (64 bytes) - NOT FOUND BUT OPTIONAL\n", "romset aparent is best available\n",
          "1 romsets found, 1 were OK.\n"},
         ""},
        {"no-dump and bad-dump files found",
         [&] {
             write_set("adump", {{"nd.bin", std::string(32, 'x')}, {"bd.bin", file_bytes("bd.bin")}});
         },
         {"adump"},
         0,
         {"adump       : nd.bin (32 bytes) - NO GOOD DUMP KNOWN\n", "adump       : bd.bin (32 bytes) - NEEDS REDUMP\n",
          "romset adump is best available\n"},
         ""},
        // The clone's own file is really the parent's: not counted, so only shared files are found.
        {"clone file holding the parent's content",
         [&]
         {
             write_parent();
             write_set("aclone", {{"c.bin", file_bytes("b.bin")}});
         },
         {"aclone"},
         2,
         {},
         "romset \"aclone\" not found!\n"},
        {"whole set missing",
         [&] { std::filesystem::create_directories(roms()); },
         {"aparent"},
         2,
         {},
         "romset \"aparent\" not found!\n"},
        {"two names, both missing",
         [&] { std::filesystem::create_directories(roms()); },
         {"aparent", "adump"},
         2,
         {},
         "0 romsets found, 0 were OK.\n"},
        {"a device type",
         [&] {
             write_set("arom", {{"dev.bin", file_bytes("dev.bin")}});
         },
         {"arom"},
         0,
         {"romset arom is good\n", "1 romsets found, 1 were OK.\n"},
         ""},
        {"a device type without ROMs",
         [&] { std::filesystem::create_directories(roms()); },
         {"aplain"},
         2,
         {},
         "romset \"aplain\" has no roms!\n"},
        {"two names, one unmatched",
         [&] { write_parent(); },
         {"aparent", "nosuch"},
         5,
         {"romset aparent is good\n"},
         "No matching systems found for 'nosuch'\n"},
        {"a system without ROMs, by pattern",
         [&] { std::filesystem::create_directories(roms()); },
         {"anoro*"},
         0,
         {"romset anoroms is best available\n", "1 romsets found, 1 were OK.\n"},
         ""},
    };

    for (set_layout const layout : {set_layout::LOOSE, set_layout::ZIP, set_layout::SEVENZIP})
    {
        for (row const &r : rows)
        {
            SCOPED_TRACE(std::string(r.name) + " (" + layout_name(layout) + ")");
            std::filesystem::remove_all(roms());
            r.setup();
            std::filesystem::create_directories(roms());
            for (auto const &entry : std::filesystem::directory_iterator(roms()))
                if (entry.is_directory())
                    pack_set(entry.path().filename().string(), layout);

            std::vector<std::string> args{"-verifyroms"};
            args.insert(args.end(), r.args.begin(), r.args.end());
            args.insert(args.end(), {"-rompath", roms()});
            spawn_result const result = run(args);
            EXPECT_EQ(result.exit_code(), r.status) << result.out << result.err;
            std::size_t at = 0;
            for (std::string const &text : r.out)
            {
                std::size_t const found = result.out.find(text, at);
                EXPECT_NE(found, std::string::npos) << "missing: " << text << "\nin:\n" << result.out;
                if (found != std::string::npos)
                    at = found + text.size();
            }
            EXPECT_EQ(result.err, r.err);
        }
    }
}

// The archive's stored name does not matter: a member is found by its CRC-32.
TEST_F(VerifyRoms, RenamedMembersAreFoundByCrc)
{
    ZELK_REQUIRE_TOOL("zip");
    ZELK_REQUIRE_TOOL("zipnote");
    ZELK_REQUIRE_TOOL("7zz");
    for (set_layout const layout : {set_layout::ZIP, set_layout::SEVENZIP})
    {
        SCOPED_TRACE(layout_name(layout));
        std::filesystem::remove_all(roms());
        write_parent();
        pack_set("aparent", layout);
        std::string const command =
            layout == set_layout::ZIP
                ? "cd " + shell_quote(roms()) + " && printf '@ a.bin\\n@=other.bin\\n' | zipnote -w aparent.zip"
                : "cd " + shell_quote(roms()) + " && 7zz rn -bso0 aparent.7z a.bin other.bin";
        ASSERT_EQ(run_command(command).status, 0);
        spawn_result const result = run({"-verifyroms", "aparent", "-rompath", roms()});
        EXPECT_EQ(result.exit_code(), 0) << result.out << result.err;
        EXPECT_NE(result.out.find("romset aparent is good\n"), std::string::npos) << result.out;
    }
}

// A stored member with one data byte flipped keeps its directory CRC: the reader's check refuses
// the bytes, so the set is bad with an empty FOUND line. A loose copy shows the real CRC.
TEST_F(VerifyRoms, DamagedMemberNeverAuditsAsGood)
{
    ZELK_REQUIRE_TOOL("zip");
    ZELK_REQUIRE_TOOL("unzip");
    ZELK_REQUIRE_TOOL("rhash");
    write_parent();
    std::string const folder = roms() + "/aparent";
    ASSERT_EQ(run_command("cd " + shell_quote(folder) + " && zip -X -q -0 ../aparent.zip *").status, 0);
    std::filesystem::remove_all(folder);

    std::string archive = read_file(roms() + "/aparent.zip");
    std::string const a = file_bytes("a.bin");
    std::size_t const at = archive.find(a);
    ASSERT_NE(at, std::string::npos);
    archive[at + 5] = char(archive[at + 5] ^ 0x40);
    write_file(roms() + "/aparent.zip", archive);

    EXPECT_NE(run_command("unzip -tqq " + shell_quote(roms() + "/aparent.zip") + " >/dev/null 2>&1").status, 0);

    spawn_result const result = run({"-verifyroms", "aparent", "-rompath", roms()});
    EXPECT_EQ(result.exit_code(), 2);
    EXPECT_NE(result.out.find("aparent     : a.bin (1024 bytes) - INCORRECT CHECKSUM:\n"
                              "EXPECTED: CRC(f923f321) SHA1(ea4e5a663773bbd02369df3264d95bf64c8c7d63)\n"
                              "   FOUND: \n"
                              "romset aparent is bad\n"),
              std::string::npos)
        << result.out;
    // The reader names the member it refused; the total comes last.
    EXPECT_NE(result.err.find("a.bin"), std::string::npos);
    EXPECT_TRUE(result.err.ends_with("\n1 romsets found, 0 were OK.\n")) << result.err;

    std::filesystem::remove(roms() + "/aparent.zip");
    write_parent("a.bin", archive.substr(at, a.size()));
    write_file(tmp("flipped.bin"), archive.substr(at, a.size()));
    spawn_result const loose = run({"-verifyroms", "aparent", "-rompath", roms()});
    EXPECT_EQ(loose.exit_code(), 2);
    EXPECT_NE(loose.out.find("   FOUND: CRC(" + rhash_crc(tmp("flipped.bin")) + ")\n"), std::string::npos) << loose.out;
}

// The definitions and the generated files agree, as an outside tool sees them.
TEST_F(VerifyRoms, FixtureHashesMatchRhash)
{
    ZELK_REQUIRE_TOOL("rhash");
    for (audit_file const &file : audit_files())
    {
        SCOPED_TRACE(file.name);
        write_file(tmp(file.name), file_bytes(file.name));
        command_result const r = run_command("rhash --printf 'R%{crc32}S%{sha1}' " + shell_quote(tmp(file.name)));
        std::string expected = file.hashes;
        if (expected.back() == '^')
            expected.pop_back();
        EXPECT_EQ(r.out, expected);
    }
}

TEST_F(VerifyRoms, NoArgumentsAuditsEverySetThenDevices)
{
    write_parent();
    spawn_result const result = run({"-verifyroms", "-rompath", roms()});
    // aparent is good, the two systems without ROMs count as correct, every other set is missing
    // (a device on its own searches only its own name, so arom's file in aparent's folder is not
    // its set) and devices without ROMs print nothing.
    EXPECT_EQ(result.exit_code(), 0) << result.out << result.err;
    EXPECT_NE(result.out.find("romset aparent is good\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("romset anoroms is best available\n"), std::string::npos);
    EXPECT_EQ(result.out.find("aplain"), std::string::npos);
    EXPECT_EQ(result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1), "3 romsets found, 3 were OK.\n");
}

// Once something was correct, sets the user does not own do not fail a scan.
TEST_F(VerifyRoms, MissingSetsBesideCorrectOnesPass)
{
    std::filesystem::create_directories(roms());
    spawn_result const result = run({"-verifyroms", "a*", "-rompath", roms()});
    EXPECT_EQ(result.exit_code(), 0) << result.err;
    EXPECT_TRUE(result.out.ends_with("2 romsets found, 2 were OK.\n")) << result.out;
}

} // namespace

namespace
{

// asamples needs s1 and s2, searched under its own name, then under the shared set "ashared".
TEST_F(AuditTest, VerifySamples)
{
    std::string const samples = m_tmp / "samples";
    auto const verify = [&](std::string const &pattern) {
        return run({"-verifysamples", pattern, "-samplepath", samples});
    };

    std::filesystem::create_directories(samples + "/asamples");
    std::filesystem::create_directories(samples + "/ashared");
    spawn_result const none = verify("asamples");
    EXPECT_EQ(none.exit_code(), 2);
    EXPECT_EQ(none.err, "sampleset \"asamples\" not found!\n");

    write_file(samples + "/asamples/s1.flac", "x");
    spawn_result const half = verify("asamples");
    EXPECT_EQ(half.exit_code(), 2);
    EXPECT_EQ(half.out, "asamples    : s2 - NOT FOUND\nsampleset asamples is bad\n");
    EXPECT_EQ(half.err, "1 samplesets found, 0 were OK.\n");

    write_file(samples + "/ashared/s2.wav", "x");
    spawn_result const good = verify("asamples");
    EXPECT_EQ(good.exit_code(), 0) << good.err;
    EXPECT_EQ(good.out, "sampleset asamples is good\n1 samplesets found, 1 were OK.\n");

    // The ".flac" is taken before the ".wav": a FIFO of that name would block if it were opened.
    ASSERT_EQ(mkfifo((samples + "/asamples/s1.wav").c_str(), 0600), 0);
    EXPECT_EQ(verify("asamples").exit_code(), 0);

    spawn_result const unneeded = verify("anoroms");
    EXPECT_EQ(unneeded.exit_code(), 2);
    EXPECT_EQ(unneeded.err, "sampleset \"anoroms\" not required!\n");

    spawn_result const nosuch = verify("nosuch");
    EXPECT_EQ(nosuch.exit_code(), 5);
    EXPECT_EQ(nosuch.err, "No matching systems found for 'nosuch'\n");
}

} // namespace
