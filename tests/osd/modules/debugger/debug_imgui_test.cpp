#include "osd/modules/debugger/debug_imgui.h"
#include "osd/modules/debugger/debug_module.h"
#include "osd/modules/render/imguibgfx.h"
#include "osd/modules/render/videoconfig.h"
#include "osd/modules/moduledefs.h"
#include "osd/modules/osdopts.h"

#include "emu/memory/addrmap.h"
#include "emu/debug/debugcon.h"
#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "emu/debug/debugvw.h"
#include "devices/imagedev/floppy.h"
#include "emu/input.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/uiinput.h"

#include "tests/support/debugrig.h"
#include "tests/support/debugsystems.h"
#include "tests/support/imagedevices.h"
#include "tests/support/inputtestmodule.h"
#include "tests/support/floppy/testfloppyformats.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
// first, folders among files, a pipe as neither); nothing for a folder that cannot be opened;
// long paths whole.
TEST(ImguiFileList, DrivesThenEntriesByBytes)
{
    zelk::test::temp_folder folder;
    for (char const *name : {"b1", "A2", "Z3"})
        std::ofstream(folder / name) << "x";
    std::filesystem::create_directory(folder / "dir");
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    std::vector<std::string> rows;
    for (file_entry const &entry : imgui_file_list(folder.str()))
        rows.push_back(std::to_string(entry.m_kind) + " " + entry.m_basename + " " + entry.m_fullpath);
    std::string const base = folder.str() + "/";
    EXPECT_EQ(rows,
              (std::vector<std::string>{"0 / /", "2 A2 " + base + "A2", "2 Z3 " + base + "Z3", "2 b1 " + base + "b1",
                                        "1 dir " + base + "dir", "3 pipe " + base + "pipe"}));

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

// A folder the kernel refuses to list gives an empty list, as a missing one does. Root reads
// any folder whatever its mode, so as root the listing runs in a child process that has become
// "nobody"; that child also lists a readable folder, so a child that lists nothing fails.
TEST(ImguiFileList, AFolderThatCannotBeReadIsEmpty)
{
    zelk::test::temp_folder folder;
    std::filesystem::create_directory(folder / "shut");
    std::filesystem::create_directory(folder / "open");
    std::ofstream(folder / "shut/inside") << "x";
    std::ofstream(folder / "open/inside") << "x";
    ASSERT_EQ(chmod((folder / "shut").c_str(), 0), 0);
    ASSERT_EQ(chmod((folder / "open").c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.str().c_str(), 0711), 0);
    auto const verdict = [&folder]
    {
        // 1: the readable folder did not list; 2: the shut one did.
        if (imgui_file_list(folder / "open").size() != 2)
            return 1;
        return imgui_file_list(folder / "shut").empty() ? 0 : 2;
    };
    int result = -1;
    if (geteuid() != 0)
        result = verdict();
    else
    {
        pid_t const child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(setgid(65534) == 0 && setuid(65534) == 0 ? verdict() : 3);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        result = WEXITSTATUS(status);
    }
    chmod((folder / "shut").c_str(), 0755);
    EXPECT_EQ(result, 0) << "1: a readable folder gave no list, 2: the shut folder listed, 3: no unprivileged user";
}

// The ImGui debugger on the rig's processor, stopped, with a test keyboard as keyboard 0. No
// window draws its frames; each stopped frame is one wait_for_debugger call.
class imgui_rig
{
public:
    // A module given is the one the previous machine used, as after a hard reset.
    explicit imgui_rig(std::shared_ptr<osd_module> module = nullptr,
                       zelk::test::debug_rig::configure_function configure = {})
        : m_rig(std::move(configure),
                [](emu_options &options)
                {
                    // The host's options that the debugger reads.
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
        // The target the mouse is over: any one will do, the debugger reads the position only.
        m_target = machine().render().target_alloc();
        m_module = std::move(module);
        if (!m_module)
        {
            m_module = DEBUG_IMGUI();
            osd_options const options;
            m_module->init(options);
        }
        m_debugger = &dynamic_cast<debug_module &>(*m_module);
        // The host reached OpenGL: a mode that carries the debugger's layer.
        m_saved_mode = std::exchange(video_config.render_mode, VMODE_OPENGL);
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
        video_config.render_mode = m_saved_mode;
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
    // Text typed into the field with the focus, one character a frame.
    void type_text(std::string const &text)
    {
        for (char const ch : text)
        {
            type(char32_t(ch));
            frame();
        }
    }
    // A line typed into the command line, then Enter.
    void enter(std::string const &line)
    {
        type_text(line);
        press(ITEM_ID_ENTER);
    }
    // The mouse moved to a point and held or let go, then a frame.
    void mouse(ImVec2 at, bool down)
    {
        ui_input_manager &input = machine().ui_input();
        input.push_mouse_move_event(m_target, s32(at.x), s32(at.y));
        if (down)
            input.push_mouse_down_event(m_target, s32(at.x), s32(at.y));
        else
            input.push_mouse_up_event(m_target, s32(at.x), s32(at.y));
        frame();
    }
    // Pressed and let go between two frames, as on a host whose frames come further apart than
    // a press lasts.
    void tap(ImVec2 at)
    {
        ui_input_manager &input = machine().ui_input();
        input.push_mouse_move_event(m_target, s32(at.x), s32(at.y));
        input.push_mouse_down_event(m_target, s32(at.x), s32(at.y));
        input.push_mouse_up_event(m_target, s32(at.x), s32(at.y));
        frame();
    }
    void hover(ImVec2 at)
    {
        mouse(at, false);
        frame();
    }
    void click(ImVec2 at)
    {
        mouse(at, false);
        mouse(at, true);
        mouse(at, false);
    }
    // Two presses a frame apart: well inside ImGui's double-click time at 20 frames a second.
    void double_click(ImVec2 at)
    {
        click(at);
        mouse(at, true);
        mouse(at, false);
    }
    std::size_t breakpoints()
    {
        return machine().debugger().console().get_visible_cpu()->debug()->breakpoint_list().size();
    }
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
    render_target *m_target = nullptr;
    int m_saved_mode = VMODE_NONE;
};

// A window drawn in the frame just built, or none.
ImGuiWindow *shown(char const *title)
{
    ImGuiWindow *const window = ImGui::FindWindowByName(title);
    return window && window->LastFrameActive == ImGui::GetFrameCount() ? window : nullptr;
}

// The typing queue hands each frame the characters up to the next marked key (Backspace, Tab,
// Return, Escape) and that key; a key's repeats with nothing between count once, other control
// characters are dropped.
TEST(ImguiTyping, EachFrameTakesTheTextUpToTheNextKey)
{
    struct row
    {
        std::u32string typed;
        std::vector<std::pair<std::u32string, char32_t>> frames;
    } const rows[] = {
        {U"bpclear 3\r", {{U"bpclear 3", 0x0d}}},
        {U"ab\rcd", {{U"ab", 0x0d}, {U"cd", 0}}},
        {U"a\tb\rc\x1b", {{U"a", 0x09}, {U"b", 0x0d}, {U"c", 0x1b}}},
        {U"\b\b\bx\b", {{U"", 0x08}, {U"x", 0x08}}},
        {U"\r\r", {{U"", 0x0d}}},
        {U"\x01"
         U"f\x7f\u00e9\x02",
         {{U"f\x7f\u00e9", 0}}},
    };
    for (row const &r : rows)
    {
        imgui_typing typing;
        for (char32_t const ch : r.typed)
            typing.push(ch);
        std::vector<std::pair<std::u32string, char32_t>> frames;
        while (!typing.empty())
        {
            imgui_typing::frame const taken = typing.take();
            frames.emplace_back(taken.text, taken.key);
        }
        EXPECT_EQ(frames, r.frames) << std::string(r.typed.begin(), r.typed.end());
        EXPECT_TRUE(typing.take().text.empty());
    }
    // A key's mark is held while typing before it waits.
    imgui_typing typing;
    for (char32_t const ch : U"a\tb\r")
        typing.push(ch);
    typing.take();
    EXPECT_TRUE(typing.holds(0x0d));
    EXPECT_FALSE(typing.holds(0x09));
    typing.take();
    EXPECT_FALSE(typing.holds(0x0d));

    // After a frame that saw Return down: its repeats are taken as one, Return after other typing
    // waits a frame (ImGui must see it let go), another key does not.
    for (char32_t const ch : U"\r\rx\ry\t")
        typing.push(ch);
    imgui_typing::frame taken = typing.take(0x0d);
    EXPECT_EQ(taken.key, char32_t(0x0d));
    EXPECT_TRUE(taken.text.empty());
    taken = typing.take(0x0d);
    EXPECT_EQ(taken.text, U"x");
    EXPECT_EQ(taken.key, char32_t(0));
    taken = typing.take(0);
    EXPECT_EQ(taken.key, char32_t(0x0d));
    EXPECT_TRUE(taken.text.empty());
    taken = typing.take(0x0d);
    EXPECT_EQ(taken.text, U"y");
    EXPECT_EQ(taken.key, char32_t(0x09));
    EXPECT_TRUE(typing.empty());

    // The frame after a key takes no text, only the held key's repeats.
    for (char32_t const ch : U"\t\tz")
        typing.push(ch);
    taken = typing.take(0x0d, true);
    EXPECT_TRUE(taken.text.empty());
    EXPECT_EQ(taken.key, char32_t(0));
    taken = typing.take(0x09, true);
    EXPECT_TRUE(taken.text.empty());
    EXPECT_EQ(taken.key, char32_t(0x09));
    EXPECT_EQ(typing.take().text, U"z");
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

// Typing faster than the frames, as the host queues it: every character and Return's mark in
// one frame with Return held, then lines that follow Return in the frame it is pressed. Each
// line runs exactly as typed; a Return let go within its frame still enters its line.
TEST(ImguiDebugger, LinesTypedFasterThanTheFramesRunAsTyped)
{
    imgui_rig rig;
    for (char const *address : {"4", "8", "c", "10"})
        rig.enter(std::string("bpset ") + address);
    ASSERT_EQ(rig.breakpoints(), 4u);
    auto const queue = [&rig](std::string const &text)
    {
        for (char const ch : text)
            rig.type(char32_t(ch));
    };
    auto const has = [&rig](char const *line)
    {
        std::vector<std::string> const lines = rig.console();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };

    queue("bpclear 3\r");
    rig.press(ITEM_ID_ENTER);
    EXPECT_TRUE(has(">bpclear 3"));
    EXPECT_TRUE(has("Breakpoint 3 cleared"));
    EXPECT_EQ(rig.breakpoints(), 3u) << "only breakpoint 3";

    // Return, its next line and that line's Return all queued before one frame; the second
    // Return is let go before any frame sees it held.
    queue("bpclear 1\rbpclear 2\r");
    rig.press(ITEM_ID_ENTER);
    rig.frame();
    rig.frame();
    EXPECT_TRUE(has(">bpclear 1"));
    EXPECT_TRUE(has(">bpclear 2"));
    EXPECT_EQ(rig.breakpoints(), 1u);

    queue("frobnicate\r");
    rig.frame();
    rig.frame();
    EXPECT_TRUE(has(">frobnicate"));
    EXPECT_FALSE(has(">frobnica"));
    EXPECT_EQ(rig.breakpoints(), 1u);
    EXPECT_TRUE(rig.stopped()) << "no empty line stepped";

    // Two taps of Backspace a frame apart are two presses, not a press and its repeat.
    queue("bpset 2cc");
    rig.frame();
    queue("\b");
    rig.frame();
    queue("\b");
    rig.frame();
    queue("0\r");
    for (int i = 0; i < 4; ++i)
        rig.frame();
    EXPECT_TRUE(has(">bpset 20"));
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
    EXPECT_FALSE(shown("1: Disassembly"));
    second.press(ITEM_ID_UP);
    second.press(ITEM_ID_ENTER);
    EXPECT_EQ(second.breakpoints(), 1u) << "the line typed before the reset";
    // Numbering starts again.
    second.press(ITEM_ID_D, {ITEM_ID_LCONTROL});
    EXPECT_TRUE(shown("1: Disassembly"));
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
        EXPECT_TRUE(shown(title)) << title;
    EXPECT_FALSE(shown("5: Disassembly"));
}

// Where ImGui laid out what the tests click, from the windows of the frame just built.
// A child window, found by the start of its parents' names and its own label (ImGui names it
// "parent/label_ID"; a list box is "parent/ID", found with an empty label).
ImGuiWindow *child_of(std::string const &parent, std::string const &label)
{
    for (ImGuiWindow *window : GImGui->Windows)
    {
        std::string_view const name = window->Name;
        if (name.starts_with(parent) && (label.empty() || name.find("/" + label + "_") != std::string_view::npos) &&
            window->LastFrameActive == ImGui::GetFrameCount())
            return window;
    }
    return nullptr;
}

// The centre of the index-th menu of a window's menu bar, given the menus' titles in order.
ImVec2 menu_bar_item(char const *title, std::initializer_list<char const *> menus, std::size_t index)
{
    ImGuiWindow *const window = ImGui::FindWindowByName(title);
    ImRect const bar = window->MenuBarRect();
    ImGuiStyle const &style = ImGui::GetStyle();
    float x = bar.Min.x + std::max(style.WindowPadding.x, style.ItemSpacing.x);
    for (char const *menu : menus)
    {
        float const width = ImGui::CalcTextSize(menu).x;
        if (!index--)
            return {x + 0.5f * style.ItemSpacing.x + 0.5f * width, bar.GetCenter().y};
        x += width + 2 * style.ItemSpacing.x;
    }
    return {};
}

// The centre of a row of items one text line high (menu items, list rows), separators counted
// as the item spacing they take.
ImVec2 row_in(ImGuiWindow const &window, int row, int separators = 0)
{
    float const line = ImGui::GetTextLineHeightWithSpacing();
    return {window.Pos.x + 0.5f * window.Size.x, window.DC.CursorStartPos.y + float(row) * line +
                                                     float(separators) * ImGui::GetStyle().ItemSpacing.y +
                                                     0.5f * ImGui::GetFontSize()};
}

// The buttons "Cancel##mount" (0) and "OK##mount" (1) on a dialog's last line.
ImVec2 dialog_button(ImGuiWindow const &window, int which)
{
    ImGuiStyle const &style = ImGui::GetStyle();
    float const cancel = ImGui::CalcTextSize("Cancel").x + 2 * style.FramePadding.x;
    float const ok = ImGui::CalcTextSize("OK").x + 2 * style.FramePadding.x;
    float const left = window.Pos.x + style.WindowPadding.x;
    float const y = window.Pos.y + window.Size.y - style.WindowPadding.y - 0.5f * ImGui::GetFrameHeight();
    return {which ? left + cancel + style.ItemSpacing.x + 0.5f * ok : left + 0.5f * cancel, y};
}

// The close button at the right of a window's title bar.
ImVec2 close_button(ImGuiWindow const &window)
{
    ImRect const bar = window.TitleBarRect();
    return {bar.Max.x - ImGui::GetStyle().FramePadding.x - 0.5f * ImGui::GetFontSize(), bar.GetCenter().y};
}

// Closing a window frees its view: the manager's list shrinks with each, the others stay.
TEST(ImguiDebugger, ClosingAWindowFreesItsView)
{
    imgui_rig rig;
    std::size_t const views = rig.view_count();
    rig.press(ITEM_ID_D, {ITEM_ID_LCONTROL});
    rig.press(ITEM_ID_M, {ITEM_ID_LCONTROL});
    ASSERT_EQ(rig.view_count(), views + 2);
    // The newer window lies in front.
    ASSERT_TRUE(shown("2: Memory"));
    rig.click(close_button(*shown("2: Memory")));
    rig.frame();
    EXPECT_EQ(rig.view_count(), views + 1);
    EXPECT_FALSE(shown("2: Memory"));
    ASSERT_TRUE(shown("1: Disassembly"));
    rig.click(close_button(*shown("1: Disassembly")));
    rig.frame();
    EXPECT_EQ(rig.view_count(), views);
    EXPECT_FALSE(shown("1: Disassembly"));
    EXPECT_TRUE(shown("ZELK Debugger"));
    // The remaining views still draw (a freed one would be touched here; the sanitizer builds see).
    rig.frame();
    rig.press(ITEM_ID_D, {ITEM_ID_LCONTROL});
    EXPECT_TRUE(shown("3: Disassembly"));
}

// A click let go before the next frame still acts: the close button closes its window.
TEST(ImguiDebugger, AClickShorterThanAFrameIsTaken)
{
    imgui_rig rig;
    std::size_t const views = rig.view_count();
    rig.press(ITEM_ID_M, {ITEM_ID_LCONTROL});
    ASSERT_TRUE(shown("1: Memory"));
    ImVec2 const close = close_button(*shown("1: Memory"));
    rig.hover(close);
    rig.tap(close);
    // The frame after the press sees the release, and closes the window after drawing it.
    rig.frame();
    rig.frame();
    EXPECT_EQ(rig.view_count(), views);
    EXPECT_FALSE(shown("1: Memory"));
}

// The background and text colours of a cell by its attributes.
TEST(ImguiCellColours, ByAttributes)
{
    struct row
    {
        u8 attr;
        bool background;
        std::array<int, 4> bg, fg;
    } const rows[] = {
        {ATTR_NORMAL, false, {255, 255, 255, 204}, {0, 0, 0, 255}},
        {ATTR_CURRENT | ATTR_SELECTED, true, {255, 255, 0, 204}, {0, 0, 0, 255}}, // current wins
        {ATTR_CURRENT | ATTR_SECONDARY, true, {255, 255, 0, 204}, {0, 0, 0, 255}},
        {ATTR_SELECTED | ATTR_SECONDARY, true, {255, 128, 128, 204}, {0, 0, 0, 255}},
        {ATTR_SECONDARY, true, {208, 208, 208, 204}, {0, 0, 0, 255}},
        {ATTR_DISABLED, false, {255, 255, 255, 204}, {127, 127, 127, 255}}, // halfway to white
        {ATTR_DISABLED | ATTR_SELECTED, true, {255, 128, 128, 204}, {127, 64, 64, 255}},
        {ATTR_DISABLED | ATTR_CHANGED, false, {255, 255, 255, 204}, {255, 127, 127, 255}},
        {ATTR_INVALID | ATTR_CHANGED, false, {255, 255, 255, 204}, {0, 0, 255, 255}}, // invalid wins
        {ATTR_CHANGED, false, {255, 255, 255, 204}, {255, 0, 0, 255}},
        {ATTR_COMMENT | ATTR_CHANGED | ATTR_SECONDARY, true, {208, 208, 208, 204}, {0, 128, 0, 255}},
        {ATTR_VISITED, false, {255, 255, 255, 204}, {0, 0, 0, 255}}, // draws nothing of its own
    };
    for (row const &r : rows)
    {
        imgui_cell_colours const colours = imgui_colours_for(r.attr);
        EXPECT_EQ(colours.background, r.background) << int(r.attr);
        if (r.background)
        {
            EXPECT_EQ((std::array<int, 4>{colours.bg[0], colours.bg[1], colours.bg[2], colours.bg[3]}), r.bg)
                << int(r.attr);
        }
        EXPECT_EQ((std::array<int, 4>{colours.fg[0], colours.fg[1], colours.fg[2], colours.fg[3]}), r.fg)
            << int(r.attr);
    }
}

// Whether the frame's draw lists hold a shape of this colour whose vertices lie within rows
// [top, bottom).
bool drawn_between(ImU32 colour, float top, float bottom)
{
    ImDrawData const *const data = ImGui::GetDrawData();
    for (int list = 0; data && list < data->CmdListsCount; ++list)
        for (ImDrawVert const &vertex : data->CmdLists[list]->VtxBuffer)
            if (vertex.col == colour && vertex.pos.y >= top && vertex.pos.y <= bottom)
                return true;
    return false;
}

// The main disassembly as drawn: the PC row's yellow background, the clicked cursor row's light
// red, and yellow where the cursor sits on the PC row.
TEST(ImguiDebugger, TheMainDisassemblyDrawsItsRowColours)
{
    imgui_rig rig;
    ImU32 const yellow = IM_COL32(255, 255, 0, 204), light_red = IM_COL32(255, 128, 128, 204);
    ImGuiWindow *const disasm = child_of("ZELK Debugger/##right_side", "##disasm_output");
    ASSERT_TRUE(disasm);
    debug_view *view = rig.machine().debug_view().first_view();
    while (view && view->type() != VIEW_TYPE_DISASSEMBLY)
        view = view->next();
    ASSERT_TRUE(view);
    // The PC row, by the view's own cells.
    int pc_row = -1;
    for (int row = 0; row < view->visible_size().y && pc_row < 0; ++row)
        if (view->cells()[std::size_t(row) * std::size_t(view->visible_size().x)].attr & ATTR_CURRENT)
            pc_row = row;
    ASSERT_GE(pc_row, 0);
    float const cell = ImGui::CalcTextSize("A").y, top = disasm->DC.CursorStartPos.y;
    auto const row_top = [&](int row) { return top + float(row) * cell; };
    auto const at_row = [&](ImU32 colour, int row) { return drawn_between(colour, row_top(row), row_top(row + 1)); };
    auto const anywhere = [&](ImU32 colour) { return drawn_between(colour, top, row_top(view->visible_size().y)); };
    int const other = pc_row + 2;

    EXPECT_TRUE(at_row(yellow, pc_row));
    EXPECT_FALSE(anywhere(light_red));
    // The first click focuses the view, the next places the cursor.
    ImVec2 const on_other(disasm->Pos.x + 40, row_top(other) + 0.5f * cell);
    rig.click(on_other);
    rig.click(on_other);
    rig.frame();
    EXPECT_TRUE(at_row(light_red, other));
    EXPECT_FALSE(at_row(light_red, pc_row));
    EXPECT_TRUE(at_row(yellow, pc_row));
    // Selected and current: yellow, no light red left.
    rig.click(ImVec2(disasm->Pos.x + 40, row_top(pc_row) + 0.5f * cell));
    rig.frame();
    EXPECT_TRUE(at_row(yellow, pc_row));
    EXPECT_FALSE(anywhere(light_red));
}

// A rig with an image device "cart" whose dialogs start in a scratch folder.
class dialog_rig : public imgui_rig
{
public:
    // An empty folder leaves the device's working folder for the image manager to find.
    explicit dialog_rig(std::string const &folder)
        : imgui_rig(nullptr,
                    [](machine_config &config)
                    {
                        auto &cpu = dynamic_cast<zelk::test::debug_cpu_device &>(
                            *config.device_add("maincpu", DEBUG_CPU, 1'000'000));
                        cpu.m_internal = [](address_map &map, int spacenum)
                        {
                            if (spacenum == 0)
                                map(0, 0xffff).ram();
                        };
                        config.device_add("cart", TEST_IMAGE_DEVICE, 0);
                    })
    {
        if (!folder.empty())
            cart().set_working_directory(folder);
    }
    zelk::test::test_image_device &cart()
    {
        return dynamic_cast<zelk::test::test_image_device &>(*machine().root_device().subdevice("cart"));
    }
    // Images, the cart's menu, then the item ("Mount..." 0, "Create..." 2 after a separator).
    ImGuiWindow *open(char const *dialog, int item, int separators)
    {
        click(menu_bar_item("ZELK Debugger", {"Debug", "Window", "Images"}, 2));
        ImGuiWindow *const images = shown("##Menu_00");
        if (!images)
            return nullptr;
        hover(row_in(*images, 0));
        ImGuiWindow *const media = shown("##Menu_01");
        if (!media)
            return nullptr;
        click(row_in(*media, item, separators));
        // A dialog that fits its contents measures them in its first frame and shows them next.
        frame();
        frame();
        return shown(dialog);
    }
};

// The mount dialog: a double click on a folder enters it, one on a file mounts that file and
// closes the dialog.
TEST(ImguiDebugger, MountDialogEntersFoldersAndMountsFiles)
{
    zelk::test::temp_folder folder;
    for (char const *name : {"b1", "A2", "Z3"})
        std::ofstream(folder / name) << "x";
    std::filesystem::create_directory(folder / "dir");
    std::ofstream(folder / "dir/disk.img") << "x";
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    dialog_rig rig(folder.str());
    ImGuiWindow *const dialog = rig.open("Mount Image", 0, 0);
    ASSERT_TRUE(dialog);
    ImGuiWindow *list = child_of("Mount Image/", "");
    ASSERT_TRUE(list);
    // The dialog stays drawn frame after frame (the command line's focus once closed it).
    for (int i = 0; i < 3; ++i)
    {
        rig.frame();
        EXPECT_TRUE(child_of("Mount Image/", "")) << "frame " << i;
    }
    float const line = ImGui::GetTextLineHeightWithSpacing();
    EXPECT_EQ(int((list->ContentSize.y + line - 1) / line), 6);
    // "/", A2, Z3, b1, dir, pipe. The pipe is neither entered nor mounted (reading it would wait
    // for a writer for ever).
    rig.double_click(row_in(*list, 5));
    rig.frame();
    EXPECT_EQ(rig.cart().m_loads, 0);
    ASSERT_TRUE(shown("Mount Image"));
    ASSERT_TRUE(child_of("Mount Image/", ""));
    EXPECT_EQ(int((list->ContentSize.y + line - 1) / line), 6);
    // The folder is the fifth row.
    rig.double_click(row_in(*list, 4));
    rig.frame();
    EXPECT_EQ(rig.cart().m_loads, 0) << "a folder is entered, not mounted";
    ASSERT_TRUE(shown("Mount Image"));
    list = child_of("Mount Image/", "");
    ASSERT_TRUE(list);
    EXPECT_EQ(int((list->ContentSize.y + line - 1) / line), 2) << "the folder's own list";
    // "/", disk.img
    rig.double_click(row_in(*list, 1));
    rig.frame();
    EXPECT_EQ(rig.cart().m_loads, 1);
    ASSERT_TRUE(rig.cart().exists());
    EXPECT_EQ(std::string(rig.cart().filename()), folder / "dir/disk.img");
    EXPECT_FALSE(shown("Mount Image"));
}

// A device whose working folder was never set: the dialog lists the folder the image manager
// picks, the current one here (no software folder), not an empty path's empty list.
TEST(ImguiDebugger, MountDialogStartsInTheWorkingFolder)
{
    zelk::test::temp_folder folder;
    std::ofstream(folder / "only.img") << "x";
    std::filesystem::path const previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    {
        dialog_rig rig("");
        ImGuiWindow *const dialog = rig.open("Mount Image", 0, 0);
        EXPECT_TRUE(dialog);
        ImGuiWindow *const list = child_of("Mount Image/", "");
        EXPECT_TRUE(list);
        if (list)
        {
            // "/", only.img
            float const line = ImGui::GetTextLineHeightWithSpacing();
            EXPECT_EQ(int((list->ContentSize.y + line - 1) / line), 2);
            rig.double_click(row_in(*list, 1));
            rig.frame();
        }
        EXPECT_TRUE(std::filesystem::equivalent(rig.cart().working_directory(), folder.path()))
            << rig.cart().working_directory();
        EXPECT_EQ(rig.cart().m_loads, 1);
    }
    std::filesystem::current_path(previous);
}

// The create dialog: an existing file asks before it is overwritten, and "Cancel##mount" there
// or on a new name creates nothing; "OK##mount" after the question, or on a new name, creates.
TEST(ImguiDebugger, CreateDialogAsksBeforeOverwriting)
{
    zelk::test::temp_folder folder;
    std::ofstream(folder / "old.img") << "keep";
    dialog_rig rig(folder.str());
    // The name field is the right half of the first line; its text starts as the folder.
    auto const add_name = [&rig](ImGuiWindow const &dialog, std::string const &name)
    {
        rig.click(
            ImVec2(dialog.Pos.x + 0.75f * dialog.Size.x, dialog.DC.CursorStartPos.y + 0.5f * ImGui::GetFrameHeight()));
        rig.press(ITEM_ID_END);
        rig.type_text("/" + name);
    };
    auto const read = [](std::string const &path)
    {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };

    // Enter on an existing file: the question, nothing created yet; Cancel leaves it alone.
    ImGuiWindow *dialog = rig.open("Create Image", 2, 1);
    ASSERT_TRUE(dialog);
    float const plain_height = dialog->Size.y;
    add_name(*dialog, "old.img");
    rig.press(ITEM_ID_ENTER);
    ASSERT_TRUE(shown("Create Image"));
    EXPECT_GT(dialog->Size.y, plain_height) << "the question's line";
    EXPECT_EQ(rig.cart().m_creates, 0);
    rig.click(dialog_button(*dialog, 0));
    rig.frame();
    EXPECT_FALSE(shown("Create Image"));
    EXPECT_EQ(rig.cart().m_creates, 0);
    EXPECT_EQ(read(folder / "old.img"), "keep");

    // A new name, then Cancel: no file.
    dialog = rig.open("Create Image", 2, 1);
    ASSERT_TRUE(dialog);
    add_name(*dialog, "new.img");
    rig.click(dialog_button(*dialog, 0));
    rig.frame();
    EXPECT_FALSE(shown("Create Image"));
    EXPECT_EQ(rig.cart().m_creates, 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "new.img"));

    // The question again, answered with OK: created over the old file.
    dialog = rig.open("Create Image", 2, 1);
    ASSERT_TRUE(dialog);
    add_name(*dialog, "old.img");
    rig.press(ITEM_ID_ENTER);
    ASSERT_TRUE(shown("Create Image"));
    EXPECT_EQ(rig.cart().m_creates, 0);
    rig.click(dialog_button(*dialog, 1));
    rig.frame();
    EXPECT_EQ(rig.cart().m_creates, 1);
    EXPECT_FALSE(shown("Create Image"));
    EXPECT_EQ(std::string(rig.cart().filename()), folder / "old.img");

    // The new name again, with OK: created at once, no question.
    dialog = rig.open("Create Image", 2, 1);
    ASSERT_TRUE(dialog);
    add_name(*dialog, "new.img");
    rig.click(dialog_button(*dialog, 1));
    rig.frame();
    EXPECT_EQ(rig.cart().m_creates, 2);
    EXPECT_FALSE(shown("Create Image"));
    EXPECT_EQ(std::string(rig.cart().filename()), folder / "new.img");
}

} // namespace
