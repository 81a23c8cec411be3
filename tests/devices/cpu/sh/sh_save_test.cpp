// Save states of the SH core: a program saved mid-run and loaded into a fresh machine finishes as
// the uninterrupted run does; a state whose FPU copies cannot index the register arrays is refused.
#include "tests/support/sh/shrig.h"

#include "emu/machine.h"
#include "emu/save.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using zelk::test::sh_rig;
using zelk::test::SH_RIG_RAM;

namespace
{

std::vector<u8> guest_image(char const *name)
{
    std::ifstream file(std::string(ZELK_SH_GUEST_DIR) + "/" + name + ".bin", std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A started machine with the image loaded and registration closed, as a running machine has it.
struct saving_rig
{
    // drc: 0 interprets, 1 and 2 recompile through the C and the x86-64 back end.
    explicit saving_rig(device_type type, std::vector<u8> const &image, int drc = 0)
        : rig(type,
              [drc](emu_options &options)
              {
                  options.set_value("drc", drc != 0 ? 1 : 0, 151);
                  options.set_value("drc_use_c", drc == 1 ? 1 : 0, 151);
              })
    {
        rig.load(SH_RIG_RAM, image);
        rig.start_at(SH_RIG_RAM, SH_RIG_RAM, 0);
        rig.machine().machine().save().allow_registration(false);
    }
    // Runs slices outside the scheduler until the guest exits; false past the cap.
    bool finish()
    {
        for (int i = 0; i < 200000 && !rig.rig().m_exit_code; ++i)
            rig.run_slice(1000);
        return bool(rig.rig().m_exit_code);
    }
    std::vector<u8> save()
    {
        save_manager &manager = rig.machine().machine().save();
        std::vector<u8> state(STATE_HEADER_SIZE + manager.body_size());
        EXPECT_EQ(manager.write_buffer(state.data(), state.size()), STATERR_NONE);
        return state;
    }
    sh_rig rig;
};

struct save_case
{
    char const *program;
    device_type type;
    bool in_delay;     // saved with a delayed branch pending
    int saved_by = 0;  // the engine that saves (0 interprets, 1 C back end, 2 x86-64)
    int loaded_by = 0; // the engine that loads and finishes
};

void PrintTo(save_case const &c, std::ostream *os)
{
    *os << c.program << " on " << c.type.shortname() << (c.in_delay ? ", in a delay slot" : "") << ", engines "
        << c.saved_by << " to " << c.loaded_by;
}

class ShSave : public ::testing::TestWithParam<save_case>
{
};

TEST_P(ShSave, ALoadedStateFinishesAsTheUninterruptedRun)
{
    save_case const &c = GetParam();
    std::vector<u8> const image = guest_image(c.program);
    if (image.empty())
        GTEST_SKIP() << c.program << " is built by the SH cross tools";

    saving_rig whole(c.type, image);
    ASSERT_TRUE(whole.finish());

    // Part of the way: the random programs run about a thousand instructions.
    saving_rig first(c.type, image, c.saved_by);
    for (int i = 0; i < 40; ++i)
        first.rig.run_slice(7);
    if (c.in_delay)
    {
        for (int i = 0; i < 100000 && !first.rig.state().m_delay; ++i)
            first.rig.run_slice(1);
        ASSERT_NE(first.rig.state().m_delay, 0u);
    }
    ASSERT_FALSE(first.rig.rig().m_exit_code);
    std::size_t const printed = first.rig.rig().m_stdout.size();
    std::vector<u8> const state = first.save();

    saving_rig second(c.type, std::vector<u8>(image.size(), 0), c.loaded_by);
    ASSERT_EQ(second.rig.machine().machine().save().read_buffer(state.data(), state.size()), STATERR_NONE);
    EXPECT_EQ(second.rig.state().m_delay, first.rig.state().m_delay);
    ASSERT_TRUE(second.finish());
    EXPECT_EQ(second.rig.rig().m_stdout, whole.rig.rig().m_stdout.substr(printed));
    EXPECT_EQ(*second.rig.rig().m_exit_code, *whole.rig.rig().m_exit_code);
    sh_state_record const &a = whole.rig.state();
    sh_state_record const &b = second.rig.state();
    EXPECT_EQ(std::memcmp(a.r, b.r, sizeof(a.r)), 0);
    EXPECT_EQ(std::memcmp(a.m_fr, b.m_fr, sizeof(a.m_fr)), 0);
    EXPECT_EQ(a.sr, b.sr);
    EXPECT_EQ(a.macl, b.macl);
    EXPECT_EQ(a.m_fpscr, b.m_fpscr);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ShSave,
    ::testing::Values(save_case{"fpu_big", SH4BE, false}, save_case{"random_1_big", SH3BE, false},
                      save_case{"random_1_big", SH3BE, true}, save_case{"random_2_little", SH4LE, true},
                      // across the engines: a pending delay saved by the
                      // interpreter is finished by the recompiler's steps
                      save_case{"random_1_big", SH3BE, true, 0, 2}, save_case{"random_2_little", SH4LE, true, 0, 1},
                      save_case{"fpu_big", SH4BE, false, 2, 0}, save_case{"random_1_big", SH3BE, false, 1, 2}),
    [](::testing::TestParamInfo<save_case> const &info)
    {
        std::string name = std::string(info.param.program) + (info.param.in_delay ? "_in_delay" : "");
        if (info.param.saved_by != info.param.loaded_by)
            name += "_engine" + std::to_string(info.param.saved_by) + "to" + std::to_string(info.param.loaded_by);
        return name;
    });

// The offset of an item's bytes in a state buffer: the body follows the header, its entries in
// name order.
std::size_t state_offset(saving_rig &rig, void const *item)
{
    std::size_t offset = STATE_HEADER_SIZE;
    for (auto const &entry : rig.rig.machine().machine().save().entries())
    {
        if (entry->data() == item)
            return offset;
        offset += entry->statesize();
    }
    ADD_FAILURE() << "no entry";
    return 0;
}

TEST(ShSaveCheck, APcFlushCountOutOfRangeIsRefused)
{
    for (int drc : {0, 2})
    {
        saving_rig source(SH3BE, {0x00, 0x09}, drc);
        std::vector<u8> state = source.save();
        s32 const seventeen = 17;
        std::memcpy(&state[state_offset(source, &source.rig.cpu().pcflush_count_ref())], &seventeen, sizeof(seventeen));
        saving_rig target(SH3BE, {0xe1, 0x05}, drc);
        target.rig.state().r[3] = 0x3333;
        std::vector<u8> const before = target.save();
        EXPECT_EQ(target.rig.machine().machine().save().read_buffer(state.data(), state.size()),
                  STATERR_INVALID_HEADER);
        EXPECT_EQ(target.save(), before) << "nothing restored";
    }
}

TEST(ShSaveCheck, AnFpuCopyOutOfRangeIsRefused)
{
    saving_rig source(SH4BE, {0x00, 0x09});
    std::vector<u8> state = source.save();
    // The body follows the header, its entries in name order.
    save_manager &manager = source.rig.machine().machine().save();
    std::size_t offset = STATE_HEADER_SIZE;
    bool found = false;
    for (auto const &entry : manager.entries())
    {
        if (entry->data() == &source.rig.state().m_fpu_pr)
        {
            found = true;
            break;
        }
        offset += entry->statesize();
    }
    ASSERT_TRUE(found);
    s32 const five = 5;
    std::memcpy(&state[offset], &five, sizeof(five));

    saving_rig target(SH4BE, {0xe1, 0x05});
    target.rig.state().r[3] = 0x3333;
    std::vector<u8> const before = target.save();
    target.rig.machine().clear_log();
    EXPECT_EQ(manager.read_buffer(state.data(), state.size()), STATERR_INVALID_HEADER);
    save_manager &other = target.rig.machine().machine().save();
    EXPECT_EQ(other.read_buffer(state.data(), state.size()), STATERR_INVALID_HEADER);
    EXPECT_EQ(target.save(), before) << "nothing restored";
    bool logged = false;
    for (std::string const &line : target.rig.machine().log())
        logged = logged || line.rfind("State load refused: ", 0) == 0;
    EXPECT_TRUE(logged);
}

} // anonymous namespace
