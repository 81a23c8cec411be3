#include "debug_imgui.h"
#include "debug_module.h"
#include "imguibgfx.h"
#include "moduledefs.h"
#include "osdopts.h"

#include "debugcon.h"
#include "debugcpu.h"
#include "debugger.h"
#include "debugvw.h"
#include "floppy.h"
#include "input.h"
#include "machine.h"
#include "uiinput.h"

#include "debugrig.h"
#include "debugsystems.h"
#include "inputtestmodule.h"
#include "testfloppyformats.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

std::vector<std::string> names(std::vector<image_type_entry> const &list)
{
    std::vector<std::string> result;
    for (image_type_entry const &entry : list)
        result.push_back(entry.m_shortname + " | " + entry.m_description);
    return result;
}

// "Create..." offers a floppy drive's formats that can save, in the drive's order, and nothing
// for other devices.
TEST(ImguiCreateFormats, FloppyFormatsThatSaveInTheDrivesOrder)
{
    zelk::test::debug_rig rig(
        [](machine_config &config)
        {
            config.device_add("maincpu", GDB_M68000, 1'000'000);
            auto &connector = dynamic_cast<floppy_connector &>(*config.device_add("0", FLOPPY_CONNECTOR, 0));
            connector.option_add("d", FLOPPY_35_HD);
            connector.set_default_option("d");
            connector.set_formats(
                [](format_registration &formats)
                {
                    formats.add(zelk::test::FLOPPY_TFB_FORMAT);
                    formats.add(zelk::test::FLOPPY_TFA_FORMAT);
                });
        });
    floppy_image_device &drive = *rig.machine().device<floppy_connector>("0").get_device();
    std::vector<std::string> expected;
    for (floppy_image_format_t const *format : drive.get_formats())
        if (format->supports_save())
            expected.push_back(std::string(format->name()) + " | " + format->description());
    std::vector<std::string> const offered = names(imgui_create_formats(drive));
    EXPECT_EQ(offered, expected);
    // The test formats are there, the one that cannot save is not.
    EXPECT_NE(std::find(offered.begin(), offered.end(), "tfa | Test cell-list floppy image"), offered.end());
    for (std::string const &row : offered)
        EXPECT_EQ(row.find("tfb"), std::string::npos) << row;
}

// The mount dialog's list: the drive "/" first, then the entries sorted by their bytes (capitals
// first, folders among files); nothing for a folder that cannot be opened; long paths whole.
TEST(ImguiFileList, DrivesThenEntriesByBytes)
{
    zelk::test::temp_folder folder;
    for (char const *name : {"b1", "A2", "Z3"})
        std::ofstream(folder / name) << "x";
    std::filesystem::create_directory(folder / "dir");
    std::vector<std::string> rows;
    for (file_entry const &entry : imgui_file_list(folder.str()))
        rows.push_back(std::to_string(entry.m_kind) + " " + entry.m_basename + " " + entry.m_fullpath);
    std::string const base = folder.str() + "/";
    EXPECT_EQ(rows, (std::vector<std::string>{"0 / /", "2 A2 " + base + "A2", "2 Z3 " + base + "Z3",
                                              "2 b1 " + base + "b1", "1 dir " + base + "dir"}));

    EXPECT_TRUE(imgui_file_list(folder / "missing").empty());
    EXPECT_TRUE(imgui_file_list(folder / "b1").empty()) << "a plain file is no folder";

    // Ten nested folders of 200-character names: a path past 2,000 bytes.
    std::string deep = folder.str();
    for (char c = 'a'; c < 'a' + 10; ++c)
        deep += "/" + std::string(199, c);
    std::filesystem::create_directories(deep);
    std::ofstream(deep + "/disk.img") << "x";
    ASSERT_GT(deep.size(), 2000u);
    std::vector<file_entry> const inside = imgui_file_list(deep);
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_EQ(inside[1].m_fullpath, deep + "/disk.img");
}

// The ImGui debugger on the rig's processor, stopped, with a test keyboard as keyboard 0. No
// window draws its frames; each stopped frame is one wait_for_debugger call.
class imgui_rig
{
public:
    // A module given is the one the previous machine used, as after a hard reset.
    explicit imgui_rig(std::shared_ptr<osd_module> module = nullptr)
        : m_rig({},
                [](emu_options &options)
                {
                    // The host's options that the debugger reads.
                    options.add_entry({"video"}, "video mode", core_options::option_type::STRING, "opengl");
                    options.add_entry({"debugger_font"}, "font", core_options::option_type::STRING, "auto");
                    options.add_entry({"debugger_font_size"}, "size", core_options::option_type::FLOAT, "0");
                })
    {
        // Host devices are added while the machine starts.
        m_rig.machine().set_phase(machine_phase::INIT);
        m_keys = &m_input.add_device(machine().input(), DEVICE_CLASS_KEYBOARD, "Keys");
        m_input.add_standard_items(*m_keys);
        m_rig.machine().set_phase(machine_phase::RUNNING);
        m_rig.machine().allocate_soft_reset_timer();
        m_module = std::move(module);
        if (!m_module)
        {
            m_module = DEBUG_IMGUI();
            osd_options const options;
            m_module->init(options);
        }
        m_debugger = &dynamic_cast<debug_module &>(*m_module);
        m_debugger->init_debugger(machine());
        m_cpu = machine().root_device().subdevice("maincpu");
        machine().debugger().console().set_visible_cpu(m_cpu);
        machine().debugger().cpu().set_execution_stopped();
        m_debugger->wait_for_debugger(*m_cpu, true);
        // The command line takes the focus within the frames after it first appears.
        frame();
        frame();
    }
    // A fresh ImGui context for each rig, as for each run of the program: its edit state would
    // hand one rig's typing to the next.
    ~imgui_rig()
    {
        m_module->exit();
        if (m_module.use_count() == 1)
            imguiDestroy();
    }

    std::shared_ptr<osd_module> module() const { return m_module; }

    running_machine &machine() { return m_rig.running(); }
    bool stopped() { return machine().debugger().cpu().is_stopped(); }
    void frame() { m_debugger->wait_for_debugger(*m_cpu, false); }
    void hold(input_item_id key, bool down) { m_input.value(DEVICE_CLASS_KEYBOARD, 0, key) = down ? 1 : 0; }
    // Held over two frames (the global keys act on what ImGui saw at its last frame), then let go.
    void press(input_item_id key, std::initializer_list<input_item_id> modifiers = {})
    {
        for (input_item_id held : modifiers)
            hold(held, true);
        hold(key, true);
        frame();
        frame();
        hold(key, false);
        for (input_item_id held : modifiers)
            hold(held, false);
        frame();
    }
    void type(char32_t ch) { machine().ui_input().push_char_event(nullptr, ch); }
    // A line typed into the command line, one character a frame, then Enter.
    void enter(std::string const &line)
    {
        for (char const ch : line)
        {
            type(char32_t(ch));
            frame();
        }
        press(ITEM_ID_ENTER);
    }
    std::size_t breakpoints() { return machine().debugger().console().get_visible_cpu()->debug()->breakpoint_list().size(); }
    std::vector<std::string> console() { return m_rig.lines(); }
    std::size_t view_count()
    {
        std::size_t count = 0;
        for (debug_view *view = machine().debug_view().first_view(); view; view = view->next())
            ++count;
        return count;
    }

private:
    zelk::test::debug_rig m_rig;
    zelk::test::input_test_module m_input;
    zelk::test::input_test_module::device_state *m_keys = nullptr;
    std::shared_ptr<osd_module> m_module;
    debug_module *m_debugger = nullptr;
    device_t *m_cpu = nullptr;
};

// A window drawn in the frame just built.
bool window_shown(char const *title)
{
    ImGuiWindow const *const window = ImGui::FindWindowByName(title);
    return window && window->LastFrameActive >= ImGui::GetFrameCount() - 1;
}

// F3 resets softly and runs on; Shift+F3 asks for a hard reset and stays stopped. F5 runs, but
// not in a frame that took a typed character.
TEST(ImguiDebugger, GlobalKeys)
{
    {
        imgui_rig rig;
        rig.press(ITEM_ID_F3);
        EXPECT_FALSE(rig.stopped());
        EXPECT_FALSE(rig.machine().hard_reset_pending());
    }
    {
        imgui_rig rig;
        rig.press(ITEM_ID_F3, {ITEM_ID_LSHIFT});
        EXPECT_TRUE(rig.stopped());
        EXPECT_TRUE(rig.machine().hard_reset_pending());
    }
    {
        imgui_rig rig;
        // The character arrives in the frame that sees F5 pressed: that frame handles no key.
        rig.hold(ITEM_ID_F5, true);
        rig.frame();
        rig.type('x');
        rig.frame();
        rig.frame();
        EXPECT_TRUE(rig.stopped()) << "a typed character blocks F5 for its frame";
        rig.hold(ITEM_ID_F5, false);
        rig.frame();
        rig.press(ITEM_ID_F5);
        EXPECT_FALSE(rig.stopped());
    }
}

// The command line: a command runs through the console, Up recalls it, an empty line steps.
TEST(ImguiDebugger, CommandLine)
{
    imgui_rig rig;
    rig.enter("bpset 4");
    EXPECT_EQ(rig.breakpoints(), 1u);
    std::vector<std::string> const lines = rig.console();
    std::string all;
    for (std::string const &line : lines)
        all += line + "\n";
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Breakpoint 1 set"), lines.end()) << all;
    EXPECT_TRUE(rig.stopped());
    rig.press(ITEM_ID_UP);
    rig.press(ITEM_ID_ENTER);
    EXPECT_EQ(rig.breakpoints(), 2u) << "Up recalls the last line";
    EXPECT_TRUE(rig.stopped());
    rig.press(ITEM_ID_ENTER);
    EXPECT_FALSE(rig.stopped()) << "an empty line steps";
    EXPECT_EQ(rig.breakpoints(), 2u);
}

// Whether the command line still takes typing after a run: a typed "x" with Enter runs as a
// command (the console shows it) unless the line went read-only.
bool line_editable(imgui_rig &rig)
{
    std::size_t const before = rig.console().size();
    rig.enter("x");
    std::vector<std::string> const lines = rig.console();
    return std::find(lines.begin() + std::ptrdiff_t(std::min(before, lines.size())), lines.end(), ">x") != lines.end();
}

// The run words lock the command line until the next stop; "gv" and "n" with a count do not.
TEST(ImguiDebugger, RunWordsLockTheCommandLine)
{
    struct row
    {
        char const *line;
        bool editable;
    } const rows[] = {{"g", false}, {"g 10", false}, {"gv", true}, {"n 3", true}};
    for (row const &r : rows)
    {
        imgui_rig rig;
        rig.enter(r.line);
        EXPECT_EQ(line_editable(rig), r.editable) << r.line;
    }
}

// F5 runs and locks the line; F8 runs to the next frame and leaves it editable.
TEST(ImguiDebugger, F8LeavesTheCommandLineEditable)
{
    for (auto const &[key, editable] : {std::pair{ITEM_ID_F5, false}, std::pair{ITEM_ID_F8, true}})
    {
        imgui_rig rig;
        rig.press(key);
        EXPECT_FALSE(rig.stopped());
        EXPECT_EQ(line_editable(rig), editable) << (key == ITEM_ID_F5 ? "F5" : "F8");
    }
}

// A hard reset: the next machine's first stop rebuilds the main areas over its own views and
// drops the old windows; the console's history is kept. Nothing of the old machine is touched
// (the sanitizer builds see).
TEST(ImguiDebugger, AHardResetRebuildsTheAreas)
{
    std::shared_ptr<osd_module> module;
    std::size_t main_views = 0;
    {
        imgui_rig first;
        main_views = first.view_count();
        first.enter("bpset 6");
        EXPECT_EQ(first.breakpoints(), 1u);
        // The new window takes the focus, and keeps it to the end of this machine.
        first.press(ITEM_ID_D, {ITEM_ID_LCONTROL});
        EXPECT_EQ(first.view_count(), main_views + 1);
        module = first.module();
    }
    imgui_rig second(module);
    module.reset();
    EXPECT_EQ(second.view_count(), main_views);
    EXPECT_FALSE(window_shown("1: Disassembly"));
    second.press(ITEM_ID_UP);
    second.press(ITEM_ID_ENTER);
    EXPECT_EQ(second.breakpoints(), 1u) << "the line typed before the reset";
    // Numbering starts again.
    second.press(ITEM_ID_D, {ITEM_ID_LCONTROL});
    EXPECT_TRUE(window_shown("1: Disassembly"));
}

// Ctrl+D three times, then Ctrl+M: windows numbered 1 to 4, each with a view of its own.
TEST(ImguiDebugger, NewWindowsAreNumbered)
{
    imgui_rig rig;
    std::size_t const views = rig.view_count();
    for (int i = 0; i < 3; ++i)
        rig.press(ITEM_ID_D, {ITEM_ID_LCONTROL});
    rig.press(ITEM_ID_M, {ITEM_ID_LCONTROL});
    EXPECT_EQ(rig.view_count(), views + 4);
    for (char const *title : {"1: Disassembly", "2: Disassembly", "3: Disassembly", "4: Memory"})
        EXPECT_TRUE(window_shown(title)) << title;
    EXPECT_FALSE(window_shown("5: Disassembly"));
}

} // namespace
