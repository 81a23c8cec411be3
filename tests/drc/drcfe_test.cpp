// The instruction analyser over a toy 2-byte instruction set.
#include "drc/drcfe.h"

#include "tests/support/drcrig.h"
#include "tests/support/drctoyfe.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace zelk::test;

namespace
{

class DrcFrontend : public ::testing::Test
{
protected:
    DrcFrontend() : m_fe(m_rig.cpu(), 64, 256, 64) {}

    std::vector<opcode_desc const *> describe(u32 pc)
    {
        std::vector<opcode_desc const *> list;
        for (opcode_desc const *desc = m_fe.describe_code(pc); desc; desc = desc->next)
            list.push_back(desc);
        return list;
    }
    static opcode_desc const *find(std::vector<opcode_desc const *> const &list, u32 pc)
    {
        for (opcode_desc const *desc : list)
            if (desc->pc == pc)
                return desc;
        return nullptr;
    }
    // Writes words from an address on.
    void code(u32 address, std::initializer_list<u16> words)
    {
        for (u16 word : words)
        {
            m_fe.put(address, word);
            address += 2;
        }
    }

    drc_rig m_rig;
    toy_frontend m_fe;
};

TEST_F(DrcFrontend, WindowsClampAtTheEndsOfTheAddressSpace)
{
    // plain code everywhere: the window is all that is described
    m_fe.set_image(0, std::vector<u8>(0x400, 0x00));
    std::vector<opcode_desc const *> list = describe(0x10);
    EXPECT_EQ(list.front()->pc, 0x10u);
    EXPECT_EQ(list.back()->pc, 0x10u + 256 - 2) << "no look-behind code is reached";

    m_fe.set_image(0xFFFFFE00, std::vector<u8>(0x200, 0x00));
    list = describe(0xFFFFFFF0);
    ASSERT_EQ(list.size(), 8u) << "look-ahead 0x0F: 0xFFFFFFF0 to 0xFFFFFFFE";
    EXPECT_EQ(list.back()->pc, 0xFFFFFFFEu);
    EXPECT_TRUE(list.back()->flags & DESC_REDISPATCH);

    for (u32 const pc : {0u, 0xFFFFFFFEu})
    {
        list = describe(pc);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.front()->pc, pc);
    }
    EXPECT_TRUE(describe(0xFFFFFFFF).empty()) << "a look-ahead of 0 holds nothing";
}

TEST_F(DrcFrontend, SequencesAreCutAtTargetsAndAtTheMaximum)
{
    // 0x100 plain, 0x102 plain (target), 0x104 branch back to 0x102 with a delay slot
    code(0x100, {0x0012, 0x0034, 0x2081, 0x0056, 0x5000});
    std::vector<opcode_desc const *> list = describe(0x100);
    opcode_desc const *const first = find(list, 0x100);
    opcode_desc const *const target = find(list, 0x102);
    ASSERT_TRUE(first && target);
    EXPECT_TRUE(target->flags & DESC_BRANCH_TARGET);
    EXPECT_TRUE(first->flags & DESC_END_SEQUENCE);
    EXPECT_FALSE(first->flags & DESC_REDISPATCH);
    EXPECT_TRUE(find(list, 0x104)->flags & DESC_BRANCH_IN_WINDOW);
    EXPECT_TRUE(list.back()->flags & DESC_REDISPATCH) << "the return runs off the described code";

    // 65 plain instructions and a return: cut after the 64th
    std::vector<u8> plain(2 * 65, 0x00);
    plain.insert(plain.end(), {0x50, 0x00});
    m_fe.set_image(0x200, plain);
    list = describe(0x200);
    ASSERT_EQ(list.size(), 66u);
    EXPECT_TRUE(list[63]->flags & DESC_END_SEQUENCE);
    EXPECT_FALSE(list[63]->flags & DESC_REDISPATCH);
    EXPECT_FALSE(list[62]->flags & DESC_END_SEQUENCE);
    EXPECT_TRUE(list[64]->flags & DESC_CHECK_MAPPING) << "it opens the next sequence";
}

TEST_F(DrcFrontend, SequencesThatReturnToTheStart)
{
    // look-behind code at 0x120 running into the start 0x140; another at 0x110 ending in a return
    code(0x110, {0x0000, 0x5000});
    code(0x120, {0x0001, 0x0002});
    for (u32 pc = 0x124; pc < 0x140; pc += 2)
        m_fe.put(pc, 0x0003);
    code(0x140, {0x2090, 0x0000, 0x2088, 0x0000, 0x5000});
    std::vector<opcode_desc const *> list = describe(0x140);
    EXPECT_EQ(list.front()->pc, 0x140u) << "the start's code comes first";
    opcode_desc const *const into_start = find(list, 0x13E);
    opcode_desc const *const returns = find(list, 0x112);
    ASSERT_TRUE(into_start && returns);
    EXPECT_TRUE(into_start->flags & DESC_RETURN_TO_START);
    EXPECT_TRUE(returns->flags & DESC_END_SEQUENCE);
    EXPECT_FALSE(returns->flags & DESC_RETURN_TO_START);
    for (opcode_desc const *desc : list)
        EXPECT_FALSE((desc->flags & DESC_REDISPATCH) && desc->pc < 0x140);
}

TEST_F(DrcFrontend, DelaySlotsHangOnTheirBranch)
{
    code(0x100, {0x2100, 0x0012, 0x7000});
    std::vector<opcode_desc const *> list = describe(0x100);
    opcode_desc const *const branch = find(list, 0x100);
    ASSERT_TRUE(branch);
    ASSERT_EQ(branch->delay.count, 1u);
    opcode_desc const *const slot = branch->delay.first();
    EXPECT_EQ(slot->pc, 0x102u);
    EXPECT_TRUE(slot->flags & DESC_IN_DELAY_SLOT);
    EXPECT_EQ(slot->branch, branch);
    opcode_desc const *const listed = find(list, 0x102);
    ASSERT_TRUE(listed);
    EXPECT_NE(listed, slot);
    EXPECT_FALSE(listed->flags & DESC_IN_DELAY_SLOT);
    // the invalid word: flagged, kept
    opcode_desc const *const bad = find(list, 0x104);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->flags & 0x4100, 0x4100u);
    // the slot's result is written again right after it; the copy at 0x102 keeps its result
    EXPECT_EQ(slot->regs_required[0], 0u);
    EXPECT_EQ(listed->regs_required[0], 2u);

    // a branch whose describe fails processes no slots
    code(0x200, {0x7000});
    list = describe(0x200);
    EXPECT_EQ(list.front()->delay.count, 0u);
}

TEST_F(DrcFrontend, ACallsReturnPointIsAPathOfTheBlock)
{
    // 0x100 calls 0x180 (slot 0x102) and goes on at 0x104; 0x110 jumps away, unknown, and 0x114
    // after it is not described
    code(0x100, {0xA0C0, 0x0012, 0x0034, 0x1088});
    code(0x110, {0x3000, 0x0000, 0x0056});
    code(0x180, {0x0001, 0x5000});
    std::vector<opcode_desc const *> list = describe(0x100);
    opcode_desc const *const back = find(list, 0x104);
    ASSERT_TRUE(back) << "the return point is described";
    EXPECT_TRUE(back->flags & DESC_BRANCH_TARGET) << "and opens a sequence";
    EXPECT_TRUE(find(list, 0x180)) << "the routine too";
    EXPECT_TRUE(find(list, 0x110));
    EXPECT_FALSE(find(list, 0x114)) << "a jump to an unknown target is no call";

    // a call at 0x200: its return point 0x204 is described while the window reaches it
    for (auto const &[window_end, expected] :
         {std::pair{6u, std::set<u32>{0x200, 0x204}}, std::pair{4u, std::set<u32>{0x200}}})
    {
        toy_frontend small(m_rig.cpu(), 0, window_end, 64);
        small.put(0x200, 0xA0C0);
        small.put(0x202, 0x0000);
        small.put(0x204, 0x0000);
        std::set<u32> pcs;
        for (opcode_desc const *desc = small.describe_code(0x200); desc; desc = desc->next)
            pcs.insert(desc->pc);
        EXPECT_EQ(pcs, expected) << "window end " << window_end;
    }
}

TEST_F(DrcFrontend, TheTopOfTheAddressSpace)
{
    // a branch to 0xFFFFFFFF, a conditional branch whose slot is the last address, and there a
    // branch whose delay slot wraps to 0 (outside the image: invalid)
    m_fe.set_image(0xFFFFFFF8, {});
    code(0xFFFFFFF8, {0x0001, 0x9FFF, 0x2000 | 0x7FF, 0x3000});
    std::vector<opcode_desc const *> list = describe(0xFFFFFFF8);
    ASSERT_EQ(list.size(), 4u);
    opcode_desc const *const last = find(list, 0xFFFFFFFE);
    ASSERT_TRUE(last && last->delay.first());
    EXPECT_EQ(last->delay.first()->pc, 0u) << "the slot after the top wraps";
    EXPECT_EQ(last->delay.first()->flags & 0x4100, 0x4100u);
    EXPECT_TRUE(last->flags & DESC_END_SEQUENCE);
    EXPECT_FALSE(find(list, 0xFFFFFFFA)->flags & DESC_BRANCH_IN_WINDOW) << "0xFFFFFFFF is outside every window";
    ASSERT_TRUE(find(list, 0xFFFFFFFC)->delay.first());
    EXPECT_EQ(find(list, 0xFFFFFFFC)->delay.first()->pc, 0xFFFFFFFEu);
}

TEST_F(DrcFrontend, SkippedInstructionsAreFreedAndRecycled)
{
    code(0x100, {0x4000, 0x0011, 0x0022, 0x5000});
    std::vector<opcode_desc const *> list = describe(0x100);
    EXPECT_EQ(find(list, 0x102), nullptr);
    EXPECT_NE(find(list, 0x104), nullptr);
    EXPECT_TRUE(find(list, 0x100)->flags & DESC_END_SEQUENCE) << "it does not fall through";
    std::size_t const allocated = m_fe.allocated();
    describe(0x100);
    describe(0x100);
    EXPECT_EQ(m_fe.allocated(), allocated);
}

TEST_F(DrcFrontend, BranchesBeyondThePendingStack)
{
    // 120 conditional branches to distinct plain targets at 0x200 and up, then a stop
    toy_frontend fe(m_rig.cpu(), 64, 0x400, 64);
    for (u32 k = 0; k < 120; ++k)
    {
        fe.put(0x4 * k, u16(0x2000 | (0x100 + k)));
        fe.put(0x4 * k + 2, 0x0000);
    }
    fe.put(0x4 * 120, 0x6000);
    for (u32 k = 0; k < 130; ++k)
        fe.put(0x200 + 2 * k, 0x0001);
    opcode_desc const *const head = fe.describe_code(0);
    int queued = 0;
    int branches = 0;
    for (opcode_desc const *desc = head; desc; desc = desc->next)
        if (desc->flags & DESC_BRANCH_COND)
        {
            ++branches;
            queued += (desc->flags & DESC_BRANCH_IN_WINDOW) ? 1 : 0;
        }
    EXPECT_EQ(branches, 120);
    EXPECT_EQ(queued, drc_frontend::MAX_BRANCHES);
}

TEST_F(DrcFrontend, BranchesInOneAnothersDelaySlotsEnd)
{
    // each branch's slot is a branch back to it: without a bound this recursion never ends
    code(0x100, {0x8000, 0x8FFF, 0x8FFE});
    std::vector<opcode_desc const *> list = describe(0x100);
    ASSERT_FALSE(list.empty());
    int depth = 0;
    for (opcode_desc const *desc = list.front(); desc && !desc->delay.empty(); desc = desc->delay.first())
        ++depth;
    EXPECT_LE(depth, drc_frontend::MAX_DELAY_NESTING + 1);
}

} // namespace
