// The cheat engine over a small machine: an 8-bit RAM space on "maincpu" and the front end's UI.
#include "frontend/cheat.h"

#include "tests/support/cheatrig.h"

#include "emu/diimage.h"
#include "emu/softlist_dev.h"
#include "emu/emuopts.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"
#include "emu/render/render.h"

#include "lib/util/hash.h"

#include "tests/support/imagedevices.h"
#include "tests/support/memorydevice.h"
#include "tests/support/outputcapture.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using namespace zelk::test;
using text_justify = ui::text_layout::text_justify;

// A started cheat machine reading from and writing to its own folder.
class CheatTest : public ::testing::Test
{
protected:
    // The rig is given the temporary folder's path and m_machine is bound to the UI machine inside
    // the rig, so both initialisers rely on the order in which the members are declared.
    CheatTest() : m_rig(m_cheats.str()), m_machine(m_rig.ui()) {}

    // A new manager reads the cheat files as it is built, so a test writes its files and changes
    // its options before calling this. The caller owns the result, and two calls give two
    // independent loads of whatever is on disk at that moment.
    std::unique_ptr<cheat_manager> make() { return m_rig.make_cheats(); }

    // The name may hold a subfolder, such as "cheat/uiplain.xml"; its parent folders are created
    // first because opening a file for writing does not create them.
    void write(std::string const &name, std::string const &body)
    {
        std::filesystem::create_directories(std::filesystem::path(m_cheats / name).parent_path());
        write_file(m_cheats / name, body);
    }
    // A cheat file of the test system: its root element and the cheats given, one line each.
    void write_cheats(std::string const &body, std::string const &name = "uiplain.xml")
    {
        write(name, "<zelkcheat version=\"1\">\n" + body + "</zelkcheat>\n");
    }

    // Calls the frame notifiers directly instead of letting the machine run. This is what makes a
    // manager execute its run scripts and rebuild its output lines, so one call counts as one
    // frame.
    void frame() { m_machine.machine().call_notifiers(MACHINE_NOTIFY_FRAME); }
    // The bytes behind the "maincpu" space: a cheat's write to maincpu.pb@0 shows up in ram()[0].
    u8 *ram() { return m_rig.ram(); }
    // Returns the first entry with this description, so with duplicates the later ones are out of
    // reach. The pointer belongs to the manager and dies with the entry, which includes a reload.
    // Many callers dereference it unchecked, so the description has to be one that loaded.
    static cheat_entry *find(cheat_manager &cheats, std::string const &description)
    {
        for (auto const &entry : cheats.entries())
            if (entry->description() == description)
                return entry.get();
        return nullptr;
    }
    // Copies the names in load order, so the result stays valid when the manager it came from is a
    // temporary that is gone by the next statement.
    static std::vector<std::string> descriptions(cheat_manager const &cheats)
    {
        std::vector<std::string> result;
        for (auto const &entry : cheats.entries())
            result.push_back(entry->description());
        return result;
    }

    // The order of these three matters. The folder must exist before the rig takes its path, and
    // m_machine refers into the rig. Destruction runs backwards, so the rig is gone before the
    // folder object is.
    temp_folder m_cheats;
    cheat_machine m_rig;
    ui_machine &m_machine;
};

// The cheat in the file is a good one with an on script, so an empty entry list can only come from
// the option being off, not from a load that failed.
TEST_F(CheatTest, WithoutTheOptionNothingLoadsOrRuns)
{
    write_cheats("<cheat desc=\"A\"><script state=\"on\"><action>maincpu.pb@0 = 1</action></script></cheat>\n");
    // Set before make(), because the manager decides what to load while it is constructed.
    m_machine.machine().options().set_value("cheat", 0, OPTION_PRIORITY_CMDLINE);
    auto cheats = make();
    // Reloading and enabling are the two calls that could still bring cheats to life after
    // construction; with the option off neither may do so.
    cheats->reload();
    cheats->set_enable(true);
    EXPECT_FALSE(cheats->enabled());
    EXPECT_TRUE(cheats->entries().empty());
    frame();
    EXPECT_EQ(ram()[0], 0);
    // A successful load writes output.xml as a side effect, so its absence shows that not even an
    // empty load took place.
    EXPECT_FALSE(std::filesystem::exists(m_cheats / "output.xml"));
}

// Each row puts one faulty cheat in front of a sound one. The fault must cost only its own cheat:
// one message on the error stream, and "Good" still loaded.
TEST_F(CheatTest, ABadCheatIsSkippedWithItsMessage)
{
    struct row
    {
        char const *cheat; // starts at line 2
        char const *message;
    };
    row const rows[] = {
        {"<cheat desc=\"X\" tempvariables=\"0\" />", "uiplain.xml(2): invalid tempvariables attribute (0)\n"},
        {"<cheat desc=\"X\" tempvariables=\"5000\" />", "uiplain.xml(2): invalid tempvariables attribute (5000)\n"},
        {"<cheat desc=\"\" />", "uiplain.xml(2): empty or missing desc attribute on cheat\n"},
        {"<cheat desc=\"X\">\n<parameter><item value=\"1\"></item></parameter></cheat>",
         "uiplain.xml(3): item is missing text\n"},
        {"<cheat desc=\"X\">\n<parameter><item>one</item></parameter></cheat>", "uiplain.xml(3): item is value\n"},
        {"<cheat desc=\"X\">\n<script state=\"often\" /></cheat>", "uiplain.xml(3): invalid script state 'often'\n"},
        {"<cheat desc=\"X\"><script>\n<action /></script></cheat>",
         "uiplain.xml(3): missing expression in action tag\n"},
        {"<cheat desc=\"X\"><script>\n<output /></script></cheat>", "uiplain.xml(3): missing format in output tag\n"},
        {"<cheat desc=\"X\"><script>\n<output format=\"a\" align=\"top\" /></script></cheat>",
         "uiplain.xml(3): invalid alignment 'top' specified\n"},
        {"<cheat desc=\"X\"><script><output format=\"%d\">\n<argument count=\"30\">1</argument>\n"
         "<argument count=\"3\">1</argument></output></script></cheat>",
         "uiplain.xml(4): too many arguments (found 33, max is 32)\n"},
        {"<cheat desc=\"X\"><script><output format=\"%d\">\n<argument "
         "count=\"1099511627776\">1</argument></output></script></cheat>",
         "uiplain.xml(3): too many arguments (found 1099511627776, max is 32)\n"},
        {"<cheat desc=\"X\"><script><output format=\"%d\">\n<argument "
         "count=\"-1\">1</argument></output></script></cheat>",
         "uiplain.xml(3): invalid argument count (-1)\n"},
        {"<cheat desc=\"X\"><script><output format=\"%d\">\n<argument></argument></output></script></cheat>",
         "uiplain.xml(3): missing expression in argument tag\n"},
        {"<cheat desc=\"X\"><script>\n<action condition=\"nosuch\">1</action></script></cheat>",
         "uiplain.xml(3): error parsing cheat expression \"nosuch\" (unknown symbol)\n"},
        // Only the cheat's own temporaries, as "temp" and a plain number below the count.
        {"<cheat desc=\"X\" tempvariables=\"2\"><script>\n<action>temp1 = temp2</action></script></cheat>",
         "uiplain.xml(3): error parsing cheat expression \"temp1 = temp2\" (unknown symbol)\n"},
        {"<cheat desc=\"X\"><script>\n<action>temp01</action></script></cheat>",
         "uiplain.xml(3): error parsing cheat expression \"temp01\" (unknown symbol)\n"},
        {"<cheat desc=\"X\"><script>\n<action>temp</action></script></cheat>",
         "uiplain.xml(3): error parsing cheat expression \"temp\" (unknown symbol)\n"},
        {"<cheat desc=\"X\"><script><output format=\"%d\">\n<argument>(1</argument></output></script></cheat>",
         "uiplain.xml(3): error parsing cheat expression \"(1\" (unbalanced parentheses)\n"},
        {"<cheat desc=\"X\"><script>\n<output format=\"100%%\" /></script></cheat>",
         "uiplain.xml(3): invalid format specification \"100%%\"\n"},
        {"<cheat desc=\"X\"><script>\n<output format=\"%*d\"><argument>1</argument></output></script></cheat>",
         "uiplain.xml(3): invalid format specification \"%*d\"\n"},
        {"<cheat desc=\"X\"><script>\n<output format=\"%s\"><argument>1</argument></output></script></cheat>",
         "uiplain.xml(3): invalid format specification \"%s\"\n"},
        {"<cheat desc=\"X\"><script>\n<output format=\"%d%\"><argument>1</argument></output></script></cheat>",
         "uiplain.xml(3): invalid format specification \"%d%\"\n"},
        {"<cheat desc=\"X\"><script>\n<output format=\"%1000d\"><argument>1</argument></output></script></cheat>",
         "uiplain.xml(3): invalid format specification \"%1000d\"\n"},
        {"<cheat desc=\"X\"><script>\n<output format=\"%.256d\"><argument>1</argument></output></script></cheat>",
         "uiplain.xml(3): invalid format specification \"%.256d\"\n"},
        {"<cheat desc=\"X\"><script>\n<output "
         "format=\"%d\"><argument>1</argument><argument>2</argument></output></script></cheat>",
         "uiplain.xml(3): too many arguments provided (2) for format \"%d\"\n"},
        {"<cheat desc=\"X\"><script>\n<output format=\"%d %d\"><argument>1</argument></output></script></cheat>",
         "uiplain.xml(3): not enough arguments provided (1) for format \"%d %d\"\n"},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.cheat);
        write_cheats(std::string(r.cheat) + "\n<cheat desc=\"Good\" />\n");
        // The capture has to exist before make(), since the messages appear while the manager is
        // being built.
        output_capture output;
        auto cheats = make();
        // The messages in the table already end in a newline and one more is expected after them,
        // so a skipped cheat leaves a blank line in the error output.
        EXPECT_EQ(output.errors(), std::string(r.message) + "\n");
        EXPECT_EQ(descriptions(*cheats), std::vector<std::string>{"Good"});
    }
}

// The counterpart of the refused formats: a width of 255, flags, length modifiers and %c are all
// allowed. The format has eight conversions, and a single argument element with count 8 supplies
// all of them.
TEST_F(CheatTest, AcceptedFormatsAndWidths)
{
    write_cheats("<cheat desc=\"F\"><script><output format=\"%255X|%-3lld|%+d|% x|%#o|%c|%hi|%u\">"
                 "<argument count=\"8\">41</argument></output></script></cheat>\n");
    output_capture output;
    auto cheats = make();
    EXPECT_EQ(output.errors(), "");
    EXPECT_EQ(descriptions(*cheats), std::vector<std::string>{"F"});
}

// The first file on the search path loads "A" without trouble before the second one fails. An
// empty list therefore shows that an error at file level also discards what earlier files gave,
// unlike an error inside one cheat.
TEST_F(CheatTest, AFileErrorClearsEveryCheatAndStopsTheSearch)
{
    struct row
    {
        char const *second; // the file in cheat/ below the cheat path
        char const *message;
    };
    row const rows[] = {
        {"<zelkcheat version=\"1\">\n<cheat desc=\"B\"", "uiplain.xml(2): error parsing XML (unclosed token)\n"},
        {"<other version=\"1\" />", "uiplain.xml: missing zelkcheatnode node"},
        {"<zelkcheat version=\"2\" />", "uiplain.xml(1): Invalid cheat XML file: unsupported version"},
        {"\n<zelkcheat />", "uiplain.xml(2): Invalid cheat XML file: unsupported version"},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.second);
        write_cheats("<cheat desc=\"A\" />\n");
        write("cheat/uiplain.xml", r.second);
        output_capture output;
        auto cheats = make();
        EXPECT_EQ(output.errors(), std::string(r.message) + "\n");
        EXPECT_TRUE(cheats->entries().empty());
        // No row may save anything: writing the file after a failed load would store an empty set
        // of cheats.
        EXPECT_FALSE(std::filesystem::exists(m_cheats / "output.xml"));
    }
}

TEST_F(CheatTest, EveryFileOnTheSearchPathLoadsInOrderDuplicatesIncluded)
{
    write_cheats("<cheat desc=\"A\" />\n<cheat desc=\"B\" />\n");
    write_cheats("<cheat desc=\"A\" />\n<cheat desc=\"C\" />\n", "cheat/uiplain.xml");
    output_capture output;
    auto cheats = make();
    // The file directly in the cheat path comes first, then the one in its "cheat" folder. The
    // second "A" is kept as an entry of its own instead of replacing or merging with the first.
    EXPECT_EQ(descriptions(*cheats), (std::vector<std::string>{"A", "B", "A", "C"}));
    EXPECT_TRUE(cheats->entries()[0]->is_duplicate());
    EXPECT_TRUE(cheats->entries()[1]->is_duplicate()) << "the entry itself counts";
    EXPECT_EQ(output.errors(), "");
}

// The manager looks at the mounted images whenever it is built, so each step changes the cart and
// then loads afresh through a temporary manager.
TEST_F(CheatTest, AMountedImageNamesItsFileByCrcBeforeTheSystemsOwn)
{
    write_cheats("<cheat desc=\"System\" />\n");
    write_cheats("<cheat desc=\"Media\" />\n", "uiplain/352441C2.xml"); // CRC-32 of "abc"
    // A cross-cast from the device to its image interface. The reference form throws std::bad_cast
    // if "cart" were not an image device, so a wrong rig fails here and not later.
    auto &cart = dynamic_cast<device_image_interface &>(*m_machine.machine().root_device().subdevice("cart"));
    EXPECT_EQ(descriptions(*make()), std::vector<std::string>{"System"}) << "nothing mounted";

    write_file(m_cheats / "abc.bin", "abc");
    ASSERT_EQ(cart.load(m_cheats / "abc.bin"), image_init_result::PASS);
    // Only "Media" is listed: a file found for the image takes the place of the system's own file
    // and is not added to it.
    EXPECT_EQ(descriptions(*make()), std::vector<std::string>{"Media"});

    write_file(m_cheats / "other.bin", "other");
    // The previous image is taken out first, so the next load starts from an empty drive and the
    // CRC looked up is that of the new file alone.
    cart.unload();
    ASSERT_EQ(cart.load(m_cheats / "other.bin"), image_init_result::PASS);
    EXPECT_EQ(descriptions(*make()), std::vector<std::string>{"System"}) << "no file for that CRC";

    // The CRC-32 of no bytes at all is 0, which makes an empty file the simple way to get an image
    // with that value.
    write_file(m_cheats / "empty.bin", "");
    cart.unload();
    ASSERT_EQ(cart.load(m_cheats / "empty.bin"), image_init_result::PASS);
    EXPECT_EQ(descriptions(*make()), std::vector<std::string>{"System"}) << "CRC 0 is passed over";
}

// These faults lose only the extra node, not the cheat. Where a node may occur once, the first one
// wins and later ones are dropped with a warning.
TEST_F(CheatTest, WarningsKeepTheCheat)
{
    write_cheats(
        "<cheat desc=\"W\">\n<comment>first</comment>\n<comment>second</comment>\n"
        "<parameter min=\"1\" max=\"2\" />\n<parameter />\n<script state=\"run\"><action>temp0 = 1</action></script>\n"
        "<script state=\"run\" />\n<script state=\"change\">\n<poke />\n<action>temp1 = 2</action></script>\n"
        "<script state=\"change\" />\n</cheat>\n");
    output_capture output;
    auto cheats = make();
    EXPECT_EQ(output.warnings(), "uiplain.xml(4): only one comment node is retained; ignoring additional nodes\n"
                                 "uiplain.xml(6): only one parameter node allowed; ignoring additional nodes\n"
                                 "uiplain.xml(8): only one on script allowed; ignoring additional scripts\n"
                                 "uiplain.xml(10): unknown script item 'poke' will be lost if saved\n"
                                 "uiplain.xml(12): only one on script allowed; ignoring additional scripts\n");
    // ASSERT and not EXPECT, because the next line takes element 0 and would read past the end of
    // an empty list.
    ASSERT_EQ(cheats->entries().size(), 1u);
    cheat_entry &entry = *cheats->entries()[0];
    EXPECT_EQ(entry.comment(), "first");
    ASSERT_NE(entry.parameter(), nullptr);
    // Before the cheat is switched on its value is 0, even though the parameter's minimum is 1;
    // the first step raises it to the minimum.
    EXPECT_EQ(entry.parameter()->text(), std::string("0 (0x0)"));
    ASSERT_NE(entry.change_script(), nullptr);
    entry.select_next_state(); // run, value 1, change script
    // The change script still runs its action although the unknown item in front of it was
    // dropped.
    EXPECT_EQ(entry.symbols().value("temp1"), 2u);
}

// With a count of 12 the names run from temp0 to temp11, so temp11 is the last valid one and
// temp12 is unknown. Both cheats use the same name to show that each has its own storage.
TEST_F(CheatTest, TemporariesAreEachCheatsOwnUpToItsCount)
{
    write_cheats("<cheat desc=\"A\" tempvariables=\"12\"><script state=\"on\">"
                 "<action>temp11 = temp11 + 3</action></script></cheat>\n"
                 "<cheat desc=\"B\" tempvariables=\"12\"><script state=\"on\">"
                 "<action>temp11 = temp11 + 3</action></script></cheat>\n");
    output_capture output;
    auto cheats = make();
    EXPECT_EQ(output.errors(), "");
    cheat_entry &a = *find(*cheats, "A");
    // A cheat with only an on script can be activated repeatedly. Each call runs that script once,
    // so temp11 goes 0, 3, 6.
    EXPECT_TRUE(a.activate());
    EXPECT_TRUE(a.activate());
    EXPECT_EQ(a.symbols().value("temp11"), 6u) << "kept between runs";
    EXPECT_EQ(find(*cheats, "B")->symbols().value("temp11"), 0u);
    EXPECT_EQ(a.symbols().find("temp12"), nullptr);
    EXPECT_EQ(cheats->symbols().find("temp11"), nullptr) << "nothing leaks into the shared table";
}

// Red: the run script paints RAM 0-2 and outputs the frame; the off script clears them.
constexpr char RED[] =
    "<cheat desc=\"Red\">\n"
    "<script state=\"run\">\n"
    "<action>maincpu.pb@0 = ff</action><action>maincpu.pb@1 = 0</action><action>maincpu.pb@2 = 0</action>\n"
    "<output format=\"Frame %d\"><argument>frame</argument></output></script>\n"
    "<script state=\"off\"><action>maincpu.pb@0 = 0</action><action>maincpu.pb@1 = 0</action>"
    "<action>maincpu.pb@2 = 0</action></script>\n"
    "<script state=\"on\"><action>temp0 = temp0 + 1</action></script>\n"
    "</cheat>\n";

// Follows one cheat through the master switch. The switch and the cheat's own state are separate:
// disabling runs the off script but leaves the state at RUN, so that enabling knows which cheats
// to start again. temp0 counts the runs of the on script throughout.
TEST_F(CheatTest, ARunningCheatWritesMemoryEachFrameAndTheSwitchRunsOffAndOnScripts)
{
    write_cheats(RED);
    auto cheats = make();
    cheat_entry &red = *find(*cheats, "Red");
    frame();
    EXPECT_EQ(ram()[0], 0) << "off: nothing runs";
    EXPECT_TRUE(red.select_next_state());
    EXPECT_EQ(red.symbols().value("temp0"), 1u) << "the on script once";
    frame();
    EXPECT_EQ(ram()[0], 0xff);
    ASSERT_GT(cheats->line_count(), 4);
    // The frame count was 0 during the first frame() above, where the cheat was still off, and is
    // 1 during the second. The count belongs to the manager, not to the cheat.
    EXPECT_EQ(cheats->output_lines()[0], "Frame 1");

    // Drawn white on an opaque black box at the top left.
    m_machine.container().empty();
    // The container was emptied just before, so anything found in it afterwards was put there by
    // this call.
    cheats->render_text(m_machine.ui(), m_machine.container());
    EXPECT_FALSE(m_machine.container().is_empty());

    // The pop-up text is static and outlives a single call, so it is cleared first; otherwise an
    // older message could satisfy the comparison.
    zelk_ui_manager::messagebox_poptext.clear();
    cheats->set_enable(false);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "Cheats Disabled");
    EXPECT_EQ(ram()[0], 0) << "the off script of the active cheat";
    EXPECT_EQ(red.state(), SCRIPT_STATE_RUN);
    zelk_ui_manager::messagebox_poptext.clear();
    cheats->set_enable(false);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "") << "a second switch-off does nothing";
    frame();
    EXPECT_EQ(ram()[0], 0) << "nothing runs while disabled";
    EXPECT_TRUE(cheats->output_lines()[0].empty());
    // While disabled, the state can still be moved to OFF and back to RUN. temp0 staying at 1
    // proves that the on script was held back, and the cheat is left active for the enabling
    // below.
    red.select_previous_state();
    EXPECT_EQ(red.state(), SCRIPT_STATE_OFF) << "states still change";
    red.select_next_state();
    EXPECT_EQ(red.symbols().value("temp0"), 1u) << "but no script runs";

    // Enabling runs the on scripts of the cheats whose state is active, so temp0 goes from 1 to 2
    // without the cheat's state being touched.
    cheats->set_enable(true);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "Cheats Enabled");
    EXPECT_EQ(red.symbols().value("temp0"), 2u) << "the on script of the active cheat";
    frame();
    EXPECT_EQ(ram()[0], 0xff);

    // A reload drops the cheats without their off scripts and starts the frame count again.
    cheats->reload();
    // The last frame left FF here. The off script would have written 0, so the unchanged byte
    // shows that it did not run.
    EXPECT_EQ(ram()[0], 0xff);
    // Looked up anew, because the reload destroyed the entry that "red" referred to.
    EXPECT_EQ(find(*cheats, "Red")->state(), SCRIPT_STATE_OFF);
}

// A downloaded cheat names any address: a region is reached only within its bytes, reads past
// its end give all ones and writes there land nowhere (AddressSanitizer watches the rest).
TEST_F(CheatTest, ACheatReachesARegionOnlyWithinItsBytes)
{
    // Numbers in cheat expressions are hexadecimal unless marked otherwise, so ff is the last byte
    // of the 256-byte region and 100 is the first address beyond it.
    write_cheats("<cheat desc=\"Region\"><script state=\"run\">"
                 "<action>user1.mb@ff = 7</action><action>user1.mb@100 = 9</action>"
                 "<action>user1.mb@ffffffff = 9</action><action>user1.mq@fc = 1122334455667788</action>"
                 "<output format=\"%02X %02X %04X %X\"><argument>user1.mb@fe</argument>"
                 "<argument>user1.mb@100</argument><argument>user1.mw@ff</argument>"
                 "<argument>user1.mb@ffffffff</argument></output></script></cheat>\n");
    auto cheats = make();
    // A copy of the region before any script runs, so that the comparison below covers all 256
    // bytes and not only the four that should change.
    std::vector<u8> const before(m_rig.user1().base(), m_rig.user1().base() + 256);
    // Switching on is enough to reach the run state; the script itself is executed by the frame()
    // that follows.
    ASSERT_TRUE(find(*cheats, "Region")->select_next_state());
    frame();
    // The quadword at FC keeps its low four bytes, 88 77 66 55 at FC-FF; the rest falls off.
    EXPECT_EQ(cheats->output_lines()[0], "66 FF FF55 FF");
    std::vector<u8> expected = before;
    expected[0xfc] = 0x88;
    expected[0xfd] = 0x77;
    expected[0xfe] = 0x66;
    expected[0xff] = 0x55;
    EXPECT_EQ(std::vector<u8>(m_rig.user1().base(), m_rig.user1().base() + 256), expected);
    EXPECT_EQ(ram()[0], 0) << "the program space is untouched";
}

// Calls get_output_string directly, with no cheat loaded, to pin down how a row number is turned
// into a line.
TEST_F(CheatTest, OutputRowsCountFromEitherEndAndContinue)
{
    auto cheats = make();
    ASSERT_EQ(cheats->line_count(), 0);
    // The call must give back a string that can be assigned to even when there are no lines yet;
    // the text simply does not appear among the output lines.
    cheats->get_output_string(1, text_justify::LEFT) = "dropped";
    for (std::string const &line : cheats->output_lines())
        EXPECT_TRUE(line.empty()) << "an output before the first frame has no line";
    frame();
    int const n = cheats->line_count();
    // More than five lines keep the rows counted from the top apart from those counted from the
    // bottom, so a mix-up of the two directions cannot pass.
    ASSERT_GT(n, 5);

    struct row
    {
        // A positive row counts from 1 at the top and a negative one from -1 at the bottom.
        int row;
        // The expected position in output_lines, counted from 0. Row 3 is index 2 and row -2 is
        // index n - 2. Rows out of range are clamped: n + 10 gives n - 1, and -(n + 10) gives 0.
        int index;
    };
    // Each sequence starts a frame; 0 continues from the last row in its direction.
    std::vector<std::vector<row>> const sequences = {
        {{0, 0}, {0, 1}}, {{3, 2}, {0, 3}}, {{-1, n - 1}, {0, n - 2}}, {{-2, n - 2}}, {{n + 10, n - 1}, {-(n + 10), 0}},
    };
    for (auto const &sequence : sequences)
    {
        // A new frame clears the lines and the remembered position, so a 0 at the start of a
        // sequence means the top line and not the continuation of the previous sequence.
        frame();
        for (row const &r : sequence)
        {
            SCOPED_TRACE(r.row);
            cheats->get_output_string(r.row, text_justify::RIGHT) = "x" + std::to_string(r.row);
            EXPECT_EQ(cheats->output_lines()[std::size_t(r.index)], "x" + std::to_string(r.row));
            EXPECT_EQ(cheats->output_justifications()[std::size_t(r.index)], text_justify::RIGHT);
        }
    }
}

// One script whose items depend on each other through the current line, its direction and
// argindex. The order of the items in the XML is therefore part of what is tested.
TEST_F(CheatTest, OutputsFormatTheirArgumentSeries)
{
    for (int i = 0; i < 8; ++i)
        ram()[0x10 + i] = u8(0x11 * (i + 1));
    write_cheats(
        "<cheat desc=\"O\"><script>\n"
        "<output format=\"%04X\"><argument>maincpu.pb@10</argument></output>\n"
        "<output format=\"%d %d %d\" line=\"-2\" align=\"right\"><argument "
        "count=\"3\">maincpu.pb@(11+argindex)</argument></output>\n"
        "<output format=\"%x-%x\" condition=\"frame == 0\"><argument count=\"2\">argindex</argument></output>\n"
        "<output format=\"never\" condition=\"0\" />\n"
        "<output format=\"%d\"><argument count=\"0\">1</argument><argument>1/temp0</argument></output>\n"
        "<action condition=\"1/temp0\">maincpu.pb@20 = 1</action>\n"
        "<action>temp1 = argindex</action>\n"
        "</script></cheat>\n");
    output_capture output;
    // At this load all formats are accepted: the argument with count 0 adds nothing, so the "%d"
    // has exactly one argument.
    auto cheats = make();
    ASSERT_EQ(output.errors(), "");
    find(*cheats, "O")->select_next_state();
    frame();
    // Taken after the first frame, when the line count is known. The reference below stays bound
    // to the manager's list, so it shows the new contents after each later frame.
    int const n = cheats->line_count();
    auto const &lines = cheats->output_lines();
    EXPECT_EQ(lines[0], "0011");
    // argindex runs 0, 1, 2 over a count of 3, so addresses 11, 12 and 13 are read. They hold 22,
    // 33 and 44 hexadecimal, which are 34, 51 and 68 in decimal.
    EXPECT_EQ(lines[std::size_t(n - 2)], "34 51 68");
    EXPECT_EQ(cheats->output_justifications()[std::size_t(n - 2)], text_justify::RIGHT);
    EXPECT_EQ(lines[std::size_t(n - 3)], "0-1") << "line 0 continues upwards after -2";
    EXPECT_EQ(lines[std::size_t(n - 4)], "0") << "a failed argument leaves its slot unwritten";
    EXPECT_EQ(ram()[0x20], 0) << "a failing condition skips its action";
    // The action comes after the outputs and sees what the last argument loop left behind: that
    // argument has a count of 1, so argindex ended at 1.
    EXPECT_EQ(find(*cheats, "O")->symbols().value("temp1"), 1u) << "argindex equals the last count";
    // temp0 is 0, so both divisions fail, one in an argument and one in a condition. Each gives a
    // warning and the script goes on with its next item.
    EXPECT_EQ(output.warnings(), "Error executing argument expression \"1/temp0\": divide by zero\n"
                                 "Error executing conditional expression \"1/temp0\": divide by zero\n");
    frame();
    // On the second frame the count is 1, so the "%x-%x" output is skipped and uses up no line.
    // The "%d" output after it moves from n - 4 down to n - 3, which is why this line now reads
    // "0".
    EXPECT_EQ(lines[std::size_t(n - 3)], "0") << "the condition fails on the next frame";
}

// An expression that parses may still fail when it runs. Such a failure must end only its own
// item: the third action still writes 7 after the first two have failed.
TEST_F(CheatTest, RunTimeErrorsAreWarnings)
{
    write_cheats("<cheat desc=\"F\"><script>\n<action>boom(1)</action><action>frame = 1</action><action>maincpu.pb@0 = "
                 "7</action>"
                 "<output format=\"%d\"><argument>boom(2)</argument></output></script></cheat>\n");
    output_capture first;
    auto cheats = make();
    EXPECT_NE(first.errors(), "") << "unknown before the function is added";
    // The function goes into the manager's shared table, which every cheat's expressions are
    // looked up in and which survives a reload. The manager has to exist first, so the file is
    // loaded once in vain and then again.
    cheats->symbols().add("boom", 1, 1, [](int, u64 const *) -> u64 { throw emu_fatalerror("boom went %d", 1); });
    cheats->reload();
    ASSERT_EQ(cheats->entries().size(), 1u);
    cheats->entries()[0]->select_next_state();
    // A second capture, started after the reload, so that the warnings compared below are those of
    // this one frame.
    output_capture output;
    frame();
    EXPECT_EQ(ram()[0], 7);
    // The function throws the same text whatever its argument, so boom(2) also reports "boom went
    // 1". The symbol "frame" is read-only, which makes assigning to it an error at run time and
    // not while parsing.
    EXPECT_EQ(output.warnings(), "Error executing expression \"boom(1)\": boom went 1\n"
                                 "Error executing expression \"frame = 1\": not an lvalue\n"
                                 "Error executing argument expression \"boom(2)\": boom went 1\n");
}

// The functions are called directly in the form the symbol table uses, a count and a pointer to
// the arguments, and once through a parsed expression.
TEST_F(CheatTest, BcdFunctions)
{
    struct row
    {
        u64 plain;
        u64 bcd;
    };
    // The last row is the largest number that fits: sixteen decimal digits at four bits each fill
    // all 64 bits.
    for (row const &r : {row{0, 0}, row{99, 0x99}, row{1234, 0x1234}, row{9999999999999999, 0x9999999999999999}})
    {
        EXPECT_EQ(cheat_manager::execute_tobcd(1, &r.plain), r.bcd);
        EXPECT_EQ(cheat_manager::execute_frombcd(1, &r.bcd), r.plain);
    }
    // 1a is read as 1 times 10 plus 10, which is 20; a digit above 9 is neither refused nor
    // clipped.
    u64 const odd = 0x1a;
    EXPECT_EQ(cheat_manager::execute_frombcd(1, &odd), 20u) << "digits above 9 count with their value";
    // This number has seventeen digits. The leading 1 has no room in sixteen places and is lost,
    // and the zeros and the 5 remain.
    u64 const wide = 10000000000000005;
    EXPECT_EQ(cheat_manager::execute_tobcd(1, &wide), 5u) << "digits beyond the sixteenth are dropped";
    auto cheats = make();
    // The literal 1234 is read as hexadecimal. frombcd turns it into decimal 1234 and tobcd turns
    // that back into 0x1234.
    EXPECT_EQ(parsed_expression(cheats->symbols(), "tobcd(frombcd(1234))").execute(), 0x1234u);
}

// Python computes what the output shows for 10,000 values, through the run script of a cheat.
TEST_F(CheatTest, OutputsAndBcdAgreeWithPython)
{
    write_cheats("<cheat desc=\"P\"><script><output format=\"%X|%X|%04X|%d %d %d\">"
                 "<argument>frombcd(temp0)</argument><argument>tobcd(temp0)</argument><argument>temp0</argument>"
                 "<argument count=\"3\">temp0 + argindex</argument></output></script></cheat>\n");
    auto cheats = make();
    cheat_entry &entry = *cheats->entries().at(0);
    // The cheat is switched on once and stays on, so each frame() in the loop evaluates all
    // arguments again with the temp0 set just before it.
    entry.select_next_state();
    command_result const judged =
        run_command(shell_quote(ZELK_PYTHON3) + " " +
                    shell_quote(std::string(ZELK_SOURCE_DIR) + "/tests/tools/cheat_values_judge.py") + " 10000");
    // Checked before parsing, so a script that failed is reported as such and not as thousands of
    // mismatches.
    ASSERT_EQ(judged.status, 0);
    std::size_t lines = 0, mismatches = 0;
    for (std::size_t pos = 0; pos < judged.out.size();)
    {
        // A last line without a newline gives npos here. substr then takes the rest of the text,
        // and pos is set to the size, which ends the loop.
        std::size_t const end = judged.out.find('\n', pos);
        std::string const line = judged.out.substr(pos, end - pos);
        pos = end == std::string::npos ? judged.out.size() : end + 1;
        // Only the first bar separates the input value from the expected text; the bars after it
        // belong to the output format and are compared as they are.
        std::size_t const bar = line.find('|');
        entry.symbols().set_value("temp0", std::stoull(line.substr(0, bar)));
        frame();
        ++lines;
        // The counter is raised only when the texts differ, because the right side of && is not
        // evaluated otherwise. The first five differences are printed in full and the rest are
        // only counted.
        if (cheats->output_lines()[0] != line.substr(bar + 1) && ++mismatches <= 5)
            ADD_FAILURE() << line << " shown as " << cheats->output_lines()[0];
    }
    // Without this check a judge that printed nothing would pass, since no line would ever have
    // been compared.
    EXPECT_EQ(lines, 10000u);
    EXPECT_EQ(mismatches, 0u);
}

// Saved expressions use words for operators such as & and <, which XML would force into entities.
// The rewriting is allowed only if the new text parses to the same meaning; otherwise the original
// text is kept.
TEST_F(CheatTest, QuotedExpressionsUseWordsOnlyWhereTheyMeanTheSame)
{
    auto cheats = make();
    // The new table has the manager's shared one as its parent. Only x has to be added, because a,
    // b and c are valid hexadecimal numbers.
    symbol_table table(m_machine.machine(), &cheats->symbols());
    table.add("x", symbol_table::READ_WRITE);
    struct row
    {
        char const *text;
        char const *quoted;
    };
    // In the first row every operator can be replaced safely. "a && b | c" stays whole because the
    // word would group the operands differently, while the parentheses in the last row fix the
    // grouping, so "and" can be used there.
    row const rows[] = {
        {"a << 2 && b < 3", "a lshift 2 and b lt 3"},
        {"x<=4", "x le 4"},
        {"x & 1 || x >= 2", "x band 1 || x >= 2"},
        {"a && b | c", "a && b | c"}, // "and" binds looser than "|"
        {"x == '&'", "x == '&'"},     // inside a character literal
        {"x && (b | c)", "x and (b | c)"},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.text);
        parsed_expression expression(table, r.text);
        EXPECT_EQ(cheat_manager::quote_expression(expression), r.quoted);
    }
}

// Every kind of cheat through the menu's operations.
TEST_F(CheatTest, StateOperationsByKindOfCheat)
{
    // temp0 counts on scripts, temp1 off scripts, temp2 change scripts.
    write_cheats(
        "<cheat desc=\"OneShot\"><script state=\"on\"><action>temp0 = temp0 + 1</action></script></cheat>\n"
        "<cheat desc=\"OnOff\"><script state=\"on\"><action>temp0 = temp0 + 1</action></script>"
        "<script state=\"off\"><action>temp1 = temp1 + 1</action></script></cheat>\n"
        "<cheat desc=\"OffOnly\"><script state=\"off\"><action>temp1 = temp1 + 1</action></script></cheat>\n"
        "<cheat desc=\"  \" />\n"
        "<cheat desc=\"Range\"><parameter min=\"1\" max=\"3\" />"
        "<script state=\"run\"><action>temp3 = param</action></script>"
        "<script state=\"on\"><action>temp0 = temp0 + 1</action></script>"
        "<script state=\"off\"><action>temp1 = temp1 + 1</action></script>"
        "<script state=\"change\"><action>temp2 = temp2 + 1</action></script></cheat>\n"
        "<cheat desc=\"Items\"><parameter><item value=\"5\">Five</item><item value=\"2\">Two</item></parameter>"
        "<script state=\"run\"><action>temp3 = param</action></script>"
        "<script state=\"on\"><action>temp0 = temp0 + 1</action></script>"
        "<script state=\"change\"><action>temp2 = temp2 + 1</action></script></cheat>\n"
        "<cheat desc=\"Shot\"><parameter><item value=\"7\">Seven</item><item value=\"8\">Eight</item></parameter>"
        "<script state=\"on\"><action>temp0 = temp0 + 1</action></script>"
        "<script state=\"change\"><action>temp2 = temp2 + 1</action></script></cheat>\n");
    // The scripts count their own runs in temporaries, so a missing or a doubled run shows up as a
    // number. The fourth cheat has a blank description and is checked separately, by its index.
    auto cheats = make();
    ASSERT_EQ(cheats->entries().size(), 7u);

    // One menu operation and everything visible after it. The rows work on the same entries from
    // top to bottom, so a row's result depends on the earlier rows of the same cheat and rows
    // cannot be reordered freely.
    struct step
    {
        char const *cheat;
        char op; // n next, p previous, d default, a activate
        // Whether the operation had any effect; stepping beyond the last value or switching off
        // what is already off gives false.
        bool result;
        char const *state; // the menu's state text afterwards
        u32 flags;
        // Running totals, not the runs of this step. Stepping Range from 3 down to 2 raises only
        // "change", from 3 to 4, whereas stepping from 1 to Off raises only "off".
        u64 on, off, change; // script runs so far
    };
    // The arrows show where a step is possible: both for a value in the middle, left alone at the
    // maximum and right alone at Off.
    constexpr u32 L = cheat_entry::MENU_FLAG_LEFT_ARROW, R = cheat_entry::MENU_FLAG_RIGHT_ARROW;
    step const steps[] = {
        {"OneShot", 'n', false, "Set", 0, 0, 0, 0},
        {"OneShot", 'p', false, "Set", 0, 0, 0, 0},
        {"OneShot", 'a', true, "Set", 0, 1, 0, 0},
        {"OneShot", 'a', true, "Set", 0, 2, 0, 0},
        {"OneShot", 'd', false, "Set", 0, 2, 0, 0},
        {"OnOff", 'n', true, "On", L, 1, 0, 0},
        {"OnOff", 'n', false, "On", L, 1, 0, 0},
        {"OnOff", 'a', false, "On", L, 1, 0, 0},
        {"OnOff", 'p', true, "Off", R, 1, 1, 0},
        {"OffOnly", 'n', false, "", 0, 0, 0, 0},
        {"OffOnly", 'p', false, "", 0, 0, 0, 0},
        {"OffOnly", 'a', false, "", 0, 0, 0, 0},
        {"OffOnly", 'd', false, "", 0, 0, 0, 0},
        {"Range", 'n', true, "1 (0x1)", L | R, 1, 0, 1},
        {"Range", 'n', true, "2 (0x2)", L | R, 1, 0, 2},
        {"Range", 'n', true, "3 (0x3)", L, 1, 0, 3},
        {"Range", 'n', false, "3 (0x3)", L, 1, 0, 3},
        {"Range", 'p', true, "2 (0x2)", L | R, 1, 0, 4},
        {"Range", 'p', true, "1 (0x1)", L | R, 1, 0, 5},
        {"Range", 'p', true, "Off", R, 1, 1, 5},
        {"Range", 'p', false, "Off", R, 1, 1, 5},
        {"Range", 'n', true, "1 (0x1)", L | R, 2, 1, 6},
        {"Range", 'd', true, "Off", R, 2, 2, 6},
        {"Items", 'p', true, "Two", L, 1, 0, 1}, // 0 matches no item: the last one, and on
        {"Items", 'd', true, "Off", R, 1, 0, 1},
        {"Items", 'n', true, "Five", L | R, 2, 0, 2},
        {"Items", 'n', true, "Two", L, 2, 0, 3},
        {"Items", 'n', false, "Two", L, 2, 0, 3},
        {"Shot", 'a', false, "Set", R, 0, 0, 0},
        {"Shot", 'n', true, "Seven", L | R, 1, 0, 0},
        {"Shot", 'a', true, "Seven", L | R, 1, 0, 1},
    };
    for (step const &s : steps)
    {
        SCOPED_TRACE(std::string(s.cheat) + " " + s.op);
        cheat_entry &entry = *find(*cheats, s.cheat);
        bool result = false;
        switch (s.op)
        {
        case 'n':
            result = entry.select_next_state();
            break;
        case 'p':
            result = entry.select_previous_state();
            break;
        case 'd':
            result = entry.select_default_state();
            break;
        default:
            // For "Shot", stepping picks the value without running the change script; activation
            // is what runs it. That is why its change count is still 0 after 'n' and 1 after 'a',
            // and why activating it while Off does nothing.
            result = entry.activate();
            break;
        }
        EXPECT_EQ(result, s.result);
        std::string description, state;
        // Set to an odd value beforehand, so that a menu_text that forgot to set the flags would
        // not pass as 0.
        u32 flags = 99;
        entry.menu_text(description, state, flags);
        EXPECT_EQ(description, s.cheat);
        EXPECT_EQ(state, s.state);
        EXPECT_EQ(flags, s.flags);
        EXPECT_EQ(entry.symbols().value("temp0"), s.on);
        EXPECT_EQ(entry.symbols().value("temp1"), s.off);
        EXPECT_EQ(entry.symbols().value("temp2"), s.change);
    }

    std::string description, state;
    u32 flags = 0;
    // Index 3 is the cheat whose description is two spaces. A blank description becomes a
    // separator line that cannot be selected.
    cheats->entries()[3]->menu_text(description, state, flags);
    EXPECT_EQ(description, "---");
    EXPECT_EQ(flags, cheat_entry::MENU_FLAG_DISABLE);

    zelk_ui_manager::messagebox_poptext.clear();
    find(*cheats, "Shot")->activate();
    // The steps above left "Shot" on its first item, so the message names that item. A cheat
    // without a parameter, such as "OneShot", is announced by its description alone.
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "Activated\n Shot = Seven");
    find(*cheats, "OneShot")->activate();
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "Activated OneShot");

    cheat_entry &range = *find(*cheats, "Range");
    // set_state reports whether the state changed: the same state a second time gives false.
    EXPECT_TRUE(range.set_state(SCRIPT_STATE_ON));
    EXPECT_FALSE(range.set_state(SCRIPT_STATE_ON));
    EXPECT_TRUE(range.set_state(SCRIPT_STATE_CHANGE));

    // Disabled: states and values change, no script runs, activation refuses.
    cheats->set_enable(false);
    cheat_entry &items = *find(*cheats, "Items");
    // The steps left "Items" at "Two", so it is first put back to Off. The next step then starts
    // from Off and selects the first item, with the value 5.
    items.select_default_state();
    EXPECT_TRUE(items.select_next_state());
    EXPECT_EQ(items.state(), SCRIPT_STATE_RUN);
    EXPECT_EQ(items.parameter()->value(), 5u);
    // Still the 2 from the end of the step table: the cheat was switched on again, but with the
    // engine disabled its on script did not run.
    EXPECT_EQ(items.symbols().value("temp0"), 2u);
    EXPECT_FALSE(find(*cheats, "OneShot")->activate());
}

TEST_F(CheatTest, AnUnboundedRangeKeepsStepping)
{
    write_cheats("<cheat desc=\"U\"><parameter step=\"2\" /><script state=\"run\" /></cheat>\n");
    auto cheats = make();
    cheat_entry &entry = *cheats->entries()[0];
    // The first step only switches the cheat on, with the value at the default minimum of 0.
    entry.select_next_state();
    EXPECT_EQ(entry.parameter()->value(), 0u);
    EXPECT_TRUE(entry.select_next_state()) << "max 0 - step wraps to the largest value";
    EXPECT_TRUE(entry.select_next_state());
    // With a step of 2 the two further steps take the value from 0 to 2 and then to 4.
    EXPECT_EQ(entry.parameter()->value(), 4u);
}

constexpr char SAVED[] = "<?xml version=\"1.0\"?>\n"
                         "<!-- This file is autogenerated; comments and unknown tags will be stripped -->\n"
                         "<zelkcheat version=\"1\">\n"
                         "\t<cheat desc=\"Plain\" />\n"
                         "\t<cheat desc=\"Tom &amp; &quot;Jerry&quot; &lt;3&gt;\" tempvariables=\"3\">\n"
                         "\t\t<comment><![CDATA[\nsays ]]]]><![CDATA[> & <\n\t\t]]></comment>\n"
                         "\t\t<parameter min=\"#5\" max=\"$FF\" step=\"0x10\"/>\n"
                         "\t\t<script state=\"on\">\n"
                         "\t\t\t<action condition=\"temp0 lt 3\">temp0 = temp0 lshift 1</action>\n"
                         "\t\t</script>\n"
                         "\t\t<script state=\"off\">\n"
                         "\t\t\t<action>temp0 = temp0 &amp;&amp; 1 | 2</action>\n"
                         "\t\t</script>\n"
                         "\t\t<script state=\"change\">\n"
                         "\t\t\t<output format=\"a&lt;b %d\" condition=\"param le 4\" line=\"-3\" align=\"center\">\n"
                         "\t\t\t\t<argument>param</argument>\n"
                         "\t\t\t</output>\n"
                         "\t\t</script>\n"
                         "\t\t<script state=\"run\">\n"
                         "\t\t\t<output format=\"none\" align=\"right\" />\n"
                         "\t\t\t<output format=\"%d %d\">\n"
                         "\t\t\t\t<argument count=\"2\">temp1 &gt; 2</argument>\n"
                         "\t\t\t</output>\n"
                         "\t\t</script>\n"
                         "\t</cheat>\n"
                         "\t<cheat desc=\"Items\">\n"
                         "\t\t<parameter>\n"
                         "\t\t\t<item value=\"-1\">all &amp; more</item>\n"
                         "\t\t\t<item value=\"$10\">sixteen</item>\n"
                         "\t\t</parameter>\n"
                         "\t</cheat>\n"
                         "</zelkcheat>\n";

// The input is deliberately untidy: unknown tags and attributes, scripts out of order, defaults
// written out, and a min beside items, where it has no use. The load normalises it, and a second
// pass must then change nothing.
TEST_F(CheatTest, SavedFilesReadBackToTheSameTextAndPassXmllint)
{
    // What the reader ignores is gone; expressions come back in the word forms where safe.
    write_cheats(
        "<!-- a comment -->\n"
        "<cheat desc=\"Plain\" junk=\"1\"><unknown /></cheat>\n"
        "<cheat desc=\"Tom &amp; &quot;Jerry&quot; &lt;3&gt;\" tempvariables=\"3\">"
        "<comment>says ]]&gt; &amp; &lt;</comment><parameter min=\"#5\" max=\"$FF\" step=\"0x10\" />"
        "<script state=\"run\"><output format=\"none\" align=\"right\" line=\"0\" />"
        "<output format=\"%d %d\"><argument count=\"2\">temp1 &gt; 2</argument></output></script>"
        "<script state=\"change\"><output format=\"a&lt;b %d\" condition=\"param&lt;=4\" line=\"-3\" align=\"center\">"
        "<argument count=\"1\">param</argument></output></script>"
        "<script state=\"off\"><action>temp0 = temp0 &amp;&amp; 1 | 2</action></script>"
        "<script state=\"on\"><action condition=\"temp0 &lt; 3\">temp0 = temp0&lt;&lt;1</action></script>"
        "</cheat>\n"
        "<cheat desc=\"Items\"><parameter min=\"3\"><item value=\"-1\">all &amp; more</item>"
        "<item value=\"$10\">sixteen</item></parameter></cheat>\n");
    output_capture output;
    auto cheats = make();
    ASSERT_EQ(output.errors(), "");
    // No call to save is needed here, because a successful load writes output.xml into the cheat
    // path by itself.
    std::string const saved = read_file(m_cheats / "output.xml");
    std::string const expected = SAVED;
    EXPECT_EQ(saved, expected);

    // Read again, written again: the same text.
    std::filesystem::rename(m_cheats / "output.xml", m_cheats / "uiplain.xml");
    // The saved file now stands in for the original. Any text that grew or was escaped twice on
    // the way, such as the indentation added around the comment, would show up as a difference.
    cheats = make();
    EXPECT_EQ(read_file(m_cheats / "output.xml"), expected);

    // Asked for only now, so the comparisons above are made before the outside tool is needed.
    ZELK_REQUIRE_TOOL("xmllint");
    // xmllint writes its complaints to the error stream; joining the two streams puts them in the
    // failure message.
    command_result const linted = run_command("xmllint --noout " + shell_quote(m_cheats / "output.xml") + " 2>&1");
    EXPECT_EQ(linted.status, 0) << linted.out;
}

TEST_F(CheatTest, ASaveOverSomethingOtherThanAFileFails)
{
    write_cheats("<cheat desc=\"A\" />\n");
    // An ordinary file is replaced by the save that follows a load. This first half shows that the
    // later failure comes from the directory and not from the name being taken.
    write("output.xml", "old");
    auto cheats = make();
    EXPECT_NE(read_file(m_cheats / "output.xml"), "old");
    std::filesystem::remove(m_cheats / "output.xml");
    std::filesystem::create_directory(m_cheats / "output.xml");
    // The name is given without its extension; save_all adds ".xml" and so meets the directory of
    // that name. The failure is reported by the return value, and the directory must survive it.
    EXPECT_FALSE(cheats->save_all("output"));
    EXPECT_TRUE(std::filesystem::is_directory(m_cheats / "output.xml"));
}

// A replaced manager's frame notification stays with its machine and must reach nothing; a
// manager outlives its machine until the next start replaces it.
TEST_F(CheatTest, ManagerAndMachineEachOutliveTheOther)
{
    write_cheats("<cheat desc=\"Red\"><script state=\"run\"><action>maincpu.pb@0 = ff</action></script></cheat>\n");
    auto cheats = make();
    cheats->entries().at(0)->select_next_state();
    frame();
    EXPECT_EQ(ram()[0], 0xff);
    cheats.reset();
    // Cleared by hand after the manager is gone, so that a script still running from the old
    // notification would be seen writing FF again.
    ram()[0] = 0;
    frame();
    EXPECT_EQ(ram()[0], 0) << "the notification of a destroyed manager runs nothing";
}

TEST(CheatLifetime, TheManagerOutlivesItsMachine)
{
    temp_folder folder;
    write_file(folder / "uiplain.xml", "<zelkcheat version=\"1\"><cheat desc=\"A\"><script state=\"run\">"
                                       "<action>maincpu.pb@0 = 1</action></script></cheat></zelkcheat>\n");
    // Declared outside the block that holds the machine, so it is destroyed after it. The cheat is
    // left running, which makes the late destruction the hard case: there is no longer any memory
    // for a script to write to.
    std::unique_ptr<cheat_manager> cheats;
    {
        cheat_machine machine(folder.str());
        cheats = machine.make_cheats();
        cheats->entries().at(0)->select_next_state();
    }
    // The entries and their texts are the manager's own and can be read without the machine.
    ASSERT_EQ(cheats->entries().size(), 1u);
    EXPECT_EQ(cheats->entries()[0]->description(), "A");
    cheats.reset(); // touches nothing of the machine
}

// A machine with a floppy drive and a software list "list" holding one program, "software",
// mounted from the list; cheats come from DIR/cheats.
struct software_rig
{
    // Writes the whole setting to disk first and starts the machine afterwards. Both names become
    // parts of paths, so a list called "mylist" has its program in roms/mylist/game, and ".."
    // leads out of the roms folder.
    software_rig(std::string const &list, std::string const &software)
    {
        std::filesystem::create_directories(folder / "cheats");
        std::filesystem::create_directories(folder / "hash");
        std::filesystem::create_directories(folder / "roms/" + list + "/" + software);
        write_file(folder / "roms/" + list + "/" + software + "/game.img", "abcdef");
        // The hashes are computed from the bytes just written, so the list's checksums match the
        // file without being copied in by hand.
        util::hash_collection hashes;
        hashes.compute(reinterpret_cast<u8 const *>("abcdef"), 6, util::hash_collection::HASH_TYPES_ALL);
        // The string is "R", eight digits, "S" and forty digits. The CRC therefore starts at
        // position 1 and the SHA-1 at position 10, which are the offsets used below.
        std::string const hash = hashes.internal_string(); // "R" crc "S" sha1
        write_file(folder / "hash/" + list + ".xml",
                   "<softwarelist name=\"" + list + "\" description=\"My List\">\n<software name=\"" + software +
                       "\"><description>Game</description><year>1990</year><publisher>P</publisher>\n"
                       "<part name=\"flop1\" interface=\"flop\"><dataarea name=\"d\" size=\"6\"><rom name=\"game.img\" "
                       "size=\"6\" crc=\"" +
                       hash.substr(1, 8) + "\" sha1=\"" + hash.substr(10, 40) +
                       "\"/></dataarea></part>\n</software>\n</softwarelist>\n");
        write_file(folder / "cheats/uiplain.xml", "<zelkcheat version=\"1\"><cheat desc=\"System\" /></zelkcheat>\n");

        ui_machine::settings how;
        // The lambda reads the folder member, which exists by then because the constructor's body
        // runs after all members are initialised.
        how.options = [this](emu_options &options)
        {
            options.set_value("cheat", 1, OPTION_PRIORITY_CMDLINE);
            options.set_value("cheatpath", folder / "cheats", OPTION_PRIORITY_CMDLINE);
            options.set_value("hashpath", folder / "hash", OPTION_PRIORITY_CMDLINE);
            options.set_value("rompath", folder / "roms", OPTION_PRIORITY_CMDLINE);
        };
        how.configure = [list](machine_config &config, device_t &owner)
        {
            dynamic_cast<software_list_device &>(
                config.add_device(SOFTWARE_LIST.create(config, "list", &owner, 0), &owner))
                .set_original(list.c_str());
            // The interface "flop" has to equal the interface of the part in the list's XML, since
            // that is how a part is matched to a drive.
            dynamic_cast<test_image_device &>(
                config.add_device(TEST_IMAGE_DEVICE.create(config, "flop", &owner, 0), &owner))
                .set_names("floppydisk", "flop")
                .set_interface("flop")
                .set_loader(image_software_list_loader::s_instance);
        };
        machine = std::make_unique<ui_machine>(how);
        auto &flop = dynamic_cast<device_image_interface &>(*machine->machine().root_device().subdevice("flop"));
        // The bare software name: the list that holds it mounts it, whatever its name.
        loaded = flop.load_software(software) == image_init_result::PASS && flop.loaded_through_softlist();
        // A constructor has no return value, so the outcome and its message are kept for the tests
        // to assert on.
        error = flop.error();
    }

    // Builds a manager, which searches the files as they are now, and returns copies of the
    // descriptions because the manager is destroyed on return. The machine is already running, so
    // its phase is set back to INIT for the construction and restored right after.
    std::vector<std::string> cheats()
    {
        machine->rig().set_phase(machine_phase::INIT);
        auto manager = std::make_unique<cheat_manager>(machine->machine());
        machine->rig().set_phase(machine_phase::RUNNING);
        std::vector<std::string> names;
        for (auto const &entry : manager->entries())
            names.push_back(entry->description());
        return names;
    }

    // Declared first and so destroyed last: the machine with its mounted image is gone before the
    // folder is.
    temp_folder folder;
    std::unique_ptr<ui_machine> machine;
    bool loaded = false;
    std::string error;
};

// A software-list image names the cheat file after the list and the software first.
TEST(CheatSoftware, AListImageNamesItsFileBeforeTheSystemsOwn)
{
    // The same rig is asked twice with a file added in between, so the only difference between the
    // two results is that file.
    software_rig rig("mylist", "game");
    ASSERT_TRUE(rig.loaded) << rig.error;
    EXPECT_EQ(rig.cheats(), std::vector<std::string>{"System"}) << "no file for the software: the system's own";
    std::filesystem::create_directories(rig.folder / "cheats/mylist");
    write_file(rig.folder / "cheats/mylist/game.xml",
               "<zelkcheat version=\"1\"><cheat desc=\"Software\" /></zelkcheat>\n");
    EXPECT_EQ(rig.cheats(), std::vector<std::string>{"Software"}) << "mylist/game.xml";
}

// A list name that is "." or ".." is passed over: the system's own file
// is read, not the one planted where the name points.
TEST(CheatSoftware, ANameLeavingItsFolderIsPassedOver)
{
    struct row
    {
        char const *list;
        char const *software;
        // Where the list's name would lead if it were used as it stands: cheats/./game.xml is
        // cheats/game.xml, and cheats/../game.xml is game.xml beside the cheats folder.
        char const *planted; // below the temporary folder
    };
    // A name holding "/" cannot be mounted from a list at all (the identifier parse refuses it).
    for (row const &r : {row{".", "game", "cheats/game.xml"}, row{"..", "game", "game.xml"}})
    {
        SCOPED_TRACE(std::string(r.list) + " " + r.software);
        software_rig rig(r.list, r.software);
        std::filesystem::create_directories(std::filesystem::path(rig.folder / r.planted).parent_path());
        // The mount must succeed first. If it failed, no software name would be looked up and the
        // test would pass without having tried the list's name.
        ASSERT_TRUE(rig.loaded) << rig.error;
        write_file(rig.folder / r.planted, "<zelkcheat version=\"1\"><cheat desc=\"Planted\" /></zelkcheat>\n");
        EXPECT_EQ(rig.cheats(), std::vector<std::string>{"System"});
    }
}

} // namespace
