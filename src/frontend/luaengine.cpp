#include "luaengine.h"

#include "osdoutput.h"

#include <lua5.3/lauxlib.h>
#include <lua5.3/lua.h>
#include <lua5.3/lualib.h>

#include <climits>
#include <cmath>

namespace
{

using menu_items = std::vector<std::tuple<std::string, std::string, std::string>>;

// A row number from a Lua number: an integer as it is, a float to the nearest integer with
// halves away from zero; nothing for other values or numbers out of range.
std::optional<int> to_selection(lua_State *L, int index)
{
    if (lua_type(L, index) != LUA_TNUMBER)
        return std::nullopt;
    if (lua_isinteger(L, index))
    {
        lua_Integer const value = lua_tointeger(L, index);
        if (value < INT_MIN || value > INT_MAX)
            return std::nullopt;
        return int(value);
    }
    lua_Number const value = std::round(lua_tonumber(L, index));
    if (!(value >= INT_MIN && value <= INT_MAX))
        return std::nullopt;
    return int(value);
}

// Pushes element n of a row as a string: a number as its text, anything else but a string as "".
void push_row_text(lua_State *L, int row, lua_Integer n)
{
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
    menu_items items;
    std::string flags;
    std::optional<int> selection;
};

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
            lua_rawgeti(L, table, i);
            append_row(L, lua_gettop(L), call.items);
            lua_pop(L, 1);
        }
        lua_pushnil(L);
        while (lua_next(L, table))
        {
            bool const listed = lua_isinteger(L, -2) && lua_tointeger(L, -2) >= 1 && lua_tointeger(L, -2) <= count;
            if (!listed)
                append_row(L, lua_gettop(L), call.items);
            lua_pop(L, 1);
        }
    }
    call.selection = to_selection(L, 4);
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
    std::string const &event;
    bool redraw = false;
    std::optional<int> selection;
};

int callback_thunk(lua_State *L)
{
    callback_call &call = *static_cast<callback_call *>(lua_touserdata(L, 1));
    lua_pushvalue(L, 2);
    lua_pushinteger(L, call.index);
    lua_pushlstring(L, call.event.data(), call.event.size());
    lua_call(L, 2, 2);
    call.redraw = lua_type(L, 3) == LUA_TBOOLEAN && lua_toboolean(L, 3);
    call.selection = to_selection(L, 4);
    return 0;
}

} // namespace

lua_engine::script::~script()
{
    luaL_unref(m_engine.m_lua, LUA_REGISTRYINDEX, m_ref);
}

lua_engine::lua_engine() : m_lua(luaL_newstate())
{
    if (!m_lua)
        throw std::bad_alloc();
    luaL_openlibs(m_lua);
}

lua_engine::~lua_engine()
{
    lua_close(m_lua);
}

lua_engine::load_result lua_engine::load_script(std::string const &filename)
{
    load_result result;
    int const status = luaL_loadfilex(m_lua, filename.c_str(), "bt");
    if (status == LUA_OK)
    {
        result.chunk = std::make_unique<script>(*this, luaL_ref(m_lua, LUA_REGISTRYINDEX));
        return result;
    }
    switch (status)
    {
    case LUA_ERRFILE:
        result.status = "file";
        break;
    case LUA_ERRSYNTAX:
        result.status = "syntax";
        break;
    case LUA_ERRMEM:
        result.status = "memory";
        break;
    default:
        result.status = "runtime";
        break;
    }
    char const *const message = lua_tostring(m_lua, -1);
    result.error = message ? message : "";
    lua_pop(m_lua, 1);
    return result;
}

void lua_engine::make_environment(script &chunk)
{
    lua_rawgeti(m_lua, LUA_REGISTRYINDEX, chunk.ref());
    // A table whose missing names come from the shared globals.
    lua_newtable(m_lua);
    lua_newtable(m_lua);
    lua_pushglobaltable(m_lua);
    lua_setfield(m_lua, -2, "__index");
    lua_setmetatable(m_lua, -2);
    // A main chunk's first upvalue is its environment.
    if (!lua_setupvalue(m_lua, -2, 1))
        lua_pop(m_lua, 1);
    lua_pop(m_lua, 1);
}

bool lua_engine::run(script &chunk)
{
    lua_rawgeti(m_lua, LUA_REGISTRYINDEX, chunk.ref());
    if (lua_pcall(m_lua, 0, 0, 0) != LUA_OK)
    {
        char const *const message = lua_tostring(m_lua, -1);
        osd_printf_error("[LUA ERROR] %s\n", message ? message : "(error object is not a string)");
        lua_pop(m_lua, 1);
        return false;
    }
    return true;
}

bool lua_engine::run_string(std::string const &text, char const *name)
{
    if (luaL_loadbuffer(m_lua, text.data(), text.size(), name) != LUA_OK || lua_pcall(m_lua, 0, 0, 0) != LUA_OK)
    {
        char const *const message = lua_tostring(m_lua, -1);
        osd_printf_error("[LUA ERROR] %s\n", message ? message : "(error object is not a string)");
        lua_pop(m_lua, 1);
        return false;
    }
    return true;
}

void lua_engine::report_error(char const *where)
{
    char const *const message =
        lua_type(m_lua, -1) == LUA_TSTRING || lua_type(m_lua, -1) == LUA_TNUMBER ? lua_tostring(m_lua, -1) : nullptr;
    osd_printf_error("[LUA ERROR] in %s: %s\n", where, message ? message : "(error object is not a string)");
}

bool lua_engine::push_callable(std::string const &field)
{
    lua_pushlstring(m_lua, field.data(), field.size());
    int const type = lua_rawget(m_lua, LUA_REGISTRYINDEX);
    if (type == LUA_TFUNCTION)
        return true;
    if ((type == LUA_TTABLE || type == LUA_TUSERDATA) && luaL_getmetafield(m_lua, -1, "__call") != LUA_TNIL)
    {
        lua_pop(m_lua, 1);
        return true;
    }
    return false;
}

void lua_engine::register_menu(int callback_index, int populate_index, std::string const &name)
{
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
    m_menu.push_back(name);
}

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
    lua_pushvalue(m_lua, top + 1);
    if (lua_pcall(m_lua, 2, 0, 0) != LUA_OK)
    {
        report_error("menu_populate");
        lua_settop(m_lua, top);
        flags.clear();
        return std::nullopt;
    }
    lua_settop(m_lua, top);
    items.insert(items.end(), std::make_move_iterator(call.items.begin()), std::make_move_iterator(call.items.end()));
    flags = std::move(call.flags);
    return call.selection;
}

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
