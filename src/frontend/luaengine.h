// The Lua engine: one Lua 5.3 state for the whole run, the scripting interface built into it,
// the plug-ins' callback lists and named callbacks, and the protected calls that run them.
#ifndef ZELK_FRONTEND_LUAENGINE_H
#define ZELK_FRONTEND_LUAENGINE_H

#include "luatype.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <initializer_list>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

class address_space;
class layout_file;
namespace lua
{
struct allocation_account;
}
class device_memory_interface;
class running_machine;

class lua_engine
{
public:
    // A loaded chunk, kept in the registry until destroyed.
    class script
    {
    public:
        script(lua_engine &engine, int ref) noexcept : m_engine(engine), m_ref(ref) {}
        ~script();
        script(script const &) = delete;
        script &operator=(script const &) = delete;
        int ref() const noexcept { return m_ref; }

    private:
        lua_engine &m_engine;
        int m_ref;
    };

    // The outcome of a load: a chunk, or a status word ("file", "syntax", "memory") and Lua's
    // message.
    struct load_result
    {
        std::unique_ptr<script> chunk;
        char const *status = "ok";
        std::string error;
        bool valid() const noexcept { return bool(chunk); }
    };

    // The exchange record of a Lua thread, shared with its host thread.
    struct context
    {
        std::string result;
        std::condition_variable sync;
        std::mutex mutex;
        bool busy = false;
        bool yield = false;
    };

    // One address space of a device as scripts see it; owns neither reference.
    struct addr_space
    {
        address_space &space;
        device_memory_interface &dev;

        // Through the handlers; 2, 4 and 8 bytes use the unaligned forms off their alignment.
        template <typename T> T mem_read(std::uint32_t address);
        template <typename T> void mem_write(std::uint32_t address, T data);
        // After the device's logical translation: 0, or nothing written, when it fails.
        template <typename T> T log_mem_read(std::uint32_t address);
        template <typename T> void log_mem_write(std::uint32_t address, T data);
        // Byte by byte in the host memory the read side maps; bytes without memory are skipped.
        template <typename T> T direct_mem_read(std::uint32_t address);
        template <typename T> void direct_mem_write(std::uint32_t address, T data);
        std::uint32_t address_mask() const;
    };

    // A Lua read or write tap on a space, owned by its script object.
    class tap_helper;

    // A script's symbol table and a parsed expression over one.
    class symbol_table_wrapper;
    class expression_wrapper;
    // A script's counted reference on an engine palette.
    class palette_wrapper;
    // A script bitmap of engine class T, with the counts that keep its storage in place.
    template <typename T> class bitmap_helper;

    // A word-to-value table of N pairs. The first pair is the default: any word that matches no
    // other pair exactly (same length, same bytes) gives its value, so its own word is never
    // compared. A list of another length does not compile.
    template <typename T, std::size_t N> class enum_parser
    {
    public:
        consteval enum_parser(std::initializer_list<std::pair<std::string_view, T>> values)
        {
            if (values.size() != N)
                throw std::invalid_argument("enum_parser: wrong number of entries");
            std::copy(values.begin(), values.end(), m_map.begin());
        }

        T operator()(std::string_view text) const noexcept
        {
            for (std::size_t i = 1; i < N; ++i)
                if (m_map[i].first.size() == text.size() &&
                    std::equal(text.begin(), text.end(), m_map[i].first.begin()))
                    return m_map[i].second;
            return m_map[0].second;
        }

    private:
        std::array<std::pair<std::string_view, T>, N> m_map{};
    };

    // A view of a device tree, walked in pre-order down to a depth.
    struct devenum;
    // A save-state item's place in emulated state.
    struct save_item;

    lua_engine();
    ~lua_engine();
    lua_engine(lua_engine const &) = delete;
    lua_engine &operator=(lua_engine const &) = delete;

    // Builds the emu table and the bound classes; once, before the first script runs.
    void initialize();

    // Compiles a file as text or precompiled chunk; runs nothing.
    load_result load_script(std::string const &filename);
    // Compiles a text; the chunk is named after the text's first 508 characters.
    load_result load_string(std::string const &code);
    // Gives the chunk a fresh global table of its own that falls back to the shared one.
    void make_environment(script &chunk);
    // Calls a chunk in protected mode, no message handler; the results are dropped.
    lua::protected_result invoke(script &chunk);
    lua::state_view state_view() const noexcept { return lua::state_view(m_lua); }
    // Closes the state; a second call does nothing.
    void close();

    void set_machine(running_machine *machine) noexcept;
    running_machine *machine() const noexcept { return m_machine; }
    // The machine or the "no machine is running" error, for bound bodies.
    running_machine &current_machine() const;

    // Callback lists and machine notifiers.
    void register_function(int index, char const *id);
    bool execute_function(char const *id);
    void attach_notifiers();
    void on_machine_prestart() { execute_function("LUA_ON_PRESTART"); }
    void on_machine_start() { execute_function("LUA_ON_START"); }
    void on_machine_stop() { execute_function("LUA_ON_STOP"); }
    void on_machine_pause() { execute_function("LUA_ON_PAUSE"); }
    void on_machine_resume() { execute_function("LUA_ON_RESUME"); }
    void on_machine_frame() { execute_function("LUA_ON_FRAME"); }
    void on_machine_before_load_settings() { execute_function("LUA_ON_BEFORE_LOAD_SETTINGS"); }
    void on_periodic() { execute_function("LUA_ON_PERIODIC"); }
    void on_sound_update() { execute_function("LUA_ON_SOUND_UPDATE"); }
    bool frame_hook() { return execute_function("LUA_ON_FRAME_DONE"); }
    bool on_frame_done() { return frame_hook(); }
    bool on_missing_mandatory_image(std::string const &instance_name);

    // Named callbacks: the first result of "cb_" + name called with one argument (pushed by
    // `push_input`), left on the stack (nil when none ran); false when nothing was callable.
    void call_plugin(std::string const &name, void (*push_input)(lua_State *, void const *), void const *input);
    void call_plugin(std::string const &name, char const *input);
    void call_plugin(std::string const &name, lua_Integer input);
    bool call_plugin_check_string(std::string const &name, char const *input, bool table);
    bool call_plugin_strings(std::string const &name, char const *input, std::vector<std::string> &result);
    // The layout-script hand-over: "cb_layout" with the file and the script's text.
    void layout_script(layout_file &file, char const *script);

    // The timer callback that resumes a coroutine suspended by emu.wait.
    void resume(int reference);

    // Loads and calls a chunk or a text; false, with a "[LUA ERROR] " line, if it fails.
    bool run(script &chunk);
    bool run_string(std::string const &text, char const *name);

    lua_State *state() const noexcept { return m_lua; }

    // Plug-in menus: names in registration order (a name registered twice is listed twice).
    std::vector<std::string> const &menu() const noexcept { return m_menu; }
    // Stores the event and populate functions found at those stack positions of the main state
    // under the menu's name, replacing earlier ones, and lists the name.
    void register_menu(int callback_index, int populate_index, std::string const &name);
    // Appends the populate function's rows (text, sub-text, flags) and gives its menu flags;
    // returns the row to select, counted from 1.
    std::optional<int> menu_populate(std::string const &name,
                                     std::vector<std::tuple<std::string, std::string, std::string>> &items,
                                     std::string &flags);
    // Forwards a user action; answers whether to rebuild the menu and the row to select.
    std::pair<bool, std::optional<int>> menu_callback(std::string const &name, int index, std::string const &event);

private:
    void build_emu_table();
    void build_core_types(int emu);
    void build_thread_type(int emu);
    void initialize_debug(int emu);
    void initialize_input(int emu);
    void initialize_memory(int emu);
    void initialize_render(int emu);
    // Pushes the registry field's value and tells whether it can be called.
    bool push_callable(std::string const &field);
    void report_error(char const *where);

    // Declared before the state, which allocates through it until it is closed.
    std::unique_ptr<lua::allocation_account> m_account;
    lua_State *m_lua;
    std::unique_ptr<lua::state_view> m_sol_state;
    running_machine *m_machine = nullptr;
    lua::type_registry m_types;
    std::vector<std::string> m_menu;
};

#endif
