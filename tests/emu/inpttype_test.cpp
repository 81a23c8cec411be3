/*
 * Checks the table of input types that ioport_manager builds: its size and order, the lookups by
 * type and player, and each row's token, name and default sequences. Most tests share one fixture,
 * register input devices where tokens have to name real items, and call init_port_types() before
 * they look anything up. dump_types() writes the table as text, which is compared with a golden
 * file; that file's sequences are also parsed and compared with the defaults. The closing tests
 * let the host change the list during the build and translate names through a gettext catalogue.
 */
#include "emu/ioport.h"

#include "emu/input.h"
#include "tests/support/inputtestmodule.h"
#include "emu/machine.h"
#include "memrig.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

#include "lib/util/corefile.h"
#include "lib/util/language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

using osd::input_seq;
using zelk::test::test_machine;

class InputTypeTable : public ::testing::Test
{
protected:
    ioport_manager &ioport() { return m_machine.machine().ioport(); }
    input_manager &input() { return m_machine.machine().input(); }
    std::string tokens(input_seq const &seq) { return input().seq_to_tokens(seq); }
    // Searches the list itself rather than the index, so the tests can compare the two. It returns
    // a reference to the manager's own row and throws if no row has this type and player. Players
    // count from zero here, so player 1 is the one shown as P2.
    input_type_entry const &row(ioport_type type, int player = 0)
    {
        for (input_type_entry const &entry : ioport().types())
            if (entry.type() == type && entry.player() == player)
                return entry;
        throw std::out_of_range("no row");
    }

    // GoogleTest constructs the fixture anew for each test, so changes to one machine's table do
    // not reach the next test.
    test_machine m_machine{zelk::test::mem_rig_system};
};

TEST_F(InputTypeTable, BuilderCountsGroupsAndIndex)
{
    using namespace emu::detail;
    using builder = void (*)(std::vector<input_type_entry> &);
    // Pairs each builder with the number of rows it has to append. The order matches the finished
    // table, which the row numbers further down rely on.
    struct
    {
        builder build;
        std::size_t rows;
    } const builders[] = {
        {emplace_core_types_p1, 30},           {emplace_core_types_p1_mahjong, 29},
        {emplace_core_types_p1_hanafuda, 10},  {emplace_core_types_gamble, 14},
        {emplace_core_types_poker, 6},         {emplace_core_types_slot, 5},
        {emplace_core_types_p2, 30},           {emplace_core_types_p2_mahjong, 29},
        {emplace_core_types_p2_hanafuda, 10},  {emplace_core_types_p3, 30},
        {emplace_core_types_p3_mahjong, 29},   {emplace_core_types_p4, 30},
        {emplace_core_types_p4_mahjong, 29},   {emplace_core_types_p5, 30},
        {emplace_core_types_p6, 30},           {emplace_core_types_p7, 30},
        {emplace_core_types_p8, 30},           {emplace_core_types_p9, 30},
        {emplace_core_types_p10, 30},          {emplace_core_types_start, 8},
        {emplace_core_types_coin, 13},         {emplace_core_types_service, 4},
        {emplace_core_types_tilt, 4},          {emplace_core_types_other, 8},
        {emplace_core_types_pedal, 10},        {emplace_core_types_pedal2, 10},
        {emplace_core_types_pedal3, 10},       {emplace_core_types_paddle, 10},
        {emplace_core_types_paddle_v, 10},     {emplace_core_types_positional, 10},
        {emplace_core_types_positional_v, 10}, {emplace_core_types_dial, 10},
        {emplace_core_types_dial_v, 10},       {emplace_core_types_trackball_x, 10},
        {emplace_core_types_trackball_y, 10},  {emplace_core_types_ad_stick_x, 10},
        {emplace_core_types_ad_stick_y, 10},   {emplace_core_types_ad_stick_z, 10},
        {emplace_core_types_lightgun_x, 10},   {emplace_core_types_lightgun_y, 10},
        {emplace_core_types_mouse_x, 10},      {emplace_core_types_mouse_y, 10},
        {emplace_core_types_ui, 50},           {emplace_core_types_osd, 16},
        {emplace_core_types_invalid, 7},
    };
    std::size_t total = 0;
    for (auto const &entry : builders)
    {
        std::vector<input_type_entry> list;
        entry.build(list);
        // The message prints the rows counted so far, which tells which builder failed: the first
        // has 0 before it, the second 30, the third 59.
        EXPECT_EQ(entry.rows, list.size()) << total;
        total += list.size();
    }
    EXPECT_EQ(751u, total); // and the keypad and keyboard rows

    ioport().init_port_types();
    auto const &types = ioport().types();
    // The 751 rows from the builders plus one row each for keypad and keyboard.
    ASSERT_EQ(753u, types.size());
    // The positions follow from the counts. Players 1 to 10 with gambling take 461 rows, and
    // start, coin, service, tilt and other add 37, giving 498. Eighteen analog builders of ten
    // rows end at 677, keypad and keyboard are 678 and 679, 50 UI rows start at 680, 16 OSD rows
    // at 730, and the last seven at 746.
    EXPECT_EQ(IPT_PEDAL, types[498].type());
    EXPECT_EQ(IPT_MOUSE_Y, types[677].type());
    EXPECT_EQ(9, types[677].player());
    EXPECT_EQ(IPT_KEYPAD, types[678].type());
    EXPECT_EQ(IPT_KEYBOARD, types[679].type());
    EXPECT_EQ(IPT_UI_ON_SCREEN_DISPLAY, types[680].type());
    EXPECT_EQ(IPT_OSD_1, types[730].type());
    EXPECT_EQ(IPT_UNKNOWN, types[746].type());
    EXPECT_EQ(IPT_CONFIG, types[752].type());

    std::map<ioport_group, int> groups;
    std::set<std::string> tokens;
    for (input_type_entry const &entry : types)
    {
        ++groups[entry.group()];
        // insert() reports whether the token was new, so a duplicate fails here. Tokens have to be
        // unique for token_to_input_type() to find one definite row.
        EXPECT_TRUE(tokens.insert(entry.token()).second) << entry.token();
        // The player groups are consecutive, so the distance from IPG_PLAYER1 is the zero-based
        // player. Rows outside these groups carry player 0.
        if (entry.group() >= IPG_PLAYER1 && entry.group() <= IPG_PLAYER10)
            EXPECT_EQ(entry.group() - IPG_PLAYER1, entry.player()) << entry.token();
        else
            EXPECT_EQ(0, entry.player()) << entry.token();
        // The index points at the row itself.
        EXPECT_EQ(entry.token(), ioport().input_type_to_token(entry.type(), entry.player()));
        EXPECT_EQ(entry.group(), ioport().type_group(entry.type(), entry.player()));
        // Addresses are compared, not contents: the index has to lead to this row's own sequence,
        // and an equal copy or the shared empty sequence would not do.
        EXPECT_EQ(&entry.seq(), &ioport().type_seq(entry.type(), entry.player()));
        // In a fresh table the current sequence equals the default for each kind.
        for (int seqtype = 0; seqtype < SEQ_TYPE_TOTAL; ++seqtype)
            EXPECT_EQ(entry.defseq(input_seq_type(seqtype)), entry.seq(input_seq_type(seqtype)));
    }
    // The sums can be traced to the builders. Player 1 has 30 + 29 + 10 + 14 + 6 + 5 rows plus one
    // from each of the 18 analog builders, which is 112; player 2 has 30 + 29 + 10 + 18 = 87. The
    // UI group is 50 UI plus 16 OSD rows, and the other group 37 plus keypad and keyboard.
    std::map<ioport_group, int> const expected = {
        {IPG_PLAYER1, 112}, {IPG_PLAYER2, 87}, {IPG_PLAYER3, 77}, {IPG_PLAYER4, 77}, {IPG_PLAYER5, 48},
        {IPG_PLAYER6, 48},  {IPG_PLAYER7, 48}, {IPG_PLAYER8, 48}, {IPG_PLAYER9, 48}, {IPG_PLAYER10, 48},
        {IPG_OTHER, 39},    {IPG_UI, 66},      {IPG_INVALID, 7}};
    EXPECT_EQ(expected, groups);

    // These values have no row: some mark the start or end of a range, others are types the table
    // leaves out. Each must give the invalid group for all ten players instead of picking up a
    // neighbour's.
    for (ioport_type type : {IPT_START9,
                             IPT_START10,
                             IPT_INVALID,
                             IPT_END,
                             IPT_PORT,
                             IPT_CUSTOM,
                             IPT_OUTPUT,
                             IPT_DIGITAL_JOYSTICK_FIRST,
                             IPT_DIGITAL_JOYSTICK_LAST,
                             IPT_MAHJONG_FIRST,
                             IPT_MAHJONG_LAST,
                             IPT_HANAFUDA_FIRST,
                             IPT_HANAFUDA_LAST,
                             IPT_GAMBLING_FIRST,
                             IPT_GAMBLING_LAST,
                             IPT_ANALOG_FIRST,
                             IPT_ANALOG_ABSOLUTE_FIRST,
                             IPT_ANALOG_ABSOLUTE_LAST,
                             IPT_ANALOG_LAST,
                             IPT_UI_FIRST,
                             IPT_UI_LAST})
        for (int player = 0; player < 10; ++player)
            EXPECT_EQ(IPG_INVALID, ioport().type_group(type, player)) << type;
}

TEST_F(InputTypeTable, SpotRows)
{
    zelk::test::input_test_module module;
    // The devices have to be registered before the sequences are printed, because an item whose
    // device is absent prints as "UNKNOWN".
    module.full_house(input());
    ioport().init_port_types();
    // The same type can have defaults for one player and none for another: the second player's
    // right stick is empty, the first player's is not.
    EXPECT_EQ("", tokens(row(IPT_JOYSTICKRIGHT_UP, 1).defseq()));
    EXPECT_EQ("KEYCODE_I OR JOYCODE_1_BUTTON2", tokens(row(IPT_JOYSTICKRIGHT_UP, 0).defseq()));
    EXPECT_EQ("KEYCODE_4_COLON", tokens(row(IPT_MAHJONG_P, 3).defseq()));
    // Device numbers in tokens count from one, so player 6 gets JOYCODE_7.
    EXPECT_EQ("JOYCODE_7_BUTTON1", tokens(row(IPT_BUTTON1, 6).defseq()));

    input_type_entry const &mouse_y = row(IPT_MOUSE_Y, 9);
    EXPECT_STREQ("P10_MOUSE_Y", mouse_y.token());
    EXPECT_EQ("Mouse Y 10", mouse_y.name());
    EXPECT_EQ("MOUSECODE_10_YAXIS", tokens(mouse_y.defseq(SEQ_TYPE_STANDARD)));
    // A mouse axis has its default in the standard sequence alone, while the paddle below also has
    // keys for moving up and down.
    EXPECT_TRUE(mouse_y.defseq(SEQ_TYPE_INCREMENT).empty());
    EXPECT_TRUE(mouse_y.defseq(SEQ_TYPE_DECREMENT).empty());

    input_type_entry const &stick_z = row(IPT_AD_STICK_Z, 1);
    EXPECT_EQ("JOYCODE_2_ZAXIS", tokens(stick_z.defseq()));
    EXPECT_TRUE(stick_z.defseq(SEQ_TYPE_INCREMENT).empty() && stick_z.defseq(SEQ_TYPE_DECREMENT).empty());
    input_type_entry const &paddle = row(IPT_PADDLE, 0);
    EXPECT_EQ("KEYCODE_RIGHT", tokens(paddle.defseq(SEQ_TYPE_INCREMENT)));
    EXPECT_EQ("KEYCODE_LEFT", tokens(paddle.defseq(SEQ_TYPE_DECREMENT)));
    // For this pedal the defaults sit in the increment sequence, and the standard one stays empty.
    EXPECT_EQ("KEYCODE_ENTER OR JOYCODE_3_BUTTON3", tokens(row(IPT_PEDAL3, 2).defseq(SEQ_TYPE_INCREMENT)));
    EXPECT_TRUE(row(IPT_PEDAL3, 2).defseq().empty());

    EXPECT_EQ("P3 Pedal 2", row(IPT_PEDAL2, 2).name());
    EXPECT_EQ("P2 Button 1", ioport().type_name(IPT_BUTTON1, 1));
    EXPECT_EQ("P10 Start", ioport().type_name(IPT_START, 9));
    EXPECT_EQ("Coin 1", ioport().type_name(IPT_COIN1, 0));
    EXPECT_EQ("2 Players Start", ioport().type_name(IPT_START2, 0));
    EXPECT_EQ("KEYCODE_ENTER NOT KEYCODE_LALT NOT KEYCODE_RALT OR JOYCODE_1_BUTTON1 OR KEYCODE_ENTERPAD",
              tokens(row(IPT_UI_SELECT).defseq()));
    EXPECT_EQ(tokens(row(IPT_UI_ON_SCREEN_DISPLAY).defseq()), tokens(row(IPT_UI_DEBUG_BREAK).defseq()));

    EXPECT_EQ("???", ioport().type_name(IPT_OSD_1, 0));
    EXPECT_EQ("OSD_1", ioport().input_type_to_token(IPT_OSD_1, 0));
    EXPECT_EQ("DIPSWITCH", ioport().input_type_to_token(IPT_DIPSWITCH, 0));
    EXPECT_EQ("???", ioport().type_name(IPT_DIPSWITCH, 0));
    EXPECT_EQ("???", ioport().type_name(IPT_START9, 0));
    EXPECT_EQ("TYPE_OTHER(15,0)", ioport().input_type_to_token(IPT_START9, 0));

    // Tokens are matched with case, so "p3_start" is unknown. The TYPE_OTHER form accepts blanks,
    // signs and trailing text, but it needs two numbers, and 99999999999, too large for 32 bits,
    // is rejected. Failed lookups give IPT_UNKNOWN and player 0.
    struct
    {
        char const *token;
        ioport_type type;
        int player;
    } const lookups[] = {
        {"CONFIG", IPT_CONFIG, 0},
        {"TYPE_OTHER(15,0)", IPT_START9, 0},
        {"TYPE_OTHER(9999,-3)", ioport_type(9999), -3},
        {"TYPE_OTHER( -1, +2)junk", ioport_type(-1), 2},
        {"TYPE_OTHER(99999999999,0)", IPT_UNKNOWN, 0},
        {"TYPE_OTHER(1)", IPT_UNKNOWN, 0},
        {"P3_START", IPT_START, 2},
        {"p3_start", IPT_UNKNOWN, 0},
        {"", IPT_UNKNOWN, 0},
        {"P10_MOUSE_Y", IPT_MOUSE_Y, 9},
    };
    for (auto const &entry : lookups)
    {
        // No case expects 77, so a lookup that left player untouched on failure would be caught.
        int player = 77;
        EXPECT_EQ(entry.type, ioport().token_to_input_type(entry.token, player)) << entry.token;
        EXPECT_EQ(entry.player, player) << entry.token;
    }

    EXPECT_EQ(SEQ_TYPE_DECREMENT, ioport_manager::token_to_seq_type("DECREMENT"));
    // Unlike row tokens, the names of sequence kinds are matched without regard to case, but a
    // shortened one such as "inc" is not accepted.
    EXPECT_EQ(SEQ_TYPE_STANDARD, ioport_manager::token_to_seq_type("standard"));
    EXPECT_EQ(SEQ_TYPE_INVALID, ioport_manager::token_to_seq_type(""));
    EXPECT_EQ(SEQ_TYPE_INVALID, ioport_manager::token_to_seq_type("inc"));
    EXPECT_TRUE(ioport_manager::type_is_analog(IPT_ANALOG_ABSOLUTE_FIRST));
    EXPECT_TRUE(ioport_manager::type_is_analog(IPT_MOUSE_Y));
    // The first and last analog markers lie outside the range and are not analog themselves. The
    // marker for the absolute types lies between them, so it counts as analog.
    EXPECT_FALSE(ioport_manager::type_is_analog(IPT_ANALOG_FIRST));
    EXPECT_FALSE(ioport_manager::type_is_analog(IPT_ANALOG_LAST));
}

// One line per row: index, type, group, player, token, raw name (empty for none), then the
// standard, increment and decrement defaults in token form, tab-separated. Tokens of absent
// devices print "UNKNOWN", so the dump is made with the full house loaded.
std::string dump_types(ioport_manager const &ioport, input_manager const &input)
{
    std::string result;
    int index = 0;
    for (input_type_entry const &entry : ioport.types())
    {
        // Enumerators are written as numbers, which ties the dump to their values as well as to
        // the names. The name may be null, and a null pointer must not be appended to a string, so
        // an empty text stands in for it.
        result += std::to_string(index++) + '\t' + std::to_string(entry.type()) + '\t' + std::to_string(entry.group()) +
                  '\t' + std::to_string(entry.player()) + '\t' + entry.token() + '\t' +
                  (entry.raw_name() ? entry.raw_name() : "");
        // Each sequence is preceded by its tab, including an empty one, so a line has eight tabs
        // whatever the row holds.
        for (input_seq_type seqtype : {SEQ_TYPE_STANDARD, SEQ_TYPE_INCREMENT, SEQ_TYPE_DECREMENT})
            result += '\t' + input.seq_to_tokens(entry.defseq(seqtype));
        result += '\n';
    }
    return result;
}

TEST_F(InputTypeTable, DumpHasOneLineOfNineFieldsPerRow)
{
    zelk::test::input_test_module module;
    module.full_house(input());
    ioport().init_port_types();
    std::string const dump = dump_types(ioport(), input());
    std::size_t lines = 0;
    std::size_t start = 0;
    // Counts complete lines: a last line without its newline would be left out, and the total
    // would fall short of 753.
    for (std::size_t end; (end = dump.find('\n', start)) != std::string::npos; start = end + 1, ++lines)
    {
        std::string const line = dump.substr(start, end - start);
        EXPECT_EQ(8, std::count(line.begin(), line.end(), '\t')) << line;
        EXPECT_EQ(0u, line.rfind(std::to_string(lines) + '\t', 0)) << line;
    }
    EXPECT_EQ(753u, lines);
    // The leading newline ties the match to the start of a line. The two tabs at the end stand for
    // the empty increment and decrement fields.
    EXPECT_NE(std::string::npos, dump.find("\n677\t170\t10\t9\tP10_MOUSE_Y\tMouse Y 10\tMOUSECODE_10_YAXIS\t\t\n"));
    EXPECT_NE(std::string::npos, dump.find("\n746\t3\t13\t0\tUNKNOWN\t\t\t\t\n"));
}

// Empty parts in the middle are kept, but an empty part at the end is dropped: "x\n" gives just
// "x", and "x\t\t" gives "x" and one empty part. This suits text whose last line ends in a
// newline, but callers that need a fixed number of fields have to pad the result.
std::vector<std::string> split(std::string const &text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    if (start < text.size())
        parts.push_back(text.substr(start));
    return parts;
}

// The golden table is written by tests/tools/gen_input_types.py from the reference tables, not
// from these builders; a difference means one of the two misread them.
std::string golden_types()
{
    return zelk::test::read_file(std::string(ZELK_SOURCE_DIR) + "/tests/emu/golden/input_types.tsv");
}

TEST_F(InputTypeTable, DumpMatchesTheGoldenTableByteForByte)
{
    zelk::test::input_test_module module;
    module.full_house(input());
    ioport().init_port_types();
    std::string const dump = dump_types(ioport(), input());
    std::string const golden = golden_types();
    // An empty golden table ends the test here, before the comparisons that would then fail for
    // each row.
    ASSERT_FALSE(golden.empty());
    // EXPECT_TRUE reports just that the texts differ; EXPECT_EQ would print both tables in full.
    // The loop below names the rows.
    EXPECT_TRUE(golden == dump);
    // Row by row, so a difference names its row.
    std::vector<std::string> const want = split(golden, '\n');
    std::vector<std::string> const have = split(dump, '\n');
    // The loop indexes both lists by the size of one, so unequal sizes have to stop the test
    // first.
    ASSERT_EQ(want.size(), have.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(want[i], have[i]) << "row " << i;
}

// Standard item tokens need no devices: the golden sequences parse to the row defaults in a
// machine with none registered.
TEST_F(InputTypeTable, GoldenSequencesParseToTheRowDefaults)
{
    ioport().init_port_types();
    std::vector<input_type_entry> const &rows = ioport().types();
    std::vector<std::string> const lines = split(golden_types(), '\n');
    ASSERT_EQ(rows.size(), lines.size());
    std::size_t sequences = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        // Eight tabs mean nine fields, so the resize below can add missing empty fields but not
        // cut off real ones.
        ASSERT_EQ(8, std::count(lines[i].begin(), lines[i].end(), '\t')) << lines[i];
        std::vector<std::string> fields = split(lines[i], '\t');
        fields.resize(9); // trailing empty fields
        input_seq_type const kinds[] = {SEQ_TYPE_STANDARD, SEQ_TYPE_INCREMENT, SEQ_TYPE_DECREMENT};
        for (int k = 0; k < 3; ++k)
        {
            input_seq parsed;
            // Fields 6, 7 and 8 hold the standard, increment and decrement sequences, in the order
            // of kinds.
            input().seq_from_tokens(parsed, fields[6 + k]);
            // Text that fails to parse could leave the sequence empty and then match an empty
            // default by accident, so emptiness is compared with the text first.
            EXPECT_EQ(fields[6 + k].empty(), parsed.empty()) << "row " << i << ": " << fields[6 + k];
            EXPECT_EQ(parsed, rows[i].defseq(kinds[k]))
                << "row " << i << " " << fields[4] << " kind " << kinds[k] << ": " << fields[6 + k];
            // Adds 1 for each field with text. The check after the loop uses the sum to rule out a
            // run in which all fields were empty and nothing was really parsed.
            sequences += !fields[6 + k].empty();
        }
    }
    EXPECT_LT(0u, sequences);
}

// Every row's defaults read back from their own tokens, whether or not the devices exist.
TEST_F(InputTypeTable, DefaultsRoundTripThroughTokens)
{
    zelk::test::input_test_module module;
    module.full_house(input());
    ioport().init_port_types();
    for (input_type_entry const &entry : ioport().types())
        for (int seqtype = 0; seqtype < SEQ_TYPE_TOTAL; ++seqtype)
        {
            input_seq const &seq = entry.defseq(input_seq_type(seqtype));
            EXPECT_TRUE(seq.empty() || seq.is_valid()) << entry.token();
            std::string const text = tokens(seq);
            // "UNKNOWN" would mean that the registered devices lack an item the defaults use, and
            // the text could not be read back to the same sequence.
            EXPECT_EQ(std::string::npos, text.find("UNKNOWN")) << entry.token();
            input_seq back;
            input().seq_from_tokens(back, text);
            EXPECT_EQ(seq, back) << entry.token() << ": " << text;
        }
}

TEST(SubstitutePlayer, EscapesThroughTheRowName)
{
    // Player 2 is shown as "P3". A doubled percent sign becomes a single one and leaves the "p"
    // after it as plain text; an unknown escape such as "%x" and a percent sign at the end stay as
    // they are; and each "%p" is replaced, not just the first.
    struct
    {
        char const *name;
        char const *expected;
    } const cases[] = {{"%p Up", "P3 Up"}, {"%%p", "%p"}, {"100%", "100%"}, {"%x%p%p", "%xP3P3"}, {"%", "%"}};
    for (auto const &entry : cases)
    {
        input_type_entry row(IPT_BUTTON1, IPG_PLAYER3, 2, "T", entry.name, input_seq());
        EXPECT_EQ(entry.expected, row.name()) << entry.name;
        input_type_entry other(IPT_BUTTON1, IPG_OTHER, 2, "T", entry.name, input_seq());
        EXPECT_EQ(entry.name, other.name()) << entry.name; // no placeholder outside the player groups
    }
    input_type_entry unnamed(IPT_OSD_1, IPG_UI, 0, "OSD_1", nullptr, input_seq());
    EXPECT_EQ("", unnamed.name());
    EXPECT_EQ(0, input_type_entry(IPT_BUTTON1, IPG_PLAYER1, 256, "T", "", input_seq()).player()); // 8 bits
}

TEST_F(InputTypeTable, RowSequencesAndSettings)
{
    zelk::test::input_test_module module;
    // The two codes below belong to a keyboard, so one keyboard with the standard items is enough
    // here.
    module.add_standard_items(module.add_device(input(), DEVICE_CLASS_KEYBOARD, "Keys"));
    ioport().init_port_types();
    input_code const a = input().code_from_token("KEYCODE_A");
    input_code const z = input().code_from_token("KEYCODE_Z");

    // A copy, so the changes up to the manager calls leave the table's own row as it was.
    input_type_entry copy = row(IPT_BUTTON1, 1); // KEYCODE_A OR ...
    input_seq const defaults = copy.defseq();
    copy.cfg() = "text";
    // Replaces the code in the current sequence and leaves the default alone, which is what
    // restore_default_seq() goes back to afterwards.
    copy.replace_code(a, z);
    EXPECT_EQ(z, copy.seq()[0]);
    EXPECT_EQ(defaults, copy.defseq());
    copy.restore_default_seq();
    EXPECT_EQ(defaults, copy.seq());
    // Restoring the sequence does not touch the configuration text.
    EXPECT_EQ("text", copy.cfg());
    // Changes the token and the name; the sequence stays.
    copy.configure_osd("NEW_TOKEN", "New Name");
    EXPECT_STREQ("NEW_TOKEN", copy.token());
    EXPECT_EQ("New Name", copy.name());
    EXPECT_EQ(defaults, copy.seq());

    // An empty sequence is a setting in its own right: the row's text becomes "NONE", which tells
    // a cleared input from one left at its default, whose text is empty.
    ioport().set_type_seq(IPT_BUTTON1, 1, SEQ_TYPE_STANDARD, input_seq());
    EXPECT_TRUE(ioport().type_seq(IPT_BUTTON1, 1).empty());
    EXPECT_EQ("NONE", row(IPT_BUTTON1, 1).cfg());
    input_seq def;
    // This marks the sequence as a request for the default, not as an empty one, so the manager
    // puts the row's defaults back and clears the text.
    def.set_default();
    ioport().set_type_seq(IPT_BUTTON1, 1, SEQ_TYPE_STANDARD, def);
    EXPECT_EQ(defaults, ioport().type_seq(IPT_BUTTON1, 1));
    EXPECT_EQ("", row(IPT_BUTTON1, 1).cfg());
    // Other sequences are recorded in token form as the row's text.
    ioport().set_type_seq(IPT_BUTTON1, 1, SEQ_TYPE_STANDARD, input_seq(z, osd::input_seq::not_code, a));
    EXPECT_EQ("KEYCODE_Z NOT KEYCODE_A", row(IPT_BUTTON1, 1).cfg());

    // Fallbacks outside the index's bounds.
    EXPECT_EQ("???", ioport().type_name(IPT_COUNT, 0));
    EXPECT_EQ("???", ioport().type_name(IPT_BUTTON1, 200));
    EXPECT_EQ(IPG_INVALID, ioport().type_group(ioport_type(1000), 0));
    // Ten players are indexed, 0 to 9, so 10 and -1 lie just outside on either side. Both lead to
    // the one shared empty sequence, as the address shows.
    EXPECT_EQ(&input_seq::empty_seq, &ioport().type_seq(IPT_BUTTON1, 10));
    EXPECT_EQ(&input_seq::empty_seq, &ioport().type_seq(IPT_BUTTON1, -1));
    // Neither call has a valid target, one because of the player and one because of the sequence
    // kind. No result is checked; they have to return without harm.
    ioport().set_type_seq(IPT_BUTTON1, 255, SEQ_TYPE_STANDARD, input_seq(z));
    ioport().set_type_seq(IPT_BUTTON1, 0, SEQ_TYPE_INVALID, input_seq(z));
    EXPECT_FALSE(ioport().type_pressed(ioport_type(0xFFFFFFFF), 0));
    // The type is printed as a signed number, so 0xFFFFFFFF appears as -1.
    EXPECT_EQ("TYPE_OTHER(-1,0)", ioport().input_type_to_token(ioport_type(0xFFFFFFFF), 0));
}

TEST_F(InputTypeTable, PressedThroughTheIndex)
{
    zelk::test::input_test_module module;
    auto &keys = module.add_device(input(), DEVICE_CLASS_KEYBOARD, "Keys");
    module.add_standard_items(keys);
    ioport().init_port_types();
    EXPECT_FALSE(ioport().type_pressed(IPT_UI_SELECT));
    // Sets the state behind the key that the module reports; 1 means held down.
    module.value(DEVICE_CLASS_KEYBOARD, 0, ITEM_ID_ENTER) = 1;
    EXPECT_TRUE(ioport().type_pressed(IPT_UI_SELECT));
    // Enter is still held, but its alternative also demands that left Alt is up. The other
    // alternatives, the joystick button and the keypad's Enter, are not pressed, so the whole
    // sequence fails.
    module.value(DEVICE_CLASS_KEYBOARD, 0, ITEM_ID_LALT) = 1;
    EXPECT_FALSE(ioport().type_pressed(IPT_UI_SELECT));
}

// The host sees the whole list once per build, before the index; what it changes is current.
TEST(InputTypeHost, CustomisationComesBeforeTheIndex)
{
    test_machine machine(zelk::test::mem_rig_system);
    ioport_manager &ioport = machine.machine().ioport();
    input_code const f12 = machine.machine().input().code_from_token("KEYCODE_F12");
    std::size_t seen = 0;
    // The callback has to be in place before init_port_types(), which calls it while the table is
    // being built.
    machine.osd().on_customize_input_type_list = [&](std::vector<input_type_entry> &list)
    {
        seen = list.size();
        for (input_type_entry &entry : list)
        {
            // Just the default is changed here. The check below finds it in type_seq(), so the
            // current sequences are taken from the defaults after the host has had its turn.
            if (entry.type() == IPT_UI_CONFIGURE)
                entry.defseq() = input_seq(f12);
            if (entry.type() == IPT_OSD_1)
                entry.configure_osd("HOST_MENU", "Host Menu");
        }
        // Room was reserved for exactly the 753 rows: a host row beyond it is its own business.
        list.emplace_back(ioport_type(300), IPG_UI, 0, "BEYOND", "Beyond", input_seq());
        // Player 12 lies beyond the ten that are indexed, so this row may join the list but must
        // not take the place of another player's entry.
        list.emplace_back(IPT_BUTTON1, IPG_PLAYER1, 12, "FAR_PLAYER", "Far", input_seq());
    };
    ioport.init_port_types();
    EXPECT_EQ(1, machine.osd().customize_calls);
    EXPECT_EQ(753u, seen);
    // The 753 built rows plus the two the host added.
    EXPECT_EQ(755u, ioport.types().size());
    EXPECT_EQ(input_seq(f12), ioport.type_seq(IPT_UI_CONFIGURE, 0));
    EXPECT_EQ("HOST_MENU", ioport.input_type_to_token(IPT_OSD_1, 0));
    EXPECT_EQ("Host Menu", ioport.type_name(IPT_OSD_1, 0));
    int player = 0;
    EXPECT_EQ(ioport_type(300), ioport.token_to_input_type("BEYOND", player)); // in the list, not the index
    // The token search walks the list and finds "BEYOND", while the lookup by type uses the index,
    // which does not hold type 300 and falls back to the numeric form.
    EXPECT_EQ("TYPE_OTHER(300,0)", ioport.input_type_to_token(ioport_type(300), 0));
    EXPECT_EQ("P1_BUTTON1", ioport.input_type_to_token(IPT_BUTTON1, 0));
}

TEST(InputTypeHost, InitializeBuildsTheTableOnce)
{
    test_machine machine(zelk::test::mem_rig_system);
    EXPECT_EQ(0, machine.machine().ioport().initialize());
    // The counter would show 2 if initialize() built the table more than once.
    EXPECT_EQ(1, machine.osd().customize_calls);
    EXPECT_EQ(753u, machine.machine().ioport().types().size());
}

// Judged by GNU gettext: a catalogue built by msgfmt, with the placeholder replaced after the
// row's name is translated.
class InputTypeTranslation : public zelk::test::TempDirTest
{
protected:
    // The catalogue is loaded for the whole process and not for one machine, so it has to be
    // unloaded or later tests would see translated names.
    void TearDown() override { util::unload_translation(); }
};

TEST_F(InputTypeTranslation, PlayerLabelAfterTranslation)
{
    ZELK_REQUIRE_TOOL("msgfmt");
    zelk::test::write_file(tmp("fr.po"), "msgid \"\"\n"
                                         "msgstr \"\"\n"
                                         "\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                         "msgctxt \"input-name\"\nmsgid \"P%1$u\"\nmsgstr \"J%1$u\"\n\n"
                                         "msgctxt \"input-name\"\nmsgid \"%p Button 1\"\nmsgstr \"Bouton 1 (%p)\"\n\n"
                                         "msgctxt \"input-name\"\nmsgid \"???\"\nmsgstr \"\u00bf\u00bf\u00bf\"\n");
    ASSERT_EQ(0, zelk::test::run_command("msgfmt -o " + zelk::test::shell_quote(tmp("fr.mo")) + " " +
                                         zelk::test::shell_quote(tmp("fr.po")))
                     .status);
    util::core_file::ptr file;
    // open() returns an error condition, which is false on success.
    ASSERT_FALSE(util::core_file::open(tmp("fr.mo"), OPEN_FLAG_READ, file));
    util::load_translation(*file);

    test_machine machine(zelk::test::mem_rig_system);
    ioport_manager &ioport = machine.machine().ioport();
    ioport.init_port_types();
    // The row name is translated to "Bouton 1 (%p)" first, and then "%p" becomes the translated
    // label for player 1, "J2". In the reverse order the text "P2 Button 1" would have no entry in
    // the catalogue.
    EXPECT_EQ("Bouton 1 (J2)", ioport.type_name(IPT_BUTTON1, 1));
    // This name has no entry and stays English, but the label inside it is still translated.
    EXPECT_EQ("J3 Button 2", ioport.type_name(IPT_BUTTON2, 2));
    EXPECT_EQ("\u00bf\u00bf\u00bf", ioport.type_name(IPT_START9, 0));
    EXPECT_EQ("Coin 1", ioport.type_name(IPT_COIN1, 0));
}

} // namespace
