// The machine-information document: the writer in process over the front-end test program's
// driver list, and the -listxml verb spawned, judged by xmllint against the document's own DTD.
#include "frontend/infoxml.h"

#include "emu/emucore.h"
#include "emu/emuopts.h"

#include "tests/support/childprocess.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

using namespace zelk::test;

namespace
{

// Runs a program as a child process in the test's temporary folder, keeps its standard output as a
// file there and lets xmllint judge or query that file. The steps are linked only by file name:
// document() writes a name, and xmllint_valid() and xpath() read whatever was last written under
// it. Most calls use the default "out.xml", so a second document() without a name replaces the
// first, and a test that still needs the earlier document must name the later one.
class InfoXml : public TempDirTest
{
protected:
    // Takes the arguments without the program name and puts "zelk" in front as args[0], whichever
    // executable is started. The child works in the temporary folder, which is how a zelk.ini
    // written there by a test comes into play. Nothing is judged here, so tests that expect a
    // failing exit code call this directly instead of document().
    spawn_result run(std::vector<std::string> const &args, char const *program = ZELK_FE_TEST)
    {
        spawn_request request;
        request.program = program;
        request.args = {"zelk"};
        request.args.insert(request.args.end(), args.begin(), args.end());
        request.cwd = m_tmp.str();
        return spawn_process(request);
    }

    // The document of these arguments, saved for xmllint; fails the test unless the run exits 0.
    std::string document(std::vector<std::string> args, char const *name = "out.xml",
                         char const *program = ZELK_FE_TEST)
    {
        // The list was taken by value, so the caller's copy stays as it was. The verb goes to the
        // front: {"-nodtd"} becomes zelk -listxml -nodtd, and {} becomes plain zelk -listxml.
        args.insert(args.begin(), "-listxml");
        spawn_result const r = run(args, program);
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns a string. After a bad exit code the file is still written and the
        // test goes on with whatever output there was.
        EXPECT_EQ(r.exit_code(), 0) << r.err;
        write_file(tmp(name), r.out);
        return r.out;
    }

    // Returns the exit status of xmllint, 0 when the saved document obeys the DTD it carries. A
    // document written with -nodtd carries none, so this check is not for it.
    int xmllint_valid(char const *name = "out.xml")
    {
        return run_command("xmllint --valid --noout " + shell_quote(tmp(name)) + " 2>&1").status;
    }

    // Evaluates an XPath expression and returns the result as text, so a count is compared with
    // "17" and not with 17. string() of a missing attribute is empty, just like an empty
    // attribute; a test that has to tell them apart also asks for count().
    std::string xpath(std::string const &expression, char const *name = "out.xml")
    {
        std::string out = run_command("xmllint --xpath " + shell_quote(expression) + " " + shell_quote(tmp(name))).out;
        // xmllint ends its output with a newline that is not part of the value. Newlines at the
        // end of the value itself would be lost as well, so they cannot be tested this way.
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
};

// Writes a document without a child process. Options and creator are new on each call, so no state
// passes from one document to the next and two results may be compared byte for byte. Passing {}
// as the filter gives an empty function, which stands for the whole list.
std::string in_process(info_xml_creator::filter_func const &filter, bool devices, bool dtd = true, int threads = -1)
{
    emu_options options;
    info_xml_creator creator(options, dtd);
    creator.set_hardware_threads(threads);
    std::ostringstream out;
    creator.output(out, filter, devices);
    return out.str();
}

// Pins the size and shape of the DTD text. An edit to the template changes these numbers, and
// listxml_dtd.txt, which the header test compares, has to change with it.
TEST(InfoXmlUnit, DtdTemplateAndFeatureNames)
{
    std::string const dtd = info_xml_creator::dtd_template();
    EXPECT_EQ(dtd.size(), 7320u);
    EXPECT_EQ(std::count(dtd.begin(), dtd.end(), '\n'), 160); // 161 lines, no newline after the last
    EXPECT_NE(dtd.back(), '\n');
    std::size_t elements = 0;
    // Each search starts one character past the last hit; starting at the hit itself would find it
    // again without end.
    for (std::size_t pos = dtd.find("<!ELEMENT"); pos != std::string::npos; pos = dtd.find("<!ELEMENT", pos + 1))
        ++elements;
    EXPECT_EQ(elements, 34u);

    EXPECT_STREQ(info_xml_creator::feature_name(device_feature::KEYBOARD), "keyboard");
    EXPECT_STREQ(info_xml_creator::feature_name(device_feature::PROTECTION), "protection");
    EXPECT_STREQ(info_xml_creator::feature_name(device_feature::WAN), "wan");
    // The first value has two bits set and the second none; the others are single bits, 21 and 31,
    // that have no name. A caller must therefore be ready for a null pointer and must not print
    // the result unchecked.
    for (u32 bad : {0x3u, 0x0u, 0x200000u, 0x80000000u})
        EXPECT_EQ(info_xml_creator::feature_name(device_feature::type(bad)), nullptr) << bad;
}

TEST(InfoXmlUnit, HeaderIsTheTranscribedDtd)
{
    std::string const fixture = read_file(std::string(ZELK_FE_DATA) + "/listxml_dtd.txt");
    // One system has to be accepted, because a document without any entry has no header to
    // compare.
    auto const one = [](char const *name, bool &) { return std::string_view(name) == "feparent"; };
    std::string const doc = in_process(one, false);
    // The DTD text is followed by two newlines before the root tag. The root tag holds the build
    // string and the debug state, so a change to either has to be repeated here.
    std::string const expected =
        "<?xml version=\"1.0\"?>\n" + fixture + "\n\n<zelk build=\"0.1 (unknown)\" debug=\"no\" zelkconfig=\"10\">\n";
    // This has to stop the test on failure: with a document shorter than eight characters, size()
    // - 8 below would wrap round to a huge position and substr would throw.
    ASSERT_EQ(doc.substr(0, expected.size()), expected);
    EXPECT_EQ(doc.substr(doc.size() - 8), "</zelk>\n");

    // Without the DTD there is no declaration either.
    std::string const bare = in_process(one, false, false);
    // rfind with position 0 can match only at the very start, so this is a starts-with test that
    // does not search the rest of the document.
    EXPECT_EQ(bare.rfind("<zelk build=", 0), 0u);
}

// The XML declaration, the DTD and the root tag must wait until the first entry is accepted. If
// they were written up front, a pattern without a match would leave an empty shell of a document
// on standard output.
TEST(InfoXmlUnit, AFilterThatAcceptsNothingWritesNothing)
{
    auto const none = [](char const *, bool &) { return false; };
    EXPECT_EQ(in_process(none, false), "");
    EXPECT_EQ(in_process(none, true), "");
    // done at once: nothing is offered further, and nothing is written
    auto const stop = [](char const *, bool &done)
    {
        done = true;
        return false;
    };
    EXPECT_EQ(in_process(stop, true), "");
}

// However the work is split, entries have to come out in the same order and with the same bytes.
// The document made with a thread count of 0 is the reference for 1 and 16.
TEST(InfoXmlUnit, ThreadCountsGiveTheSameDocument)
{
    std::string const reference = in_process({}, true, true, 0);
    // Makes sure that the reference is a finished document. Three empty or cut-off results would
    // also be equal to each other.
    ASSERT_NE(reference.find("</zelk>\n"), std::string::npos);
    EXPECT_EQ(in_process({}, true, true, 1), reference);
    EXPECT_EQ(in_process({}, true, true, 16), reference);
}

TEST(InfoXmlUnit, TheFilterRunsOnTheCallingThreadAndSeesDriverOrder)
{
    std::thread::id const self = std::this_thread::get_id();
    std::vector<std::string> seen;
    bool other_thread = false;
    // Appends to a plain vector without a lock, which is sound only while the creator calls the
    // filter on the thread that called output(). Filters elsewhere may keep state in the same way,
    // so moving these calls to worker threads would break them.
    auto const record = [&](char const *name, bool &)
    {
        // The flag is gathered with |=, so a single call from another thread is remembered even if
        // later calls come from the right one.
        other_thread |= std::this_thread::get_id() != self;
        seen.emplace_back(name);
        return true;
    };
    in_process(record, true);
    EXPECT_FALSE(other_thread);
    // With an empty list the count of 0 below would hold without proving anything.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "___empty"), 0);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "screen"), seen.end()); // device types are offered too
}

TEST(InfoXmlUnit, AFailedStreamIsAnError)
{
    emu_options options;
    info_xml_creator creator(options, true);
    std::ostringstream out;
    // The stream is bad before the first byte, so each write to it does nothing and raises no
    // exception of its own. The error can only come from the creator looking at the stream state.
    out.setstate(std::ios::badbit);
    // Caught by hand because both the exit code and the text of the error are checked. The text
    // ends in a newline, and the spawned run with a full device shows the same line just once.
    try
    {
        creator.output(out, {}, true);
        FAIL() << "no error";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_EQ(error.exit_code(), EMU_ERR_FATALERROR);
        EXPECT_STREQ(error.what(), "Error writing to standard output\n");
    }
}

TEST_F(InfoXml, WholeDocumentIsValidAgainstItsDtd)
{
    ZELK_REQUIRE_TOOL("xmllint");
    std::string const all = document({});
    EXPECT_EQ(xmllint_valid(), 0);
    EXPECT_EQ(xpath("count(/zelk/machine[@name=\"___empty\"])"), "0");
    // The count covers the entries without an isdevice attribute, so a system added to or taken
    // from the test program changes this number.
    EXPECT_EQ(xpath("count(/zelk/machine[not(@isdevice)])"), "17"); // the front-end systems and fedebug
    EXPECT_EQ(xpath("string(/zelk/machine[@name=\"screen\"]/@isdevice)"), "yes");
    // escaped in the raw text
    EXPECT_NE(all.find("<description>Front End &quot;Special&quot; &amp; &lt;Marks&gt;</description>"),
              std::string::npos);

    // each system alone is a valid document too
    for (char const *name :
         {"feparent", "feclone", "febiosc", "fevector", "felcd", "fesvgrast", "fenoscreen", "fespecial"})
    {
        // Saved under a second name so that the whole document in out.xml is kept. Each round
        // overwrites one.xml, so it must be validated before the next name is written.
        document({name}, "one.xml");
        EXPECT_EQ(xmllint_valid("one.xml"), 0) << name;
    }

    // Without a DTD there is nothing to validate against, so xmllint runs without --valid below
    // and checks only that the text is well formed.
    std::string const bare = document({"-nodtd"}, "bare.xml");
    EXPECT_EQ(bare.rfind("<zelk build=", 0), 0u);
    EXPECT_EQ(run_command("xmllint --noout " + shell_quote(tmp("bare.xml"))).status, 0);
}

TEST_F(InfoXml, TheShippedProgramListsNoPlaceholder)
{
    ZELK_REQUIRE_TOOL("xmllint");
    document({}, "zelk.xml", ZELK_PROGRAM);
    EXPECT_EQ(xmllint_valid("zelk.xml"), 0);
    EXPECT_EQ(xpath("count(/zelk/machine[@name=\"___empty\"])", "zelk.xml"), "0");
    EXPECT_EQ(xpath("string(/zelk/machine[@name=\"screen\"]/@sourcefile)", "zelk.xml"), "emu/screen.cpp");
}

TEST_F(InfoXml, SystemAttributesAndHardware)
{
    ZELK_REQUIRE_TOOL("xmllint");
    document({});
    // All rows query the one document saved above. Absence is shown by a count of 0, and joining
    // two paths with | shows with one number that neither exists. The pixel clock of feparent is
    // width times height times refresh: 64 x 48 x 60 = 184320.
    struct
    {
        char const *expression;
        // Compared as text, so the format counts too: a refresh of "60" would not match
        // "60.000000".
        char const *expected;
    } const cases[] = {
        // a clone of a BIOS root: romof, no cloneof
        {"string(//machine[@name=\"febiosc\"]/@romof)", "febios"},
        {"count(//machine[@name=\"febiosc\"]/@cloneof)", "0"},
        {"string(//machine[@name=\"febios\"]/@isbios)", "yes"},
        // a clone of an ordinary system: both, the same
        {"string(//machine[@name=\"feclone2\"]/@cloneof)", "febiosc"},
        {"string(//machine[@name=\"feclone2\"]/@romof)", "febiosc"},
        // "0" is not in the driver list
        {"count(//machine[@name=\"feparent\"]/@cloneof | //machine[@name=\"feparent\"]/@romof)", "0"},
        // 60 Hz raster 64 x 48
        {"string(//machine[@name=\"feparent\"]/display/@refresh)", "60.000000"},
        {"string(//machine[@name=\"feparent\"]/display/@pixclock)", "184320"},
        {"string(//machine[@name=\"feparent\"]/display/@width)", "64"},
        {"string(//machine[@name=\"feparent\"]/display/@vbstart)", "48"},
        {"string(//machine[@name=\"feparent\"]/display/@tag)", "screen"},
        // vector: refresh, but no size and no pixel clock
        {"string(//machine[@name=\"fevector\"]/display/@type)", "vector"},
        {"string(//machine[@name=\"fevector\"]/display/@refresh)", "60.000000"},
        {"count(//machine[@name=\"fevector\"]/display/@width | //machine[@name=\"fevector\"]/display/@pixclock)", "0"},
        {"string(//machine[@name=\"fesvgrast\"]/display[1]/@type)", "svg"},
        {"string(//machine[@name=\"fesvgrast\"]/display[2]/@type)", "raster"},
        {"count(//machine[@name=\"fenoscreen\"]/display)", "0"},
        // a system always has a sound element; no speaker, no channels
        {"string(//machine[@name=\"fenoscreen\"]/sound/@channels)", "0"},
        {"string(//machine[@name=\"feparent\"]/driver/@status)", "good"},
        {"string(//machine[@name=\"feparent\"]/driver/@savestate)", "unsupported"},
        {"string(//machine[@name=\"speaker\"]/sound/@channels)", "1"},
        {"count(//machine[@name=\"screen\"]/sound)", "0"},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the expression in the message tells
    // which row failed.
    for (auto const &c : cases)
        EXPECT_EQ(xpath(c.expression), c.expected) << c.expression;
}

TEST_F(InfoXml, Patterns)
{
    ZELK_REQUIRE_TOOL("xmllint");
    // an exact name: the system, then the device types it uses, in short-name order
    document({"feparent"});
    EXPECT_EQ(xmllint_valid(), 0);
    // One system and the one device type it uses. The same pair is counted again for partial.xml
    // further down.
    EXPECT_EQ(xpath("count(/zelk/machine)"), "2");
    EXPECT_EQ(xpath("string(/zelk/machine[1]/@name)"), "feparent");
    EXPECT_EQ(xpath("string(/zelk/machine[2]/@name)"), "screen");

    // only a device type
    std::string const doc = document({"speaker"});
    EXPECT_EQ(xmllint_valid(), 0);
    EXPECT_EQ(xpath("count(/zelk/machine)"), "1");
    EXPECT_EQ(xpath("string(/zelk/machine/@isdevice)"), "yes");
    EXPECT_EQ(doc.substr(doc.size() - 8), "</zelk>\n");

    // wildcards, case-insensitive
    document({"FECLONE*"});
    // The pattern fits feclone and feclone2. Entries marked as devices are left out of the count,
    // so it does not depend on which device types come along.
    EXPECT_EQ(xpath("count(/zelk/machine[not(@isdevice)])"), "2");

    // an exact name brings every option's type, unselectable ones and those of a fixed slot too
    document({"xmslots"}, "slots.xml", ZELK_XML_TEST);
    EXPECT_EQ(xmllint_valid("slots.xml"), 0);
    EXPECT_EQ(xpath("count(/zelk/machine[@name=\"test_internal_card\"])", "slots.xml"), "1");
    // Entry 1 is the system itself, so the device types start at 2. In short-name order
    // software_list comes first and test_slot last.
    EXPECT_EQ(xpath("string(/zelk/machine[2]/@name)", "slots.xml"), "software_list");
    EXPECT_EQ(xpath("string(/zelk/machine[last()]/@name)", "slots.xml"), "test_slot");

    // one name unknown: a complete document for the other, then code 5
    spawn_result const r = run({"-listxml", "feparent", "nosuch"});
    EXPECT_EQ(r.exit_code(), 5);
    EXPECT_EQ(r.err, "No matching machines found for 'nosuch'\n");
    write_file(tmp("partial.xml"), r.out);
    EXPECT_EQ(xmllint_valid("partial.xml"), 0);
    // feparent and its screen, as when feparent is asked for alone: the unknown name adds no entry
    // and takes none away.
    EXPECT_EQ(xpath("count(/zelk/machine)", "partial.xml"), "2");

    // nothing at all: no byte written
    spawn_result const nothing = run({"-listxml", "nosuch*"});
    // The wildcard has the same exit code as the unknown exact name above. Here no other name
    // matched, so not even the header may appear.
    EXPECT_EQ(nothing.exit_code(), 5);
    EXPECT_EQ(nothing.out, "");
}

TEST_F(InfoXml, FailedStandardOutputExitsThreeAndAClosedPipeQuietly)
{
    // Filled in by hand because run() offers no way to redirect standard output.
    spawn_request request;
    request.program = ZELK_FE_TEST;
    request.args = {"zelk", "-listxml"};
    request.cwd = m_tmp.str();
    request.stdout_to = spawn_request::output::FILE;
    // On Linux each write to this device fails as if the disk were full, so the error appears
    // without filling anything.
    request.stdout_path = "/dev/full";
    spawn_result r = spawn_process(request);
    EXPECT_EQ(r.exit_code(), 3);
    EXPECT_EQ(r.err, "Error writing to standard output\n");

    // The same request is used again with only the kind of output changed. A reader that has gone
    // away, as when output is piped into a command that stops early, is not reported as an error.
    request.stdout_to = spawn_request::output::CLOSED_PIPE;
    r = spawn_process(request);
    // 141 is 128 + 13, the code a shell gives for a process ended by SIGPIPE, whose number is 13.
    EXPECT_EQ(r.exit_code(), 141);
    EXPECT_EQ(r.err, "");
}

TEST_F(InfoXml, AConfigurationThatThrowsEndsTheDocumentWithoutItsEndTag)
{
    spawn_result const r = run({"-listxml"}, ZELK_FE_BROKEN);
    EXPECT_NE(r.exit_code(), 0);
    // The end tag is what tells a reader that the document is whole. After an exception it must
    // stay out, so that the cut-off text fails to parse instead of passing for a shorter list.
    EXPECT_EQ(r.out.find("</zelk>"), std::string::npos);
    EXPECT_FALSE(r.err.empty());
}

TEST_F(InfoXml, CommandLineAndIniDoNotChangeTheDocument)
{
    // the slot and the BIOS of systems that have them, from an INI file and the command line
    std::string const plain = document({}, "out.xml", ZELK_XML_TEST);
    // Shows that the document has a slot with "card" as its default. If it had none, "slot bus"
    // would have nothing to change and the comparisons below would prove nothing.
    ASSERT_NE(plain.find("<slotoption name=\"card\" devname=\"test_card\" default=\"yes\"/>"), std::string::npos);
    // Written only after the plain document was made, so that the first run sees no INI file. It
    // stays in place for the last run too, where -bios is given on top of it.
    write_file(tmp("zelk.ini"), "slot bus\nbios b1\nrefreshspeed 1\n");
    EXPECT_EQ(document({}, "out.xml", ZELK_XML_TEST), plain);
    EXPECT_EQ(document({"-bios", "b1"}, "out.xml", ZELK_XML_TEST), plain);
}

// The control summary, switches with their conditions and the adjusters of one system, byte for byte.
TEST_F(InfoXml, InputSummarySwitchesAndAdjusters)
{
    ZELK_REQUIRE_TOOL("xmllint");
    std::string const raw = document({"xminput"}, "out.xml", ZELK_XML_TEST);
    ASSERT_EQ(xmllint_valid(), 0);
    // One long fragment is searched for, so the order of elements and attributes and the tabs are
    // fixed as well. Values are kept in place under their mask and not shifted down: mask 12
    // covers bits 2 and 3, and "Some" is 4, not 1. The default is found by value, so "3" and "3
    // Again", both 2, are both marked. A condition is nested in the switch or in the single
    // setting it belongs to.
    EXPECT_NE(raw.find("\t\t<input players=\"3\" coins=\"3\" service=\"yes\" tilt=\"yes\">\n"
                       "\t\t\t<control type=\"joy\" player=\"1\" buttons=\"2\" ways=\"8\"/>\n"
                       "\t\t\t<control type=\"paddle\" player=\"1\" minimum=\"0\" maximum=\"255\" sensitivity=\"30\" "
                       "keydelta=\"10\" reverse=\"yes\"/>\n"
                       "\t\t\t<control type=\"joy\" player=\"2\" buttons=\"3\" reqbuttons=\"2\" ways=\"4\"/>\n"
                       "\t\t\t<control type=\"joy\" player=\"3\" buttons=\"2\" ways=\"vertical2\"/>\n"
                       "\t\t</input>\n"
                       "\t\t<dipswitch name=\"Lives\" tag=\"DSW\" mask=\"3\">\n"
                       "\t\t\t<diplocation name=\"SW1\" number=\"1\"/>\n"
                       "\t\t\t<diplocation name=\"SW1\" number=\"2\" inverted=\"yes\"/>\n"
                       "\t\t\t<dipvalue name=\"1\" value=\"0\"/>\n"
                       "\t\t\t<dipvalue name=\"2\" value=\"1\"/>\n"
                       "\t\t\t<dipvalue name=\"3\" value=\"2\" default=\"yes\"/>\n"
                       "\t\t\t<dipvalue name=\"3 Again\" value=\"2\" default=\"yes\"/>\n"
                       "\t\t</dipswitch>\n"
                       "\t\t<dipswitch name=\"Bonus\" tag=\"DSW\" mask=\"12\">\n"
                       "\t\t\t<condition tag=\"CFG\" mask=\"1\" relation=\"ne\" value=\"1\"/>\n"
                       "\t\t\t<dipvalue name=\"None\" value=\"0\" default=\"yes\"/>\n"
                       "\t\t\t<dipvalue name=\"Some\" value=\"4\">\n"
                       "\t\t\t\t<condition tag=\"DSW\" mask=\"3\" relation=\"eq\" value=\"2\"/>\n"
                       "\t\t\t</dipvalue>\n"
                       "\t\t</dipswitch>\n"
                       "\t\t<configuration name=\"Mode\" tag=\"CFG\" mask=\"1\">\n"
                       "\t\t\t<confsetting name=\"A\" value=\"0\" default=\"yes\"/>\n"
                       "\t\t\t<confsetting name=\"B\" value=\"1\"/>\n"
                       "\t\t</configuration>\n"
                       "\t\t<port tag=\":ADJ\">\n"),
              std::string::npos)
        << raw;
    // Adjusters follow the last port and come directly before the driver element, although the
    // field belongs to the port :ADJ listed above them.
    EXPECT_NE(raw.find("\t\t</port>\n\t\t<adjuster name=\"Volume\" default=\"50\"/>\n\t\t<driver "), std::string::npos)
        << raw;
    // Devices that number their own players from the first follow the system's players; each
    // device with keyboard keys moves the keyboards on by one.
    std::string const pads = document({"xmpads"}, "pads.xml", ZELK_XML_TEST);
    // Controls are listed by rising player number, and one player may have several: player 2 has a
    // joystick and a keyboard. The players attribute is the highest number, 3, not the four
    // controls. Coins, service and tilt are left out here instead of being written as zero or no.
    EXPECT_NE(pads.find("\t\t<input players=\"3\">\n"
                        "\t\t\t<control type=\"keyboard\" player=\"1\" buttons=\"2\"/>\n"
                        "\t\t\t<control type=\"joy\" player=\"2\" buttons=\"1\" ways=\"vertical2\"/>\n"
                        "\t\t\t<control type=\"keyboard\" player=\"2\" buttons=\"1\"/>\n"
                        "\t\t\t<control type=\"joy\" player=\"3\" buttons=\"1\" ways=\"vertical2\"/>\n"
                        "\t\t</input>\n"),
              std::string::npos)
        << pads;
    // Twelve cards: twelve players counted, controls only for the ten the summary holds.
    document({"xmcards"}, "cards.xml", ZELK_XML_TEST);
    EXPECT_EQ(xpath("string(//machine[@name=\"xmcards\"]/input/@players)", "cards.xml"), "12");
    EXPECT_EQ(xpath("count(//machine[@name=\"xmcards\"]/input/control[@type=\"joy\"])", "cards.xml"), "10");
    // Together with the count this shows that the kept controls run up to player 10 and that
    // players 11 and 12 are the ones dropped.
    EXPECT_EQ(xpath("string(//machine[@name=\"xmcards\"]/input/control[last()]/@player)", "cards.xml"), "10");
    // A system without input fields still has the element, empty.
    document({"xmyear1"}, "plain.xml", ZELK_XML_TEST);
    // The value "0" also proves that the element is there, since a missing one would give an empty
    // text.
    EXPECT_EQ(xpath("string(//machine[@name=\"xmyear1\"]/input/@players)", "plain.xml"), "0");
    EXPECT_EQ(xpath("count(//machine[@name=\"xmyear1\"]/input/*)", "plain.xml"), "0");
}

TEST_F(InfoXml, EdgeCasesOfTheElementWriters)
{
    ZELK_REQUIRE_TOOL("xmllint");
    std::string const raw = document({}, "out.xml", ZELK_XML_TEST);
    ASSERT_EQ(xmllint_valid(), 0);
    // Some numbers can be worked out. The pixel clock of "main" is htotal x vtotal x refresh: 384
    // x 264 x 60 = 6082560. The RAM option "4M <&>" is 4 x 1024 x 1024 = 4194304. The analog mask
    // 65280 is 0xFF00 in decimal, the upper byte of a 16-bit value.
    struct
    {
        // Positions such as rom[1] start at one and follow document order, so these rows also fix
        // the order of the elements. string() of several nodes takes only the first, which is why
        // a row about a single element is often paired with a count.
        char const *expression;
        char const *expected;
    } const cases[] = {
        // samples: the first shared set, each device's names once, case kept apart
        {"string(//machine[@name=\"xmsamples\"]/@sampleof)", "shared"},
        {"count(//machine[@name=\"xmsamples\"]/sample)", "5"},
        {"string(//machine[@name=\"xmsamples\"]/sample[2]/@name)", "boom"},
        {"string(//machine[@name=\"xmsamples\"]/sample[3]/@name)", "hit"},
        {"string(//machine[@name=\"xmsamples\"]/sample[5]/@name)", "Hit"},
        {"count(//machine[@name=\"xmsamples\"]/sample[@name=\"shared\" or @name=\"*shared\"])", "0"},
        {"count(//machine[@name=\"xmroms\"]/@sampleof)", "0"},
        // RAM options: the default among the extras, or written last; only the ":ram" device
        {"count(//machine[@name=\"xmram\"]/ramoption)", "3"},
        {"string(//machine[@name=\"xmram\"]/ramoption[@default=\"yes\"]/@name)", "1024K"},
        {"string(//machine[@name=\"xmram\"]/ramoption[1])", "524288"},
        {"count(//machine[@name=\"xmramlast\"]/ramoption)", "3"},
        {"string(//machine[@name=\"xmramlast\"]/ramoption[3]/@name)", "4M <&>"},
        {"string(//machine[@name=\"xmramlast\"]/ramoption[3]/@default)", "yes"},
        {"string(//machine[@name=\"xmramlast\"]/ramoption[3])", "4194304"},
        {"count(//machine[@name=\"xmramlast\"]/ramoption[@default])", "1"},
        {"count(//machine[@name=\"ram\"]/ramoption)", "0"},
        // source files from the project root, a device's after "src/"
        {"string(//machine[@name=\"xmsamples\"]/@sourcefile)", "tests/support/xmlsystems.cpp"},
        {"string(//machine[@name=\"samples\"]/@sourcefile)", "devices/sound/samples/samples.cpp"},
        {"count(//machine[@name=\"samples\"]/sample)", "0"},
        // years: written, absent, empty
        {"string(//machine[@name=\"xmyear1\"]/year)", "199?"},
        {"count(//machine[@name=\"xmyear2\"]/year)", "0"},
        {"count(//machine[@name=\"xmyear3\"]/year)", "1"},
        {"string(//machine[@name=\"xmyear3\"]/year)", ""},
        // driver status from flags and features
        {"string(//machine[@name=\"xmmech\"]/driver/@status)", "preliminary"},
        {"string(//machine[@name=\"xmmech\"]/driver/@emulation)", "good"},
        {"string(//machine[@name=\"xmmech\"]/@ismechanical)", "yes"},
        {"string(//machine[@name=\"xmsound\"]/driver/@status)", "imperfect"},
        {"string(//machine[@name=\"xmsound\"]/driver/@savestate)", "supported"},
        {"string(//machine[@name=\"xmprot\"]/driver/@status)", "preliminary"},
        {"string(//machine[@name=\"xmfeat\"]/driver/@emulation)", "preliminary"},
        {"string(//machine[@name=\"xmfeat\"]/driver/@cocktail)", "preliminary"},
        {"string(//machine[@name=\"xmfeat\"]/driver/@unofficial)", "yes"},
        // imperfect in the own type, unemulated in a subdevice
        {"string(//machine[@name=\"xmfeat\"]/feature[@type=\"sound\"]/@status)", "imperfect"},
        {"string(//machine[@name=\"xmfeat\"]/feature[@type=\"sound\"]/@overall)", "unemulated"},
        {"count(//machine[@name=\"xmfeat\"]/feature[@type=\"timing\"]/@overall)", "0"},
        // a subdevice's own unemulated feature, in its device entry
        {"string(//machine[@name=\"xml_mute\"]/feature[@type=\"sound\"]/@status)", "unemulated"},
        // BIOS sets: the last default entry, compared exactly
        {"count(//machine[@name=\"xmroms\"]/biosset)", "2"},
        {"string(//machine[@name=\"xmroms\"]/biosset[@default=\"yes\"]/@name)", "b2"},
        // BIOS-bound files first, the second named by reading ahead
        {"string(//machine[@name=\"xmroms\"]/rom[1]/@name)", "bios1.bin"},
        {"string(//machine[@name=\"xmroms\"]/rom[1]/@bios)", "b1"},
        {"string(//machine[@name=\"xmroms\"]/rom[2]/@bios)", "b2"},
        {"string(//machine[@name=\"xmroms\"]/rom[3]/@name)", "plain.bin"},
        // load groups
        {"string(//machine[@name=\"xmroms\"]/rom[@name=\"plain.bin\"]/@size)", "65536"},
        {"string(//machine[@name=\"xmroms\"]/rom[@name=\"twice.bin\"]/@size)", "16384"},
        {"string(//machine[@name=\"xmroms\"]/rom[@name=\"twice.bin\"]/@offset)", "10000"},
        // no dump and bad dump
        {"string(//machine[@name=\"xmroms\"]/rom[@name=\"nodump.bin\"]/@status)", "nodump"},
        {"count(//machine[@name=\"xmroms\"]/rom[@name=\"nodump.bin\"]/@*[name()=\"crc\" or name()=\"sha1\" or "
         "name()=\"merge\"])",
         "0"},
        {"string(//machine[@name=\"xmroms\"]/rom[@name=\"bad.bin\"]/@status)", "baddump"},
        {"string(//machine[@name=\"xmroms\"]/rom[@name=\"bad.bin\"]/@crc)", "33333333"},
        {"string(//machine[@name=\"xmroms\"]/rom[@name=\"reg.bin\"]/@region)", "a&<b"},
        {"string(//machine[@name=\"xmroms\"]/rom[@name=\"reg.bin\"]/@optional)", "yes"},
        {"string(//machine[@name=\"xmroms\"]/disk/@writable)", "no"},
        {"string(//machine[@name=\"xmroms\"]/disk/@region)", "disks"},
        {"count(//machine[@name=\"xmroms\"]/disk/@size)", "0"},
        // merge names from the parent, and from the grandparent
        {"string(//machine[@name=\"xmclone\"]/rom[@name=\"renamed.bin\"]/@merge)", "plain.bin"},
        {"count(//machine[@name=\"xmclone\"]/rom[@name=\"own.bin\"]/@merge)", "0"},
        {"string(//machine[@name=\"xmclone2\"]/rom[@name=\"deep.bin\"]/@merge)", "twice.bin"},
        {"string(//machine[@name=\"xmclone2\"]/rom[@name=\"again.bin\"]/@merge)", "own.bin"},
        // a device type that shares another type's ROMs
        {"string(//machine[@name=\"xml_shared\"]/@romof)", "xml_romdev"},
        {"string(//machine[@name=\"xml_shared\"]/rom/@merge)", "devrom.bin"},
        {"count(//machine[@name=\"xml_romdev\"]/rom/@merge)", "0"},
        // chips: every cpu first, then audio; a sound device that is no chip is left out
        {"string(//machine[@name=\"xmchips\"]/chip[1]/@type)", "cpu"},
        {"string(//machine[@name=\"xmchips\"]/chip[1]/@tag)", "maincpu"},
        {"string(//machine[@name=\"xmchips\"]/chip[1]/@clock)", "1000000"},
        {"string(//machine[@name=\"xmchips\"]/chip[2]/@tag)", "aspk"},
        {"count(//machine[@name=\"xmchips\"]/chip[@tag=\"silent\"])", "0"},
        {"string(//machine[@name=\"xmchips\"]/sound/@channels)", "2"},
        {"count(//machine[@name=\"xmchips\"]/device_ref[@name=\"speaker\"])", "2"},
        {"count(//machine[@name=\"xml_silent\"]/sound)", "1"},
        // displays
        {"string(//machine[@name=\"xmdisplay\"]/display[@tag=\"main\"]/@pixclock)", "6082560"},
        {"string(//machine[@name=\"xmdisplay\"]/display[@tag=\"main\"]/@htotal)", "384"},
        {"string(//machine[@name=\"xmdisplay\"]/display[@tag=\"main\"]/@vtotal)", "264"},
        {"string(//machine[@name=\"xmdisplay\"]/display[@tag=\"main\"]/@rotate)", "90"},
        {"string(//machine[@name=\"xmdisplay\"]/display[@tag=\"zero\"]/@refresh)", "0.000000"},
        {"count(//machine[@name=\"xmdisplay\"]/display[@tag=\"zero\"]/@pixclock)", "0"},
        {"count(//machine[@name=\"xmdisplay\"]/display[@tag=\"huge\"]/@pixclock)", "0"},
        {"string(//machine[@name=\"xmdisplay\"]/display[@tag=\"huge\"]/@htotal)", "70000"},
        {"string(//machine[@name=\"xmdisplay\"]/display[@tag=\"vbl\"]/@width)", "64"},
        {"count(//machine[@name=\"xmdisplay\"]/display[@tag=\"vbl\"]/@pixclock | "
         "//machine[@name=\"xmdisplay\"]/display[@tag=\"vbl\"]/@htotal)",
         "0"},
        {"count(//machine[@name=\"xmdisplay\"]/display[@tag=\"vec\"]/@width)", "0"},
        {"string(//machine[@name=\"xmdisplay\"]/display[@tag=\"vec\"]/@refresh)", "50.000000"},
        {"count(//machine[@name=\"xmdisplay\"]/device_ref[@name=\"screen\"])", "5"},
        // ports in tag order with their full tags; one without analog fields still listed
        {"string(//machine[@name=\"xmports\"]/port[1]/@tag)", ":AN&<1"},
        {"string(//machine[@name=\"xmports\"]/port[1]/analog[2]/@mask)", "65280"},
        {"count(//machine[@name=\"xmports\"]/port[1]/analog)", "2"},
        {"string(//machine[@name=\"xmports\"]/port[2]/@tag)", ":IN0"},
        {"count(//machine[@name=\"xmports\"]/port[2]/analog)", "0"},
        // media devices
        {"string(//machine[@name=\"xmslots\"]/device[@tag=\"cart\"]/@interface)", "xm_cart"},
        {"string(//machine[@name=\"xmslots\"]/device[@tag=\"cart\"]/@mandatory)", "1"},
        {"string(//machine[@name=\"xmslots\"]/device[@tag=\"cart\"]/instance/@briefname)", "cart1"},
        {"count(//machine[@name=\"xmslots\"]/device[@tag=\"cart\"]/extension)", "3"},
        {"string(//machine[@name=\"xmslots\"]/device[@tag=\"cart\"]/extension[2]/@name)", ""},
        {"string(//machine[@name=\"xmslots\"]/device[@tag=\"cart\"]/extension[3]/@name)", "rom"},
        {"string(//machine[@name=\"xmslots\"]/device[@tag=\"rom\"]/@fixed_image)", "1"},
        {"count(//machine[@name=\"xmslots\"]/device[@tag=\"rom\"]/*)", "0"},
        {"count(//machine[@name=\"xmslots\"]/device[@tag=\"rom\"]/@interface)", "0"},
        // slots: the fixed one is not listed, a card's own slot is, with its inner colon
        {"count(//machine[@name=\"xmslots\"]/slot[@name=\"fixed\"])", "0"},
        {"count(//machine[@name=\"xmslots\"]/slot[@name=\"fixed:bus:sub\"])", "1"},
        {"count(//machine[@name=\"xmslots\"]/slot[@name=\"slot\"]/slotoption)", "2"},
        {"string(//machine[@name=\"xmslots\"]/slot[@name=\"slot\"]/slotoption[@default=\"yes\"]/@name)", "card"},
        {"string(//machine[@name=\"xmslots\"]/slot[@name=\"slot\"]/slotoption[@name=\"bus\"]/@devname)",
         "test_bus_card"},
        {"count(//machine[@name=\"xmslots\"]//slotoption[@name=\"internal\"])", "0"},
        // a device entry's own slot is not listed; a subdevice's keeps its leading colon
        {"count(//machine[@name=\"test_slot\"]/slot)", "0"},
        {"count(//machine[@name=\"test_bus_card\"]/slot[@name=\":sub\"])", "1"},
        // software lists
        {"string(//machine[@name=\"xmslots\"]/softwarelist[@tag=\"swlist\"]/@status)", "original"},
        {"string(//machine[@name=\"xmslots\"]/softwarelist[@tag=\"swlist\"]/@filter)", "a&b"},
        {"string(//machine[@name=\"xmslots\"]/softwarelist[@tag=\"compat\"]/@status)", "compatible"},
        {"count(//machine[@name=\"xmslots\"]/softwarelist[@tag=\"compat\"]/@filter)", "0"},
        {"count(//machine[@name=\"software_list\"]/softwarelist)", "0"},
    };
    for (auto const &c : cases)
        EXPECT_EQ(xpath(c.expression), c.expected) << c.expression;

    // markup in texts is escaped in the raw document
    EXPECT_NE(raw.find("<description>Marks &amp; &lt;&quot;Quotes&quot;&gt;</description>"), std::string::npos);
    EXPECT_NE(raw.find(" region=\"a&amp;&lt;b\""), std::string::npos);
    EXPECT_NE(raw.find("<port tag=\":AN&amp;&lt;1\">"), std::string::npos);
    EXPECT_NE(raw.find("description=\"BIOS &quot;Two&quot;\" default=\"yes\"/>"), std::string::npos);
    // The tag ends right after the refresh, with a space before the slash. This fits the vector
    // display of xmdisplay, which has 50 Hz and no size; the space is part of the expected bytes.
    EXPECT_NE(raw.find(" refresh=\"50.000000\" />\n"), std::string::npos);

    // each system alone, and a device type with shared ROMs alone
    for (char const *name :
         {"xmroms", "xmclone2", "xmdisplay", "xmchips", "xmfeat", "xmslots", "xml_shared", "test_bus_card"})
    {
        // A short document has to satisfy the DTD as well as the full one, also when the name is a
        // device type, such as xml_shared or test_bus_card, and no system is listed.
        document({name}, "one.xml", ZELK_XML_TEST);
        EXPECT_EQ(xmllint_valid("one.xml"), 0) << name;
    }
}

} // namespace
