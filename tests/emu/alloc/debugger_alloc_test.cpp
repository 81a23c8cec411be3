// The debugger's instruction hook on its common path (running, no step, no point, no tracer)
// and text_buffer_print allocate nothing, as counted by the operator new linked into this program.
#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "emu/debug/textbuf.h"

#include "emu/machine.h"

#include "tests/support/alloccount/allocation_count.h"
#include "tests/support/debugrig.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(DebuggerAllocations, TheHooksCommonPathAllocatesNothing)
{
    zelk::test::debug_rig rig;
    device_debug &debug = rig.debug();
    rig.cpu_state().set_execution_running();
    debug.instruction_hook(0); // the first call may size what it keeps
    long seen = -1;
    {
        allocation_counter count;
        for (offs_t pc = 0; pc < 10'000; pc += 2)
            debug.instruction_hook(pc);
        seen = long(count.value());
    }
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(debug.history_pc(0).first, 9'998u);
}

TEST(DebuggerAllocations, TextBufferPrintsAllocateNothing)
{
    text_buffer_ptr text = text_buffer_alloc(1024 * 1024, 52'428);
    std::string const line = std::string(59, 'x') + "\n";
    std::string const wrapped = std::string(300, 'y') + " " + std::string(40, 'z') + "\n";
    long seen = -1;
    {
        allocation_counter count;
        for (int i = 0; i < 100'000; ++i)
        {
            text_buffer_print(*text, line);
            text_buffer_print_wrap(*text, wrapped, 80);
        }
        seen = long(count.value());
    }
    EXPECT_EQ(seen, 0);
    EXPECT_GT(text->first_seqnum, 0u); // the ring went round
}

} // namespace
