// Software lists: -listsoftware and -getsoftlist write a document xmllint accepts against its
// own definition, which the list parser reads back unchanged; -verifysoftware and
// -verifysoftlist audit each list once.
#include "auditrig.h"

#include "emu/softlist.h"

#include "lib/util/chd.h"
#include "lib/util/ioprocs.h"

#include <cstring>
#include <sstream>

using namespace zelk::test;

namespace
{

// Each test runs a program as a child process against a temporary folder of software list files,
// then compares its exit code, standard output and standard error with expected text. The folder
// is filled before the test body, and run_lists points the program at it. From there the output
// takes one of three paths: through xmllint, through direct text checks, or back through
// parse_software_list for a field-by-field comparison. The verification test also builds a ROM
// folder, audits it intact, then damages it and audits it again.
class SoftwareLists : public AuditTest
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(hash());
        for (auto const &[name, text] : audit_list_files())
            write_file(hash() + "/" + name, text);
    }

    std::string hash() const { return m_tmp / "hash"; }

    // The arguments are taken by value, so the path option can be appended without changing the
    // caller's vector. It goes last, which leaves the command and its pattern in front.
    spawn_result run_lists(std::vector<std::string> args, char const *program = ZELK_AUDIT_TEST)
    {
        args.insert(args.end(), {"-hashpath", hash()});
        return run(args, program);
    }

    // xmllint's verdict on a document, against its inline definition.
    void expect_valid(std::string const &document)
    {
        write_file(tmp("doc.xml"), document);
        // The --valid switch needs a definition inside the document, so output made with -nodtd
        // can't be passed here. With --noout the document isn't echoed, and 2>&1 folds diagnostics
        // into the captured text, so the empty-output check also catches warnings that leave the
        // status at 0.
        command_result const r = run_command("xmllint --valid --noout " + shell_quote(tmp("doc.xml")) + " 2>&1");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "");
    }
};

TEST_F(SoftwareLists, DocumentsAreValid)
{
    ZELK_REQUIRE_TOOL("xmllint");
    // The cases cover no pattern, a system name and a wildcard on list names. All of them keep the
    // definition, which expect_valid depends on.
    for (std::vector<std::string> const &args : std::vector<std::vector<std::string>>{
             {"-getsoftlist"}, {"-listsoftware"}, {"-listsoftware", "asamples"}, {"-getsoftlist", "c*"}})
    {
        SCOPED_TRACE(args.back());
        spawn_result const r = run_lists(args);
        EXPECT_EQ(r.exit_code(), 0) << r.err;
        EXPECT_TRUE(r.out.starts_with("<?xml version=\"1.0\"?>\n<!DOCTYPE softwarelists [\n"));
        expect_valid(r.out);
    }

    // The definition: 58 lines, the last one empty.
    spawn_result const r = run_lists({"-getsoftlist", "alist"});
    std::size_t const end = r.out.find("]>\n\n");
    // This has to stop the test: npos + 4 would wrap round to 3, and the checks below would
    // compare the wrong text.
    ASSERT_NE(end, std::string::npos);
    // The marker is four characters long, so end + 4 falls just past the blank line. Both of its
    // newlines are counted, which makes the blank line the 58th.
    EXPECT_EQ(count_of(r.out.substr(0, end + 4), "\n"), 58u);
    EXPECT_EQ(r.out.substr(end + 4, 16), "<softwarelists>\n");
    EXPECT_TRUE(r.out.ends_with("\t</softwarelist>\n</softwarelists>\n"));

    // Without the definition the XML declaration goes too, so the root element is the very first
    // text.
    spawn_result const plain = run_lists({"-getsoftlist", "alist", "-nodtd"});
    EXPECT_TRUE(
        plain.out.starts_with("<softwarelists>\n\t<softwarelist name=\"alist\" description=\"Audit &amp; List\">\n"))
        << plain.out;
}

TEST_F(SoftwareLists, WhatIsWritten)
{
    spawn_result const all = run_lists({"-getsoftlist", "-nodtd"});
    // shared by aparent and aclone, written once; the empty list never
    EXPECT_EQ(count_of(all.out, "<softwarelist name=\"alist\""), 1u);
    // The blank after the name keeps the enclosing <softwarelists> element out of the count. The
    // three are alist, clist and the list with markup in its name.
    EXPECT_EQ(count_of(all.out, "<softwarelist "), 3u);
    EXPECT_EQ(all.out.find("name=\"elist\""), std::string::npos);
    // markup in every name is escaped
    EXPECT_NE(all.out.find("<softwarelist name=\"a&amp;&lt;l\" description=\"Markup\">"), std::string::npos);
    EXPECT_NE(all.out.find("<info name=\"i&lt;n\" value=\"v\"/>"), std::string::npos);
    EXPECT_NE(all.out.find("<feature name=\"f&amp;1\" value=\"v\" />"), std::string::npos);
    // the parser refuses the part with an empty interface; data areas come before disk areas
    EXPECT_EQ(all.out.find("name=\"blank\""), std::string::npos);
    // A missing data area would give npos, the largest possible position, and so fail the
    // comparison.
    EXPECT_LT(all.out.find("<dataarea name=\"rom\" size=\"32\">"), all.out.find("<diskarea name=\"hd\">"));
    EXPECT_NE(all.out.find("\t\t<software name=\"citem\" supported=\"no\">\n"), std::string::npos);
    EXPECT_NE(all.out.find("\t\t<software name=\"item2\" cloneof=\"item1\" supported=\"partial\">\n"),
              std::string::npos);
    EXPECT_NE(all.out.find("\t\t\t\t\t<rom name=\"nd.bin\" size=\"64\" offset=\"0x0\" status=\"nodump\"/>\n"),
              std::string::npos);
    EXPECT_NE(all.out.find("\t\t\t\t\t<disk name=\"cdisk\" sha1=\"0123456789abcdef0123456789abcdef01234567\" "
                           "writeable=\"yes\"/>\n"),
              std::string::npos);

    // A pattern that selects nothing gives 5 and a message on standard error, and a list without
    // items counts as nothing. A system that matches but has no lists is an ordinary answer: 0,
    // with the message on standard output.
    struct
    {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } const cases[] = {
        {{"-getsoftlist", "nosuch"}, 5, "", "No matching software lists found for 'nosuch'\n"},
        {{"-getsoftlist", "elist"}, 5, "", "No matching software lists found for 'elist'\n"},
        {{"-listsoftware", "adump"}, 0, "No software lists found for this system\n", ""},
        {{"-listsoftware", "nosuch*"}, 5, "", "No matching systems found for 'nosuch*'\n"},
    };
    for (auto const &c : cases)
    {
        // Every case needs at least two arguments, because the trace reads args[1].
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        spawn_result const r = run_lists(c.args);
        EXPECT_EQ(r.exit_code(), c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }

    // The shipped program has no lists at all, and that is no failure.
    spawn_result const shipped = run_lists({"-getsoftlist"}, ZELK_PROGRAM);
    EXPECT_EQ(shipped.exit_code(), 0);
    EXPECT_EQ(shipped.out, "No such software lists found\n");
}

// The parser reads the written list back to what it read from the original.
TEST_F(SoftwareLists, WrittenListReadsBack)
{
    // Returns the description and the items, and hands parser messages back through errors_out,
    // which is overwritten on each call. The short name is parsed but not returned.
    auto const parse = [](std::string const &text, std::string &errors_out)
    {
        std::list<software_info> items;
        std::string short_name, description;
        std::ostringstream errors;
        auto stream = util::ram_read(text.data(), text.size());
        parse_software_list(*stream, "list.xml", short_name, description, items, errors);
        errors_out = errors.str();
        return std::make_pair(description, std::move(items));
    };

    // Relies on alist being the first entry, since the program is asked for that list by name
    // below.
    std::string const original = audit_list_files()[0].second;
    spawn_result const r = run_lists({"-getsoftlist", "alist", "-nodtd"});
    // Stops here on failure, because taking substr past the end of a short output would throw.
    ASSERT_EQ(r.exit_code(), 0);
    // The program wraps lists in a root element, while the parser is given a single list. The
    // first 16 characters and the last 17 are cut off, leaving text that starts at the
    // <softwarelist> element.
    std::string written = r.out.substr(std::strlen("<softwarelists>\n"));
    written.resize(written.size() - std::strlen("</softwarelists>\n"));

    std::string errors;
    auto const [desc1, before] = parse(original, errors);
    EXPECT_EQ(errors, "");
    auto const [desc2, after] = parse(written, errors);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(desc1, desc2);
    // The loops below test only the first iterator against its end, so a shorter second list would
    // be read past its end. Each nested loop has the same size assertion ahead of it for that
    // reason.
    ASSERT_EQ(before.size(), after.size());
    for (auto a = before.begin(), b = after.begin(); a != before.end(); ++a, ++b)
    {
        SCOPED_TRACE(a->short_name());
        EXPECT_EQ(a->short_name(), b->short_name());
        EXPECT_EQ(a->parent_name(), b->parent_name());
        EXPECT_EQ(a->supported(), b->supported());
        EXPECT_EQ(a->long_name(), b->long_name());
        EXPECT_EQ(a->year(), b->year());
        EXPECT_EQ(a->publisher(), b->publisher());
        ASSERT_EQ(a->info().size(), b->info().size());
        for (auto x = a->info().begin(), y = b->info().begin(); x != a->info().end(); ++x, ++y)
            EXPECT_EQ(x->name() + "=" + x->value(), y->name() + "=" + y->value());
        ASSERT_EQ(a->parts().size(), b->parts().size());
        for (auto p = a->parts().begin(), q = b->parts().begin(); p != a->parts().end(); ++p, ++q)
        {
            EXPECT_EQ(p->name(), q->name());
            EXPECT_EQ(p->interface(), q->interface());
            ASSERT_EQ(p->features().size(), q->features().size());
            for (auto x = p->features().begin(), y = q->features().begin(); x != p->features().end(); ++x, ++y)
                EXPECT_EQ(x->name() + "=" + x->value(), y->name() + "=" + y->value());
            ASSERT_EQ(p->rom_data().size(), q->rom_data().size());
            for (std::size_t i = 0; i < p->rom_data().size(); ++i)
            {
                // Entries are compared index by index, so a change in their order fails as well as
                // a change in their content.
                rom_entry const &x = p->rom_data()[i];
                rom_entry const &y = q->rom_data()[i];
                SCOPED_TRACE(i);
                EXPECT_EQ(x.name(), y.name());
                EXPECT_EQ(x.hashdata(), y.hashdata());
                EXPECT_EQ(x.get_offset(), y.get_offset());
                EXPECT_EQ(x.get_length(), y.get_length());
                EXPECT_EQ(x.get_flags(), y.get_flags());
            }
        }
    }
}

TEST_F(SoftwareLists, VerifySoftware)
{
    // item1 of alist: two files and a disk, found along "<list>/<item>".
    std::string const folder = roms() + "/alist/item1";
    std::filesystem::create_directories(folder);
    // The good audit depends on these bytes having the hashes given in the list. Nothing is
    // written for item2's nd.bin, which is expected to be reported as not found.
    auto const write_rom = [&](char const *name, std::size_t size)
    {
        std::vector<std::uint8_t> const bytes = rom_file_bytes(name, size);
        write_file(folder + "/" + name, std::string(bytes.begin(), bytes.end()));
    };
    write_rom("i1.bin", 0x40);
    write_rom("i2.bin", 0x20);
    {
        // The inner scope destroys chd, and so closes the file, before the image is read back
        // below. Size and hunk size are both 0x1000, so the disk is a single hunk.
        chd_file chd;
        chd_file::chd_codec_type const none[4] = {0, 0, 0, 0};
        ASSERT_FALSE(chd.create(folder + "/idisk.chd", 0x1000, 0x1000, 0x200, none));
    }
    // the overall digest the list expects, in the header
    std::string image = read_file(folder + "/idisk.chd");
    static std::uint8_t const sha1[20] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23,
                                          0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67};
    // In a version 5 header the overall SHA-1 starts at byte 84: 16 bytes of tag, length and
    // version, 16 of codecs, 24 of three 64-bit fields, 8 of two 32-bit sizes and 20 of raw SHA-1.
    // Replacing 20 bytes with 20 leaves everything after it in place.
    image.replace(84, 20, reinterpret_cast<char const *>(sha1), 20);
    write_file(folder + "/idisk.chd", image);

    // Adds the ROM path, then run_lists adds the hash path, so both follow the command and its
    // pattern.
    auto const verify = [&](std::vector<std::string> args)
    {
        args.insert(args.end(), {"-rompath", roms()});
        return run_lists(args);
    };

    spawn_result const good = verify({"-verifysoftware"});
    // The missing nd.bin doesn't spoil the result: with no good dump known, item2 is "best
    // available" and counts as OK.
    EXPECT_EQ(good.exit_code(), 0) << good.out << good.err;
    // alist once (aparent and aclone share it), clist (compatible) never, a&<l has nothing to check
    EXPECT_EQ(good.out, "romset alist:item1 is good\n"
                        "alist:item2 : nd.bin (64 bytes) - NOT FOUND - NO GOOD DUMP KNOWN\n"
                        "romset alist:item2 is best available\n"
                        "2 romsets found in 2 software lists, 2 romsets were OK.\n");

    // a wrong file and a disk without a digest
    write_file(folder + "/i2.bin", std::string(0x20, 'x'));
    // Only the digest is blanked. The audit then has nothing to show after FOUND, yet still
    // reports a mismatch rather than a missing disk.
    image.replace(84, 20, std::string(20, '\0'));
    write_file(folder + "/idisk.chd", image);
    spawn_result const bad = verify({"-verifysoftlist", "alist"});
    EXPECT_EQ(bad.exit_code(), 2);
    EXPECT_NE(bad.out.find("alist:item1 : i2.bin (32 bytes) - INCORRECT CHECKSUM:\n"), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("alist:item1 : idisk - INCORRECT CHECKSUM:\n"
                           "EXPECTED: SHA1(0123456789abcdef0123456789abcdef01234567)\n"
                           "   FOUND: \n"),
              std::string::npos)
        << bad.out;
    // Only item1 was damaged, so item2 still counts as OK. One failing set is enough for exit code
    // 2, and the summary moves from standard output to standard error.
    EXPECT_EQ(bad.err, "2 romsets found in 1 software lists, 1 were OK.\n");

    // the compatible list is audited by name
    spawn_result const compat = verify({"-verifysoftlist", "clist"});
    // The name matches a list, so the code isn't 5, but finding no sets for it is still a failure.
    EXPECT_EQ(compat.exit_code(), 2);
    EXPECT_EQ(compat.err, "no romsets found for software list \"clist\"!\n");

    struct
    {
        std::vector<std::string> args;
        std::string err;
    } const failures[] = {
        {{"-verifysoftlist", "e*"}, "No matching software lists found for 'e*'\n"},
        {{"-verifysoftware", "adump"}, "romset \"adump\" has no software entries defined!\n"},
        {{"-verifysoftware", "nosuch"}, "No matching systems found for 'nosuch'\n"},
    };
    for (auto const &f : failures)
    {
        spawn_result const r = verify(f.args);
        EXPECT_EQ(r.err, f.err);
        // The expected code follows from the message: 5 when the pattern selects nothing, as with
        // e*, and 2 when the system exists but has no software to audit, as with adump.
        EXPECT_EQ(r.exit_code(), f.err.starts_with("No matching") ? 5 : 2);
    }
}

} // namespace
