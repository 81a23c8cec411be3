// Every message of the recompiler core, each with an action that raises it.
#include "drc/drcbeut.h"
#include "drc/drcfe.h"

#include "drcfixture.h"
#include "tests/support/drctoyfe.h"
#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

using namespace uml;
using namespace zelk::test;

namespace
{

// Runs a table of actions, most of them on one shared recompiler state, and compares the whole
// text of the fatal error each one raises, newline included. A row can leave an unfinished block
// or the aborted-block guard behind, so rows that compile on the shared state reset it first. Some
// errors come up while compiling, others only when the block runs.
TEST(DrcTexts, EveryMessage)
{
    drc_state_fixture f;
    drcuml_state &drcuml = f.drcuml();
    struct row
    {
        char const *action;
        std::function<void()> run;
        std::string text;
    };
    auto run_block = [&](std::function<void(drcuml_block &)> body)
    {
        drcuml.reset();
        f.compile(body);
        f.run();
    };
    row const rows[] = {
        {"SEXT of an immediate to size 4",
         []
         {
             instruction inst;
             inst.configure(OP_SEXT, 4, I0, 1, parameter(parameter::PTYPE_SIZE, 4));
             inst.simplify();
         },
         "Invalid SEXT target size\n"},
        {"append past the capacity",
         [&]
         {
             drcuml_block &block = drcuml.begin_block(1);
             block.append();
             block.append();
         },
         "Overran maxinst in drcuml_block_append\n"},
        {"a label used and never defined",
         [&]
         {
             // There is no run here: the missing label is reported while the block is compiled, as
             // eight hex digits.
             drcuml.reset();
             f.compile([](drcuml_block &b) { b.append().configure(OP_JMP, 4, code_label(0xAB)); });
         },
         "Label 000000AB never defined!\n"},
        {"a none operand",
         [&] { run_block([](drcuml_block &b) { b.append().configure(OP_MOV, 4, I0, parameter()); }); },
         "Unexpected param->type\n"},
        {"a vector operand",
         [&]
         {
             run_block([](drcuml_block &b)
                       { b.append().configure(OP_MOV, 4, I0, parameter(parameter::PTYPE_VECTOR_REGISTER, 0)); });
         },
         "Unexpected param->type\n"},
        {"a form without a routine (unconditional SET)",
         [&]
         {
             // The instructions go straight to the back end, without append() and end() of a
             // block. The HANDLE comes first so that entry has code for run() to start at.
             drcuml.reset();
             instruction insts[2];
             insts[0].configure(OP_HANDLE, 4, f.entry());
             insts[1].configure(OP_SET, 4, I0);
             drcuml_block block(drcuml, 2);
             block.begin();
             f.backend().generate(block, insts, 2);
             f.run();
         },
         "Unexpected opcode!\n"},
        {"a space the device lacks",
         [&] {
             run_block([](drcuml_block &b)
                       { b.append().configure(OP_READ, 4, I0, 0, parameter(SIZE_DWORD, SPACE_DATA)); });
         },
         "drcbe_c: no address space 1\n"},
        {"a bare RET", [&] { run_block([](drcuml_block &b) { b.append().configure(OP_RET, 4); }); },
         "drcbe_c: RET with an empty call stack\n"},
        {"a handle without code",
         [&]
         {
             // The handle is allocated, but no HANDLE instruction places it, so CALLH finds no
             // code address.
             code_handle &nowhere = *drcuml.handle_alloc("nowhere");
             run_block([&](drcuml_block &b) { b.append().configure(OP_CALLH, 4, nowhere); });
         },
         "drcuml_state::execute: handle nowhere has no code\n"},
        {"execute after an aborted block",
         [&]
         {
             // A good block is compiled first so that entry has code; otherwise run() could stop
             // at the missing code and not at the guard.
             drcuml.reset();
             f.compile([](drcuml_block &b) { b.append().configure(OP_EXIT, 4, 0); });
             try
             {
                 // abort() leaves by an exception, which is caught here so that only the error
                 // from run() reaches fatal_text.
                 drcuml.begin_block(1).abort();
             }
             catch (drcuml_block::abort_compilation const &)
             {
             }
             f.run();
         },
         "drcuml_state::execute: code cache not reset after an aborted block\n"},
        {"a hash entry of a mode out of range",
         [&]
         {
             // The first HASH operand is the mode, the second the address; compiling alone raises
             // the error.
             drcuml.reset();
             f.compile([](drcuml_block &b) { b.append().configure(OP_HASH, 4, 3, 0x100); });
         },
         "drc_hash_table: mode 3 out of range\n"},
        {"a hash table with no room for its modes", [&] { drc_hash_table hash(f.cache(), 1U << 30, 32, 1); },
         "drc_hash_table: no room for the mode table\n"},
        {"an analyser for a device without spaces",
         [&] { toy_frontend fe(f.rig().machine().root_device(), 64, 256, 64); },
         "drc_frontend: the device has no program space\n"},
    };
    for (row const &r : rows)
        EXPECT_EQ(fatal_text(r.run), r.text) << r.action;
    // An empty text means that nothing was raised: the state can still be reset after the failures
    // above.
    EXPECT_EQ(fatal_text([&] { drcuml.reset(); }), "");

    // The capture must come before the cache, whose constructor writes the message.
    output_capture capture;
    drc_cache cache(1 << 20);
    EXPECT_EQ(capture.verbose(), "drc_cache: RWX pages supported\n");
}

} // namespace
