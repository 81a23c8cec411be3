// The host's module table as registered here: the lines each row prints, what "auto" and each
// option value select, and the option help that lists the working names.
#include "osd/sdl/winmain.h"
#include "osd/sdl/winopts.h"

#include "osd/modules/input_module.h"

#include "tests/support/outputcapture.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace
{

using zelk::test::output_capture;

// Reads the whole data file in binary mode, so line endings reach the comparison unchanged. A file
// that cannot be opened gives an empty string, and the caller then compares against empty text.
std::string golden(char const *name)
{
    std::ifstream file(std::string(ZELK_INPUT_TEST_DATA) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The host's own registration, with selection reachable.
struct host : windows_osd_interface
{
    using windows_osd_interface::windows_osd_interface;
    // Asks for the common base type osd_module *, so a single table of cases can go through every
    // kind of module it lists.
    osd_module *select(char const *kind) { return select_module_options<osd_module *>(kind); }
};

// The expected text is compared as a whole, so an added, dropped or reordered row fails, and so
// does a changed word. The capture has to exist before register_options(), because the lines are
// printed during that call.
TEST(ModuleTable, EveryRowPrintsItsLinesInTableOrder)
{
    windows_options options;
    host registry(options);
    output_capture output;
    registry.register_options();
    EXPECT_EQ(golden("registration.txt"), output.verbose());
    // Rows that do not work here are still a verbose matter: a warning or an error during
    // registration fails the test even when the verbose text matches.
    EXPECT_EQ("", output.warnings());
    EXPECT_EQ("", output.errors());
}

// The descriptions are read back from the options object the host was built on, once
// register_options() has run.
TEST(ModuleTable, OptionHelpListsTheWorkingModules)
{
    windows_options options;
    host registry(options);
    output_capture output;
    registry.register_options();
    struct
    {
        char const *option;
        char const *description;
    } const cases[] = {
        {"uifontprovider", "provider for UI font: sdl or none"},
        {"sound", "sound output method: sdl, portaudio or none"},
        {"monitorprovider", "monitor discovery method: sdl"},
        {"keyboardprovider", "provider for keyboard input: sdl or none"},
        {"mouseprovider", "provider for mouse input: sdl or none"},
        {"lightgunprovider", "provider for lightgun input: x11 or none"},
        {"joystickprovider", "provider for joystick input: sdlgame, sdljoy or none"},
    };
    // Both sides are C strings, so EXPECT_STREQ is needed to compare characters; EXPECT_EQ would
    // compare addresses.
    for (auto const &c : cases)
        EXPECT_STREQ(c.description, options.description(c.option)) << c.option;
}

// "auto" and the empty string give the default quietly, a working name gives itself, and a name
// that does not work here gives the default with a warning. So sound=portaudio ends at portaudio
// with warns false, and sound=dsound ends at sdl with warns true.
TEST(ModuleTable, SelectionPicksTheRuledModules)
{
    struct
    {
        char const *kind;
        char const *value;
        char const *selected;
        bool warns;
    } const cases[] = {
        {"keyboardprovider", "auto", "sdl", false},
        {"keyboardprovider", "", "sdl", false},
        {"keyboardprovider", "rawinput", "sdl", true},
        {"keyboardprovider", "dinput", "sdl", true},
        {"keyboardprovider", "win32", "sdl", true},
        {"keyboardprovider", "none", "none", false},
        {"mouseprovider", "auto", "sdl", false},
        {"mouseprovider", "rawinput", "sdl", true},
        {"mouseprovider", "dinput", "sdl", true},
        {"mouseprovider", "win32", "sdl", true},
        {"mouseprovider", "none", "none", false},
        {"lightgunprovider", "auto", "x11", false},
        {"lightgunprovider", "", "x11", false},
        {"lightgunprovider", "rawinput", "x11", true},
        {"lightgunprovider", "win32", "x11", true},
        {"lightgunprovider", "none", "none", false},
        {"joystickprovider", "auto", "sdlgame", false},
        {"joystickprovider", "", "sdlgame", false},
        {"joystickprovider", "sdljoy", "sdljoy", false},
        {"joystickprovider", "winhybrid", "sdlgame", true},
        {"joystickprovider", "dinput", "sdlgame", true},
        {"joystickprovider", "xinput", "sdlgame", true},
        {"joystickprovider", "none", "none", false},
        {"monitorprovider", "auto", "sdl", false},
        {"monitorprovider", "win32", "sdl", true},
        {"monitorprovider", "dxgi", "sdl", true},
        {"uifontprovider", "auto", "sdl", false},
        {"uifontprovider", "win", "sdl", true},
        {"uifontprovider", "dwrite", "sdl", true},
        {"uifontprovider", "osx", "sdl", true},
        {"sound", "auto", "sdl", false},
        {"sound", "", "sdl", false},
        {"sound", "portaudio", "portaudio", false},
        {"sound", "dsound", "sdl", true},
        {"sound", "xaudio2", "sdl", true},
        {"sound", "coreaudio", "sdl", true},
        {"sound", "none", "none", false},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(std::string(c.kind) + " " + c.value);
        // Options and host are built anew for each row, so a value set for one case cannot reach
        // the next.
        windows_options options;
        host registry(options);
        registry.register_options();
        // select() is given only the kind, so the value must already be in the options when it is
        // called.
        options.set_value(c.kind, c.value, OPTION_PRIORITY_CMDLINE);
        // Starts after registration, so warnings() holds only what the selection prints.
        output_capture output;
        osd_module *const module = registry.select(c.kind);
        // The lines below dereference the module, so a null one ends the whole test here.
        ASSERT_NE(nullptr, module);
        EXPECT_EQ(c.kind, module->kind());
        EXPECT_EQ(c.selected, module->name());
        // Quiet rows expect empty text, so a warning that should not be there fails as surely as a
        // missing one.
        EXPECT_EQ(c.warns ? std::string("Value ") + c.value + " not supported for option " + c.kind +
                                " - falling back to auto\n"
                          : std::string(),
                  output.warnings());
    }
}

TEST(ModuleTable, AsANewUserSees)
{
    zelk::test::temp_folder work;
    // Both commands run inside the temporary folder, so files written to the working directory go
    // away with it. SDL's dummy audio driver removes the need for sound hardware.
    std::string const program = std::string("cd ") + work.str() + " && SDL_AUDIODRIVER=dummy " + ZELK_PROGRAM;
    zelk::test::command_result const usage = zelk::test::run_command(program + " -showusage");
    EXPECT_EQ(0, usage.status);
    // The column spacing is part of the text searched for, so a changed help layout fails too.
    EXPECT_NE(std::string::npos, usage.out.find("-sound               sound output method: sdl, portaudio or none\n"))
        << usage.out;
    // 2>&1 folds standard error into run.out, so the warning is found whichever stream carries it.
    zelk::test::command_result const run =
        zelk::test::run_command(program + " -sound dsound -video none -seconds_to_run 1 ___empty 2>&1");
    EXPECT_EQ(0, run.status);
    EXPECT_NE(std::string::npos, run.out.find("Value dsound not supported for option sound - falling back to auto\n"))
        << run.out;
}

} // namespace
