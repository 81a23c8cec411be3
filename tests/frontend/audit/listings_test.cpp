// The ten listing verbs over the audit systems, byte for byte; device-type rows, whose order is
// the registry's, are compared as a set.
#include "auditrig.h"

#include <cstring>
#include <set>
#include <sstream>

using namespace zelk::test;

namespace
{

// Splits at line ends and forgets order and repeats. A caller can ask whether a whole row occurs,
// but not how often or where.
std::set<std::string> lines_of(std::string const &text)
{
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    return lines;
}

// The start of an unfiltered listfull, and of one for a*, since all eight systems begin with an a.
// Systems are sorted by name, unlike the device types that follow them, so this part can be
// compared as plain text. Names are padded to 18 columns.
constexpr char SYSTEM_ROWS[] = "Name:             Description:\n"
                               "abios             \"Audit BIOS\"\n"
                               "abiosc            \"Audit BIOS Clone\"\n"
                               "aclone            \"Audit Clone\"\n"
                               "aclone2           \"Audit Clone Of Clone\"\n"
                               "adump             \"Audit Dumps\"\n"
                               "anoroms           \"Audit No ROMs\"\n"
                               "aparent           \"Audit Parent\"\n"
                               "asamples          \"Audit Samples\"\n";

TEST_F(AuditTest, ListingsGolden)
{
    // The audit systems' source text, as the program's records hold it (the same object file).
    std::string const source = driver_aparent.type.source();
    EXPECT_TRUE(source.ends_with("tests/support/auditsystems.cpp")) << source;
    // The row for the device's ROM is kept once, as it turns up in the listings of aparent,
    // aclone2 and arom itself.
    std::string const dev =
        "dev.bin                                  64 CRC(42c8199c) SHA1(b8cb8874fffe10855392e5c1c52550cdca4a9605)\n";
    // Each case is one run of the program. Names match without regard to case, and * and ? are the
    // wildcards: a[nd]* finds nothing, although adump and anoroms would fit a bracket set.
    // Listbrothers gives every system of the same source file, so abios alone brings all eight.
    // Listclones aclone gives two rows, aclone by its own name and aclone2 through its parent.
    struct
    {
        std::vector<std::string> args;
        // The expected exit code: 5 when a name or pattern matches no system, 6 when the command
        // line itself is refused. With 6 the out and err fields below are not compared.
        int status;
        std::string out;
        std::string err;
    } const cases[] = {
        {{"-listfull", "APARENT"}, 0, "Name:             Description:\naparent           \"Audit Parent\"\n", ""},
        {{"-listfull", "arom"}, 0, "Name:             Description:\narom              \"Audit ROM Device\"\n", ""},
        {{"-listfull", "nosuch"}, 5, "", "No matching systems found for 'nosuch'\n"},
        {{"-listsource", "aparent", "arom"},
         0,
         "aparent          " + source + "\narom             " + source + "\n",
         ""},
        {{"-listclones"}, 0, "Name:            Clone of:\naclone           aparent\naclone2          aclone\n", ""},
        // a parent's name takes its clones in; a system without clones gives the header alone
        {{"-listclones", "aclone"},
         0,
         "Name:            Clone of:\naclone           aparent\naclone2          aclone\n",
         ""},
        {{"-listclones", "adump"}, 0, "Name:            Clone of:\n", ""},
        {{"-listclones", "abios"}, 0, "Name:            Clone of:\n", ""},
        {{"-listclones", "nosuch"}, 5, "", "No matching systems found for 'nosuch'\n"},
        {{"-listbrothers", "abios"},
         0,
         "Source file:         Name:            Parent:\n" + source + " abios\n" + source +
             " abiosc           abios\n" + source + " aclone           aparent\n" + source +
             " aclone2          aclone\n" + source + " adump\n" + source + " anoroms\n" + source + " aparent\n" +
             source + " asamples\n",
         ""},
        {{"-listcrc", "aparent"},
         0,
         "f923f321 a.bin                           \taparent         \tAudit Parent\n"
         "7aa2617c b.bin                           \taparent         \tAudit Parent\n"
         "e2dcde2f opt.bin                         \taparent         \tAudit Parent\n"
         "42c8199c dev.bin                         \tarom            \tAudit ROM Device\n",
         ""},
        // no-dump files have no CRC and no row
        {{"-listcrc", "adump"}, 0, "911e69d0 bd.bin                          \tadump           \tAudit Dumps\n", ""},
        {{"-listroms", "aparent"},
         0,
         "ROMs required for driver \"aparent\" (including device \"arom\").\n"
         "Name                                   Size Checksum\n"
         "a.bin                                  1024 CRC(f923f321) SHA1(ea4e5a663773bbd02369df3264d95bf64c8c7d63)\n"
         "b.bin                                   256 CRC(7aa2617c) SHA1(e6bd9cb52de4e9f8405f13fc8522d3c0a09fd4f2)\n"
         "opt.bin                                  64 CRC(e2dcde2f) SHA1(8cc8d9e0197078c95267681b450e0b2fb88a0658)\n" +
             dev,
         ""},
        {{"-listroms", "aclone2", "adump", "arom", "aplain"},
         0,
         "ROMs required for driver \"aclone2\" (including devices \"arom\", \"arom2\").\n"
         "Name                                   Size Checksum\n"
         "c.bin                                   256 CRC(8d6fe761) SHA1(7c99da1d148a30edc28c33f6f7f24b1628c50c03)\n"
         "c2.bin                                  128 CRC(2bb90ef5) SHA1(7714a113af7d4a57c0fb88f7d06592480f90b886)\n"
         "adisk                                       SHA1(0123456789abcdef0123456789abcdef01234567)\n" +
             dev +
             "dev2.bin                                 64 CRC(0ab00122) "
             "SHA1(aa8baba765df46761573f26b762e75424ab1e765)\n"
             "\n"
             "ROMs required for driver \"adump\".\n"
             "Name                                   Size Checksum\n"
             "nd.bin                                   32 NO GOOD DUMP KNOWN\n"
             "bd.bin                                   32 BAD CRC(911e69d0) "
             "SHA1(485575534bae33b083cd71fac9b12fe321ce87cd) BAD_DUMP\n"
             "\n"
             "ROMs required for device \"arom\".\n"
             "Name                                   Size Checksum\n" +
             dev + "\nNo ROMs required for device \"aplain\".\n",
         ""},
        {{"-listsamples"}, 0, "Samples required for driver \"asamples\".\ns1\ns2\n", ""},
        {{"-listsamples", "adump"}, 0, "", ""},
        {{"-listdevices", "anoroms"},
         0,
         "Driver anoroms (Audit No ROMs):\n"
         "   <root>                         Audit No ROMs\n"
         "     cart                         Test Image Device\n"
         "     clk1                         Audit Plain Device @ 14.31 MHz\n"
         "       sub                        Audit Plain Device @ 1.50 MHz\n"
         "     slot                         Test Slot\n"
         "     zero                         Audit Plain Device\n",
         ""},
        {{"-listdevices", "a*"}, 0, "", ""}, // checked for its blank lines below
        {{"-listslots", "a?oroms"},
         0,
         "SYSTEM           SLOT NAME        SLOT OPTIONS     SLOT DEVICE NAME\n"
         "---------------- ---------------- ---------------- ----------------------------\n"
         "anoroms          slot             bus              Test Bus Card\n"
         "                                  card             Test Card\n"
         "\n",
         ""},
        {{"-listslots", "adump"},
         0,
         "SYSTEM           SLOT NAME        SLOT OPTIONS     SLOT DEVICE NAME\n"
         "---------------- ---------------- ---------------- ----------------------------\n"
         "adump            (none)\n",
         ""},
        {{"-listmedia", "a[nd]*"}, 5, "", "No matching systems found for 'a[nd]*'\n"},
        {{"-listmedia", "an*"},
         0,
         "SYSTEM           MEDIA NAME       (brief)    IMAGE FILE EXTENSIONS SUPPORTED\n"
         "---------------- --------------------------- -------------------------------\n"
         "anoroms          cartridge        (cart)     .bin  .rom  \n",
         ""},
        {{"-listmedia", "adump"},
         0,
         "SYSTEM           MEDIA NAME       (brief)    IMAGE FILE EXTENSIONS SUPPORTED\n"
         "---------------- --------------------------- -------------------------------\n"
         "adump            (none)\n",
         ""},
        // a plain unknown name fails while the command line is read
        {{"-listdevices", "nosuch"}, 6, "", ""},
        {{"-listdevices", "nosuch*"}, 5, "", "No matching systems found for 'nosuch*'\n"},
    };
    for (auto const &c : cases)
    {
        // Listclones and listsamples also run without a name, so the second argument is read only
        // if there is one.
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        spawn_result const r = run(c.args);
        EXPECT_EQ(r.exit_code(), c.status);
        // Reading args[1] needs no check of the size here, because each listdevices case has a
        // name or pattern.
        if (c.args[0] == "-listdevices" && c.args[1] == "a*")
        {
            // one blank line between systems, none after the last
            std::size_t blanks = 0;
            // A blank line is two line ends in a row. The search goes on one character later, not
            // two, so three line ends would count as two blank lines and a doubled separator would
            // be caught.
            for (std::size_t at = r.out.find("\n\n"); at != std::string::npos; at = r.out.find("\n\n", at + 1))
                ++blanks;
            // Eight systems match a*, which leaves seven gaps between them.
            EXPECT_EQ(blanks, 7u) << r.out;
            EXPECT_FALSE(r.out.ends_with("\n\n"));
            // The case's out field is empty only because it is not used, so the exact comparison
            // below has to be skipped.
            continue;
        }
        if (c.status != 6)
        {
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.err, c.err);
        }
        else
        {
            // Here a part of the error text is looked for, so other words around it do not matter.
            EXPECT_NE(r.err.find("Unknown system 'nosuch'"), std::string::npos) << r.err;
        }
    }
}

// Without arguments: every system, then every registered device type (in the registry's order).
TEST_F(AuditTest, ListfullWithoutArgumentsAddsDeviceTypes)
{
    spawn_result const r = run({"-listfull"});
    EXPECT_EQ(r.exit_code(), 0);
    // Has to hold before the next line: substr throws if the output is shorter than the text to be
    // cut off, and with another start the rest would not be the device types.
    ASSERT_TRUE(r.out.starts_with(SYSTEM_ROWS)) << r.out;
    std::set<std::string> const types = lines_of(r.out.substr(std::strlen(SYSTEM_ROWS)));
    // Only these rows are asked for. Other registered types may be listed as well, so a new device
    // does not break the test.
    for (char const *row : {"arom              \"Audit ROM Device\"", "arom2             \"Audit Second ROM Device\"",
                            "aplain            \"Audit Plain Device\"", "test_slot         \"Test Slot\"",
                            "samples           \"Samples\""})
        EXPECT_TRUE(types.count(row)) << row;
    EXPECT_FALSE(types.count("___empty"));

    // a pattern list prints what matched, then names the first argument that did not
    spawn_result const some = run({"-listfull", "a*", "nosuch"});
    EXPECT_EQ(some.exit_code(), 5);
    EXPECT_TRUE(some.out.starts_with(SYSTEM_ROWS));
    EXPECT_TRUE(lines_of(some.out).count("aplain            \"Audit Plain Device\""));
    EXPECT_EQ(some.err, "No matching systems found for 'nosuch'\n");
}

// The CRCs listcrc prints are those rhash computes of the fixture files.
TEST_F(AuditTest, ListcrcAgreesWithRhash)
{
    ZELK_REQUIRE_TOOL("rhash");
    spawn_result const r = run({"-listcrc", "aclone2"});
    EXPECT_EQ(r.exit_code(), 0);
    std::istringstream in(r.out);
    int rows = 0;
    for (std::string line; std::getline(in, line); ++rows)
    {
        // A row starts with eight hex digits and a space, so the name begins at column 9 and ends
        // at the first padding space. In "8d6fe761 c.bin" followed by spaces, find gives 14 and
        // the name is 14 - 9 = 5 characters long.
        std::string const crc = line.substr(0, 8);
        std::string const name = line.substr(9, line.find(' ', 9) - 9);
        // rhash reads files, so the fixture's bytes are written out under the name the row gave.
        write_file(tmp(name), file_bytes(name));
        EXPECT_EQ(crc, rhash_crc(tmp(name))) << name;
    }
    // The rows are c.bin, c2.bin, dev.bin and dev2.bin; adisk has a SHA-1 but no CRC and is left
    // out. Without this count an empty listing would pass, as the loop would compare nothing.
    EXPECT_EQ(rows, 4);
}

// A failed write to standard output is exit 3, whatever the verb wrote through; a reader that has
// gone ends the verb quietly with the shell's SIGPIPE code.
TEST_F(AuditTest, StandardOutputFailures)
{
    // The cases differ in verb and in how the output fails. A short listing such as that of
    // anoroms may sit in a buffer until the end, so a verb has to look for errors after its last
    // flush as well as while it writes. The code 141 is 128 + 13, the number of SIGPIPE, and comes
    // with no message.
    struct
    {
        std::vector<std::string> args;
        spawn_request::output to;
        int code;
        char const *err;
    } const cases[] = {
        {{"-listdevices", "anoroms"}, spawn_request::output::FILE, 3, "Error writing to standard output\n"},
        {{"-getsoftlist"}, spawn_request::output::FILE, 3, "Error writing to standard output\n"},
        {{"-listfull"}, spawn_request::output::CLOSED_PIPE, 141, ""},
        {{"-listroms"}, spawn_request::output::FILE, 3, "Error writing to standard output\n"},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.args[0]);
        spawn_request request;
        request.program = ZELK_AUDIT_TEST;
        request.args = {"zelk"};
        request.args.insert(request.args.end(), c.args.begin(), c.args.end());
        request.cwd = m_tmp.str();
        request.stdout_to = c.to;
        // On Linux this device accepts being opened but fails each write for lack of space, so the
        // error arises in the writing and not in the opening. The path matters to the cases that
        // send output to a file.
        request.stdout_path = "/dev/full";
        spawn_result const r = spawn_process(request);
        EXPECT_EQ(r.exit_code(), c.code);
        EXPECT_EQ(r.err, c.err);
    }
}

} // namespace
