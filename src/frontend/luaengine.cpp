/*
 * Owns the emulator's Lua state and carries control both ways between scripts and the running
 * machine. The constructor opens the state and its libraries, initialize fills the global emu
 * table, and set_machine must name a machine before attach_notifiers or any emu function that
 * needs one. Scripts leave their functions in the Lua registry under fixed ids or prefixed names,
 * and execute_function, call_plugin and the menu methods find them there and call them protected,
 * putting the stack back or leaving one agreed value. emu.wait parks a coroutine on a scheduler
 * timer that ends in resume, while emu.thread runs a script in a separate state on its own thread,
 * sharing only a locked context. After close, m_lua is null and the entry points that test it do
 * nothing.
 */
#include "luaengine.h"

#include "luamodules.h"
#include "luasandbox.h"
#include "frontend/ui/pluginmenu.h"
#include "zelkmgr.h"
#include "zelkui.h"

#include "emu/drivenum.h"
#include "emu/emuinfo.h"
#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "emu/render/layout.h"
#include "emu/render/render.h"
#include "emu/machine.h"
#include "emu/natkeyboard.h"
#include "emu/schedule.h"

#include "lib/util/language.h"
#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/osdlib.h"
#include "lib/osdcore/osdoutput.h"

// The module headers declare C functions without a C++ guard.
extern "C"
{
#include <lua5.3/lfs.h>
#include <lua5.3/lua-zlib.h>
}

#include <cmath>
#include <thread>

namespace
{
int open_zlib(lua_State *L)
{
    return luaopen_zlib(L);
}
int open_lfs(lua_State *L)
{
    return luaopen_lfs(L);
}
int open_linenoise(lua_State *L)
{
    return luaopen_linenoise(L);
}
int open_lsqlite3(lua_State *L)
{
    return luaopen_lsqlite3(L);
}

// Stores the opener in package.preload, so the module is opened only when a script first requires
// it. The package library must already be open.
void set_preload(lua_State *L, char const *name, lua_CFunction open)
{
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, open);
    lua_setfield(L, -2, name);
    lua_pop(L, 2);
}

// The steps of a new state that must run unprotected: version check, libraries, preloads.
int open_state(lua_State *L)
{
    // Raises a Lua error if the library and these headers disagree on version or number sizes;
    // since this function runs under the constructor's lua_pcall, that becomes an exception and
    // not a panic.
    luaL_checkversion_(L, 503, LUAL_NUMSIZES);
    // The collector is held off while the many library objects are made and started again once the
    // preloads are in place.
    lua_gc(L, LUA_GCSTOP, 0);
    luaL_openlibs(L);
    // Has to follow luaL_openlibs, as the libraries must exist by then, and runs before any script
    // is loaded.
    lua::layout_sandbox::guard_libraries(L);
    set_preload(L, "zlib", &open_zlib);
    set_preload(L, "lfs", &open_lfs);
    set_preload(L, "linenoise", &open_linenoise);
    set_preload(L, "lsqlite3", &open_lsqlite3);
    lua_gc(L, LUA_GCRESTART, 0);
    return 0;
}

// Turns what a load left on the stack into a result, consuming that one value: the compiled
// function becomes a script holding a registry reference, or the error message becomes text.
lua_engine::load_result make_result(lua_engine &engine, lua_State *L, int status)
{
    lua_engine::load_result result;
    if (status == LUA_OK)
    {
        result.chunk = std::make_unique<lua_engine::script>(engine, luaL_ref(L, LUA_REGISTRYINDEX));
        return result;
    }
    result.status = lua::status_word(status);
    // The text is taken while the message is still on the stack; after the pop Lua may collect it.
    result.error = lua::error_text(L, -1);
    lua_pop(L, 1);
    return result;
}
} // namespace

#include <climits>
#include <cmath>

namespace
{

using menu_items = std::vector<std::tuple<std::string, std::string, std::string>>;

// A row number from a Lua number: an integer as it is, a float to the nearest integer with
// halves away from zero; nothing for other values or numbers out of range.
std::optional<int> to_selection(lua_State *L, int index)
{
    // A strict type test: the string "3" is not a row number, although Lua would convert it.
    if (lua_type(L, index) != LUA_TNUMBER)
        return std::nullopt;
    if (lua_isinteger(L, index))
    {
        lua_Integer const value = lua_tointeger(L, index);
        if (value < INT_MIN || value > INT_MAX)
            return std::nullopt;
        return int(value);
    }
    // So 2.5 selects row 3 and -2.5 gives -3.
    lua_Number const value = std::round(lua_tonumber(L, index));
    // Written as a negated test so that NaN, for which every comparison is false, is refused as
    // well.
    if (!(value >= INT_MIN && value <= INT_MAX))
        return std::nullopt;
    return int(value);
}

// Pushes element n of a row as a string: a number as its text, anything else but a string as "".
void push_row_text(lua_State *L, int row, lua_Integer n)
{
    // lua_geti honours __index, which lets userdata rows work but also means this line can run
    // script code and raise. `row` must be an absolute index, since the pushes here move relative
    // ones.
    lua_geti(L, row, n);
    if (lua_type(L, -1) == LUA_TNUMBER)
        lua_tolstring(L, -1, nullptr);
    else if (lua_type(L, -1) != LUA_TSTRING)
    {
        lua_pop(L, 1);
        lua_pushliteral(L, "");
    }
}

// A table entry, or a userdata that can be indexed, becomes a row; other entries are skipped.
void append_row(lua_State *L, int row, menu_items &items)
{
    int const type = lua_type(L, row);
    if (type == LUA_TUSERDATA)
    {
        // When there is no such field luaL_getmetafield pushes nothing, so returning here leaves
        // the stack level.
        if (luaL_getmetafield(L, row, "__index") == LUA_TNIL)
            return;
        lua_pop(L, 1);
    }
    else if (type != LUA_TTABLE)
        return;
    push_row_text(L, row, 1);
    push_row_text(L, row, 2);
    push_row_text(L, row, 3);
    size_t lengths[3];
    // The pointers stay good because the three strings remain on the stack until the pop below.
    // The std::string copies are made after the last call that can raise, and the lengths keep any
    // embedded zero bytes.
    char const *const texts[3] = {lua_tolstring(L, -3, &lengths[0]), lua_tolstring(L, -2, &lengths[1]),
                                  lua_tolstring(L, -1, &lengths[2])};
    items.emplace_back(std::string(texts[0], lengths[0]), std::string(texts[1], lengths[1]),
                       std::string(texts[2], lengths[2]));
    lua_pop(L, 3);
}

// The calls run inside a protected call of their own, so that a failing metamethod met while
// reading the results is reported like a failing function. Lua errors unwind through these
// frames, so they hold no object that needs destroying.
struct populate_call
{
    // Lives on menu_populate's frame and is reached by pointer, so its containers are destroyed
    // normally even when a Lua error cuts the thunk short.
    menu_items items;
    std::string flags;
    std::optional<int> selection;
};

// Slot 1 holds the populate_call and slot 2 the script's function; asking for exactly three
// results puts the table, the selection and the flags in slots 3, 4 and 5, with nil for those the
// function left out.
int populate_thunk(lua_State *L)
{
    populate_call &call = *static_cast<populate_call *>(lua_touserdata(L, 1));
    lua_pushvalue(L, 2);
    lua_call(L, 0, 3);
    int const table = 3;
    if (lua_type(L, table) == LUA_TTABLE)
    {
        // The list part in order, then whatever else the table holds.
        lua_Integer const count = lua_Integer(lua_rawlen(L, table));
        for (lua_Integer i = 1; i <= count; ++i)
        {
            // A raw read; a nil found inside the counted part is passed over by append_row.
            lua_rawgeti(L, table, i);
            append_row(L, lua_gettop(L), call.items);
            lua_pop(L, 1);
        }
        lua_pushnil(L);
        while (lua_next(L, table))
        {
            // Keys 1 to count were taken by the loop above. With count at 3, key 3 is skipped here
            // while key 7 or "extra" still adds a row, in whatever order lua_next yields them.
            bool const listed = lua_isinteger(L, -2) && lua_tointeger(L, -2) >= 1 && lua_tointeger(L, -2) <= count;
            if (!listed)
                append_row(L, lua_gettop(L), call.items);
            // Drops the value but leaves the key, which lua_next needs for its next step.
            lua_pop(L, 1);
        }
    }
    call.selection = to_selection(L, 4);
    // Anything but a string leaves the flags empty, and menu_populate then hands that empty text
    // on.
    if (lua_type(L, 5) == LUA_TSTRING)
    {
        size_t length;
        char const *const text = lua_tolstring(L, 5, &length);
        call.flags.assign(text, length);
    }
    return 0;
}

struct callback_call
{
    int index;
    // Refers to the caller's string, which outlives the call because menu_callback waits for it.
    std::string const &event;
    bool redraw = false;
    std::optional<int> selection;
};

// Calls the function in slot 2 with the row index and the event text; its two results land in
// slots 3 and 4.
int callback_thunk(lua_State *L)
{
    callback_call &call = *static_cast<callback_call *>(lua_touserdata(L, 1));
    lua_pushvalue(L, 2);
    lua_pushinteger(L, call.index);
    lua_pushlstring(L, call.event.data(), call.event.size());
    lua_call(L, 2, 2);
    // Only a real boolean true asks for a redraw. The type is tested first because lua_toboolean
    // alone would also accept 0 or an empty string.
    call.redraw = lua_type(L, 3) == LUA_TBOOLEAN && lua_toboolean(L, 3);
    call.selection = to_selection(L, 4);
    return 0;
}

} // namespace

// A script may outlive the state: close clears m_lua first, and the reference then needs no
// release because the registry went with the state.
lua_engine::script::~script()
{
    if (m_engine.m_lua)
        luaL_unref(m_engine.m_lua, LUA_REGISTRYINDEX, m_ref);
}

lua_engine::lua_engine()
    : m_account(std::make_unique<lua::allocation_account>()), m_lua(lua::new_accounted_state(*m_account))
{
    if (!m_lua)
        throw std::bad_alloc();
    // A destructor does not run for an object whose constructor threw, so the handler below has to
    // close the state itself.
    try
    {
        m_sol_state = std::make_unique<lua::state_view>(m_lua);
        lua::type_registry::install(m_lua, m_types);
        lua_pushcfunction(m_lua, &open_state);
        // The message is copied into the exception before the handler closes the state that holds
        // it.
        if (lua_pcall(m_lua, 0, 0, 0) != LUA_OK)
            throw std::runtime_error(lua::error_text(m_lua, -1));
    }
    catch (...)
    {
        m_sol_state.reset();
        lua_close(m_lua);
        m_lua = nullptr;
        throw;
    }
}

lua_engine::~lua_engine()
{
    close();
}

// Can be called ahead of the destructor and more than once; the second call finds m_lua null and
// returns.
void lua_engine::close()
{
    if (!m_lua)
        return;
    m_sol_state.reset();
    lua_settop(m_lua, 0);
    lua_State *const L = m_lua;
    // Cleared before lua_close because closing runs finalizers, and whatever they set off, such as
    // a script's destructor, must already find the engine without a state.
    m_lua = nullptr;
    lua_close(L);
    close_linenoise();
}

lua_engine::load_result lua_engine::load_script(std::string const &filename)
{
    return make_result(*this, m_lua, lua::load_file(m_lua, filename, "bt"));
}

lua_engine::load_result lua_engine::load_string(std::string const &code)
{
    // The chunk name, not the code, is shortened: a text of 600 bytes is compiled whole but named
    // by its first 508 bytes and "...".
    std::string const name = (code.size() > 508) ? code.substr(0, 508) + "..." : code;
    return make_result(*this, m_lua, luaL_loadbufferx(m_lua, code.data(), code.size(), name.c_str(), "bt"));
}

// Gives the chunk its own globals: names it assigns stay in the new table, while names it does not
// find there are read from the shared globals. It has to come before run to affect the chunk's
// first run.
void lua_engine::make_environment(script &chunk)
{
    lua_rawgeti(m_lua, LUA_REGISTRYINDEX, chunk.ref());
    // A table whose missing names come from the shared globals.
    lua_newtable(m_lua);
    lua_createtable(m_lua, 0, 1);
    lua_pushglobaltable(m_lua);
    lua_setfield(m_lua, -2, "__index");
    lua_setmetatable(m_lua, -2);
    // A main chunk's first upvalue is its environment.
    if (!lua_setupvalue(m_lua, -2, 1))
        lua_pop(m_lua, 1);
    lua_pop(m_lua, 1);
}

// The results are dropped, so callers may use the returned status and error but must not look for
// values on the stack.
lua::protected_result lua_engine::invoke(script &chunk)
{
    lua_rawgeti(m_lua, LUA_REGISTRYINDEX, chunk.ref());
    lua::protected_result result = lua::pcall(m_lua, 0);
    lua_settop(m_lua, result.base);
    return result;
}

bool lua_engine::run(script &chunk)
{
    lua::protected_result const result = invoke(chunk);
    if (!result.valid())
        osd_printf_error("[LUA ERROR] %s\n", result.error);
    return result.valid();
}

bool lua_engine::run_string(std::string const &text, char const *name)
{
    int const status = luaL_loadbufferx(m_lua, text.data(), text.size(), name, "bt");
    if (status != LUA_OK)
    {
        osd_printf_error("[LUA ERROR] %s\n", lua::error_text(m_lua, -1));
        lua_pop(m_lua, 1);
        return false;
    }
    // Takes the compiled function off the stack and owns it for the length of this call; the
    // destructor releases the reference whether or not the run succeeded.
    script chunk(*this, luaL_ref(m_lua, LUA_REGISTRYINDEX));
    return run(chunk);
}

// Counts machines so that one run can be told from the next. With current_serial at 4, a new
// machine makes it 5, its end sets ended_serial to 5, and the machine after that gets 6. Passing
// null twice changes nothing the second time.
void lua_engine::set_machine(running_machine *machine) noexcept
{
    if (machine)
        ++m_types.current_serial;
    else if (m_machine)
        m_types.ended_serial = m_types.current_serial;
    m_machine = machine;
}

// Called afresh by the emu functions each time, so they follow the machine that is running now;
// with none the script gets an error instead of a null reference.
running_machine &lua_engine::current_machine() const
{
    if (!m_machine)
        throw lua::error("no machine is running");
    return *m_machine;
}

// Adds a function to the registry list `id`, making the list on first use. A nil or missing
// function only makes sure that the list exists.
void lua_engine::register_function(int index, char const *id)
{
    // The pushes below would shift a relative index such as -1, so it is fixed first.
    index = lua_absindex(m_lua, index);
    if (lua_getfield(m_lua, LUA_REGISTRYINDEX, id) == LUA_TTABLE)
    {
        if (!lua_isnoneornil(m_lua, index))
        {
            lua_pushvalue(m_lua, index);
            // luaL_ref is used as an append: nothing is released from these lists here, so after
            // the first entry at 1 the next ones get 2, 3 and so on.
            luaL_ref(m_lua, -2);
        }
        lua_pop(m_lua, 1);
        return;
    }
    lua_pop(m_lua, 1);
    lua_newtable(m_lua);
    if (!lua_isnoneornil(m_lua, index))
    {
        lua_pushvalue(m_lua, index);
        lua_rawseti(m_lua, -2, 1);
    }
    lua_setfield(m_lua, LUA_REGISTRYINDEX, id);
}

// Runs each callable in the list; a failing one is reported and the rest still run. The answer is
// true once a callable was tried, even if it raised, and false for a missing or empty list.
bool lua_engine::execute_function(char const *id)
{
    if (!m_lua)
        return false;
    int const top = lua_gettop(m_lua);
    if (lua_getfield(m_lua, LUA_REGISTRYINDEX, id) != LUA_TTABLE)
    {
        lua_settop(m_lua, top);
        return false;
    }
    bool ran = false;
    int const list = top + 1;
    lua_pushnil(m_lua);
    while (lua_next(m_lua, list))
    {
        // The call takes the value, leaving the key for the next step; results are dropped and
        // bound code never throws through Lua.
        if (lua_type(m_lua, -1) == LUA_TFUNCTION || lua::is_callable(m_lua, -1))
        {
            ran = true;
            if (lua_pcall(m_lua, 0, 0, 0) != LUA_OK)
            {
                osd_printf_error("[LUA ERROR] in execute_function: %s\n", lua::error_text(m_lua, -1));
                lua_pop(m_lua, 1);
            }
        }
        else
            lua_pop(m_lua, 1);
    }
    lua_settop(m_lua, top);
    return ran;
}

// Asks the registered handlers in turn and stops at the first that answers with anything but nil
// or false; a handler that fails is reported and counts as not having answered.
bool lua_engine::on_missing_mandatory_image(std::string const &instance_name)
{
    if (!m_lua)
        return false;
    int const top = lua_gettop(m_lua);
    if (lua_getfield(m_lua, LUA_REGISTRYINDEX, "LUA_ON_MANDATORY_FILE_MANAGER_OVERRIDE") != LUA_TTABLE)
    {
        lua_settop(m_lua, top);
        return false;
    }
    bool handled = false;
    int const list = lua_gettop(m_lua);
    lua_pushnil(m_lua);
    while (!handled && lua_next(m_lua, list))
    {
        if (lua::is_callable(m_lua, -1))
        {
            // The call consumes the function, so a copy is called and the original stays as the
            // value that the pop at the end of the loop removes.
            lua_pushvalue(m_lua, -1);
            lua_pushlstring(m_lua, instance_name.data(), instance_name.size());
            lua::protected_result const result = lua::pcall(m_lua, 1);
            if (!result.valid())
                osd_printf_error("[LUA ERROR] in on_missing_mandatory_image: %s\n", result.error);
            else if (result.count > 0 && lua_toboolean(m_lua, result.base + 1))
                handled = true;
            lua_settop(m_lua, result.base);
        }
        lua_pop(m_lua, 1);
    }
    lua_settop(m_lua, top);
    return handled;
}

// Dereferences m_machine without a test, so set_machine must have been given a machine first. Both
// the prestart and the start handlers hang on the reset notification.
void lua_engine::attach_notifiers()
{
    running_machine &machine = *m_machine;
    machine.add_notifier(MACHINE_NOTIFY_RESET, machine_notify_delegate(&lua_engine::on_machine_prestart, this), true);
    machine.add_notifier(MACHINE_NOTIFY_RESET, machine_notify_delegate(&lua_engine::on_machine_start, this));
    machine.add_notifier(MACHINE_NOTIFY_EXIT, machine_notify_delegate(&lua_engine::on_machine_stop, this), true);
    machine.add_notifier(MACHINE_NOTIFY_PAUSE, machine_notify_delegate(&lua_engine::on_machine_pause, this));
    machine.add_notifier(MACHINE_NOTIFY_RESUME, machine_notify_delegate(&lua_engine::on_machine_resume, this));
    machine.add_notifier(MACHINE_NOTIFY_FRAME, machine_notify_delegate(&lua_engine::on_machine_frame, this));
}

// Leaves exactly one value on the stack in all cases: the first result, or nil when the callback
// is missing, fails or returns nothing. The caller has to remove it. The key is the one that
// emu.register_callback writes.
void lua_engine::call_plugin(std::string const &name, void (*push_input)(lua_State *, void const *), void const *input)
{
    lua_getfield(m_lua, LUA_REGISTRYINDEX, ("cb_" + name).c_str());
    if (!lua::is_callable(m_lua, -1))
    {
        lua_pop(m_lua, 1);
        lua_pushnil(m_lua);
        return;
    }
    push_input(m_lua, input);
    lua::protected_result const result = lua::pcall(m_lua, 1);
    if (!result.valid())
    {
        osd_printf_error("[LUA ERROR] in call_plugin: %s\n", result.error);
        lua_settop(m_lua, result.base);
        lua_pushnil(m_lua);
        return;
    }
    if (result.count == 0)
        lua_pushnil(m_lua);
    else
        lua_settop(m_lua, result.base + 1);
}

void lua_engine::call_plugin(std::string const &name, char const *input)
{
    call_plugin(
        name, [](lua_State *L, void const *p) { lua::push(L, static_cast<char const *>(p)); }, input);
}

// Passing the address of a parameter is enough, since the input is pushed before this call
// returns.
void lua_engine::call_plugin(std::string const &name, lua_Integer input)
{
    call_plugin(
        name, [](lua_State *L, void const *p) { lua_pushinteger(L, *static_cast<lua_Integer const *>(p)); }, &input);
}

// With `table` false the answer itself must be a string. With it true only the first pair that
// lua_next yields is examined, so an empty table gives false and later values are not checked.
bool lua_engine::call_plugin_check_string(std::string const &name, char const *input, bool table)
{
    int const top = lua_gettop(m_lua);
    call_plugin(name, input);
    bool answer = false;
    if (!table)
        answer = lua_type(m_lua, -1) == LUA_TSTRING;
    else if (lua_istable(m_lua, -1))
    {
        lua_pushnil(m_lua);
        if (lua_next(m_lua, -2))
            answer = lua_type(m_lua, -1) == LUA_TSTRING;
    }
    lua_settop(m_lua, top);
    return answer;
}

// Appends to `result` without clearing it, and skips values that are not strings, numbers
// included. The return tells whether this call added anything.
bool lua_engine::call_plugin_strings(std::string const &name, char const *input, std::vector<std::string> &result)
{
    int const top = lua_gettop(m_lua);
    call_plugin(name, input);
    bool appended = false;
    if (lua_istable(m_lua, -1))
    {
        lua_pushnil(m_lua);
        while (lua_next(m_lua, -2))
        {
            if (lua_type(m_lua, -1) == LUA_TSTRING)
            {
                result.push_back(lua::error_text(m_lua, -1));
                appended = true;
            }
            lua_pop(m_lua, 1);
        }
    }
    lua_settop(m_lua, top);
    return appended;
}

// Calls the callback registered as "layout" directly, since it needs two arguments and call_plugin
// pushes only one.
void lua_engine::layout_script(layout_file &file, char const *script)
{
    if (!m_lua)
        return;
    int const top = lua_gettop(m_lua);
    lua_getfield(m_lua, LUA_REGISTRYINDEX, "cb_layout");
    if (lua::is_callable(m_lua, -1))
    {
        lua::push_ref(m_lua, &file);
        lua::push(m_lua, script);
        lua::protected_result const result = lua::pcall(m_lua, 2);
        if (!result.valid())
            osd_printf_error("[LUA ERROR] in call_plugin: %s\n", result.error);
    }
    lua_settop(m_lua, top);
}

// The timer callback set by emu_wait, whose reference it receives. The coroutine continues after
// its wait, which returns no values.
void lua_engine::resume(int reference)
{
    if (!m_lua)
        return;
    int const top = lua_gettop(m_lua);
    lua_rawgeti(m_lua, LUA_REGISTRYINDEX, reference);
    lua_State *const co = lua_tothread(m_lua, -1);
    if (co)
    {
        int const status = lua_resume(co, m_lua, 0);
        // A yield is a normal end here: a coroutine that waits again has already taken a new
        // reference and set a new timer.
        if (status != LUA_OK && status != LUA_YIELD)
        {
            // The error is left on the coroutine's own stack, not on the main one.
            osd_printf_error("[LUA ERROR] in resume: %s\n", lua::error_text(co, -1));
            lua_pop(co, 1);
        }
    }
    lua_settop(m_lua, top);
    // Each wait makes its own reference, so this one is spent now, whether the coroutine finished,
    // failed or is waiting again.
    luaL_unref(m_lua, LUA_REGISTRYINDEX, reference);
}

void lua_engine::initialize()
{
    build_emu_table();
}

namespace
{
// emu.wait: a plain C function (no C++ objects on its frame), so it may yield and raise.
int emu_wait(lua_State *L)
{
    int isnum = 0;
    lua_Number const d = lua_tonumberx(L, 1, &isnum);
    // The finite test keeps NaN and the infinities away from the conversion to attotime. Numeric
    // strings are accepted, because lua_tonumberx converts them.
    if (!isnum || !std::isfinite(d) || d >= 1e9)
        return luaL_argerror(L, 1, "waiting duration expected");
    // Tested before a reference or timer is made, so raising here leaves nothing to undo.
    if (!lua_isyieldable(L))
        return luaL_error(L, "cannot wait from outside coroutine");
    auto *const engine = static_cast<lua_engine *>(lua_touserdata(L, lua_upvalueindex(1)));
    running_machine *const machine = engine->machine();
    if (!machine)
        return luaL_error(L, "no machine is running");
    lua_pushthread(L);
    // While it waits, the coroutine may be referenced by nothing else; the registry entry keeps it
    // from being collected until resume releases it.
    int const ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // Seconds rounded down; a wait into the past ends at the next timer pass, as one of 0 does.
    attotime const duration = (d < 0) ? attotime::zero : attotime::from_double(d);
    bool ok = true;
    try
    {
        machine->scheduler().timer_set(duration,
                                       timer_expired_delegate(&lua_engine::resume, "lua_engine::resume", engine), ref);
    }
    catch (...)
    {
        ok = false;
    }
    // The error is raised only after the handler has ended, because luaL_error may jump and would
    // otherwise skip the end of the caught exception.
    if (!ok)
    {
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
        return luaL_error(L, "cannot wait");
    }
    return lua_yield(L, 0);
}

// A Lua thread's yield(): publishes `status`, waits for continue, takes its value as `status`.
int thread_yield(lua_State *L)
{
    // The context comes in as upvalue 1, set by thread_body when it made the global "yield".
    auto *const ctx = static_cast<lua_engine::context *>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_getglobal(L, "status");
    std::string status = lua::error_text(L, -1);
    lua_pop(L, 1);
    {
        std::unique_lock<std::mutex> lock(ctx->mutex);
        ctx->result = std::move(status);
        ctx->yield = true;
        // The predicate guards against spurious wakeups. The mutex is free during the wait, which
        // lets the main side read "result" and call "continue".
        ctx->sync.wait(lock, [ctx] { return !ctx->yield; });
        status = ctx->result;
    }
    lua_pushlstring(L, status.data(), status.size());
    lua_setglobal(L, "status");
    return 0;
}

int thread_traceback(lua_State *L)
{
    char const *const message = lua_tostring(L, 1);
    // Level 1 leaves this handler itself out of the trace; an error object that is not a string is
    // shown as an empty message.
    luaL_traceback(L, L, message ? message : "", 1);
    return 1;
}

// The whole thread body, run inside one protected call: compile, call, keep the result.
int thread_body(lua_State *L)
{
    auto *const ctx = static_cast<lua_engine::context *>(lua_touserdata(L, 1));
    std::size_t length = 0;
    char const *const script = lua_tolstring(L, 2, &length);
    // This is a fresh state, so nothing set in the engine's state, emu included, is visible to the
    // script.
    luaL_openlibs(L);
    set_preload(L, "zlib", &open_zlib);
    set_preload(L, "lfs", &open_lfs);
    set_preload(L, "linenoise", &open_linenoise);
    // The same shortening of the chunk name as in load_string, done on the Lua stack.
    lua_pushlstring(L, script, (length > 508) ? 508 : length);
    if (length > 508)
    {
        lua_pushliteral(L, "...");
        lua_concat(L, 2);
    }
    if (luaL_loadbufferx(L, script, length, lua_tostring(L, -1), "bt") != LUA_OK)
    {
        osd_printf_error("[LUA ERROR] when loading script for thread: %s\n", lua::error_text(L, -1));
        return 0;
    }
    lua_pushlightuserdata(L, ctx);
    lua_pushcclosure(L, &thread_yield, 1);
    lua_setglobal(L, "yield");
    lua_pushcfunction(L, &thread_traceback);
    // Moves the handler beneath the compiled chunk, where lua_pcall expects to find it at a lower
    // index; with the chunk on top, the handler is at the top minus one.
    lua_insert(L, -2);
    int const handler = lua_gettop(L) - 1;
    if (lua_pcall(L, 0, 1, handler) != LUA_OK)
    {
        osd_printf_error("[LUA ERROR] in thread: %s\n", lua::error_text(L, -1));
        return 0;
    }
    int const type = lua_type(L, -1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER)
    {
        std::string result = lua::error_text(L, -1);
        // From here the main side may read the result at any moment, so the write is locked; the
        // conversion to text was done beforehand to keep the lock short.
        std::lock_guard<std::mutex> lock(ctx->mutex);
        ctx->result = std::move(result);
    }
    else
        osd_printf_error("[LUA ERROR] in thread: return value must be string\n");
    return 0;
}

int thread_panic(lua_State *L)
{
    // Reached only by errors raised outside the protected call; Lua aborts the process once a
    // panic function returns, so this is the last chance to show the message.
    osd_printf_error("[LUA ERROR] in thread: %s\n", lua::error_text(L, -1));
    return 0;
}

// Body of the detached thread. Taking the context as a shared_ptr by value keeps it alive even if
// the script drops its thread object meanwhile.
void run_thread_script(std::shared_ptr<lua_engine::context> ctx, std::string script)
{
    if (lua_State *const L = luaL_newstate())
    {
        lua_atpanic(L, &thread_panic);
        lua_pushcfunction(L, &thread_body);
        lua_pushlightuserdata(L, ctx.get());
        lua_pushlstring(L, script.data(), script.size());
        if (lua_pcall(L, 2, 0, 0) != LUA_OK)
            osd_printf_error("[LUA ERROR] in thread: %s\n", lua::error_text(L, -1));
        lua_close(L);
    }
    // Cleared last, after the state is closed, and also when no state could be made; otherwise
    // "start" would refuse this object from then on.
    std::lock_guard<std::mutex> lock(ctx->mutex);
    ctx->busy = false;
}

void print_channel(std::string_view channel, std::string const &text)
{
    // The text goes through "%s" so that percent signs in a script's message print as they are.
    // The "debug" channel is the final branch.
    if (channel == "verbose")
        osd_printf_verbose("%s\n", text);
    else if (channel == "error")
        osd_printf_error("%s\n", text);
    else if (channel == "info")
        osd_printf_info("%s\n", text);
    else
        osd_vprintf_debug(util::detail::bind_format_arguments<std::ostream>("%s\n", text));
}

// Registers a callback-list function of emu.
void list_function(lua_State *L, lua_engine &engine, char const *name, char const *id)
{
    // Expects the emu table on top of the stack. The id is captured as a bare pointer, so it must
    // be a string that lives on, as the literals passed in do.
    lua::set_function(L, -1, name, [&engine, id](lua::object f) { engine.register_function(f.index, id); });
}

// Accepts a string or a number, which is turned into text; for other types an argument error
// naming `func` is raised.
std::string name_text(lua::object name, char const *func)
{
    int const t = name.type();
    if (t != LUA_TSTRING && t != LUA_TNUMBER)
        lua::raise_type_error(name.L, name.index, func, "string");
    return lua::error_text(name.L, name.index);
}
} // namespace

void lua_engine::build_emu_table()
{
    lua_State *const L = m_lua;
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "emu");
    // An absolute index, so the functions and builders below may push values without losing the
    // table.
    int const emu = lua_gettop(L);

    lua::set_function(L, emu, "app_name", [] { return emulator_info::get_appname_lower(); });
    lua::set_function(L, emu, "app_version", [] { return emulator_info::get_bare_build_version(); });
    lua::set_function(L, emu, "gamename",
                      [this]() -> char const * { return current_machine().system().type.fullname(); });
    lua::set_function(L, emu, "romname", [this]() -> std::string const & { return current_machine().basename(); });
    lua::set_function(L, emu, "softname",
                      [this]() -> std::string { return current_machine().options().software_name(); });
    lua::set_function(L, emu, "keypost",
                      [this](std::string_view text) { current_machine().natkeyboard().post_utf8(text); });
    lua::set_function(L, emu, "time", [this] { return current_machine().time().as_double(); });
    // An unknown or missing name schedules nothing; the script gets 1 in either case.
    lua::set_function(L, emu, "start",
                      [this](std::optional<std::string> name)
                      {
                          running_machine &machine = current_machine();
                          int const index = name ? driver_list::find(name->c_str()) : -1;
                          if (index >= 0)
                          {
                              if (zelk_machine_manager *const manager = zelk_machine_manager::instance())
                                  manager->schedule_new_driver(driver_list::driver(index));
                              machine.schedule_hard_reset();
                          }
                          return 1;
                      });
    lua::set_function(L, emu, "pause", [this] { current_machine().pause(); });
    lua::set_function(L, emu, "unpause", [this] { current_machine().resume(); });
    lua::set_function(L, emu, "step",
                      [this]
                      {
                          running_machine &machine = current_machine();
                          if (zelk_machine_manager *const manager = zelk_machine_manager::instance();
                              manager && manager->ui())
                              manager->ui()->set_single_step(true);
                          machine.resume();
                      });
    // The ids must match those looked up elsewhere: execute_function takes one as its argument,
    // and on_missing_mandatory_image reads the mandatory file list by name.
    list_function(L, *this, "register_prestart", "LUA_ON_PRESTART");
    list_function(L, *this, "register_start", "LUA_ON_START");
    list_function(L, *this, "register_stop", "LUA_ON_STOP");
    list_function(L, *this, "register_pause", "LUA_ON_PAUSE");
    list_function(L, *this, "register_resume", "LUA_ON_RESUME");
    list_function(L, *this, "register_frame", "LUA_ON_FRAME");
    list_function(L, *this, "register_frame_done", "LUA_ON_FRAME_DONE");
    list_function(L, *this, "register_sound_update", "LUA_ON_SOUND_UPDATE");
    list_function(L, *this, "register_periodic", "LUA_ON_PERIODIC");
    list_function(L, *this, "register_mandatory_file_manager_override", "LUA_ON_MANDATORY_FILE_MANAGER_OVERRIDE");
    list_function(L, *this, "register_before_load_settings", "LUA_ON_BEFORE_LOAD_SETTINGS");
    lua::set_function(L, emu, "register_menu",
                      [this](lua::object cb, lua::object pop, lua::object name)
                      { register_menu(cb.index, pop.index, name_text(name, "register_menu")); });
    lua::set_function(L, emu, "show_menu",
                      [this](lua::object name)
                      {
                          std::string const menu = name_text(name, "show_menu");
                          running_machine &machine = current_machine();
                          if (zelk_machine_manager *const manager = zelk_machine_manager::instance();
                              manager && manager->ui())
                              ui::menu_plugin::show_menu(*manager->ui(), machine.render().ui_container(), menu);
                          else
                              machine.pause();
                      });
    // One function is kept per name under the "cb_" key that call_plugin reads; registering the
    // name again replaces it.
    lua::set_function(L, emu, "register_callback",
                      [this](lua::object f, lua::object name)
                      {
                          std::string const key = "cb_" + name_text(name, "register_callback");
                          lua_pushvalue(m_lua, f.index);
                          lua_setfield(m_lua, LUA_REGISTRYINDEX, key.c_str());
                      });
    // Makes print_verbose, print_error, print_info and print_debug. Each lambda keeps a pointer to
    // its channel's literal, which outlives the loop.
    for (char const *channel : {"verbose", "error", "info", "debug"})
    {
        std::string const name = std::string("print_") + channel;
        lua::set_function(L, emu, name.c_str(), [channel](std::string text) { print_channel(channel, text); });
    }
    lua::set_function(L, emu, "osd_ticks", [] { return osd_ticks(); });
    lua::set_function(L, emu, "osd_ticks_per_second", [] { return osd_ticks_per_second(); });
    lua::set_function(L, emu, "driver_find",
                      [](std::optional<std::string> name) -> std::optional<lua::copy<game_driver>>
                      {
                          int const index = name ? driver_list::find(name->c_str()) : -1;
                          if (index < 0)
                              return std::nullopt;
                          return lua::copy<game_driver>{driver_list::driver(index)};
                      });
    // The engine goes in as upvalue 1, where emu_wait looks for it.
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, &emu_wait, 1);
    lua_setfield(L, emu, "wait");
    lua::set_function(L, emu, "lang_translate",
                      lua::overload([](char const *message) { return util::lang_translate(message); },
                                    [](char const *context, char const *message)
                                    { return util::lang_translate(context, message); }));
    lua::set_function(L, emu, "pid", [] { return osd_getpid(); });
    lua::set_function(L, emu, "subst_env", [](std::string text) { return osd_subst_env(text); });

    build_core_types(emu);
    build_thread_type(emu);
    initialize_debug(emu);
    initialize_input(emu);
    initialize_memory(emu);
    initialize_render(emu);

    // Read only after the builders have run; a global not set by then would leave the alias nil.
    lua_getglobal(L, "manager");
    lua_setglobal(L, "zelk_manager");
    lua_settop(L, emu - 1);
}

// The Lua object is itself a shared_ptr, so the script's object and the detached thread own the
// context together and either may go first. `busy`, `yield` and `result` are touched only under
// the mutex.
void lua_engine::build_thread_type(int emu)
{
    lua::usertype<std::shared_ptr<context>> thread(m_lua, "thread");
    thread.class_table(emu, [] { return lua::copy<std::shared_ptr<context>>{std::make_shared<context>()}; });
    thread.method("start",
                  [](std::shared_ptr<context> &ctx, std::string script)
                  {
                      {
                          std::lock_guard<std::mutex> lock(ctx->mutex);
                          // The test and the set share one lock, so of two starts only one can
                          // succeed. The inner block ends the lock before the new thread, which
                          // needs the same mutex, is made.
                          if (ctx->busy)
                              return false;
                          ctx->busy = true;
                      }
                      std::thread(run_thread_script, ctx, std::move(script)).detach();
                      return true;
                  });
    thread.method("continue",
                  [](std::shared_ptr<context> &ctx, std::string value)
                  {
                      std::lock_guard<std::mutex> lock(ctx->mutex);
                      // With no thread waiting in yield the value is dropped, so a result already
                      // kept is not overwritten.
                      if (!ctx->yield)
                          return;
                      ctx->result = std::move(value);
                      // Clearing the flag is what the waiting predicate checks; the value is
                      // stored before it so that the woken thread finds it.
                      ctx->yield = false;
                      ctx->sync.notify_all();
                  });
    thread.property("result",
                    [](std::shared_ptr<context> &ctx)
                    {
                        std::lock_guard<std::mutex> lock(ctx->mutex);
                        // Text is given only when the thread has finished or is paused in yield;
                        // while it runs the script sees an empty string, not a leftover value.
                        return (!ctx->busy || ctx->yield) ? ctx->result : std::string();
                    });
    thread.property("busy",
                    [](std::shared_ptr<context> &ctx)
                    {
                        std::lock_guard<std::mutex> lock(ctx->mutex);
                        return ctx->busy;
                    });
    thread.property("yield",
                    [](std::shared_ptr<context> &ctx)
                    {
                        std::lock_guard<std::mutex> lock(ctx->mutex);
                        return ctx->yield;
                    });
}

// Reads the error on top of the stack without popping it; the menu methods restore the height
// afterwards.
void lua_engine::report_error(char const *where)
{
    char const *const message =
        lua_type(m_lua, -1) == LUA_TSTRING || lua_type(m_lua, -1) == LUA_TNUMBER ? lua_tostring(m_lua, -1) : nullptr;
    osd_printf_error("[LUA ERROR] in %s: %s\n", where, message ? message : "(error object is not a string)");
}

// Pushes one field value whether or not it can be called, nil included, so callers must restore
// the stack on a false answer as well. The raw access with an explicit length takes menu names of
// any bytes.
bool lua_engine::push_callable(std::string const &field)
{
    lua_pushlstring(m_lua, field.data(), field.size());
    int const type = lua_rawget(m_lua, LUA_REGISTRYINDEX);
    if (type == LUA_TFUNCTION)
        return true;
    if ((type == LUA_TTABLE || type == LUA_TUSERDATA) && luaL_getmetafield(m_lua, -1, "__call") != LUA_TNIL)
    {
        // luaL_getmetafield pushed the __call field; removing it leaves the callable itself on
        // top.
        lua_pop(m_lua, 1);
        return true;
    }
    return false;
}

void lua_engine::register_menu(int callback_index, int populate_index, std::string const &name)
{
    // Both indices are made absolute before the first push, which would shift relative ones.
    int const callback = lua_absindex(m_lua, callback_index);
    int const populate = lua_absindex(m_lua, populate_index);
    std::string const callback_field = "menu_cb_" + name;
    std::string const populate_field = "menu_pop_" + name;
    lua_pushlstring(m_lua, callback_field.data(), callback_field.size());
    lua_pushvalue(m_lua, callback);
    lua_rawset(m_lua, LUA_REGISTRYINDEX);
    lua_pushlstring(m_lua, populate_field.data(), populate_field.size());
    lua_pushvalue(m_lua, populate);
    lua_rawset(m_lua, LUA_REGISTRYINDEX);
    // Registering a name again replaces both functions but adds the name to the list once more.
    m_menu.push_back(name);
}

// Fills `items` and `flags` from the script's populate function and returns the selected row, if
// it gave one. If the function is missing or fails, the flags are cleared, the items stay as they
// were and nothing is selected.
std::optional<int> lua_engine::menu_populate(std::string const &name, menu_items &items, std::string &flags)
{
    int const top = lua_gettop(m_lua);
    if (!push_callable("menu_pop_" + name))
    {
        lua_settop(m_lua, top);
        flags.clear();
        return std::nullopt;
    }
    populate_call call;
    lua_pushcfunction(m_lua, populate_thunk);
    lua_pushlightuserdata(m_lua, &call);
    // push_callable left the function at top + 1; a copy goes in as the thunk's second argument,
    // after the pointer to `call`.
    lua_pushvalue(m_lua, top + 1);
    if (lua_pcall(m_lua, 2, 0, 0) != LUA_OK)
    {
        report_error("menu_populate");
        lua_settop(m_lua, top);
        flags.clear();
        return std::nullopt;
    }
    lua_settop(m_lua, top);
    // Rows are appended only after the whole call succeeded, so a failure halfway leaves no
    // partial menu behind.
    items.insert(items.end(), std::make_move_iterator(call.items.begin()), std::make_move_iterator(call.items.end()));
    flags = std::move(call.flags);
    return call.selection;
}

// Passes a row and an event to the menu's callback. The first answer tells whether to redraw, the
// second which row to select; a missing or failing callback gives false and no selection.
std::pair<bool, std::optional<int>> lua_engine::menu_callback(std::string const &name, int index,
                                                              std::string const &event)
{
    int const top = lua_gettop(m_lua);
    if (!push_callable("menu_cb_" + name))
    {
        lua_settop(m_lua, top);
        return {false, std::nullopt};
    }
    callback_call call{index, event, false, std::nullopt};
    lua_pushcfunction(m_lua, callback_thunk);
    lua_pushlightuserdata(m_lua, &call);
    lua_pushvalue(m_lua, top + 1);
    if (lua_pcall(m_lua, 2, 0, 0) != LUA_OK)
    {
        report_error("menu_callback");
        lua_settop(m_lua, top);
        return {false, std::nullopt};
    }
    lua_settop(m_lua, top);
    return {call.redraw, call.selection};
}
