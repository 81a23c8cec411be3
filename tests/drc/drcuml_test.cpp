// The recompiler state and its blocks: block choice, optimisation, the UML log, symbols and the
// guards around execution.
#include "drc/drcuml.h"

#include "drcfixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace uml;
using namespace zelk::test;

namespace
{

// Drives the recompiler state and checks the instruction list after optimize(), the value
// execute() returns, and the text of the UML log. A block goes from begin_block through append to
// end or abort. An abort throws and frees the block for reuse, but bars execution until the next
// reset, so the optimiser tests can abort their blocks once the list has been read.
class DrcUml : public ::testing::Test
{
protected:
    drc_state_fixture m_f;
};

TEST_F(DrcUml, BlockChoice)
{
    drcuml_state &drcuml = m_f.drcuml();
    // three idle blocks of 9216, 9216 and 2304 slots
    drcuml_block &a = drcuml.begin_block(4096);
    drcuml_block &b = drcuml.begin_block(4096);
    drcuml_block &c = drcuml.begin_block(1024);
    EXPECT_EQ(a.max_instructions(), 9216u);
    EXPECT_EQ(c.max_instructions(), 2304u);
    // After the exception from abort() a block is idle and can be handed out again.
    for (drcuml_block *block : {&a, &b, &c})
        EXPECT_THROW(block->abort(), drcuml_block::abort_compilation);
    // The smallest idle block that fits is taken: 1024 goes to c with 2304 slots, while 2500
    // exceeds that and gets a, the first of the two with 9216.
    EXPECT_EQ(&drcuml.begin_block(1024), &c);
    EXPECT_EQ(&drcuml.begin_block(2500), &a);
    // b is idle, but its 9216 slots are too few, so a new block is made with 2.25 times the
    // request.
    drcuml_block &d = drcuml.begin_block(10000);
    EXPECT_NE(&d, &b);
    EXPECT_EQ(d.max_instructions(), 22500u);
    // an exact capacity is reused; 200 and 10 give 450 and 22
    EXPECT_EQ(&drcuml.begin_block(9216), &b);
    EXPECT_EQ(drcuml.begin_block(200).max_instructions(), 450u);
    EXPECT_EQ(drcuml.begin_block(10).max_instructions(), 22u);
}

TEST_F(DrcUml, AppendUpToTheCapacity)
{
    drcuml_block &block = m_f.drcuml().begin_block(10);
    // The limit is the granted capacity, 22 for a request of 10, and not the number asked for.
    for (u32 i = 0; i < block.max_instructions(); ++i)
        block.append().configure(OP_NOP, 4);
    EXPECT_EQ(fatal_text([&] { block.append(); }), "Overran maxinst in drcuml_block_append\n");
}

TEST_F(DrcUml, MapVariablesBecomeImmediates)
{
    for (bool const with_mapvar : {true, false})
    {
        SCOPED_TRACE(with_mapvar ? "MAPVAR M0 = 5" : "no MAPVAR");
        drcuml_block &block = m_f.drcuml().begin_block(10);
        if (with_mapvar)
            block.append().configure(OP_MAPVAR, 4, M0, 5);
        block.append().configure(OP_ADD, 4, I0, M0, I1);
        block.append().configure(OP_GETFLGS, 4, I5, FLAG_Z); // keeps the ADD from becoming a MOV
        block.append().configure(OP_RECOVER, 4, I2, M0);
        block.optimize();
        // optimize() keeps the MAPVAR in the list, so it is skipped to have the ADD at index 0 in
        // both passes.
        instruction const *const list = block.inst_list() + (with_mapvar ? 1 : 0);
        EXPECT_EQ(list[0].param(1), parameter(u64(with_mapvar ? 5 : 0)));
        // RECOVER has to name the variable itself, so its operand is not replaced by the value.
        EXPECT_EQ(list[2].param(1), M0);
        EXPECT_THROW(block.abort(), drcuml_block::abort_compilation);
    }
}

TEST_F(DrcUml, FlagsNeededByLaterInstructions)
{
    for (condition_t const cond : {COND_Z, COND_ALWAYS})
    {
        drcuml_block &block = m_f.drcuml().begin_block(10);
        block.append().configure(OP_SUB, 4, I0, I1, I2);
        block.append().configure(OP_MOV, 4, I3, I4, cond);
        block.append().configure(OP_ADD, 4, I0, I0, I1);
        block.append().configure(OP_GETFLGS, 4, I5, 0x1F);
        block.optimize();
        // The ADD sets the flags anew, so the GETFLGS asks nothing of the SUB. The MOV reads Z
        // when it depends on COND_Z, and no flag when it is unconditional.
        EXPECT_EQ(block.inst_list()[0].flags(), (cond == COND_Z) ? FLAG_Z : 0);
        // the ADD's flags reach the GETFLGS
        EXPECT_EQ(block.inst_list()[2].flags(), 0x1F);
        EXPECT_THROW(block.abort(), drcuml_block::abort_compilation);
    }
}

TEST_F(DrcUml, Symbols)
{
    u32 regs[2] = {};
    drcuml_state &drcuml = m_f.drcuml();
    drcuml.symbol_add(&regs[0], 4, "r0");
    drcuml.symbol_add(&regs[1], 4, "r1");
    u32 offset = 99;
    auto const *const inside = reinterpret_cast<u8 const *>(&regs[0]) + 2;
    EXPECT_STREQ(drcuml.symbol_find(inside, &offset), "r0");
    EXPECT_EQ(offset, 2u);
    // Without an offset pointer only the exact start of a symbol matches; two bytes into r0 finds
    // nothing.
    EXPECT_EQ(drcuml.symbol_find(inside), nullptr);
    EXPECT_STREQ(drcuml.symbol_find(&regs[1]), "r1");

    instruction inst;
    inst.configure(OP_STORE, 4, parameter::make_memory(inside), 0, I0, parameter(SIZE_WORD, SCALE_x2));
    EXPECT_EQ(inst.disasm(&drcuml), "store   [r0+$2],$0,i0,word");
    inst.configure(OP_RESTORE, 4, parameter::make_memory(&regs[1]));
    EXPECT_EQ(inst.disasm(&drcuml), "restore [r1]");
    // An address inside the cache with no symbol is printed as its distance from the cache start.
    inst.configure(OP_RESTORE, 4, parameter::make_memory(m_f.cache().cache() + 0x40));
    EXPECT_EQ(inst.disasm(&drcuml), "restore [+$40]");
}

TEST_F(DrcUml, ExecuteGuards)
{
    drcuml_state &drcuml = m_f.drcuml();
    code_handle &other = *drcuml.handle_alloc("nowhere");
    EXPECT_EQ(fatal_text([&] { drcuml.execute(other); }), "drcuml_state::execute: handle nowhere has no code\n");

    m_f.compile([&](drcuml_block &block) { block.append().configure(OP_EXIT, 4, 7); });
    EXPECT_EQ(m_f.run(), 7);

    drcuml_block &block = drcuml.begin_block(10);
    block.append().configure(OP_EXIT, 4, 8);
    EXPECT_THROW(block.abort(), drcuml_block::abort_compilation);
    // entry still has its code from the compile above, so it is the guard that stops this run.
    EXPECT_EQ(fatal_text([&] { m_f.run(); }), "drcuml_state::execute: code cache not reset after an aborted block\n");

    // a reset nulls every handle and clears the guard
    drcuml.reset();
    EXPECT_EQ(m_f.entry().codeptr(), nullptr);
    m_f.compile([&](drcuml_block &block) { block.append().configure(OP_EXIT, 4, 9); });
    EXPECT_EQ(m_f.run(), 9);
}

TEST(DrcUmlState, ResetWithoutRoomIsFatal)
{
    // permanent data over all but a few bytes of the code area: the x64 back end's fixed code
    // cannot be placed again (the hash tables take no code space)
    drc_state_fixture f({}, drc_cache::NEAR_BYTES + 0x40000, false, true);
    drc_cache &cache = f.cache();
    // The flush moves top back to base, so the next allocation can take the whole code area but 32
    // bytes. That block is permanent, so a reset does not win the space back.
    cache.flush();
    ASSERT_NE(cache.alloc(std::size_t(cache.end() - cache.top()) - 32), nullptr);
    std::string text;
    try
    {
        f.drcuml().reset();
    }
    catch (emu_fatalerror const &err)
    {
        text = err.what();
    }
    EXPECT_EQ(text, "Out of cache space in drcuml_state::reset\n");
}

// The UML log: the block text in drcuml_<short name>.asm in the working folder.
class DrcUmlLog : public ::testing::Test
{
protected:
    std::string log_text()
    {
        std::ifstream file(m_folder.path() / "drcuml_test_memory_device.asm");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Built before the test body creates its state and destroyed after it, so the folder outlasts
    // the log's use.
    scoped_working_folder m_folder;
};

TEST_F(DrcUmlLog, BlocksAsText)
{
    // The option has to be set while the rig is built, because the fixture creates the state right
    // afterwards.
    drc_state_fixture f([](emu_options &options) { options.set_value("drc_log_uml", "1", 100); });
    EXPECT_TRUE(f.drcuml().logging());
    char const *const a = "a";
    char const *const b = "b";
    f.compile(
        [&](drcuml_block &block)
        {
            block.append().configure(OP_HASH, 4, 0, 0x1234);
            // Of two comments in a row, the first is put beside the next instruction and the
            // second gets a line of its own below it.
            block.append().configure(OP_COMMENT, 4, parameter::make_string(a));
            block.append().configure(OP_COMMENT, 4, parameter::make_string(b));
            block.append().configure(OP_ADD, 4, I0, I1, 1);
            block.append().configure(OP_LABEL, 4, code_label(3));
            // A MAPVAR prints no line of its own: it shows up as the comment of the following SUB.
            block.append().configure(OP_MAPVAR, 4, M2, 0x10);
            // The log shows the optimised block: the SUB carries Z because the MOV on NZ reads it.
            block.append().configure(OP_SUB, 4, I0, I1, I2);
            block.append().configure(OP_MOV, 4, I3, I4, COND_NZ);
            block.append().configure(OP_EXIT, 4, 0);
            block.append().configure(OP_COMMENT, 4, parameter::make_string("end"));
        });
    auto const commented = [](std::string text, char const *comment)
    {
        text.resize(50, ' ');
        return "\t" + text + "; " + comment + "\n";
    };
    std::string const alone = "\t" + std::string(50, ' ') + "; ";
    std::string const expected = "entry:\n"
                                 "(0,1234):\n" +
                                 commented("add     i0,i1,$1", "a") + alone + "b\n" + "$3:\n" +
                                 commented("sub     i0,i1,i2,Z", "m2 = $10") + "\tmov     i3,i4,nz\n" +
                                 "\texit    $0\n" + alone + "end\n" + "\n\n";
    // The state is still alive here, so the text must already be in the file once the block has
    // ended.
    EXPECT_EQ(log_text(), expected);
}

TEST_F(DrcUmlLog, AnUnopenableLogLeavesLoggingOff)
{
    // A folder with the log's name makes opening the file fail; it has to exist before the state
    // is built.
    std::filesystem::create_directory(m_folder.path() / "drcuml_test_memory_device.asm");
    drc_state_fixture f([](emu_options &options) { options.set_value("drc_log_uml", "1", 100); });
    EXPECT_FALSE(f.drcuml().logging());
    f.compile([&](drcuml_block &block) { block.append().configure(OP_EXIT, 4, 1); });
    EXPECT_EQ(f.run(), 1);
}

} // namespace
