/*
 * Checks that the null providers of ten module kinds can be created, probed, started, stopped and
 * selected by the module manager, and that the output providers register in order. One table pairs
 * a creator with the kind, name and interface expected of it, and two tests walk it: one drives
 * the modules directly, the other goes through osd_module_manager. Printed text is judged through
 * an output_capture made before the calls that print.
 */
#include "osd/modules/moduledefs.h"

#include "osd/modules/debugger/debug_module.h"
#include "lib/osdcore/font_module.h"
#include "osd/modules/input_module.h"
#include "osd/modules/midi_module.h"
#include "osd/modules/netdev_module.h"
#include "osd/modules/osdopts.h"
#include "osd/modules/output_module.h"
#include "osd/modules/sound_module.h"

#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

struct null_module_row
{
    // Points at the creator variable instead of copying it, so the value is read when a test runs
    // and the table does not depend on the order in which static objects in different sources are
    // initialised.
    module_type const *creator;
    char const *kind;
    char const *name;
    bool (*has_interface)(osd_module &);
};

// A plain function per interface, so that its address fits has_interface and one loop can check
// rows of different types. The pointer cast yields null on a mismatch instead of throwing.
template <class Interface> bool has(osd_module &module)
{
    return dynamic_cast<Interface *>(&module) != nullptr;
}

// In registration order.
null_module_row const null_modules[] = {
    {&FONT_NONE, "uifontprovider", "none", has<font_module>},
    {&SOUND_NONE, "sound", "none", has<sound_module>},
    {&DEBUG_NONE, "debugger", "none", has<debug_module>},
    {&NETDEV_NONE, "netdevprovider", "none", has<netdev_module>},
    {&MIDI_NONE, "midiprovider", "pm", has<midi_module>},
    {&KEYBOARD_NONE, "keyboardprovider", "none", has<input_module>},
    {&MOUSE_NONE, "mouseprovider", "none", has<input_module>},
    {&LIGHTGUN_NONE, "lightgunprovider", "none", has<input_module>},
    {&JOYSTICK_NONE, "joystickprovider", "none", has<input_module>},
    {&OUTPUT_NONE, "output", "none", has<output_module>},
};

TEST(NullModules, EachHasItsKindNameAndInterfaceAndStartsCleanly)
{
    osd_options const options;
    for (auto const &row : null_modules)
    {
        SCOPED_TRACE(row.kind);
        ASSERT_NE(*row.creator, nullptr);
        auto const module = (*row.creator)();
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->kind(), row.kind);
        EXPECT_EQ(module->name(), row.name);
        EXPECT_TRUE(module->probe());
        EXPECT_EQ(module->init(options), 0);
        module->exit();
        EXPECT_TRUE(row.has_interface(*module));
        // Each call makes a module of its own.
        EXPECT_NE((*row.creator)().get(), module.get());
    }
}

TEST(NullModules, InterfaceFieldsStartAtTheirDefaults)
{
    auto const sound = SOUND_NONE();
    auto *const stream = dynamic_cast<sound_module *>(sound.get());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->m_sample_rate, 0);
    EXPECT_EQ(stream->m_audio_latency, 1);

    auto const output = OUTPUT_NONE();
    auto *const notifications = dynamic_cast<output_module *>(output.get());
    ASSERT_NE(notifications, nullptr);
    EXPECT_EQ(notifications->machine(), nullptr);
    // Nothing is expected of these calls except that they return, with a null name and a negative
    // value among the arguments.
    notifications->notify(nullptr, 1);
    notifications->notify("led0", -5);

    auto const keyboard = KEYBOARD_NONE();
    auto *const input = dynamic_cast<input_module *>(keyboard.get());
    ASSERT_NE(input, nullptr);
    input->pause();
    input->resume();
}

// With only the null modules registered, "auto" picks the null module of every kind, and the
// monitor kind, which has none, gets no module and no warning.
TEST(NullModules, AutoSelectsTheNullModuleOfEveryKind)
{
    zelk::test::output_capture output;
    osd_options const options;
    osd_module_manager manager;
    std::string expected;
    for (auto const &row : null_modules)
    {
        manager.register_module(*row.creator);
        expected += std::string("===> registered module ") + row.name + " " + row.kind + "\n";
    }
    // Registration is reported one line per module in call order, so the text built from the table
    // must match exactly; for the first row it is "===> registered module none uifontprovider".
    EXPECT_EQ(output.verbose(), expected);

    for (auto const &row : null_modules)
    {
        SCOPED_TRACE(row.kind);
        osd_module *const selected = manager.select_module_options(options, row.kind);
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected->name(), row.name);
        EXPECT_EQ(selected->kind(), row.kind);
    }
    EXPECT_EQ(manager.select_module_options(options, "monitorprovider"), nullptr);
    EXPECT_EQ(output.warnings(), "");
    manager.init(options);
    manager.exit();
}

// The output rows in registration order: the window-message row declines on this host, so
// "windows" is never a selectable output.
TEST(OutputModules, RegisterInTheirOrderAndTheWindowsRowDeclines)
{
    zelk::test::output_capture output;
    osd_options const options;
    osd_module_manager manager;
    for (module_type const creator : {OUTPUT_NONE, OUTPUT_CONSOLE, OUTPUT_NETWORK, OUTPUT_WIN32})
        manager.register_module(creator);
    // The line about window messages comes out while OUTPUT_WIN32 is being registered, ahead of
    // the manager's own refusal line, so the capture holds five lines for four modules.
    EXPECT_EQ(output.verbose(), "===> registered module none output\n"
                                "===> registered module console output\n"
                                "===> registered module network output\n"
                                "Window-message output is not available on this host\n"
                                "===> not supported windows output\n");
    char const *names[20];
    int count = 0;
    manager.get_module_names("output", 20, count, names);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(names[0], "none");
    EXPECT_STREQ(names[1], "console");
    EXPECT_STREQ(names[2], "network");
    EXPECT_FALSE(manager.type_has_name("output", "windows"));

    auto const windows = OUTPUT_WIN32();
    // Created directly, without the manager, the module still has the output interface, but its
    // start fails with -1.
    EXPECT_EQ(windows->init(options), -1);
    EXPECT_NE(dynamic_cast<output_module *>(windows.get()), nullptr);
}

TEST(OutputModules, ConsolePrintsEachChangeOnTheInfoChannel)
{
    zelk::test::output_capture output;
    auto const module = OUTPUT_CONSOLE();
    // A reference cast throws std::bad_cast on a wrong type, so no null check follows.
    auto &console = dynamic_cast<output_module &>(*module);
    EXPECT_EQ(module->init(osd_options()), 0);
    console.notify("lamp0", 1);
    // A null name is printed as "none", and the two limits of a 32-bit integer must come out with
    // all their digits and the sign.
    console.notify(nullptr, INT32_MIN);
    console.notify("digit", INT32_MAX);
    module->exit();
    EXPECT_EQ(output.info(), "lamp0 = 1\nnone = -2147483648\ndigit = 2147483647\n");
    // no commands ever come from the console
    std::vector<output_command> commands;
    console.take_commands(commands);
    EXPECT_TRUE(commands.empty());
}

} // namespace
