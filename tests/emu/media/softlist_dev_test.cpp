// The software list device: parsing along the hash path, look-ups, filters, suggestions, and
// the validity checks of a list.
#include "emu/softlist_dev.h"

#include "mediasystems.h"

#include "emu/emuopts.h"
#include "emu/mconfig.h"
#include "emu/validity.h"

#include "tests/support/imagedevices.h"
#include "tests/support/outputcapture.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace
{

using zelk::test::media_configuration;
using zelk::test::output_capture;
using zelk::test::write_file;

// The hash path is the temporary directory, so a list device named alpha is looked for as
// alpha.xml among the files the test has written there.
class SoftlistDevice : public zelk::test::TempDirTest
{
protected:
    SoftlistDevice() { m_options.set_value("hashpath", m_tmp.str(), 151); }

    // A configuration with one list device per entry: name, status, filter.
    struct list_spec
    {
        // The tests pass string literals for both pointers, so the text outlives the
        // configuration. A null filter means that no filtering is done.
        char const *name;
        softlist_status status;
        char const *filter;
    };
    // Builds medsys with the devices tagged list0, list1 and so on in the order of the specs, and
    // on request an image device tagged cart. The tags are what list() and the look-ups of "cart"
    // rely on later.
    std::unique_ptr<machine_config> make_config(std::vector<list_spec> specs, bool with_image = false)
    {
        // The callback runs while the machine_config is being constructed, so scope has to stay
        // alive until the return statement has built it. Its destructor then clears the static
        // callback, which keeps one test's devices out of the next configuration.
        media_configuration scope(
            [specs, with_image](machine_config &config, device_t &)
            {
                int index = 0;
                for (list_spec const &spec : specs)
                {
                    std::string const tag = "list" + std::to_string(index++);
                    auto &dev = dynamic_cast<software_list_device &>(*config.device_add(tag.c_str(), SOFTWARE_LIST, 0));
                    dev.set_list_name(spec.name).set_list_status(spec.status).set_filter(spec.filter);
                }
                if (with_image)
                {
                    auto &img =
                        dynamic_cast<zelk::test::test_image_device &>(*config.device_add("cart", TEST_IMAGE_DEVICE, 0));
                    // Two interface names, so that parts of either kind in alpha_list can find
                    // this device.
                    img.set_interface("aaa_cart,bbb_cart");
                }
            });
        return std::make_unique<machine_config>(driver_medsys, m_options);
    }

    // The index must belong to a spec given to make_config, since the looked-up pointer is
    // dereferenced at once. A device of another type would make the reference cast throw
    // std::bad_cast.
    software_list_device &list(machine_config &config, int index)
    {
        return dynamic_cast<software_list_device &>(*config.device(("list" + std::to_string(index)).c_str()));
    }

    emu_options m_options;
};

// The order and spelling of the items matter to the look-ups: alpha stands before alps, so a
// pattern that fits both yields alpha, and Upper has a capital that a lower-cased search cannot
// equal. In beta, p1, p2 and p4 have interfaces that the cart device lists, while p3 has one it
// does not list and also asks not to be mounted.
char const *const alpha_list = R"(<softwarelist name="alpha" description="Alpha List">
<software name="alpha"><description>Alpha Game</description><year>1990</year><publisher>P</publisher>
  <part name="cart" interface="aaa_cart"/></software>
<software name="alps"><description>Alps</description><year>1990</year><publisher>P</publisher>
  <part name="cart" interface="aaa_cart"><feature name="compatibility" value="NTSC,PAL"/></part></software>
<software name="Upper"><description>Upper Case</description><year>1990</year><publisher>P</publisher>
  <part name="cart" interface="aaa_cart"><feature name="incompatibility" value="NTSC"/></part></software>
<software name="beta"><description>Beta Game</description><year>1991</year><publisher>P</publisher>
  <part name="p1" interface="aaa_cart"/><part name="p2" interface="aaa_cart"/>
  <part name="p3" interface="zzz_flop"><feature name="automount" value="no"/></part>
  <part name="p4" interface="bbb_cart"><feature name="automount" value="No"/></part></software>
</softwarelist>
)";

TEST_F(SoftlistDevice, ParsesOnceAlongHashPathAndFinds)
{
    write_file(tmp("alpha.xml"), alpha_list);
    auto config = make_config({{"alpha", softlist_status::ORIGINAL, nullptr}});
    software_list_device &dev = list(*config, 0);
    EXPECT_EQ(dev.type().shortname(), std::string_view("software_list"));
    EXPECT_EQ(dev.type().fullname(), std::string_view("Software List"));
    // This has to come before the other queries, because description() below makes the device read
    // its file.
    EXPECT_EQ(dev.file_name(), ""); // nothing read until asked
    EXPECT_EQ(dev.description(), "Alpha List");
    EXPECT_EQ(dev.short_name(), "alpha");
    EXPECT_EQ(dev.errors(), "");
    EXPECT_EQ(dev.items().size(), 4u);

    struct find_case
    {
        char const *look_for;
        char const *found; // null: nothing
    };
    // A plain name is found when its lower-cased form equals the item's name exactly: "Alpha"
    // becomes "alpha" and is found, "Upper" becomes "upper" and differs from the item Upper. With
    // a wildcard the comparison ignores case, so "UPP*" does find Upper. What follows a star plays
    // no part, so "a*x" gives alpha although that name has no x. For "al?s" the item alpha fails
    // at its fourth letter and alps is next.
    static find_case const cases[] = {
        {"Alpha", "alpha"}, {"alpha", "alpha"}, {"Upper", nullptr}, {"upper", nullptr},
        {"UPP*", "Upper"},  {"alp*", "alpha"},  {"al?s", "alps"},   {"a*x", "alpha"},
        {"", nullptr},      {"gamma", nullptr}, {"b?ta", "beta"},
    };
    for (find_case const &c : cases)
    {
        software_info const *const info = dev.find(c.look_for);
        if (c.found)
        {
            // The fatal form is needed because the next line dereferences the pointer.
            ASSERT_NE(info, nullptr) << c.look_for;
            EXPECT_EQ(info->short_name(), c.found) << c.look_for;
        }
        else
            EXPECT_EQ(info, nullptr) << c.look_for;
    }

    // A second parse only happens after a release, which reads the changed file.
    write_file(tmp("alpha.xml"), "<softwarelist><software name=\"new\"/></softwarelist>");
    // The file already holds the new item, but the items parsed earlier are still the ones
    // searched.
    EXPECT_EQ(dev.find("new"), nullptr);
    dev.release();
    EXPECT_NE(dev.find("new"), nullptr);
    // One item and not five: the new parse replaces the four old records instead of adding to
    // them.
    EXPECT_EQ(dev.items().size(), 1u);
}

// A list whose file does not exist is no error: it has no items, look-ups give null, and only the
// verbose channel tells that the file was not found.
TEST_F(SoftlistDevice, MissingFileIsAnEmptyList)
{
    auto config = make_config({{"missing", softlist_status::ORIGINAL, nullptr}});
    m_options.set_value("verbose", 1, 151);
    // The capture and the verbose option must both be in place before items() is called, because
    // that call triggers the search for the file and with it the message.
    output_capture capture;
    software_list_device &missing = list(*config, 0);
    EXPECT_TRUE(missing.items().empty());
    EXPECT_EQ(missing.errors(), "");
    EXPECT_EQ(missing.find("x"), nullptr);
    EXPECT_NE(capture.verbose().find(":list0: Software list missing.xml not found\n"), std::string::npos)
        << capture.verbose();
}

// Incompatibility is judged before compatibility. The part incompat names NTSC in both features
// and is refused for the filter NTSC. For PAL neither feature holds the word, so the result is
// FILTER_MISSING instead. A part without either feature passes whatever the filter is.
TEST_F(SoftlistDevice, FilterCompatibility)
{
    write_file(tmp("f.xml"), R"(<softwarelist>
<software name="s"><part name="both" interface="i"><feature name="compatibility" value="NTSC,PAL"/></part>
<part name="incompat" interface="i"><feature name="incompatibility" value="NTSC"/><feature name="compatibility" value="NTSC"/></part>
<part name="xpal" interface="i"><feature name="compatibility" value="NTSC,XPAL"/></part>
<part name="plain" interface="i"/>
<part name="jp" interface="i"><feature name="compatibility" value="JP"/></part></software>
</softwarelist>)");
    struct filter_case
    {
        char const *filter;
        // One expected result for each part of f.xml, in the order in which the parts stand there.
        softlist_filter_result both, incompat, xpal, plain, jp;
    };
    // For the filter PAL the text looked for is "PAL,", which occurs in "NTSC,PAL," and also in
    // "NTSC,XPAL,", so xpal passes. One matching word is enough: "JP,PAL" accepts both through PAL
    // and jp through JP. A null filter accepts even the part that declares an incompatibility,
    // unlike the empty one.
    static filter_case const cases[] = {
        {nullptr, FILTER_COMPATIBLE, FILTER_COMPATIBLE, FILTER_COMPATIBLE, FILTER_COMPATIBLE, FILTER_COMPATIBLE},
        {"NTSC", FILTER_COMPATIBLE, FILTER_INCOMPATIBLE, FILTER_COMPATIBLE, FILTER_COMPATIBLE, FILTER_MISSING},
        // Words match as substrings of the value with a comma appended.
        {"PAL", FILTER_COMPATIBLE, FILTER_MISSING, FILTER_COMPATIBLE, FILTER_COMPATIBLE, FILTER_MISSING},
        {"JP,PAL", FILTER_COMPATIBLE, FILTER_MISSING, FILTER_COMPATIBLE, FILTER_COMPATIBLE, FILTER_COMPATIBLE},
        // The empty filter is the single word ",", which every value with its comma holds.
        {"", FILTER_COMPATIBLE, FILTER_INCOMPATIBLE, FILTER_COMPATIBLE, FILTER_COMPATIBLE, FILTER_COMPATIBLE},
    };
    for (filter_case const &c : cases)
    {
        // The filter is set while the device is being configured, so each row needs a
        // configuration of its own.
        auto config = make_config({{"f", softlist_status::ORIGINAL, c.filter}});
        software_list_device &dev = list(*config, 0);
        software_info const *const info = dev.find("s");
        ASSERT_NE(info, nullptr);
        // The loop below pairs parts and results by position without checking i, so a part added
        // to f.xml needs an entry here and in each row of the table.
        softlist_filter_result const expected[] = {c.both, c.incompat, c.xpal, c.plain, c.jp};
        int i = 0;
        for (software_part const &part : info->parts())
            EXPECT_EQ(dev.is_compatible(part), expected[i++]) << (c.filter ? c.filter : "null") << " " << part.name();
    }
}

// Penalties that need no arithmetic: an identical name costs nothing, a name sharing no
// character with the search costs the most, and equal penalties keep file order.
TEST_F(SoftlistDevice, ApproximateMatchesAndTheirDisplay)
{
    // The names qqq, zzz and www share no letter with the search bbbb, nor do their descriptions,
    // so they tie for the worst penalty and their order in the file decides. The item www has a
    // different interface and drops out once aaa_cart is asked for.
    write_file(tmp("near.xml"), R"(<softwarelist description="Near">
<software name="qqq"><description>Qq</description><part name="c" interface="aaa_cart"/></software>
<software name="bbbb"><description>Bb Game</description><part name="c1" interface="aaa_cart"/><part name="c2" interface="aaa_cart"/></software>
<software name="zzz"><description>Zz</description><part name="c" interface="aaa_cart"/></software>
<software name="www"><description>Ww</description><part name="c" interface="zzz_flop"/></software>
</softwarelist>)");
    write_file(tmp("other.xml"), R"(<softwarelist description="Other">
<software name="bbbb"><description>Bbbb</description><part name="c" interface="aaa_cart"/></software>
</softwarelist>)");
    write_file(tmp("empty.xml"), "<softwarelist/>");
    auto config = make_config({{"near", softlist_status::ORIGINAL, nullptr},
                               {"empty", softlist_status::ORIGINAL, nullptr},
                               {"other", softlist_status::COMPATIBLE, nullptr}});

    // The slots start as null, so a slot left unfilled shows up as "-" in the names. Four items
    // for five slots leave exactly one.
    software_info const *matches[5] = {};
    list(*config, 0).find_approx_matches("BBBB", 5, matches, nullptr);
    std::vector<std::string> names;
    for (software_info const *m : matches)
        names.push_back(m ? m->short_name() : "-");
    // bbbb once although two parts match; a full slot array drops the worst.
    EXPECT_EQ(names, (std::vector<std::string>{"bbbb", "qqq", "zzz", "www", "-"}));
    // With aaa_cart asked for, three items qualify for two slots. The tie between qqq and zzz goes
    // to the earlier one, so zzz is dropped.
    software_info const *two[2] = {};
    list(*config, 0).find_approx_matches("bbbb", 2, two, "aaa_cart");
    EXPECT_EQ(two[0]->short_name(), "bbbb");
    EXPECT_EQ(two[1]->short_name(), "qqq");
    // A negative number of slots is refused with an exception rather than treated as zero.
    EXPECT_THROW(list(*config, 0).find_approx_matches("x", -1, matches, nullptr), std::length_error);

    output_capture capture;
    // The suggestions go to the error channel. The list named empty has nothing to offer and gets
    // no heading, and www is absent because of its interface. The second heading differs from the
    // first because the list other was configured with the status COMPATIBLE.
    software_list_device::display_matches(*config, "aaa_cart", "bbbb");
    EXPECT_EQ(capture.errors(),
              "\n\"bbbb\" approximately matches the following\nsupported software items (best match first):\n\n"
              "* Software list \"near\" (Near) matches: \n"
              "bbbb              Bb Game\n"
              "qqq               Qq\n"
              "zzz               Zz\n"
              "\n"
              "* Compatible software list \"other\" (Other) matches: \n"
              "bbbb              Bbbb\n"
              "\n");

    capture.clear();
    // An empty search still prints the introduction, since the configuration has list devices, but
    // no list offers a match for it.
    software_list_device::display_matches(*config, nullptr, "");
    EXPECT_EQ(capture.errors(),
              "\n\"\" approximately matches the following\nsupported software items (best match first):\n\n");

    capture.clear();
    auto bare = make_config({});
    // Without a list device even the introduction is left out.
    software_list_device::display_matches(*bare, nullptr, "bbbb");
    EXPECT_EQ(capture.errors(), "");
}

// List devices are found by their configured name with case taken into account, so alpha and Alpha
// are two different lists and ALPHA is neither. Only alpha.xml is written, as the second device
// matters just for its name.
TEST_F(SoftlistDevice, FindByNameAndMountableImage)
{
    write_file(tmp("alpha.xml"), alpha_list);
    auto config = make_config(
        {{"alpha", softlist_status::ORIGINAL, nullptr}, {"Alpha", softlist_status::ORIGINAL, nullptr}}, true);
    EXPECT_EQ(software_list_device::find_by_name(*config, "alpha"), &list(*config, 0));
    EXPECT_EQ(software_list_device::find_by_name(*config, "Alpha"), &list(*config, 1));
    EXPECT_EQ(software_list_device::find_by_name(*config, "ALPHA"), nullptr);

    software_info const *const beta = list(*config, 0).find("beta");
    ASSERT_NE(beta, nullptr);
    // The callers dereference the result at once, so the name must be that of a part which beta
    // really has.
    auto part = [beta](char const *name) { return beta->find_part(name); };
    device_image_interface *const cart = dynamic_cast<device_image_interface *>(config->device("cart"));
    EXPECT_EQ(software_list_device::find_mountable_image(*config, *part("p1")), cart);
    EXPECT_EQ(software_list_device::find_mountable_image(*config, *part("p3")), nullptr); // automount "no"
    EXPECT_EQ(software_list_device::find_mountable_image(*config, *part("p4")), cart);    // "No" mounts
    // The part p1 would mount on cart, as shown above, so the null here comes from the predicate
    // that turns down each image offered to it.
    EXPECT_EQ(software_list_device::find_mountable_image(*config, *part("p1"),
                                                         [](device_image_interface const &) { return false; }),
              nullptr);
}

// Checks one list by calling internal_validity_check directly, which leaves out the rule of
// validity_check that a list is examined once in a run.
class SoftlistValidity : public SoftlistDevice
{
protected:
    // The error and verbose texts of a full check of one list file.
    std::pair<std::string, std::string> check(char const *text, char const *name = "v")
    {
        write_file(tmp(std::string(name) + ".xml"), text);
        auto config = make_config({{name, softlist_status::ORIGINAL, nullptr}});
        m_options.set_value("verbose", 1, 151);
        // The second argument selects quick mode, in which lists are not examined, so it has to be
        // false here. The texts are read after validate_end, and the returned pair holds its own
        // strings, so it stays valid when the checker and the configuration are gone.
        validity_checker checker(m_options, false);
        checker.validate_begin();
        list(*config, 0).internal_validity_check(checker);
        checker.validate_end();
        return {checker.error_text(), checker.verbose_text()};
    }
};

// Each fixture is compared with the whole error text, so it shows both that its message appears
// and that nothing else is reported. The wrapping softwarelist element has no name, which is
// accepted without a mismatch message.
TEST_F(SoftlistValidity, EveryMessage)
{
    struct fixture
    {
        char const *body;
        char const *errors;
    };
    // Each item is complete but for what its fixture breaks.
#define ITEM(name, parts)                                                                                              \
    "<software name=\"" name "\"><description>D " name "</description><year>1990</year><publisher>P</publisher>" parts \
    "</software>\n"
// These macros build the XML by joining adjacent string literals, so their arguments have to begin
// and end with a literal. They are undefined at the end of the test.
#define PART(name, rows) "<part name=\"" name "\" interface=\"i\">" rows "</part>"
#define AREA(size, roms) "<dataarea name=\"rom\" size=\"" size "\">" roms "</dataarea>"
#define ROM(name, offset, size)                                                                                        \
    "<rom name=\"" name "\" offset=\"" offset "\" size=\"" size                                                        \
    "\" crc=\"00000000\" sha1=\"0000000000000000000000000000000000000000\"/>"
    // Traced limits: r at 0x100 with size 0x100 ends at 0x200, past the area of 0x180, while s
    // ends at exactly 0x180 and fits. For the offset -16, 0xfffffff0 + 0x20 is 0x100000010; cut to
    // 32 bits it would be 0x10 and seem to fit. The name abcdefghijklmnopq has 17 letters, one too
    // many. The year "19?+" and the label "with space" are accepted, so they add no message. The
    // backslashes in '?\?\?' keep the compiler from reading a trigraph.
    static fixture const fixtures[] = {
        {"<software name=\"a\"><part name=\"p\" interface=\"i\"/></software>\n",
         "v.xml: a has no description\nv.xml: a has no year\nv.xml: a has no publisher\nv.xml: a part p has no data "
         "areas\n"},
        {"<software name=\"a\"><description>x</description><year>1</year><publisher>p</publisher></software>\n",
         "v.xml: a has no parts\n"},
        {ITEM("a", PART("p", AREA("4", ROM("r", "0", "4")))) ITEM("a", PART("p", AREA("4", ROM("r", "0", "4")))),
         "v.xml: a is a duplicate name (a)\nv.xml: a has duplicate description 'D a' (a)\n"},
        {"<software name=\"a\"><year>1</year><publisher>p</publisher>" PART(
             "p", AREA("4", ROM("r", "0", "4"))) "</software>"
                                                 "<software name=\"b\"><year>1</year><publisher>p</publisher>" PART(
                                                     "p", AREA("4", ROM("r", "0", "4"))) "</software>",
         "v.xml: a has no description\nv.xml: b has no description\nv.xml: b has duplicate description '' (a)\n"},
        {"<software name=\"a\" cloneof=\"a\"><description>x</description><year>1</year><publisher>p</publisher>" PART(
             "p", AREA("4", ROM("r", "0", "4"))) "</software>",
         "v.xml: a is set as a clone of itself\n"},
        {"<software name=\"a\" cloneof=\"zz\"><description>x</description><year>1</year><publisher>p</publisher>" PART(
             "p", AREA("4", ROM("r", "0", "4"))) "</software>",
         "v.xml: a is a clone of non-existent parent zz\n"},
        {ITEM("a",
              PART("p", AREA("4", ROM("r", "0",
                                      "4")))) "<software name=\"b\" "
                                              "cloneof=\"a\"><description>b</description><year>1</year><publisher>p</"
                                              "publisher>" PART(
                                                  "p",
                                                  AREA("4",
                                                       ROM("r", "0",
                                                           "4"))) "</software>"
                                                                  "<software name=\"c\" "
                                                                  "cloneof=\"b\"><description>c</description><year>1</"
                                                                  "year><publisher>p</publisher>" PART(
                                                                      "p", AREA("4", ROM("r", "0", "4"))) "</software>",
         "v.xml: c is a clone b which is a clone of a\n"},
        {ITEM("abcdefghijklmnopq", PART("p", AREA("4", ROM("r", "0", "4")))),
         "v.xml: abcdefghijklmnopq parent software name must be 16 characters or less\n"},
        {ITEM("a", PART("p", AREA("4", ROM("r", "0", "4")))) "<software name=\"abcdefghijklmnopq\" "
                                                             "cloneof=\"a\"><description>x</description><year>1</"
                                                             "year><publisher>p</publisher>" PART(
                                                                 "p", AREA("4", ROM("r", "0", "4"))) "</software>",
         "v.xml: abcdefghijklmnopq clone software name must be 16 characters or less\n"},
        {ITEM("A-b", PART("p", AREA("4", ROM("r", "0", "4")))), "v.xml: A-b contains invalid characters\n"},
        {"<software name=\"a\"><description>x</description><year>1990s</year><publisher>p</publisher>" PART(
             "p",
             AREA("4",
                  ROM("r", "0",
                      "4"))) "</software>"
                             "<software "
                             "name=\"b\"><description>y</description><year>19?+</year><publisher>p</publisher>" PART(
                                 "p", AREA("4", ROM("r", "0", "4"))) "</software>",
         "v.xml: a has an invalid year '1990s'\n"},
        {ITEM("a", PART("p", AREA("4", ROM("r", "0", "4"))) PART("p", AREA("4", ROM("r", "0", "4")))),
         "v.xml: a part p has duplicate name\n"},
        {ITEM("a", PART("abcdefghijklmnopq", AREA("4", ROM("r", "0", "4")))),
         "v.xml: a part abcdefghijklmnopq name must be 16 characters or less\n"},
        {ITEM("a", PART("P.1", AREA("4", ROM("r", "0", "4")))), "v.xml: a part P.1 contains invalid characters\n"},
        {ITEM("a", PART("p", "<dataarea name=\"Rom\" size=\"4\">" ROM("r", "0", "4") "</dataarea>")),
         "v.xml: a part p data area name 'Rom' contains invalid characters\n"},
        {ITEM("a", PART("p", AREA("4", ROM("a/b", "0", "4") ROM("\xc3\xa9", "0", "4") ROM("with space", "0", "4")))),
         "v.xml: a part p ROM label 'a/b' contains invalid characters\nv.xml: a part p ROM label '\xc3\xa9' contains "
         "invalid characters\n"},
        {ITEM("a",
              PART("p",
                   AREA("4",
                        "<rom name=\"r\" size=\"4\" crc=\"xyz\" sha1=\"0000000000000000000000000000000000000000\"/>"))),
         "v.xml: a part p ROM 'r' has invalid hash string 'RxyzS0000000000000000000000000000000000000000'\n"},
        {ITEM("a", PART("p", AREA("0x180", ROM("r", "0x100", "0x100") ROM("s", "0x80", "0x100")))),
         "v.xml: a part p ROM 'r' extends past the defined data area\n"},
        // In 64 bits: an offset of -16 reads as 0xfffffff0, whose 32-bit sum would wrap.
        {ITEM("a", PART("p", AREA("0x100", ROM("r", "-16", "0x20")))),
         "v.xml: a part p ROM 'r' extends past the defined data area\n"},
        // A fill past its area is reported under the last file's name, "???" before any.
        {ITEM("a", PART("p", AREA("4", "<rom size=\"8\" loadflag=\"fill\" value=\"0\"/>"))),
         "v.xml: a part p ROM '?\?\?' extends past the defined data area\n"},
        // A disk area never extends past nor is empty.
        {ITEM("a", PART("p", "<diskarea name=\"cd\"><disk name=\"d\" "
                             "sha1=\"0000000000000000000000000000000000000000\"/></diskarea>")),
         ""},
    };
    for (fixture const &f : fixtures)
    {
        // The temporary string lives until the whole expression has been evaluated, so the pointer
        // from c_str() stays valid throughout the call of check.
        auto const [errors, verbose] = check((std::string("<softwarelist>\n") + f.body + "</softwarelist>\n").c_str());
        EXPECT_EQ(errors, f.errors) << f.body;
    }

    // The rest: a long label and the list's own name.
    std::string const long_label(128, 'x');
    // The sum stands inside the macro arguments: the literals pasted before it join its left
    // operand and those after it its right one, which leaves literal + std::string + literal. The
    // label is 128 characters long, one over the limit. The list name has 25 letters, so it is too
    // long and also differs from the file name v.
    auto const [errors, verbose] = check(
        ("<softwarelist name=\"abcdefghijklmnopqrstuvwxy\">" ITEM(
             "a", PART("p", "<dataarea name=\"r\" size=\"4\">"
                            "<rom name=\"" +
                                long_label +
                                "\" size=\"4\" crc=\"00000000\" "
                                "sha1=\"0000000000000000000000000000000000000000\"/></dataarea>")) "</softwarelist>")
            .c_str());
    EXPECT_EQ(errors, "v.xml: Software list name abcdefghijklmnopqrstuvwxy does not match filename v\n"
                      "v.xml: abcdefghijklmnopqrstuvwxy software list name must be 24 characters or less\n"
                      "v.xml: a part p ROM label '" +
                          long_label + "' exceeds maximum 127 characters\n");
    // The only verbose line comes from the release of the list once it has been checked.
    EXPECT_EQ(verbose, ":list0: Resetting v\n");
#undef ROM
#undef AREA
#undef PART
#undef ITEM
}

TEST_F(SoftlistValidity, ParseErrorsGiveOneMessageAndTheListIsReleased)
{
    // Neither item has a description, year, publisher or part, yet none of that is reported: a
    // list with parse errors gets the one message that holds the parser's lines, and its items are
    // not examined further.
    auto const [errors, verbose] =
        check("<softwarelist>\n<software name=\"a\" x=\"1\"/>\n<software/>\n</softwarelist>\n");
    EXPECT_EQ(errors, "v.xml: Errors parsing software list:\n"
                      "v.xml(2.0): Unknown attribute: x\nv.xml(3.0): No name defined for item\n");
}

TEST_F(SoftlistValidity, EmptyAreasAreVerboseNotes)
{
    // An area is empty either because its size is 0, even with a ROM inside, or because it has no
    // ROM. The 4 bytes of r in the area of size 0 do not count as extending past it, so the error
    // text stays empty.
    auto const [errors, verbose] =
        check("<softwarelist><software name=\"a\"><description>x</description><year>1</year><publisher>p</publisher>"
              "<part name=\"p\" interface=\"i\"><dataarea name=\"zero\" size=\"0\"><rom name=\"r\" size=\"4\" "
              "crc=\"00000000\" sha1=\"0000000000000000000000000000000000000000\"/></dataarea>"
              "<dataarea name=\"e\" size=\"4\"/></part></software></softwarelist>");
    EXPECT_EQ(errors, "");
    EXPECT_EQ(
        verbose,
        "v.xml: a part p has empty data area 'zero' (warning)\nv.xml: a part p has empty data area 'e' (warning)\n"
        ":list0: Resetting v\n");
}

TEST_F(SoftlistValidity, OncePerRunAndNotInQuickMode)
{
    write_file(tmp("v.xml"), "<softwarelist><software name=\"a\"/></softwarelist>");
    // Both devices name the same list and differ only in status, which does not make them two
    // lists for the check. The item has four faults, so a second examination would double the text
    // expected below.
    auto config = make_config({{"v", softlist_status::ORIGINAL, nullptr}, {"v", softlist_status::COMPATIBLE, nullptr}});
    {
        validity_checker quick(m_options, true);
        quick.validate_begin();
        // This goes through validity_check, where quick mode and repeated lists are sorted out.
        // The faults in the file are real, so a count of 0 means that the list was skipped.
        for (int i = 0; i < 2; ++i)
            list(*config, i).validity_check(quick);
        quick.validate_end();
        EXPECT_EQ(quick.errors(), 0);
    }
    validity_checker full(m_options, false);
    full.validate_begin();
    for (int i = 0; i < 2; ++i)
        list(*config, i).validity_check(full);
    full.validate_end();
    EXPECT_EQ(full.error_text(),
              "v.xml: a has no description\nv.xml: a has no year\nv.xml: a has no publisher\nv.xml: a has no parts\n");
    // Released after the check: the next look-up parses the file again.
    write_file(tmp("v.xml"), "<softwarelist><software name=\"b\"/></softwarelist>");
    EXPECT_NE(list(*config, 0).find("b"), nullptr);
}

} // namespace
