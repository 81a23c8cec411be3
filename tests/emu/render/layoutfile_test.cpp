// Layout files: the top-level walk and its messages, dropped views, the script hook, tag
// resolution, the build budget, and the built-in layouts (judged by xmllint and Python's zlib).
#include "emu/render/layout.h"

#include "emu/emucore.h"
#include "emu/emuinfo.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/screen.h"

#include "lib/util/xmlfile.h"

#include "tests/support/layoutsystems.h"
#include "tests/support/outputcapture.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using zelk::test::layout_machine;
using zelk::test::layout_text;
using zelk::test::output_capture;
using zelk::test::run_command;
using zelk::test::shell_quote;

// The tables below list just the part of a message that varies. This adds the common prefix, so
// each comparison covers the complete error text.
std::string fatal(std::string const &message)
{
    return "Error parsing XML layout: " + message;
}

// Flattens the bounds to x0, y0, x1, y1, so one comparison checks all four and prints them on
// failure. Vector equality on floats is exact, so use this only with values a float holds exactly,
// such as 280 or 65.
std::vector<float> corners(render_bounds const &b)
{
    return {b.x0, b.y0, b.x1, b.y1};
}

// Keeps the order of file.views(), so a comparison checks both which views exist and how they are
// ordered.
std::vector<std::string> view_names(layout_file const &file)
{
    std::vector<std::string> names;
    for (layout_view const &view : file.views())
        names.push_back(view.name());
    return names;
}

// A smallest valid element. Tests that need something for a view or group to refer to use it by
// the name "e", and it counts as one object against the build budget.
constexpr char RECT[] = "<element name=\"e\"><rect/></element>";

class LayoutFile : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so no machine state carries over between
    // tests. Within one test every document shares this machine.
    layout_machine m_rig;
};

// Each row is a whole document that must be refused with exactly one message. The document itself
// is streamed on failure, as the rows have no other label.
TEST_F(LayoutFile, TopLevelMessages)
{
    struct row
    {
        std::string text;
        std::string message;
    };
    // The first five rows write out their own root element because the root or its version is what
    // they test. 4294967298 is 2^32 + 2, so a version cut down to 32 bits would read as 2, the
    // version the built-in layouts declare. The "~n~" rows show that names are checked after
    // parameters are substituted: an empty value counts as an empty name, and "a" from a parameter
    // collides with a literal "a".
    row const rows[] = {
        {"<?xml version=\"1.0\"?><other version=\"2\"/>", "missing zelklayout node"},
        {"<zelklayout/>", "unsupported version 0"},
        {"<zelklayout version=\"1\"/>", "unsupported version 1"},
        {"<zelklayout version=\"4294967298\"/>", "unsupported version 4294967298"},
        {"<zelklayout version=\"~v~\"/>", "unsupported version 0"}, // read as plain XML
        {layout_text("<repeat count=\"0\"/>"), "repeat must have positive integer count attribute"},
        {layout_text("<repeat count=\"-2\"/>"), "repeat must have positive integer count attribute"},
        {layout_text("<repeat count=\"x\"/>"), "repeat must have positive integer count attribute"},
        {layout_text("<repeat count=\"2\"><view name=\"v\"/></repeat>"), "unknown layout item view"},
        {layout_text("<repeat count=\"1\"><script/></repeat>"), "unknown layout item script"},
        {layout_text("<widget/>"), "unknown layout item widget"},
        {layout_text("<element><rect/></element>"), "element must have non-empty name attribute"},
        {layout_text("<param name=\"n\" value=\"\"/><element name=\"~n~\"><rect/></element>"),
         "element must have non-empty name attribute"},
        {layout_text("<group/>"), "group must have non-empty name attribute"},
        {layout_text("<group name=\"g\"/><group name=\"g\"/>"), "duplicate group name g"},
        {layout_text("<param name=\"n\" value=\"a\"/><element name=\"~n~\"><rect/></element><element "
                     "name=\"a\"><rect state=\"1\"/></element>"),
         "duplicate element name a"},
        // The second element's own faults come before the duplicate name.
        {layout_text("<element name=\"a\"><rect/></element><element name=\"a\"><bogus/></element>"),
         "unknown element component bogus"},
        // Without a per-pass name, the second pass defines the element again.
        {layout_text("<repeat count=\"2\"><element name=\"a\"><rect/></element></repeat>"), "duplicate element name a"},
        {layout_text("<view name=\"v\"><widget/></view>"), "unknown view item widget"},
    };
    // All rows run on the same machine, so a refused document must also leave it able to read the
    // next one.
    for (row const &r : rows)
        EXPECT_EQ(m_rig.file_error(r.text), fatal(r.message)) << r.text;
}

TEST_F(LayoutFile, WalkOrderRepeatsAndParameters)
{
    // A per-pass name defines one element per pass; a top-level param affects what follows it,
    // and views see its last value and elements defined after them.
    auto const file = m_rig.file(layout_text(
        "<view name=\"~title~\"><element ref=\"late\"/></view>"
        "<param name=\"title\" value=\"first\"/>"
        "<repeat count=\"3\"><param name=\"i\" start=\"0\" increment=\"1\"/><element name=\"e~i~\"><rect/></element>"
        "</repeat>"
        "<element name=\"late\"><rect/></element><param name=\"title\" value=\"last\"/>"));
    // Three elements come from the repeat and one is "late". With the total fixed at four, finding
    // the four names below also proves that nothing else was defined.
    EXPECT_EQ(file->elements().size(), 4u);
    for (char const *name : {"e0", "e1", "e2", "late"})
        EXPECT_EQ(file->elements().count(name), 1u) << name;
    // The view stands first in the document, before either value of "title" is set, yet it gets
    // "last". Views are therefore built after the top-level walk has finished, not where they
    // appear.
    EXPECT_EQ(view_names(*file), std::vector<std::string>{"last"});
    EXPECT_EQ(&file->device(), &m_rig.root());
}

TEST_F(LayoutFile, ViewsNamingMissingScreensAreDroppedAlone)
{
    // The capture has to exist before the file is built, because the warnings are issued during
    // construction.
    output_capture capture;
    auto const file = m_rig.file(layout_text("<param name=\"n\" value=\"B\"/>"
                                             "<view name=\"A\"><screen index=\"0\"/></view>"
                                             "<view name=\"~n~\"><screen index=\"7\"/></view>"
                                             "<view name=\"C\"><screen tag=\"nowhere\"/></view>"
                                             "<view name=\"D\"><screen index=\"1\"/></view>"));
    // One bad view costs only itself: the views before, between and after keep their order, and
    // the file still loads.
    EXPECT_EQ(view_names(*file), (std::vector<std::string>{"A", "D"}));
    // The first warning carries the expanded name B, not "~n~". The whole captured text is
    // compared, so an additional warning for A or D would fail here too.
    EXPECT_EQ(capture.warnings(), "Error instantiating layout view B: invalid screen index 7\n"
                                  "Error instantiating layout view C: invalid screen tag 'nowhere'\n");
}

// The hook sees each file's first script, null for an empty one, and nothing without views.
TEST_F(LayoutFile, ScriptHook)
{
    // Static storage lets the lambda below reach the list without capturing it. The list then
    // outlives the test body, so it is cleared first in case the test is repeated in one process.
    static std::vector<std::optional<std::string>> seen;
    seen.clear();
    emulator_info::hooks hooks;
    hooks.layout_script_cb = [](layout_file &, char const *script)
    { seen.push_back(script ? std::optional<std::string>(script) : std::nullopt); };
    // The hooks are global, so the old set is kept and put back below. That happens before the
    // first ASSERT, since a failed ASSERT leaves the function at once and would let this hook run
    // in later tests.
    emulator_info::hooks const previous = emulator_info::set_hooks(hooks);

    std::string const view = "<view name=\"v\"><screen index=\"0\"/></view>";
    // Four files, two expected calls. The first has two scripts and reports "first()" alone; the
    // second has an empty script and reports null. The third defines an element but no view, and
    // the fourth loses its one view to a bad screen index, so neither of them calls the hook.
    m_rig.file(layout_text(view + "<script>first()</script><script>second()</script>"));
    m_rig.file(layout_text(view + "<script></script>"));
    m_rig.file(layout_text(std::string(RECT) + "<script>never()</script>"));
    m_rig.file(layout_text("<view name=\"v\"><screen index=\"9\"/></view><script>dropped()</script>"));
    emulator_info::set_hooks(previous);

    // Fatal on purpose: the subscripts below need both entries to exist.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::optional<std::string>("first()"));
    EXPECT_EQ(seen[1], std::nullopt);
}

TEST_F(LayoutFile, ResolveTagsBindsItemsThenCallsTheCallback)
{
    // The default state 3 differs from zero, so a state that was never set up cannot pass for the
    // right one.
    auto const file = m_rig.file(layout_text("<element name=\"lamp\" defstate=\"3\"><rect/></element>"
                                             "<view name=\"v\"><element ref=\"lamp\" name=\"lamp0\"/></view>"));
    std::vector<int> order;
    layout_view_item &item = file->views().front().items().front();
    // The lambda reads the item's state at the moment it is called. The recorded value therefore
    // tells whether the item was already bound, not merely that the callback ran.
    file->set_resolve_tags_callback(delegate<void()>([&] { order.push_back(item.element_state()); }));
    file->resolve_tags();
    EXPECT_EQ(order, std::vector<int>{3}) << "the callback runs after the items are bound";
    // The output named by the item's name attribute must show the element's default state as well.
    EXPECT_EQ(m_rig.machine().output().get_value("lamp0"), 3);

    // A default-constructed delegate takes the place of the callback. The second resolve must then
    // add nothing to the list, which still refers to a local of this test.
    file->set_resolve_tags_callback(delegate<void()>());
    file->resolve_tags();
    EXPECT_EQ(order.size(), 1u) << "an empty delegate clears the callback";
}

// Hostile structure fails fast with the budget's own texts.
TEST_F(LayoutFile, BudgetOfDepthAndSteps)
{
    // Group g0 refers to g1, and so on up to g100000, which holds a real element. Every reference
    // can be found and there is no cycle, so depth is the one thing wrong with this document.
    std::string chain;
    for (int i = 0; i < 100000; ++i)
        chain += "<group name=\"g" + std::to_string(i) + "\"><group ref=\"g" + std::to_string(i + 1) + "\"/></group>";
    chain += "<group name=\"g100000\"><element ref=\"e\"/></group>";
    // Builds 300 levels: collections at the even indexes below 20, which makes ten, and repeats at
    // the other 290. Each repeat runs once, so the nesting grows without multiplying the work and
    // the depth limit is met long before the step limit.
    std::string nested, closing;
    for (int i = 0; i < 300; ++i)
    {
        if (i >= 20 && !(i % 2))
        {
            nested += "<repeat count=\"1\">";
            // Closing tags are put in front, so they come out in the reverse order of the opening
            // ones and the XML stays well formed.
            closing = "</repeat>" + closing;
            continue;
        }
        nested += (i % 2) ? "<repeat count=\"1\">" : "<collection name=\"c" + std::to_string(i) + "\">";
        closing = ((i % 2) ? "</repeat>" : "</collection>") + closing;
    }
    std::string const depth = "layout nests groups, repeats and collections more than 256 levels deep";
    std::string const steps = "layout is too complex to build (more than 1048576 steps)";
    struct row
    {
        std::string text;
        std::string message;
    };
    // The first two rows reach the depth limit through group references and through nested blocks.
    // The third asks for 10,000 x 10,000 x 10,000 = 10^12 passes. The last two repeat nothing at
    // all 2,147,483,647 times, at the top level and inside a view, so a pass has to cost a step
    // even when its body is empty.
    row const rows[] = {
        {layout_text(RECT + chain + "<view name=\"v\"><group ref=\"g0\"/></view>"), depth},
        {layout_text(RECT + std::string("<view name=\"v\">") + nested + closing + "</view>"), depth},
        {layout_text("<repeat count=\"10000\"><repeat count=\"10000\"><repeat count=\"10000\"><param name=\"x\" "
                     "value=\"1\"/></repeat></repeat></repeat>"),
         steps},
        {layout_text("<repeat count=\"2147483647\"/>"), steps},
        {layout_text(RECT + std::string("<view name=\"v\"><repeat count=\"2147483647\"/></view>")), steps},
    };
    for (row const &r : rows)
    {
        auto const start = std::chrono::steady_clock::now();
        // The text is cut to 200 characters in the failure output because the group chain runs to
        // about five megabytes.
        EXPECT_EQ(m_rig.file_error(r.text), fatal(r.message)) << r.text.substr(0, 200);
        // Not a timing assertion on speed: a hang here would be unbounded.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    }
}

// Repeats multiply what a few bytes define: what is built is bounded too, not only the work, so
// that a short file cannot take hundreds of megabytes before the step budget ends it.
TEST_F(LayoutFile, BudgetOfBuiltObjects)
{
    std::string const objects = "layout is too complex to build (more than 65536 elements and items)";
    // The parameter counts up from 0 and gives each pass its own name: r0, r1, r2 and so on.
    // Without it the second pass would stop on a duplicate name before the object limit is
    // reached.
    auto const elements = [](int count)
    {
        return "<repeat count=\"" + std::to_string(count) +
               "\"><param name=\"n\" start=\"0\" increment=\"1\"/><element name=\"r~n~\"><rect/></element></repeat>";
    };
    // The limit itself builds: "e" and 65,535 more.
    auto const full = m_rig.file(layout_text(RECT + elements(65535)));
    // The limit is inclusive: 65,536 objects are allowed and the next one is refused.
    EXPECT_EQ(full->elements().size(), 65536u);

    struct row
    {
        std::string text;
        char const *what;
    };
    // The first row makes 65,536 elements plus "e", which is 65,537. The second defines a single
    // element but places it 10,000 x 10,000 times, so view items have to count against the limit
    // as well as elements.
    row const rows[] = {
        {layout_text(RECT + elements(65536)), "one element too many"},
        // About 200 bytes; the step budget alone let it build some 330,000 items (460 MB).
        {layout_text(RECT + std::string("<view name=\"v\"><repeat count=\"10000\"><repeat count=\"10000\"><element "
                                        "ref=\"e\"/></repeat></repeat></view>")),
         "100,000,000 items"},
    };
    for (row const &r : rows)
        EXPECT_EQ(m_rig.file_error(r.text), fatal(objects)) << r.what;
}

//-------------------------------------------------------------------------------------------------
// built-in layouts

struct builtin
{
    // Also the base name of the source file, from which source_path builds the path, and the key
    // by which the view test finds a record.
    char const *name;
    // A reference, not a copy, so the record must outlive the table.
    internal_layout const &record;
};

// Names and records are paired by hand. A wrong pairing shows up when the inflated record is
// compared with the source of that name. A record has to be listed here to be checked against its
// source.
builtin const BUILTINS[] = {
    {"noscreens", layout_noscreens}, {"dualhsxs", layout_dualhsxs}, {"dualhovu", layout_dualhovu},
    {"dualhuov", layout_dualhuov},   {"triphsxs", layout_triphsxs}, {"quadhsxs", layout_quadhsxs},
    {"monitors", layout_monitors},
};

// Points into the source tree, so the tests that use it need the tree to be present when they run,
// not just when they are built.
std::string source_path(char const *name)
{
    return std::string(ZELK_SOURCE_DIR) + "/src/emu/render/layouts/" + name + ".lay";
}

// Unpacks a record with zlib itself. The buffer is one byte longer than the recorded size, so a
// stream holding one byte too many still unpacks and shows its true length to the caller, while a
// longer one makes uncompress fail.
std::string inflate(internal_layout const &record)
{
    std::string text(record.text_size + 1, '\0');
    // Passed in as the room available and set by uncompress to the bytes written. The resize below
    // then cuts off the spare byte.
    uLongf size = uLongf(text.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef *>(text.data()), &size, record.stream, uLong(record.stream_size)),
              Z_OK);
    text.resize(size);
    return text;
}

// Checks the records with tools that share no code with the layout reader: xmllint judges the
// sources, and Python unpacks each stream and compares it with its source byte for byte.
TEST(BuiltinLayouts, SourcesPassXmllintAndPythonInflatesEachRecordToItsSource)
{
    ZELK_REQUIRE_TOOL("xmllint");
    ZELK_REQUIRE_TOOL("python3");
    zelk::test::temp_folder tmp;
    for (builtin const &b : BUILTINS)
    {
        EXPECT_EQ(run_command("xmllint --noout " + shell_quote(source_path(b.name))).status, 0) << b.name;
        // Python's zlib.decompress and the inflate helper both expect the zlib format, so the
        // steps below rely on this kind.
        EXPECT_EQ(b.record.stream_kind, internal_layout::ZLIB);
        std::string const stream = tmp / (std::string(b.name) + ".z");
        // The stream is a temporary that is destroyed at the end of this statement. The file is
        // therefore flushed and closed before Python opens it.
        std::ofstream(stream, std::ios::binary)
            .write(reinterpret_cast<char const *>(b.record.stream), std::streamsize(b.record.stream_size));
        // Prints the unpacked length and then 1 or 0 for equality with the source. zlib.decompress
        // raises an error on a damaged or truncated stream, and then the print is never reached.
        std::string const script = "import sys, zlib\n"
                                   "data = zlib.decompress(open(sys.argv[1], 'rb').read())\n"
                                   "source = open(sys.argv[2], 'rb').read()\n"
                                   "print(len(data), int(data == source))\n";
        auto const judged = run_command(shell_quote(ZELK_PYTHON3) + " -c " + shell_quote(script) + " " +
                                        shell_quote(stream) + " " + shell_quote(source_path(b.name)));
        EXPECT_EQ(judged.out, std::to_string(b.record.text_size) + " 1\n") << b.name;
        std::string const text = inflate(b.record);
        EXPECT_EQ(text.size(), b.record.text_size) << b.name;
        // With a start position of 0, rfind can match only at the very beginning, so this is a
        // prefix test.
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\"", 0), 0u) << b.name;
        // The first '>' ends the XML declaration. Finding the root tag at that same position
        // proves that no space or comment stands between the two.
        EXPECT_EQ(text.find("><zelklayout version=\"2\">"), text.find('>')) << b.name;
        // The records hold no line breaks or tabs. As Python found them equal to their sources,
        // the same is true of the .lay files.
        EXPECT_EQ(text.find_first_of("\n\t"), std::string::npos) << b.name;
    }
}

// The committed layout fixtures (the fuzz seeds) are well-formed XML, so each reaches the layout
// code rather than the XML reader.
TEST(BuiltinLayouts, FixturesPassXmllint)
{
    ZELK_REQUIRE_TOOL("xmllint");
    // With its output captured, ls writes one name per line, which the getline loop below relies
    // on.
    auto const listed = run_command("ls " + shell_quote(std::string(ZELK_SOURCE_DIR) + "/fuzz/corpus/fuzz_layout"));
    std::istringstream names(listed.out);
    int count = 0;
    for (std::string name; std::getline(names, name); ++count)
    {
        std::string const path = std::string(ZELK_SOURCE_DIR) + "/fuzz/corpus/fuzz_layout/" + name;
        // --huge: one seed nests past libxml2's default depth of 256 on purpose.
        EXPECT_EQ(run_command("xmllint --noout --huge " + shell_quote(path)).status, 0) << name;
    }
    // A wrong or empty folder would give no names and skip the loop, and the test would pass
    // without checking anything. The minimum count prevents that.
    EXPECT_GT(count, 30);
}

// Every view of every record, with its screens (by index) and their bounds, as the views read
// them back.
TEST(BuiltinLayouts, RecordsBuildTheirViews)
{
    layout_machine rig;
    struct screen_row
    {
        int index;
        float x0, y0, x1, y1;
        int orientation;
    };
    struct view_row
    {
        std::string view;
        std::vector<screen_row> screens;
    };
    // Makes a 4 by 3 screen from its top left corner: s(1, 4.03f, 0) covers 4.03, 0 to 8.03, 3.
    // The plain views leave a gap of 0.03 between screens and the gapless ones none. The
    // "monitors" rows are written out in full because their sizes differ.
    auto const s = [](int index, float x, float y, int orient = 0)
    { return screen_row{index, x, y, x + 4, y + 3, orient}; };
    // The order matters at every level. Views are compared in file order and screens in item
    // order, which is why some rows list screen 1 before screen 0.
    std::vector<std::pair<char const *, std::vector<view_row>>> const expected = {
        {"dualhsxs",
         {{"Dual Side-by-Side", {s(0, 0, 0), s(1, 4.03f, 0)}},
          {"Dual Side-by-Side (Gapless)", {s(0, 0, 0), s(1, 4, 0)}},
          {"Dual Over-Under", {s(0, 0, 0), s(1, 0, -3.03f)}},
          {"Dual Over-Under (Gapless)", {s(0, 0, 0), s(1, 0, -3)}},
          {"Cocktail", {s(1, 0, -3.03f, ROT180), s(0, 0, 0)}}}},
        {"dualhovu",
         {{"Dual Over-Under", {s(0, 0, -3.03f), s(1, 0, 0)}},
          {"Dual Over-Under (Gapless)", {s(0, 0, -3), s(1, 0, 0)}},
          {"Dual Side-by-Side", {s(0, 0, 0), s(1, 4.03f, 0)}},
          {"Dual Side-by-Side (Gapless)", {s(0, 0, 0), s(1, 4, 0)}},
          {"Cocktail", {s(1, 0, -3.03f, ROT180), s(0, 0, 0)}}}},
        {"dualhuov",
         {{"Dual Under-Over", {s(1, 0, -3.03f), s(0, 0, 0)}},
          {"Dual Under-Over (Gapless)", {s(1, 0, -3), s(0, 0, 0)}},
          {"Dual Side-by-Side", {s(1, 0, 0), s(0, 4.03f, 0)}},
          {"Dual Side-by-Side (Gapless)", {s(1, 0, 0), s(0, 4, 0)}},
          {"Cocktail", {s(0, 0, -3.03f, ROT180), s(1, 0, 0)}}}},
        {"triphsxs",
         {{"Triple Side-by-Side", {s(0, 0, 0), s(1, 4.03f, 0), s(2, 8.06f, 0)}},
          {"Triple Side-by-Side (Gapless)", {s(0, 0, 0), s(1, 4, 0), s(2, 8, 0)}}}},
        {"quadhsxs",
         {{"Quad Side-by-Side", {s(0, 0, 0), s(1, 4.03f, 0), s(2, 8.06f, 0), s(3, 12.09f, 0)}},
          {"Quad Side-by-Side (Gapless)", {s(0, 0, 0), s(1, 4, 0), s(2, 8, 0), s(3, 12, 0)}},
          {"Quad 2 by 2", {s(0, 0, 0), s(1, 4.03f, 0), s(2, 0, 3.03f), s(3, 4.03f, 3.03f)}},
          {"Quad 2 by 2 (Gapless)", {s(0, 0, 0), s(1, 4, 0), s(2, 0, 3), s(3, 4, 3)}}}},
        {"monitors",
         {{"4:3 Standard", {{0, 0, 0, 4, 3, 0}}},
          {"3:4 Portrait", {{0, 0, 0, 3, 4, 0}}},
          {"5:4 Two-Page", {{0, 0, 0, 5, 4, 0}}},
          {"16:9 Widescreen", {{0, 0, 0, 16, 9, 0}}},
          {"21:9 UltraWide", {{0, 0, 0, 21, 9, 0}}},
          {"32:9 Super UltraWide", {{0, 0, 0, 32, 9, 0}}},
          {"1:1 Air Traffic Control", {{0, 0, 0, 32, 9, 0}}}}},
    };
    // Collected in enumeration order, so that a position in this list matches the index attribute
    // of a layout's screen item.
    std::vector<screen_device *> screens;
    for (screen_device &screen : screen_device_enumerator(rig.root()))
        screens.push_back(&screen);
    ASSERT_EQ(screens.size(), 4u);

    for (auto const &[name, views] : expected)
    {
        // The result is used without a check for the end, so every name in the expected table must
        // also be in BUILTINS. The init-capture copies the name because C++17 lambdas cannot
        // capture a structured binding directly.
        builtin const &b = *std::find_if(std::begin(BUILTINS), std::end(BUILTINS),
                                         [n = name](builtin const &x) { return !std::strcmp(x.name, n); });
        layout_file const file(rig.root(), rig.document(inflate(b.record)), nullptr, nullptr);
        // The loops below advance the file's iterators in step with the expected rows. Equal
        // sizes, here and for the items, keep them from running past the end.
        ASSERT_EQ(file.views().size(), views.size()) << name;
        auto view = file.views().begin();
        for (view_row const &v : views)
        {
            EXPECT_EQ(view->name(), v.view);
            ASSERT_EQ(view->items().size(), v.screens.size()) << v.view;
            auto item = view->items().begin();
            for (screen_row const &sr : v.screens)
            {
                EXPECT_EQ(item->screen(), screens[sr.index]) << v.view;
                // The raw bounds are in the layout's own units, so they can be compared with the
                // numbers in the table directly.
                render_bounds const &raw = item->raw_bounds().front().bounds;
                // The expected right and bottom edges are sums such as 4.03f + 4, which may differ
                // in the last bits from the value the view holds. An exact comparison could fail
                // on rounding alone.
                EXPECT_FLOAT_EQ(raw.x0, sr.x0) << v.view;
                EXPECT_FLOAT_EQ(raw.y0, sr.y0) << v.view;
                EXPECT_FLOAT_EQ(raw.x1, sr.x1) << v.view;
                EXPECT_FLOAT_EQ(raw.y1, sr.y1) << v.view;
                EXPECT_EQ(item->orientation(), sr.orientation) << v.view;
                ++item;
            }
            ++view;
        }
    }

    // This record shows no screens, so it does not fit the table above and is checked by hand: one
    // element, and one view with that element as its single item.
    layout_file const none(rig.root(), rig.document(inflate(layout_noscreens)), nullptr, nullptr);
    ASSERT_EQ(none.elements().size(), 1u);
    layout_element const &warning = none.elements().at("warning");
    ASSERT_EQ(warning.components().size(), 1u);
    render_color const c = warning.components().front()->color(0);
    EXPECT_EQ((std::vector<float>{c.r, c.g, c.b, c.a}), (std::vector<float>{1.0f, 0.5f, 0.5f, 1.0f}));
    ASSERT_EQ(none.views().size(), 1u);
    layout_view const &view = none.views().front();
    EXPECT_EQ(view.name(), "No screens attached");
    EXPECT_EQ(corners(view.bounds()), (std::vector<float>{0, 0, 280, 150}));
    ASSERT_EQ(view.items().size(), 1u);
    layout_view_item const &item = view.items().front();
    // Compares addresses: the item must refer to the file's own "warning" element, not to an equal
    // copy.
    EXPECT_EQ(item.element(), &warning);
    EXPECT_EQ(corners(item.raw_bounds().front().bounds), (std::vector<float>{50, 50, 230, 65}));
}

// A target's views for the screens come from a generated document: each screen alone first.
TEST(BuiltinLayouts, TargetsGenerateOneViewPerScreen)
{
    layout_machine rig;
    render_target &target = *rig.machine().render().target_alloc();
    // The lookups below go up to index 3, so fewer than four views must end the test here.
    ASSERT_GE(target.view_count(), 4u);
    EXPECT_EQ(target.view_by_index(3)->name(), "Screen 3 Standard (4:3)");
    EXPECT_EQ(target.view_by_index(0)->name(), "Screen 0 Standard (4:3)");
    EXPECT_EQ(target.view_by_index(2)->name(), "Screen 2 Standard (4:3)");
    // View 2 has to show the screen tagged "board:lcd" and, by the next check, not the rig's
    // default screen. That proves the view holds its own screen alone, which the name could not
    // show.
    EXPECT_TRUE(target.view_by_index(2)->has_visible_screen(rig.screen("board:lcd")));
    EXPECT_FALSE(target.view_by_index(2)->has_visible_screen(rig.screen()));
    EXPECT_FLOAT_EQ(target.view_by_index(0)->effective_aspect(), 4.0f / 3.0f);
}

} // namespace
