#include "osd/modules/debugger/debug_module.h"
#include "osd/modules/moduledefs.h"
#include "osd/modules/osdmodule.h"
#include "osd/modules/osdopts.h"

#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "emu/machine.h"
#include "emu/schedule.h"

#include "tests/support/debugrig.h"
#include "tests/support/outputcapture.h"
#include "tests/support/testosd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The debugger rows in the host's order.
void register_debuggers(osd_module_manager &manager)
{
    for (module_type const creator : {DEBUG_WINDOWS, DEBUG_QT, DEBUG_GDBSTUB, DEBUG_NONE})
        manager.register_module(creator);
}

TEST(DebuggerModules, RegistryDeclinesTheHostlessRowsAndSelectsByName)
{
    zelk::test::output_capture output;
    osd_module_manager manager;
    register_debuggers(manager);
    EXPECT_EQ(output.verbose(), "The Windows debugger is not available on this host\n"
                                "===> not supported windows debugger\n"
                                "===> not supported qt debugger\n"
                                "===> registered module gdbstub debugger\n"
                                "===> registered module none debugger\n");

    struct row
    {
        char const *value;
        char const *selected;
        bool warned;
    };
    row const rows[] = {
        {"auto", "gdbstub", false}, {"qt", "gdbstub", true},       {"windows", "gdbstub", true},
        {"none", "none", false},    {"gdbstub", "gdbstub", false}, {"NONE", "gdbstub", true},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.value);
        zelk::test::output_capture warnings;
        osd_options options;
        options.set_value("debugger", r.value, OPTION_PRIORITY_CMDLINE);
        debug_module *const selected = manager.select_module_options<debug_module *>(options, "debugger");
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(dynamic_cast<osd_module *>(selected)->name(), r.selected);
        EXPECT_EQ(warnings.warnings(), r.warned ? "Value " + std::string(r.value) +
                                                      " not supported for option debugger - falling back to auto\n"
                                                : std::string());
    }
}

// "none" resumes the first-instruction stop, every breakpoint and every watchpoint at once,
// with no temporary stop address: the program runs on through all of them.
TEST(DebuggerModules, NoneResumesEveryStop)
{
    zelk::test::debug_rig rig;
    rig.load(0, {0x7000, 0x9100, 0x0000, 0x1000}); // 0 inc r0; 2 st r0,@100; 4 nop; 6 jmp 0
    auto const module = DEBUG_NONE();
    auto &none = dynamic_cast<debug_module &>(*module);
    none.init_debugger(rig.running());

    std::vector<offs_t> stops;
    rig.host().on_wait_for_debugger = [&](device_t &device, bool first)
    {
        stops.push_back(rig.cpu().m_pc);
        // Its arguments are not used: any device and flag resume the visible CPU.
        none.wait_for_debugger(device, !first);
        EXPECT_FALSE(rig.cpu_state().is_stopped());
    };
    rig.debug().breakpoint_set(6);
    rig.debug().watchpoint_set(*rig.cpu().space_ptr(0), read_or_write::WRITE, 0x100, 1);
    rig.cpu_state().set_execution_stopped();
    for (int i = 0; i < 50 && rig.cpu().m_r0 < 5; ++i)
        rig.running().scheduler().timeslice();
    ASSERT_GE(stops.size(), 5u);
    // The stop itself, then the watchpoint after the store and the breakpoint, in turn.
    EXPECT_EQ(std::vector<offs_t>(stops.begin(), stops.begin() + 5), (std::vector<offs_t>{0, 4, 6, 4, 6}));
    EXPECT_GE(rig.cpu().m_r0, 5u);
}

} // namespace
