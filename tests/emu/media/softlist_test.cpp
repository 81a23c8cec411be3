// The software list parser: records, rows, every message with its position, malformed and
// hostile input judged beside xmllint, and the identifier split.
#include "emu/softlist.h"

#include "lib/util/corefile.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <regex>

#include <sstream>

namespace
{

using zelk::test::run_command;
using zelk::test::shell_quote;

// Collects the outputs of one parse. The items are in a std::list, whose elements keep their
// addresses as it grows; that matters because a part refers back to the item that holds it.
struct parse_result
{
    std::string name;
    std::string description;
    std::list<software_info> items;
    std::string errors;
};

// Returns its result through a parameter because the fatal ASSERT macros need a function returning
// void. A failed assertion leaves only this function, so the caller goes on with an empty result.
// The name t.xml is just the label printed in messages, as the text is read from memory.
void parse_text(std::string_view text, parse_result &result)
{
    util::core_file::ptr file;
    ASSERT_FALSE(util::core_file::open_ram_copy(text.data(), text.size(), OPEN_FLAG_READ, file));
    std::ostringstream errors;
    parse_software_list(*file, "t.xml", result.name, result.description, result.items, errors);
    result.errors = errors.str();
}

std::string list(std::string_view body)
{
    return "<softwarelist name=\"t\" description=\"Test\">\n" + std::string(body) + "</softwarelist>\n";
}

// Every message, each from its own fixture, with the position expat reports: the line, and the
// column (from 0) of the element's start.
TEST(SoftlistParser, EveryMessageCarriesFileLineAndColumn)
{
    struct fixture
    {
        char const *body;
        char const *errors;
    };
    // One fault can lead to others: an item without a name opens no context, so its year tag is
    // refused at column 2 and the text of that tag at column 8, after two spaces and the six
    // characters of "<year>". Text is reported where its run begins, indentation included, hence
    // column 0 for "  text". An area may not share its name with an earlier ROM either, as the
    // last fixture shows. Hashes such as "1" are accepted, since the parser does not check their
    // digits.
    static fixture const fixtures[] = {
        {"<software name=\"a\" bogus=\"1\"/>\n", "t.xml(2.0): Unknown attribute: bogus\n"},
        {"<game name=\"a\"/>\n", "t.xml(2.0): Unknown tag: game\n"},
        {"<software name=\"a\">\n  text\n</software>\n", "t.xml(3.0): Unexpected content\n"},
        {"<software>\n</software>\n", "t.xml(2.0): No name defined for item\n"},
        {"<software>\n  <year>1990</year>\n</software>\n",
         "t.xml(2.0): No name defined for item\nt.xml(3.2): Tag year found outside of software context\n"
         "t.xml(3.8): Unexpected content\n"},
        {"<software name=\"a\">\n  <info name=\"x\"/>\n</software>\n",
         "t.xml(3.2): Incomplete other_info definition\n"},
        {"<software name=\"a\">\n  <sharedfeat name=\"x\" value=\"1\"/>\n  <sharedfeat name=\"x\" "
         "value=\"2\"/>\n</software>\n",
         "t.xml(4.2): Duplicate sharedfeat name\n"},
        {"<software name=\"a\">\n  <sharedfeat value=\"1\"/>\n</software>\n",
         "t.xml(3.2): Incomplete sharedfeat definition\n"},
        {"<software name=\"a\">\n  <part name=\"p\"/>\n</software>\n", "t.xml(3.2): Incomplete part definition\n"},
        {"<software name=\"a\">\n  <part name=\"p\">\n    <dataarea name=\"rom\" size=\"1\"/>\n  "
         "</part>\n</software>\n",
         "t.xml(3.2): Incomplete part definition\nt.xml(4.4): Tag dataarea found outside of part context\n"},
        {"<software name=\"a\"><part name=\"p\" interface=\"i\">\n<dataarea name=\"rom\"/>\n</part></software>\n",
         "t.xml(3.0): Incomplete dataarea definition\n"},
        {"<software name=\"a\"><part name=\"p\" interface=\"i\">\n<dataarea name=\"rom\" size=\"1\" "
         "width=\"12\"/>\n</part></software>\n",
         "t.xml(3.0): Invalid dataarea width\n"},
        {"<software name=\"a\"><part name=\"p\" interface=\"i\">\n<dataarea name=\"rom\" size=\"1\" "
         "endianness=\"middle\"/>\n</part></software>\n",
         "t.xml(3.0): Invalid dataarea endianness\n"},
        {"<software name=\"a\"><part name=\"p\" interface=\"i\">\n<diskarea/>\n</part></software>\n",
         "t.xml(3.0): Incomplete diskarea definition\n"},
        {"<software name=\"a\"><part name=\"p\" interface=\"i\">\n<feature name=\"f\" value=\"1\"/>\n<feature "
         "name=\"f\" value=\"2\"/>\n</part></software>\n",
         "t.xml(4.0): Duplicate feature name\n"},
        {"<software name=\"a\"><part name=\"p\" interface=\"i\">\n<feature name=\"f\"/>\n</part></software>\n",
         "t.xml(3.0): Incomplete feature definition\n"},
        {"<software name=\"a\"><part name=\"p\" interface=\"i\"><dataarea name=\"rom\" size=\"4\">\n<rom "
         "name=\"r\"/>\n</dataarea></part></software>\n",
         "t.xml(3.0): Incomplete rom definition\n"},
        {"<software name=\"a\"><part name=\"p\" interface=\"i\"><dataarea name=\"rom\" size=\"4\">\n<rom size=\"4\" "
         "crc=\"1\" sha1=\"2\"/>\n</dataarea></part></software>\n",
         "t.xml(3.0): Rom name missing\n"},
        {"<software name=\"a\"><part name=\"p\" interface=\"i\"><dataarea name=\"rom\" size=\"4\">\n<rom name=\"r\" "
         "size=\"4\" crc=\"1\" sha1=\"2\" status=\"nodump\"/>\n</dataarea></part></software>\n",
         "t.xml(3.0): No need for hash definition\n"},
        {"<software name=\"a\"><part name=\"p\" interface=\"i\"><dataarea name=\"rom\" size=\"4\">\n<rom name=\"r\" "
         "size=\"4\" crc=\"1\"/>\n</dataarea></part></software>\n",
         "t.xml(3.0): Incomplete rom hash definition\n"},
        {"<software name=\"a\"><part name=\"p\" interface=\"i\"><diskarea name=\"d\">\n<disk "
         "name=\"d\"/>\n</diskarea></part></software>\n",
         "t.xml(3.0): Incomplete disk definition\n"},
        {"<software name=\"a\"><part name=\"p\" interface=\"i\">\n<dataarea name=\"rom\" size=\"4\"/>\n<dataarea "
         "name=\"rom\" size=\"4\"/>\n</part></software>\n",
         "t.xml(4.0): Duplicated dataarea rom in software a\n"},
        {"<software name=\"a\"><part name=\"p\" interface=\"i\"><dataarea name=\"rom\" size=\"4\">\n<rom name=\"x\" "
         "size=\"4\" crc=\"1\" sha1=\"2\"/>\n</dataarea>\n<dataarea name=\"x\" size=\"4\"/>\n</part></software>\n",
         "t.xml(5.0): Duplicated dataarea x in software a\n"},
    };
    for (fixture const &f : fixtures)
    {
        parse_result result;
        parse_text(list(f.body), result);
        // The whole text is compared, so a message too many fails as well as a missing one.
        EXPECT_EQ(result.errors, f.errors) << f.body;
    }
}

// Parses one item that uses nearly every kind of element, then checks the records first and the
// ROM rows of its cart part after them.
TEST(SoftlistParser, RecordsAndRows)
{
    parse_result result;
    parse_text(list(R"(<software name="game" cloneof="par" supported="partial">
  <description>The &amp; Game</description>
  <year>198?</year>
  <publisher>Pub</publisher>
  <notes>anything &lt;at all&gt;</notes>
  <info name="serial" value="X-1"/>
  <info name="serial" value="X-2"/>
  <sharedfeat name="compatibility" value="NTSC"/>
  <sharedfeat name="slot" value="shared"/>
  <part name="cart" interface="aaa_cart">
    <feature name="slot" value="own"/>
    <dataarea name="rom" size="0x10000" width="16" endianness="big">
      <rom name="a.bin" size="0x8000" crc="0123abcd" sha1="00112233445566778899aabbccddeeff00112233" loadflag="load16_byte"/>
      <rom name="b.bin" size="0x8000" offset="1" crc="1" sha1="2" status="baddump" loadflag="load32_word_swap"/>
      <rom size="0x100" loadflag="continue" name="ignored"/>
      <rom size="0x100" offset="0x40" loadflag="ignore"/>
      <rom size="0x100" offset="8" loadflag="reload"/>
      <rom size="0x100" offset="9" loadflag="reload_plain"/>
      <rom size="0x10" offset="0x20" value="0xff" loadflag="fill"/>
      <rom name="n.bin" size="12abc" status="nodump"/>
    </dataarea>
    <diskarea name="cdrom">
      <disk name="d1" sha1="abc" writeable="yes"/>
      <disk name="d2" sha1="def" status="nodump"/>
      <disk name="d3" status="nodump"/>
    </diskarea>
  </part>
  <part name="flop" interface="bbb_flop">
    <feature name="f" value="1"/>
  </part>
</software>
<software name="two" supported="No"/>
)"),
               result);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.name, "t");
    EXPECT_EQ(result.description, "Test");
    ASSERT_EQ(result.items.size(), 2u);

    software_info const &game = result.items.front();
    EXPECT_EQ(game.short_name(), "game");
    EXPECT_EQ(game.parent_name(), "par");
    // Entities are decoded before the text is stored, and the year below is kept as text, so its
    // question mark survives.
    EXPECT_EQ(game.long_name(), "The & Game");
    EXPECT_EQ(game.year(), "198?");
    EXPECT_EQ(game.publisher(), "Pub");
    EXPECT_EQ(game.supported(), software_support::PARTIAL);
    EXPECT_EQ(result.items.back().supported(), software_support::YES); // "No" is not "no"
    // Two info entries with the same name are both kept in file order, unlike features and shared
    // features, where a repeated name is an error.
    ASSERT_EQ(game.info().size(), 2u);
    EXPECT_EQ(game.info().back().value(), "X-2");
    ASSERT_EQ(game.parts().size(), 2u);

    software_part const &cart = game.parts().front();
    // Compares addresses: the part has to refer to this very item and not to a copy of it.
    EXPECT_EQ(&cart.info(), &game);
    EXPECT_STREQ(cart.feature("slot"), "own");           // the part's own wins
    EXPECT_STREQ(cart.feature("compatibility"), "NTSC"); // merged at the part's end
    EXPECT_EQ(cart.feature("missing"), nullptr);

    struct row
    {
        char const *name;
        char const *hash;
        u32 offset, length, flags;
    };
    // A bad dump adds "^" to the hash text and a missing dump "!". A fill row carries its value in
    // the hash column. The continue row loses its name and the ignore row its offset of 0x40,
    // while the reload rows keep theirs. The disk d3 has neither a hash nor a dump and yields no
    // row. That makes nine rows for the data area, three for the disk area and a single end row
    // after both, 13 in total.
    static row const expected[] = {
        {"rom", "", 0, 0x10000, 0x0501},
        {"a.bin", "R0123abcdS00112233445566778899aabbccddeeff00112233", 0, 0x8000, 0x1000},
        {"b.bin", "R1S2^", 1, 0x8000, 0x2140},
        {"", "", 0, 0x100, 0x84},
        {"", "", 0, 0x100, 0x87},
        {"", "", 8, 0x100, 0x83},
        {"", "", 9, 0x100, 0x03},
        {"", "0xff", 0x20, 0x10, 0x05},
        {"n.bin", "!", 0, 12, 0x00},
        {"cdrom", "", 0, 1, 0x4001},
        {"d1", "Sabc", 0, 0, 0x00},
        {"d2", "Sdef!", 0, 0, 0x10},
        {"", "", 0, 0, 0x02},
    };
    // A fatal check, because the loop below indexes the rows up to the expected count.
    ASSERT_EQ(cart.rom_data().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        rom_entry const &r = cart.rom_data()[i];
        EXPECT_EQ(r.name(), expected[i].name) << i;
        EXPECT_EQ(r.hashdata(), expected[i].hash) << i;
        EXPECT_EQ(r.get_offset(), expected[i].offset) << i;
        EXPECT_EQ(r.get_length(), expected[i].length) << i;
        EXPECT_EQ(r.get_flags(), expected[i].flags) << i;
    }

    // A part with only features has no rows at all, not even the end row.
    EXPECT_TRUE(game.parts().back().rom_data().empty());
}

// Shared features are merged into a part when its closing tag is reached. One that follows the
// part comes too late for it, but the item still records it.
TEST(SoftlistParser, SharedFeatureAfterPartIsNotCopied)
{
    parse_result result;
    parse_text(
        list(
            "<software name=\"a\"><part name=\"p\" interface=\"i\"/><sharedfeat name=\"s\" value=\"1\"/></software>\n"),
        result);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.items.front().parts().front().feature("s"), nullptr);
    EXPECT_EQ(result.items.front().shared_features().size(), 1u);
}

// Numbers read as strtol with base 0 would, saturated to 32 bits and stored unsigned.
TEST(SoftlistParser, NumbersSaturateToThirtyTwoBits)
{
    struct number_case
    {
        char const *text;
        u32 value;
    };
    // The leading 0 of "010" selects octal, which gives 8, and "12abc" stops at the first letter
    // that is no digit. 0xFFFFFFF0 is above the largest signed value and becomes 0x7fffffff, while
    // -16 is in range and is stored as 0xfffffff0. So the same bits can be reached through the
    // negative form only.
    static number_case const cases[] = {
        {"0x10000", 0x10000},
        {"12abc", 12},
        {"010", 8},
        {" 7", 7},
        {"x", 0},
        {"-16", 0xfffffff0},
        {"0xFFFFFFF0", 0x7fffffff},
        {"99999999999", 0x7fffffff},
        {"-99999999999", 0x80000000},
        {"-1", 0xffffffff},
    };
    for (number_case const &c : cases)
    {
        parse_result result;
        parse_text(
            list(std::string("<software name=\"a\"><part name=\"p\" interface=\"i\"><dataarea name=\"r\" size=\"") +
                 c.text + "\"/></part></software>\n"),
            result);
        ASSERT_EQ(result.items.size(), 1u);
        // The number is read back from the first row, which stands for the area itself and has the
        // area's size as its length.
        EXPECT_EQ(result.items.front().parts().front().rom_data().front().get_length(), c.value) << c.text;
    }
}

// The interface of p2 is the beginning of another name, aaa_cart, so it shows that interfaces are
// compared as whole words and not as prefixes, whichever of the two is the longer.
TEST(SoftlistRecords, PartLookups)
{
    parse_result result;
    parse_text(list(R"(<software name="a">
<part name="p1" interface="bbb_cart"/>
<part name="p2" interface="aaa_car"/>
<part name="p3" interface="bbb_cart"/>
</software>
<software name="none"/>
)"),
               result);
    software_info const &item = result.items.front();
    software_part const &p1 = item.parts().front();
    EXPECT_TRUE(p1.matches_interface("aaa_cart,bbb_cart"));
    EXPECT_FALSE(p1.matches_interface("aaa_cart,bbb_car"));
    EXPECT_FALSE(p1.matches_interface("bbb_carts"));
    EXPECT_FALSE(p1.matches_interface(""));
    EXPECT_FALSE(std::next(item.parts().begin())->matches_interface("aaa_cart,bbb_cart"));

    // An empty name and a null interface each accept any part, and the first one in file order
    // wins. When both are given both must fit, so p2 is not found under bbb_cart.
    EXPECT_EQ(item.find_part("", nullptr), &p1);
    EXPECT_EQ(item.find_part("p3", nullptr)->name(), "p3");
    EXPECT_EQ(item.find_part("", "aaa_car")->name(), "p2");
    EXPECT_EQ(item.find_part("p2", "bbb_cart"), nullptr);
    EXPECT_TRUE(item.has_multiple_parts("bbb_cart"));
    EXPECT_FALSE(item.has_multiple_parts("aaa_car"));
    // An item without parts is valid and gives null, even when any part would do.
    EXPECT_EQ(result.items.back().find_part("", nullptr), nullptr);
}

TEST(SoftlistRecords, NameParse)
{
    struct name_case
    {
        char const *identifier;
        bool ok;
        char const *list, *software, *part;
    };
    // A single colon separates software from part, and only with two is the first word the list.
    // Later colons stay in the part, so "a:b:c:d" gives the part "c:d".
    static name_case const cases[] = {
        {"abc", true, "", "abc", ""},
        {"abc:flop2", true, "", "abc", "flop2"},
        {"mylist:abc:cart", true, "mylist", "abc", "cart"},
        {"a:b:c:d", true, "a", "b", "c:d"},
        {"abc:", false, "L", "S", "P"},
        {"ab-c", false, "L", "S", "P"},
        {"", false, "L", "S", "P"},
        {"path/file.bin", false, "L", "S", "P"},
    };
    for (name_case const &c : cases)
    {
        // The markers L, S and P tell two outcomes apart: a refused identifier leaves the three
        // strings untouched, while an accepted one sets those it does not mention to empty.
        std::string l = "L", s = "S", p = "P";
        EXPECT_EQ(software_name_parse(c.identifier, &l, &s, &p), c.ok) << c.identifier;
        EXPECT_EQ(l, c.list) << c.identifier;
        EXPECT_EQ(s, c.software) << c.identifier;
        EXPECT_EQ(p, c.part) << c.identifier;
    }
    // The outputs are optional, so a caller can ask only whether a name is well formed.
    EXPECT_TRUE(software_name_parse("x:y"));
}

// The names accepted are exactly those of the expression \w+(:\w+)*, judged here by std::regex
// itself on short names; long ones are answered in one pass where the regex would overflow the
// stack.
TEST(SoftlistRecords, NameParseAgreesWithTheExpression)
{
    std::regex const expression("\\w+(\\:\\w+)*", std::regex::ECMAScript);
    // Covers empty words at the start, in the middle and at the end, characters that are close to
    // the allowed ones, and bytes above 0x7f, which are not word characters here.
    static char const *const names[] = {
        "a",           "_",        "9",          "Z_9",   "ab:cd", "a:b:c", "a:b:c:d:e", "x::y", ":a",   "a:",
        ":",           "::",       "a b",        " a",    "a ",    "a-b",   "a.b",       "a/b",  "a\\b", "a\tb",
        "caf\xc3\xa9", "\xc3\xa9", "a:\xc3\xa9", "A:B:C", "a_:_b", "1:2:3", "a;b",       "a:b:", "a\nb", "",
    };
    for (char const *name : names)
    {
        // Built from a pointer, the view ends at the first NUL, which is why a name with a NUL
        // inside is tested separately below with its length given.
        std::string_view const text(name);
        EXPECT_EQ(software_name_parse(text), std::regex_match(text.begin(), text.end(), expression))
            << "'" << name << "'";
    }
    EXPECT_FALSE(software_name_parse(std::string_view("a\0b", 3)));

    // A million letters form one word, so the software name has to come back complete.
    std::string const letters(1000000, 'a');
    std::string soft;
    EXPECT_TRUE(software_name_parse(letters, nullptr, &soft));
    EXPECT_EQ(soft.size(), letters.size());
    std::string colons;
    // Gives a million characters that end in a colon, so the fault is only seen at the very end.
    // Removing that colon makes the same text valid.
    for (int i = 0; i < 500000; ++i)
        colons += "a:";
    EXPECT_FALSE(software_name_parse(colons));
    colons.pop_back();
    std::string list, part;
    EXPECT_TRUE(software_name_parse(colons, &list, &soft, &part));
    EXPECT_EQ(list, "a");
    EXPECT_EQ(soft, "a");
    // The first two words and their colons, "a:a:", take 4 characters, and the remaining 999995
    // belong to the part.
    EXPECT_EQ(part.size(), colons.size() - 4);
    std::string accents;
    for (int i = 0; i < 500000; ++i)
        accents += "\xc3\xa9";
    EXPECT_FALSE(software_name_parse(accents));
}

// Holds the tests that use xmllint as a second opinion. It reads a file from disk, while the
// parser gets the same text from memory.
class SoftlistXml : public zelk::test::TempDirTest
{
protected:
    // The line xmllint gives for its first error, 0 when it accepts the file.
    int xmllint_error_line(std::string const &path)
    {
        // The pipe hides xmllint's own exit status, so this function judges by the printed text
        // alone.
        auto const result = run_command("xmllint --noout " + shell_quote(path) + " 2>&1 | head -1");
        std::string const prefix = path + ":";
        // compare gives a nonzero value when the output does not start with the path and a colon,
        // which is the case when there is no message about a line.
        if (result.out.compare(0, prefix.size(), prefix))
            return 0;
        // atoi stops at the first character after the line number, so the rest of the message
        // needs no handling.
        return std::atoi(result.out.c_str() + prefix.size());
    }
};

// Malformed XML stops the parse with expat's message; what came before stays. xmllint rejects
// each fixture on the same or an adjacent line.
TEST_F(SoftlistXml, MalformedXmlStopsAndKeepsWhatParsed)
{
    ZELK_REQUIRE_TOOL("xmllint");
    struct fixture
    {
        // A std::string and not a pointer, because one fixture contains a NUL and another is
        // generated.
        std::string text;
        char const *error;
        int line;
    };
    std::string const good = "<softwarelist>\n<software name=\"first\"/>\n";
    // Each entity holds ten references to the one before it.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE softwarelist [\n<!ENTITY a0 \"lollollollol\">\n";
    for (int i = 1; i < 10; ++i)
    {
        laughs += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += "&a" + std::to_string(i - 1) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n<softwarelist>\n<software name=\"x\"><description>&a9;</description></software>\n</softwarelist>\n";

    // The length of 23 is given for the NUL fixture because a string built from the pointer alone
    // would end after the letter a.
    fixture const fixtures[] = {
        {good + "<software name=\"second\">\n", "no element found", 4},
        {good + "<software name=\"b\"></softwre>\n</softwarelist>\n", "mismatched tag", 3},
        {good + "<software name=\"caf\xe9\"/>\n</softwarelist>\n", "not well-formed (invalid token)", 3},
        {good + std::string("<software name=\"a\0b\"/>\n", 23) + "</softwarelist>\n", "not well-formed (invalid token)",
         3},
        {laughs, "limit on input amplification factor (from DTD and entities) breached", 15},
    };
    for (fixture const &f : fixtures)
    {
        std::string const path = tmp("bad.xml");
        zelk::test::write_file(path, f.text);
        // There is no pipe here, so the status is that of xmllint itself.
        EXPECT_NE(run_command("xmllint --noout " + shell_quote(path) + " 2>/dev/null").status, 0) << f.error;
        if (f.text != laughs)
        {
            // The amplification is well-formed XML: libxml2 refuses it inside an entity, with
            // no line of the file.
            int const lint_line = xmllint_error_line(path);
            EXPECT_GE(lint_line, f.line - 1) << f.error;
            EXPECT_LE(lint_line, f.line + 1) << f.error;
        }

        parse_result result;
        parse_text(f.text, result);
        // The prefix stops after the line number, so the column is left open.
        std::string const prefix = "t.xml(" + std::to_string(f.line) + ".";
        EXPECT_EQ(result.errors.compare(0, prefix.size(), prefix), 0) << result.errors;
        EXPECT_NE(result.errors.find(std::string("): ") + f.error + "\n"), std::string::npos) << result.errors;
        // One line break means one message: after the fatal error nothing more is reported, not
        // even the elements still open.
        EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
        // The entity fixture does not begin with the good item, so there is no first item to look
        // for.
        if (f.text.compare(0, good.size(), good) == 0)
        {
            ASSERT_FALSE(result.items.empty());
            EXPECT_EQ(result.items.front().short_name(), "first");
        }
    }
}

// Elements below depth 5 are ignored without a message, however deep they go.
TEST(SoftlistParser, DeepNestingIsIgnored)
{
    // The root has depth 1 and the rom element depth 5, so each added element is below the limit.
    // The closing tags have to be counted too, or they would be taken for the ends of the rom and
    // the elements around it.
    std::string body = "<software name=\"a\"><part name=\"p\" interface=\"i\"><dataarea name=\"r\" size=\"4\"><rom "
                       "name=\"x\" size=\"4\" crc=\"1\" sha1=\"2\">";
    for (int i = 0; i < 100000; ++i)
        body += "<n>";
    for (int i = 0; i < 100000; ++i)
        body += "</n>";
    body += "</rom></dataarea></part></software>\n";
    parse_result result;
    parse_text(list(body), result);
    EXPECT_EQ(result.errors, "");
    ASSERT_EQ(result.items.size(), 1u);
    // The area, its one ROM and the end row: the nested elements added nothing.
    EXPECT_EQ(result.items.front().parts().front().rom_data().size(), 3u);
}

// A large generated list: xmllint accepts it, the parse is silent and finds as many items.
TEST_F(SoftlistXml, GeneratedListMatchesXmllintCount)
{
    ZELK_REQUIRE_TOOL("xmllint");
    std::string text = "<?xml version=\"1.0\"?>\n<softwarelist name=\"big\" description=\"Big\">\n";
    for (int i = 0; i < 10000; ++i)
    {
        std::string const n = std::to_string(i);
        // The names carry the index, so they are unique, and the last item can be told by its
        // number.
        text += "<software name=\"item" + n + "\"><description>Item " + n +
                "</description><year>1990</year><publisher>P</publisher><part name=\"cart\" interface=\"c\">"
                "<dataarea name=\"rom\" size=\"16\"><rom name=\"i" +
                n +
                ".bin\" size=\"16\" crc=\"00000000\" sha1=\"0000000000000000000000000000000000000000\"/>"
                "</dataarea></part></software>\n";
    }
    text += "</softwarelist>\n";
    std::string const path = tmp("big.xml");
    zelk::test::write_file(path, text);
    // Zero means that xmllint reported no line, so the generated text is sound before the parser
    // is judged by it.
    EXPECT_EQ(xmllint_error_line(path), 0);
    auto const count = run_command("xmllint --xpath 'count(/softwarelist/software)' " + shell_quote(path));
    ASSERT_EQ(count.status, 0);

    parse_result result;
    parse_text(text, result);
    EXPECT_EQ(result.errors, "");
    // The printed count ends in a line break, which is added here to the parser's number.
    EXPECT_EQ(std::to_string(result.items.size()) + "\n", count.out);
    EXPECT_EQ(result.items.back().short_name(), "item9999");
}

} // namespace
