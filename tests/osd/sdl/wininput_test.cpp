#include "osd/sdl/wininput.h"

#include "osd/sdl/winopts.h"

#include "emu/emuopts.h"
#include "emu/input.h"
#include "emu/ioport.h"
#include "emu/machine.h"

#include "tests/support/inputtestmodule.h"
#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using osd::input_seq;

constexpr input_code key(input_item_id id)
{
    return input_code(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, id);
}

constexpr input_code NOT = input_seq::not_code;
constexpr input_code OR = input_seq::or_code;

class HostInputTypes : public ::testing::Test
{
protected:
    // The core's own UI, host and first player rows.
    static std::vector<input_type_entry> core_rows()
    {
        std::vector<input_type_entry> rows;
        emu::detail::emplace_core_types_p1(rows);
        emu::detail::emplace_core_types_ui(rows);
        emu::detail::emplace_core_types_osd(rows);
        return rows;
    }

    static input_type_entry const &row(std::vector<input_type_entry> const &rows, ioport_type type)
    {
        for (auto const &entry : rows)
            if (entry.type() == type)
                return entry;
        throw std::logic_error("no row of type " + std::to_string(type));
    }

    std::vector<input_type_entry> customized()
    {
        std::vector<input_type_entry> rows = core_rows();
        win_customize_input_type_list(options, rows);
        return rows;
    }

    windows_options options;
};

TEST_F(HostInputTypes, TheEightRowsGetTheHostSequencesWhole)
{
    struct expected_row
    {
        ioport_type type;
        input_seq seq;
        char const *token; // null: the core's own
        char const *name;
    };
    expected_row const expected[] = {
        {IPT_UI_CONFIGURE, input_seq(key(ITEM_ID_TAB), NOT, key(ITEM_ID_LALT), NOT, key(ITEM_ID_RALT)), nullptr,
         nullptr},
        {IPT_UI_SNAPSHOT, input_seq(key(ITEM_ID_F12), NOT, key(ITEM_ID_LSHIFT), NOT, key(ITEM_ID_LALT)), nullptr,
         nullptr},
        {IPT_UI_RECORD_MNG,
         input_seq(key(ITEM_ID_F12), key(ITEM_ID_LSHIFT), NOT, key(ITEM_ID_LCONTROL), NOT, key(ITEM_ID_LALT)), nullptr,
         nullptr},
        {IPT_UI_RECORD_AVI,
         input_seq(key(ITEM_ID_F12), key(ITEM_ID_LSHIFT), key(ITEM_ID_LCONTROL), NOT, key(ITEM_ID_LALT)), nullptr,
         nullptr},
        {IPT_OSD_1, input_seq(key(ITEM_ID_ENTER), key(ITEM_ID_LALT), OR, key(ITEM_ID_ENTER), key(ITEM_ID_RALT)),
         "TOGGLE_FULLSCREEN", "Toggle Fullscreen"},
        {IPT_OSD_2, input_seq(key(ITEM_ID_F12), key(ITEM_ID_LALT), NOT, key(ITEM_ID_LSHIFT)), "RENDER_SNAP",
         "Take Rendered Snapshot"},
        {IPT_OSD_3, input_seq(key(ITEM_ID_F12), key(ITEM_ID_LSHIFT), key(ITEM_ID_LALT)), "RENDER_AVI",
         "Record Rendered Video"},
        {IPT_OSD_4, input_seq(key(ITEM_ID_F5), key(ITEM_ID_LALT), key(ITEM_ID_LCONTROL)), "POST_PROCESS",
         "Toggle Post-Processing"},
    };
    std::vector<input_type_entry> const before = core_rows();
    std::vector<input_type_entry> const after = customized();
    ASSERT_EQ(after.size(), before.size());
    for (auto const &e : expected)
    {
        SCOPED_TRACE(e.type);
        input_type_entry const &entry = row(after, e.type);
        input_type_entry const &core = row(before, e.type);
        EXPECT_EQ(entry.defseq(SEQ_TYPE_STANDARD), e.seq);
        // Whole: the end marker fills every slot after the codes.
        for (int slot = e.seq.length(); slot < input_seq::max_size(); ++slot)
            EXPECT_EQ(entry.defseq(SEQ_TYPE_STANDARD)[slot], input_seq::end_code) << slot;
        EXPECT_EQ(entry.defseq(SEQ_TYPE_DECREMENT), core.defseq(SEQ_TYPE_DECREMENT));
        EXPECT_EQ(entry.defseq(SEQ_TYPE_INCREMENT), core.defseq(SEQ_TYPE_INCREMENT));
        EXPECT_STREQ(entry.token(), e.token ? e.token : core.token());
        EXPECT_STREQ(entry.raw_name(), e.name ? e.name : core.raw_name());
    }
    // Every other row is left alone, the UI toggle included while "uimodekey" is "auto".
    for (std::size_t i = 0; i < after.size(); ++i)
    {
        bool const host_row = std::any_of(std::begin(expected), std::end(expected),
                                          [&](expected_row const &e) { return e.type == after[i].type(); });
        if (host_row)
            continue;
        SCOPED_TRACE(after[i].type());
        EXPECT_EQ(after[i].defseq(SEQ_TYPE_STANDARD), before[i].defseq(SEQ_TYPE_STANDARD));
        EXPECT_EQ(after[i].token(), before[i].token());
        EXPECT_EQ(after[i].raw_name(), before[i].raw_name());
    }
    EXPECT_EQ(row(after, IPT_UI_TOGGLE_UI).defseq(), row(before, IPT_UI_TOGGLE_UI).defseq());
}

TEST_F(HostInputTypes, UiModeKeyNamesOneKeyOrChangesNothing)
{
    input_seq const core = row(core_rows(), IPT_UI_TOGGLE_UI).defseq();
    std::pair<char const *, input_seq> const cases[] = {
        {"auto", core},
        {"", core},
        {"SCRLOCK", input_seq(key(ITEM_ID_SCRLOCK))},
        {"F11", input_seq(key(ITEM_ID_F11))},
        {"scrlock", core},
        {"NOSUCH", core},
        {"ITEM_ID_SCRLOCK", core},
        {"INVALID", core},
    };
    for (auto const &[value, seq] : cases)
    {
        SCOPED_TRACE(value);
        options.set_value("uimodekey", value, OPTION_PRIORITY_CMDLINE);
        std::vector<input_type_entry> const rows = customized();
        EXPECT_EQ(row(rows, IPT_UI_TOGGLE_UI).defseq(), seq);
    }
}

} // namespace

namespace
{

// The host's whole table, built as a machine builds it, in the golden file's form.
std::string dump_host_types(running_machine &machine)
{
    std::string result;
    int index = 0;
    for (input_type_entry const &entry : machine.ioport().types())
    {
        result += std::to_string(index++) + '\t' + std::to_string(entry.type()) + '\t' + std::to_string(entry.group()) +
                  '\t' + std::to_string(entry.player()) + '\t' + entry.token() + '\t' +
                  (entry.raw_name() ? entry.raw_name() : "");
        for (input_seq_type seqtype : {SEQ_TYPE_STANDARD, SEQ_TYPE_INCREMENT, SEQ_TYPE_DECREMENT})
            result += '\t' + machine.input().seq_to_tokens(entry.defseq(seqtype));
        result += '\n';
    }
    return result;
}

// The golden table comes from tests/tools/gen_input_types.py --host, which reads the reference
// tables, not this code.
TEST(HostInputTypeTable, EqualsTheGoldenTableByteForByte)
{
    zelk::test::screen_machine rig(zelk::test::screen_system::EMPTY);
    // Codes name their items through the devices that have them.
    zelk::test::input_test_module devices;
    rig.rig().set_phase(machine_phase::INIT);
    devices.full_house(rig.machine().input());
    rig.rig().set_phase(machine_phase::RUNNING);
    rig.machine().ioport().init_port_types();
    std::string const dump = dump_host_types(rig.machine());
    std::string const golden =
        zelk::test::read_file(std::string(ZELK_SOURCE_DIR) + "/tests/osd/sdl/golden/input_types_host.tsv");
    ASSERT_FALSE(golden.empty());
    EXPECT_TRUE(golden == dump);
    std::istringstream want(golden), have(dump);
    std::string a, b;
    for (int row = 0; std::getline(want, a); ++row)
    {
        ASSERT_TRUE(std::getline(have, b)) << "row " << row;
        EXPECT_EQ(a, b) << "row " << row;
    }
    EXPECT_FALSE(std::getline(have, b)) << "extra rows";
}

} // namespace
