// The debugger drawn with Dear ImGui in the emulator's own window: the main window with the
// state, disassembly and console views and a command line, further disassembly, memory, point
// and log windows, and dialogs to mount and create media images. All input comes from the
// emulator's input system.

#include "debug_imgui.h"
#include "debug_module.h"
#include "osd/modules/moduledefs.h"

#include "osd/modules/render/imguibgfx.h"
#include "osd/modules/render/videoconfig.h"

#include "emu/debug/debugcon.h"
#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "emu/debug/debugvw.h"
#include "emu/device.h"
#include "emu/diimage.h"
#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "devices/imagedev/floppy.h"
#include "emu/image.h"
#include "emu/input.h"
#include "emu/machine.h"
#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/osdfile.h"
#include "lib/osdcore/osdinterface.h"
#include "lib/osdcore/osdoutput.h"
#include "emu/render/render.h"
#include "emu/uiinput.h"
#include "lib/util/zippath.h"
#include "lib/util/corefile.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Shared size of the editable text buffers. ImGui::InputText gets it as the capacity and
// add_area() bounds its snprintf with it, so a field can hold at most 511 characters and the
// terminating zero.
constexpr std::size_t LINE_SIZE = 512;

// One drawn view and what the next frame needs to know about it. draw_view() stores the position,
// size and focus here while drawing; focused_area() and handle_clicks() read them one frame later,
// before the area is drawn again. Areas live on the heap behind unique_ptr because their address
// is handed to alloc_view(), so moving the pointer into view_list leaves that address unchanged.
struct debug_area
{
    debug_view_type m_type = VIEW_TYPE_NONE;
    // Not owned by the area: destroying the area does not free the view. draw_further_windows()
    // frees it when a window is closed, and exit() only drops the pointer.
    debug_view *m_view = nullptr;
    running_machine *m_machine = nullptr;
    // Screen origin of the contents, truncated to whole pixels by draw_view().
    int m_ofs_x = 0, m_ofs_y = 0;
    // Starting size for the window. It is applied with ImGuiCond_Once, so a size the user has
    // dragged is not overwritten by it.
    int m_width = 300, m_height = 300;
    std::string m_title;
    float m_view_width = 0, m_view_height = 0;
    bool m_has_focus = false;
    bool m_is_collapsed = false;
    bool m_exec_cmd = false;
    // Index into the view's source list, as chosen in the window's combo box. It starts at the
    // first source.
    int m_src_sel = 0;
    // Set at the end of one frame and consumed in the next, so that a following view jumps to its
    // end after new lines have made it longer.
    bool m_scroll_end = false;
    bool m_scroll_follow = false;
    // The command line for the console area; for further disassembly and memory windows, the
    // address expression.
    char m_console_input[LINE_SIZE] = {};
    std::vector<std::string> m_console_history;
    // The last line stored in the history, kept to skip a command repeated straight after itself.
    std::string m_console_prev;
};

// The main areas outlive a machine only as far as their history: views die with the machine.
std::unique_ptr<debug_area> view_main_console;
std::unique_ptr<debug_area> view_main_disasm;
std::unique_ptr<debug_area> view_main_regs;
std::vector<std::unique_ptr<debug_area>> view_list;
// The history entry being shown. A value equal to the history's size means the empty line below
// the newest entry.
int history_pos = 0;

// The keys ImGui sees for its own navigation and editing, by input item.
struct key_row
{
    // ImGui's own key name, paired with the item whose number serves as its index in io.KeysDown.
    ImGuiKey_ key;
    input_item_id item;
};
// init_debugger() writes these pairs to io.KeyMap, and handle_keys() fills io.KeysDown at the same
// item numbers. Both loops must use this table, or ImGui would look for a key at an index nobody
// sets.
constexpr key_row KEY_MAP[] = {{ImGuiKey_Tab, ITEM_ID_TAB},
                               {ImGuiKey_LeftArrow, ITEM_ID_LEFT},
                               {ImGuiKey_RightArrow, ITEM_ID_RIGHT},
                               {ImGuiKey_UpArrow, ITEM_ID_UP},
                               {ImGuiKey_DownArrow, ITEM_ID_DOWN},
                               {ImGuiKey_PageUp, ITEM_ID_PGUP},
                               {ImGuiKey_PageDown, ITEM_ID_PGDN},
                               {ImGuiKey_Home, ITEM_ID_HOME},
                               {ImGuiKey_End, ITEM_ID_END},
                               {ImGuiKey_Delete, ITEM_ID_DEL},
                               {ImGuiKey_Backspace, ITEM_ID_BACKSPACE},
                               {ImGuiKey_Enter, ITEM_ID_ENTER},
                               {ImGuiKey_Escape, ITEM_ID_ESC},
                               {ImGuiKey_A, ITEM_ID_A},
                               {ImGuiKey_C, ITEM_ID_C},
                               {ImGuiKey_V, ITEM_ID_V},
                               {ImGuiKey_X, ITEM_ID_X},
                               {ImGuiKey_Y, ITEM_ID_Y},
                               {ImGuiKey_Z, ITEM_ID_Z}};
// Keys passed through by their item index alone, for the global shortcuts.
constexpr input_item_id PLAIN_KEYS[] = {
    ITEM_ID_B,  ITEM_ID_D,  ITEM_ID_L,  ITEM_ID_M,   ITEM_ID_W,   ITEM_ID_F3,  ITEM_ID_F5,       ITEM_ID_F6,
    ITEM_ID_F7, ITEM_ID_F8, ITEM_ID_F9, ITEM_ID_F10, ITEM_ID_F11, ITEM_ID_F12, ITEM_ID_LCONTROL, ITEM_ID_LSHIFT};

// Builds the full code for a key of the first keyboard, for polling through
// input_manager::code_value().
input_code key_code(input_item_id item)
{
    return input_code(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, item);
}

ImU32 rgba(int r, int g, int b, int a = 255)
{
    return IM_COL32(r, g, b, a);
}

// Tells whether a console command sets the machine running, which makes the text fields read-only
// until the next new stop. The prefixes end in a space so that a longer word is not taken for a
// command: "go 1000" matches "go ", while "gone" matches nothing. The words n and next count only
// when they stand alone.
bool is_run_line(std::string_view line)
{
    static constexpr std::string_view exact[] = {"g", "go", "gi", "gint", "gt", "gtime", "n", "next"};
    static constexpr std::string_view prefixes[] = {"g ", "go ", "gi ", "gint ", "gt ", "gtime "};
    if (std::find(std::begin(exact), std::end(exact), line) != std::end(exact))
        return true;
    return std::any_of(std::begin(prefixes), std::end(prefixes),
                       [line](std::string_view prefix) { return line.starts_with(prefix); });
}

// A readable file that stb_truetype recognises by its leading tag.
bool looks_like_font(std::string const &path)
{
    // The check comes before ImGui is given the path, because ImGui asserts on a font file it
    // cannot load. An open or read error, or a file shorter than four bytes, counts as no font,
    // and the caller then takes the built-in one.
    util::core_file::ptr file;
    unsigned char tag[4] = {};
    std::size_t actual = 0;
    if (util::core_file::open(path, OPEN_FLAG_READ, file) || util::read_fully(*file, tag, 4, actual) || actual != 4)
        return false;
    static constexpr unsigned char tags[][4] = {{0, 1, 0, 0},         {'1', 0, 0, 0},       {'t', 'r', 'u', 'e'},
                                                {'t', 'y', 'p', '1'}, {'O', 'T', 'T', 'O'}, {'t', 't', 'c', 'f'}};
    return std::any_of(std::begin(tags), std::end(tags),
                       [&tag](unsigned char const(&known)[4]) { return std::memcmp(known, tag, 4) == 0; });
}

// ImGui calls this for Up and Down in the command line. With three entries and history_pos at 3,
// Up shows entry 2, the newest; Down from there goes back to 3 and clears the line. At either end
// the position stays where it is, and an empty history leaves the typed text alone.
int history_callback(ImGuiInputTextCallbackData *data)
{
    auto &area = *static_cast<debug_area *>(data->UserData);
    int const count = int(area.m_console_history.size());
    if (count == 0)
        return 0;
    if (data->EventKey == ImGuiKey_UpArrow && history_pos > 0)
        --history_pos;
    else if (data->EventKey == ImGuiKey_DownArrow && history_pos < count)
        ++history_pos;
    history_pos = std::clamp(history_pos, 0, count);
    std::string const text = history_pos < count ? area.m_console_history[history_pos] : std::string();
    // The text is replaced through DeleteChars and InsertChars because ImGui edits its own copy
    // during the callback and these calls tell it that the copy has changed. The cursor and
    // selection are then set to the end of the new text.
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, text.c_str());
    data->CursorPos = data->SelectionStart = data->SelectionEnd = data->BufTextLen;
    return 0;
}

// Draws the debugger in two situations: wait_for_debugger() makes one frame per call while the
// machine is stopped, and debugger_update() makes one while it runs. Both go through
// frame_input(), begin_frame(), update() and imguiEndFrame() in that order. The main areas are
// built at the first new stop rather than in init_debugger(), and m_initialised records that.
// Commands reach the machine through device_debug or the debugger console, and the dialogs are
// driven by the open flags that the Images menu sets.
class debug_imgui : public osd_module, public debug_module
{
public:
    debug_imgui() : osd_module("debugger", "imgui") {}

    int init(osd_options const &) override { return 0; }
    // The machine is over: its views go with it, the console's history stays.
    void exit() override
    {
        // The console area stays in memory after this, so its pointers have to be cleared: the
        // view they refer to ends with the machine. The next machine's first new stop fills them
        // in again.
        for (auto *area : {view_main_console.get(), view_main_disasm.get(), view_main_regs.get()})
            if (area)
                area->m_view = nullptr, area->m_machine = nullptr;
        view_main_disasm.reset();
        view_main_regs.reset();
        view_list.clear();
        // Makes the next new stop build the main areas again, for whichever machine is then
        // running.
        m_initialised = false;
        m_win_count = 0;
        m_machine = nullptr;
        m_mount_open = m_create_open = false;
        m_dialog_image = nullptr;
        m_typing.clear();
        m_typed = {};
    }

    void init_debugger(running_machine &machine) override;
    void wait_for_debugger(device_t &device, bool new_stop) override;
    void debugger_update() override;

private:
    void frame_input();
    void begin_frame();
    void update();
    void draw_main_window();
    void draw_further_windows();
    void draw_view(debug_area &area, bool expression_changed);
    void handle_keys();
    void handle_clicks();
    void handle_view_keys();
    void execute_console_line();
    std::unique_ptr<debug_area> dview_alloc(debug_view_type type);
    void add_area(debug_view_type type, char const *suffix, char const *input);
    void new_window(debug_view_type type);
    device_debug *visible_debug() const;
    debug_area *focused_area() const;
    void menu_debug();
    void menu_window();
    void menu_images();
    void mount_dialog();
    void create_dialog();
    void refresh_filelist();
    std::string const &dialog_folder(device_image_interface &image);
    void mount_image();
    bool create_image();

    // Set by init_debugger() and cleared by exit(). While it is null, wait_for_debugger() and
    // debugger_update() return at once.
    running_machine *m_machine = nullptr;
    int m_mouse_x = 0, m_mouse_y = 0;
    // The button's state in this frame and the one before; a click is the change from up to down
    // between them.
    bool m_mouse_button = false, m_prev_mouse_button = false;
    bool m_pressed = false; // the button went down since the last frame
    // Makes the text fields read-only. It is set by commands that let the machine run on and
    // cleared at the next new stop.
    bool m_running = false;
    std::string m_font_name;
    float m_font_size = 0;
    // True when the built-in fixed-width font is in use, which lets draw_view() draw several cells
    // with one text call.
    bool m_builtin_font = true;
    // Size of one character cell, measured by update(). Both are zero until the first frame is
    // drawn, and handle_clicks() ignores clicks until then.
    float m_char_width = 0, m_char_height = 0;
    imgui_typing m_typing;
    imgui_typing::frame m_typed; // what this frame hands ImGui
    // Suppresses drawing while the machine runs; wait_for_debugger() clears it, so a stop brings
    // the windows back.
    bool m_hide = false;
    int m_win_count = 0;
    bool m_has_images = false;
    bool m_initialised = false;
    // The device the open dialog works on, set by the Images menu together with m_mount_open or
    // m_create_open.
    device_image_interface *m_dialog_image = nullptr;
    bool m_filelist_refresh = false;
    // The dialog flags are the authority on whether a dialog is open. They reopen the popup in
    // each frame that draws it, so closing one takes both CloseCurrentPopup() and clearing the
    // flag.
    bool m_mount_open = false;
    bool m_create_open = false;
    bool m_create_confirm_wait = false;
    std::vector<file_entry> m_filelist;
    // Index into m_filelist, or -1 for none. refresh_filelist() resets it because an index into
    // the old list would name a different entry in the new one.
    int m_selected_file = -1;
    std::string m_path;
    std::vector<image_type_entry> m_typelist;
    int m_format_sel = 0;
};

void debug_imgui::init_debugger(running_machine &machine)
{
    m_machine = &machine;
    m_mouse_button = false;

    // The renderer that draws the windows must carry the layer: OpenGL, bgfx, or Direct3D (which
    // falls back to OpenGL here).
    int const mode = video_config.render_mode;
    if (mode != VMODE_OPENGL && mode != VMODE_BGFX && mode != VMODE_DIRECT3D)
        throw emu_fatalerror("Error: ImGui debugger requires the BGFX renderer.\n");

    // The answer is kept because the main window needs it in each frame to decide whether to show
    // the Images menu. One image device is enough, so the loop leaves after the first.
    m_has_images = false;
    for (device_image_interface &image : device_interface_enumerator<device_image_interface>(machine.root_device()))
    {
        (void)image;
        m_has_images = true;
        break;
    }

    imguiCreate(18.0f, nullptr);
    ImGuiIO &io = ImGui::GetIO();
    for (key_row const &row : KEY_MAP)
        io.KeyMap[row.key] = int(row.item);
    // handle_keys() uses the same delay to tell the host's key repeats from separate presses, so
    // changing it also changes how queued Backspace, Tab, Enter and Escape are grouped.
    io.KeyRepeatDelay = 0.4f;
    io.KeyRepeatRate = 0.05f;

    m_font_name = machine.options().value("debugger_font");
    m_font_size = machine.options().float_value("debugger_font_size");
    // A size of 0 means the default of 12. A negative size is kept and fails the test below, which
    // ends in the warning and the built-in font.
    if (m_font_size == 0)
        m_font_size = 12;
    // The atlas is emptied first because ImGui uses the first font in it as the default. A font
    // added behind an existing one would be loaded but not used.
    io.Fonts->Clear();
    m_builtin_font = true;
    if (m_font_name != "auto")
    {
        if (m_font_size > 0 && looks_like_font(m_font_name) &&
            io.Fonts->AddFontFromFileTTF(m_font_name.c_str(), m_font_size))
            m_builtin_font = false;
        else
            osd_printf_warning("Unable to load debugger font '%s', using the built-in font\n", m_font_name);
    }
    if (m_builtin_font)
        io.Fonts->AddFontDefault();
    imguiCreate(18.0f, nullptr);
}

// The device_debug of the CPU the console is showing, or null without a machine or a visible CPU.
// Callers have to test the result before they step or run.
device_debug *debug_imgui::visible_debug() const
{
    device_t *const cpu = m_machine ? m_machine->debugger().console().get_visible_cpu() : nullptr;
    return cpu ? cpu->debug() : nullptr;
}

// The area that receives typed characters and cursor keys, by the focus recorded at the last
// drawing. The main disassembly goes first; the state and console views are never returned, so
// null is an ordinary result.
debug_area *debug_imgui::focused_area() const
{
    if (view_main_disasm && view_main_disasm->m_has_focus)
        return view_main_disasm.get();
    debug_area *found = nullptr;
    for (auto const &area : view_list)
        if (area->m_has_focus)
            found = area.get();
    return found;
}

// Allocates an area and its view together, so m_machine must be set. Disassembly views start on
// the expression "curpc", which keeps them at the current instruction until the user enters
// another address.
std::unique_ptr<debug_area> debug_imgui::dview_alloc(debug_view_type type)
{
    auto area = std::make_unique<debug_area>();
    area->m_type = type;
    area->m_machine = m_machine;
    area->m_view = m_machine->debug_view().alloc_view(type, nullptr, area.get());
    if (type == VIEW_TYPE_DISASSEMBLY)
        if (auto *disasm = dynamic_cast<debug_view_disasm *>(area->m_view))
            disasm->set_expression("curpc");
    return area;
}

void debug_imgui::add_area(debug_view_type type, char const *suffix, char const *input)
{
    auto area = dview_alloc(type);
    // The number makes the title unique, and it has to be, since ImGui identifies a window by its
    // title. The count goes up even after windows are closed: with "1: Memory" closed, the next
    // one is "2: Memory". Only exit() starts it again.
    area->m_title = std::to_string(++m_win_count) + suffix;
    area->m_width = 500;
    area->m_height = 300;
    // Prefills the address field. For a disassembly window this repeats the expression
    // dview_alloc() has already set, so the field and the view agree from the start.
    if (input)
        std::snprintf(area->m_console_input, LINE_SIZE, "%s", input);
    view_list.push_back(std::move(area));
}

void debug_imgui::new_window(debug_view_type type)
{
    switch (type)
    {
    case VIEW_TYPE_DISASSEMBLY:
        add_area(type, ": Disassembly", "curpc");
        break;
    case VIEW_TYPE_MEMORY:
        add_area(type, ": Memory", "0");
        break;
    case VIEW_TYPE_BREAKPOINTS:
        add_area(type, ": Breakpoints", nullptr);
        break;
    case VIEW_TYPE_WATCHPOINTS:
        add_area(type, ": Watchpoints", nullptr);
        break;
    default:
        // Log windows arrive here, as does any type without a case of its own.
        add_area(VIEW_TYPE_LOG, ": Error log", nullptr);
        break;
    }
}

// Collects the input for one frame and must run before begin_frame(), which passes the mouse and
// the typed text to ImGui. The old button state is saved first so that handle_clicks() can see the
// change.
void debug_imgui::frame_input()
{
    m_prev_mouse_button = m_mouse_button;
    // The keys first: reading them takes the host's latest events, which the typing and the
    // button's presses then come from.
    m_pressed = false;
    handle_keys();
    s32 x = 0, y = 0;
    bool button = false;
    // A press that handle_keys() found in the event queue counts as down even if the button is
    // already up again. When the pointer is not found, the last position is kept and the button
    // counts as released.
    if (m_machine->has_ui_input() && m_machine->ui_input().find_mouse(&x, &y, &button))
        m_mouse_x = x, m_mouse_y = y, m_mouse_button = button || m_pressed;
    else
        m_mouse_button = false;
}

void debug_imgui::begin_frame()
{
    render_target *const target = m_machine->render().ui_target();
    // Without a UI target the frame is laid out for 640 by 480.
    std::uint16_t const width = target ? std::uint16_t(target->width()) : 640;
    std::uint16_t const height = target ? std::uint16_t(target->height()) : 480;
    imguiBeginFrame(m_mouse_x, m_mouse_y, m_mouse_button ? 1 : 0, 0, width, height, 0, 255);
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = ImVec2(float(m_mouse_x), float(m_mouse_y));
    // All the frame's characters at once: its text fields read them when they are drawn.
    for (char32_t const ch : m_typed.text)
        io.AddInputCharacter(unsigned(ch));
}

// Turns polled keys and queued events into what ImGui and the views see. The order matters: queued
// events go into m_typing, one frame's share is taken from it, the key states are worked out from
// what is left, and only then are the global shortcuts tested.
void debug_imgui::handle_keys()
{
    ImGuiIO &io = ImGui::GetIO();
    input_manager &input = m_machine->input();
    auto const held = [&input](input_item_id item) { return input.code_value(key_code(item)) != 0; };
    // The modifiers are taken straight from the keyboard and do not wait for queued typing, unlike
    // the other keys below.
    io.KeyCtrl = held(ITEM_ID_LCONTROL);
    io.KeyShift = held(ITEM_ID_LSHIFT);
    io.KeyAlt = held(ITEM_ID_LALT);

    // A press let go before this frame is still seen down for it (a slow host's frames come
    // further apart than a click).
    if (m_machine->has_ui_input())
    {
        ui_event event;
        // Drains the queue completely. Characters go into m_typing, which hands them out over as
        // many frames as they need, so fast typing is not lost when frames are slow.
        while (m_machine->ui_input().pop_event(&event))
        {
            if (event.event_type == ui_event::type::IME_CHAR)
                m_typing.push(event.ch);
            else if (event.event_type == ui_event::type::MOUSE_DOWN)
                m_pressed = true;
        }
    }
    // The control character that the host sends for a key, or 0 for a key that sends none. Through
    // it a queued character can be matched with the physical key that produced it.
    auto const mark_of = [](input_item_id item) -> char32_t
    {
        switch (item)
        {
        case ITEM_ID_BACKSPACE:
            return 0x08;
        case ITEM_ID_TAB:
            return 0x09;
        case ITEM_ID_ENTER:
            return 0x0d;
        case ITEM_ID_ESC:
            return 0x1b;
        default:
            return 0;
        }
    };
    // Marks that come once ImGui has seen the key held past its repeat delay are the host's
    // repeats; earlier ones are new presses.
    char32_t down = 0;
    // Finds a key that ImGui has already seen down for at least 0.4 seconds and whose mark is
    // still queued. KeysDown and its duration are last frame's values here, because the loops that
    // overwrite KeysDown come later.
    for (input_item_id item : {ITEM_ID_BACKSPACE, ITEM_ID_TAB, ITEM_ID_ENTER, ITEM_ID_ESC})
        if (io.KeysDown[item] && io.KeysDownDuration[item] >= io.KeyRepeatDelay && m_typing.holds(mark_of(item)))
            down = mark_of(item);
    // The second argument says that the previous frame pressed a marked key. take() then normally
    // yields nothing, which gives ImGui a frame with the key up, so that two quick presses of
    // Enter are not seen as one long one.
    m_typed = m_typing.take(down, m_typed.key != 0);

    // A key acts only after the characters typed before it: a marked key while its mark is
    // queued, any other while typing waits behind a mark. A marked key pressed and let go within
    // a frame is still seen down for the frame that takes its mark.
    bool const waiting = !m_typing.empty();
    // Example: with "ab", Enter and "c" queued, this frame takes "ab" and Enter, so Enter shows as
    // down while "c" still waits. An arrow key held at that moment stays up until the queue is
    // empty, since it would otherwise move the cursor before "c" is inserted.
    auto const state = [&](input_item_id item)
    {
        if (item == ITEM_ID_LCONTROL || item == ITEM_ID_LSHIFT)
            return held(item);
        char32_t const mark = mark_of(item);
        if (!mark)
            return held(item) && !waiting;
        return (held(item) && !m_typing.holds(mark)) || m_typed.key == mark;
    };
    for (key_row const &row : KEY_MAP)
        io.KeysDown[row.item] = state(row.item);
    for (input_item_id item : PLAIN_KEYS)
        io.KeysDown[item] = state(item);

    // The focused view gets the printable ASCII part of the typing directly. ImGui receives the
    // same text in begin_frame(), for its own text fields.
    debug_area *const focus = focused_area();
    if (focus && focus->m_view)
        for (char32_t const ch : m_typed.text)
            if (ch >= 32 && ch <= 126)
                focus->m_view->view_char(int(ch));
    // A frame that took typing tests no global key.
    if (!m_typed.text.empty() || m_typed.key)
        return;

    // The global keys, as ImGui saw them at its last frame.
    device_debug *const debug = visible_debug();
    // Ctrl is read from the state just set, while IsKeyPressed() below works from the key
    // durations of the last ImGui frame.
    bool const ctrl = io.KeysDown[ITEM_ID_LCONTROL];
    // F3 alone resets softly and lets the visible CPU go on; with Shift it asks for a hard reset.
    // Neither needs a visible CPU, so this stands outside the test for one.
    if (ImGui::IsKeyPressed(ITEM_ID_F3, false))
    {
        if (io.KeysDown[ITEM_ID_LSHIFT])
            m_machine->schedule_hard_reset();
        else
        {
            m_machine->schedule_soft_reset();
            if (debug)
                debug->go();
        }
    }
    // The repeat argument is false throughout, so holding a key down steps or runs once per press.
    // F12 sets m_hide, which keeps debugger_update() from drawing until the next call of
    // wait_for_debugger().
    if (debug)
    {
        if (ImGui::IsKeyPressed(ITEM_ID_F5, false))
            debug->go(), m_running = true;
        if (ImGui::IsKeyPressed(ITEM_ID_F6, false))
            debug->go_next_device(), m_running = true;
        if (ImGui::IsKeyPressed(ITEM_ID_F7, false))
            debug->go_interrupt(-1), m_running = true;
        if (ImGui::IsKeyPressed(ITEM_ID_F8, false))
            debug->go_vblank();
        if (ImGui::IsKeyPressed(ITEM_ID_F9, false))
            debug->single_step_out();
        if (ImGui::IsKeyPressed(ITEM_ID_F10, false))
            debug->single_step_over(1);
        if (ImGui::IsKeyPressed(ITEM_ID_F11, false))
            debug->single_step(1);
        if (ImGui::IsKeyPressed(ITEM_ID_F12, false))
            debug->go(), m_hide = true;
    }
    // Window shortcuts wait until the main areas exist, which is from the first new stop on.
    if (ctrl && m_initialised)
    {
        if (ImGui::IsKeyPressed(ITEM_ID_D, false))
            new_window(VIEW_TYPE_DISASSEMBLY);
        if (ImGui::IsKeyPressed(ITEM_ID_M, false))
            new_window(VIEW_TYPE_MEMORY);
        if (ImGui::IsKeyPressed(ITEM_ID_B, false))
            new_window(VIEW_TYPE_BREAKPOINTS);
        if (ImGui::IsKeyPressed(ITEM_ID_W, false))
            new_window(VIEW_TYPE_WATCHPOINTS);
        if (ImGui::IsKeyPressed(ITEM_ID_L, false))
            new_window(VIEW_TYPE_LOG);
    }
}

// Runs the line that draw_main_window() marked with m_exec_cmd in an earlier frame.
// wait_for_debugger() calls it before begin_frame(), so a command does its work between frames and
// not halfway through drawing the views it may change.
void debug_imgui::execute_console_line()
{
    debug_area &console = *view_main_console;
    std::string const line = console.m_console_input;
    if (!line.empty())
    {
        m_machine->debugger().console().execute_command(line, true);
        if (is_run_line(line))
            m_running = true;
        // Only a repeat directly after itself is dropped: "g", "g", "step", "g" is stored as "g",
        // "step", "g".
        if (line != console.m_console_prev)
        {
            console.m_console_history.push_back(line);
            console.m_console_prev = line;
        }
        console.m_console_input[0] = 0;
    }
    else if (device_debug *const debug = visible_debug())
        debug->single_step(1);
    console.m_exec_cmd = false;
    // Puts the history position below the newest entry, so the next Up shows the last stored
    // command.
    history_pos = int(console.m_console_history.size());
}

// Moves a view's cursor on a new button press. Holding the button does nothing more, because the
// previous state must have been up.
void debug_imgui::handle_clicks()
{
    if (!m_mouse_button || m_prev_mouse_button || m_char_width <= 0 || m_char_height <= 0)
        return;
    // A view takes the click if it had the focus when last drawn and the pointer is inside its
    // rectangle. Further windows must also have a cursor already; the main disassembly is exempt
    // and gets its cursor shown by the click.
    auto try_area = [this](debug_area &area, bool need_cursor)
    {
        if (!area.m_view || !area.m_has_focus || (need_cursor && !area.m_view->has_cursor()))
            return;
        int const right = area.m_ofs_x + int(area.m_view_width);
        int const bottom = area.m_ofs_y + int(area.m_view_height);
        if (m_mouse_x < area.m_ofs_x || m_mouse_x > right || m_mouse_y < area.m_ofs_y || m_mouse_y > bottom)
            return;
        debug_view_xy const top = area.m_view->visible_position();
        int const col = top.x + int(float(m_mouse_x - area.m_ofs_x) / m_char_width);
        int const row = top.y + int(float(m_mouse_y - area.m_ofs_y) / m_char_height);
        area.m_view->set_cursor_position({col, row});
        area.m_view->set_cursor_visible(true);
    };
    try_area(*view_main_disasm, false);
    for (auto const &area : view_list)
        try_area(*area, true);
}

// Sends navigation keys to the focused view. IsKeyPressed() is asked with repeat on, so holding
// Down keeps moving, unlike the global shortcuts. It is called after begin_frame(), where
// handle_keys() runs before it.
void debug_imgui::handle_view_keys()
{
    debug_area *const focus = focused_area();
    if (!focus || !focus->m_view)
        return;
    bool const ctrl = ImGui::GetIO().KeysDown[ITEM_ID_LCONTROL];
    struct row
    {
        input_item_id item;
        int plain, with_ctrl;
    };
    // The last column is the key sent with Ctrl held: Ctrl+Left becomes VIEW_KEY_CTRL_LEFT. Up,
    // Down and the page keys have no variant here and send the same key either way.
    static constexpr row rows[] = {{ITEM_ID_UP, VIEW_KEY_UP, VIEW_KEY_UP},
                                   {ITEM_ID_DOWN, VIEW_KEY_DOWN, VIEW_KEY_DOWN},
                                   {ITEM_ID_LEFT, VIEW_KEY_LEFT, VIEW_KEY_CTRL_LEFT},
                                   {ITEM_ID_RIGHT, VIEW_KEY_RIGHT, VIEW_KEY_CTRL_RIGHT},
                                   {ITEM_ID_PGUP, VIEW_KEY_PAGE_UP, VIEW_KEY_PAGE_UP},
                                   {ITEM_ID_PGDN, VIEW_KEY_PAGE_DOWN, VIEW_KEY_PAGE_DOWN},
                                   {ITEM_ID_HOME, VIEW_KEY_HOME, VIEW_KEY_CTRL_HOME},
                                   {ITEM_ID_END, VIEW_KEY_END, VIEW_KEY_CTRL_END}};
    for (row const &r : rows)
        if (ImGui::IsKeyPressed(r.item, true))
            focus->m_view->view_char(ctrl ? r.with_ctrl : r.plain);
}

// Draws one frame of the stopped debugger and returns, so the caller repeats it for as long as the
// stop lasts. The first call for a machine must have new_stop set, because the code after that
// block uses the main areas it creates.
void debug_imgui::wait_for_debugger(device_t &device, bool new_stop)
{
    if (!m_machine)
        return;
    if (new_stop)
    {
        // Done once per machine. The console area may already exist from an earlier one and then
        // only gets a new view, while the disassembly and state areas were destroyed in exit() and
        // are always made afresh.
        if (!m_initialised)
        {
            if (!view_main_console)
            {
                view_main_console = dview_alloc(VIEW_TYPE_CONSOLE);
                view_main_console->m_title = "ZELK Debugger";
            }
            else
            {
                // The console's history survives the machine; its view is the new machine's.
                view_main_console->m_machine = m_machine;
                view_main_console->m_view =
                    m_machine->debug_view().alloc_view(VIEW_TYPE_CONSOLE, nullptr, view_main_console.get());
            }
            view_main_console->m_width = 500;
            view_main_console->m_height = 200;
            // Keeps the console at its newest line, as long as the user has not scrolled away from
            // the end.
            view_main_console->m_scroll_follow = true;
            view_main_disasm = dview_alloc(VIEW_TYPE_DISASSEMBLY);
            view_main_disasm->m_title = "Main Disassembly";
            view_main_disasm->m_width = 500;
            view_main_disasm->m_height = 200;
            view_main_regs = dview_alloc(VIEW_TYPE_STATE);
            view_main_regs->m_title = "Main State";
            view_main_regs->m_width = 180;
            view_main_regs->m_height = 440;
            m_initialised = true;
        }
        // Input left over from before the stop is thrown away, so keys pressed for the running
        // machine are not typed into the command line.
        if (m_machine->has_ui_input())
            m_machine->ui_input().reset();
        m_typing.clear();
        m_running = false;
    }
    m_hide = false;
    frame_input();
    // A command waits here until the machine is stopped: debugger_update() draws the command line
    // too but does not run what was entered.
    if (view_main_console->m_exec_cmd)
        execute_console_line();
    // The main disassembly and state views follow the device that stopped. If a view has no source
    // for that device, it stays on the one it has.
    for (debug_area *area : {view_main_disasm.get(), view_main_regs.get()})
        if (debug_view_source const *source = area->m_view->source_for_device(&device))
            area->m_view->set_source(*source);
    // Clicks and view keys come after the frame has begun and before update() draws, so a moved
    // cursor already shows in this frame.
    begin_frame();
    handle_clicks();
    handle_view_keys();
    update();
    imguiEndFrame();
    // The event queue is not reset here: typing that arrives faster than the frames is kept.
    m_machine->osd().update(false);
    // Rests for 50 milliseconds so that waiting does not keep a processor busy. With 1,000,000
    // ticks per second this is 1,000 * 50 = 50,000 ticks. It also limits a stopped debugger to
    // about 20 frames a second.
    osd_sleep(osd_ticks_per_second() / 1000 * 50);
}

// Draws the windows while the machine runs. Before the first new stop the main areas do not exist
// yet, so nothing is drawn. Clicks and view keys are not handled on this path.
void debug_imgui::debugger_update()
{
    if (!view_main_console || !view_main_disasm || !view_main_regs || !m_machine || m_hide ||
        m_machine->phase() != machine_phase::RUNNING)
        return;
    device_t *const cpu = m_machine->debugger().console().get_visible_cpu();
    (void)cpu;
    // During a stop wait_for_debugger() draws the frames, and a second one from here would consume
    // input meant for it.
    if (m_machine->debugger().cpu().is_stopped())
        return;
    frame_input();
    begin_frame();
    update();
    imguiEndFrame();
}

// Draws the windows of one frame, between begin_frame() and imguiEndFrame(). The colours are
// pushed here and popped at the end by the table's own size, so a row can be added without
// touching the pop.
void debug_imgui::update()
{
    static std::pair<ImGuiCol_, ImVec4> const colours[] = {{ImGuiCol_WindowBg, {1, 1, 1, 0.9f}},
                                                           {ImGuiCol_Text, {0, 0, 0, 1}},
                                                           {ImGuiCol_TextDisabled, {0, 0, 1, 1}},
                                                           {ImGuiCol_MenuBarBg, {0.5f, 0.5f, 0.5f, 0.8f}},
                                                           {ImGuiCol_TitleBg, {0.6f, 0.6f, 0.8f, 0.8f}},
                                                           {ImGuiCol_TitleBgActive, {0.7f, 0.7f, 0.95f, 0.8f}},
                                                           {ImGuiCol_FrameBg, {0.5f, 0.5f, 0.5f, 0.8f}},
                                                           {ImGuiCol_PopupBg, {0.8f, 0.8f, 0.8f, 0.8f}},
                                                           {ImGuiCol_ScrollbarGrab, {0.6f, 0.6f, 0.6f, 0.8f}},
                                                           {ImGuiCol_ScrollbarGrabHovered, {0.7f, 0.7f, 0.7f, 0.8f}},
                                                           {ImGuiCol_ScrollbarGrabActive, {0.9f, 0.9f, 0.9f, 0.8f}},
                                                           {ImGuiCol_Border, {0.7f, 0.7f, 0.7f, 0.8f}}};
    for (auto const &[which, value] : colours)
        ImGui::PushStyleColor(which, value);

    // One letter stands for the whole font: views are laid out on a grid of cells this size, and
    // handle_clicks() uses it to turn pixels into columns and rows.
    ImVec2 const cell = ImGui::CalcTextSize("A");
    m_char_width = cell.x;
    m_char_height = cell.y;

    if (view_main_console && view_main_disasm && view_main_regs)
        draw_main_window();
    draw_further_windows();

    ImGui::PopStyleColor(int(std::size(colours)));
}

// The state view stands on the left; disassembly, console and command line are stacked on the
// right. End() and the EndChild() calls are made whatever their Begin returned, as ImGui requires.
void debug_imgui::draw_main_window()
{
    debug_area &console = *view_main_console;
    float const line = ImGui::GetTextLineHeight();
    // First size only: 180 + 500 = 680 pixels wide and 200 + 200 pixels plus three text lines
    // high.
    ImGui::SetNextWindowSize(ImVec2(float(view_main_regs->m_width + view_main_disasm->m_width),
                                    float(console.m_height + view_main_disasm->m_height) + 3 * line),
                             ImGuiCond_Once);
    if (ImGui::Begin(console.m_title.c_str(), nullptr,
                     ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollWithMouse |
                         ImGuiWindowFlags_NoScrollbar))
    {
        bool menu_open = false;
        if (ImGui::BeginMenuBar())
        {
            if (ImGui::BeginMenu("Debug"))
                menu_open = true, menu_debug(), ImGui::EndMenu();
            if (ImGui::BeginMenu("Window"))
                menu_open = true, menu_window(), ImGui::EndMenu();
            if (m_has_images && ImGui::BeginMenu("Images"))
                menu_open = true, menu_images(), ImGui::EndMenu();
            ImGui::EndMenuBar();
        }

        // Sized from the room below the menu bar, so the window never scrolls its first rows away.
        float const height = ImGui::GetContentRegionAvail().y;
        ImGui::BeginChild("##state_output", ImVec2(180, height));
        draw_view(*view_main_regs, false);
        ImGui::EndChild();
        ImGui::SameLine();
        ImGui::BeginChild("##right_side", ImVec2(ImGui::GetWindowWidth() - ImGui::GetCursorPosX() - 8, height));
        // What is left for the two views after the command line, the four gaps between the five
        // stacked items and two more pixels. With a height of 400, a frame height of 19 and a
        // spacing of 4, that is 400 - 19 - 16 - 2 = 363, so each view gets 181.5.
        float const views = height - ImGui::GetFrameHeight() - 4 * ImGui::GetStyle().ItemSpacing.y - 2;
        ImGui::BeginChild("##disasm_output", ImVec2(ImGui::GetWindowWidth() - ImGui::GetCursorPosX() - 8, views / 2));
        draw_view(*view_main_disasm, false);
        ImGui::EndChild();
        ImGui::Separator();
        ImGui::BeginChild("##console_output",
                          ImVec2(ImGui::GetWindowWidth() - ImGui::GetCursorPosX() - 8, views - views / 2));
        draw_view(console, false);
        ImGui::EndChild();
        ImGui::Separator();
        ImGui::PushItemWidth(-1.0f);
        ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackHistory;
        if (m_running)
            flags |= ImGuiInputTextFlags_ReadOnly;
        // Enter only sets a flag. The text stays in the buffer until execute_console_line() has
        // read and cleared it.
        if (ImGui::InputText("##console_input", console.m_console_input, LINE_SIZE, flags, history_callback, &console))
            console.m_exec_cmd = true;
        ImGui::PopItemWidth();
        // A view the user clicked keeps the focus, so its cursor and keys work; otherwise the
        // command line takes it back, but never from an open dialog (taking it closed the dialog,
        // which then reopened a frame later, drawn every second frame only).
        bool const focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
        bool const view_focused = view_main_disasm->m_has_focus || view_main_regs->m_has_focus || console.m_has_focus;
        // The offset -1 means the widget before this call, which is the command line. Anything
        // drawn between the two would take the focus instead, so the dialogs come afterwards.
        if (focused && !view_focused && !ImGui::IsAnyItemActive() && !ImGui::IsMouseClicked(0) && !menu_open &&
            !m_mount_open && !m_create_open)
            ImGui::SetKeyboardFocusHere(-1);
        // Both dialogs are drawn inside the right-hand child, so OpenPopup() and BeginPopupModal()
        // see the same ImGui ID stack and agree on which popup is meant.
        mount_dialog();
        create_dialog();
        ImGui::EndChild();
    }
    ImGui::End();
}

// The same actions as the global shortcuts. The key names passed to MenuItem() are just labels to
// ImGui; handle_keys() is what reacts to the keys.
void debug_imgui::menu_debug()
{
    device_debug *const debug = visible_debug();
    if (ImGui::MenuItem("New disassembly window", "Ctrl+D"))
        new_window(VIEW_TYPE_DISASSEMBLY);
    if (ImGui::MenuItem("New memory window", "Ctrl+M"))
        new_window(VIEW_TYPE_MEMORY);
    if (ImGui::MenuItem("New breakpoints window", "Ctrl+B"))
        new_window(VIEW_TYPE_BREAKPOINTS);
    if (ImGui::MenuItem("New watchpoints window", "Ctrl+W"))
        new_window(VIEW_TYPE_WATCHPOINTS);
    if (ImGui::MenuItem("New log window", "Ctrl+L"))
        new_window(VIEW_TYPE_LOG);
    ImGui::Separator();
    // MenuItem() stands before the test of debug, so that the entry is still drawn when there is
    // no visible CPU; choosing it then does nothing.
    if (ImGui::MenuItem("Run", "F5") && debug)
        debug->go(), m_running = true;
    if (ImGui::MenuItem("Go to next CPU", "F6") && debug)
        debug->go_next_device(), m_running = true;
    if (ImGui::MenuItem("Run until next interrupt", "F7") && debug)
        debug->go_interrupt(-1), m_running = true;
    if (ImGui::MenuItem("Run until VBLANK", "F8") && debug)
        debug->go_vblank();
    if (ImGui::MenuItem("Run and hide debugger", "F12") && debug)
        debug->go(), m_hide = true;
    ImGui::Separator();
    if (ImGui::MenuItem("Single step", "F11") && debug)
        debug->single_step(1);
    if (ImGui::MenuItem("Step over", "F10") && debug)
        debug->single_step_over(1);
    if (ImGui::MenuItem("Step out", "F9") && debug)
        debug->single_step_out();
}

void debug_imgui::menu_window()
{
    if (ImGui::MenuItem("Show all"))
        for (auto const &area : view_list)
            ImGui::SetWindowCollapsed(area->m_title.c_str(), false);
    ImGui::Separator();
    // The tick marks a window that is not collapsed. Choosing an entry expands its window and
    // never collapses it.
    for (auto const &area : view_list)
        if (ImGui::MenuItem(area->m_title.c_str(), nullptr, !area->m_is_collapsed))
            ImGui::SetWindowCollapsed(area->m_title.c_str(), false);
}

void debug_imgui::menu_images()
{
    int counter = 0;
    for (device_image_interface &image : device_interface_enumerator<device_image_interface>(m_machine->root_device()))
    {
        char label[512];
        // The running number after "##" is not displayed but is part of the ImGui ID, so two
        // devices with the same name and the same image still get separate menus.
        std::snprintf(label, sizeof(label), " %s : %s##%i", image.device().name(),
                      image.exists() ? image.basename() : "[Empty slot]", ++counter);
        if (!ImGui::BeginMenu(label))
            continue;
        if (ImGui::MenuItem("Mount..."))
        {
            // The menu only prepares the dialog. The popup itself is opened by mount_dialog(),
            // which reads the folder when it sees the refresh flag.
            m_dialog_image = &image;
            m_filelist_refresh = m_mount_open = true;
            m_selected_file = -1;
            // Starts beside the mounted image if there is one, otherwise in the device's working
            // folder.
            m_path = image.exists() ? util::zippath_parent(image.filename()) : dialog_folder(image);
        }
        if (ImGui::MenuItem("Unmount"))
            image.unload();
        ImGui::Separator();
        if (image.is_creatable() && ImGui::MenuItem("Create..."))
        {
            m_dialog_image = &image;
            m_create_open = true;
            // A new dialog must not inherit the overwrite question from an earlier one.
            m_create_confirm_wait = false;
            m_typelist = imgui_create_formats(image);
            m_format_sel = 0;
            m_path = dialog_folder(image);
        }
        ImGui::EndMenu();
    }
}

// The folder the dialogs start in: the device's working folder, found by the image manager the
// first time (until then it is empty, and an empty path lists nothing).
std::string const &debug_imgui::dialog_folder(device_image_interface &image)
{
    if (image.working_directory().empty())
        image.set_working_directory(m_machine->image().setup_working_directory());
    return image.working_directory();
}

void debug_imgui::refresh_filelist()
{
    m_filelist = imgui_file_list(m_path);
    m_selected_file = -1;
    m_filelist_refresh = false;
}

// Acts on the selected entry: a file is loaded and closes the dialog, a drive or directory becomes
// the new path, and anything of the kind OTHER is ignored.
void debug_imgui::mount_image()
{
    if (m_selected_file < 0 || m_selected_file >= int(m_filelist.size()) || !m_dialog_image)
        return;
    file_entry const entry = m_filelist[m_selected_file];
    if (entry.m_kind == FILE_ENTRY_OTHER)
        return;
    if (entry.m_kind == FILE_ENTRY_FILE)
    {
        m_dialog_image->load(entry.m_fullpath);
        ImGui::CloseCurrentPopup();
        m_mount_open = false;
        return;
    }
    util::zippath_directory::ptr directory;
    // The folder is opened as a test before m_path changes, so one that cannot be read leaves the
    // dialog where it was. The new list is read in the next frame, when mount_dialog() sees the
    // flag.
    if (!util::zippath_directory::open(entry.m_fullpath, directory) && directory)
    {
        m_path = entry.m_fullpath;
        m_filelist_refresh = true;
    }
}

// Repeats OpenPopup() while the flag is set, so the popup stays until Cancel or a mounted file
// clears it.
void debug_imgui::mount_dialog()
{
    if (!m_mount_open)
        return;
    ImGui::OpenPopup("Mount Image");
    if (!ImGui::BeginPopupModal("Mount Image", nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    // The list is refreshed before anything is drawn from it. A path confirmed with Enter below
    // therefore shows its contents from the next frame on.
    if (m_filelist_refresh)
        refresh_filelist();
    if (ImGui::InputText("##mountpath", &m_path, ImGuiInputTextFlags_EnterReturnsTrue))
        m_filelist_refresh = true;
    ImGui::Separator();
    if (ImGui::BeginListBox("##filelist", ImVec2(0, 15.25f * ImGui::GetTextLineHeightWithSpacing())))
    {
        // Indexed by m_kind, so the order must match the values of the FILE_ENTRY_ constants.
        static constexpr char const *prefixes[] = {"[DRIVE] ", "[DIR]   ", "[FILE]  ", "[OTHER] "};
        for (int index = 0; index < int(m_filelist.size()); ++index)
        {
            std::string const label = prefixes[m_filelist[index].m_kind] + m_filelist[index].m_basename;
            if (ImGui::Selectable(label.c_str(), m_selected_file == index, ImGuiSelectableFlags_AllowDoubleClick))
            {
                m_selected_file = index;
                if (ImGui::IsMouseDoubleClicked(0))
                {
                    mount_image();
                    break;
                }
            }
        }
        ImGui::EndListBox();
    }
    ImGui::Separator();
    if (ImGui::Button("Cancel##mount"))
    {
        ImGui::CloseCurrentPopup();
        m_mount_open = false;
    }
    ImGui::SameLine();
    if (ImGui::Button("OK##mount"))
        mount_image();
    ImGui::EndPopup();
}

// Creates the image at m_path and closes the dialog. On failure it returns false and leaves the
// dialog open, so the caller decides what happens then.
bool debug_imgui::create_image()
{
    if (!m_dialog_image || m_dialog_image->create(m_path) != image_init_result::PASS)
        return false;
    // A choice outside the list (another device's) leaves the drive's default format.
    if (auto *const floppy = dynamic_cast<floppy_image_device *>(&m_dialog_image->device()))
        if (m_format_sel >= 0 && std::size_t(m_format_sel) < m_typelist.size())
            floppy->setup_write(m_typelist[std::size_t(m_format_sel)].m_format);
    ImGui::CloseCurrentPopup();
    m_create_open = false;
    return true;
}

// Asks for a path and, for floppy drives, a format. If a file is already there, the buttons are
// replaced by a question that has to be confirmed before create_image() runs.
void debug_imgui::create_dialog()
{
    if (!m_create_open)
        return;
    ImGui::OpenPopup("Create Image");
    if (!ImGui::BeginPopupModal("Create Image", nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    auto close = [this]
    {
        ImGui::CloseCurrentPopup();
        m_create_open = false;
    };
    // What is at the path decides: nothing there creates, a file asks first.
    auto submit = [this, &close](bool from_button)
    {
        std::unique_ptr<osd::directory::entry> const entry = osd_stat(m_path);
        if (!entry || entry->type == osd::directory::entry::entry_type::NONE)
        {
            create_image();
            // Success has already closed the dialog in create_image(), so a flag that is still set
            // means failure. The OK button then closes the dialog, while Enter in the path field
            // leaves it open for another try.
            if (from_button && m_create_open)
                close();
        }
        else if (entry->type == osd::directory::entry::entry_type::FILE)
            m_create_confirm_wait = true;
        else if (from_button)
            close();
    };
    ImGui::LabelText("##static1", "Filename:");
    ImGui::SameLine();
    if (ImGui::InputText("##createfilename", &m_path, ImGuiInputTextFlags_EnterReturnsTrue))
        submit(false);
    if (m_dialog_image && dynamic_cast<floppy_image_device *>(&m_dialog_image->device()))
    {
        ImGui::Separator();
        ImGui::LabelText("##static2", "Format:");
        ImGui::SameLine();
        ImGui::Combo(
            "##formatcombo", &m_format_sel,
            [](void *data, int index, char const **text)
            {
                auto const &list = *static_cast<std::vector<image_type_entry> const *>(data);
                // The range check also covers an empty format list, for which the combo has
                // nothing to show.
                if (index < 0 || std::size_t(index) >= list.size())
                    return false;
                *text = list[std::size_t(index)].m_description.c_str();
                return true;
            },
            &m_typelist, int(m_typelist.size()), int(m_typelist.size()));
    }
    ImGui::Separator();
    if (m_create_confirm_wait)
    {
        ImGui::Text("File already exists.  Are you sure you wish to overwrite it?");
        ImGui::Separator();
        if (ImGui::Button("Cancel##mount"))
            close();
        ImGui::SameLine();
        if (ImGui::Button("OK##mount"))
            create_image();
    }
    else
    {
        if (ImGui::Button("Cancel##mount"))
            close();
        ImGui::SameLine();
        if (ImGui::Button("OK##mount"))
            submit(true);
    }
    ImGui::EndPopup();
}

// Draws the numbered windows the user has opened. Those for disassembly and memory also have an
// options menu, an address field and a source list; the point and log windows contain just the
// view.
void debug_imgui::draw_further_windows()
{
    // Closing is put off until after the loop, because erasing from view_list inside it would
    // invalidate the iteration.
    debug_area *closed = nullptr;
    float const line = ImGui::GetTextLineHeight();
    for (auto const &owned : view_list)
    {
        debug_area &area = *owned;
        if (area.m_type == VIEW_TYPE_CONSOLE || area.m_type == VIEW_TYPE_STATE)
            continue;
        bool open = true;
        bool const with_menu = area.m_type == VIEW_TYPE_DISASSEMBLY || area.m_type == VIEW_TYPE_MEMORY;
        ImGui::SetNextWindowSize(ImVec2(float(area.m_width), float(area.m_height) + line), ImGuiCond_Once);
        bool expression_changed = false;
        if (ImGui::Begin(area.m_title.c_str(), &open, with_menu ? ImGuiWindowFlags_MenuBar : 0))
        {
            area.m_is_collapsed = false;
            // At most one of these is non-null, and it decides which options and address field are
            // drawn. For point and log views both are null.
            auto *disasm = dynamic_cast<debug_view_disasm *>(area.m_view);
            auto *memory = dynamic_cast<debug_view_memory *>(area.m_view);
            if (with_menu && ImGui::BeginMenuBar())
            {
                if (ImGui::BeginMenu("Options"))
                {
                    if (disasm)
                    {
                        static constexpr std::pair<char const *, disasm_right_column> columns[] = {
                            {"Raw opcodes", RIGHT_COLUMN_RAW},
                            {"Encrypted opcodes", RIGHT_COLUMN_ENCRYPTED},
                            {"No opcodes", RIGHT_COLUMN_NONE},
                            {"Comments", RIGHT_COLUMN_COMMENTS}};
                        for (auto const &[label, column] : columns)
                            if (ImGui::MenuItem(label, nullptr, disasm->right_column() == column))
                                disasm->set_right_column(column);
                    }
                    if (memory)
                    {
                        using fmt = debug_view_memory::data_format;
                        static constexpr std::pair<char const *, fmt> formats[] = {
                            {"1-byte hexadecimal", fmt::HEX_8_BIT},       {"2-byte hexadecimal", fmt::HEX_16_BIT},
                            {"4-byte hexadecimal", fmt::HEX_32_BIT},      {"8-byte hexadecimal", fmt::HEX_64_BIT},
                            {"1-byte octal", fmt::OCTAL_8_BIT},           {"2-byte octal", fmt::OCTAL_16_BIT},
                            {"4-byte octal", fmt::OCTAL_32_BIT},          {"8-byte octal", fmt::OCTAL_64_BIT},
                            {"32-bit floating point", fmt::FLOAT_32_BIT}, {"64-bit floating point", fmt::FLOAT_64_BIT},
                            {"80-bit floating point", fmt::FLOAT_80_BIT}};
                        for (auto const &[label, format] : formats)
                            if (ImGui::MenuItem(label, nullptr, memory->get_data_format() == format))
                                memory->set_data_format(format);
                        ImGui::Separator();
                        static constexpr std::pair<char const *, int> radixes[] = {
                            {"Hexadecimal Addresses", 16}, {"Decimal Addresses", 10}, {"Octal Addresses", 8}};
                        for (auto const &[label, radix] : radixes)
                            if (ImGui::MenuItem(label, nullptr, memory->address_radix() == radix))
                                memory->set_address_radix(radix);
                        ImGui::Separator();
                        if (ImGui::MenuItem("Logical addresses", nullptr, !memory->physical()))
                            memory->set_physical(false);
                        if (ImGui::MenuItem("Physical addresses", nullptr, memory->physical()))
                            memory->set_physical(true);
                        ImGui::Separator();
                        if (ImGui::MenuItem("Reverse view", nullptr, memory->reverse()))
                            memory->set_reverse(!memory->reverse());
                        ImGui::Separator();
                        if (ImGui::MenuItem("Increase bytes per line"))
                            memory->set_chunks_per_row(memory->chunks_per_row() + 1);
                        if (ImGui::MenuItem("Decrease bytes per line"))
                            memory->set_chunks_per_row(memory->chunks_per_row() - 1);
                    }
                    ImGui::EndMenu();
                }
                ImGui::EndMenuBar();
            }
            if (with_menu)
            {
                auto const &sources = area.m_view->sources();
                auto source_name = [](void *data, int index, char const **name)
                {
                    auto const &list = *static_cast<std::vector<std::unique_ptr<debug_view_source>> const *>(data);
                    *name = list[std::size_t(index)]->name();
                    return true;
                };
                ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll;
                if (m_running)
                    flags |= ImGuiInputTextFlags_ReadOnly;
                // ImGui::Combo() takes a plain void pointer, hence the cast. source_name() turns
                // it back into a pointer to const and only reads the list.
                void *const list = const_cast<void *>(static_cast<void const *>(&sources));
                if (disasm)
                {
                    ImGui::Combo("##cpu", &area.m_src_sel, source_name, list, int(sources.size()));
                    ImGui::SameLine();
                    ImGui::PushItemWidth(-1.0f);
                    // An address is applied on Enter, not while it is being typed. The flag then
                    // tells draw_view() to bring the cursor and the scroll position along.
                    if (ImGui::InputText("##addr", area.m_console_input, LINE_SIZE, flags))
                        disasm->set_expression(area.m_console_input), expression_changed = true;
                    ImGui::PopItemWidth();
                }
                else
                {
                    ImGui::PushItemWidth(100.0f);
                    if (ImGui::InputText("##addr", area.m_console_input, LINE_SIZE, flags))
                        memory->set_expression(area.m_console_input), expression_changed = true;
                    ImGui::PopItemWidth();
                    ImGui::SameLine();
                    ImGui::PushItemWidth(-1.0f);
                    ImGui::Combo("##region", &area.m_src_sel, source_name, list, int(sources.size()));
                    ImGui::PopItemWidth();
                }
                // The choice is applied in each frame the window is drawn expanded. The check also
                // handles an empty source list, where index 0 would already be out of range.
                if (area.m_src_sel >= 0 && std::size_t(area.m_src_sel) < sources.size())
                    area.m_view->set_source(*sources[std::size_t(area.m_src_sel)]);
            }
            char const *const child = area.m_type == VIEW_TYPE_DISASSEMBLY ? "##disasm_output"
                                      : area.m_type == VIEW_TYPE_MEMORY    ? "##memory_output"
                                      : area.m_type == VIEW_TYPE_LOG       ? "##log_output"
                                                                           : "##break_output";
            ImGui::BeginChild(
                child, ImVec2(ImGui::GetWindowWidth() - 16, ImGui::GetWindowHeight() - line - ImGui::GetCursorPosY()));
            draw_view(area, expression_changed);
            ImGui::EndChild();
        }
        else
            area.m_is_collapsed = true;
        ImGui::End();
        if (!open)
            closed = &area;
    }
    if (closed)
    {
        auto const found = std::find_if(view_list.begin(), view_list.end(),
                                        [closed](auto const &area) { return area.get() == closed; });
        // The view is freed before the area goes, since the area holds the only pointer kept here
        // and its destructor does not free anything.
        if (closed->m_view && closed->m_machine)
            closed->m_machine->debug_view().free_view(*closed->m_view);
        view_list.erase(found);
    }
}

// Draws a view's character cells into the current ImGui child. Apart from memory views, ImGui's
// scroll position is the master and the view's visible row is derived from it; a memory view keeps
// its own position. The position, size and focus recorded here serve the next frame's input.
void debug_imgui::draw_view(debug_area &area, bool expression_changed)
{
    debug_view &view = *area.m_view;
    ImDrawList *const draw = ImGui::GetWindowDrawList();
    ImVec2 const cell = ImGui::CalcTextSize("A");
    bool const memory = area.m_type == VIEW_TYPE_MEMORY;
    debug_view_xy const total = view.total_size();

    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    if (expression_changed)
    {
        if (view.has_cursor())
        {
            view.set_cursor_visible(true);
            view.set_cursor_position({0, view.visible_position().y});
        }
        // The visible row is computed from the scroll position, so that must follow the new
        // address. Otherwise the view would be pulled back to its old row.
        if (!memory)
            ImGui::SetScrollY(float(view.visible_position().y) * cell.y);
    }
    ImVec2 const origin = ImGui::GetCursorScreenPos();
    area.m_ofs_x = int(origin.x);
    area.m_ofs_y = int(origin.y);
    ImVec2 const avail = ImGui::GetContentRegionAvail();
    area.m_view_width = avail.x;
    area.m_view_height = avail.y;
    area.m_has_focus = ImGui::IsWindowFocused();
    // Moving the layout cursor below the last row makes ImGui treat the child as tall as the whole
    // view, which gives the scrollbar its full range although only the visible rows are drawn.
    if (!memory)
        ImGui::SetCursorPosY(float(total.y) * cell.y);

    // The extra row covers the part of a line left at the bottom: 200 pixels with 13-pixel cells
    // hold 15 whole rows, so 16 are requested.
    view.set_visible_size({int(area.m_view_width / cell.x), int(area.m_view_height / cell.y) + 1});
    float const scroll = ImGui::GetScrollY();
    // Turns pixels into a row: a scroll of 130 with 13-pixel cells starts at row 10.
    if (!memory)
        view.set_visible_position({0, int(scroll / cell.y)});

    debug_view_xy const size = view.visible_size();
    std::vector<debug_view_char> const &cells = view.cells();
    // With the built-in fixed-width font a run of cells in one colour is one text call.
    bool const runs = m_builtin_font;
    std::string text;
    for (int row = 0; row < size.y; ++row)
    {
        // The origin moves up as the child scrolls, so the scroll is added back and the first
        // visible row lands at the top of the child.
        float const y = float(area.m_ofs_y) + scroll + float(row) * cell.y;
        int col = 0;
        while (col < size.x)
        {
            // Cells are stored row by row: with 80 columns, row 2 and column 5 is cell 165. The
            // check after it guards against fewer cells than the visible size implies.
            std::size_t const index = std::size_t(row) * std::size_t(size.x) + std::size_t(col);
            if (index >= cells.size())
                break;
            u8 const attr = cells[index].attr;
            int end = col + 1;
            while (runs && end < size.x && index + std::size_t(end - col) < cells.size() &&
                   cells[index + std::size_t(end - col)].attr == attr)
                ++end;
            imgui_cell_colours const colours = imgui_colours_for(attr);
            float const x = float(area.m_ofs_x) + float(col) * cell.x;
            if (colours.background)
                draw->AddRectFilled(ImVec2(x + 1, y), ImVec2(x + float(end - col) * cell.x + 1, y + cell.y),
                                    rgba(colours.bg[0], colours.bg[1], colours.bg[2], colours.bg[3]));
            text.clear();
            for (int c = col; c < end; ++c)
            {
                u8 const ch = cells[std::size_t(row) * std::size_t(size.x) + std::size_t(c)].ch;
                // Unprintable characters become spaces instead of being dropped, so a run keeps
                // one character per cell and later columns stay aligned.
                text.push_back(ch >= 32 && ch < 127 ? char(ch) : ' ');
            }
            draw->AddText(ImVec2(x, y), rgba(colours.fg[0], colours.fg[1], colours.fg[2], colours.fg[3]), text.data(),
                          text.data() + text.size());
            col = end;
        }
    }
    if (area.m_has_focus)
        draw->AddRect(
            ImVec2(float(area.m_ofs_x), float(area.m_ofs_y) + scroll),
            ImVec2(float(area.m_ofs_x) + area.m_view_width, float(area.m_ofs_y) + scroll + area.m_view_height),
            rgba(127, 127, 127, 76), 0.0f, 0, 1.0f);
    // Last frame's request is carried out first, then a new one is made if the view is still at
    // its end. Scrolling up breaks the equality and stops the following; returning to the end
    // resumes it.
    if (area.m_scroll_end)
        ImGui::SetScrollY(ImGui::GetScrollMaxY());
    area.m_scroll_end = false;
    if (area.m_scroll_follow && (ImGui::GetScrollY() == ImGui::GetScrollMaxY() || ImGui::GetScrollMaxY() < 0))
        area.m_scroll_end = true;
    ImGui::PopStyleVar(2);
}

} // namespace

// Works in a fixed order: the background, then the text colour, then dimming, then comments.
// Invalid wins over changed, and a comment's green replaces whatever came before, dimming
// included.
imgui_cell_colours imgui_colours_for(std::uint8_t attr)
{
    // The background by priority: current, selected, secondary; none otherwise (white beneath).
    imgui_cell_colours colours{true, {255, 255, 255, 204}, {0, 0, 0, 255}};
    if (attr & ATTR_CURRENT)
        colours.bg[2] = 0;
    else if (attr & ATTR_SELECTED)
        colours.bg[1] = colours.bg[2] = 128;
    else if (attr & ATTR_SECONDARY)
        colours.bg[0] = colours.bg[1] = colours.bg[2] = 208;
    else
        colours.background = false;
    if (attr & ATTR_INVALID)
        colours.fg[2] = 255;
    else if (attr & ATTR_CHANGED)
        colours.fg[0] = 255;
    // Dims the text halfway towards the background. Invalid text on no background goes from 0, 0,
    // 255 to 127, 127, 255, since bg still holds white even when it is not drawn.
    if (attr & ATTR_DISABLED)
        for (int i = 0; i < 3; ++i)
            colours.fg[i] = std::uint8_t((colours.fg[i] + colours.bg[i]) / 2);
    if (attr & ATTR_COMMENT)
        colours.fg[0] = 0, colours.fg[1] = 128, colours.fg[2] = 0;
    return colours;
}

// Lists the drives first, then the folder's entries sorted by name. A path that cannot be opened
// gives an empty list, without even the drives.
std::vector<file_entry> imgui_file_list(std::string const &path)
{
    std::vector<file_entry> list;
    util::zippath_directory::ptr directory;
    if (util::zippath_directory::open(path, directory) || !directory)
        return list;
    for (std::string const &volume : osd_get_volume_names())
        list.push_back({FILE_ENTRY_DRIVE, volume, volume});
    // Marks where the folder's entries begin, so that the sort leaves the drives in front and in
    // their own order. The comparison is by character value, so "Z" comes before "a".
    std::size_t const first = list.size();
    while (osd::directory::entry const *entry = directory->readdir())
    {
        if (entry->type == osd::directory::entry::entry_type::NONE)
            continue;
        std::string const name = entry->name;
        if (name == "." || name == "..")
            continue;
        std::string full = util::zippath_combine(path, name);
        // Reading a pipe or a device would block or never end.
        file_entry_kind kind = FILE_ENTRY_FILE;
        if (entry->type == osd::directory::entry::entry_type::DIR)
            kind = FILE_ENTRY_DIRECTORY;
        else if (entry->type == osd::directory::entry::entry_type::OTHER)
            kind = FILE_ENTRY_OTHER;
        list.push_back({kind, name, std::move(full)});
    }
    std::sort(list.begin() + std::ptrdiff_t(first), list.end(),
              [](file_entry const &a, file_entry const &b) { return a.m_basename < b.m_basename; });
    return list;
}

// The formats offered for a new image: those of a floppy drive that can be written. Any other
// device gives an empty list. The position in the result is what m_format_sel refers to.
std::vector<image_type_entry> imgui_create_formats(device_image_interface &image)
{
    std::vector<image_type_entry> list;
    if (auto const *const floppy = dynamic_cast<floppy_image_device const *>(&image.device()))
        for (floppy_image_format_t const *format : floppy->get_formats())
            if (format && format->supports_save())
                list.push_back({format, format->name(), format->description()});
    return list;
}

module_type const DEBUG_IMGUI = &module_creator<debug_imgui>;

// Queues one typed character. Those from 0x20 up are text; below that, only characters accepted by
// marks() are kept.
void imgui_typing::push(char32_t ch)
{
    // Other control characters edit nothing.
    if (ch >= 0x20 || marks(ch))
        m_queue.push_back(ch);
}

// Takes one frame's share: the text up to the first mark, then that mark with its direct repeats
// as a single key. From "ab", Enter, Enter, "c" the first call gives "ab" with Enter. The next,
// made with after_key set and no key down, gives nothing and leaves "c" for the one after.
imgui_typing::frame imgui_typing::take(char32_t down, bool after_key)
{
    frame taken;
    if (after_key)
    {
        // Only the held key's repeats.
        if (down && !m_queue.empty() && m_queue.front() == down)
            for (taken.key = down; !m_queue.empty() && m_queue.front() == down;)
                m_queue.pop_front();
        return taken;
    }
    while (!m_queue.empty() && !marks(m_queue.front()))
    {
        taken.text.push_back(m_queue.front());
        m_queue.pop_front();
    }
    // A repeat of the held key that stands behind text is left queued. handle_keys() then shows
    // the key as up for this frame, and the next one takes the mark as a new press after the text.
    if (!m_queue.empty() && (m_queue.front() != down || taken.text.empty()))
    {
        taken.key = m_queue.front();
        while (!m_queue.empty() && m_queue.front() == taken.key)
            m_queue.pop_front();
    }
    return taken;
}

// Looks through the whole queue, not just its front, so a key also counts as pending when text
// stands before its mark.
bool imgui_typing::holds(char32_t key) const
{
    return std::find(m_queue.begin(), m_queue.end(), key) != m_queue.end();
}
