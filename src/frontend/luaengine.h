// The Lua engine: scripts that watch and drive a running machine. This first version loads
// and runs chunks (the autoboot script and command); plug-ins and the machine's Lua bindings
// come with the scripting issue, and their callbacks do nothing until a plug-in is loaded.
#ifndef ZELK_FRONTEND_LUAENGINE_H
#define ZELK_FRONTEND_LUAENGINE_H

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

struct lua_State;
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

    // The outcome of a load: a chunk, or a status name ("file", "syntax", "memory") and Lua's
    // message.
    struct load_result
    {
        std::unique_ptr<script> chunk;
        char const *status = nullptr;
        std::string error;
        bool valid() const noexcept { return bool(chunk); }
    };

    lua_engine();
    ~lua_engine();
    lua_engine(lua_engine const &) = delete;
    lua_engine &operator=(lua_engine const &) = delete;

    // Compiles a file as text or precompiled chunk; runs nothing.
    load_result load_script(std::string const &filename);
    // Gives the chunk a fresh global table of its own that falls back to the shared one.
    void make_environment(script &chunk);
    // Runs a loaded chunk or a text of Lua; false with a message on the error channel if it fails.
    bool run(script &chunk);
    bool run_string(std::string const &text, char const *name);

    void set_machine(running_machine *machine) noexcept { m_machine = machine; }
    running_machine *machine() const noexcept { return m_machine; }
    // Plug-in callbacks: none is registered while no plug-in is loaded.
    void attach_notifiers() {}
    void on_periodic() {}
    bool on_frame_done() { return false; }
    void on_sound_update() {}
    void on_machine_before_load_settings() {}
    bool on_missing_mandatory_image(std::string const &instance_name) { return (void)instance_name, false; }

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
    // Pushes the registry field's value and tells whether it can be called.
    bool push_callable(std::string const &field);
    void report_error(char const *where);

    lua_State *m_lua;
    running_machine *m_machine = nullptr;
    std::vector<std::string> m_menu;
};

#endif
