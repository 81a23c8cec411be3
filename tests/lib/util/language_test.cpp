/*
 * Checks how message catalogues in the binary gettext format are loaded and looked up, in both
 * byte orders. The loaded catalogue is state shared by the whole process, so the fixture drops it
 * after each test. Catalogues compiled by msgfmt are compared with the answers of python's
 * gettext, which reads the same file and the same list of keys. Others are built byte by byte by a
 * python script to hold damaged entries and headers, and the captured log is compared with the
 * exact messages. Further checks compare pointers, to prove that a missed lookup returns the
 * caller's own text.
 */
#include "lib/util/language.h"

#include "lib/util/corefile.h"
#include "tests/support/outputcapture.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using zelk::test::output_capture;
using zelk::test::read_file;
using zelk::test::run_command;
using zelk::test::shell_quote;
using zelk::test::write_file;

namespace
{

class Translation : public zelk::test::TempDirTest
{
protected:
    // Without this a catalogue left by one test would answer the lookups of the next, which may
    // expect nothing to be loaded.
    void TearDown() override { util::unload_translation(); }

    // A failed ASSERT here returns only from this helper, and the calling test runs on with
    // whatever catalogue was loaded before. The return type has to stay void for ASSERT to
    // compile.
    static void load(std::string const &path)
    {
        util::core_file::ptr file;
        ASSERT_FALSE(util::core_file::open(path, OPEN_FLAG_READ, file)) << path;
        util::load_translation(*file);
    }
};

std::string hex(std::string_view bytes)
{
    static char const digits[] = "0123456789abcdef";
    std::string text;
    // The bytes are taken as unsigned because a plain char may be negative from 0x80 up and would
    // then index before the table. For example 0xC3 gives index 12 and then 3, so "c3".
    for (unsigned char const c : bytes)
    {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

std::string unhex(std::string_view text)
{
    std::string bytes;
    // Takes the digits in pairs and ignores an odd one at the end. Anything that is not a hex
    // digit at the start of a pair makes std::stoi throw.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += char(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
    return bytes;
}

// In a raw string the octal escapes stay as typed, and msgfmt turns them into UTF-8 bytes. There
// are seven messages besides the header, the number the loader is later expected to report. "Open"
// exists both with and without a context, "Close" only within one, and "file" only as a plural, so
// that the lookups can tell these cases apart.
char const po_text[] = R"(msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"
"Plural-Forms: nplurals=2; plural=(n != 1);\n"

msgid "Start"
msgstr "D\303\251marrer"

msgid "Open"
msgstr "Ouvrir"

msgctxt "menu"
msgid "Open"
msgstr "Ouvrir le menu"

msgctxt "dialog"
msgid "Close"
msgstr "Fermer"

msgid "%1$s of %2$s"
msgstr "%2$s : %1$s"

msgid "file"
msgid_plural "files"
msgstr[0] "fichier"
msgstr[1] "fichiers"

msgctxt "\344\270\255"
msgid "\346\226\207"
msgstr "\345\255\227"
)";

// Reads "context message" lines of hex ("-" for no context) and prints python's translation of
// each in hex. A message holding a NUL is a plural key: its answer is the forms for 1 and 2, NUL-separated.
char const gettext_script[] = R"(import gettext, sys
with open(sys.argv[1], 'rb') as f:
    t = gettext.GNUTranslations(f)
for line in open(sys.argv[2]):
    context, message = line.split()
    message = bytes.fromhex(message).decode()
    if '\0' in message:
        singular, plural = message.split('\0')
        result = t.ngettext(singular, plural, 1) + '\0' + t.ngettext(singular, plural, 2)
    elif context == '-':
        result = t.gettext(message)
    else:
        result = t.pgettext(bytes.fromhex(context).decode(), message)
    print(result.encode().hex() or '-')
)";

struct key
{
    // No value means a lookup by message alone, which goes to the script as "-".
    std::optional<std::string> context;
    std::string message;
};

} // anonymous namespace

TEST_F(Translation, MsgfmtCataloguesAgreeWithPythonGettext)
{
    ZELK_REQUIRE_TOOL("msgfmt");
    write_file(tmp("fr.po"), po_text);
    ASSERT_EQ(run_command("msgfmt -o " + shell_quote(tmp("little.mo")) + " " + shell_quote(tmp("fr.po"))).status, 0);
    ASSERT_EQ(run_command("msgfmt --endianness=big -o " + shell_quote(tmp("big.mo")) + " " + shell_quote(tmp("fr.po")))
                  .status,
              0);
    // The same magic number in the two byte orders. This makes sure that msgfmt obeyed the option;
    // otherwise the loop below could test one order twice.
    EXPECT_EQ(read_file(tmp("little.mo")).substr(0, 4), "\xDE\x12\x04\x95");
    EXPECT_EQ(read_file(tmp("big.mo")).substr(0, 4), "\x95\x04\x12\xDE");

    // Neither a context nor a message may be empty here: the script splits each line into exactly
    // two words, and empty hex would leave only one.
    std::vector<key> const keys = {
        {{}, "Start"},
        {{}, "Open"},
        {"menu", "Open"},
        {"dialog", "Close"},
        {{}, "Close"},      // only in a context
        {"menu", "Start"},  // only without one
        {"dialog", "Open"}, // in another context
        {{}, "%1$s of %2$s"},
        {"\xE4\xB8\xAD", "\xE6\x96\x87"},
        {{}, "not in the catalogue"},
        {{}, std::string("file\0files", 10)}, // the whole plural key gives every form
    };
    std::string key_lines;
    for (key const &k : keys)
        key_lines += (k.context ? hex(*k.context) : "-") + " " + hex(k.message) + "\n";
    write_file(tmp("keys.txt"), key_lines);
    write_file(tmp("lookup.py"), gettext_script);

    for (char const *name : {"little.mo", "big.mo"})
    {
        SCOPED_TRACE(name);
        auto const python = run_command(std::string(ZELK_PYTHON3) + " " + shell_quote(tmp("lookup.py")) + " " +
                                        shell_quote(tmp(name)) + " " + shell_quote(tmp("keys.txt")));
        ASSERT_EQ(python.status, 0);
        std::istringstream lines(python.out);
        std::vector<std::string> expected;
        // An empty result is printed as "-", so each key yields one non-blank line and line i
        // answers key i. The size check below guards that pairing before anything is indexed.
        for (std::string line; std::getline(lines, line);)
            expected.push_back(line == "-" ? "" : unhex(line));
        ASSERT_EQ(expected.size(), keys.size());
        // Checks python's own answer for the plural key, which is the last one: 7 letters, a NUL
        // and 8 letters make 16 bytes. It keeps the later comparison from resting on a fallback of
        // the script.
        EXPECT_EQ(expected.back(), std::string("fichier\0fichiers", 16));

        output_capture capture;
        // Loading replaces the catalogue of the previous round without an unload. The count in the
        // captured log shows that this file was really read, since the old catalogue would give
        // the same translations.
        load(tmp(name));
        EXPECT_EQ(capture.errors(), "");
        EXPECT_EQ(capture.warnings(), "");
        EXPECT_NE(capture.verbose().find("Loaded 7 translated string from file\n"), std::string::npos)
            << capture.verbose();

        for (std::size_t i = 0; i < keys.size(); ++i)
        {
            key const &k = keys[i];
            SCOPED_TRACE(k.message);
            // A plural key can only be passed with its length; as a C string it would end at the
            // NUL and ask for "file" alone.
            if (k.message.find('\0') != std::string::npos)
                EXPECT_EQ(util::lang_translate(std::string_view(k.message)), expected[i]);
            else if (!k.context)
            {
                EXPECT_STREQ(util::lang_translate(k.message.c_str()), expected[i].c_str());
                EXPECT_EQ(util::lang_translate(std::string_view(k.message)), expected[i]);
            }
            else
            {
                // Every form of the call that takes a context must give the same answer. For keys
                // missing in the catalogue python returns the message, so the expected text is
                // then the input.
                EXPECT_STREQ(util::lang_translate(k.context->c_str(), k.message.c_str()), expected[i].c_str());
                EXPECT_EQ(util::lang_translate(k.context->c_str(), std::string_view(k.message)), expected[i]);
                EXPECT_EQ(util::lang_translate(std::string_view(*k.context), std::string_view(k.message)), expected[i]);
            }
        }

        // A NUL-terminated text never reaches a plural entry, whatever python's fallbacks do.
        EXPECT_STREQ(util::lang_translate("file"), "file");
        EXPECT_EQ(util::lang_translate(std::string_view("file")), "file");
    }
}

TEST_F(Translation, MissesGiveTheInputItself)
{
    ZELK_REQUIRE_TOOL("msgfmt");
    write_file(tmp("fr.po"), po_text);
    ASSERT_EQ(run_command("msgfmt -o " + shell_quote(tmp("fr.mo")) + " " + shell_quote(tmp("fr.po"))).status, 0);

    // Named arrays give each text one fixed address to compare with. Two equal literals need not
    // share one.
    char const start[] = "Start";
    char const menu[] = "menu";
    char const close[] = "Close";
    std::string_view const close_view(close);
    auto const check_untranslated = [&]
    {
        // On char pointers EXPECT_EQ compares addresses, unlike EXPECT_STREQ. A copy of the text
        // would therefore fail even with equal contents.
        EXPECT_EQ(util::lang_translate(close), close);
        EXPECT_EQ(util::lang_translate(close_view).data(), close);
        EXPECT_EQ(util::lang_translate(menu, close), close);
        EXPECT_EQ(util::lang_translate(menu, close_view).data(), close);
        EXPECT_EQ(util::lang_translate(std::string_view(menu), close_view).data(), close);
    };

    check_untranslated(); // nothing loaded
    EXPECT_EQ(util::lang_translate(start), start);

    load(tmp("fr.mo"));
    // The catalogue has "Close" under "dialog" but neither under "menu" nor alone, so these
    // lookups still miss with it loaded.
    check_untranslated();
    // Proves that the catalogue is in use; without this the misses above would pass even if
    // loading had failed.
    EXPECT_STRNE(util::lang_translate(start), start);
    // A long context takes the other way of building the key.
    std::string const long_context(300, 'c');
    // "Start" has a translation without a context, and it must not be used when the given context
    // does not match.
    EXPECT_EQ(util::lang_translate(long_context.c_str(), start), start);

    util::unload_translation();
    check_untranslated();
    EXPECT_EQ(util::lang_translate(start), start);
    // This pair has a translation in the catalogue, so getting the input back shows that unloading
    // dropped the entries with a context too.
    EXPECT_EQ(util::lang_translate("dialog", close), close);
}

namespace
{

// Hand-made catalogues. Each is written in both byte orders ("<name>-le.mo", "<name>-be.mo");
// the script prints "name value" facts the messages depend on.
char const maker_script[] = R"(import struct, sys, os
folder = sys.argv[1]

def catalogue(order, entries, count=None, otab=None, ttab=None, magic=0x950412de):
    # entries: (original, translation, original override, translation override); an override
    # is a function of (length, offset, file size) giving the (length, offset) stored
    n = len(entries)
    o = 28
    t = o + 8 * n
    pos = t + 8 * n
    blob = b''
    places = []
    for original, translation, _, _ in entries:
        po = (len(original), pos + len(blob)); blob += original + b'\0'
        pt = (len(translation), pos + len(blob)); blob += translation + b'\0'
        places.append((po, pt))
    size = pos + len(blob)
    otable = b''
    ttable = b''
    facts = []
    for i, ((po, pt), (_, _, fo, ft)) in enumerate(zip(places, entries)):
        if fo: po = fo(po[0], po[1], size); facts.append(('o%d' % i, po))
        if ft: pt = ft(pt[0], pt[1], size); facts.append(('t%d' % i, pt))
        otable += struct.pack(order + '2I', *po)
        ttable += struct.pack(order + '2I', *pt)
    header = struct.pack(order + '7I', magic, 0, n if count is None else count,
                         o if otab is None else otab, t if ttab is None else ttab, 0, 0)
    return header + otable + ttable + blob, facts

def write(name, order, data):
    with open(os.path.join(folder, name + ('-le.mo' if order == '<' else '-be.mo')), 'wb') as f:
        f.write(data)

header = (b'', b'Content-Type: text/plain; charset=UTF-8\n', None, None)
mixed = [
    header,
    (b'alpha', b'ALPHA', None, None),
    (b'broken', b'BROKEN', lambda l, o, s: (l, 0x7fff0000), None),
    (b'beta', b'BETA', None, None),
    (b'gamma', b'GAMMA', lambda l, o, s: (l - 2, o), None),
    (b'epsilon', b'EPSILON', None, lambda l, o, s: (l, s - 3)),
    (b'zeta', b'ZETA', None, lambda l, o, s: (l - 1, o)),
    (b'delta', b'', None, None),
    (b'alpha', b'ALPHA2', None, None),
    (b'menu\x04Open', b'Ouvrir', None, None),
]
for order in '<>':
    data, facts = catalogue(order, mixed)
    write('mixed', order, data)
    if order == '<':
        print('mixed.size', len(data))
        for name, (length, offset) in facts:
            print('mixed.' + name, length, offset)
    write("small", order, struct.pack(order + "5I", 0x950412de, 0, 0, 20, 20)[:19])
    write('exact', order, struct.pack(order + '5I', 0x950412de, 0, 0, 20, 20))
    write('misaligned', order, catalogue(order, [header, (b'a', b'b', None, None)], otab=30)[0])
    write('otable', order, catalogue(order, [header], count=1000)[0])
    write('ttable', order, catalogue(order, [header, (b'a', b'b', None, None)], ttab=4096)[0])
    write('magic', order, catalogue(order, [header], magic=0x12345678)[0])
)";

// Runs the script in the folder and returns what it printed: the size of the mixed catalogue under
// "mixed.size", and for each altered table entry its stored length and offset, such as "mixed.o4"
// with 3 and 266. The facts are printed in the little-endian pass only, as lengths and offsets are
// the same in both.
std::map<std::string, std::vector<std::uint64_t>> make_catalogues(std::string const &folder)
{
    std::map<std::string, std::vector<std::uint64_t>> facts;
    write_file(folder + "/make.py", maker_script);
    auto const made =
        run_command(std::string(ZELK_PYTHON3) + " " + shell_quote(folder + "/make.py") + " " + shell_quote(folder));
    // ASSERT cannot be used in a function that returns a value, so a failing script is recorded
    // here and the caller stops when it finds the wrong number of facts.
    EXPECT_EQ(made.status, 0);
    std::istringstream lines(made.out);
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        std::string name;
        words >> name;
        // The first word is the name and all numbers after it are appended in order, until
        // extraction fails at the end of the line.
        for (std::uint64_t value; words >> value;)
            facts[name].push_back(value);
    }
    return facts;
}

std::string n(std::uint64_t value)
{
    return std::to_string(value);
}

} // anonymous namespace

TEST_F(Translation, HandMadeCatalogues)
{
    auto facts = make_catalogues(m_tmp.str());
    // One size and four altered entries: originals 2 and 4, translations 5 and 6.
    ASSERT_EQ(facts.size(), 5u);
    std::uint64_t const size = facts["mixed.size"].at(0);
    // Index 0 is the stored length and index 1 the stored offset.
    auto const fact = [&](char const *name, int which) { return n(facts[name].at(which)); };

    for (char const *order : {"-le.mo", "-be.mo"})
    {
        SCOPED_TRACE(order);
        auto const path = [&](char const *name) { return tmp(std::string(name) + order); };
        output_capture capture;

        // Bad entries are dropped one by one; the rest loads.
        load(path("mixed"));
        // The errors come in the order of the table. Entry 5 keeps its length of 7 but starts 3
        // bytes before the end of the file, so it runs past it. Entry 4 is 2 bytes too short, so
        // the byte after it is a letter and not the NUL.
        EXPECT_EQ(capture.errors(),
                  "Error reading translation file: " + fact("mixed.o2", 0) + "-byte original string 2 at offset " +
                      fact("mixed.o2", 1) + " extends past end of " + n(size) +
                      "-byte file\n"
                      "Error reading translation file: " +
                      fact("mixed.o4", 0) + "-byte original string 4 at offset " + fact("mixed.o4", 1) +
                      " is not correctly NUL-terminated\n"
                      "Error reading translation file: " +
                      fact("mixed.t5", 0) + "-byte translated string 5 at offset " + fact("mixed.t5", 1) +
                      " extends past end of " + n(size) +
                      "-byte file\n"
                      "Error reading translation file: " +
                      fact("mixed.t6", 0) + "-byte translated string 6 at offset " + fact("mixed.t6", 1) +
                      " is not correctly NUL-terminated\n");
        // Of two entries with the same original the first one wins, as the lookup of "alpha"
        // confirms.
        EXPECT_EQ(capture.warnings(), "Loading translation file: translation 8 'alpha'='ALPHA2' conflicts with "
                                      "previous translation 'alpha'='ALPHA'\n");
        // The tables start at bytes 28 and 108, which are words 7 and 27. Of the 10 entries four
        // are damaged, one is the header and one the duplicate, which leaves 4.
        EXPECT_EQ(capture.verbose(), "Reading translation file: 10 strings, original table at word offset 7, "
                                     "translated table at word offset 27\n"
                                     "Loaded 4 translated string from file\n");
        EXPECT_STREQ(util::lang_translate("alpha"), "ALPHA");
        EXPECT_STREQ(util::lang_translate("beta"), "BETA");
        EXPECT_STREQ(util::lang_translate("delta"), ""); // an empty translation is still a hit
        EXPECT_EQ(util::lang_translate(std::string_view("delta")), "");
        EXPECT_STREQ(util::lang_translate("menu", "Open"), "Ouvrir");
        // A dropped entry behaves like one that was never there. "Open" is intact but exists only
        // under "menu", so it misses without a context.
        for (char const *dropped : {"broken", "gamma", "epsilon", "zeta", "Open", ""})
            EXPECT_STREQ(util::lang_translate(dropped), dropped);

        // Whole-file failures keep the catalogue loaded before.
        struct row
        {
            char const *name;
            std::string error;
        };
        // Each row breaks one thing: a 20-byte header cut by one byte, a table at byte 30, which
        // is no multiple of 4, 1000 entries claimed where one exists, a table beyond the end, and
        // an unknown magic number. That number is reported without swapping its bytes, so the two
        // files show it in opposite order.
        row const rows[] = {
            {"small", "Error reading translation file: 19-byte file is too small to contain translation data\n"},
            {"misaligned", "Error reading translation file: table offsets 30 and 44 are not word-aligned\n"},
            {"otable", "Error reading translation file: 1000-entry original string table at offset 28 extends past "
                       "end of 86-byte file\n"},
            {"ttable", "Error reading translation file: 2-entry translated string table at offset 4096 extends past "
                       "end of 106-byte file\n"},
            {"magic", std::string("Error reading translation file: unrecognized magic number 0x") +
                          (order[1] == 'l' ? "12345678" : "78563412") + "\n"},
        };
        for (row const &r : rows)
        {
            capture.clear();
            load(path(r.name));
            EXPECT_EQ(capture.errors(), r.error) << r.name;
            // Exactly one message: the load stops at the first problem and does not go on to
            // report progress.
            EXPECT_EQ(capture.messages().size(), 1u) << r.name;
            EXPECT_STREQ(util::lang_translate("alpha"), "ALPHA") << r.name;
        }

        // A stream read from its position delivers less than its length.
        std::string const bytes = read_file(path("mixed"));
        util::core_file::ptr ram;
        ASSERT_FALSE(util::core_file::open_ram(bytes.data(), bytes.size(), OPEN_FLAG_READ, ram));
        // The length of the stream is still the full size, but from position 4 there are four
        // bytes fewer to read.
        ASSERT_FALSE(ram->seek(4, SEEK_SET));
        capture.clear();
        util::load_translation(*ram);
        EXPECT_EQ(capture.errors(), "Error reading translation file: requested " + n(size) + " bytes but got " +
                                        n(size - 4) + " bytes\n");

        // The smallest catalogue replaces the loaded one with an empty one.
        capture.clear();
        // This has to come last because it succeeds and empties the catalogue, while the checks
        // above rely on "alpha" still being translated. The file is just five header words, with a
        // count of 0 and both tables at byte 20, its very end, which is word 5.
        load(path("exact"));
        EXPECT_EQ(capture.errors(), "");
        EXPECT_EQ(capture.verbose(), "Reading translation file: 0 strings, original table at word offset 5, "
                                     "translated table at word offset 5\n"
                                     "Loaded 0 translated string from file\n");
        EXPECT_STREQ(util::lang_translate("alpha"), "alpha");
    }
}
